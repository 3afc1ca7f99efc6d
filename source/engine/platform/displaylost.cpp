// displaylost.cpp: see displaylost.h.
#include "displaylost.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "log.h"
#include "sysdisplaywatch.h"

uint8_t displayLost;
void (*displayLostQuit)(void);

// Without the game's quit the process ends at once: exit could be under way already (the
// display found gone by the exit hook of a quit), and must not be entered twice.
[[noreturn]] static void endNow(void)
{
    fflush(nullptr);   // the log
    _exit(DISPLAY_LOST_STATUS);
}

void displayLostEnd(void)
{
    if (displayLost) endNow();   // something in the quit touched the display after all
    displayLost = 1;
    logPrintf("The display went away; quitting.\n");
    if (displayLostQuit) displayLostQuit();
    endNow();
}

int32_t displayLostWatch(void)
{
    const char *driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver || strcmp(driver, "x11") != 0) return -1;
    return sysDisplayWatchInstall(displayLostEnd);
}
