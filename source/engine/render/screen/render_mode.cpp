// render_mode.cpp: the game mode and the 2D mode: a window of the size asked for, with the
// renderer's buffers and tables, the console and the palette brought to it; and the vertical
// sync setting, which takes effect through a reset of the game mode.
#include "render_mode.h"

#include <algorithm>
#include <cstring>

#include "framerows.h"
#include "map.h"
#include "osd.h"
#include "palette_output.h"
#include "render_text.h"
#include "render_state.h"
#include "render_view.h"
#include "video.h"

static int32_t vsyncValue, vsyncWanted;

int32_t videoSetGameMode(char full, int32_t width, int32_t height, int32_t depth, int32_t upscale)
{
    width = std::max(width, 320);
    height = std::max(height, 200);
    if (videoModeKind == 200 && !modeResetPending && full == fullscreen && width == xres && height == yres &&
        depth == bpp && upscale == upscaleFactor)
        return 0;

    lastPaletteHash = 0;
    if (videoSetMode(width, height, depth, full) < 0) return -1;

    upscaleFactor = std::max(std::min(upscale, yres / 200), 1);
    if (bpp <= 8) {
        xdim = xres / upscaleFactor;
        ydim = yres / upscaleFactor;
    } else {
        xdim = xres;
        ydim = yres;
    }

    OSD_ResizeDisplay(xdim, ydim);
    renderAllocateBuffers();
    tablesXYAspect = tablesViewWidth = tablesViewingRange = -1;
    renderMakeRowOffsets(bytesPerLine, ydim);
    renderSetViewWindow(0, 0, xdim - 1, ydim - 1);
    if (videoModeKind == 200) renderClearScreen(0);
    videoSetPalette(uint8_t(curBrightness), 0, 0);
    if (pickPoint.x < 0) pickPoint = {viewHalfWidth, viewHeight / 2};
    videoModeKind = 200;
    return 0;
}

int32_t videoSetVsync(int32_t value)
{
    if (value != vsyncValue) {
        vsyncValue = value;
        modeResetPending = 1;
        modeListBuilt = 0;
        if (videoSetGameMode(char(fullscreen), xres, yres, bpp, upscaleFactor)) OSD_Printf("restartvid: Reset failed...\n");
    }
    return value;
}

void videoApplyVsync(void) { vsyncWanted = videoSetVsync(vsyncWanted); }

// The map loader applies the vsync setting its map's script may have changed; it sits below
// the video modes, so this module hands it the call as its object starts.
[[maybe_unused]] static const bool mapHookInstalled = (mapApplyVideoSettings = videoApplyVsync, true);

void videoSet2DMode(int32_t width, int32_t height)
{
    width = std::max(width, 640);
    height = std::max(height, 480);
    const int32_t packed = width * 65536 + height;
    if (packed == videoModeKind) return;

    lastPaletteHash = 0;
    if (videoSetMode(width, height, 8, fullscreen) < 0) return;
    xdim = xres;
    ydim = yres;
    OSD_ResizeDisplay(xdim, ydim);
    renderAllocateBuffers();
    map2dAreaHeight = ydim - 26;
    map2dHalfWidth = xdim >> 1;
    map2dHalfHeight = (ydim - 26) >> 1;

    videoBeginDrawing();
    if (frameBuffer) memset(frameBuffer, 0, size_t(bytesPerLine) * size_t(ydim));
    videoEndDrawing();
    videoModeKind = packed;
}
