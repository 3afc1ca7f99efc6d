// videofake.cpp: the fake display and the video reset for tests.
#include "videofake.h"

#include <cstdlib>

#include "divide.h"
#include "framelimit.h"
#include "gamehooks.h"
#include "log.h"
#include "render_state.h"
#include "sdlayer.h"
#include "softsurface.h"
#include "video.h"

// One shared fake, read by every fake SDL function below. installFakeDisplay resets it, and tests
// then change its fields to steer what the video layer is shown.
FakeDisplay fakeDisplay;

SDL_DisplayMode displayMode(int width, int height, int refresh)
{
    SDL_DisplayMode m = {};
    m.format = SDL_PIXELFORMAT_RGB888;
    m.w = width;
    m.h = height;
    m.refresh_rate = refresh;
    return m;
}

static int fakeNumDisplays(void) { return 1; }
static int fakeNumModes(int) { return int(fakeDisplay.modes.size()); }

static int fakeMode(int, int index, SDL_DisplayMode *mode)
{
    // An index outside the list gives -1, the negative result SDL's mode query uses for failure.
    if (index < 0 || index >= int(fakeDisplay.modes.size())) return -1;
    *mode = fakeDisplay.modes[size_t(index)];
    return 0;
}

// The desktop mode is mode 0 of the list, so the order of the list matters, and an empty list
// makes this fail.
static int fakeDesktop(int display, SDL_DisplayMode *mode) { return fakeMode(display, 0, mode); }

static int fakeCurrent(int, SDL_DisplayMode *mode)
{
    *mode = fakeDisplay.current;
    return 0;
}

static SDL_DisplayMode *fakeClosest(int, const SDL_DisplayMode *want, SDL_DisplayMode *closest)
{
    *closest = *want;
    closest->refresh_rate = fakeDisplay.closestRefresh;
    return closest;
}

static int fakeSetRamp(SDL_Window *, const uint16_t *red, const uint16_t *, const uint16_t *)
{
    // Only the red table is recorded, copied entry by entry. The result is gammaResult, so a test
    // can make setting the ramp fail.
    std::array<uint16_t, 256> r;
    for (int i = 0; i < 256; i++) r[size_t(i)] = red[i];
    fakeDisplay.rampsSet.push_back(r);
    return fakeDisplay.gammaResult;
}

static int fakeGetRamp(SDL_Window *, uint16_t *red, uint16_t *green, uint16_t *blue)
{
    // All three tables read back filled with desktopRamp.
    for (int i = 0; i < 256; i++) red[i] = green[i] = blue[i] = fakeDisplay.desktopRamp;
    return 0;
}

void installFakeDisplay(const std::vector<SDL_DisplayMode> &modes)
{
    // Wiping the struct drops the ramps and settings of the last test. The current mode is the
    // first one given, or all zeros when the list is empty.
    fakeDisplay = FakeDisplay{};
    fakeDisplay.modes = modes;
    fakeDisplay.current = modes.empty() ? displayMode(0, 0) : modes[0];
    // The table is static, so the pointer handed over stays valid after this call returns.
    static const VideoSystemApi api = {fakeNumDisplays, fakeNumModes, fakeMode,    fakeDesktop,
                                       fakeCurrent,     fakeClosest,  fakeSetRamp, fakeGetRamp};
    videoSetSystemApi(&api);
    // Cleared here and in removeFakeDisplay each time the source of the modes changes.
    modeListBuilt = 0;
}

void removeFakeDisplay(void)
{
    videoSetSystemApi(nullptr);
    modeListBuilt = 0;
}

void startVideoForTests(void)
{
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    tableDivideInit();
    // The subsystem is started only when it is not already up, so every test may call this.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) SDL_InitSubSystem(SDL_INIT_VIDEO);
}

void resetVideo(void)
{
    videoDestroyWindow();
    softsurfaceDestroy();
    xres = yres = -1;
    bpp = fullscreen = 0;
    screenPageCount = 1;
    xdim = ydim = 0;
    upscaleFactor = 1;
    videoModeKind = 0;
    validModeCount = 0;
    modeListBuilt = modeResetPending = 0;
    frameBuffer = nullptr;
    bytesPerLine = drawLockCount = 0;
    frameRowOffsetsDirty = 1;
    gammaInHardware = 0;
    nonInteractive = 0;
    renderTargetIsTile = renderMirrorPass = 0;
    pickPoint = {-1, -1};
    r_borderless = 2;
    r_displayindex = r_windowpositioning = 0;
    vid_gamma = vid_contrast = 1.0f;
    vid_brightness = 0.0f;
    maxRefreshFreq = 0;
    windowPosX = windowPosY = -1;
}

int32_t messageMark(void)
{
    logMessagesLock();
    const int32_t n = logMessagesCount();
    logMessagesUnlock();
    return n;
}

std::string messagesSince(int32_t mark)
{
    std::string text;
    logMessagesLock();
    // The count is read again on each pass while the lock is held. A mark at or past the count
    // gives an empty text.
    for (int32_t i = mark; i < logMessagesCount(); i++) text += logMessagesAt(i);
    logMessagesUnlock();
    return text;
}
