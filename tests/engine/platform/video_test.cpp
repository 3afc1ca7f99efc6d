#include <gtest/gtest.h>

#include <SDL.h>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "framelimit.h"
#include "gamehooks.h"
#include "palette_output.h"
#include "render_state.h"
#include "render_view.h"
#include "render_mode.h"
#include "sdlayer.h"
#include "softsurface.h"
#include "video.h"
#include "videofake.h"

namespace {

// A desktop of 1920x1080 with modes SDL would list largest first: one too narrow (exactly 6:5),
// two too small, one listed twice at another refresh rate, one only at 144 Hz.
std::vector<SDL_DisplayMode> desktopModes()
{
    return {displayMode(1920, 1080), displayMode(1920, 1080, 75), displayMode(2560, 1440, 144),
            displayMode(1600, 1200), displayMode(1440, 1200),     displayMode(1280, 1024),
            displayMode(1280, 720),  displayMode(1024, 768),      displayMode(800, 600),
            displayMode(640, 480),   displayMode(600, 400),       displayMode(640, 400)};
}

std::vector<std::string> listedModes()
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < validModeCount; i++) {
        const VideoMode &m = validModes[i];
        out.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + (m.fullscreen ? "F" : "W") +
                      (m.bpp == 8 ? "" : "?"));
    }
    return out;
}

class Video : public testing::Test {
protected:
    void SetUp() override
    {
        startVideoForTests();
        resetVideo();
        installFakeDisplay(desktopModes());
    }
    void TearDown() override
    {
        resetVideo();
        removeFakeDisplay();
    }
};

}  // namespace

TEST_F(Video, ModeListKeepsWideEnoughSizesSortedFullScreenFirst)
{
    videoGetModes();
    const std::vector<std::string> want = {
        "2560x1440F", "1920x1080F", "1600x1200F", "1280x1024F", "1280x720F", "1024x768F", "800x600F", "640x480F",
        // windowed: the display's modes, then the fixed sizes that fit the 1920x1080 desktop
        "2560x1440W", "1920x1080W", "1680x1050W", "1600x1200W", "1600x900W", "1366x768W", "1280x1024W", "1280x960W",
        "1280x720W", "1152x864W", "1024x768W", "1024x600W", "800x600W", "640x480W"};
    EXPECT_EQ(listedModes(), want);

    // The list is kept until it is forgotten; a refresh cap then drops the 144 Hz mode.
    maxRefreshFreq = 100;
    videoGetModes();
    EXPECT_EQ(validModeCount, int32_t(want.size()));
    videoForceModeReset();
    videoGetModes();
    EXPECT_EQ(listedModes()[0], "1920x1080F");
    EXPECT_EQ(validModeCount, int32_t(want.size()) - 2);
}

TEST_F(Video, NoUsableDisplayModeLeavesWindowedSizesOnly)
{
    installFakeDisplay({displayMode(1280, 1100), displayMode(600, 400), displayMode(1440, 1200)});
    const int32_t mark = messageMark();
    videoGetModes();
    EXPECT_NE(messagesSince(mark).find("No fullscreen modes available!\n"), std::string::npos);
    // desktop 1280x1100: the fixed sizes up to it that pass the size rules
    const std::vector<std::string> want = {"1280x1024W", "1280x960W", "1280x720W", "1152x864W", "1024x768W",
                                           "1024x600W",  "800x600W",  "640x480W"};
    EXPECT_EQ(listedModes(), want);
}

TEST_F(Video, FindModeClampsMatchesAndPicksTheNearestEntry)
{
    struct Case {
        int32_t     width, height, bpp, fullscreen, strict;
        int32_t     wantWidth, wantHeight;
        const char *wantEntry;   // none: a custom windowed size (0x7FFFFFFF); "-": refused (-1)
    };
    const Case cases[] = {
        {1280, 720, 8, 1, 0, 1280, 720, "1280x720F"},
        {1280, 720, 8, 0, 0, 1280, 720, "1280x720W"},
        {1000, 700, 8, 0, 0, 1000, 700, nullptr},          // any windowed size is taken as it is
        // Full screen walks the list keeping an entry no farther in either direction than the
        // one kept: 1280x720 beats 1024x768, which is closer across but farther down.
        {1000, 700, 8, 1, 0, 1280, 720, "1280x720F"},
        {1000, 700, 8, 0, 1, 1280, 720, "1280x720W"},      // strict windowed too
        {1280, 872, 8, 1, 0, 1280, 720, "1280x720F"},      // a tie with 1280x1024: the later entry wins
        {100, 100, 8, 0, 0, 320, 200, nullptr},            // clamped before the search
        {9000, 4000, 8, 0, 0, 7680, 3200, nullptr},
        {100, 100, 8, 1, 0, 640, 480, "640x480F"},
        {9000, 4000, 8, 1, 0, 2560, 1440, "2560x1440F"},
        {1280, 720, 16, 0, 0, 1280, 720, "-"},             // only 8 bits per pixel
        {1280, 720, 32, 1, 0, 1280, 720, "-"},
    };
    for (const Case &c : cases) {
        int32_t       w = c.width, h = c.height;
        const int32_t r = videoFindMode(&w, &h, c.bpp, c.fullscreen, c.strict);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " fs " +
                                 std::to_string(c.fullscreen) + " strict " + std::to_string(c.strict);
        EXPECT_EQ(w, c.wantWidth) << what;
        EXPECT_EQ(h, c.wantHeight) << what;
        if (!c.wantEntry) {
            EXPECT_EQ(r, 0x7FFFFFFF) << what;
        } else if (!strcmp(c.wantEntry, "-")) {
            EXPECT_EQ(r, -1) << what;
        } else {
            ASSERT_GE(r, 0) << what;
            ASSERT_LT(r, validModeCount) << what;
            EXPECT_EQ(listedModes()[size_t(r)], c.wantEntry) << what;
        }
    }
}

TEST_F(Video, FindModeWithAnEmptyListAcceptsOnlyCustomWindows)
{
    nonInteractive = 1;   // no modes are listed then
    int32_t w = 1000, h = 100;
    EXPECT_EQ(videoFindMode(&w, &h, 8, 0, 0), 0x7FFFFFFF);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(videoFindMode(&w, &h, 8, 0, 1), -1);
    EXPECT_EQ(videoFindMode(&w, &h, 8, 1, 0), -1);
    EXPECT_EQ(validModeCount, 0);
}

TEST_F(Video, GameModeDividesTheWindowByTheUpscaleFactor)
{
    struct Case {
        int32_t upscale, factor, xdim, ydim;
    };
    const Case cases[] = {{3, 3, 426, 240}, {4, 3, 426, 240}, {0, 1, 1280, 720}, {2, 2, 640, 360}};
    for (const Case &c : cases) {
        videoForceModeReset();
        ASSERT_EQ(videoSetGameMode(0, 1280, 720, 8, c.upscale), 0) << c.upscale;
        EXPECT_EQ(upscaleFactor, c.factor) << c.upscale;
        EXPECT_EQ(xres, 1280);
        EXPECT_EQ(yres, 720);
        EXPECT_EQ(xdim, c.xdim) << c.upscale;
        EXPECT_EQ(ydim, c.ydim) << c.upscale;
        EXPECT_EQ(videoModeKind, 200);
        EXPECT_EQ(screenPageCount, 1);
        // The frame, the renderer's buffers and the view follow the new size.
        EXPECT_EQ(softsurfaceGetFrameSize().width, c.xdim);
        EXPECT_EQ(softsurfaceGetFrameSize().height, c.ydim);
        EXPECT_EQ(softsurfaceGetDestSize().width, 1280);
        EXPECT_EQ(viewWidth, c.xdim);
        EXPECT_EQ(viewHeight, c.ydim);
        EXPECT_EQ(tablesViewWidth, -1);
    }
    EXPECT_EQ(pickPoint.x, 213);   // set once, at the first mode, to the middle of the view
    EXPECT_EQ(pickPoint.y, 120);
}

TEST_F(Video, SameGameModeTwiceDoesNothingUntilAReset)
{
    const int32_t mark = messageMark();
    ASSERT_EQ(videoSetGameMode(0, 800, 600, 8, 1), 0);
    SDL_Window *first = sdlWindow;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(videoSetGameMode(0, 800, 600, 8, 1), 0);
    EXPECT_EQ(sdlWindow, first);
    const std::string once = messagesSince(mark);
    EXPECT_NE(once.find("Setting video mode 800x600 (8-bpp windowed)\n"), std::string::npos);
    EXPECT_EQ(once.find("Setting video mode", once.find("Setting video mode") + 1), std::string::npos);

    videoForceModeReset();
    EXPECT_EQ(modeListBuilt, 0);
    const int32_t again = messageMark();
    ASSERT_EQ(videoSetGameMode(0, 800, 600, 8, 1), 0);
    EXPECT_NE(messagesSince(again).find("Setting video mode 800x600"), std::string::npos);
    EXPECT_EQ(modeResetPending, 0);
}

TEST_F(Video, RefusedModeChangesNothing)
{
    ASSERT_EQ(videoSetGameMode(0, 800, 600, 8, 1), 0);
    SDL_Window *window = sdlWindow;
    EXPECT_EQ(videoSetGameMode(0, 800, 600, 32, 1), -1);
    EXPECT_EQ(videoSetMode(1024, 768, 16, 1), -1);
    EXPECT_EQ(sdlWindow, window);
    EXPECT_EQ(xres, 800);
    EXPECT_EQ(bpp, 8);
    EXPECT_NE(softsurfaceGetBuffer(), nullptr);
}

TEST_F(Video, WindowGetsTitleSizeAndBorders)
{
    videoSetWindowTitle("Title Before The Window");
    r_borderless = 1;
    ASSERT_EQ(videoSetGameMode(0, 640, 480, 8, 1), 0);
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Title Before The Window");
    EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_BORDERLESS);
    videoSetWindowTitle(std::string(300, 'x').c_str());
    EXPECT_EQ(strlen(windowTitle), 255u);
    EXPECT_EQ(strlen(SDL_GetWindowTitle(sdlWindow)), 255u);

    r_borderless = 2;   // only at the desktop's size
    ASSERT_EQ(videoSetGameMode(0, 800, 600, 8, 1), 0);
    EXPECT_FALSE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_BORDERLESS);
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), windowTitle);   // the title survives the new window
    ASSERT_EQ(videoSetGameMode(1, 1920, 1080, 8, 1), 0);
    EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_BORDERLESS);
    EXPECT_EQ((SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP), SDL_WINDOW_FULLSCREEN_DESKTOP);
}

TEST_F(Video, RefreshRateFollowsTheCapOrTheClosestMode)
{
    fakeDisplay.closestRefresh = 75;
    maxRefreshFreq = 75;
    videoGetRefreshRate();
    EXPECT_EQ(refreshRate, 75.0);
    maxRefreshFreq = 0;
    fakeDisplay.closestRefresh = 0;
    const int32_t mark = messageMark();
    videoGetRefreshRate();
    EXPECT_EQ(refreshRate, 59.0);
    EXPECT_EQ(messagesSince(mark), "Refresh rate: 59.00Hz\n");
}

namespace {

// Frame pixel (x, y) = x + 3y, shown through a palette whose entry i is (i, 255 - i, 7).
void drawTestFrame(void)
{
    for (int32_t i = 0; i < 256; i++) curPaletteFaded[i] = {uint8_t(i), uint8_t(255 - i), 7, 0};
    videoUpdatePalette();
    videoBeginDrawing();
    ASSERT_NE(frameBuffer, nullptr);
    for (int32_t y = 0; y < ydim; y++)
        for (int32_t x = 0; x < xdim; x++) frameBuffer[y * bytesPerLine + x] = uint8_t(x + 3 * y);
    videoEndDrawing();
}

uint32_t windowPixel(int32_t x, int32_t y)
{
    SDL_Surface *s = SDL_GetWindowSurface(sdlWindow);
    uint32_t     v = 0;
    memcpy(&v, static_cast<uint8_t *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel, 4);
    return v & (s->format->Rmask | s->format->Gmask | s->format->Bmask);
}

uint32_t shown(int32_t index)
{
    const SDL_PixelFormat *f = SDL_GetWindowSurface(sdlWindow)->format;
    return SDL_MapRGB(f, uint8_t(index), uint8_t(255 - index), 7);
}

}  // namespace

TEST_F(Video, ShowframeFillsTheWindowThroughThePalette)
{
    ASSERT_EQ(videoSetGameMode(0, 640, 400, 8, 2), 0);
    ASSERT_EQ(xdim, 320);
    drawTestFrame();
    showframe(0);
    for (int32_t y = 0; y < 400; y += 3)
        for (int32_t x = 0; x < 640; x += 5) ASSERT_EQ(windowPixel(x, y), shown((x / 2) + 3 * (y / 2))) << x << "," << y;
}

// The window surface may change size behind the video layer's back: a resize by the system,
// or a full-screen switch that lands on another size than asked for.
TEST_F(Video, ShowframeFollowsAWindowSurfaceOfAnotherSize)
{
    ASSERT_EQ(videoSetGameMode(0, 640, 400, 8, 2), 0);
    drawTestFrame();
    struct Case {
        int32_t width, height;
    };
    for (const Case &c : {Case{800, 600}, Case{320, 200}, Case{100, 50}, Case{1280, 800}}) {
        SDL_SetWindowSize(sdlWindow, c.width, c.height);
        showframe(0);
        SDL_Surface *s = SDL_GetWindowSurface(sdlWindow);
        ASSERT_EQ(s->w, c.width);
        EXPECT_EQ(softsurfaceGetDestSize().width, c.width);
        EXPECT_EQ(softsurfaceGetDestSize().height, c.height);
        // Window row 0 shows the first frame row the vertical scale reaches.
        const int64_t yScale = (int64_t(c.height) << 16) / 200;
        const int32_t row = int32_t((65536 + yScale - 1) / yScale - 1);
        const int32_t column = int32_t((int64_t(c.width - 1) * ((320 << 16) / c.width)) >> 16);
        EXPECT_EQ(windowPixel(0, 0), shown(3 * row)) << c.width;
        EXPECT_EQ(windowPixel(c.width - 1, 0), shown(column + 3 * row)) << c.width;
    }

    // A full-screen switch to the desktop's 1280x720 lands on the dummy display's 1024x768.
    installFakeDisplay({displayMode(1280, 720)});
    ASSERT_EQ(videoSetGameMode(1, 1280, 720, 8, 2), 0);
    ASSERT_EQ(xdim, 640);
    drawTestFrame();
    showframe(0);
    SDL_Surface *s = SDL_GetWindowSurface(sdlWindow);
    ASSERT_EQ(s->w, 1024);
    ASSERT_EQ(s->h, 768);
    EXPECT_EQ(windowPixel(0, 0), shown(0));
    EXPECT_EQ(windowPixel(1023, 0), shown(639));   // 1023 * (640 * 65536 / 1024) >> 16
}

TEST_F(Video, DrawLockNestsAndShowframeReleasesALockLeftHeld)
{
    ASSERT_EQ(videoSetGameMode(0, 640, 480, 8, 2), 0);
    EXPECT_EQ(frameBuffer, nullptr);
    videoBeginDrawing();
    uint8_t *frame = frameBuffer;
    EXPECT_EQ(frame, softsurfaceGetBuffer());
    EXPECT_EQ(bytesPerLine, 320);   // the first lock after a mode change remakes the row table
    EXPECT_EQ(frameRowOffsets[240], 240 * 320);
    EXPECT_EQ(frameRowOffsetsDirty, 0);
    videoBeginDrawing();
    EXPECT_EQ(drawLockCount, 2);
    videoEndDrawing();
    EXPECT_EQ(frameBuffer, frame);
    EXPECT_EQ(drawLockCount, 1);
    videoBeginDrawing();

    const int32_t mark = messageMark();
    showframe(0);
    EXPECT_EQ(messagesSince(mark), "Frame still locked 2 times when showframe() called.\n");
    EXPECT_EQ(drawLockCount, 0);
    EXPECT_EQ(frameBuffer, nullptr);

    renderMirrorPass = 1;   // the mirror pass draws into the renderer's scratch frame
    videoBeginDrawing();
    EXPECT_EQ(frameBuffer, renderScratchFrame);
    videoEndDrawing();
    renderMirrorPass = 0;
}

TEST_F(Video, LockTakenWithoutAFrameDoesNotHangPresentation)
{
    videoBeginDrawing();   // before any mode: a level with no frame, which videoEndDrawing cannot release
    videoBeginDrawing();
    EXPECT_EQ(frameBuffer, nullptr);
    videoEndDrawing();
    EXPECT_EQ(drawLockCount, 2);
    showframe(0);
    EXPECT_EQ(drawLockCount, 0);
    videoBeginDrawing();
    ASSERT_EQ(videoSetGameMode(0, 640, 480, 8, 1), 0);   // nor does a mode change
    EXPECT_EQ(drawLockCount, 0);
}

TEST_F(Video, TwoDimensionalModeUsesTheWholeWindow)
{
    videoSet2DMode(320, 200);   // raised to 640x480
    EXPECT_EQ(xres, 640);
    EXPECT_EQ(xdim, 640);
    EXPECT_EQ(ydim, 480);
    EXPECT_EQ(videoModeKind, 640 * 65536 + 480);
    EXPECT_EQ(map2dAreaHeight, 454);
    EXPECT_EQ(map2dHalfWidth, 320);
    EXPECT_EQ(map2dHalfHeight, 227);
    videoBeginDrawing();
    for (int32_t i = 0; i < 640 * 480; i++) ASSERT_EQ(frameBuffer[i], 0) << i;
    videoEndDrawing();
    const int32_t mark = messageMark();
    videoSet2DMode(640, 480);   // the same packed size: nothing
    EXPECT_EQ(messagesSince(mark), "");
}

TEST_F(Video, VsyncStaysOffAndChangesNothing)
{
    ASSERT_EQ(videoSetGameMode(0, 640, 480, 8, 1), 0);
    const int32_t mark = messageMark();
    videoApplyVsync();
    EXPECT_EQ(videoSetVsync(0), 0);
    EXPECT_EQ(messagesSince(mark), "");
    EXPECT_EQ(modeResetPending, 0);
}

TEST_F(Video, GammaRampFromTheThreeSettings)
{
    ASSERT_EQ(videoSetGameMode(0, 640, 480, 8, 1), 0);
    EXPECT_EQ(gammaInHardware, 1);   // the desktop ramp was read and the settings applied
    ASSERT_EQ(fakeDisplay.rampsSet.size(), 1u);
    for (int32_t i = 0; i < 256; i++) ASSERT_EQ(fakeDisplay.rampsSet[0][size_t(i)], i * 256) << i;

    EXPECT_EQ(videoSetGamma(), 0);   // unchanged settings: the display is left alone
    EXPECT_EQ(fakeDisplay.rampsSet.size(), 1u);

    vid_brightness = 0.8f;
    EXPECT_EQ(videoSetGamma(), 0);
    ASSERT_EQ(fakeDisplay.rampsSet.size(), 2u);
    const std::array<uint16_t, 256> &bright = fakeDisplay.rampsSet[1];
    EXPECT_EQ(bright[0], 26214);   // (i + 102.4) * 256
    EXPECT_EQ(bright[100], 51814);
    EXPECT_EQ(bright[153], 65382);
    EXPECT_EQ(bright[154], 65535);
    EXPECT_EQ(bright[255], 65535);

    vid_brightness = 0.0f;
    vid_gamma = 2.0f;
    vid_contrast = 2.0f;   // the darkest entries fall below 0 before the power: black, never NaN
    EXPECT_EQ(videoSetGamma(), 0);
    const std::array<uint16_t, 256> &curve = fakeDisplay.rampsSet.back();
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[63], 0);
    EXPECT_GT(curve[200], curve[150]);
    EXPECT_EQ(curve[255], 65535);
}

TEST_F(Video, GammaRefusedByTheDisplayPutsTheDesktopRampBack)
{
    fakeDisplay.gammaResult = -1;
    const int32_t mark = messageMark();
    ASSERT_EQ(videoSetGameMode(0, 640, 480, 8, 1), 0);
    EXPECT_EQ(gammaInHardware, 0);
    EXPECT_NE(messagesSince(mark).find("videoSetGamma(): "), std::string::npos);
    // Every refused ramp is followed by the desktop's own (the palette code tries again too).
    const size_t sets = fakeDisplay.rampsSet.size();
    ASSERT_GE(sets, 2u);
    EXPECT_EQ(sets % 2, 0u);
    EXPECT_EQ(fakeDisplay.rampsSet[0][17], 17 * 256);
    EXPECT_EQ(fakeDisplay.rampsSet[1][17], fakeDisplay.desktopRamp);
    EXPECT_EQ(videoSetGamma(), -1);   // not remembered as applied: tried again
    ASSERT_EQ(fakeDisplay.rampsSet.size(), sets + 2);
    EXPECT_EQ(fakeDisplay.rampsSet.back()[17], fakeDisplay.desktopRamp);

    videoDestroyWindow();
    EXPECT_EQ(videoSetGamma(), INT32_MIN);
    EXPECT_EQ(gammaInHardware, 0);
}
