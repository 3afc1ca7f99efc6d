// render_mode.h: the game mode and the 2D mode, which bring the window, the renderer, the
// console and the palette to a new size, and the vertical sync setting applied through them.
#pragma once
#include <cstdint>

// 0, or -1 when the mode cannot be set.
int32_t videoSetGameMode(char fullscreen, int32_t width, int32_t height, int32_t bpp, int32_t upscale);
int32_t videoSetVsync(int32_t value);
void    videoApplyVsync(void);
void    videoSet2DMode(int32_t width, int32_t height);
