// gameinput.h: the start of the input layer with the game's functions, mouse and controller
// settings, and the clock it measures double clicks with.
#pragma once
#include <cstdint>

// Starts the input layer; when it cannot start, says so on standard error, shuts the engine
// down and ends the process with status 5.
void    InitInput(void);
