// Frame presentation: a 426x240 frame into a 1280x720 32-bit surface through the column table
// and row copies, beside a plain reference loop that divides for every pixel, and a memcpy of
// the whole destination as the floor. The conversion paths (/0 one look-up per pixel, /1 the
// 64-byte permutes) are measured one by one; a path the processor lacks is reported skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "divide.h"
#include "softsurface.h"

namespace {

constexpr int32_t kFrameW = 426, kFrameH = 240, kDestW = 1280, kDestH = 720;

void makeSurface()
{
    tableDivideInit();
    softsurfaceInit(kFrameW, kFrameH, kDestW, kDestH);
    uint8_t *frame = softsurfaceGetBuffer();
    for (int32_t i = 0; i < kFrameW * kFrameH; i++) frame[i] = uint8_t(i * 7);
    std::vector<uint8_t> pal(1024);
    for (int32_t i = 0; i < 1024; i++) pal[size_t(i)] = uint8_t(i);
    softsurfaceSetPalette(pal.data(), 0xFF0000, 0xFF00, 0xFF);
}

}  // namespace

// Forces the path of the benchmark's first argument; false (and the run skipped) when the
// processor cannot run it.
static bool usePath(benchmark::State &state, int32_t path)
{
    if (softsurfaceSetPath(path) == path) return true;
    state.SkipWithError("the processor cannot run this conversion path");
    return false;
}

static void BM_BlitOurs(benchmark::State &state)
{
    if (!usePath(state, int32_t(state.range(0)))) return;
    makeSurface();
    std::vector<uint32_t> dest(size_t(kDestW) * kDestH);
    for (auto _ : state) {
        softsurfaceBlit(dest.data(), 32, kDestW * 4, kDestW, kDestH);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dest.size() * 4));
    softsurfaceDestroy();
}
BENCHMARK(BM_BlitOurs)->Arg(SOFTSURFACE_PATH_SCALAR)->Arg(SOFTSURFACE_PATH_VBMI);

static void BM_BlitReferenceLoop(benchmark::State &state)
{
    makeSurface();
    const uint8_t        *frame = softsurfaceGetBuffer();
    std::vector<uint32_t> dest(size_t(kDestW) * kDestH);
    for (auto _ : state) {
        for (int32_t y = 0; y < kDestH; y++) {
            const uint8_t *row = frame + (y * kFrameH / kDestH) * kFrameW;
            for (int32_t x = 0; x < kDestW; x++) dest[size_t(y) * kDestW + size_t(x)] = surfaceLut[row[x * kFrameW / kDestW]];
        }
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dest.size() * 4));
    softsurfaceDestroy();
}
BENCHMARK(BM_BlitReferenceLoop);

static void BM_MemcpyDestination(benchmark::State &state)
{
    std::vector<uint32_t> src(size_t(kDestW) * kDestH, 0x123456), dest(src.size());
    for (auto _ : state) {
        memcpy(dest.data(), src.data(), dest.size() * 4);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dest.size() * 4));
}
BENCHMARK(BM_MemcpyDestination);

// Unscaled presentation (factor 1, 640x480, 1280x720 and 1920x1080; third argument the path):
// ours converts each row straight through the palette look-up; beside it the same rows through
// an identity column table, as the scaled conversion does them, and a memcpy as large as the
// output at each size, the floor.
namespace {

int32_t kSameW, kSameH;

void makeUnscaled(const benchmark::State &state)
{
    kSameW = int32_t(state.range(0)), kSameH = int32_t(state.range(1));
    tableDivideInit();
    softsurfaceInit(kSameW, kSameH, kSameW, kSameH);
    uint8_t *frame = softsurfaceGetBuffer();
    for (int32_t i = 0; i < kSameW * kSameH; i++) frame[i] = uint8_t(i * 7);
    std::vector<uint8_t> pal(1024);
    for (int32_t i = 0; i < 1024; i++) pal[size_t(i)] = uint8_t(i);
    softsurfaceSetPalette(pal.data(), 0xFF0000, 0xFF00, 0xFF);
}

}  // namespace

static void BM_BlitUnscaledOurs(benchmark::State &state)
{
    if (!usePath(state, int32_t(state.range(2)))) return;
    makeUnscaled(state);
    std::vector<uint32_t> dest(size_t(kSameW) * kSameH);
    for (auto _ : state) {
        softsurfaceBlit(dest.data(), 32, kSameW * 4, kSameW, kSameH);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dest.size() * 4));
    softsurfaceDestroy();
}
BENCHMARK(BM_BlitUnscaledOurs)
    ->ArgsProduct({{640}, {480}, {SOFTSURFACE_PATH_SCALAR, SOFTSURFACE_PATH_VBMI}})
    ->ArgsProduct({{1280}, {720}, {SOFTSURFACE_PATH_SCALAR, SOFTSURFACE_PATH_VBMI}})
    ->ArgsProduct({{1920}, {1080}, {SOFTSURFACE_PATH_SCALAR, SOFTSURFACE_PATH_VBMI}});

static void BM_BlitUnscaledColumnTable(benchmark::State &state)
{
    makeUnscaled(state);
    const uint8_t        *frame = softsurfaceGetBuffer();
    std::vector<uint16_t> columns(kSameW);
    for (int32_t c = 0; c < kSameW; c++) columns[size_t(c)] = uint16_t(c);
    std::vector<uint32_t> dest(size_t(kSameW) * kSameH);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSameH; y++) {
            const uint8_t *src = frame + size_t(y) * kSameW;
            uint32_t      *row = dest.data() + size_t(y) * kSameW;
            int32_t        c = 0;
            for (; c + 64 <= kSameW; c += 64) {
#pragma GCC unroll 64
                for (int32_t k = 0; k < 64; k++) row[c + k] = surfaceLut[src[columns[size_t(c + k)]]];
            }
            for (; c < kSameW; c++) row[c] = surfaceLut[src[columns[size_t(c)]]];
        }
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dest.size() * 4));
    softsurfaceDestroy();
}
BENCHMARK(BM_BlitUnscaledColumnTable)->Args({640, 480})->Args({1280, 720});

// The floor of the unscaled conversion: a memcpy as large as its output (4 bytes per pixel).
static void BM_MemcpyUnscaledOutput(benchmark::State &state)
{
    const size_t          pixels = size_t(state.range(0)) * size_t(state.range(1));
    std::vector<uint32_t> src(pixels, 0x123456), dest(pixels);
    for (auto _ : state) {
        memcpy(dest.data(), src.data(), pixels * 4);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels * 4));
}
BENCHMARK(BM_MemcpyUnscaledOutput)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080});
