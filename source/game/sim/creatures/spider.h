// spider.h: the spider, a small jumper that also crawls on ceilings (and drops from the sky).
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxSpiders = 100;

struct SpiderRecord {
    int16_t health, frame, action, sprite, target, mainRecord;
};
extern SpiderRecord SpiderList[kMaxSpiders];
extern CreaturePool spiderPool;   // a count-up
extern const CreatureAction SpiderActions[6];
enum : uint16_t { kSpiderOnCeiling = 0x0008 };

void    InitSpiders(void);
// kind 12 << 16 | record, or -1. A map sprite keeps its z.
int32_t BuildSpider(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
void    HandleSpider(int32_t message, int32_t extra, int32_t record);
