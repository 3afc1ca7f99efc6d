// input_standins.cpp: weak stand-ins (see the header), with the values each module starts with.
#include "input_standins.h"

#define STANDIN __attribute__((weak))

STANDIN int32_t xres = -1, yres = -1;
STANDIN int32_t xdim, ydim;
STANDIN double  refreshRate = 59.0;
STANDIN uint8_t modeListBuilt;
STANDIN void    videoGetModes(void) { modeListBuilt = 1; }
STANDIN int32_t windowPosX = -1, windowPosY = -1;

STANDIN int32_t screenTileYXAspect = 65536, screenTileYOffset;

