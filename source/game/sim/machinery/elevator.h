// elevator.h: lifts, doors, platforms and crushers: the floor or ceiling of a sector moving
// between up to 8 stop heights, the stop chosen by the value of the elevator's channel.
#pragma once
#include <cstdint>

constexpr int32_t kMaxElevators     = 1024;
constexpr int32_t kMaxElevatorStops = 8;

enum : int16_t {
    kElevatorFloor   = 0x2,
    kElevatorCrusher = 0x4,
    kElevatorHold    = 0x8,    // runs while the channel is not 0
    kElevatorBounce  = 0x10,   // bounces between stops 0 and 1
};

// Wide fields first: the record has no padding, so the pools hash byte for byte.
struct ElevatorRecord {
    int32_t speedUp, speedDown;
    int32_t stops[kMaxElevatorStops];
    int16_t flags, channel, sector;
    int16_t count, current;
    int16_t run;      // its main-list record while it moves, -1 otherwise
    int16_t sprite;   // first attached sprite, the rest through each sprite's owner
    int16_t unused;
};
static_assert(sizeof(ElevatorRecord) == 56);

extern ElevatorRecord Elevators[kMaxElevators];
extern int16_t        nElevatorCount;

void    InitElevators(void);
// The index (also the kind-0 run value), -1 when the pool is full. A negative sprite gets
// one made at the sector's first wall.
int16_t BuildElevator(int32_t flags, int32_t channel, int32_t sector, int32_t sprite, int32_t speedUp,
                      int32_t speedDown, int32_t count, ...);
int16_t BuildElevatorFloor(int32_t channel, int32_t sector, int32_t sprite, int32_t speedUp, int32_t speedDown,
                           int32_t count, ...);
// Same, with the stops from an array.
int16_t BuildElevatorStops(int32_t flags, int32_t channel, int32_t sector, int32_t sprite, int32_t speedUp,
                           int32_t speedDown, int32_t count, const int32_t *stops);
int16_t FindLiftSprites(int32_t sector);
int16_t MakeLiftSpriteAtWall(int32_t sector);
int32_t CheckSectorSqueeze(int32_t sector, int32_t mode);
void    HandleElevator(int32_t message, int32_t extra, int32_t record);
