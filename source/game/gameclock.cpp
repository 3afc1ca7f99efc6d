// gameclock.cpp: the game's clock polling, called by the engine during long loads.
#include "gamehooks.h"

// The game's tic simulation is not running yet, so there is no shadow clock to advance.
int32_t PollGameClock(void) { return 0; }
