// video_palette.cpp: least form of the window side of the palette (see the header): no
// window, so an upload and a gamma change do nothing, and the frame is whatever was set.
#include "video_palette.h"

int32_t gammaInHardware;

static int32_t videoUpdatePaletteNoWindow(void) { return 0; }
static int32_t videoTrySetGammaNoWindow(void) { return 0; }

int32_t (*videoUpdatePalette)(void) = videoUpdatePaletteNoWindow;
int32_t (*videoTrySetGamma)(void) = videoTrySetGammaNoWindow;

int32_t xdim, ydim;
void    videoBeginDrawing(void) {}
void    videoEndDrawing(void) {}
