// lighting.cpp: the lighting state and its level reset.
#include "lighting.h"

#include "random.h"

uint32_t nFlickerPatterns[kFlickerPatterns];
int16_t  nFlickerCount, nGlowCount, nFlowCount, nFlashCount;
int16_t  nFlashFreeStack[kMaxFlashes];
int16_t  nFlashFreeCount;
int16_t  nFlashFirst = -1;
int16_t  bFlickerTic, nGlowTic;

void InitLights(void)
{
    nFlickerCount = nGlowCount = nFlowCount = nFlashCount = 0;
    // Each pattern is 31 random bits shifted up one place, so its lowest bit is always 0.
    for (int32_t i = 0; i < kFlickerPatterns; i++) nFlickerPatterns[i] = uint32_t(RandomBits(31)) * 2;
    bFlickerTic = nGlowTic = 0;
    // Every flash index, 0 to 1999, starts on the free stack, so none is active.
    for (int32_t i = 0; i < kMaxFlashes; i++) nFlashFreeStack[i] = int16_t(i);
    nFlashFreeCount = kMaxFlashes;
    nFlashFirst = -1;
}
