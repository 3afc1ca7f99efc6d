// gamehooks.h: the game's callbacks that the engine calls directly.
#pragma once
#include <cstdint>

// Lets game time keep its pace while the engine is busy loading; the result is not used.
int32_t PollGameClock(void);
