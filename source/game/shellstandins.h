// shellstandins.h: weak stand-ins for what the view module, the menus, the save slots, the
// demo files and the creature modules provide; their own definitions replace these once they
// are linked in. The status line itself is the status bar's (status.h).
#pragma once
#include <cstdint>

#include "gamecvars.h"
#include "status.h"
