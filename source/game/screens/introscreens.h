// introscreens.h: the full-screen sequences around the game: the intro at start-up, the
// credits after the last level, and the incoming message on the way to the last level.
#pragma once
#include <cstdint>

enum : int32_t { kMessageTile = 3623, kLogoMouthTimes = 13 };
extern const int16_t LogoMouthTimes[kLogoMouthTimes];

void PlayIntro(void);
void RedrawNoticeScreen(void);
void ShowCredits(void);
void ShowLastLevelScreen(void);
void DrawNoiseBox(int32_t width, int32_t height);
