// lighting.h: the level's dynamic lighting state. The level reset makes the 25 flicker
// patterns from the random generator, so the random sequence after a load depends on it.
#pragma once
#include <cstdint>

constexpr int32_t kMaxFlashes        = 2000;
constexpr int32_t kFlickerPatterns   = 25;

extern uint32_t nFlickerPatterns[kFlickerPatterns];
extern int16_t  nFlickerCount, nGlowCount, nFlowCount, nFlashCount;
extern int16_t  nFlashFreeStack[kMaxFlashes];
extern int16_t  nFlashFreeCount;
extern int16_t  nFlashFirst;   // first entry of the active list, -1 none
extern int16_t  bFlickerTic, nGlowTic;

// Level reset: no flickers, glows, flows or flashes; new flicker patterns.
void InitLights(void);
