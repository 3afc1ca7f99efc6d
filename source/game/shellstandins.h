// shellstandins.h: weak stand-ins for what the status bar module and the cvar module
// provide; their own definitions replace these once they are linked in.
#pragma once
#include <cstdint>

#include "gamecvars.h"

// Shows a line on the status area for that many engine ticks.
void status_ShowMessage(const char *text, int32_t ticks);

// The overhead map's mode (0 off) and the status bar's full redraw, until the view and the
// status bar modules provide them.
extern int16_t nMapMode;
void status_Refresh(void);
