// palfx.cpp: palette effects: coloured flashes that decay over the following tics, fades to
// black, from black and to white, the extra palette files, the lookup files, and the palette
// number remapping of the snake camera and the torch. The effects work on the shown palette
// and leave the target palette alone, so a fade can always come back.
#include "palfx.h"

#include <SDL_timer.h>
#include <cstring>

#include "drawframe.h"
#include "events.h"
#include "gamekeys.h"
#include "input.h"
#include "musictrack.h"
#include "render_screen.h"
#include "video.h"
#include "viewwindow.h"
#include "gameclock.h"
#include "log.h"
#include "palette.h"
#include "palette_output.h"
#include "timer.h"
#include "vfs.h"

// Darkest entry of base palette 0 as FindDarkestColor found it; FadeOutToBlack clears the view
// with it once the screen is black.
int16_t nBackgroundColor;
// The magnitude grows by the largest absolute component of each accepted flash and falls by 20 per
// decay step; the delay is the number of DecayPaletteTint calls still to skip before the next
// step.
int16_t nTintMagnitude, nTintDecayDelay;
// Running totals of the flashes; they cap new ones, since green is refused once its total passes
// 32 and red once its total passes 256.
int32_t nTintRed, nTintGreen, nTintBlue;
// While nonzero, RemapPaletteNumber turns every palette number into 5 or 6; a successful
// LoadRemapTables clears it.
int32_t bPaletteGreen;
// Values are the file's bytes shifted left by two, so a file value of 63 is stored as 252.
uint8_t aFadePalette[768];

// LoadPaletteFile's n selects entry n - 1.
const char *const kPaletteFileNames[16] = {
    "3454.pal", "3452.pal", "3449.pal", "3445.pal", "set.pal",  "3448.pal", "3446.pal", "hsc1.pal",
    "2972.pal", "2973.pal", "2974.pal", "2975.pal", "2976.pal", "heli.pal", "2978.pal", "terror.pal",
};

// Lookup i comes from entry i; entries 7 to 11 name the same files as entries 0 to 4, so those
// files are read twice, once for each lookup number.
const char *const kRemapFileNames[12] = {
    "normal.rmp", "nodim.rmp",  "torch.rmp", "notorch.rmp", "brite.rmp",   "redbrite.rmp",
    "grnbrite.rmp", "normal.rmp", "nodim.rmp", "torch.rmp", "notorch.rmp", "brite.rmp",
};

// 64 shades of 256 entries, so each file must hold exactly 16384 bytes.
enum { kRemapShades = 64, kRemapBytes = kRemapShades * 256 };

int32_t LoadRemapTables(void)
{
    // Set before any file is read, so it stays 64 even when loading fails.
    numShades = kRemapShades;
    static uint8_t table[kRemapBytes];
    // Every file is read into the same static buffer before it is handed to paletteSetLookup.
    for (int32_t i = 0; i < 12; i++) {
        const int32_t handle = vfsOpen(kRemapFileNames[i], 0);
        // Returning at the first failure leaves the lookups loaded so far in place.
        if (handle < 0) {
            logPrintf("Error reading palette lookup '%s'\n", kRemapFileNames[i]);
            return 0;
        }
        const int32_t got = vfsRead(handle, table, kRemapBytes);
        char          damage[320];
        vfsDescribeDamage(handle, kRemapFileNames[i], damage, sizeof damage);
        vfsClose(handle);
        // A short file would leave part of the table unset: the old table stays instead.
        if (got != kRemapBytes) {
            logPrintf("Error reading palette lookup '%s'\n", kRemapFileNames[i]);
            if (damage[0]) logPrintfStderr("%s\n", damage);
            return 0;
        }
        // Table 0 is the one other palette numbers fall back on: it is replaced in place.
        if (i != 0) paletteFreeLookup(i);
        paletteSetLookup(i, table);
    }
    // Reached only after all twelve files have loaded.
    bPaletteGreen = 0;
    return 1;
}

void FindDarkestColor(int32_t palette)
{
    const uint8_t *pal = basePalettes[palette];
    // With no base palette loaded, the previous background colour is kept.
    if (!pal) return;
    // 1000 is above the largest possible sum of 765, so entry 0 always sets the colour first; the
    // strict comparison keeps the lowest index on ties.
    int32_t best = 1000;
    for (int32_t i = 0; i < 256; i++) {
        const int32_t sum = pal[i * 3] + pal[i * 3 + 1] + pal[i * 3 + 2];
        if (sum < best) {
            best             = sum;
            nBackgroundColor = int16_t(i);
        }
    }
}

void ResetGamePalette(void)
{
    FindDarkestColor(0);
    videoSetPalette(0, 0, 10);
    // Clearing the tint state means DecayPaletteTint has nothing left to undo.
    nTintMagnitude = nTintDecayDelay = 0;
    nTintRed = nTintGreen = nTintBlue = 0;
}

void WaitTics(int32_t n)
{
    const int32_t start = timerTickCount;
    // Quitting ends the wait early; the check is repeated before sleeping so no extra millisecond
    // is spent once the count is reached.
    while (timerTickCount - start < n && !quitRequested) {
        handleEvents();
        if (timerTickCount - start < n) SDL_Delay(1);
    }
}

void MaybeWaitTics(int32_t n)
{
    // Returns at once while the game timer is not installed.
    if (bTimerInstalled) WaitTics(n);
}

namespace {

// Sends the shown palette and makes sure the next videoSetPalette is sent as well.
void uploadShownPalette(void)
{
    videoUpdatePalette();
    lastPaletteHash = ~uint64_t(0);
}

// k is 0 for red, 1 for green and any other value for blue.
uint8_t *channel(PalEntry &e, int32_t k) { return k == 0 ? &e.r : k == 1 ? &e.g : &e.b; }

// Worked values: 300 becomes 255, 5 becomes 20, while 0 and negative values such as -30 pass
// unchanged.
int32_t tintComponent(int32_t v)
{
    if (v > 255) return 255;
    if (v > 0 && v < 20) return 20;
    return v;
}

}  // namespace

int32_t LoadPaletteFile(int32_t n)
{
    if (n < 1 || n > 16) return -2;
    const char   *name   = kPaletteFileNames[n - 1];
    const int32_t handle = vfsOpen(name, 0);
    if (handle < 0) return -2;
    uint8_t       data[768];
    const int32_t got = vfsRead(handle, data, sizeof data);
    char          damage[320];
    vfsDescribeDamage(handle, name, damage, sizeof damage);
    vfsClose(handle);
    // Part of a palette would leave the rest of the colours from another picture.
    if (got != int32_t(sizeof data)) {
        logPrintf("Error reading palette '%s'\n", name);
        if (damage[0]) logPrintfStderr("%s\n", damage);
        return -2;
    }
    for (int32_t i = 0; i < 768; i++) aFadePalette[i] = uint8_t(data[i] << 2);
    return n - 1;
}

void AddPaletteTint(int32_t r, int32_t g, int32_t b)
{
    if (bChaseCamera) return;
    r = tintComponent(r);
    g = tintComponent(g);
    b = tintComponent(b);
    // Green is added before red is tested, so with nTintRed at 300 a call with (40, 40, 0) adds 40
    // to green and then returns without touching red, blue, the magnitude or the palette.
    if (g > 0 && nTintGreen > 32) return;
    nTintGreen += g;
    if (r > 0 && nTintRed > 256) return;
    nTintRed += r;
    nTintBlue += b;
    // Worked value: (-60, 20, 0) adds 60 to the magnitude.
    int32_t most = r < 0 ? -r : r;
    if ((g < 0 ? -g : g) > most) most = g < 0 ? -g : g;
    if ((b < 0 ? -b : b) > most) most = b < 0 ? -b : b;
    nTintMagnitude = int16_t(nTintMagnitude + most);
    const int32_t add[3] = {r, g, b};
    // Only the shown palette changes; curPalette keeps the target that DecayPaletteTint brings the
    // colours back to.
    for (PalEntry &e : curPaletteFaded)
        for (int32_t k = 0; k < 3; k++) {
            const int32_t v = *channel(e, k) + add[k];
            *channel(e, k)  = uint8_t(v > 255 ? 255 : v < 0 ? 0 : v);
        }
    // With the delay at zero, the next DecayPaletteTint call takes a step at once.
    nTintDecayDelay = 0;
    uploadShownPalette();
}

void DecayPaletteTint(void)
{
    if (nTintMagnitude == 0) return;
    if (nTintDecayDelay > 0) {
        nTintDecayDelay--;
        return;
    }
    // One call acts and the next five only count down, so a step happens on every sixth call.
    nTintDecayDelay = 5;
    for (int32_t i = 0; i < 256; i++)
        for (int32_t k = 0; k < 3; k++) {
            uint8_t      *shown  = channel(curPaletteFaded[i], k);
            const uint8_t target = *channel(curPalette[i], k);
            // Channels above their target drop by 20 or to the target; channels below it are left
            // as they are.
            if (*shown > target) *shown = *shown - target > 20 ? uint8_t(*shown - 20) : target;
        }
    // Worked value: a magnitude of 45 goes to 25, then 5, then 0 over three steps.
    nTintMagnitude = int16_t(nTintMagnitude > 20 ? nTintMagnitude - 20 : 0);
    nTintRed       = nTintRed > 20 ? nTintRed - 20 : 0;
    nTintGreen     = nTintGreen > 20 ? nTintGreen - 20 : 0;
    nTintBlue      = nTintBlue > 20 ? nTintBlue - 20 : 0;
    uploadShownPalette();
}

// Each channel moves 4 towards curPalette and snaps to it once within 3. A shown 10 with target 21
// goes to 14, 18, then 21. The count covers channels that differed before the step, so the call
// that finally matches still returns nonzero and only the following call returns 0.
int32_t StepPaletteFade(void)
{
    int32_t differing = 0;
    for (int32_t i = 0; i < 256; i++)
        for (int32_t k = 0; k < 3; k++) {
            uint8_t      *shown  = channel(curPaletteFaded[i], k);
            const int32_t target = *channel(curPalette[i], k);
            const int32_t d      = target - *shown;
            if (d == 0) continue;
            differing++;
            if (d > 3) *shown = uint8_t(*shown + 4);
            else if (d < -3) *shown = uint8_t(*shown - 4);
            else *shown = uint8_t(target);
        }
    uploadShownPalette();
    return differing;
}

void BlackPalette(void)
{
    // Only the shown palette is zeroed; the target stays, so a later fade can rise back to it.
    for (PalEntry &e : curPaletteFaded) e.r = e.g = e.b = 0;
    uploadShownPalette();
}

void FadeInPalette(void)
{
    int32_t n;
    do {
        n = StepPaletteFade();
        if (bTimerInstalled) WaitTics(2);
        renderPresentFrame();
    } while (n != 0 && !quitRequested);
}

void FadeInFromBlack(void)
{
    // The loaded file becomes both base palette 1 and the fade target.
    paletteSetBasePal(1, aFadePalette);
    for (int32_t i = 0; i < 256; i++) curPalette[i] = {aFadePalette[i * 3], aFadePalette[i * 3 + 1], aFadePalette[i * 3 + 2], 0};
    BlackPalette();
    int32_t n;
    do {
        n = StepPaletteFade();
        MaybeWaitTics(2);
        renderPresentFrame();
    } while (n > 0 && !quitRequested);
}

// Moves every channel by 4 towards `to` (0 or 255) for up to 64 rounds.
static void fadeShownPaletteTo(int32_t to, int32_t withMusic)
{
    // 64 rounds of 4 are enough to cover the full 0 to 255 range. A round that changes nothing is
    // still uploaded and presented before the loop breaks, and music steps only after rounds that
    // changed something.
    for (int32_t round = 0; round < 64 && !quitRequested; round++) {
        int32_t changed = 0;
        for (PalEntry &e : curPaletteFaded)
            for (int32_t k = 0; k < 3; k++) {
                uint8_t *c = channel(e, k);
                if (*c == to) continue;
                changed++;
                // Worked values: 7 goes to 3 and then to 0; towards white, 252 goes straight to
                // 255.
                if (to == 0) *c = *c > 4 ? uint8_t(*c - 4) : 0;
                else *c = *c < 251 ? uint8_t(*c + 4) : 255;
            }
        uploadShownPalette();
        if (bTimerInstalled) WaitTics(2);
        renderPresentFrame();
        if (!changed) break;
        if (withMusic) StepMusicFade();
    }
}

void FadeOutToBlack(int32_t withMusic)
{
    // The music level is reset, stepped once per palette round, and then faded to its end after
    // the picture is already black.
    if (withMusic) ResetMusicFadeLevel();
    fadeShownPaletteTo(0, withMusic);
    if (withMusic)
        while (StepMusicFade()) {}
    ClearView(nBackgroundColor);
}

void FadeUpToWhite(void) { fadeShownPaletteTo(255, 0); }

int32_t RemapPaletteNumber(int32_t p)
{
    // Only the low byte is used under the snake camera or the torch. With the torch lit, p = 0x102
    // gives 3 and p = 0x104 gives 4, but with neither active 0x104 is returned whole.
    const int32_t low = p & 0xFF;
    if (bPaletteGreen) return low == 5 ? 5 : 6;
    if (nTorchState) {
        switch (low) {
        case 2: return 3;
        case 3: return 2;
        case 9: return 10;
        case 10: return 9;
        default: return low;
        }
    }
    return p;
}

// Nonzero while either remap is active.
int32_t IsPaletteRemapped(void) { return bPaletteGreen || nTorchState; }
