// ra.h: the ra, one per player: a floating eye that sits on whatever the player aims at and
// strikes it while the ravolt fires (run kind 33, statnum 203).
#pragma once
#include <cstdint>

enum : int32_t { kRunKindRa = 33, kStatRa = 203 };

struct RaRecord {
    int16_t action;      // 0 hidden, 1 appearing, 2 striking, 3 vanishing
    int16_t frame;
    int16_t mainRecord;
    int16_t sprite;
    int16_t target;      // -1 none
    int16_t striking;    // set by the weapon while the ravolt fires
    int16_t player;
};
extern RaRecord RaList[8];

void    InitRa(void);
int32_t BuildRa(int32_t player);   // 33 << 16 | player, or -1
void    FreeRa(int32_t player);
void    RaFollow(int32_t ra);
void    HandleRa(int32_t message, int32_t extra, int32_t record);
