// levelstate.h: the game-flow state the console commands look at besides the level numbers
// (gameglobals.h): a network game, the main menu's attract demo running.
#pragma once
#include <cstdint>

#include "gameclock.h"   // bNetGame
#include "gameglobals.h"

extern int32_t bMenuDemo;
