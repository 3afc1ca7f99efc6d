// render_texture.h: the renderer's current texture state (the surface being drawn: tile,
// flags, shade, palette, depth shading, texture offsets and steps), set by the wall, plane
// and sprite set-ups and read by the column and span drawers.
#pragma once
#include <cstdint>

extern int16_t        drawTile;
extern int32_t        drawStat;          // flag bits of the surface
extern int32_t        drawShade;
extern int32_t        drawPalette;
extern const uint8_t *drawShadeTables;   // shade tables of the plane's palette
extern int32_t        drawVisibility;    // depth-shading factor
extern int32_t        drawPanX, drawPanY;
extern int64_t        drawOffsetV;
// Walls: texel row shift (0 exact height, -1 no height), texture step per z unit.
extern int16_t        drawHeightShift;
extern int32_t        drawStepV;

// Flat planes.
extern const uint8_t *planeTexture;
extern uint8_t        planeShiftU, planeShiftV;
extern int32_t        planeStepU, planeStepV;
extern int32_t        planeColumnU, planeColumnV;

// Raises a drawn tile's cache lock to 199 (200 and above stay) and sets its drawn bit.
void classicMarkTileDrawn(int32_t tile);

// Entry n = 2^n for n = 0..30, entry 31 = 2^31 - 1.
extern const int32_t powerOfTwoTable[32];
