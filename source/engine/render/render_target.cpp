// render_target.cpp: render-to-tile and the mirror copy. A pushed tile becomes the frame with
// its rows along the tile's columns, so the renderer draws into it unchanged; each level keeps
// its own sizes, frame, window and column limits so that pops undo pushes exactly.
#include "render_target.h"

#include <cstring>

#include "gamehooks.h"
#include "log.h"
#include "render_pass.h"
#include "render_state.h"
#include "render_view.h"
#include "tiles.h"
#include "video.h"

int32_t            renderTargetDepth;
int32_t            renderTargetSavedXdim[kRenderTargetLevels];
int32_t            renderTargetSavedYdim[kRenderTargetLevels];
uint8_t           *renderTargetSavedFrame[kRenderTargetLevels];
RenderTargetWindow renderTargetSavedWindow[kRenderTargetLevels];

namespace {

// Column limits saved per level: a nested push must not overwrite its outer level's.
int16_t *savedTop[kRenderTargetLevels], *savedBottom[kRenderTargetLevels];
int32_t  savedCapacity[kRenderTargetLevels];

void saveLimits(int32_t level)
{
    int32_t const x1 = viewWindowX1, n = viewWindowX2 - viewWindowX1 + 1;
    if (n <= 0 || !viewColumnTop || !viewColumnBottom) return;
    if (n > savedCapacity[level]) {
        savedTop[level] = static_cast<int16_t *>(xrealloc(savedTop[level], size_t(n) * sizeof(int16_t)));
        savedBottom[level] = static_cast<int16_t *>(xrealloc(savedBottom[level], size_t(n) * sizeof(int16_t)));
        savedCapacity[level] = n;
    }
    memcpy(savedTop[level], viewColumnTop + x1, size_t(n) * sizeof(int16_t));
    memcpy(savedBottom[level], viewColumnBottom + x1, size_t(n) * sizeof(int16_t));
    // The shared save area keeps the outer frame's limits as well, for whoever reads it.
    if (viewColumnTopSave && viewColumnBottomSave) {
        memcpy(viewColumnTopSave + x1, viewColumnTop + x1, size_t(n) * sizeof(int16_t));
        memcpy(viewColumnBottomSave + x1, viewColumnBottom + x1, size_t(n) * sizeof(int16_t));
    }
}

void restoreLimits(int32_t level)
{
    int32_t const x1 = viewWindowX1, n = viewWindowX2 - viewWindowX1 + 1;
    if (n <= 0 || n > savedCapacity[level] || !viewColumnTop || !viewColumnBottom) return;
    memcpy(viewColumnTop + x1, savedTop[level], size_t(n) * sizeof(int16_t));
    memcpy(viewColumnBottom + x1, savedBottom[level], size_t(n) * sizeof(int16_t));
}

}  // namespace

void renderPushTargetTile(int16_t tile, int32_t width, int32_t height)
{
    if (renderTargetDepth > 2 || width <= 0 || height <= 0) return;
    if (tile < 0 || tile >= MAXTILES || !tileData[tile]) return;
    // The tile's pixels hold its present size; the frame may not reach past them.
    if (int64_t(width) * height > int64_t(tileSizes[tile].width) * tileSizes[tile].height) return;
    // The frame is height columns by width rows; the renderer's buffers were made for fewer.
    if (height > renderBufferColumns || width > renderBufferRows) return;

    tileSizes[tile].width = int16_t(width);
    tileSizes[tile].height = int16_t(height);

    int32_t const d = renderTargetDepth;
    renderTargetSavedXdim[d] = xdim;
    renderTargetSavedYdim[d] = ydim;
    renderTargetSavedFrame[d] = videoTargetFrame();
    renderTargetSavedWindow[d] = {viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2};
    videoSetTargetFrame(tileData[tile]);
    saveLimits(d);

    renderTargetDepth = d + 1;
    renderTargetIsTile = 1;
    xdim = height;
    ydim = width;
    renderSetViewWindow(0, 0, height - 1, width - 1);
    renderSetViewAspect(65536, 65536);
    renderMakeRowOffsets(height, width);
}

void renderPopTargetTile(void)
{
    if (renderTargetDepth <= 0) return;
    int32_t const d = --renderTargetDepth;
    renderTargetIsTile = d > 0 ? 1 : 0;

    xdim = renderTargetSavedXdim[d];
    ydim = renderTargetSavedYdim[d];
    RenderTargetWindow const &w = renderTargetSavedWindow[d];
    renderSetViewWindow(w.x1, w.y1, w.x2, w.y2);
    renderSetViewAspect(65536, 65536);   // not saved: the game sets its aspect every frame
    restoreLimits(d);
    videoSetTargetFrame(renderTargetSavedFrame[d]);
    if (d == 0)
        renderMakeRowOffsets(bytesPerLine, ydim);
    else
        renderMakeRowOffsets(renderTargetSavedXdim[d], ydim);   // an outer tile's height is its row pitch
    frameRowOffsetsDirty = 1;
}

void renderCopyMirrorColumns(void)
{
    if (!renderMirrorPass) return;
    renderMirrorPass = 0;
    if (mirrorColumnFirst == 0) mirrorColumnFirst = 1;
    // The rectangle stays inside the window, whatever left it there.
    int32_t const width = viewWindowX2 - viewWindowX1 + 1, height = viewWindowY2 - viewWindowY1 + 1;
    int32_t const first = mirrorColumnFirst;
    int32_t const last = mirrorColumnLast < width - 1 ? mirrorColumnLast : width - 1;
    int32_t const rowFirst = mirrorRowFirst < 0 ? 0 : mirrorRowFirst;
    int32_t const rowEnd = mirrorRowEnd > height ? height : mirrorRowEnd;
    if (last < first) return;

    videoBeginDrawing();
    if (frameBuffer && renderScratchFrame && frameRowOffsets) {
        int32_t const x1 = viewWindowX1, y1 = viewWindowY1, x2 = viewWindowX2;
        int32_t const n = last - first + 1;
        int64_t const scratchSize = int64_t(renderBufferColumns) * renderBufferRows;
        for (int32_t r = y1 + rowFirst; r < y1 + rowEnd; ++r) {
            if (r >= frameRowCapacity || int64_t(frameRowOffsets[r]) + x1 + last >= scratchSize) break;
            uint8_t *out = frameBuffer + frameRowOffsets[r] + (x2 + 1 - last);
            const uint8_t *in = renderScratchFrame + frameRowOffsets[r] + (x1 + last);
            for (int32_t i = 0; i < n; ++i) out[i] = in[-i];
            PollGameClock();
        }
    }
    videoEndDrawing();
}
