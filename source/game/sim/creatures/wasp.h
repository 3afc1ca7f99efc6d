// wasp.h: the wasp, a flying creature (run kind 30) that hovers on a sine bob, dives at its
// target with the homing chase, stings and peels away; egg-born wasps are small and weak.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kMaxWasps = 100;
constexpr int32_t kSeqWasp  = 22;
enum : int32_t { kWaspFromEgg = -2 };

struct WaspRecord {
    int16_t health, frame, action, sprite, mainRecord, target, countdown;
    int16_t bobAngle, bobSpeed, flightSpeed, stingDamage;
};
extern WaspRecord   WaspList[kMaxWasps];
extern CreaturePool nWaspPool;

void    InitWasps(void);
// The wasp's sprite, or -1 when the level's wasps are all taken. mapSprite kWaspFromEgg makes
// a small egg-born wasp at (x, y, z); another negative value a full-size one there; a map
// sprite is reused where it stands.
int32_t BuildWasp(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle);
void    HandleWasp(int32_t message, int32_t extra, int32_t record);
// Wasps made this level (records are never given back within a level).
int32_t WaspCount(void);
