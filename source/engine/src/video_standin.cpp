// video_standin.cpp: STAND-IN definitions for video_standin.h, least forms of modules still
// being written. Delete each part when its real module lands.
#include "video_standin.h"

#include "video.h"

// --- console drawing: the console is not drawn over the frame yet ------------------------
void OSD_Draw(void) {}

// --- mouse grab: no devices yet, so nothing is ever grabbed -------------------------------
uint8_t mouseGrabbed;
uint8_t mouseGrabWanted = 1;
void    mouseGrabInput(uint8_t) {}

// --- engine cvars at their defaults ------------------------------------------------------
int32_t  r_borderless = 2;
int32_t  r_displayindex;
int32_t  r_windowpositioning;
int32_t  r_usenewaspect = 1;
uint32_t r_screenaspect;
float    vid_gamma = 1.0f, vid_contrast = 1.0f, vid_brightness;

// --- palette output: whatever is in curPaletteFaded is shown -----------------------------
PalEntry curPaletteFaded[256];
int32_t  curBrightness;
uint64_t lastPaletteHash;
uint8_t  paletteFadeColor[3];
uint8_t  paletteFadeAmount;
uint8_t  color2dIndex[256];
uint8_t *blendtable[256];

void videoSetPalette(uint8_t brightness, uint8_t, int32_t flags)
{
    if (!(flags & 0x4)) curBrightness = brightness > 15 ? 15 : brightness;
    videoUpdatePalette();
}

void videoFadePalette(uint8_t r, uint8_t g, uint8_t b, uint8_t amount)
{
    paletteFadeColor[0] = r;
    paletteFadeColor[1] = g;
    paletteFadeColor[2] = b;
    paletteFadeAmount = amount;
    videoUpdatePalette();
}

// --- screenshots: nothing is written -----------------------------------------------------
int32_t screenshotSavePng(const char *) { return -1; }
