// elevator.cpp: lifts, doors and crushers (run-list kind 0). An elevator has a main-list
// record only while it moves; arriving readies its channel, which the pause and ready
// switches wait for.
#include "elevator.h"

#include <algorithm>
#include <cstdarg>

#include "channels.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "movement.h"
#include "player.h"
#include "runlist.h"
#include "sprite.h"
#include "world.h"
#include "worldhooks.h"

// An elevator's index in this pool is also the value of its kind-0 run records.
ElevatorRecord Elevators[kMaxElevators];
int16_t        nElevatorCount;

namespace {
constexpr int32_t kStaticSetLand = 26;   // "set_land"
constexpr int32_t kStaticDie     = 60;   // "jon_fdie"

// True for an index within the game sprites whose status shows it is in use; this also ends the
// walk of an attached chain at an owner of -1.
bool inUse(int32_t sprite)
{
    return sprite >= 0 && sprite < kMaxGameSprites && sprites[sprite].statnum < kMaxStatus;
}

// Calls fn on each attached sprite; the walk is bounded, so a damaged chain cannot loop.
template <class Fn> void forAttached(const ElevatorRecord &e, Fn fn)
{
    int32_t s = e.sprite;
    for (int32_t n = 0; inUse(s) && n < kMaxGameSprites; n++) {
        // The next link is read before the callback runs, so a callback that changes the owner
        // field cannot redirect the walk.
        const int32_t next = sprites[s].owner;
        fn(s);
        s = next;
    }
}

void moveAttached(const ElevatorRecord &e, int32_t dz)
{
    forAttached(e, [dz](int32_t s) { sprites[s].z += dz; });
}

void startMoving(ElevatorRecord &e, int32_t index)
{
    // The run record is kept in e.run so that stopMoving can flag exactly this record dead later.
    e.run = runlist_Insert(nMainRunList, index);
    PlayStaticAtSprite(e.flags & kElevatorFloor ? nFloorMoveSound : nCeilingMoveSound, e.sprite);
}

void stopMoving(ElevatorRecord &e)
{
    // An elevator that is not moving has run -1, so stopping it twice flags nothing twice.
    if (e.run < 0) return;
    runlist_FlagDead(e.run);
    e.run = -1;
}

void reverse(const ElevatorRecord &e)
{
    // Any nonzero value becomes 0 and 0 becomes 1, e.g. 2 gives 0. The change is only queued, so
    // the new stop is chosen when the next tic's channel messages reach HandleElevator.
    runlist_ChangeChannel(e.channel, RunChannels[e.channel].value == 0 ? 1 : 0);
}

void arrive(ElevatorRecord &e, int32_t moveSound)
{
    // A bouncing elevator swaps between stops 0 and 1 and keeps its main-list record, so it never
    // stops and never readies its channel.
    if (e.flags & kElevatorBounce) {
        e.current ^= 1;
        PlayStaticAtSprite(moveSound, e.sprite);
        return;
    }
    if (worldHooks.stopSpriteSound) worldHooks.stopSpriteSound(e.sprite);
    stopMoving(e);
    runlist_ReadyChannel(e.channel);
    PlayStaticAtSprite(nStopSound, e.sprite);
}

int32_t limitStep(const ElevatorRecord &e, int32_t d)
{
    // A negative step (upward) is capped at speedUp and a positive one at speedDown: with both at
    // 256, -1000 gives -256 and 100 gives 100. Because steps never overshoot, a zero result means
    // the surface is exactly at its stop.
    if (d < 0) return std::max(d, -e.speedUp);
    if (d > 0) return std::min(d, e.speedDown);
    return 0;
}

void tickFloor(ElevatorRecord &e)
{
    SectorRecord &sec = sectors[e.sector];
    const int32_t d = limitStep(e, e.stops[e.current] - sec.floorz);
    if (d == 0) {
        arrive(e, nFloorMoveSound);
        return;
    }
    sec.floorz += d;
    // Sprites standing in the sector ride the floor by the same step, except those with statnum
    // 200.
    for (int32_t s = sectorSpriteHead[e.sector]; s >= 0; s = sectorSpriteNext[s])
        if (sprites[s].statnum != 200) sprites[s].z += d;
    // A rising floor that would squeeze something turns back; this tic's step is kept.
    if (d < 0 && CheckSectorSqueeze(e.sector, 2)) {
        reverse(e);
        return;
    }
    // Attached sprites take the same step as the floor.
    moveAttached(e, d);
}

void tickCeiling(ElevatorRecord &e)
{
    SectorRecord &sec    = sectors[e.sector];
    const int32_t target = e.stops[e.current];
    const int32_t d      = limitStep(e, target - sec.ceilingz);
    if (d == 0) {
        arrive(e, nCeilingMoveSound);
        return;
    }
    // An upward move of the ceiling is made without any check on what is in the sector.
    if (d < 0) {
        sec.ceilingz += d;
        moveAttached(e, d);
        return;
    }
    const int32_t newZ = sec.ceilingz + d;
    // The step that reaches the target exactly is the last one down: a crusher shakes the world,
    // and the landing sound plays at the attached sprite.
    if (newZ == target) {
        if (e.flags & kElevatorCrusher) SetQuake(e.sprite, 30);
        if (inUse(e.sprite)) {
            const SpriteRecord &s = sprites[e.sprite];
            PlayStaticAtXYZ(kStaticSetLand, s.x, s.y, s.z, s.sectnum);
        }
    }
    if (e.flags & kElevatorCrusher) {
        // When the squeeze check damages anything, the ceiling keeps its height this tic and tries
        // the same step again on the next one, because the run record stays in place.
        if (CheckSectorSqueeze(e.sector, 1)) return;
    } else {
        for (int32_t s = sectorSpriteHead[e.sector]; s >= 0; s = sectorSpriteNext[s])
            if ((sprites[s].flags & 0x101) != 0) {
                reverse(e);   // a door closing on something opens again
                return;
            }
    }
    sec.ceilingz = newZ;
    moveAttached(e, d);
}

int16_t build(int32_t flags, int32_t channel, int32_t sector, int32_t sprite, int32_t speedUp, int32_t speedDown,
              int32_t count, const int32_t *stops)
{
    // A full pool returns -1 rather than ending the game.
    if (nElevatorCount >= kMaxElevators) return -1;
    const int16_t   index = nElevatorCount++;
    ElevatorRecord &e     = Elevators[index];
    // The record is zeroed before it is filled, so no field keeps a value from an earlier level.
    e                     = ElevatorRecord{};
    e.flags               = int16_t(flags);
    e.channel             = int16_t(channel);
    e.sector              = int16_t(sector);
    // A crusher rises at half the given speed, e.g. 300 becomes 150; its downward speed is kept.
    e.speedUp             = (flags & kElevatorCrusher) ? speedUp / 2 : speedUp;
    e.speedDown           = speedDown;
    // The count is held between 1 and kMaxElevatorStops.
    e.count               = int16_t(std::clamp(count, 1, kMaxElevatorStops));
    for (int32_t i = 0; i < e.count; i++) e.stops[i] = i < count ? stops[i] : stops[count - 1];
    e.current = 0;
    e.run     = -1;
    // With no sprite given, one is made at the first wall; that call returns -1 when no sprite can
    // be inserted.
    e.sprite  = int16_t(sprite < 0 ? MakeLiftSpriteAtWall(sector) : sprite);
    return index;
}

}  // namespace

// Only the count is reset; build clears each record as it is handed out.
void InitElevators(void)
{
    nElevatorCount     = 0;
    RunHandlerTable[0] = HandleElevator;
}

int16_t BuildElevatorStops(int32_t flags, int32_t channel, int32_t sector, int32_t sprite, int32_t speedUp,
                           int32_t speedDown, int32_t count, const int32_t *stops)
{
    // An elevator needs at least one stop.
    if (count < 1) return -1;
    return build(flags, channel, sector, sprite, speedUp, speedDown, count, stops);
}

int16_t BuildElevator(int32_t flags, int32_t channel, int32_t sector, int32_t sprite, int32_t speedUp,
                      int32_t speedDown, int32_t count, ...)
{
    int32_t stops[kMaxElevatorStops] = {};
    va_list ap;
    va_start(ap, count);
    // At most kMaxElevatorStops values are read, and further arguments are ignored; a negative
    // count reads none and so yields -1.
    const int32_t n = std::clamp(count, 0, kMaxElevatorStops);
    for (int32_t i = 0; i < n; i++) stops[i] = va_arg(ap, int32_t);
    va_end(ap);
    return BuildElevatorStops(flags, channel, sector, sprite, speedUp, speedDown, n, stops);
}

// The same as BuildElevator with the flags fixed to kElevatorFloor alone.
int16_t BuildElevatorFloor(int32_t channel, int32_t sector, int32_t sprite, int32_t speedUp, int32_t speedDown,
                           int32_t count, ...)
{
    int32_t stops[kMaxElevatorStops] = {};
    va_list ap;
    va_start(ap, count);
    const int32_t n = std::clamp(count, 0, kMaxElevatorStops);
    for (int32_t i = 0; i < n; i++) stops[i] = va_arg(ap, int32_t);
    va_end(ap);
    return BuildElevatorStops(kElevatorFloor, channel, sector, sprite, speedUp, speedDown, n, stops);
}

// Takes the bounding box of the sector's walls, widened by 5 on each side, and chains every in-use
// sprite inside it that has tag 0 and both 0x50 flag bits set. Each one found has its owner set to
// the one found before, so the highest index is the head: with matches at 5 and 9 it returns 9,
// whose owner is 5, whose owner is -1.
int16_t FindLiftSprites(int32_t sector)
{
    const SectorRecord &sec = sectors[sector];
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
        minX = std::min(minX, walls[w].x), maxX = std::max(maxX, walls[w].x);
        minY = std::min(minY, walls[w].y), maxY = std::max(maxY, walls[w].y);
    }
    // A sector with no walls gets a box at the origin.
    if (sec.wallcount <= 0) minX = maxX = minY = maxY = 0;
    int16_t last = -1;
    // Only sprites in use: a free slot's owner is no sprite, and chaining it could loop.
    for (int32_t i = 0; i < kMaxGameSprites; i++) {
        SpriteRecord &s = sprites[i];
        if (s.statnum >= kMaxStatus || s.tag != 0 || (s.flags & 0x50) != 0x50) continue;
        if (s.x < minX - 5 || s.x > maxX + 5 || s.y < minY - 5 || s.y > maxY + 5) continue;
        s.owner = last;
        last    = int16_t(i);
    }
    if (last >= 0) return last;
    // When nothing matches, a single sprite is made at the centre of the box at floor height, e.g.
    // x from 100 to 300 gives 200.
    const int16_t n = InsertGameSprite(sector, 401);
    if (n < 0) return -1;
    SpriteRecord &s = sprites[n];
    s.x = minX + (maxX - minX) / 2;
    s.y = minY + (maxY - minY) / 2;
    s.z = sec.floorz;
    s.flags = 0x8000;
    s.owner = -1;
    s.tag = s.tag2 = 0;
    return n;
}

int16_t MakeLiftSpriteAtWall(int32_t sector)
{
    const SectorRecord &sec = sectors[sector];
    const int16_t       n   = InsertGameSprite(sector, 401);
    if (n < 0) return -1;
    // The sprite sits at the midpoint of the sector's first wall, halfway between its ceiling and
    // its floor.
    const WallRecord &w0 = walls[sec.firstwall], &w1 = walls[w0.nextpoint];
    SpriteRecord     &s  = sprites[n];
    s.x                  = w0.x + (w1.x - w0.x) / 2;
    s.y                  = w0.y + (w1.y - w0.y) / 2;
    s.z                  = sec.ceilingz + (sec.floorz - sec.ceilingz) / 2;
    s.flags              = 0x8000;
    s.owner              = -1;
    return n;
}

// A sprite counts as squeezed when one of its 0x101 flag bits is set and it is taller than the
// floor-to-ceiling gap. With any mode other than 1 this only tests and returns 1 at the first such
// sprite; mode 1 damages every one by 5 and returns 1 if any was hit.
int32_t CheckSectorSqueeze(int32_t sector, int32_t mode)
{
    const int32_t gap     = sectors[sector].floorz - sectors[sector].ceilingz;
    int32_t       squeezed = 0;
    for (int32_t s = sectorSpriteHead[sector]; s >= 0;) {
        const int32_t next = sectorSpriteNext[s];   // damage may delete the sprite
        if ((sprites[s].flags & 0x101) && GetSpriteHeight(s) > gap) {
            if (mode != 1) return 1;
            // The copy keeps the status and position from before the damage, which may change or
            // delete the sprite.
            const SpriteRecord before = sprites[s];
            runlist_DamageSprite(s, -1, 5);
            if (before.statnum == 100) {
                const int32_t player = runlist_ObjectOfSprite(s);
                if (player >= 0 && player < kMaxPlayers && PlayerList[player].health <= 0)
                    PlayStaticAtXYZ(kStaticDie, before.x, before.y, before.z, sector | 0x4000);
            }
            squeezed = 1;
        }
        s = next;
    }
    return squeezed;
}

void HandleElevator(int32_t message, int32_t, int32_t record)
{
    // The low 16 bits of the run value are the elevator index; an index past the pool's count is
    // ignored.
    const int32_t index = RunRecords[record].value & 0xFFFF;
    if (index >= nElevatorCount) return;
    ElevatorRecord &e = Elevators[index];
    switch (message & kMessageMask) {
    case kMessageChannel: {
        const int32_t v = RunChannels[e.channel].value;
        // A holding elevator moves while its channel value is nonzero and stops when the value is
        // 0.
        if (e.flags & kElevatorHold) {
            if (v != 0 && e.run < 0) startMoving(e, index);
            else if (v == 0 && e.run >= 0) stopMoving(e);
        } else if (e.flags & kElevatorBounce) {
            if (e.run >= 0) stopMoving(e);
            else startMoving(e, index);
        } else if (v < 0) {
            stopMoving(e);
        } else {
            // An out-of-range value keeps the current stop but still starts the move; with 2
            // stops, a value of 5 leaves current as it is.
            if (v != e.current && v < e.count) e.current = int16_t(v);
            if (e.run < 0) startMoving(e, index);
        }
        break;
    }
    case kMessageTick:
        // The floor or the ceiling moves according to the kElevatorFloor flag.
        if (e.flags & kElevatorFloor) tickFloor(e);
        else tickCeiling(e);
        break;
    default: break;
    }
}
