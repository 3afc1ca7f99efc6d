// displaylost.cpp: see displaylost.h.
#include "displaylost.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "ending.h"
#include "log.h"
#include "sysdisplaywatch.h"
#include "sysprocess.h"

uint8_t displayLost;
void (*displayLostQuit)(void);

// Without the game's quit the process ends at once: exit could be under way already (the
// display found gone by the exit hook of a quit), and must not be entered twice. An ending
// under way keeps its own status.
[[noreturn]] static void endNow(void)
{
    fflush(nullptr);   // the log
    const int32_t status = endingStatus();
    _exit(status >= 0 ? status : DISPLAY_LOST_STATUS);
}

void displayLostEnd(void)
{
    // A child forked from the program (SDL shows its X boxes from one) has the program's hooks
    // but is not the program: it leaves the log, the quit and the buffered output alone.
    if (!sysProcessIsOwn()) _exit(DISPLAY_LOST_STATUS);
    if (displayLost) endNow();   // something in the quit touched the display after all
    displayLost = 1;
    logPrintf("The display went away; quitting.\n");
    // A fatal error ends as it was ending, saving nothing; a quit under way is not begun again.
    if (displayLostQuit && endingStatus() < 0) displayLostQuit();
    endNow();
}

int32_t displayLostWatch(void)
{
    const char *driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver || strcmp(driver, "x11") != 0) return -1;
    return sysDisplayWatchInstall(displayLostEnd);
}
