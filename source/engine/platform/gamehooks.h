// gamehooks.h: the game's callbacks that the engine calls directly.
#pragma once
#include <cstdint>

// Lets game time keep its pace while the engine is busy loading; the result is not used.
int32_t PollGameClock(void);

// The window settings of the game's configuration ("Screen Setup"): the refresh-rate cap
// (0 = none) and the remembered window position (-1 = none yet).
extern int32_t maxRefreshFreq;
extern int32_t windowPosX, windowPosY;
