// bobsdrips.h: two small per-tic effects of the world step: floors and ceilings that bob up
// and down, and drip sources that play a drip sound now and then.
#pragma once
#include <cstdint>

constexpr int32_t kMaxBobs = 200, kMaxDrips = 50;

struct BobRecord {
    int16_t sector;
    uint8_t phase;     // a quarter of a sine-table turn per 64 steps
    uint8_t ceiling;   // 1 the ceiling bobs, 0 the floor
    int32_t base;      // the height at set-up (the map key only sets the starting phase)
};
static_assert(sizeof(BobRecord) == 8);
struct DripRecord {
    int16_t sprite, countdown;
};

extern BobRecord  Bobs[kMaxBobs];
extern int16_t    nBobCount;
extern DripRecord Drips[kMaxDrips];
extern int16_t    nDripCount;

void ResetBobsAndDrips(void);
void AddBob(int32_t sector, int32_t key, int32_t ceiling);
void AddDrip(int32_t sprite);
// Sector b's bob takes the phase of sector a's, when both bob.
void SyncBobPhase(int32_t a, int32_t b);
void UpdateDripsAndBobs(void);
