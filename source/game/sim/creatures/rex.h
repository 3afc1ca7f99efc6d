// rex.h: the rex (run kind 24), a heavy charger that can only be hurt while it roars and
// fires its channel when it dies.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxRexes = 50;
constexpr int32_t kSeqRex   = 47;

struct RexRecord {
    int16_t health, frame, action, sprite, target, countdown;
};
extern RexRecord    RexList[kMaxRexes];
extern int16_t      RexChannels[kMaxRexes];
extern CreaturePool nRexPool;

void    InitRexes(void);
// kind 24 << 16 | record, or -1.
int32_t BuildRex(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel);
void    HandleRex(int32_t message, int32_t extra, int32_t record);
