// Closest-colour matching per call: the grid search alone, through the cache (repeated
// colours, as in flat image areas, and colours crafted to share one bucket of the cache's
// hash), and a plain weighted scan of all 256 colours as the baseline both are judged against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "palette_closest.h"

namespace {

struct Setup {
    std::vector<uint8_t>  palette = std::vector<uint8_t>(768);
    std::vector<uint32_t> queries;   // anywhere in the colour cube
    std::vector<uint32_t> nearby;    // within a few units of a palette colour, as image pixels mostly are

    Setup()
    {
        std::mt19937 rng(7);
        for (auto &v : palette) v = uint8_t((rng() % 64) << 2);   // 6-bit file colours, shifted
        for (int i = 0; i < 4096; i++) queries.push_back(rng() & 0xFFFFFF);
        for (int i = 0; i < 4096; i++) {
            const uint8_t *c = &palette[(rng() % 256) * 3];
            uint32_t       q = 0;
            for (int k = 0; k < 3; k++) {
                int v = c[k] + int(rng() % 5) - 2;
                q |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * k);
            }
            nearby.push_back(q);
        }
        paletteSetClosestColorWeights(30, 59, 11);
        paletteInitClosestColorCells();
        paletteFillClosestColorGrid(palette.data());
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void BM_FindClosestUncached(benchmark::State &state)
{
    Setup &s = setup();
    const std::vector<uint32_t> &qs = state.range(0) ? s.nearby : s.queries;
    size_t i = 0;
    for (auto _ : state) {
        uint32_t q = qs[i++ & 4095];
        benchmark::DoNotOptimize(paletteFindClosestColor(q & 255, (q >> 8) & 255, q >> 16, 255, nullptr));
    }
}
BENCHMARK(BM_FindClosestUncached)->ArgName("nearPalette")->Arg(0)->Arg(1);

void BM_GetClosestCached(benchmark::State &state)
{
    Setup &s = setup();
    paletteFlushClosestColor();
    // Few distinct colours, so nearly every call is answered from the newest cache entry
    // or a short scan of the ring.
    const int distinct = int(state.range(0));
    size_t    i = 0;
    for (auto _ : state) {
        uint32_t q = s.queries[(i++ / 64) % size_t(distinct)];
        benchmark::DoNotOptimize(paletteGetClosestColor(q & 255, (q >> 8) & 255, q >> 16, 254, nullptr));
    }
}
BENCHMARK(BM_GetClosestCached)->Arg(1)->Arg(16)->Arg(256);

// The worst case a picture can craft: 2046 colours whose keys all fall in one bucket (every colour of that bucket) of the
// cache's hash (the multiplicative hash of the key r | g << 8 | b << 16, top 13 bits), all
// held by the cache, then asked again: the oldest 64 of them (range 0), or all of them in turn
// (range 1). Every answer comes from the cache.
std::vector<uint32_t> collidingKeys(size_t count)
{
    std::vector<uint32_t> keys;
    for (uint32_t key = 0; key < (1u << 24) && keys.size() < count; key++)
        if (((key * 2654435761u) >> 19) == 0x0ABC) keys.push_back(key);
    return keys;
}

void BM_GetClosestCachedOneBucket(benchmark::State &state)
{
    setup();
    static const std::vector<uint32_t> keys = collidingKeys(2047);
    paletteFlushClosestColor();
    for (uint32_t q : keys) paletteGetClosestColor(q & 255, (q >> 8) & 255, q >> 16, 254, nullptr);
    const size_t asked = state.range(0) ? keys.size() : 64;
    size_t       i = 0;
    for (auto _ : state) {
        uint32_t q = keys[i++ % asked];
        benchmark::DoNotOptimize(paletteGetClosestColor(q & 255, (q >> 8) & 255, q >> 16, 254, nullptr));
    }
}
BENCHMARK(BM_GetClosestCachedOneBucket)->ArgName("allKeys")->Arg(0)->Arg(1);

void BM_PlainScanBaseline(benchmark::State &state)
{
    Setup  &s = setup();
    const std::vector<uint32_t> &qs = state.range(0) ? s.nearby : s.queries;
    size_t  i = 0;
    const uint8_t *p = s.palette.data();
    for (auto _ : state) {
        uint32_t q = qs[i++ & 4095];
        int32_t  r = q & 255, g = (q >> 8) & 255, b = q >> 16;
        int32_t  best = INT32_MAX, found = -1;
        for (int32_t m = 0; m < 256; m++) {
            int32_t dr = p[m * 3] - r, dg = p[m * 3 + 1] - g, db = p[m * 3 + 2] - b;
            int32_t d = 30 * dr * dr + 59 * dg * dg + 11 * db * db;
            if (d < best) best = d, found = m;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PlainScanBaseline)->ArgName("nearPalette")->Arg(0)->Arg(1);

} // namespace
