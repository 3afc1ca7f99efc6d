// snake.h: the cobra's snake: a head and seven body segments (run kind 17, statnum 202) that
// swim in a wave, home on the creature most nearly ahead and explode on contact.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kMaxSnakes = 50, kSnakeSegments = 8;
enum : int32_t { kRunKindSnake = 17, kStatSnake = 202 };

#pragma pack(push, 1)
struct SnakeRecord {
    int16_t target;                      // a sprite; while negative, tics without one counted down from -1
    int16_t segments[kSnakeSegments];    // sprites, 0 the head
    int16_t spare;                       // 1200, not read
    int16_t mainRecord;
    uint8_t amplitude[kSnakeSegments];   // side-to-side swing of segments 1..7
    int16_t phase;                       // 0..2047
};
#pragma pack(pop)
static_assert(sizeof(SnakeRecord) == 32 && offsetof(SnakeRecord, mainRecord) == 20 &&
              offsetof(SnakeRecord, phase) == 30);

extern SnakeRecord SnakeList[kMaxSnakes];
extern int16_t     aSnakeFree[kMaxSnakes], nSnakeFreeTop;
extern int16_t     aSnakeOwner[kMaxSnakes];
extern int16_t     nPlayerSnake[8];
extern int16_t     nSnakeCam;   // the snake carrying the camera, -1 none

// The sprites the snake camera reads from a snake record: its head, and the sprite it
// chases (flashed in its own colours while the rest turns green). -1 none.
int16_t SnakeHeadSprite(int32_t snake);
int16_t SnakeTargetSprite(int32_t snake);

void    InitSnakes(void);
int32_t PopFreeSnake(void);
int32_t BuildSnake(int32_t player, int32_t z);   // the last segment's sprite, or -1
void    HandleSnake(int32_t message, int32_t extra, int32_t record);
int32_t SnakeFindTarget(int32_t snake);          // the new target or -1
void    ExplodeSnake(int32_t sprite, int32_t player);
void    DestroySnake(int32_t snake);
void    StepBackAlongAngle(int32_t *x, int32_t *y, int32_t angle);
