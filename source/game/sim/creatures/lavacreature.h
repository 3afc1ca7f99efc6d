// lavacreature.h: the lava creature (run kind 21), which swims hidden under a lava floor and
// rises to spit fire, and the flying limbs (run kind 22) it and the queen's head shed.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxLavaCreatures = 20;
constexpr int32_t kSeqLavag         = 42;
enum : int32_t { kRunKindLavaLimb = 22 };

struct LavaRecord {
    int16_t sprite, mainRecord, action, target, health, frame, channel;
};
extern LavaRecord   LavaList[kMaxLavaCreatures];
extern CreaturePool nLavaPool;

void    InitLavaCreatures(void);
// kind 21 << 16 | record, or -1.
int32_t BuildLavaCreature(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle,
                          int32_t channel);
void    HandleLavaCreature(int32_t message, int32_t extra, int32_t record);
// A limb thrown from a sprite, up to zRange above it (0: at its height); n picks its shape.
// The limb's sprite, or -1 when no sprite was free.
int32_t BuildLavaLimb(int32_t fromSprite, int32_t n, int32_t zRange);
void    HandleLavaLimb(int32_t message, int32_t extra, int32_t record);
