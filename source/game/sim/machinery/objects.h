// objects.h: world objects that react to shots and blasts (run kind 23): burning pots that
// explode, breakable pairs that go together, drums and fragile objects; and the reset of all
// the world objects' tables at a level start.
#pragma once
#include <cstdint>

constexpr int32_t kMaxObjects = 128;
enum : int32_t { kRunKindObject = 23 };
enum : int32_t { kObjectFirepot = 0, kObjectPair = 1, kObjectDrum = 2, kObjectFragile = 3 };

struct ObjectRecord {
    int16_t frame;
    int16_t health;   // negative: tics (counted up) to the explosion
    int16_t mainRecord, sprite;
    int16_t sequence;   // -1 none
    int16_t link;       // home sprite of sequenced objects, the partner of a pair (-1 none)
};

extern ObjectRecord ObjectList[kMaxObjects];
extern int16_t      nObjectCount;
// The pairing key of each breakable pair until the set-up pass links them.
extern int16_t      aObjectPairKey[kMaxObjects];

// Zeroes every world-object count (traps, drips, bobs, objects, trails, moving sectors,
// energy blocks, sparks, the finale) and installs their run handlers.
void    ResetWorldObjects(void);
int32_t BuildObject(int32_t sprite, int32_t type, int32_t tag2);
void    HandleObject(int32_t message, int32_t extra, int32_t record);
void    ExplodeObject(int32_t sprite);
// Set-up pass: each breakable pair finds its partner.
void    LinkObjectPairs(void);

