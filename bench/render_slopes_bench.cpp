// Sloped planes and parallax skies by the frame: a box room whose ceiling and floor are
// sloped (fixed-point and floating-point paths), the same room with a sky for a ceiling,
// and the room with flat planes, each as ns per frame pixel, beside a memset of the frame.
// Targets: sloped planes at most 1.5 ns a pixel; sky columns at wall-column speed.
#include <benchmark/benchmark.h>

#include <cstring>

#include "framelimit.h"
#include "render_pass.h"
#include "render_sky.h"
#include "render_state.h"
#include "renderkit.h"
#include "world.h"

namespace {

constexpr int32_t kW = 640, kH = 480;

enum Kind { kFlat, kSlopedFixed, kSlopedFloat, kSky };

void drawRoom(benchmark::State &state, Kind kind)
{
    RenderKitPalette palette;
    RenderTestTiles tiles;
    renderKitAddTiles(tiles);
    renderKitBoxRoom(16384, 16384);
    if (kind == kSlopedFixed || kind == kSlopedFloat) {
        sectors[0].floorflags = 2, sectors[0].floorslope = 800;
        sectors[0].ceilingflags = 2, sectors[0].ceilingslope = -600;
    }
    if (kind == kSky) sectors[0].ceilingflags = 1;
    r_fpgrouscan = kind == kSlopedFloat;
    skyProjection = 2;
    sceneVisibility = parallaxVisibility = 512;
    RenderKitFrame frame;
    frame.make(kW, kH);
    int32_t angle = 0;
    for (auto _ : state) {
        renderDrawSectors(8192, 8192, -8000, angle << 16, 100 << 16, -1);
        angle = (angle + 7) & 2047;
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    frame.release();
    r_fpgrouscan = 1;
    skyProjection = 0;
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * kW * kH,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FlatRoom(benchmark::State &state) { drawRoom(state, kFlat); }
void BM_SlopedRoomFixed(benchmark::State &state) { drawRoom(state, kSlopedFixed); }
void BM_SlopedRoomFloat(benchmark::State &state) { drawRoom(state, kSlopedFloat); }
void BM_SkyRoom(benchmark::State &state) { drawRoom(state, kSky); }

void BM_MemsetFrame(benchmark::State &state)
{
    std::vector<uint8_t> pixels(size_t(kW) * kH);
    uint8_t c = 0;
    for (auto _ : state) {
        memset(pixels.data(), c++, pixels.size());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * kW * kH,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_FlatRoom);
BENCHMARK(BM_SlopedRoomFixed);
BENCHMARK(BM_SlopedRoomFloat);
BENCHMARK(BM_SkyRoom);
BENCHMARK(BM_MemsetFrame);
