// palette_output.cpp: brightness curves, fades and the upload of the shown palette. The
// upload is the costly step, so it happens only when the palette's hash changed and the
// game may call these every frame during a fade.
#include "palette_output.h"

#include <algorithm>
#include <xxhash.h>

#include "palette.h"
#include "video.h"

uint8_t  brightnessTable[16 * 256];
int32_t  curBrightness;
PalEntry curPalette[256];
uint8_t  paletteFadeColor[3];
uint8_t  paletteFadeAmount;
uint64_t lastPaletteHash, lastSetPaletteHash, lastFadePaletteHash;

static_assert(sizeof curPaletteFaded == 1024);

// A new window and the gamma cvars are the video layer's, which sits below the palette: it
// reaches the palette through these hooks, handed over as this object starts.
static void restoreOnNewWindow(void)
{
    videoFadePalette(paletteFadeColor[0], paletteFadeColor[1], paletteFadeColor[2], paletteFadeAmount);
}
static void setBrightnessLevel(uint8_t level) { videoSetPalette(level, 0, 0); }
[[maybe_unused]] static const bool videoHooksInstalled =
    (videoRestorePalette = restoreOnNewWindow, videoSetBrightness = setBrightnessLevel, true);

static uint64_t shownPaletteHash(void) { return XXH3_64bits(curPaletteFaded, sizeof curPaletteFaded); }

void videoSetPalette(uint8_t brightness, uint8_t paletteNum, int32_t flags)
{
    const uint8_t *base = basePalettes[paletteNum] ? basePalettes[paletteNum] : basePalettes[0];
    if (!(flags & 0x4)) curBrightness = std::min<int32_t>(brightness, 15);

    videoTrySetGamma();
    const uint8_t *curve = &brightnessTable[((gammaInHardware == 0 || (flags & 0x20)) ? curBrightness : 0) * 256];
    for (int32_t i = 0; i < 256; i++) {
        const uint8_t *c = &base[i * 3];
        curPalette[i] = {c[0], c[1], c[2], 0};
        curPaletteFaded[i] = {curve[c[0]], curve[c[1]], curve[c[2]], 0};
    }
    if ((flags & 0x10) && paletteFadeAmount != 0) paletteApplyFade(uint8_t(paletteFadeAmount >> 2));

    const uint64_t h = shownPaletteHash();
    if (h != lastSetPaletteHash || h != lastPaletteHash) videoUpdatePalette();
    lastSetPaletteHash = lastPaletteHash = h;

    if (!(flags & 0x10)) {
        paletteFadeColor[0] = paletteFadeColor[1] = paletteFadeColor[2] = 0;
        paletteFadeAmount = 0;
    }
}

void videoFadePalette(uint8_t r, uint8_t g, uint8_t b, uint8_t amount)
{
    paletteFadeColor[0] = r;
    paletteFadeColor[1] = g;
    paletteFadeColor[2] = b;
    paletteFadeAmount = amount;
    paletteApplyFade(amount);

    const uint64_t h = shownPaletteHash();
    if (h != lastFadePaletteHash || h != lastPaletteHash) videoUpdatePalette();
    lastFadePaletteHash = lastPaletteHash = h;
}

// Always from curPalette, never from the previous faded palette, so fades do not accumulate.
void paletteApplyFade(uint8_t amount)
{
    for (int32_t i = 0; i < 256; i++) {
        uint32_t src = gammaInHardware ? (curPalette[i].r | curPalette[i].g << 8 | curPalette[i].b << 16)
                                       : paletteGetAdjustedColor(i);
        uint8_t out[3];
        for (int32_t k = 0; k < 3; k++) {
            const int32_t x = int32_t((src >> (8 * k)) & 0xFF);
            out[k] = uint8_t(x + (((paletteFadeColor[k] - x) * int32_t(amount)) >> 8));
        }
        curPaletteFaded[i] = {out[0], out[1], out[2], 0};
    }
}

uint32_t paletteGetAdjustedColor(int32_t index)
{
    const uint8_t *curve = &brightnessTable[curBrightness * 256];
    const PalEntry &c = curPalette[index];
    return uint32_t(curve[c.r]) | uint32_t(curve[c.g]) << 8 | uint32_t(curve[c.b]) << 16;
}

uint32_t paletteGetColor(int32_t index)
{
    if (!gammaInHardware) return paletteGetAdjustedColor(index);
    const PalEntry &c = curPalette[index];
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}
