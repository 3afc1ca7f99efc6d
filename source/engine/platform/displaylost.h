// displaylost.h: the program's end when its display goes away. The game's normal quit runs
// (it keeps the settings) and nothing calls SDL's video again: on a dead X connection SDL
// waits for an answer that never comes and the process would spin there for good.
#pragma once
#include <cstdint>

#include "servicetable.h"

// Set once the display is gone; from then on the exit hook leaves SDL alone.
extern uint8_t displayLost;

// The quit run when the display goes away: the game's normal quit, which ends the process.
// The game fills it once its quit can run (from its start-up scripts on). It is not run while
// an ending is under way (ending.h: the quit itself, the fatal endings, which save nothing);
// then, and while it is empty, the process just ends.
#define DISPLAY_LOST_QUIT_ENTRIES(X) X(void, displayLostQuit, (void), kServiceFilled)
DZ_SERVICE_GLOBALS(DisplayLostQuit, DISPLAY_LOST_QUIT_ENTRIES)

// Status of an end without the game's quit and without an ending under way (as the X
// library's own end).
enum { DISPLAY_LOST_STATUS = 1 };

// Watches the display connection when SDL's video runs on X; 0 when watched, -1 when not.
int32_t displayLostWatch(void);
// What happens when the display is gone (the watch calls it): noted, logged, the game's quit,
// else an end at once with the status of the ending under way or DISPLAY_LOST_STATUS. In a
// child forked from the program it only ends that child. Never returns.
[[noreturn]] void displayLostEnd(void);
