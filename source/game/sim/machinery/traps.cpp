// traps.cpp: traps, slides and wall faces. A trap counts down from 12 when its channel turns
// on and fires at 5; a slide drags its door's points 20 units a tic; a wall face shows the
// picture the channel's value selects.
#include "traps.h"

#include <algorithm>
#include <cstdarg>

#include "bullet.h"
#include "channels.h"
#include "fatalerror.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "move.h"
#include "runlist.h"
#include "sprite.h"
#include "tiles.h"
#include "wall.h"
#include "world.h"
#include "worldhooks.h"

// Traps fill upward from 0 as nTrapCount grows. nTrapReload is parallel to Traps and holds each
// trap's restart count.
TrapRecord     Traps[kMaxTraps];
int16_t        nTrapReload[kMaxTraps];
int16_t        nTrapCount;
SlideRecord    Slides[kMaxSlides];
int16_t        nSlideCount;
WallFaceRecord WallFaces[kMaxWallFaces];
int16_t        nWallFaceCount;

namespace {

// These are handler slots in RunHandlerTable. Run values pack the kind << 16 | index, and indexOf
// recovers the index.
enum : int32_t { kKindWallFace = 7, kKindSlide = 8, kKindTrap = 31 };
// Static sound numbers passed to PlayStaticAtSprite.
constexpr int32_t kStaticStone = 23;   // "amb_ston"
constexpr int32_t kStaticArrow = 32;   // "tr_arrow"
constexpr int32_t kStaticFire  = 36;   // "tr_fire"

int32_t indexOf(int32_t record) { return RunRecords[record].value & 0xFFFF; }

// A negative wall, meaning no matching wall was found, is skipped.
void setPicture(int16_t wall, int32_t picture)
{
    // The next picture is shown only where the tile table has one.
    if (wall >= 0 && picture >= 0 && picture < MAXTILES) walls[wall].picnum = int16_t(picture);
}

// One step of at most 20 units on each axis toward the target.
int32_t stepToward(int32_t from, int32_t to) { return std::clamp(to - from, -20, 20); }

// Moves edge a toward (tx, ty) and edge b by the same step; false when a is there already.
bool moveEdge(int16_t a, int16_t b, int32_t tx, int32_t ty, int32_t *sx = nullptr, int32_t *sy = nullptr)
{
    // The step is taken from a alone, and b gets the same delta, so the edge moves as a whole. For
    // example, a at (0, 0) with target (50, -5) steps (20, -5). It returns false, moving nothing,
    // once a has arrived.
    const int32_t dx = stepToward(walls[a].x, tx), dy = stepToward(walls[a].y, ty);
    if (sx) *sx = dx, *sy = dy;
    if (dx == 0 && dy == 0) return false;
    const int32_t bx = walls[b].x + dx, by = walls[b].y + dy;
    dragpoint(a, walls[a].x + dx, walls[a].y + dy, 0);
    dragpoint(b, bx, by, 0);
    return true;
}

}  // namespace

// Each Init function resets its count and binds its handler, and must run before the matching
// Build calls.
void InitTraps(void)
{
    nTrapCount                 = 0;
    RunHandlerTable[kKindTrap] = HandleTrap;
}

void InitSlides(void)
{
    nSlideCount                 = 0;
    RunHandlerTable[kKindSlide] = HandleSlide;
}

void InitWallFaces(void)
{
    nWallFaceCount                 = 0;
    RunHandlerTable[kKindWallFace] = HandleWallFace;
}

// Type 14 is the fire bullet and type 15 the arrow, passed to BuildBullet. The sprite gets a new
// run chain, stored in tag as index plus one, its main-list record in tag2 and its chain record in
// owner.
int32_t BuildTrap(int32_t sprite, int32_t isFire, int32_t key, int32_t speed)
{
    if (nTrapCount >= kMaxTraps) ExitWithError("Too many traps!\n");
    const int16_t t     = nTrapCount++;
    const int32_t value = kKindTrap << 16 | t;
    TrapRecord   &trap  = Traps[t];
    // The fields in order: state -1 (off), sprite, type, wall1 and wall2 -1, and both pictures 0.
    trap                = TrapRecord{-1, int16_t(sprite), int16_t(isFire ? 14 : 15), -1, -1, 0, 0};
    const int32_t reload = 2 * (32 - speed);
    // For example, speed 20 gives a reload of 48 - 40... that is 2 * 12 = 24, while speed 30 gives
    // 4, which is raised to 5.
    nTrapReload[t]       = int16_t(reload <= 4 ? 5 : reload);

    spriteChangeStatus(int16_t(sprite), 0);
    SpriteRecord &s = sprites[sprite];
    s.flags         = 0x8000;
    s.xvel = s.yvel = s.zvel = 0;
    s.extra                  = -1;
    const int16_t chain      = runlist_NewChain();
    s.tag                    = int16_t(chain + 1);
    s.tag2                   = runlist_Insert(nMainRunList, value);
    s.owner                  = runlist_Insert(chain, value);

    // Only a fire trap with a key and an in-range sector records walls: the first two walls of
    // that sector whose tag2 equals the key, with their current pictures.
    if (isFire && key != -1 && s.sectnum >= 0 && s.sectnum < sectorCount) {
        const SectorRecord &sec = sectors[s.sectnum];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            if (walls[w].tag2 != key) continue;
            if (trap.wall1 < 0) {
                trap.wall1 = int16_t(w), trap.pic1 = walls[w].picnum;
            } else {
                trap.wall2 = int16_t(w), trap.pic2 = walls[w].picnum;
                break;
            }
        }
    }
    return value;
}

int32_t BuildFireTrap(int32_t sprite, int32_t key, int32_t speed) { return BuildTrap(sprite, 1, key, speed); }
int32_t BuildArrowTrap(int32_t sprite, int32_t speed) { return BuildTrap(sprite, 0, -1, speed); }

// A Channel message carries the channel number in its low 16 bits. Turning the channel on sets
// state 12 and turning it off sets -1. Each tick counts down, and the trap shoots at 5 and
// restarts from nTrapReload at 0, so it repeats while it stays on. From 12, the 7th tick reaches 5
// and the 12th reaches 0.
void HandleTrap(int32_t message, int32_t, int32_t record)
{
    const int32_t t = indexOf(record);
    if (t >= nTrapCount) return;
    TrapRecord &trap = Traps[t];
    switch (message & kMessageMask) {
    case kMessageChannel: {
        const int32_t ch = message & 0xFFFF;
        trap.state       = int16_t(IsChannel(ch) && RunChannels[ch].value > 0 ? 12 : -1);
        break;
    }
    case kMessageTick: {
        if (trap.state < 0) return;
        if (--trap.state > 10) return;
        if (trap.state == 5) {
            const SpriteRecord &s = sprites[trap.sprite];
            // A negative result means no bullet, and the tick ends there. The low 16 bits are the
            // bullet's sprite.
            const int32_t b = BuildBullet(trap.sprite, trap.type, 0, 0, 0, s.ang, 0, 1);
            if (b < 0) return;
            const int16_t bullet = int16_t(b & 0xFFFF);
            if (trap.type == 15) {
                // The arrow's angle is turned back 512 of the 2048 units, a quarter turn.
                if (bullet >= 0 && bullet < kMaxSprites) sprites[bullet].ang = int16_t((sprites[bullet].ang - 512) & 2047);
                PlayStaticAtSprite(kStaticArrow, trap.sprite);
            } else {
                if (bullet >= 0 && bullet < kMaxSprites) sprites[bullet].clipdist = 50;
                // The key walls show their next picture while firing, and the reset at 0 restores
                // them.
                setPicture(trap.wall1, trap.pic1 + 1);
                setPicture(trap.wall2, trap.pic2 + 1);
                PlayStaticAtSprite(kStaticFire, trap.sprite);
            }
        } else if (trap.state == 0) {
            trap.state = nTrapReload[t];
            if (trap.type == 14) {
                setPicture(trap.wall1, trap.pic1);
                setPicture(trap.wall2, trap.pic2);
            }
        }
        break;
    }
    default: break;
    }
}

// Exits when the pool is full. If any of the six walls is not a wall index, or w0 has no sector or
// no sprite can be made, it returns -1 without taking a slot.
int32_t BuildSlide(int32_t channel, int32_t w0, int32_t w1, int32_t w2, int32_t w3, int32_t w4, int32_t w5)
{
    if (nSlideCount >= kMaxSlides) ExitWithError("Too many slides!\n");
    const int32_t wallsIn[6] = {w0, w1, w2, w3, w4, w5};
    for (int32_t w : wallsIn)
        if (w < 0 || w >= wallCount) return -1;
    const int32_t sector = wallFindSector(int16_t(w0));
    if (sector < 0) return -1;   // a wall no sector owns has no floor for the marker
    const int16_t sprite = InsertGameSprite(sector, 899);
    if (sprite < 0) return -1;
    const int16_t i = nSlideCount++;
    SlideRecord  &r = Slides[i];
    r.channel       = int16_t(channel);
    r.mainRecord    = -1;
    r.sprite        = sprite;
    r.lastValue     = 0;
    // The recorded starting points are the targets that HandleSlide moves toward.
    for (int32_t k = 0; k < 6; k++) {
        r.walls[k] = int16_t(wallsIn[k]);
        r.x[k]     = walls[wallsIn[k]].x;
        r.y[k]     = walls[wallsIn[k]].y;
    }
    // A marker sprite sits at the first wall's point on the sector floor. HandleSlide plays its
    // sounds there and moves it with the opening edge.
    SpriteRecord &s = sprites[sprite];
    s.x = r.x[0], s.y = r.y[0], s.z = sectors[sector].floorz;
    s.flags = 0x8000;
    s.owner = -1;
    return kKindSlide << 16 | i;
}

void HandleSlide(int32_t message, int32_t, int32_t record)
{
    const int32_t i = indexOf(record);
    if (i >= nSlideCount) return;
    SlideRecord  &r = Slides[i];
    const int32_t v = RunChannels[r.channel].value;
    switch (message & kMessageMask) {
    // Any running timer is dropped first. Only values 0 and 1 start motion, and the stone sound
    // plays only when the value differs from the last one that started it.
    case kMessageChannel:
        if (r.mainRecord >= 0) {
            runlist_FlagDead(r.mainRecord);
            r.mainRecord = -1;
        }
        if (v != 0 && v != 1) return;
        r.mainRecord = runlist_Insert(nMainRunList, kKindSlide << 16 | i);
        if (v != r.lastValue) {
            PlayStaticAtSprite(kStaticStone, r.sprite);
            r.lastValue = int16_t(v);
        }
        break;
    case kMessageTick: {
        bool moved = false;
        // Value 1 drags wall 1 toward wall 2's start and wall 4 toward wall 5's start, with walls
        // 0 and 3 following. Value 0 drags walls 0 and 3 back to their own starts.
        if (v == 1) {
            int32_t dx = 0, dy = 0;
            moved = moveEdge(r.walls[1], r.walls[0], r.x[2], r.y[2], &dx, &dy);
            if (moved) MoveSpriteClipped(r.sprite, dx << 14, dy << 14, 0, 0, 0, 0x1000040);
            // The |= keeps the slide ticking until both edges have arrived.
            moved |= moveEdge(r.walls[4], r.walls[3], r.x[5], r.y[5]);
        } else if (v == 0) {
            moved = moveEdge(r.walls[0], r.walls[1], r.x[0], r.y[0]);
            moved |= moveEdge(r.walls[3], r.walls[4], r.x[3], r.y[3]);
        } else {
            return;
        }
        if (moved) return;
        // With both edges at rest, the timer is removed, the stop sound plays, and the channel is
        // reported ready.
        if (r.mainRecord >= 0) runlist_FlagDead(r.mainRecord);
        r.mainRecord = -1;
        PlayStaticAtSprite(nStopSound, r.sprite);
        runlist_ReadyChannel(r.channel);
        break;
    }
    default: break;
    }
}

// Exits when the pool is full. The count is clamped to 0..8, only that many pictures are read, and
// the rest stay zero from the reset.
int32_t BuildWallFace(int32_t channel, int32_t wall, int32_t count, ...)
{
    if (nWallFaceCount >= kMaxWallFaces) ExitWithError("Too many wall faces!\n");
    const int16_t   i = nWallFaceCount++;
    WallFaceRecord &f = WallFaces[i];
    f                 = WallFaceRecord{};
    f.channel         = int16_t(channel);
    f.wall            = int16_t(wall);
    f.count           = int16_t(std::clamp(count, 0, 8));
    va_list ap;
    va_start(ap, count);
    for (int32_t k = 0; k < f.count; k++) f.pictures[k] = int16_t(va_arg(ap, int32_t));
    va_end(ap);
    return kKindWallFace << 16 | i;
}

// Only Channel messages act. The value v selects pictures[v]; for example, with a count of 2,
// value 1 shows pictures[1]. A value outside 0..count-1, or a wall index out of range, leaves the
// picture unchanged.
void HandleWallFace(int32_t message, int32_t, int32_t record)
{
    const int32_t i = indexOf(record);
    if (i >= nWallFaceCount || (message & kMessageMask) != kMessageChannel) return;
    const WallFaceRecord &f = WallFaces[i];
    const int32_t         v = RunChannels[f.channel].value;
    if (v >= 0 && v < f.count && f.wall >= 0 && f.wall < wallCount) walls[f.wall].picnum = f.pictures[v];
}
