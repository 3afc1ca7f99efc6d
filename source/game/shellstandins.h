// shellstandins.h: weak stand-ins for what the status bar, cvar, weapon, snake and
// talking-head modules provide; their own definitions replace these once they are linked in.
#pragma once
#include <cstdint>

#include "gamecvars.h"

// Shows a line on the status area for that many engine ticks.
void status_ShowMessage(const char *text, int32_t ticks);

// The talking-head scene's phase (4 turns the player to the camera, 5 speaks) and whether
// its music failed to start, so its words scroll as text.
extern int16_t nHeadPhase;
extern int16_t bHeadMusicFailed;

// The status bar's full redraw, until the status bar module provides it.
void status_Refresh(void);
