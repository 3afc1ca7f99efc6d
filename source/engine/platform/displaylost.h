// displaylost.h: the program's end when its display goes away. The game's normal quit runs
// (it keeps the settings) and nothing calls SDL's video again: on a dead X connection SDL
// waits for an answer that never comes and the process would spin there for good.
#pragma once
#include <cstdint>

#include "servicetable.h"

// Set once the display is gone; from then on the exit hook leaves SDL alone.
extern uint8_t displayLost;

// The quit run when the display goes away: the game's normal quit, which ends the process.
// The game fills it once its quit can run (from its start-up scripts on) and empties it as it
// quits and on its fatal endings, which save nothing; while it is empty the process just ends.
#define DISPLAY_LOST_QUIT_ENTRIES(X) X(void, displayLostQuit, (void), kServiceFilled)
DZ_SERVICE_GLOBALS(DisplayLostQuit, DISPLAY_LOST_QUIT_ENTRIES)

// Status of an end without the game's quit (as the X library's own end).
enum { DISPLAY_LOST_STATUS = 1 };

// Watches the display connection when SDL's video runs on X; 0 when watched, -1 when not.
int32_t displayLostWatch(void);
// What happens when the display is gone (the watch calls it): noted, logged, the game's quit,
// else an end at once with DISPLAY_LOST_STATUS. Never returns.
[[noreturn]] void displayLostEnd(void);
