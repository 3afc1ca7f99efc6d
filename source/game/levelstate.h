// levelstate.h: the little game-flow state the console commands look at: the level to load
// next (-1 while a level is played), the level being played, a network game, the main menu's
// attract demo running.
#pragma once
#include <cstdint>

extern int16_t nNextLevel, nCurrentLevel;
extern int32_t bNetGame, bMenuDemo;
