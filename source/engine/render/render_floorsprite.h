// render_floorsprite.h: sprites lying flat in the world: level floor sprites, drawn in rows
// of one depth through the span loops, and sloped sprites, drawn in columns with a
// division per pixel; and voxel models drawn as slabs of one colour per row.
#pragma once
#include <array>
#include <cstdint>

#include "render_loops.h"
#include "world.h"

// Draws a floor-aligned view sprite (slope 0) or a sloped one at depth d; 1 when drawn.
int32_t classicDrawFloorSprite(SpriteRecord *s, uint32_t flags, int32_t ox, int32_t oy, int32_t slope, int32_t d);
// The run of the current level floor sprite in view row row, planeRowStart[row] .. x2.
void    classicDrawFloorSpriteRows(int32_t x2, int32_t row);
// (countHigh >> 16) + 1 pixels of a power-of-two texture rightwards from dest, skipping
// texel 255, blended through drawBlendTable when blended is set: what classicDrawMaskedSpan
// and classicDrawBlendedSpan write, through instances with fixed shifts.
void    classicDrawFloorSpriteSpan(int32_t blended, const uint8_t *texture, uint32_t u, int32_t countHigh, uint32_t v,
                                   uint8_t *dest);
// A sloped sprite's column through a texture of any width x height (column-major): the
// texel of (u, v) is ((u * width) >> 16) * height + ((v * height) >> 16) with u and v
// 16-bit fractions; otherwise as classicDrawSlopeColumnFloat, masked (mode 0x80) or
// blended (any other mode); texel 255 is skipped.
void    classicDrawSpriteSlopeColumn(int32_t mode, uint8_t *dest, const uint8_t *const *shades, int32_t count,
                                     const SlopeColumnFloat &col, int32_t width, int32_t height);

// Entry h = 16777215 / h for h = 1..1023: the colour step of a slab h rows high.
extern const std::array<int32_t, 1024> voxelSlabReciprocals;
// Draws view sprite s as voxel model voxel at depth d; 1 when drawn (the automap bit).
int32_t classicDrawVoxelSprite(SpriteRecord *s, int32_t voxel, uint32_t flags, int32_t d);
