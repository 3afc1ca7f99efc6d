/*
 * Tests of the view setup: buffers allocated for the frame size set in xdim and ydim, the row
 * offset table, the view window's column bounds and derived values, the aspect and viewing range,
 * the camera angle, and frame presentation with and without a game mode. The fixture resets video
 * and fixes the aspect settings, so each test starts from a 320x200 frame drawn to a 640x400
 * output. Several tables are process-wide globals, so a test can see what an earlier one grew.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#include "crc32.h"
#include "framelimit.h"
#include "palette_output.h"
#include "render_screen.h"
#include "render_mode.h"
#include "render_state.h"
#include "render_view.h"
#include "softsurface.h"
#include "tempdir.h"
#include "video.h"
#include "videofake.h"

namespace {

class View : public testing::Test {
protected:
    // Sets the frame size and an output of twice that size, then reallocates every buffer from
    // those globals; the globals must be set first. A 640x480 frame gives the software surface a
    // 1280x960 destination, as checked below.
    void frame(int32_t width, int32_t height)
    {
        xdim = width;
        ydim = height;
        xres = width * 2;
        yres = height * 2;
        renderAllocateBuffers();
    }
    void SetUp() override
    {
        startVideoForTests();
        resetVideo();
        renderAspectEnabled = 0;
        r_usenewaspect = 1;
        r_screenaspect = 0;
        frame(320, 200);
    }
    void TearDown() override { resetVideo(); }
};

// A zero in the low 12 bits means the pointer sits on a 4096-byte boundary.
bool pageAligned(const void *p) { return (reinterpret_cast<uintptr_t>(p) & 4095) == 0; }

}  // namespace

TEST_F(View, BuffersAreSizedForTheFrameAndTheSurfaceFollows)
{
    frame(640, 480);
    // Every block takes its full size (the sanitizer would catch a short one).
    memset(spriteClipBuffer, 1, 640 * 256);
    for (int16_t *b : {columnCeilingLimit, columnFloorLimit, viewColumnTop, viewColumnBottom, viewColumnTopSave,
                       viewColumnBottomSave, ceilingEdgeRows, floorEdgeRows, nextFloorEdgeRows, nextCeilingEdgeRows})
        memset(b, 2, 640 * 2);
    for (int32_t *b : {skyColumnScale, skyColumnTexX, wallColumnScale, viewColumnAngle}) memset(b, 3, 640 * 4);
    memset(spriteColumnSteps, 4, 640 * 4);
    // wallColumnTexX holds 16 bytes beyond its 640 four-byte entries.
    memset(wallColumnTexX, 5, 640 * 4 + 16);
    memset(polyRowRising, 0, 480 * sizeof(void *));
    memset(polyRowFalling, 0, 480 * sizeof(void *));
    memset(planeRowStart, 6, 480 * 4);
    memset(renderScratchFrame, 7, 640 * 480);
    memset(rowTableStorage, 8, 480 * 32);
    EXPECT_TRUE(pageAligned(spriteClipBuffer));
    EXPECT_TRUE(pageAligned(renderScratchFrame));
    EXPECT_TRUE(pageAligned(wallColumnTexX));

    // One storage block holds both tables: reciprocals first, 480 * 4 entries, then depths; the
    // bias of 960 is twice the 480 rows.
    EXPECT_EQ(rowReciprocalTable, rowTableStorage);
    EXPECT_EQ(rowDepthTable, rowTableStorage + 480 * 4);
    EXPECT_EQ(rowTableBias, 960);
    EXPECT_EQ(spriteClipCapacity, 640 * 128);
    EXPECT_EQ(screenXYRatio, 170);   // 640 * 128 / 480
    EXPECT_EQ(softsurfaceGetFrameSize().width, 640);
    EXPECT_EQ(softsurfaceGetFrameSize().height, 480);
    EXPECT_EQ(softsurfaceGetDestSize().width, 1280);
    EXPECT_EQ(softsurfaceGetDestSize().height, 960);

    // Polygon row tables keep at least 320 entries even when the frame is only 100 rows high.
    frame(200, 100);   // short frames still get 320 polygon rows
    memset(polyRowRising, 0, 320 * sizeof(void *));
    memset(planeRowStart, 6, 320 * 4);
}

TEST_F(View, RowOffsetsGrowButNeverShrink)
{
    // Earlier tests in this process may have grown the table already; it never shrinks.
    int32_t const before = frameRowCapacity;
    renderMakeRowOffsets(77, 2);
    EXPECT_EQ(frameRowOffsets[0], 0);
    EXPECT_EQ(frameRowOffsets[1], 77);
    EXPECT_EQ(frameRowOffsets[2], 154);
    EXPECT_EQ(loopBytesPerLine, 77);
    // 600 rows need 601 offsets, 0 through 600; the last is 600 * 320 = 192000.
    renderMakeRowOffsets(320, 600);
    EXPECT_EQ(frameRowCapacity, std::max(before, 601));
    EXPECT_EQ(frameRowOffsets[600], 192000);
    // A smaller request keeps the capacity but rewrites the offsets with the new stride: 5 * 10 =
    // 50.
    renderMakeRowOffsets(10, 5);
    EXPECT_EQ(frameRowCapacity, std::max(before, 601));
    EXPECT_EQ(frameRowOffsets[5], 50);
}

TEST_F(View, WindowOpensExactlyItsColumns)
{
    renderSetViewWindow(0, 0, 319, 199);
    for (int32_t c = 0; c < 320; c++) {
        ASSERT_EQ(viewColumnTop[c], 0) << c;
        ASSERT_EQ(viewColumnBottom[c], 200) << c;
    }
    EXPECT_EQ(viewWidth, 320);
    EXPECT_EQ(viewHalfWidth, 160);
    EXPECT_EQ(viewHeight, 200);

    // Columns outside the window get top 1 and bottom 0; a top below the bottom leaves the column
    // closed.
    renderSetViewWindow(10, 20, 309, 179);
    for (int32_t c = 0; c < 320; c++) {
        const bool open = c >= 10 && c <= 309;
        ASSERT_EQ(viewColumnTop[c], open ? 20 : 1) << c;
        ASSERT_EQ(viewColumnBottom[c], open ? 180 : 0) << c;
    }
    EXPECT_EQ(viewWidth, 300);
    EXPECT_EQ(viewWidthFloat, 300.0f);
    // The reciprocal is 2^32 / 300, truncated to an integer.
    EXPECT_EQ(viewWidthRecip, int32_t((int64_t(1) << 32) / 300));
    // Clip edges are in 12-bit fixed point, and the right and bottom edges lie one past the last
    // open column and row.
    EXPECT_EQ(lineClipLeft, 10 << 12);
    EXPECT_EQ(lineClipRight, 310 << 12);
    EXPECT_EQ(lineClipBottom, 180 << 12);
    renderSetViewWindow(5, 5, 5, 5);   // a single column: 2^32 / 1 keeps its low 32 bits
    EXPECT_EQ(viewWidthRecip, 0);
}

TEST_F(View, AspectFromTheFrameShapeAndTheScreenSetting)
{
    renderSetViewWindow(0, 0, 319, 199);   // the game's aspect off: 90 degrees, square for 320x200
    EXPECT_EQ(viewingRange, 65536);
    EXPECT_EQ(viewYXAspect, 65536);
    EXPECT_EQ(viewXYAspect, 65536);
    EXPECT_EQ(viewProjectionScale, 65536);
    EXPECT_EQ(viewClipScale, 65536);
    EXPECT_EQ(viewingRangeInverse, 65536);

    // A 640x480 frame is taller for its width than 320x200: 480 * 320 / (640 * 200) = 1.2, which
    // is 78643 in 16.16.
    frame(640, 480);
    renderSetViewWindow(0, 0, 639, 479);
    EXPECT_EQ(viewYXAspect, 78643);   // ((480 * 320) << 16) / (640 * 200)
    EXPECT_EQ(viewProjectionScale, int32_t(int64_t(640) * 78643 / 320));

    // Each case goes through renderUpdateViewAspect, which reads r_screenaspect and fullscreen.
    // The first case works out to 87381, the same value as the frame-shape fallback of 5760 / 4320
    // in 16.16.
    frame(1920, 1080);
    renderAspectEnabled = 1;
    struct Case {
        int32_t screenAspect, fullscreen, range, pixelAspect;
    };
    const Case cases[] = {
        {1609, 1, (48 << 16) / 36, 81920},                     // 16:9 screen of square pixels
        {1600, 1, int32_t((int64_t(5760) << 16) / 4320), 81920},   // YY = 0: the frame's own shape
        {1609, 0, int32_t((int64_t(5760) << 16) / 4320), 81920},   // windowed ignores the setting
        {403, 1, 65536, 61440},                                   // 4:3 screen: wide pixels
    };
    for (const Case &c : cases) {
        r_screenaspect = c.screenAspect;
        fullscreen = c.fullscreen;
        renderUpdateViewAspect();
        EXPECT_EQ(viewingRange, c.range) << c.screenAspect << " fs " << c.fullscreen;
        EXPECT_EQ(viewYXAspect, c.pixelAspect) << c.screenAspect << " fs " << c.fullscreen;
    }
    r_usenewaspect = 0;   // the setting switched off: back to the plain aspect
    renderUpdateViewAspect();
    EXPECT_EQ(viewingRange, 65536);
}

TEST_F(View, CameraAngleRoundsAndTakesItsSineAndCosine)
{
    // A range of twice 65536 makes viewCosRange and viewSinRange exactly twice the cosine and
    // sine.
    renderSetViewAspect(65536 * 2, 65536);
    struct Case {
        int32_t angleQ16;
        int16_t angle;
        int32_t cosine, sine;
    };
    const Case cases[] = {
        {0, 0, 16384, 0},
        {-32768, 2047, 16383, -25},          // -0.5 rounds away from zero to -1
        {32768, 1, 16383, 25},
        {512 << 16, 512, 0, 16384},          // the float nearest pi/2 has a cosine that truncates to 0
        {1024 << 16, 1024, -16384, 0},
        {(2048 + 256) << 16, 256, 11585, 11585},
    };
    for (const Case &c : cases) {
        // The angle is in 16.16 with 2048 units to a turn. It is rounded to the nearest unit and
        // wrapped with 2047: (2048 + 256) << 16 gives 256, and -32768 rounds to -1, which wraps to
        // 2047.
        classicSetViewAngle(c.angleQ16);
        EXPECT_EQ(viewAngle, c.angle) << c.angleQ16;
        EXPECT_EQ(viewAngleQ16, c.angleQ16 & 0x7FFFFFF) << c.angleQ16;
        EXPECT_EQ(viewCos, c.cosine) << c.angleQ16;
        EXPECT_EQ(viewSin, c.sine) << c.angleQ16;
        EXPECT_EQ(viewCosRange, viewCos * 2) << c.angleQ16;
        EXPECT_EQ(viewSinRange, viewSin * 2) << c.angleQ16;
    }
}

TEST_F(View, PresentingOutsideTheGameModeOnlyCountsTheFrame)
{
    renderFrameCount = 0;
    renderNoSceneThisFrame = 0;
    renderCaptureReference = 1;
    // No game mode is set, so presenting only updates the counters.
    renderPresentFrame();
    EXPECT_EQ(renderFrameCount, 1);
    EXPECT_EQ(renderNoSceneThisFrame, 1);
    EXPECT_EQ(renderCaptureReference, 1);   // nothing was shown, so nothing was captured
    renderCaptureReference = 0;
}

TEST_F(View, PresentingInTheGameModeShowsTheFrame)
{
    installFakeDisplay({displayMode(1920, 1080)});
    ASSERT_EQ(videoSetGameMode(0, 640, 400, 8, 2), 0);
    // Palette index i maps to red i, so the fill value 200 should come out as red 200.
    for (int32_t i = 0; i < 256; i++) curPaletteFaded[i] = {uint8_t(i), 0, 0, 0};
    videoUpdatePalette();
    videoBeginDrawing();
    memset(frameBuffer, 200, size_t(bytesPerLine) * size_t(ydim));
    videoEndDrawing();
    // The lock is left held on purpose; drawLockCount is checked to be 0 after presenting.
    videoBeginDrawing();   // a lock left held is released by the presentation

    // The reference picture goes to the current folder: a private one here.
    TempDir folder;
    // The working directory is saved so it can be restored once the capture has been written.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    crc32Init();
    renderCaptureReference = 1;
    const int32_t frames = renderFrameCount;
    renderPresentFrame();
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(renderFrameCount, frames + 1);
    EXPECT_EQ(renderCaptureReference, 0);
    const std::string reference = readFileText(folder.file("reference0000.png"));
    ASSERT_GT(reference.size(), 8u);
    EXPECT_EQ(reference.substr(1, 3), "PNG");
    // In a PNG the IHDR width is stored big-endian at byte offset 16; bytes 18 and 19 hold its low
    // 16 bits.
    EXPECT_EQ(reference[16 + 2], char(xdim >> 8)) << "the frame's width, not the window's";
    EXPECT_EQ(reference[16 + 3], char(xdim & 0xFF));
    EXPECT_EQ(drawLockCount, 0);
    SDL_Surface *s = SDL_GetWindowSurface(sdlWindow);
    uint32_t     pixel;
    // Reads the bottom-right pixel of the 640x400 window surface, 4 bytes per pixel.
    memcpy(&pixel, static_cast<uint8_t *>(s->pixels) + 399 * s->pitch + 639 * 4, 4);
    // Only the red channel is compared, through its mask.
    EXPECT_EQ(pixel & s->format->Rmask, SDL_MapRGB(s->format, 200, 0, 0));
    removeFakeDisplay();
}
