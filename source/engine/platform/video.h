// video.h: the video modes and the window, the draw lock through which everything writes
// the 8-bit frame, its presentation, the palette upload and the display gamma ramp.
#pragma once
#include <SDL_video.h>
#include <cstdint>

#include "servicetable.h"

// --- modes ---------------------------------------------------------------------------------
struct VideoMode {
    int32_t width, height;
    uint8_t bpp;          // always 8
    uint8_t fullscreen;   // 1 full screen, 0 windowed
};

enum { MAXVALIDMODES = 256 };
extern VideoMode validModes[MAXVALIDMODES];
extern int32_t   validModeCount;
extern uint8_t   modeListBuilt;
extern uint8_t   modeResetPending;   // set the next mode even when nothing changed

// The current mode: window size (-1 before the first mode), depth, full screen, display
// pages (1 at 8 bits per pixel, 2 above), the measured refresh rate.
extern int32_t      xres, yres, bpp, fullscreen, screenPageCount;
extern double       refreshRate;
extern SDL_Window  *sdlWindow;       // none until a mode is set
extern SDL_Surface *windowSurface;
extern char         windowTitle[256];

// The game mode: the 8-bit frame's size, window pixels per frame pixel, and 200 while the
// game's mode is set (the 2D map view stores its packed size width * 65536 + height).
extern int32_t xdim, ydim, upscaleFactor, videoModeKind;

// What the video layer asks of SDL's displays and gamma ramps; tests put in their own.
#define VIDEO_SYSTEM_API_ENTRIES(X)                                                                                  \
    X(int, numDisplays, (void), kServiceFilled)                                                                      \
    X(int, numDisplayModes, (int display), kServiceFilled)                                                           \
    X(int, displayMode, (int display, int index, SDL_DisplayMode *mode), kServiceFilled)                             \
    X(int, desktopDisplayMode, (int display, SDL_DisplayMode *mode), kServiceFilled)                                 \
    X(int, currentDisplayMode, (int display, SDL_DisplayMode *mode), kServiceFilled)                                 \
    X(SDL_DisplayMode *, closestDisplayMode, (int display, const SDL_DisplayMode *want, SDL_DisplayMode *closest),   \
      kServiceFilled)                                                                                                \
    X(int, setWindowGammaRamp,                                                                                       \
      (SDL_Window * window, const uint16_t *red, const uint16_t *green, const uint16_t *blue), kServiceFilled)        \
    X(int, getWindowGammaRamp, (SDL_Window * window, uint16_t *red, uint16_t *green, uint16_t *blue), kServiceFilled)
DZ_SERVICE_TABLE(VideoSystemApi, VIDEO_SYSTEM_API_ENTRIES)
// Installs api (none: SDL's own); returns the one in force before.
VideoSystemApi videoSetSystemApi(const VideoSystemApi *api);

void    videoGetModes(void);
// Index of the matching entry of validModes, 0x7FFFFFFF for a windowed size accepted as a
// custom size, -1 when nothing fits. Width and height are clamped and rewritten.
int32_t videoFindMode(int32_t *width, int32_t *height, int32_t bpp, int32_t fullscreen, int32_t strict);
int32_t videoModeCompare(const VideoMode *a, const VideoMode *b);   // the order of validModes
// Whether frames can be drawn at this depth (the frame is 8-bit; deeper modes are refused).
int32_t videoDepthUsable(int32_t depth);
// The desktop size of display 0: 0, or -1 when it cannot be read (no video, no display).
int32_t videoGetDesktopSize(int32_t *width, int32_t *height);
// The window sizes a mode may have; smaller sizes are raised and larger ones cut to these.
enum { VIDEO_MIN_WIDTH = 320, VIDEO_MIN_HEIGHT = 200, VIDEO_MAX_WIDTH = 7680, VIDEO_MAX_HEIGHT = 3200 };
int32_t videoSetMode(int32_t width, int32_t height, int32_t bpp, int32_t fullscreen);   // 0 or -1
// 0 when nothing changes, -1 when the mode is refused, 1 when the old state is torn down.
int32_t videoPrepareModeChange(int32_t *width, int32_t *height, int32_t bpp, int32_t fullscreen, int32_t *regrab);
void    videoPostSetMode(int32_t width, int32_t height, int32_t bpp, int32_t fullscreen, int32_t regrab);
void    videoDestroyWindow(void);
void    videoGetRefreshRate(void);
void    videoSetWindowTitle(const char *title);   // at most 255 characters; kept over mode changes
// The next mode set makes a new window even when nothing changed (the game and 2D modes are
// render_mode.h's: they bring the renderer to the new size).
void    videoForceModeReset(void);

// --- the draw lock ---------------------------------------------------------------------------
// frameBuffer points at the frame only while the lock is held; rows are bytesPerLine apart.
extern uint8_t *frameBuffer;
extern int32_t  bytesPerLine;
extern int32_t  drawLockCount;
extern uint8_t  frameRowOffsetsDirty;   // the next screen lock remakes the frame-row table

// Render-target redirections the draw lock follows, set by the renderer: drawing into a
// tile, and the mirror pass drawing into the renderer's scratch frame (xdim * ydim, made by
// the renderer). The game switches neither on.
extern uint8_t  renderTargetIsTile;
extern uint8_t  renderMirrorPass;
extern uint8_t *renderScratchFrame;

void videoBeginDrawing(void);   // nests
void videoEndDrawing(void);
// The current render target's frame: the tile's pixels even while a mirror pass inside it
// holds the lock in the scratch frame.
uint8_t *videoTargetFrame(void);
// Makes frame the current target's (a render-target push or pop); what a mirror pass kept of
// the target before is dropped.
void videoSetTargetFrame(uint8_t *frame);
// Presents the frame; a lock still held is reported and released first.
void showframe(int32_t unused);

// --- palette and gamma -------------------------------------------------------------------------
extern int32_t gammaInHardware;   // 1 while the display applies the gamma ramp

struct PalEntry {
    uint8_t r, g, b, f;   // f is always 0
};
static_assert(sizeof(PalEntry) == 4);
// What the window shows: made by the palette output (brightness and fade applied), sent by
// videoUpdateSurfacePalette.
extern PalEntry curPaletteFaded[256];

void videoUpdateSurfacePalette(void);
// Sends curPaletteFaded to the window surface (at 8 bits per pixel); returns 0. Reached
// through pointers so that the palette code's tests can watch what it asks of the window.
// 0 when nothing changed, SDL's result on success, negative on failure (INT32_MIN: no window).
int32_t videoSetGamma(void);
// The palette output sits above this folder and fills the last two as its object starts:
// a new window gets the palette and fade in force again, and the gamma cvars set the
// palette's brightness level.
#define VIDEO_HOOK_ENTRIES(X)                                                              \
    X(int32_t, videoUpdatePalette, (void), kServiceFilled)                                 \
    X(int32_t, videoTrySetGamma, (void), kServiceFilled)   /* 0 when non-interactive, else videoSetGamma */ \
    X(void, videoRestorePalette, (void), kServiceFilled)                                   \
    X(void, videoSetBrightness, (uint8_t level), kServiceFilled)
DZ_SERVICE_GLOBALS(VideoHooks, VIDEO_HOOK_ENTRIES)
