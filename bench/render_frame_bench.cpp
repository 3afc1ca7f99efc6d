// Frames per second of the 3D pass for a box room and a 200-room maze at three sizes,
// and the maze with 256 sprites and a few grates (the masked pass too), beside one memset
// of the whole frame (the ratio of the two is the figure to watch). The box room and the
// maze are also drawn through the general loop instances: the fixed-shape instances' target
// is 1.6 times their frame rate at 1920 x 1080.
#include <benchmark/benchmark.h>

#include <cstring>

#include "render_loops.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_state.h"
#include "renderkit.h"

namespace {

void drawFrames(benchmark::State &state, bool maze, int32_t spriteCount = 0, bool general = false)
{
    classicUseGeneralLoops(general ? 1 : 0);
    int32_t const w = int32_t(state.range(0)), h = int32_t(state.range(1));
    RenderKitPalette palette;
    RenderTestTiles tiles;
    renderKitAddTiles(tiles);
    renderKitAddSpriteTiles(tiles);
    if (maze) renderKitMaze(20, 10, 1);
    else renderKitBoxRoom();
    if (spriteCount) renderKitAddSprites(spriteCount, 1);
    maxViewSprites = kMaxViewSprites;
    sceneVisibility = parallaxVisibility = 512;
    RenderKitFrame frame;
    frame.make(w, h);
    int32_t angle = 0;
    for (auto _ : state) {
        renderDrawSectors(maze ? 500 : 1000, maze ? 500 : 2000, maze ? -4000 : -8000, angle << 16, 100 << 16, -1);
        if (spriteCount) renderDrawSpritesAndMaskedWalls();
        angle = (angle + 7) & 2047;
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    frame.release();
    classicUseGeneralLoops(0);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderBoxRoom(benchmark::State &state) { drawFrames(state, false); }
void BM_RenderMaze200(benchmark::State &state) { drawFrames(state, true); }
void BM_RenderMaze256Sprites(benchmark::State &state) { drawFrames(state, true, 256); }
// The baselines of the fixed-shape loops: the same frames through the general instances.
void BM_RenderBoxRoomGeneral(benchmark::State &state) { drawFrames(state, false, 0, true); }
void BM_RenderMaze200General(benchmark::State &state) { drawFrames(state, true, 0, true); }

void BM_MemsetFrame(benchmark::State &state)
{
    std::vector<uint8_t> pixels(size_t(state.range(0) * state.range(1)));
    uint8_t c = 0;
    for (auto _ : state) {
        memset(pixels.data(), c++, pixels.size());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

#define SIZES Args({320, 200})->Args({640, 480})->Args({1920, 1080})
BENCHMARK(BM_RenderBoxRoom)->SIZES;
BENCHMARK(BM_RenderMaze200)->SIZES;
BENCHMARK(BM_RenderMaze256Sprites)->SIZES;
BENCHMARK(BM_RenderBoxRoomGeneral)->SIZES;
BENCHMARK(BM_RenderMaze200General)->SIZES;
BENCHMARK(BM_MemsetFrame)->SIZES;
