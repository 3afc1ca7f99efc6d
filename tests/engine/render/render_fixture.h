// render_fixture.h: a headless 8-bit frame with guard bands, the renderer's own
// per-resolution buffers and view, and an empty world for the 3D pass tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "map.h"
#include "render_bunch.h"
#include "render_edges.h"
#include "render_loops.h"
#include "render_pass.h"
#include "render_state.h"
#include "render_view.h"
#include "render_visit.h"
#include "timer.h"
#include "video.h"
#include "render_support.h"
#include "worldmap.h"

constexpr uint8_t kSentinel = 0xEE;

struct RenderFixture : ::testing::Test {
    static constexpr int32_t kGuard = 16;
    // Shade tables, and tile 0 (every surface's tile unless a test says otherwise) in one
    // colour that no shade row turns into 0 or the sentinel.
    RenderTestPalette palette;
    RenderTestTiles tiles;
    int32_t frameW = 0, frameH = 0, pitch = 0;
    std::vector<uint8_t> frame;

    void SetUp() override
    {
        worldTestReset();
        renderBunchDrawer = classicDrawBunch;
        tiles.add(0, 64, 64, kRenderTestTileColour);
        loadedMapVersion = 10;
        renderMirrorPass = 0;
        automapEnabled = 0;
        // What engine start-up sets.
        sceneVisibility = parallaxVisibility = 512;
        maxViewSprites = kMaxViewSprites;
        showInvisibleSprites = 0;
        engineClock = EngineClock{};
        makeFrame(200, 150);
        setWindow(20, 10, 179, 109);
        classicSetViewAngle(0);
    }

    void TearDown() override
    {
        tiles.clear();
        renderTargetIsTile = 0;
        frameBuffer = nullptr;
        bytesPerLine = 0;
        drawLockCount = 0;
    }

    // A new 8-bit mode of w x h: the renderer's buffers for it, and a frame inside guard
    // bands, everything the sentinel. Drawing goes to the frame as to a render-target tile,
    // which the draw lock leaves in place.
    void makeFrame(int32_t w, int32_t h)
    {
        frameW = w, frameH = h, pitch = w + 2 * kGuard;
        xdim = xres = w, ydim = yres = h;
        bpp = 8;
        renderAllocateBuffers();
        tablesXYAspect = tablesViewWidth = tablesViewingRange = -1;   // as a mode change does
        frame.assign(size_t(pitch) * size_t(h + 2 * kGuard), kSentinel);
        bytesPerLine = pitch;
        renderMakeRowOffsets(pitch, h);
        renderTargetIsTile = 1;
        frameBuffer = frame.data() + kGuard * pitch + kGuard;
    }

    // The window with square pixels and a 90-degree view.
    void setWindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        renderSetViewWindow(x1, y1, x2, y2);
        renderSetViewAspect(65536, 65536);
    }

    uint8_t at(int32_t x, int32_t y) const { return frame[size_t((y + kGuard) * pitch + x + kGuard)]; }
    // x and y may lie in the guard bands.
    bool inWindow(int32_t x, int32_t y) const
    {
        return x >= viewWindowX1 && x <= viewWindowX2 && y >= viewWindowY1 && y <= viewWindowY2;
    }
};
