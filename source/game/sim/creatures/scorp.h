// scorp.h: the scorp, a large guardian that walks, stings and shoots; in its death throes it
// bursts into spiders and fires its channel.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxScorps = 5;

struct ScorpRecord {
    int16_t health, frame, action, sprite, target, mainRecord, countdown;
    uint8_t shots, walkTimer;
};
extern ScorpRecord  ScorpList[kMaxScorps];
extern int16_t      ScorpChannels[kMaxScorps];
extern CreaturePool scorpPool;   // a count-down
extern const CreatureAction ScorpActions[10];

void    InitScorps(void);
// kind 34 << 16 | record, or -1.
int32_t BuildScorp(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel);
void    HandleScorp(int32_t message, int32_t extra, int32_t record);
