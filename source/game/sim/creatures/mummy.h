// mummy.h: the mummy, which walks in bursts, strikes, casts a projectile with a quake, and
// whose cast raises the dead mummies around it.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxMummies = 150;

struct MummyRecord {
    int16_t health, frame, action, sprite, target, index, countdown, mainRecord;
};
extern MummyRecord  MummyList[kMaxMummies];
extern CreaturePool mummyPool;   // a count-up
extern const CreatureAction MummyActions[8];

void    InitMummies(void);
// kind 14 << 16 | record, or -1. A map sprite keeps its z.
int32_t BuildMummy(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
void    HandleMummy(int32_t message, int32_t extra, int32_t record);
// Raises the dead mummies near the caster and in its sight.
void    WakeMummies(int32_t mummy);
