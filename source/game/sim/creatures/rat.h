// rat.h: the rat (run kind 36): vermin without health that runs to chunks and dead bodies
// and eats them; any damage kills it. Rats are not counted among the level's creatures.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxRats = 50;
constexpr int32_t kSeqRat  = 77;

struct RatRecord {
    int16_t frame, action, sprite, mainRecord, target, countdown, foodTimer;
};
extern RatRecord    RatList[kMaxRats];
extern CreaturePool nRatPool;
extern int16_t      nRatFoodTile;   // the dead player's tile, taken at level start

void    InitRats(void);
// Always 0, also when the level's rats are all taken. A negative angle makes a rat that
// never moves until it is shot.
int32_t BuildRat(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
// A chunk or a dead body the rat can see, chosen at random; -1 none.
int32_t FindRatFood(int32_t rat);
void    HandleRat(int32_t message, int32_t extra, int32_t record);
