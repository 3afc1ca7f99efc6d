// Fill rate of screen tiles drawn over a 640 x 480 frame, beside a plain memset of the
// same bytes (the baseline): the fast path (upright, opaque, the four-column wall loops),
// the general path (a slightly turned tile, the per-column loops) and a translucent tile.
// Targets on one core: fast at most 0.9 ns a pixel, general 1.5, translucent 2.5.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine.h"
#include "palette.h"
#include "render_loops.h"
#include "render_screentile.h"
#include "render_state.h"
#include "render_view.h"
#include "tiles.h"
#include "video.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kTile = 100;

struct Scene {
    std::vector<uint8_t> frame = std::vector<uint8_t>(kWidth * kHeight);
    std::vector<uint8_t> texture = std::vector<uint8_t>(256 * 256);
    std::vector<uint8_t> shades = std::vector<uint8_t>(2 * 256);
    std::vector<uint8_t> blend = std::vector<uint8_t>(65536);
    Scene()
    {
        engineBuildTables();   // the sine table
        std::mt19937 rng(1);
        for (uint8_t &t : texture) t = uint8_t(rng() % 255);
        for (uint8_t &b : blend) b = uint8_t(rng());
        for (int32_t c = 0; c < 256; ++c) shades[size_t(c)] = uint8_t(255 - c);
        xdim = xres = kWidth, ydim = yres = kHeight, bpp = 8;
        renderAllocateBuffers();
        renderMakeRowOffsets(kWidth, kHeight);
        renderSetViewWindow(0, 0, kWidth - 1, kHeight - 1);
        renderSetViewAspect(65536, 65536);
        renderTargetIsTile = 1;
        frameBuffer = frame.data();
        bytesPerLine = kWidth;
        numShades = 1;
        palookup[0] = shades.data();
        blendtable[0] = blend.data();
        curBlendTable = -1;   // selected afresh on first use
        tileSizes[kTile] = {256, 256};
        tileData[kTile] = texture.data();
        tileLocks[kTile] = 200;
    }
};

Scene &scene()
{
    static Scene s;
    return s;
}

// A 256 x 256 tile zoomed to cover the frame (raw screen, so no aspect).
void drawTile(benchmark::State &state, int16_t angle, int32_t flags, int32_t zoom)
{
    Scene &s = scene();
    for (auto _ : state) {
        classicDrawScreenTile(320 << 16, 240 << 16, zoom, angle, kTile, 0, 0, flags | 0x8, 0, 0, 0, 0, kWidth - 1,
                              kHeight - 1);
        benchmark::DoNotOptimize(s.frame.data());
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScreenTileFast(benchmark::State &state) { drawTile(state, 0, 0x40, 3 * 65536); }
BENCHMARK(BM_ScreenTileFast);

void BM_ScreenTileGeneral(benchmark::State &state) { drawTile(state, 20, 0x40, 4 * 65536); }
BENCHMARK(BM_ScreenTileGeneral);

void BM_ScreenTileTranslucent(benchmark::State &state) { drawTile(state, 0, 0x1, 3 * 65536); }
BENCHMARK(BM_ScreenTileTranslucent);

void BM_Memset(benchmark::State &state)
{
    Scene &s = scene();
    for (auto _ : state) {
        memset(s.frame.data(), int(state.iterations() & 255), s.frame.size());
        benchmark::DoNotOptimize(s.frame.data());
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Memset);

}  // namespace
