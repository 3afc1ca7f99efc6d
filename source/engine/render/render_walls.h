// render_walls.h: the columns of a wall: which texture column and depth each view column
// shows, and drawing a span of columns between per-column top and bottom rows.
#pragma once
#include <cstdint>

// Fills wallColumnTexX and wallColumnScale for the scan's columns (flags bit 0x8 flips x).
void    classicPrepareWallColumns(int32_t scan, const uint16_t *flags, uint8_t xscale);
// Draws columns x1..x2 from row top[x] to bottom[x] - 1 within the column limits, textured
// from the current wall texture state.
void    classicDrawWallColumns(int32_t x1, int32_t x2, const int16_t *top, const int16_t *bottom, const int32_t *scale,
                               const int32_t *texX);
// 1 when some column of x1..x2 still shows rows below the ceiling limit (floor edges), resp.
// above the floor limit (ceiling edges).
int32_t classicCeilingColumnsOpen(int32_t x1, int32_t x2);
int32_t classicFloorColumnsOpen(int32_t x1, int32_t x2);
