// anubis.h: the anubis, the common walking warrior: it stands until it sees a player, walks
// at it, strikes, throws when it has a clear line, reels when hurt. A drummer stands beating
// its drum until it is first made to reel, when the drum drops as an object.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxAnubis = 80;

struct AnubisRecord {
    int16_t health, frame, action, sprite, target, countdown;
};
extern AnubisRecord AnubisList[kMaxAnubis];
extern CreaturePool anubisPool;          // a count-down
extern int16_t      nAnubisDrummerCycle;  // the next drummer's pose
extern const CreatureAction AnubisActions[15];

void    InitAnubis(void);
// kind 9 << 16 | record, or -1 when the pool or the sprites are used up. A drummer is a
// value whose low byte is not 0.
int32_t BuildAnubis(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t drummer);
void    HandleAnubis(int32_t message, int32_t extra, int32_t record);
