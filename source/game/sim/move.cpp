// move.cpp: the clipped move with its vertical step through the sector links, the near-sector
// flood and the ledge-keeping walk. Every sum and product that the game lets wrap at 32 bits
// is computed wide and narrowed, so the results stay those of the 32-bit rules.
#include "move.h"

#include "clip.h"
#include "engine.h"
#include "gameanim.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "movement.h"
#include "physics.h"
#include "player.h"
#include "runlist.h"
#include "sectortables.h"
#include "sound.h"
#include "world.h"
#include "zrange.h"

static void splashHook(int32_t sprite, int32_t sector) { BuildSplash(sprite, sector); }
MoveHooks moveHooks = {splashHook, SetSpriteOnFire, PlayStaticSoundAtSprite};

static inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
static inline bool    validSprite(int32_t sprite) { return sprite >= 0 && sprite < kMaxSprites; }
static inline bool    validSector(int32_t sector) { return IsGameSector(sector) && sector < sectorCount; }
// A link of the sector tables, -1 when it names no sector of the map.
static inline int32_t linkOf(const int32_t *table, int32_t sector)
{
    const int32_t link = validSector(sector) ? table[sector] : -1;
    return validSector(link) ? link : -1;
}
static inline bool underwater(int32_t sector) { return validSector(sector) && (SectFlag[sector] & kSectUnderwater); }

static int32_t localPlayerSprite(void)
{
    return nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? PlayerList[nLocalPlayerNum].sprite : -1;
}

// The player number of a player's sprite, -1 when no player has it.
static int32_t playerOfSprite(int32_t sprite)
{
    for (int32_t i = 0; i < nPlayerCount && i < kMaxPlayers; i++)
        if (PlayerList[i].sprite == sprite) return i;
    return -1;
}

// Walks the links of the table from sector while the test holds for the sector reached,
// moving the sprite along; at most one step per sector, so a cycle of links ends. The last
// sector entered.
template <class KeepGoing>
static int32_t followLinks(int32_t sprite, int32_t sector, const int32_t *table, KeepGoing keepGoing)
{
    int32_t current = sector;
    for (int32_t steps = 0; steps < sectorCount; steps++) {
        const int32_t next = linkOf(table, current);
        if (next < 0) break;
        current = next;
        ChangeSpriteSectorChecked(sprite, current);
        if (!keepGoing(current)) break;
    }
    return current;
}

int32_t MoveSpriteZ(int32_t sprite, int32_t dz, int32_t height, int32_t /*floorDist*/, int32_t wallDist)
{
    if (!validSprite(sprite)) return 0;
    SpriteRecord &s  = sprites[sprite];
    const int32_t s0 = s.sectnum;
    if (!validSector(s0)) return 0;
    nMoveSector = int16_t(s0);
    const uint16_t savedFlags = s.flags;
    s.flags &= ~1;   // the sprite must not find itself as its floor
    const int32_t z0 = s.z, floor0 = sectors[s0].floorz;

    int32_t z;
    if (underwater(s0)) {
        dz >>= 1;
        z = Add32(z0, dz);
        const int32_t top = Add32(sectors[s0].ceilingz, height / 2);
        if (z < top) z = top;
    } else {
        z = Add32(z0, dz);
    }

    // Down through water surfaces and open floors, or else up through open ceilings.
    bool    fellThrough = false;
    int32_t current     = s0;
    if (z > floor0 && linkOf(SectBelow, s0) >= 0) {
        current = followLinks(sprite, s0, SectBelow, [z](int32_t c) { return sectors[c].floorz < z; });
        fellThrough = true;
        s.z = z;
        if (underwater(current)) {
            if (sprite == localPlayerSprite() && moveHooks.playStaticSoundAtSprite)
                moveHooks.playStaticSoundAtSprite(kStaticSoundBubble, sprite);
            if (s.statnum <= 107) s.tag2 = 0;   // water puts out a burning creature
        }
    } else if (sectors[s0].ceilingz > z && linkOf(SectAbove, s0) >= 0) {
        current = followLinks(sprite, s0, SectAbove, [z](int32_t c) { return sectors[c].ceilingz > z; });
    }

    const Vec3 probe{s.x, s.y, Diff32(s.z, 256)};
    clipGetZRange(&probe, int16_t(current), &nMoveCeilZ, &nMoveCeilHit, &nMoveFloorZ, &nMoveFloorHit, 128, 0x10001);
    const bool floorIsSprite = (nMoveFloorHit & 0xC000) == 0xC000;
    const int32_t floor = floorIsSprite ? nMoveFloorZ : Add32(nMoveFloorZ, SectDepth[current]);

    int32_t result = 0;
    if (floor < z) {
        if (dz > 0) {
            bLandedOnFloor = 1;
            if (floorIsSprite) {
                const int32_t f  = nMoveFloorHit & 0x3FFF;
                const int32_t fs = validSprite(f) ? sprites[f].statnum : 0;
                if (fs == 0 || fs >= 200) {
                    result = kMoveHitFloor;
                    s.zvel = 0;
                } else if (fs >= 100 || s.statnum != 100) {
                    result = 0xC000 | f;
                    s.zvel = 0;
                } else {
                    // A player coming down on a creature hurts it and bounces off, if hard enough.
                    const int16_t damage = int16_t(dz >> 9);
                    if (damage != 0) {
                        runlist_DamageSprite(f, sprite, damage * 2);
                        s.zvel = int16_t(-dz);
                        result = 0;
                    } else {
                        result = 0xC000 | f;
                        s.zvel = 0;
                    }
                }
            } else if (linkOf(SectBelow, current) < 0) {
                const int32_t d = SectDamage[current];
                if (d != 0) {
                    if (s.tag2 <= 14) {
                        if (moveHooks.setSpriteOnFire) moveHooks.setSpriteOnFire(sprite);
                        s.tag2 = 20;
                    }
                    const int32_t hurt = (d >> 2) - (d >> 4);
                    if (hurt != 0) runlist_DamageSprite(sprite, -1, hurt);
                }
                s.zvel = 0;
                result = kMoveHitFloor;
            }
        }
        z = floor;
    } else if (Diff32(z, height) < nMoveCeilZ
               && ((nMoveCeilHit & 0xC000) == 0xC000 || linkOf(SectAbove, current) < 0)) {
        z = Add32(nMoveCeilZ, height);
        result = kMoveHitCeiling;
    }

    // Going down through the old floor's level into a sunk floor or into water splashes.
    if (z0 <= floor0 && floor0 < z && (SectDepth[s0] != 0 || (fellThrough && underwater(current))))
        if (moveHooks.buildSplash) moveHooks.buildSplash(sprite, s0);

    s.flags = savedFlags;
    s.z     = z;
    if (s.statnum == 100) {
        CollectNearSectors(s.x, s.y, wallDist + wallDist / 2, s.sectnum);
        result |= CheckFloorLanding(sprite);
    }
    return result;
}

int32_t MoveSpriteClipped(int32_t sprite, int32_t dx, int32_t dy, int32_t dz, int32_t /*ceilDist*/,
                          int32_t floorDist, uint32_t clipMask)
{
    bLandedOnFloor = 0;
    if (!validSprite(sprite)) return 0;
    SpriteRecord &s = sprites[sprite];
    if (!validSector(s.sectnum)) return 0;
    const int32_t x0 = s.x, y0 = s.y, z0 = s.z;
    const int32_t height   = GetSpriteHeight(sprite);
    const int32_t wallDist = s.clipdist * 4;

    if (underwater(s.sectnum) || s.z > sectors[s.sectnum].floorz) {
        dx >>= 1;
        dy >>= 1;
    }
    const int32_t zResult = MoveSpriteZ(sprite, dz, height, floorDist, wallDist);

    // The floor current of the sector the step started in; a player keeps the last drift
    // it had while the current is still.
    if (s.statnum == 100) {
        int32_t       px = 0, py = 0;
        const int32_t p  = playerOfSprite(sprite);
        ApplyFloorCurrent(nMoveSector, s.z, &px, &py);
        if (p >= 0) {
            if (px != 0 || py != 0) {
                playerDriftX[p] = px;
                playerDriftY[p] = py;
            } else {
                px = playerDriftX[p];
                py = playerDriftY[p];
            }
        }
        dx = Add32(dx, px);
        dy = Add32(dy, py);
    } else {
        ApplyFloorCurrent(nMoveSector, s.z, &dx, &dy);
    }

    Vec3    pos{s.x, s.y, s.z};
    int16_t sector = s.sectnum;
    const int32_t hit = clipMove(&pos, &sector, dx, dy, wallDist, height, floorDist, clipMask);
    s.x = pos.x;
    s.y = pos.y;
    s.z = pos.z;
    const int32_t result = (hit & 0xFFFF) | zResult;

    if (sector != s.sectnum && sector >= 0) {
        const int32_t limit = (zResult & kMoveHitFloor) ? floorDist : Add32(floorDist, dz);
        if (validSector(sector) && Diff32(sectors[sector].floorz, z0) >= limit) {
            ChangeSpriteSectorChecked(sprite, sector);
            if (s.pal <= 4 && s.tag2 == 0) s.pal = sectors[sector].ceilingpal;
        } else {
            // The floor ahead is too high to step onto.
            s.x = x0;
            s.y = y0;
        }
    }
    return result;
}

void CollectNearSectors(int32_t x, int32_t y, int32_t range, int32_t sector)
{
    static uint8_t listed[kMaxGameSectors / 8];
    nNearSectorCount = 0;
    if (!validSector(sector)) return;
    for (int32_t i = 0; i < kMaxGameSectors / 8; i++) listed[i] = 0;
    NearSectors[0]   = int16_t(sector);
    nNearSectorCount = 1;
    listed[sector >> 3] |= uint8_t(1 << (sector & 7));
    const Vec3 point{x, y, 0};
    for (int32_t i = 0; i < nNearSectorCount; i++) {
        const SectorRecord &sec = sectors[NearSectors[i]];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount && w < wallCount; w++) {
            const int32_t next = walls[w].nextsector;
            if (!validSector(next) || (listed[next >> 3] & (1 << (next & 7)))) continue;
            if (!clipWallTouchesBox(&point, int16_t(w), range)) continue;
            listed[next >> 3] |= uint8_t(1 << (next & 7));
            if (nNearSectorCount < kMaxNearSectors) NearSectors[nNearSectorCount++] = int16_t(next);
        }
    }
}

int32_t MoveByVelocity(int32_t sprite)
{
    if (!validSprite(sprite)) return 0;
    const SpriteRecord &s = sprites[sprite];
    return MoveSpriteClipped(sprite, s.xvel << 8, s.yvel << 8, s.zvel, 15360, -5120, 0x10001);
}

int32_t MoveByVelocityOnLedge(int32_t sprite)
{
    if (!validSprite(sprite)) return 0;
    SpriteRecord &s = sprites[sprite];
    const int32_t x0 = s.x, y0 = s.y, z0 = s.z, sector0 = s.sectnum;
    const int32_t r = MoveByVelocity(sprite);
    const int32_t now = s.sectnum;
    if (now == sector0 || !validSector(now) || !validSector(sector0)) return r;

    const int64_t drop  = int64_t(sectors[sector0].floorz) - sectors[now].floorz;
    const int32_t below = linkOf(SectBelow, now);
    if ((drop < 0 ? -drop : drop) <= 15360 && !underwater(now) && (below < 0 || SectFlag[below] == 0)
        && SectDamage[now] == 0)
        return r;

    // Back where it stood, turned away from the edge.
    s.x = x0;
    s.y = y0;
    s.z = z0;
    ChangeSpriteSectorChecked(sprite, sector0);
    s.ang  = int16_t((s.ang + 256) & 2047);
    s.xvel = int16_t(sineTable[(s.ang + 512) & 2047] >> 2);
    s.yvel = int16_t(sineTable[s.ang & 2047] >> 2);
    return 0;
}
