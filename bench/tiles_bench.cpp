// Tile loading from a 1024-tile ART file, against reading the same bytes with plain reads
// (the baseline; the target is within 3x of it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "artfile.h"
#include "capture.h"
#include "tempdir.h"
#include "tiles.h"
#include "vfs.h"

namespace {

constexpr int32_t kTiles = 1024;
constexpr int32_t kCacheBytes = 64 << 20;

struct ArtSet {
    TempDir     dir;
    std::string path;
    ArtSet()
    {
        ArtFileLayout art;
        for (int32_t i = 0; i < kTiles; i++) art.tiles.push_back(artTile(64, 64, uint8_t(i)));
        path = dir.write("tiles000.art", writeArtFile(art));
        captureStdout([&] {
            vfsAddSearchPath(dir.path().c_str(), 0);
            loadpics("tiles%03i.art", kCacheBytes);
        });
    }
};

void dropResident(void)
{
    for (int32_t t = 0; t < kTiles; t++) {
        tileLocks[t] = 1;
        tileData[t] = nullptr;
    }
}

// The cache hands out its area front to back before it reuses any of it, so the first
// passes over a fresh area pay the kernel's first touch of every page. The figures are for
// the steady state: every page of the area has been written once before timing.
void touchWholeCache(void)
{
    for (int32_t pass = 0; pass <= int32_t(kCacheBytes / (int64_t(kTiles) * 64 * 64)); pass++) {
        dropResident();
        for (int32_t t = 0; t < kTiles; t++) tileLoad(int16_t(t));
    }
}

ArtSet &artSet()
{
    static ArtSet set;
    static bool warm = (touchWholeCache(), true);
    (void)warm;
    return set;
}

void BM_TileLoadFromArtFile(benchmark::State &state)
{
    artSet();
    for (auto _ : state) {
        state.PauseTiming();
        dropResident();
        state.ResumeTiming();
        for (int32_t t = 0; t < kTiles; t++) benchmark::DoNotOptimize(tileLoad(int16_t(t)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTiles * 64 * 64);
}
BENCHMARK(BM_TileLoadFromArtFile);

// The same amount of pixels from a tile kept LZ4-compressed in memory.
void BM_TileLoadFromMemory(benchmark::State &state)
{
    artSet();
    const int32_t        tile = MAXARTTILES;
    std::vector<uint8_t> pixels = artPixels(64, 64, 1);
    tileSetSize(tile, 64, 64);
    tileSetData(tile, 64 * 64, pixels.data());
    for (auto _ : state) {
        for (int32_t i = 0; i < kTiles; i++) {
            tileData[tile] = nullptr;
            tileLocks[tile] = 1;
            benchmark::DoNotOptimize(tileLoad(int16_t(tile)));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTiles * 64 * 64);
}
BENCHMARK(BM_TileLoadFromMemory);

// The baseline: the same pixels read tile by tile with plain reads into one buffer.
void BM_PlainReads(benchmark::State &state)
{
    const std::string   &path = artSet().path;
    std::vector<uint8_t> buffer(64 * 64);
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        lseek(fd, 16 + 8 * kTiles, SEEK_SET);
        for (int32_t t = 0; t < kTiles; t++) benchmark::DoNotOptimize(read(fd, buffer.data(), buffer.size()));
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTiles * 64 * 64);
}
BENCHMARK(BM_PlainReads);

}  // namespace
