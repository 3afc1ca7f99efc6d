// traps.h: channel-driven world objects of the walls and map sprites: traps that shoot
// while their channel is on (kind 31), slides that open a door by moving wall points
// sideways (kind 8) and wall faces that show the picture of the channel's value (kind 7).
#pragma once
#include <cstdint>

constexpr int32_t kMaxTraps     = 40;
constexpr int32_t kMaxSlides    = 128;
constexpr int32_t kMaxWallFaces = 4096;

struct TrapRecord {
    int16_t state;   // count-down, -1 while the channel is off
    int16_t sprite, type, wall1, wall2, pic1, pic2;
};
struct SlideRecord {
    int16_t channel, mainRecord, sprite, lastValue;
    int16_t walls[6];
    int32_t x[6], y[6];   // the walls' starting points
};
struct WallFaceRecord {
    int16_t channel, wall, count, pictures[8];
};

extern TrapRecord     Traps[kMaxTraps];
extern int16_t        nTrapReload[kMaxTraps];
extern int16_t        nTrapCount;
extern SlideRecord    Slides[kMaxSlides];
extern int16_t        nSlideCount;
extern WallFaceRecord WallFaces[kMaxWallFaces];
extern int16_t        nWallFaceCount;

void    InitTraps(void);
void    InitSlides(void);
void    InitWallFaces(void);
int32_t BuildTrap(int32_t sprite, int32_t isFire, int32_t key, int32_t speed);
int32_t BuildFireTrap(int32_t sprite, int32_t key, int32_t speed);
int32_t BuildArrowTrap(int32_t sprite, int32_t speed);
int32_t BuildSlide(int32_t channel, int32_t w0, int32_t w1, int32_t w2, int32_t w3, int32_t w4, int32_t w5);
int32_t BuildWallFace(int32_t channel, int32_t wall, int32_t count, ...);
void    HandleTrap(int32_t message, int32_t extra, int32_t record);
void    HandleSlide(int32_t message, int32_t extra, int32_t record);
void    HandleWallFace(int32_t message, int32_t extra, int32_t record);
