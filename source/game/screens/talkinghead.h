// talkinghead.h: the talking-head scene. The world stops, a cloud of coloured particles swirls
// on a canvas tile shown through the scene sprite, flies together into a face, and the face
// speaks to music; when the message is over the level ends. It runs on the tic count, so it
// replays alike every time.
#pragma once
#include <cstdint>

constexpr int32_t kHeadCanvasTile = 590, kHeadSpriteTile = 591, kHeadFaceTile = 592, kHeadMouthTile = 598;
constexpr int32_t kHeadCanvasWidth = 194, kHeadCanvasHeight = 212;
constexpr int32_t kHeadWidth = 97, kHeadHeight = 106;
constexpr int32_t kMaxHeadParticles = kHeadWidth * kHeadHeight;   // one per pixel of the face

struct HeadParticle {
    int8_t  homeX, homeY;
    uint8_t colour;
    int16_t x, y;               // 8.8 fixed point from the canvas centre
    int8_t  jitterX, jitterY;
    int8_t  boundX, boundY;     // 1..4 or -1..-4
};

enum : int16_t { kHeadSwirl = 0, kHeadAssemble = 1, kHeadFlash = 3, kHeadFlashEnd = 4, kHeadSpeaking = 5 };

extern HeadParticle headParticles[kMaxHeadParticles];
extern int32_t      nHeadParticles;
extern int16_t      nHeadPhase, nHeadReleased;
extern int16_t      nHeadLipBytes, bHeadMouthOpen, nHeadMouthFrame, bHeadMusicFailed;
extern int32_t      nHeadClock;   // engine ticks of scene time: 4 a tic from 0 at the start

void    BeginTalkingHead(void);
// One tic of the scene: 1, or 0 on the tics of the flash.
int32_t UpdateTalkingHead(void);
// Pastes a 97 x 106 head tile into the canvas at column 49, row 53, clipped to both tiles.
void    CopyHeadTile(int32_t tile);
