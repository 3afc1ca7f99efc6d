// roach.h: the roach (run kind 28), a runner that rests or waits, charges a player it sees
// and fires short bursts at it.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxRoaches = 100;
constexpr int32_t kSeqRoach   = 50;

struct RoachRecord {
    int16_t health, frame, action, sprite, target, mainRecord, countdown, shotsLeft;
};
extern RoachRecord  RoachList[kMaxRoaches];
extern CreaturePool nRoachPool;

void    InitRoaches(void);
// type 0 waits (and sees twice as far), type 1 rests; kind 28 << 16 | record, or -1.
int32_t BuildRoach(int32_t type, int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
void    HandleRoach(int32_t message, int32_t extra, int32_t record);
