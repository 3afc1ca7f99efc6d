// palette_test_util.h: puts the palette tables back to their start-up state between tests,
// and loads a "palette.dat" written into a private folder.
#pragma once
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "log.h"
#include "palette.h"
#include "palette_closest.h"
#include "palette_state.h"
#include "render_state.h"
#include "tempdir.h"
#include "vfs.h"


inline void resetPaletteState()
{
    paletteResetState();
    paletteSetClosestColorWeights(30, 59, 11);
    paletteInitClosestColorCells();
    paletteFillClosestColorGrid(basePalettes[0]);
}

// Runs paletteLoadFromDisk with the working folder set to a folder holding only the given
// "palette.dat" (none when 'present' is false).
inline void loadPaletteDat(const std::vector<uint8_t> &bytes, bool present = true)
{
    TempDir dir;
    if (present) dir.write("palette.dat", bytes);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    paletteLoadFromDisk();
    ASSERT_EQ(chdir(here), 0);
}

inline int32_t weightedDistance(const uint8_t *pal, int32_t m, int32_t r, int32_t g, int32_t b)
{
    const int32_t dr = pal[m * 3] - r, dg = pal[m * 3 + 1] - g, db = pal[m * 3 + 2] - b;
    return 30 * dr * dr + 59 * dg * dg + 11 * db * db;
}

// The plain answer: the lowest eligible index among the nearest colours, -1 when none.
inline int32_t bruteClosest(const uint8_t *pal, int32_t r, int32_t g, int32_t b, int32_t last, const uint8_t *exclude)
{
    int32_t best = -1, bestDist = 0;
    for (int32_t m = 0; m <= last && m < 256; m++) {
        if (exclude && (exclude[m >> 3] & (1 << (m & 7)))) continue;
        int32_t d = weightedDistance(pal, m, r, g, b);
        if (best < 0 || d < bestDist) best = m, bestDist = d;
    }
    return best;
}

// Writes a file into a private folder and opens it through the game filesystem.
inline int32_t openFileWith(const TempDir &dir, const std::vector<uint8_t> &bytes)
{
    dir.write("lookup.dat", bytes);
    char here[4096];
    if (!getcwd(here, sizeof here) || chdir(dir.path().c_str()) != 0) return -1;
    int32_t handle = vfsOpen("lookup.dat", 0);
    if (chdir(here) != 0) return -1;
    return handle;
}
