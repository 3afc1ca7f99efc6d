// def_fuzz.cpp: definition files through the loader: the input is written as the main file and
// loaded over a tile cache, a loaded palette and the small files the statements may name (a
// palette, shade and blend tables, single- and multi-tile ART files, a voxel model, a picture).
// What the statements made is released again after each input.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cache1d.h"
#include "containers_common.h"
#include "def.h"
#include "fuzz_common.h"
#include "localization.h"
#include "palette.h"
#include "palette_closest.h"
#include "palette_state.h"
#include "sky.h"
#include "tiles.h"
#include "tokenizer.h"
#include "voxel.h"

static int32_t noEvents(void) { return 0; }

static void writeBytes(const char *name, const std::vector<uint8_t> &bytes)
{
    fuzz::writeFile(name, bytes.data(), bytes.size());
}

static std::vector<uint8_t> filled(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(seed + i * 7);
    return v;
}

// An ART file of 1x1 tiles firstTile..lastTile.
static std::vector<uint8_t> artFile(int32_t first, int32_t last)
{
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) {
        for (int32_t i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
    };
    put32(1), put32(uint32_t(last - first + 1)), put32(uint32_t(first)), put32(uint32_t(last));
    const int32_t n = last - first + 1;
    for (int32_t i = 0; i < 2 * n; i++) b.push_back(1), b.push_back(0);   // widths, heights
    for (int32_t i = 0; i < n; i++) put32(0);                             // animation words
    for (int32_t i = 0; i < n; i++) b.push_back(uint8_t(i + 1));
    return b;
}

static void prepareOnce()
{
    loadpics("none%03i.art", 1 << 20);
    writeBytes("p.pal", filled(768, 1));
    writeBytes("shades.dat", filled(8192, 2));
    writeBytes("remap.dat", filled(256, 3));
    writeBytes("blend.dat", filled(65536, 4));
    writeBytes("unit.art", artFile(0, 0));
    writeBytes("multi.art", artFile(10, 12));
    std::vector<uint8_t> kvx;
    for (uint8_t b : {4, 0, 0, 0, 1, 2, 3, 4}) kvx.push_back(b);
    kvx.resize(kvx.size() + 768, 5);
    writeBytes("v.kvx", kvx);
    // A 2x2 true-colour TGA with alpha, top row first.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
    for (uint8_t b : {10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 128, 1, 2, 3, 255}) tga.push_back(b);
    writeBytes("pic.tga", tga);
}

static void resetTables()
{
    static const std::vector<uint8_t> palette = filled(768, 9), shades = filled(8192, 2);
    paletteResetState();
    paletteSetClosestColorWeights(30, 59, 11);
    paletteInitClosestColorCells();
    paletteSetBasePal(0, palette.data());
    paletteFillClosestColorGrid(basePalettes[0]);
    numShades = 32;
    paletteSetLookup(0, shades.data());
    paletteLoadedFlags = 3;
}

// A tile already as tileDelete leaves it: deleting it again would change nothing. (Deleting
// all of them each input was a quarter of the target's time.)
static bool tileIsBlank(int32_t t)
{
    const TileAnim &a = tileAnims[t];
    return tileSizes[t].width == 0 && tileSizes[t].height == 0 && tilePicSizes[t] == 0 &&
           tileLocks[t] == CACHE_LOCK_RELEASED && !tileData[t] && !(tileInMemoryBits[t >> 3] >> (t & 7) & 1) &&
           a.frameCount == 0 && a.xOffset == 0 && a.yOffset == 0 && a.speedType == 0 && a.spare == 0 && a.extra == 0 &&
           !tileCompressedData[t] && tileCompressedSizes[t] == 0 && tileVoxels[t] < 0;
}

// Deletes the tiles that are not blank. Runs of tiles are compared with blank runs a table
// at a time first, and only a run that differs is looked at tile by tile: a statement
// touches a few tiles, and looking at all of them one by one was most of the target's time.
static void deleteTouchedTiles()
{
    constexpr int32_t kRun = 256;
    static_assert(MAXTILES % kRun == 0);
    static const std::vector<uint8_t> zeros(kRun * sizeof(void *), 0),
        releasedLocks(kRun, uint8_t(CACHE_LOCK_RELEASED));
    static const std::vector<int16_t> noVoxels(kRun, -1);
    auto same = [](const void *tables, int32_t first, size_t size, const void *blank) {
        return memcmp(static_cast<const uint8_t *>(tables) + size_t(first) * size, blank, kRun * size) == 0;
    };
    for (int32_t first = 0; first < MAXTILES; first += kRun) {
        const bool blank = same(tileSizes, first, sizeof tileSizes[0], zeros.data()) &&
                           same(tilePicSizes, first, 1, zeros.data()) &&
                           same(tileLocks, first, 1, releasedLocks.data()) &&
                           same(tileData, first, sizeof tileData[0], zeros.data()) &&
                           memcmp(&tileInMemoryBits[first >> 3], zeros.data(), kRun / 8) == 0 &&
                           same(tileAnims, first, sizeof tileAnims[0], zeros.data()) &&
                           same(tileCompressedData, first, sizeof tileCompressedData[0], zeros.data()) &&
                           same(tileCompressedSizes, first, sizeof tileCompressedSizes[0], zeros.data()) &&
                           same(tileVoxels.data(), first, sizeof tileVoxels[0], noVoxels.data());
        if (blank) continue;
        for (int32_t t = first; t < first + kRun; t++)
            if (!tileIsBlank(t)) tileDelete(t);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    static const bool prepared = (prepareOnce(), true);
    (void)prepared;
    resetTables();
    defSetEventPump(noEvents);
    fuzz::writeFile("fuzz.def", data, size);
    if (defLoadDefinitions("fuzz.def") != 0) abort();
    for (int32_t i = 1; i < mapInfoCount; i++)
        if (memcmp(mapInfoRecords[i - 1].md4, mapInfoRecords[i].md4, 16) > 0) abort();
    int32_t value;
    if (tokenizerFindSymbol("anything", &value)) abort();   // symbols do not outlive the load

    defShutdown();
    localeReset();
    deleteTouchedTiles();
    for (int32_t v = 0; v < MAXVOXELS; v++)
        for (int32_t m = 0; m < MAXVOXMIPS; m++)
            if (voxelData[v][m]) voxelData[v][m] = nullptr, voxelLocks[v][m] = CACHE_LOCK_RELEASED;
    tileVoxels.fill(-1);
    free(parallaxSkies);
    free(parallaxSkyTiles);
    parallaxSkies = nullptr;
    parallaxSkyTiles = nullptr;
    parallaxSkyCount = 0;
    fuzz::resetFilesystem();
    logMessagesFree();   // the message log keeps every line printed: not across inputs
    return 0;
}
