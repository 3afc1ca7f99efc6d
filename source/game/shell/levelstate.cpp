// levelstate.cpp: the game-flow state: no network game, no attract demo.
#include "levelstate.h"

int32_t bMenuDemo;
