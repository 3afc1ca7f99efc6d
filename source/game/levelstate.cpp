// levelstate.cpp: the game-flow state, before any level is chosen.
#include "levelstate.h"

int16_t nNextLevel = 1, nCurrentLevel;
int32_t bNetGame, bMenuDemo;
