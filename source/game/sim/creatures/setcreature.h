// setcreature.h: the set, a large guardian that sleeps until it has watched a player for a
// while, walks, leaps over obstacles and onto ledges, fires salvoes, and at its death fires
// its channel and sends up twenty spirits.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxSets = 10;

struct SetRecord {
    int16_t health, frame, action, sprite, target, countdown, ledgeJump, hurry, shots;
};
extern SetRecord    SetList[kMaxSets];
extern int16_t      SetChannels[kMaxSets];
extern CreaturePool setPool;   // a count-down
extern const CreatureAction SetActions[12];

void    InitSets(void);
// kind 25 << 16 | record, or -1.
int32_t BuildSet(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel);
void    HandleSet(int32_t message, int32_t extra, int32_t record);
// A spirit rising from a dead set: kind 35 << 16 | sprite, or -1 when no sprite is free.
int32_t BuildSetSoul(int32_t set);
void    HandleSetSoul(int32_t message, int32_t extra, int32_t record);
