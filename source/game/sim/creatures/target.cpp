// target.cpp: what creatures share to face, chase and find their targets, and the velocity
// setters that turn a sprite's angle into its x and y velocity.
#include <cstdlib>

#include "engine.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "geometry.h"
#include "los.h"
#include "move.h"
#include "osd.h"
#include "player.h"
#include "tiles.h"
#include "world.h"

int16_t nWaspSpeedShift;
int16_t nQueenHeadSpeedShift;

static inline bool validSprite(int32_t sprite) { return sprite >= 0 && sprite < kMaxSprites; }
static inline int32_t sine(int32_t a) { return sineTable[a & 2047]; }
static inline int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }

// dx² + dy² as the 32-bit sum wraps; a sum that comes out negative is reported as an
// overflow and taken as the largest value.
static int32_t squaredDistance(int32_t dx, int32_t dy, const char *function, int32_t line)
{
    const int32_t sum = Low32(int64_t(dx) * dx + int64_t(dy) * dy);
    if (sum >= 0) return sum;
    OSD_Printf("%s %d: overflow\n", function, line);
    return 0x7FFFFFFF;
}

int32_t PlotCourseToSprite(int32_t sprite, int32_t target)
{
    if (sprite < 0 || target < 0 || !validSprite(sprite) || !validSprite(target)) return -1;
    SpriteRecord &s  = sprites[sprite];
    const int32_t dx = Diff32(sprites[target].x, s.x), dy = Diff32(sprites[target].y, s.y);
    s.ang = int16_t(AngleOfVector(dx, dy));
    return mathSqrt(uint32_t(squaredDistance(dx, dy, "PlotCourseToSprite", 694)));
}

int16_t FindPlayerInSight(int32_t seeker, int32_t range)
{
    const bool turn = seeker >= 0;
    if (!turn) seeker = -seeker;
    if (!validSprite(seeker)) return -1;
    const int32_t       reach = range < 0 ? 25600 : int32_t(uint32_t(range) << 8);
    const SpriteRecord &s     = sprites[seeker];
    const int32_t       eyeZ  = Diff32(s.z, GetSpriteHeight(seeker));
    for (int32_t i = 0; i < nPlayerCount && i < kMaxPlayers; i++) {
        const int32_t ps = PlayerList[i].sprite;
        if (!validSprite(ps)) continue;   // a player without a sprite is not there to be seen
        const SpriteRecord &p = sprites[ps];
        if (!(p.flags & 0x0101) || (p.flags & 0x8000)) continue;
        const int64_t dx = int64_t(p.x) - s.x, dy = int64_t(p.y) - s.y;
        if ((dx < 0 ? -dx : dx) >= reach || (dy < 0 ? -dy : dy) >= reach) continue;
        if (!sectorCanSee(p.x, p.y, Diff32(p.z, 7680), p.sectnum, s.x, s.y, eyeZ, s.sectnum)) continue;
        if (turn) PlotCourseToSprite(seeker, ps);
        return int16_t(ps);
    }
    return -1;
}

int32_t AngleChase(int32_t sprite, int32_t target, int32_t speed, int32_t liftAngle, int32_t turnLimit)
{
    if (!validSprite(sprite)) return 0;
    SpriteRecord  &s        = sprites[sprite];
    const uint32_t clipMask = s.statnum == 107 ? 0x10001 : 0x1000040;

    int32_t pitch = 0;
    if (target < 0 || !validSprite(target)) {
        s.zvel = 0;   // these sprites keep their pitch angle in zvel
    } else {
        const SpriteRecord &t = sprites[target];
        const int32_t h  = tileSizes[t.picnum].height * t.yscale * 2;
        const int32_t dx = Diff32(t.x, s.x), dy = Diff32(t.y, s.y);
        const int32_t want      = AngleOfVector(dx, dy);
        const int32_t dist      = mathSqrt(uint32_t(squaredDistance(dx, dy, "AngleChase", 1191)));
        const int32_t wantPitch = AngleOfVector(dist, Diff32(Diff32(t.z, h), s.z) >> 8);
        const int32_t d         = AngleDeltaClamped(s.ang, want, 1024);
        const int32_t size      = d < 0 ? -d : d;
        if (size >= 64) {
            const int32_t k = (d >> 6) < 0 ? -(d >> 6) : (d >> 6);
            speed /= k;
            if (speed < 5) speed = 5;
        }
        const int32_t turn = size <= turnLimit ? d : (d < 0 ? -turnLimit : turnLimit);
        s.ang  = int16_t((s.ang + turn) & 2047);
        pitch  = (s.zvel + AngleDeltaClamped(s.zvel, wantPitch, 24)) & 2047;
        s.zvel = int16_t(pitch);
    }

    const int32_t c  = std::abs(cosine(pitch));
    const int32_t vx = Low32(int64_t(Low32(int64_t(cosine(s.ang)) * speed) >> 14) * c);
    const int32_t vy = Low32(int64_t(Low32(int64_t(sine(s.ang)) * speed) >> 14) * c);
    const int32_t ax = vx >> 8, ay = vy >> 8;
    const int32_t m  = mathSqrt(uint32_t(Low32(int64_t(ax) * ax + int64_t(ay) * ay)));
    const int32_t vz = int32_t(uint32_t(sine(liftAngle) >> 5) + uint32_t(Low32(int64_t(m) * sine(pitch)) >> 13));
    return MoveSpriteClipped(sprite, vx >> 2, vy >> 2, vz, 0, 0, clipMask);
}

int32_t GetAngleToSprite(int32_t a, int32_t b)
{
    if (a < 0 || b < 0 || !validSprite(a) || !validSprite(b)) return -1;
    return AngleOfVector(Diff32(sprites[b].x, sprites[a].x), Diff32(sprites[b].y, sprites[a].y));
}

int32_t GetPitchToSprite(int32_t a, int32_t heightOffset, int32_t b, int32_t bias)
{
    if (!validSprite(a) || !validSprite(b)) return -1;
    const int64_t dx = Diff32(sprites[b].x, sprites[a].x), dy = Diff32(sprites[b].y, sprites[a].y);
    const int32_t d  = Diff32(Diff32(int32_t(uint32_t(bias) + uint32_t(sprites[b].z)), sprites[a].z), heightOffset);
    return AngleOfVector(IntSqrt(Low32(dx * dx + dy * dy)), Diff32(-(d >> 4), d >> 8));
}

int32_t GetWallNormal(int32_t wall)
{
    const int32_t w    = wall & 0x1FFF;
    const int32_t next = walls[w].nextpoint;
    if (next < 0 || next >= kMaxWalls) return 512;
    return (AngleOfVector(Diff32(walls[next].x, walls[w].x), Diff32(walls[next].y, walls[w].y)) + 512) & 2047;
}

int16_t ValidateTarget(int16_t *target)
{
    if (*target >= 0 && *target < kMaxSprites && !(sprites[*target].flags & 0x0101)) {
        *target = -1;
        return -1;
    }
    return *target;
}

// The x and y velocity from the sprite's angle: cosine and sine shifted right by n (left
// by -n when n is negative).
static void setVelocityShifted(int32_t sprite, int32_t n)
{
    if (!validSprite(sprite)) return;
    SpriteRecord &s = sprites[sprite];
    const int32_t c = cosine(s.ang), si = sine(s.ang);
    // The queen's head leaves its shift at 101 once it lies still: a shift past the word's
    // width gives what shifting one bit at a time would, not an undefined result.
    n = n > 31 ? 31 : n < -31 ? -31 : n;
    s.xvel = int16_t(n >= 0 ? c >> n : int32_t(uint32_t(c) << -n));
    s.yvel = int16_t(n >= 0 ? si >> n : int32_t(uint32_t(si) << -n));
}

void SetVelocityFromAngle(int32_t sprite) { setVelocityShifted(sprite, 2); }
void SetVelocityFromAngleShift(int32_t sprite, int32_t n) { setVelocityShifted(sprite, 2 - n); }
void SetWaspVelocity(int32_t sprite) { setVelocityShifted(sprite, nWaspSpeedShift); }
void SetQueenHeadVelocity(int32_t sprite) { setVelocityShifted(sprite, nQueenHeadSpeedShift); }

void SetRoachVelocity(int32_t sprite)
{
    if (!validSprite(sprite)) return;
    SpriteRecord &s = sprites[sprite];
    const int32_t c = cosine(s.ang), si = sine(s.ang);
    s.xvel = int16_t((c >> 1) - (c >> 3));
    s.yvel = int16_t((si >> 1) - (si >> 3));
}
