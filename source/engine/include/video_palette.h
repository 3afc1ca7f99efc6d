// video_palette.h: what the palette code needs of the window: the upload of the shown
// palette, the display gamma ramp and the frame behind the draw lock.
// A least form until the window code lands: there is no window, nothing is shown. The two
// operations are function pointers so that tests can count and steer the calls.
#pragma once
#include <cstdint>

#include "video.h"

extern int32_t gammaInHardware;   // 1 while the display's gamma ramp applies the brightness

// Sends curPaletteFaded to the window surface; returns 0.
extern int32_t (*videoUpdatePalette)(void);
// Re-applies the display gamma ramp; may change gammaInHardware.
extern int32_t (*videoTrySetGamma)(void);

// The 8-bit frame: xdim * ydim bytes at frameBuffer (video.h) while the draw lock is held.
extern int32_t xdim, ydim;
void           videoBeginDrawing(void);
void           videoEndDrawing(void);
