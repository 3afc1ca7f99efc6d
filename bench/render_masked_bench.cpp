// Fill rate of the masked quad columns and the translucent column pairs with a
// cache-resident 64 x 64 texture (one texel in eight transparent), beside a plain memset of
// the same bytes (the baseline). Targets on one core: masked quads at most 1 ns a pixel,
// translucent pairs at most 2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "render_loops.h"
#include "render_state.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

// Built once by scene() and shared by every benchmark below, so each one reuses the same frame,
// texture and tables.
struct Scene {
    std::vector<uint8_t> frame = std::vector<uint8_t>(kWidth * kHeight);
    std::vector<uint8_t> texture = std::vector<uint8_t>(64 * 64);
    std::vector<uint8_t> shades = std::vector<uint8_t>(256);
    // 256 * 256 entries.
    std::vector<uint8_t> blend = std::vector<uint8_t>(65536);
    Scene()
    {
        std::mt19937 rng(1);
        // About one texel in eight is 255; the rest are 0 to 254, since % 255 keeps them below it.
        for (uint8_t &t : texture) t = rng() % 8 == 0 ? 255 : uint8_t(rng() % 255);
        for (int32_t c = 0; c < 256; ++c) shades[size_t(c)] = uint8_t(255 - c);
        // Half of each byte of the index summed: i = 0x80FF gives 64 + 127 = 191, never above 254.
        for (size_t i = 0; i < blend.size(); ++i) blend[i] = uint8_t((i >> 9) + (i & 255) / 2);
        // Row stride in bytes for the loops, set before any column is drawn.
        loopBytesPerLine = kWidth;
    }
};

Scene &scene()
{
    static Scene s;
    return s;
}

// The counter is the inverse rate of pixels written, so it reports time per pixel of the 640 x 480
// frame.
void perPixel(benchmark::State &state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight);
    state.counters["ns_per_pixel"] = benchmark::Counter(double(state.iterations()) * kWidth * kHeight,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MaskedColumnQuads(benchmark::State &state)
{
    Scene &s = scene();
    classicSetColumnHeightShift(26, 0);
    for (auto _ : state) {
        // 640 is a multiple of 4, so 160 calls cover every column with no remainder.
        for (int32_t x = 0; x < kWidth; x += 4) {
            // The per-column position, step, texture column and shade table are set in the shared
            // quad arrays before each call.
            for (int j = 0; j < 4; ++j) {
                quadColumnPos[j] = uint32_t(x + j) << 20;
                quadColumnStep[j] = 0x00A00000;
                quadColumnTexture[j] = s.texture.data() + ((x + j) & 63) * 64;
                quadColumnShade[j] = s.shades.data();
            }
            classicDrawMaskedColumnQuad(kHeight, s.frame.data() + x);
        }
        benchmark::DoNotOptimize(s.frame.data());
    }
    perPixel(state);
}
BENCHMARK(BM_MaskedColumnQuads);

void BM_TranslucentColumnPairs(benchmark::State &state)
{
    Scene &s = scene();
    classicSetBlendTable(s.blend.data());
    classicClearBlendReverse();
    classicSetColumnPairState(26, s.shades.data(), s.shades.data());
    for (auto _ : state) {
        // Two columns per call, 320 calls per frame.
        for (int32_t x = 0; x < kWidth; x += 2) {
            spanStepU = 0x00A00000;
            spanStepV = reinterpret_cast<intptr_t>(s.frame.data() + (kHeight - 1) * kWidth + x) + 1;
            // Texture columns are picked by x & 63, so the 64 columns of the texture repeat across
            // the frame.
            classicDrawBlendedColumnPair(uint32_t(x + 1) << 20, 0x00A00000, s.texture.data() + (x & 63) * 64,
                                         s.texture.data() + ((x + 1) & 63) * 64, uint32_t(x) << 20,
                                         s.frame.data() + x);
        }
        benchmark::DoNotOptimize(s.frame.data());
    }
    perPixel(state);
}
BENCHMARK(BM_TranslucentColumnPairs);

void BM_MemsetBaseline(benchmark::State &state)
{
    Scene &s = scene();
    uint8_t colour = 0;
    for (auto _ : state) {
        // Changing the fill value each pass makes each memset write a new value.
        memset(s.frame.data(), colour++, s.frame.size());
        benchmark::DoNotOptimize(s.frame.data());
    }
    perPixel(state);
}
BENCHMARK(BM_MemsetBaseline);

}  // namespace
