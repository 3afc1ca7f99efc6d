// fish.h: the fish, which swims about its water, chases and bites a player it sees and never
// leaves the water; and the three limbs a fish killed by a hit bursts into.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxFish = 128, kMaxFishLimbs = 128;

struct FishRecord {
    int16_t health, frame, action, sprite, target, countdown, mainRecord;
};
struct FishLimbRecord {
    int16_t sprite, frame, seqOffset;
};
extern FishRecord     FishList[kMaxFish];
extern CreaturePool   fishPool;   // a count-up
extern FishLimbRecord FishLimbs[kMaxFishLimbs];
extern int16_t        FishLimbFree[kMaxFishLimbs], nFishLimbFree;   // never given back within a level
extern const CreatureAction FishActions[11];

void    InitFish(void);
// kind 18 << 16 | record, or -1. A map sprite keeps its z.
int32_t BuildFish(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
void    HandleFish(int32_t message, int32_t extra, int32_t record);
// Turns the fish around (769..1280) at a slow swim: zDirection < 0 up, > 0 down, 0 either.
void    FishTurnAround(int32_t fish, int32_t zDirection);
void    DestroyFish(int32_t fish);
// kind 32 << 16 | limb, or -1 when no limb (or sprite) is free.
int32_t BuildFishLimb(int32_t fish, int32_t n);
void    HandleFishLimb(int32_t message, int32_t extra, int32_t record);
