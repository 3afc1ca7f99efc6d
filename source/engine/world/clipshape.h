// clipshape.h: how sprites block the clip queries: the clip lines of face, wall, floor
// and sloped sprites, the corners of flat sprites, the even-odd test of a quadrilateral,
// and the sloped heights of sectors as the game's compatibility mode takes them.
#pragma once
#include <cstdint>

#include "world.h"

// What the sprite shapes need of the move being clipped.
struct ClipMoveBox {
    Vec3    pos;
    int32_t walldist, ceildist, flordist;
    int32_t cx, cy, rad;                  // centre and half-size of the move's box
    int32_t xmin, ymin, xmax, ymax;
    int32_t xvect, yvect;
};

// Adds the clip lines of one sprite (hit code 0xC000 | sprite) for the move.
void clipAddSpriteLines(int16_t sprite, const ClipMoveBox &box);
// False when the sprite cannot add lines: a face sprite standing outside the move's box
// (the common case of every sprite in a crowded sector, asked for every move).
inline bool clipSpriteMayBlock(const SpriteRecord &spr, const ClipMoveBox &b)
{
    return (spr.flags & kSpriteKindMask) != 0 ||
           (spr.x >= b.xmin && spr.x <= b.xmax && spr.y >= b.ymin && spr.y <= b.ymax);
}

// The corners of a flat (slope 0) or sloped sprite, in order around its rectangle. x[0]
// and y[0] hold the starting point on entry (the sprite's x and y); ox, oy are taken off.
void    spriteGetFloorCorners(const SpriteRecord *spr, int32_t ox, int32_t oy, int32_t x[4], int32_t y[4],
                              int16_t heinum);
// 1 when the origin lies inside the quadrilateral by the even-odd rule.
int32_t clipQuadContainsOrigin(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                               int32_t y4);

int32_t sectorGetFloorZAtOld(int32_t sector, int32_t x, int32_t y);
int32_t sectorGetCeilingZAtOld(int32_t sector, int32_t x, int32_t y);

// A sprite's tile size and animation offsets, zero for a tile number outside the tables.
struct SpriteTile { int32_t width, height, xoff, yoff; };
SpriteTile spriteTileOf(const SpriteRecord *spr);
// The segment of a wall sprite, as the hitscan and z range take it.
void spriteGetWallSegment(const SpriteRecord *spr, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2);
// A sloped sprite's slope: yoffset is its high byte, xoffset its low byte.
static inline int16_t spriteSlope(const SpriteRecord *spr)
{
    return int16_t(uint16_t(uint8_t(spr->xoffset)) | uint16_t(uint8_t(spr->yoffset)) << 8);
}

// Kept for callers of the old interface; always -1.
int32_t clipShapeNone(void);
