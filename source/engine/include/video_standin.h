// video_standin.h: STAND-IN declarations of services that the video layer and the renderer's
// presentation need from modules still being written: the console's drawing, the mouse grab,
// the engine cvars, the palette output and the screenshot writer. Names and signatures
// are those of the real modules; each part goes (with its definition in video_standin.cpp) as
// soon as its own module is in, and the callers include the real header instead.
#pragma once
#include <cstdint>

// --- console drawing (osd.h) -------------------------------------------------------------
void OSD_Draw(void);

// --- mouse grab (input.h) ----------------------------------------------------------------
extern uint8_t mouseGrabbed;      // window grab and relative mouse mode are on
extern uint8_t mouseGrabWanted;   // the grab state the game asked for
void           mouseGrabInput(uint8_t grab);

// --- engine cvars (framelimit.h) --------------------------------------------------------
extern int32_t  r_borderless;   // 0 never, 1 always, 2 when the size equals the desktop
extern int32_t  r_displayindex;
extern int32_t  r_windowpositioning;
extern int32_t  r_usenewaspect;
extern uint32_t r_screenaspect;   // XXYY, 0 = unknown
extern float    vid_gamma, vid_contrast, vid_brightness;

// --- palette output (palette_output.h, palette.h) ----------------------------------------
struct PalEntry {
    uint8_t r, g, b, f;
};
static_assert(sizeof(PalEntry) == 4);
extern PalEntry curPaletteFaded[256];   // what the window shows
extern int32_t  curBrightness;
extern uint64_t lastPaletteHash;        // 0 makes the next videoSetPalette upload again
extern uint8_t  paletteFadeColor[3];
extern uint8_t  paletteFadeAmount;
extern uint8_t  color2dIndex[256];      // palette index of each text colour number
extern uint8_t *blendtable[256];        // 65536-byte blend tables
void            videoSetPalette(uint8_t brightness, uint8_t paletteNum, int32_t flags);
void            videoFadePalette(uint8_t r, uint8_t g, uint8_t b, uint8_t amount);

// --- screenshots -------------------------------------------------------------------------
int32_t screenshotSavePng(const char *pattern);   // 0, or -1 when no file could be written
