// render_target.h: drawing somewhere other than the visible frame: into a tile (render
// targets, nesting three deep, the picture stored transposed) and the mirror pass, whose
// picture is drawn into the scratch frame and copied back reversed left to right.
#pragma once
#include <cstdint>

constexpr int32_t kRenderTargetLevels = 4;   // room for four, three used

struct RenderTargetWindow {
    int32_t x1, y1, x2, y2;
};

extern int32_t            renderTargetDepth;
extern int32_t            renderTargetSavedXdim[kRenderTargetLevels];
extern int32_t            renderTargetSavedYdim[kRenderTargetLevels];
extern uint8_t           *renderTargetSavedFrame[kRenderTargetLevels];
extern RenderTargetWindow renderTargetSavedWindow[kRenderTargetLevels];

// Makes the tile's pixels the frame: xdim becomes height, ydim width, frame pixel (x, y) is
// tile column y, row x. Refused at depth 3, for sizes of 0 or less, for a tile without
// pixels or whose pixels are fewer than width x height, and for sizes past the renderer's
// buffers.
void renderPushTargetTile(int16_t tile, int32_t width, int32_t height);
// Back to the frame, sizes, view window and column limits of the level below.
void renderPopTargetTile(void);
// Ends a mirror pass: copies the mirror rectangle from the scratch frame into the frame,
// reversed left to right.
void renderCopyMirrorColumns(void);
