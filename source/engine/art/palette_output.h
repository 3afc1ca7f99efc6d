// palette_output.h: the palette on screen: a base palette through one of 16 brightness
// curves, optionally mixed toward a fade colour, sent to the window only when it changed.
#pragma once
#include <cstdint>

#include "video.h"   // PalEntry, curPaletteFaded


// Curve k at entries k * 256 .. k * 256 + 255; curve 0 the identity. Built by engine start-up
// with the other tables.
extern uint8_t  brightnessTable[16 * 256];
extern int32_t  curBrightness;          // 0..15
extern PalEntry curPalette[256];        // the selected base palette as it is
extern uint8_t  paletteFadeColor[3];    // red, green, blue
extern uint8_t  paletteFadeAmount;      // in 1/256, 0 = no fade
// XXH3 hash of curPaletteFaded at the last upload from here; code that uploads a palette
// itself sets it to 0 so that the next change is sent again.
extern uint64_t lastPaletteHash;
extern uint64_t lastSetPaletteHash, lastFadePaletteHash;

// Flags: 0x4 keep curBrightness, 0x10 keep the fade and re-apply it at a quarter strength,
// 0x20 apply the curve even while the display's gamma ramp is in use.
void     videoSetPalette(uint8_t brightness, uint8_t paletteNum, int32_t flags);
void     videoFadePalette(uint8_t r, uint8_t g, uint8_t b, uint8_t amount);
void     paletteApplyFade(uint8_t amount);
uint32_t paletteGetAdjustedColor(int32_t index);   // 0x00BBGGRR
uint32_t paletteGetColor(int32_t index);
