// video.cpp: the mode list, the window and the game mode; the draw lock, frame presentation,
// palette upload and the display gamma ramp. The window surface is fetched afresh for every
// frame and the conversion follows its own size and pitch, since SDL may give a surface of
// another size than was asked for (a full-screen switch the display refused, a resize).
#include "video.h"

#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "framelimit.h"
#include "framerows.h"
#include "gamehooks.h"
#include "input.h"
#include "log.h"
#include "osd.h"
#include "sdlayer.h"
#include "softsurface.h"

VideoMode validModes[MAXVALIDMODES];
int32_t   validModeCount;
uint8_t   modeListBuilt;
uint8_t   modeResetPending;

int32_t      xres = -1, yres = -1, bpp, fullscreen, screenPageCount = 1;
double       refreshRate = 59.0;
SDL_Window  *sdlWindow;
SDL_Surface *windowSurface;
char         windowTitle[256] = "Zelko Engine";

int32_t xdim, ydim, upscaleFactor = 1, videoModeKind;

uint8_t *frameBuffer;
int32_t  bytesPerLine;
int32_t  drawLockCount;
uint8_t  frameRowOffsetsDirty = 1;

uint8_t  renderTargetIsTile;
uint8_t  renderMirrorPass;
uint8_t *renderScratchFrame;

int32_t  gammaInHardware;
PalEntry curPaletteFaded[256];

static uint8_t *savedFrameBuffer;   // the frame pointer kept while a mirror pass draws into a tile
static uint16_t desktopRamp[3][256];
static float    lastGamma, lastContrast, lastBrightness;
static uint32_t lutMasks[3];   // the surface colour masks surfaceLut was last made for

static const VideoSystemApi sdlSystemApi = {
    SDL_GetNumVideoDisplays,   SDL_GetNumDisplayModes,    SDL_GetDisplayMode,     SDL_GetDesktopDisplayMode,
    SDL_GetCurrentDisplayMode, SDL_GetClosestDisplayMode, SDL_SetWindowGammaRamp, SDL_GetWindowGammaRamp,
};
static VideoSystemApi sys = sdlSystemApi;

VideoSystemApi videoSetSystemApi(const VideoSystemApi *api)
{
    const VideoSystemApi prev = sys;
    sys = api ? *api : sdlSystemApi;
    return prev;
}

// ---------------------------------------------------------------------------------------------
// Modes
// ---------------------------------------------------------------------------------------------

// Windowed sizes offered up to the desktop's size; the size rules leave out the last six.
static const struct {
    int32_t width, height;
} kWindowedSizes[] = {
    {2560, 1440}, {2560, 1200}, {2560, 1080}, {1920, 1440}, {1920, 1200}, {1920, 1080}, {1680, 1050},
    {1600, 1200}, {1600, 900},  {1366, 768},  {1280, 1024}, {1280, 960},  {1280, 720},  {1152, 864},
    {1024, 768},  {1024, 600},  {800, 600},   {640, 480},   {640, 400},   {512, 384},   {480, 360},
    {400, 300},   {320, 240},   {320, 200},   {0, 0},
};

static int32_t displayIndex(void)
{
    return (r_displayindex >= 0 && r_displayindex < sys.numDisplays()) ? r_displayindex : 0;
}

// Sizes worth offering: not tiny, not absurd, and not narrower than 6:5 (the single-precision
// 1.2 is just above 6:5, so an exact 6:5 size is left out).
static bool sizeAccepted(int32_t width, int32_t height)
{
    return width >= 640 && width <= 7679 && height >= 480 && height <= 3199 &&
           double(width) / double(height) >= double(1.2f);
}

static void addMode(int32_t width, int32_t height, uint8_t full)
{
    if (validModeCount >= MAXVALIDMODES) return;
    for (int32_t i = 0; i < validModeCount; i++) {
        const VideoMode &m = validModes[i];
        if (m.width == width && m.height == height && m.bpp == 8 && m.fullscreen == full) return;
    }
    validModes[validModeCount++] = {width, height, 8, full};
}

void videoGetModes(void)
{
    if (modeListBuilt || nonInteractive) return;
    validModeCount = 0;
    const int32_t display = displayIndex();

    bool          anyFullscreen = false;
    const int32_t count = sys.numDisplayModes(display);
    for (int32_t i = 0; i < count; i++) {
        SDL_DisplayMode m;
        if (sys.displayMode(display, i, &m) || !sizeAccepted(m.w, m.h)) continue;
        if (maxRefreshFreq && maxRefreshFreq < m.refresh_rate) continue;
        addMode(m.w, m.h, 1);
        addMode(m.w, m.h, 0);
        anyFullscreen = true;
    }
    if (!anyFullscreen) logPrintf("No fullscreen modes available!\n");

    // Display mode 0 is the display's first and largest: the desktop size for windows.
    SDL_DisplayMode desktop = {};
    if (sys.displayMode(display, 0, &desktop)) desktop.w = desktop.h = 0;
    for (int32_t i = 0; kWindowedSizes[i].width; i++) {
        const int32_t w = kWindowedSizes[i].width, h = kWindowedSizes[i].height;
        if (w <= desktop.w && h <= desktop.h && sizeAccepted(w, h)) addMode(w, h, 0);
    }

    std::sort(validModes, validModes + validModeCount,
              [](const VideoMode &a, const VideoMode &b) { return videoModeCompare(&a, &b) < 0; });
    modeListBuilt = 1;
}

int32_t videoModeCompare(const VideoMode *a, const VideoMode *b)
{
    if (a->fullscreen != b->fullscreen) return b->fullscreen - a->fullscreen;
    if (a->bpp != b->bpp) return b->bpp - a->bpp;
    if (a->width != b->width) return b->width - a->width;
    return b->height - a->height;
}

int32_t videoDepthUsable(int32_t depth) { return depth == 8; }

int32_t videoGetDesktopSize(int32_t *width, int32_t *height)
{
    SDL_DisplayMode mode = {};
    if (sys.desktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return -1;
    *width = mode.w;
    *height = mode.h;
    return 0;
}

int32_t videoFindMode(int32_t *width, int32_t *height, int32_t depth, int32_t full, int32_t strict)
{
    videoGetModes();
    if (depth > 8) return -1;
    *width = std::clamp(*width, int32_t(VIDEO_MIN_WIDTH), int32_t(VIDEO_MAX_WIDTH));
    *height = std::clamp(*height, int32_t(VIDEO_MIN_HEIGHT), int32_t(VIDEO_MAX_HEIGHT));
    if (validModeCount == 0) return (strict || full) ? -1 : 0x7FFFFFFF;

    const uint8_t wantFull = full != 0;
    int32_t       best = -1, bestDx = 9999, bestDy = 9999;
    for (int32_t i = 0; i < validModeCount; i++) {
        const VideoMode &m = validModes[i];
        if (m.bpp != depth || m.fullscreen != wantFull) continue;
        if (m.width == *width && m.height == *height) return i;
        // A later entry wins a tie: the list runs from large to small.
        const int32_t dx = std::abs(m.width - *width), dy = std::abs(m.height - *height);
        if (dx <= bestDx && dy <= bestDy) best = i, bestDx = dx, bestDy = dy;
    }
    if (!strict && !full) return 0x7FFFFFFF;
    if (best < 0) return -1;
    *width = validModes[best].width;
    *height = validModes[best].height;
    return best;
}

// ---------------------------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------------------------

// Releases every level of the draw lock. A level taken while there was no frame cannot be
// released by videoEndDrawing, so the count is then dropped outright rather than waited on.
static void releaseDrawLock(void)
{
    while (drawLockCount > 0) {
        const int32_t before = drawLockCount;
        videoEndDrawing();
        if (drawLockCount == before) {
            drawLockCount = 0;
            if (!renderTargetIsTile) frameBuffer = nullptr;
        }
    }
}

int32_t videoPrepareModeChange(int32_t *width, int32_t *height, int32_t depth, int32_t full, int32_t *regrab)
{
    if (full == fullscreen && *width == xres && *height == yres && depth == bpp && !modeResetPending) return 0;
    if (videoFindMode(width, height, depth, full, 0) < 0) return -1;
    if (mouseGrabbed) {
        *regrab = 1;
        mouseGrabInput(0);
    }
    releaseDrawLock();
    softsurfaceDestroy();
    lastGamma = lastContrast = lastBrightness = 0.0f;
    return 1;
}

void videoDestroyWindow(void)
{
    if (sdlWindow) SDL_DestroyWindow(sdlWindow);
    sdlWindow = nullptr;
    windowSurface = nullptr;
}

void videoGetRefreshRate(void)
{
    const int32_t   display = displayIndex();
    SDL_DisplayMode current, closest;
    double          rate = 59.0;
    if (sys.currentDisplayMode(display, &current) == 0) {
        current.refresh_rate = maxRefreshFreq;
        if (sys.closestDisplayMode(display, &current, &closest)) {
            if (closest.refresh_rate == maxRefreshFreq)
                rate = maxRefreshFreq ? maxRefreshFreq : 59.0;
            else if (sdlWindow && SDL_SetWindowDisplayMode(sdlWindow, &closest) == 0 && closest.refresh_rate)
                rate = closest.refresh_rate;
        }
    }
    refreshRate = rate;
    logPrintf("Refresh rate: %.2fHz\n", rate);
}

int32_t videoSetMode(int32_t width, int32_t height, int32_t depth, int32_t full)
{
    int32_t       regrab = 0;
    const int32_t prepared = videoPrepareModeChange(&width, &height, depth, full, &regrab);
    if (prepared < 0) return -1;
    if (prepared == 0) {
        videoPostSetMode(width, height, depth, full, regrab);
        return 0;
    }

    videoDestroyWindow();
    logPrintf("Setting video mode %dx%d (%d-bpp %s)\n", width, height, depth, (full & 1) ? "fullscreen" : "windowed");

    const int32_t   display = displayIndex();
    SDL_DisplayMode desktop = {};
    if (sys.desktopDisplayMode(display, &desktop)) desktop.w = desktop.h = 0;
    const bool matchesDesktop = width == desktop.w && height == desktop.h;

    const uint32_t flags = (r_borderless == 1 || (r_borderless == 2 && matchesDesktop)) ? SDL_WINDOW_BORDERLESS : 0;
    int32_t        x = int32_t(SDL_WINDOWPOS_CENTERED_DISPLAY(display)), y = x;
    if (r_windowpositioning) x = windowPosX, y = windowPosY;

    sdlWindow = SDL_CreateWindow("", x, y, width, height, flags);
    if (!sdlWindow) {
        logPrintf("Unable to set video mode: SDL_CreateWindow failed: %s\n", SDL_GetError());
        videoDestroyWindow();
        return -1;
    }
    videoGetRefreshRate();
    windowSurface = SDL_GetWindowSurface(sdlWindow);
    if (!windowSurface) {
        logPrintf("Unable to set video mode: SDL_GetWindowSurface failed: %s\n", SDL_GetError());
        videoDestroyWindow();
        return -1;
    }
    if (full) {
        SDL_SetWindowFullscreen(sdlWindow, matchesDesktop ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN);
        windowSurface = SDL_GetWindowSurface(sdlWindow);   // the switch may have replaced it
    }

    videoPostSetMode(width, height, depth, full, regrab);
    return 0;
}

void videoPostSetMode(int32_t width, int32_t height, int32_t depth, int32_t full, int32_t regrab)
{
    videoSetWindowTitle(windowTitle);
    xres = width;
    yres = height;
    bpp = depth;
    fullscreen = full;
    screenPageCount = depth <= 8 ? 1 : 2;

    frameBuffer = nullptr;
    drawLockCount = 0;
    frameRowOffsetsDirty = 1;
    modeResetPending = 0;

    if (!gammaInHardware && sdlWindow &&
        sys.getWindowGammaRamp(sdlWindow, desktopRamp[0], desktopRamp[1], desktopRamp[2]) == 0) {
        gammaInHardware = 1;
        if (!nonInteractive) videoSetGamma();
    }
    if (videoRestorePalette) videoRestorePalette();
    if (regrab) mouseGrabInput(mouseGrabWanted);
}

void videoSetWindowTitle(const char *title)
{
    if (title && title != windowTitle) {
        strncpy(windowTitle, title, sizeof windowTitle - 1);
        windowTitle[sizeof windowTitle - 1] = '\0';
    }
    if (sdlWindow) SDL_SetWindowTitle(sdlWindow, windowTitle);
}

// ---------------------------------------------------------------------------------------------
// Mode resets (the game and 2D modes themselves are render_mode.cpp's)
// ---------------------------------------------------------------------------------------------

void videoForceModeReset(void)
{
    modeResetPending = 1;
    modeListBuilt = 0;
}

// ---------------------------------------------------------------------------------------------
// The draw lock and presentation
// ---------------------------------------------------------------------------------------------

void videoBeginDrawing(void)
{
    if (bpp > 8) {
        if (!renderTargetIsTile) {
            frameBuffer = nullptr;
            bytesPerLine = 0;
            frameRowOffsetsDirty = 0;
        }
        return;
    }
    if (drawLockCount++ > 0) return;

    if (renderTargetIsTile) {
        // The frame pointer belongs to the tile; a mirror pass inside it draws into the
        // scratch frame for as long as it holds the lock, and the release gives the tile back.
        if (renderMirrorPass && !savedFrameBuffer) {
            savedFrameBuffer = frameBuffer;
            frameBuffer = renderScratchFrame;
        }
        return;
    }

    frameBuffer = renderMirrorPass ? renderScratchFrame : softsurfaceGetBuffer();
    if (frameRowOffsetsDirty) {
        bytesPerLine = xdim;
        renderMakeRowOffsets(bytesPerLine, ydim);
        frameRowOffsetsDirty = 0;
    }
}

void videoEndDrawing(void)
{
    if (bpp > 8) {
        if (!renderTargetIsTile) frameBuffer = nullptr;
        return;
    }
    if (!frameBuffer) return;
    if (drawLockCount > 1) {
        drawLockCount--;
        return;
    }
    if (!renderTargetIsTile) {
        frameBuffer = nullptr;
    } else if (savedFrameBuffer) {
        // Whatever the mirror pass found (an empty one has cleared its flag by now), the
        // tile is the frame again once the lock is free: later locks, pushes and pops see
        // the current target, never a tile already popped.
        frameBuffer = savedFrameBuffer;
        savedFrameBuffer = nullptr;
    }
    drawLockCount = 0;
}

uint8_t *videoTargetFrame(void)
{
    return savedFrameBuffer ? savedFrameBuffer : frameBuffer;
}

void videoSetTargetFrame(uint8_t *frame)
{
    frameBuffer = frame;
    savedFrameBuffer = nullptr;
}

void showframe(int32_t)
{
    if (renderTargetIsTile) return;
    if (drawLockCount) {
        OSD_Printf("Frame still locked %d times when showframe() called.\n", drawLockCount);
        releaseDrawLock();
    }
    if (!sdlWindow) return;

    // The surface SDL holds now, whatever size it has become.
    SDL_Surface *surface = SDL_GetWindowSurface(sdlWindow);
    if (!surface) return;
    windowSurface = surface;
    const SDL_PixelFormat *f = surface->format;
    if (f->Rmask != lutMasks[0] || f->Gmask != lutMasks[1] || f->Bmask != lutMasks[2]) videoUpdateSurfacePalette();

    const bool mustLock = SDL_MUSTLOCK(surface);
    if (!mustLock || SDL_LockSurface(surface) == 0) {
        softsurfaceBlit(surface->pixels, f->BytesPerPixel * 8, surface->pitch, surface->w, surface->h);
        if (mustLock) SDL_UnlockSurface(surface);
    }
    if (SDL_UpdateWindowSurface(sdlWindow)) {
        windowSurface = SDL_GetWindowSurface(sdlWindow);
        SDL_UpdateWindowSurface(sdlWindow);
    }
}

// ---------------------------------------------------------------------------------------------
// Palette and gamma
// ---------------------------------------------------------------------------------------------

void videoUpdateSurfacePalette(void)
{
    if (!sdlWindow) return;
    // Fetched again: the one kept from the mode change may have been replaced since.
    windowSurface = SDL_GetWindowSurface(sdlWindow);
    if (!windowSurface || !softsurfaceGetBuffer()) return;
    const SDL_PixelFormat *f = windowSurface->format;
    softsurfaceSetPalette(reinterpret_cast<const uint8_t *>(curPaletteFaded), f->Rmask, f->Gmask, f->Bmask);
    lutMasks[0] = f->Rmask;
    lutMasks[1] = f->Gmask;
    lutMasks[2] = f->Bmask;
}

static int32_t videoUpdatePaletteOfWindow(void)
{
    if (bpp <= 8) videoUpdateSurfacePalette();
    return 0;
}

static int32_t videoTrySetGammaOfWindow(void) { return nonInteractive ? 0 : videoSetGamma(); }

int32_t (*videoUpdatePalette)(void) = videoUpdatePaletteOfWindow;
int32_t (*videoTrySetGamma)(void) = videoTrySetGammaOfWindow;
void (*videoRestorePalette)(void);
void (*videoSetBrightness)(uint8_t level);

int32_t videoSetGamma(void)
{
    float gamma = vid_gamma, inverse;
    if (gamma <= 0.1f) {
        gamma = 0.1f;
        inverse = 10.0f;
    } else {
        gamma = std::min(gamma, 4.0f);
        inverse = 1.0f / gamma;
    }
    const float contrast = std::clamp(vid_contrast, 0.1f, 3.0f);
    const float brightness = std::clamp(vid_brightness, -0.8f, 0.8f);
    const float norm = powf(255.0f, inverse - 1.0f);
    if (gamma == lastGamma && contrast == lastContrast && brightness == lastBrightness) return 0;

    const float k = (contrast - 1.0f) * 127.0f;
    uint16_t    ramp[256];
    for (int32_t i = 0; i < 256; i++) {
        const float base = contrast * float(i) - k;
        float       v;
        if (gamma == 1.0f)
            v = (base + 128.0f * brightness) * 256.0f;
        else   // a dark entry whose contrast-stretched base fell below 0 counts as black
            v = ((base > 0.0f ? powf(base, inverse) : 0.0f) / norm + 128.0f * brightness) * 256.0f;
        ramp[i] = v >= 65535.0f ? 65535 : v > 0.0f ? uint16_t(v) : 0;
    }

    if (!sdlWindow) {
        gammaInHardware = 0;
        return INT32_MIN;
    }
    const int32_t result = sys.setWindowGammaRamp(sdlWindow, ramp, ramp, ramp);
    if (result >= 0) {
        lastGamma = gamma;
        lastContrast = contrast;
        lastBrightness = brightness;
        gammaInHardware = 1;
        return result;
    }
    OSD_Printf("videoSetGamma(): %s\n", SDL_GetError());
    sys.setWindowGammaRamp(sdlWindow, desktopRamp[0], desktopRamp[1], desktopRamp[2]);
    gammaInHardware = 0;
    return result;
}

// The console's text mode changes its glyphs' size; in the game mode it is fitted to the
// frame again. The console sits below this layer, which hands it the call as it starts.
static void osdResizeToGameFrame(void)
{
    if (videoModeKind == 200) OSD_ResizeDisplay(xdim, ydim);
}
[[maybe_unused]] static const bool osdResizeInstalled = (osdResizeInGameMode = osdResizeToGameFrame, true);
