// fatalerror.cpp: the game's fatal error. It reaches only the log, the input and the window, so
// the simulation can end the program without knowing the shell.
#include "fatalerror.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ending.h"
#include "input.h"
#include "log.h"
#include "sdlayer.h"
#include "video.h"

const char gameVersionText[] = "0.1.0";

void FormatErrorMessage(char *out, int32_t size, const char *format, va_list args)
{
    const int32_t n = vsnprintf(out, size_t(size), format, args);
    if (n >= size && size > 4) memcpy(out + size - 4, "...", 4);
}

void ExitWithError(const char *format, ...)
{
    char    message[1024];
    va_list args;
    va_start(args, format);
    FormatErrorMessage(message, sizeof message, format, args);
    va_end(args);
    endingBegin(EXIT_STATUS_GAME_ERROR);   // saves nothing, and keeps its status if the display goes away
    logPrintf("bailed to dos\n");
    const bool boxed = message[0] && strcmp(message, " ") != 0;
    // The box says it (on standard error when there is no display): the log keeps its copy,
    // and a terminal shows it once.
    if (boxed) logPrintfForBox("%s", message);
    else logPrintf("%s", message);
    // The box must be reachable: no grabbed mouse, no full-screen window over it.
    mouseGrabInput(0);
    if (sdlWindow) SDL_SetWindowFullscreen(sdlWindow, 0);
    if (boxed) {
        char title[128];
        snprintf(title, sizeof title, "DOZaduzor %s", gameVersionText);
        sysMessageBox(title, message);
    }
    exit(EXIT_STATUS_GAME_ERROR);
}
