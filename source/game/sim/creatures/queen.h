// queen.h: the queen (run kind 26), whose body dies three times, her head (run kind 27) with
// its tail of seven segments, and her eggs (run kind 29), thrown or laid, that hatch wasps.
#pragma once
#include <cstdint>

#include "creature.h"

constexpr int32_t kSeqQueen = 49, kSeqQueenEgg = 56;
constexpr int32_t kMaxQueenEggs = 10, kQueenTailSegments = 7, kQueenTailHistory = 25;
enum : int32_t { kRunKindQueenHead = 27, kRunKindQueenEgg = 29 };
// Rows of the head's and the eggs' action tables.
constexpr int32_t kQueenHeadActions = 9, kQueenEggActions = 5;

struct QueenRecord {
    int16_t health, frame, action, sprite, target, stage, countdown, ammo;
};
struct QueenHeadRecord {
    int16_t health, frame, action, sprite, mainRecord, target, countdown, tailLength;
};
struct QueenTailEntry {
    int32_t x, y, z;
    int16_t sector, angle;
};
struct QueenEggRecord {
    int16_t health, frame, action, sprite, mainRecord, target, countdown, type;
};

extern QueenRecord     QueenList[1];
extern int16_t         QueenChannels[1];
extern CreaturePool    nQueenPool;
extern int16_t         nQueenSpeed;   // the head's and the hatchlings' flying speed
extern QueenHeadRecord QueenHead;
extern int16_t         QueenTail[kQueenTailSegments];
extern QueenTailEntry  QueenTailHistory[kQueenTailHistory];
extern int16_t         nQueenTailPos;
extern QueenEggRecord  QueenEggs[kMaxQueenEggs];
extern int16_t         QueenEggFree[kMaxQueenEggs], nQueenEggFree;

// Level reset: the one queen free to be built, every egg free.
void    InitQueen(void);
// kind 26 << 16 | record, or -1 when the level's queen exists.
int32_t BuildQueen(int32_t mapSprite, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t angle, int32_t channel);
void    HandleQueen(int32_t message, int32_t extra, int32_t record);
// The homing flight of the head and the hatchlings.
int32_t QueenAngleChase(int32_t sprite, int32_t target, int32_t speed, int32_t turnLimit);

void    BuildQueenHead(int32_t queen);
void    BuildQueenTail(void);
// 1 when a segment was shed, 0 when none was left.
int32_t ShedQueenTailSegment(void);
void    ThrowQueenHeadChunks(int32_t sprite);
void    HandleQueenHead(int32_t message, int32_t extra, int32_t record);

// type 1 laid (hatches a wasp), 0 thrown; 0, or -1 when no egg is free.
int32_t BuildQueenEgg(int32_t queen, int32_t type);
int32_t PopQueenEgg(void);
void    BurstQueenEgg(int32_t egg);
void    BurstAllQueenEggs(void);
void    HandleQueenEgg(int32_t message, int32_t extra, int32_t record);
// True when the blast being sent was set off by the queen's own brood (statnum 121).
bool    BlastFromQueenBrood(void);
