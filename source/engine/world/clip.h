// clip.h: clip move (moving a body through the world, stopping and sliding at walls
// and sprites) and the clip state that every clip query shares: the clip-sector list
// with its membership set, the clip lines and the overflow flags.
#pragma once
#include <cstdint>

#include "world.h"

constexpr int32_t kClipMaxLines   = 2048;
// Room for every sector: a query lists each sector at most once, so the list never fills.
constexpr int32_t kClipMaxSectors = kMaxSectors;
constexpr int32_t kClipMaxSprites = 2048;
constexpr int32_t kClipMaxTraces  = 3;

// Hit codes of the clip queries.
enum : int32_t { kHitSector = 0x4000, kHitWall = 0x8000, kHitSprite = 0xC000, kHitIndexMask = 0x3FFF };

// A line the moving point may cross only from its back side; the front side is where
// (y - y1)(x2 - x1) - (x - x1)(y2 - y1) > 0.
struct ClipLine { int32_t x1, y1, x2, y2; };

extern ClipLine clipLines[kClipMaxLines];
extern int16_t  clipLineObjects[kClipMaxLines];
extern uint8_t  clipLineNoPush[kClipMaxLines / 8];
extern int16_t  clipLineCount;
extern int16_t  clipSectorList[kClipMaxSectors];
extern int32_t  clipSectorCount;
extern uint8_t  clipSectorMap[kMaxSectors / 8];
extern int32_t  clipOverflowFlags;   // 1 a sector was refused, 2 a line was refused
extern int16_t  clipSpriteList[kClipMaxSprites];
extern int32_t  clipSpriteCount;
extern int32_t  clipTraceCount;

// The move: xvect, yvect in map units times 16384. Returns the hit code of what the
// first trace hit (0 nothing); pos.x, pos.y and *sector hold the end.
int32_t clipMove(Vec3 *pos, int16_t *sector, int32_t xvect, int32_t yvect, int32_t walldist, int32_t ceildist,
                 int32_t flordist, uint32_t cliptype);
int32_t clipMoveInternal(Vec3 *pos, int16_t *sector, int32_t xvect, int32_t yvect, int32_t walldist,
                         int32_t ceildist, int32_t flordist, uint32_t cliptype);
int32_t clipMoveNoSlide(Vec3 *pos, int16_t *sector, int32_t xvect, int32_t yvect, int32_t walldist,
                        int32_t ceildist, int32_t flordist, uint32_t cliptype, uint8_t noslide);

// Adds a line to the move's list; past the list's end it is refused (overflow flag 2).
// Inline: every sprite in a crowd adds two lines to every move near it.
inline void clipAddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t object, int32_t noPush)
{
    if (clipLineCount >= kClipMaxLines) {
        clipOverflowFlags |= 2;
        return;
    }
    int32_t const i = clipLineCount++;
    clipLines[i] = {x1, y1, x2, y2};
    clipLineObjects[i] = object;
    uint8_t const bit = uint8_t(1 << (i & 7));
    clipLineNoPush[i >> 3] = uint8_t(noPush ? clipLineNoPush[i >> 3] | bit : clipLineNoPush[i >> 3] & ~bit);
}
// 0 when the segment misses the square of half-size r around (cx, cy); 1 when it
// crosses it with the centre on its front side, 2 on its back side.
int32_t clipBoxTouchesSegment(int32_t cx, int32_t cy, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r);
int32_t clipWallTouchesBox(const Vec3 *pos, int16_t wall, int32_t r);
// 1 when a body at height z may not step from sector into neighbour at (x, y).
int32_t clipSectorPassBlocked(int32_t sector, int32_t neighbour, int32_t x, int32_t y, int32_t z, int32_t ceildist,
                              int32_t flordist);
void    clipUpdateSector(int32_t x, int32_t y, int16_t *sector, int32_t rad);

// The sector-list bookkeeping the queries share.
void    clipSectorListStart(int16_t sector);   // [sector], its bit set, the others cleared
bool    clipSectorListed(int32_t sector);
void    clipSectorListAdd(int32_t sector);     // when not yet listed; a full list sets flag 1

// 32-bit products that wrap, as the side tests take them.
static inline int32_t clipMul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
