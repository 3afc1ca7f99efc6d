// tiles_fuzz.cpp: ART files. The first byte picks how the rest is met: as the numbered ART
// file on disk, as a per-map ART file over a small base set, or as an ART file inside a zip
// container added as the program adds one (tiles kept compressed in memory). Every tile it defines is then made resident;
// the same bytes also go through the single-tile checks.
#include <unistd.h>

#include <vector>

#include "artfile.h"
#include "cache1d.h"
#include "containers.h"
#include "containers_common.h"
#include "fuzz_common.h"
#include "tiles.h"

static constexpr int64_t kCacheBytes = 1 << 20;

// Pixels of resident tiles must lie inside the cache area; ASan does not watch inside it.
static void checkResident(int32_t t)
{
    const int64_t n = int64_t(tileSizes[t].width) * tileSizes[t].height;
    const uintptr_t p = reinterpret_cast<uintptr_t>(tileData[t]);
    if (!p) return;
    if (n <= 0 || p < tileCache.base || p + uint64_t(n) > tileCache.base + uint64_t(tileCache.size)) {
        fprintf(stderr, "tile %d (%dx%d) resident outside the cache\n", t, tileSizes[t].width, tileSizes[t].height);
        abort();
    }
}

static void touchTiles()
{
    for (int32_t t = 0; t < MAXTILES; t++) {
        if (tileSizes[t].width <= 0 && tileSizes[t].height <= 0 && !tileIsInMemory(t)) continue;
        tileAnimOffset(t, 0);
        if (tileLoad(int16_t(t))) {
            checkResident(t);
            const int32_t n = tileSizes[t].width * tileSizes[t].height;
            uint32_t      sum = 0;
            for (int32_t i = 0; i < n; i++) sum += tileData[t][i];
            (void)sum;
        }
        if (int64_t(tileSizes[t].width) * tileSizes[t].height <= (1 << 16)) tileGetCRC32(t);
    }
}

static void removeInputs()
{
    unlink("tiles000.art");
    unlink("fuzzmap_00.art");
    unlink("fuzz.zip");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t mode = fuzz::takeSelector(data, size) % 3;
    removeInputs();

    if (size <= INT32_MAX) artCheckUnitBuffer(data, int32_t(size));
    if (size >= sizeof(ArtHeader)) {
        int32_t first, last;
        artCheckHeaderBuffer(data, &first, &last);
    }

    if (mode == 0) {
        fuzz::writeFile("tiles000.art", data, size);
        loadpics("tiles%03i.art", kCacheBytes);
        touchTiles();
    } else if (mode == 1) {
        static const std::vector<uint8_t> base = writeArtFile(
            {ArtMagic::None, 1, 0, -1, {artTile(4, 8, 1), artTile(16, 16, 2, artAnimWord(3, 0x80, 1, -1, 2)), artTile(2, 2, 3)}});
        fuzz::writeFile("tiles000.art", base.data(), base.size());
        fuzz::writeFile("fuzzmap_00.art", data, size);
        loadpics("tiles%03i.art", kCacheBytes);
        artLoadPerMapArt("fuzzmap.map");
        touchTiles();
        artRestorePerMapTiles();
        touchTiles();
    } else {
        const Bytes zip = ZipWriter().stored("tiles000.art", Bytes(data, data + size)).finish();
        fuzz::writeFile("fuzz.zip", zip.data(), zip.size());
        vfsAddGroupFile("fuzz.zip");
        loadpics("tiles%03i.art", kCacheBytes);
        touchTiles();
    }

    artClearPerMapArt();
    artShutdown();
    for (int32_t t = 0; t < MAXTILES; t++) tileDelete(t);
    fuzz::resetFilesystem();
    return 0;
}
