// shellstandins.h: weak stand-ins for what the menus, the save slots, the demo files and the
// talking-head scenes provide; their own definitions replace these once they are linked in.
// The status line itself is the status bar's (status.h).
#pragma once
#include <cstdint>

#include "gamecvars.h"
#include "status.h"

// The talking-head scene's phase (4 turns the player to the camera, 5 speaks) and whether
// its music failed to start, so its words scroll as text.
extern int16_t nHeadPhase;
extern int16_t bHeadMusicFailed;
