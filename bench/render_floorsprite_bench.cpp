// Fill rate of floor sprites (rows through the span loops, a power-of-two tile and a 48 x 40
// one through the any-size rows), sloped sprites (columns with a division every 16 pixels)
// and voxel models at 640 x 480 and 1920 x 1080, each per pixel covered, beside a memset of
// the same number of bytes (the baseline). Targets on one core: floor-sprite spans at most
// 1 ns a pixel, sloped sprites at most 2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render_masked.h"
#include "render_pass.h"
#include "render_state.h"
#include "renderkit.h"
#include "voxel.h"
#include "voxelkit.h"
#include "world.h"

namespace {

enum Kind { kFloor, kFloorAnySize, kSloped, kVoxel };

struct Scene {
    RenderKitPalette palette;
    RenderTestTiles tiles;
    std::vector<uint8_t> level;
    Scene()
    {
        renderKitAddTiles(tiles);
        renderKitAddSpriteTiles(tiles);
        // Opaque tiles, so that every pixel the sprite covers is drawn and counted.
        uint8_t *t = tiles.add(30, 48, 40);
        for (int32_t i = 0; i < 48 * 40; ++i) t[i] = uint8_t(16 + i % 200);
        uint8_t *p = tiles.add(31, 64, 64);
        for (int32_t i = 0; i < 64 * 64; ++i) p[i] = uint8_t(16 + (i * 7) % 200);
        level = voxelKitLevel(voxelKitModel(32, 32, 32, [](int32_t x, int32_t y, int32_t z) -> uint8_t {
            int32_t const dx = x - 16, dy = y - 16, dz = z - 16;
            return dx * dx + dy * dy + dz * dz < 256 ? uint8_t(32 + (x + y + z) % 64) : 255;
        }));
        voxelData[3][0] = level.data();
        voxelBytes[3][0] = int32_t(level.size());
        voxelLevelOk[3][0] = voxelCheckLevel(level.data(), int32_t(level.size())) == 0;
        maxViewSprites = kMaxViewSprites;
        sceneVisibility = parallaxVisibility = 512;
    }
};

SpriteRecord sprite(Kind kind)
{
    SpriteRecord s{};
    s.x = 4096, s.y = 4096, s.z = -256;
    s.picnum = kind == kFloorAnySize ? 30 : kind == kVoxel ? 3 : 31;
    s.xscale = s.yscale = 255;
    s.flags = kind == kVoxel ? 0x30 : 0x20;
    s.sectnum = 0;
    if (kind == kSloped) {
        s.clipdist = 0x10;
        s.xoffset = 0, s.yoffset = 2;   // slope 512
        s.z = -1024;
    }
    if (kind == kVoxel) s.z = -2048;
    return s;
}

void drawSprites(benchmark::State &state, Kind kind)
{
    static Scene scene;
    int32_t const w = int32_t(state.range(0)), h = int32_t(state.range(1));
    renderKitBoxRoom(8192, 8192);
    RenderKitFrame frame;
    frame.make(w, h);
    int32_t const ex = kind == kVoxel ? 3300 : 3500, ez = kind == kVoxel ? -3000 : -3000;
    int32_t const horizon = kind == kVoxel ? 100 : 20;
    auto room = [&] { renderDrawSectors(ex, 4096, ez, 0, horizon << 16, 0); };
    auto sprites = [&] {
        viewSpriteCount = 1;
        viewSprites[0] = sprite(kind);
        renderDrawSpritesAndMaskedWalls();
    };
    // The pixels the sprite covers: the frames with and without it differ there (the
    // sprite's colours lie apart from the room's).
    room();
    std::vector<uint8_t> const without = frame.pixels;
    sprites();
    int64_t covered = 0;
    for (size_t i = 0; i < without.size(); ++i) covered += frame.pixels[i] != without[i];
    for (auto _ : state) {
        state.PauseTiming();
        room();
        state.ResumeTiming();
        sprites();
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    frame.release();
    state.counters["pixels"] = double(covered);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * double(covered),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FloorSprite(benchmark::State &state) { drawSprites(state, kFloor); }
void BM_FloorSpriteAnySize(benchmark::State &state) { drawSprites(state, kFloorAnySize); }
void BM_SlopedSprite(benchmark::State &state) { drawSprites(state, kSloped); }
void BM_VoxelModel(benchmark::State &state) { drawSprites(state, kVoxel); }

// The baseline: one byte written per covered pixel of a 640 x 480 frame's worth.
void BM_MemsetBaseline(benchmark::State &state)
{
    std::vector<uint8_t> pixels(size_t(state.range(0) * state.range(1)));
    uint8_t c = 0;
    for (auto _ : state) {
        memset(pixels.data(), c++, pixels.size());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * double(pixels.size()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_FloorSprite)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_FloorSpriteAnySize)->Args({640, 480});
BENCHMARK(BM_SlopedSprite)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_VoxelModel)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_MemsetBaseline)->Args({640, 480});
