// render_polygon.h: polygons in screen space (1/4096 pixel): clipping a set of closed loops
// to the view window, filling it row by row with a linearly mapped texture, and the flat
// rows that draw masked or translucent textures of any size.
#pragma once
#include <cstdint>

// The point lists (x, y, next) share storage with the wall scans: primary lists are
// scanViewX1, scanViewY1, scanX1; the clipper's scratch scanViewX2, scanViewY2, scanX2 and
// its split list scanNext. They hold at most this many points.
constexpr int32_t kPolygonPoints = 6144;

extern uint8_t polyFillMode;       // 0 opaque, 1 masked, else translucent
extern int32_t flatTilePow2;       // both sizes of the flat-row texture are powers of two
extern int32_t flatTileWidth, flatTileHeight;

// Clips count points of the primary lists against the window sides named in flags (8 left,
// 4 right, 2 top, 1 bottom); the new count, 0 when nothing (or an unusable polygon) stays.
int32_t classicClipPolygon(int32_t count, int32_t flags);
// Fills count points of the primary lists with the current texture state.
void    classicFillPolygon(int32_t count);
// (countHigh >> 16) + 1 pixels rightwards of a texture flatTileWidth x flatTileHeight.
void    classicDrawMaskedFlatRow(const uint8_t *texture, uint32_t u, int32_t countHigh, uint32_t v, uint8_t *dest);
void    classicDrawTranslucentFlatRow(const uint8_t *texture, uint32_t u, int32_t countHigh, uint32_t v, uint8_t *dest);
