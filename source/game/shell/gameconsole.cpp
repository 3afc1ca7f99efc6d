// gameconsole.cpp: the game's side of the console: the background it is drawn on, its clock
// in engine ticks, the mouse pointer shown while it has the keyboard, and the quit command.
#include "gameconsole.h"

#include <cstdlib>

#include "input.h"
#include "osd.h"
#include "osd_draw.h"
#include "startup.h"
#include "timer.h"

void console_ClearBackground(int32_t columns, int32_t rows) { OSD_FillBackground(columns, rows); }

// 2 and 3 leave the grab as it is and only show or hide the pointer.
void console_OnShowChange(int32_t shown) { mouseLockToWindow(shown ? 2 : 3); }

int32_t GetConsoleClock(void) { return timerTickCount; }

int32_t console_Quit(const OsdFuncParm *)
{
    OSD_ShowDisplay(0);
    ShutdownAndExit();
}
