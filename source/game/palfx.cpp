// palfx.cpp: the lookup files and the palette state reset at the start of play.
#include "palfx.h"

#include <SDL_timer.h>
#include <cstring>

#include "events.h"
#include "gameclock.h"
#include "log.h"
#include "palette.h"
#include "palette_output.h"
#include "timer.h"
#include "vfs.h"

int16_t nBackgroundColor;
int16_t nTintMagnitude, nTintDecayDelay;
int32_t nTintRed, nTintGreen, nTintBlue;
int32_t bPaletteGreen;

const char *const kRemapFileNames[12] = {
    "normal.rmp", "nodim.rmp",  "torch.rmp", "notorch.rmp", "brite.rmp",   "redbrite.rmp",
    "grnbrite.rmp", "normal.rmp", "nodim.rmp", "torch.rmp", "notorch.rmp", "brite.rmp",
};

enum { kRemapShades = 64, kRemapBytes = kRemapShades * 256 };

int32_t LoadRemapTables(void)
{
    numShades = kRemapShades;
    static uint8_t table[kRemapBytes];
    for (int32_t i = 0; i < 12; i++) {
        const int32_t handle = vfsOpen(kRemapFileNames[i], 0);
        if (handle < 0) {
            logPrintf("Error reading palette lookup '%s'\n", kRemapFileNames[i]);
            return 0;
        }
        const int32_t got = vfsRead(handle, table, kRemapBytes);
        vfsClose(handle);
        // A short file would leave part of the table unset: the old table stays instead.
        if (got != kRemapBytes) {
            logPrintf("Error reading palette lookup '%s'\n", kRemapFileNames[i]);
            return 0;
        }
        // Table 0 is the one other palette numbers fall back on: it is replaced in place.
        if (i != 0) paletteFreeLookup(i);
        paletteSetLookup(i, table);
    }
    bPaletteGreen = 0;
    return 1;
}

void FindDarkestColor(int32_t palette)
{
    const uint8_t *pal = basePalettes[palette];
    if (!pal) return;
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
    nTintMagnitude = nTintDecayDelay = 0;
    nTintRed = nTintGreen = nTintBlue = 0;
}

void WaitTics(int32_t n)
{
    const int32_t start = timerTickCount;
    while (timerTickCount - start < n) {
        handleEvents();
        if (timerTickCount - start < n) SDL_Delay(1);
    }
}

void MaybeWaitTics(int32_t n)
{
    if (bTimerInstalled) WaitTics(n);
}
