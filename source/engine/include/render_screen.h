// render_screen.h: the end of every frame: the permanent screen tiles replayed, the console
// drawn over the frame, the frame shown, and the game's clock and the tile cache kept going.
#pragma once
#include <cstdint>

extern int32_t renderNoSceneThisFrame;   // 1 after every presentation until a scene is drawn
extern int32_t renderCaptureReference;   // capture the next presented frame as "reference0000.png"
extern int32_t renderFrameCount;         // presentations so far; the game reads and resets it

void renderPresentFrame(void);
