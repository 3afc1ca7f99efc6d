// lion.h: the lion, which runs and bites, and when badly hurt either crouches and leaps
// toward the nearest wall (clinging to it and leaping off) or vanishes and runs unseen
// until it reaches its target.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxLions = 40;

struct LionRecord {
    int16_t health, frame, action, sprite, target, index, countdown;
};
extern LionRecord   LionList[kMaxLions];
extern int16_t      LionMainRecord[kMaxLions];
extern CreaturePool lionPool;   // a count-down
extern const CreatureAction LionActions[12];

void    InitLions(void);
// kind 19 << 16 | record, or -1.
int32_t BuildLion(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
void    HandleLion(int32_t message, int32_t extra, int32_t record);
