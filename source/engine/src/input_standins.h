// input_standins.h: PRIVATE STAND-INS for what the input code reads of modules that have
// not reached this branch yet: the video mode and refresh rate, the screen-tile transform
// of the renderer and the palette selection.
// Declarations use the names and types those modules have; the definitions are weak, so
// the modules' own definitions replace them as soon as they are linked in. Remove this
// file and input_standins.cpp once video, renderer and palette have landed.
#pragma once
#include <cstdint>

// video: window size (-1 before the first mode), 8-bit frame size, refresh rate, the mode list
extern int32_t xres, yres;
extern int32_t xdim, ydim;
extern double  refreshRate;
extern uint8_t modeListBuilt;
void           videoGetModes(void);
// game configuration read by the window code
extern int32_t windowPosX, windowPosY;

// renderer: the screen-tile transform (16.16 y/x aspect, vertical offset)
extern int32_t screenTileYXAspect, screenTileYOffset;

// palette output
