// movement.cpp: the shared movement state and the view quake.
#include "movement.h"

#include "gamemath.h"
#include "geometry.h"
#include "osd.h"
#include "world.h"

// The sector a vertical step started in. CheckFloorLanding overwrites it with the sector it lands
// in.
int16_t nMoveSector;
int16_t bLandedOnFloor;
// The last z-range query fills these. CheckFloorLanding treats nMoveFloorHit with both 0xC000 bits
// set as a sprite floor, whose index is in the low 14 bits.
int32_t nMoveCeilZ, nMoveCeilHit, nMoveFloorZ, nMoveFloorHit;
int16_t nNearSectorCount;
int16_t NearSectors[kMaxNearSectors];
int32_t playerDriftX[kMaxPlayers], playerDriftY[kMaxPlayers];
int16_t nPlayerQuake[kMaxPlayers];

// Each player keeps the larger of the running quake and the new one, so several calls in one tick
// do not add up.
void SetQuake(int16_t sprite, int32_t strength)
{
    if (sprite < 0 || sprite >= kMaxSprites) return;
    const SpriteRecord &s = sprites[sprite];
    // Example: strength 4 gives v = 1024. A player 2 units of 256 away gets 512. One 8 units away
    // gets 128, which is dropped to 0.
    const int32_t       v = int32_t(uint32_t(strength) << 8);
    for (int32_t i = 0; i < nPlayerCount && i < kMaxPlayers; i++) {
        const int16_t ps = PlayerList[i].sprite;
        if (ps < 0 || ps >= kMaxSprites) continue;
        // The square sum wraps as the 32-bit original did; a negative sum is an overflow.
        const int64_t dx = Diff32(sprites[ps].x, s.x) >> 8, dy = Diff32(sprites[ps].y, s.y) >> 8;
        int32_t       sum = Low32(dx * dx + dy * dy);
        if (sum < 0) {
            OSD_Printf("%s %d: overflow\n", "SetQuake", 1129);
            // An overflowing sum counts as the largest distance, so that player gets next to
            // nothing.
            sum = 0x7FFFFFFF;
        }
        const int32_t d = mathSqrt(uint32_t(sum));
        int32_t       q = v;
        // At distance 0 the whole of v is kept, with neither the 256 floor nor the 3840 cap
        // applied.
        if (d != 0) {
            q = v / d;
            if (q <= 255) q = 0;
            if (q > 3840) q = 3840;
        }
        if (nPlayerQuake[i] < q) nPlayerQuake[i] = int16_t(q);
    }
}
