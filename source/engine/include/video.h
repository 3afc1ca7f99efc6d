// video.h: the window and the 8-bit frame that is drawn under the draw lock.
#pragma once
#include <cstdint>

struct SDL_Window;

extern SDL_Window *sdlWindow;       // none until a mode is set
extern char        windowTitle[256];

// The draw lock: the frame while the lock is held, else none.
extern uint8_t *frameBuffer;
extern int32_t  bytesPerLine;
extern int32_t  drawLockCount;

// Keeps the title (at most 255 characters) and shows it on the window when there is one.
void videoSetWindowTitle(const char *title);
