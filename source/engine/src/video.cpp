// video.cpp: the window and the draw lock. Only the title and the lock's state live
// here yet; modes, the window itself and frame presentation come with the video work.
#include "video.h"

#include <SDL.h>
#include <cstring>

SDL_Window *sdlWindow;
char        windowTitle[256] = "Zelko Engine";

uint8_t *frameBuffer;
int32_t  bytesPerLine;
int32_t  drawLockCount;

void videoSetWindowTitle(const char *title)
{
    if (title && title != windowTitle) {
        strncpy(windowTitle, title, sizeof windowTitle - 1);
        windowTitle[sizeof windowTitle - 1] = '\0';
    }
    if (sdlWindow) SDL_SetWindowTitle(sdlWindow, windowTitle);
}
