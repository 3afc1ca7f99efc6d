// Fill rate of the opaque span and the wall column loops with a cache-resident 64 x 64
// texture, beside a plain memset of the same number of bytes (the baseline). Targets on
// one core: the span at most 0.5 ns a pixel, the wall quad at most 0.4 (far and near walls).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "render_loops.h"
#include "render_state.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

struct Scene {
    std::vector<uint8_t> frame = std::vector<uint8_t>(kWidth * kHeight);
    std::vector<uint8_t> texture = std::vector<uint8_t>(64 * 64);
    std::vector<uint8_t> shades = std::vector<uint8_t>(256);
    Scene()
    {
        std::mt19937 rng(1);
        for (uint8_t &t : texture) t = uint8_t(rng());
        for (int32_t c = 0; c < 256; ++c) shades[size_t(c)] = uint8_t(255 - c);
        loopBytesPerLine = kWidth;
    }
};

Scene &scene()
{
    static Scene s;
    return s;
}

void BM_OpaqueSpan(benchmark::State &state)
{
    Scene &s = scene();
    classicSetSpanTexture(6, 6, s.texture.data());
    classicSetSpanShadeBase(s.shades.data());
    spanStepU = 0x00C00000;
    spanStepV = 0x00300000;
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y)
            classicDrawSpan(kWidth - 1, 0, 0, uint32_t(y) << 22, 0, s.frame.data() + y * kWidth + kWidth - 1);
        benchmark::DoNotOptimize(s.frame.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpaqueSpan);

void BM_WallColumns(benchmark::State &state)
{
    Scene &s = scene();
    loopHeightShift = 26;
    for (auto _ : state) {
        for (int32_t x = 0; x < kWidth; ++x)
            classicDrawWallColumn(0x00A00000, s.shades.data(), kHeight - 1, uint32_t(x) << 20,
                                  s.texture.data() + (x & 63) * 64, s.frame.data() + x);
        benchmark::DoNotOptimize(s.frame.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WallColumns);

// A far wall steps 0.625 texels a row; a near one about a twentieth of a texel, which the
// fixed quad draws in blocks of rows (neighbouring columns step a little apart).
void wallColumnQuads(benchmark::State &state, bool general, bool nearWall = false)
{
    classicUseGeneralLoops(general ? 1 : 0);
    Scene &s = scene();
    loopHeightShift = 26;
    for (auto _ : state) {
        for (int32_t x = 0; x < kWidth; x += 4) {
            for (int j = 0; j < 4; ++j) {
                quadColumnPos[j] = uint32_t(x + j) << 20;
                quadColumnStep[j] = nearWall ? 0x00330000 + 0x1000 * j : 0x00A00000;
                quadColumnTexture[j] = s.texture.data() + ((x + j) & 63) * 64;
                quadColumnShade[j] = s.shades.data();
            }
            classicDrawWallColumnQuad(kHeight, s.frame.data() + x);
        }
        benchmark::DoNotOptimize(s.frame.data());
    }
    classicUseGeneralLoops(0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_WallColumnQuads(benchmark::State &state) { wallColumnQuads(state, false); }
// The same through the general instance (shift read at run time).
void BM_WallColumnQuadsGeneral(benchmark::State &state) { wallColumnQuads(state, true); }
void BM_WallColumnQuadsNear(benchmark::State &state) { wallColumnQuads(state, false, true); }
void BM_WallColumnQuadsNearGeneral(benchmark::State &state) { wallColumnQuads(state, true, true); }
BENCHMARK(BM_WallColumnQuads);
BENCHMARK(BM_WallColumnQuadsGeneral);
BENCHMARK(BM_WallColumnQuadsNear);
BENCHMARK(BM_WallColumnQuadsNearGeneral);

void BM_MemsetBaseline(benchmark::State &state)
{
    Scene &s = scene();
    uint8_t colour = 0;
    for (auto _ : state) {
        memset(s.frame.data(), colour++, s.frame.size());
        benchmark::DoNotOptimize(s.frame.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MemsetBaseline);

}  // namespace
