// physics.cpp: gravity, floor currents and the player's floor check.
#include "physics.h"

#include "engine.h"
#include "gamemath.h"
#include "movement.h"
#include "sectortables.h"
#include "world.h"

static bool validSprite(int32_t sprite) { return sprite >= 0 && sprite < kMaxSprites; }

int32_t ApplyGravity(int32_t sprite)
{
    if (!validSprite(sprite)) return 0;
    SpriteRecord &s = sprites[sprite];
    // Under water, sprites whose status is not 100 hover around 1024: at or below it zvel gains
    // 512, above it zvel loses 64. Status 100 sprites instead drift toward 0 by 64 a call.
    if (IsGameSector(s.sectnum) && (SectFlag[s.sectnum] & kSectUnderwater)) {
        if (s.statnum != 100) {
            s.zvel = int16_t(s.zvel > 1024 ? s.zvel - 64 : s.zvel + 512);
        } else if (s.zvel > 0) {
            s.zvel = int16_t(s.zvel > 64 ? s.zvel - 64 : 0);
        } else if (s.zvel < 0) {
            s.zvel = int16_t(s.zvel < -64 ? s.zvel + 64 : 0);
        }
    } else {
        // In open air every sprite gains 512 a call, clamped to 16384.
        s.zvel = int16_t(s.zvel + 512 > 16384 ? 16384 : s.zvel + 512);
    }
    return s.zvel;
}

void ApplyFloorCurrent(int32_t sector, int32_t z, int32_t *vx, int32_t *vy)
{
    if (!IsGameSector(sector) || sector >= sectorCount) return;
    const int32_t speed = SectSpeed[sector];
    if (speed == 0) return;
    // The low 11 bits of the sector's flag give the current's direction. Its cosine drives x and
    // its sine drives y, each times factor and speed, with the sums wrapping at 32 bits.
    const int32_t a = SectFlag[sector] & 2047;
    int32_t       factor = 8;
    // A z below floorz is above the floor. There the current pushes only when the flag says it
    // reaches up, and twice as hard.
    if (z < sectors[sector].floorz) {
        if (!(SectFlag[sector] & kSectCurrentAbove)) return;
        factor = 16;
    }
    *vx = Low32(int64_t(*vx) + int64_t(sineTable[(a + 512) & 2047]) * factor * speed);
    *vy = Low32(int64_t(*vy) + int64_t(sineTable[a]) * factor * speed);
}

// The last sector of a chain of floors linked below (the sector itself when it has none).
static int32_t lowestLinked(int32_t sector)
{
    // The step count bounds a chain of links that loops back on itself.
    for (int32_t steps = 0; steps < kMaxGameSectors && IsGameSector(sector) && IsGameSector(SectBelow[sector]) &&
                            SectBelow[sector] < sectorCount;
         steps++)
        sector = SectBelow[sector];
    return sector;
}

int32_t CheckFloorLanding(int32_t sprite)
{
    if (!validSprite(sprite)) return 0;
    SpriteRecord &s = sprites[sprite];
    int32_t       floor, landing, result;
    // A sprite floor from the last z-range query wins outright: its z is the landing height and
    // its sector the landing sector.
    if ((nMoveFloorHit & 0xC000) == 0xC000) {
        const int32_t f = nMoveFloorHit & 0x3FFF;
        if (!validSprite(f)) return 0;
        floor = sprites[f].z;
        landing = sprites[f].sectnum;
        result = 0xC000;
    } else {
        if (!IsGameSector(s.sectnum) || s.sectnum >= sectorCount) return 0;
        // SectDepth lowers the sector's floor. A near sector's lowest linked floor replaces it
        // when that floor lies above the sprite by at most 5120, and the last match in NearSectors
        // wins. Example: sprite z 10000, near floor 6000, so it steps up to 6000.
        floor = sectors[s.sectnum].floorz + SectDepth[s.sectnum];
        landing = s.sectnum;
        for (int32_t i = 0; i < nNearSectorCount && i < kMaxNearSectors; i++) {
            const int32_t sect = lowestLinked(NearSectors[i]);
            if (!IsGameSector(sect) || sect >= sectorCount) continue;
            const int32_t f = sectors[sect].floorz + SectDepth[sect];
            if (f < s.z && s.z - f <= 5120) {
                floor = f;
                landing = sect;
            }
        }
        result = 0x20000;
    }
    // Nothing happens unless the chosen floor is above the sprite. Otherwise the sprite is set on
    // it and stopped, and the landing is reported through nMoveSector and bLandedOnFloor.
    if (floor >= s.z) return 0;
    s.z = floor;
    s.zvel = 0;
    nMoveSector = int16_t(landing);
    bLandedOnFloor = 1;
    return result;
}
