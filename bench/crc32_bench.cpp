// CRC-32 throughput on 1 MiB: ours (slice-by-4) beside zlib's, the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>
#include <zlib.h>

#include "crc32.h"

// Built once on the first call by a static local's initialiser and shared by both benchmarks, so
// each one hashes the same bytes; seed 1 makes the content the same on every run.
static const std::vector<uint8_t> &megabyte()
{
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(1 << 20);
        std::mt19937 rng(1);
        for (uint8_t &b : d) b = uint8_t(rng());
        return d;
    }();
    return data;
}

static void BM_Crc32Ours(benchmark::State &state)
{
    // crc32Init runs before the timed loop, so whatever setup it does stays out of the
    // measurement.
    crc32Init();
    const std::vector<uint8_t> &data = megabyte();
    for (auto _ : state) benchmark::DoNotOptimize(crc32Update(data.data(), data.size(), 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Crc32Ours);

static void BM_Crc32Zlib(benchmark::State &state)
{
    const std::vector<uint8_t> &data = megabyte();
    // Both sides start from 0, and zlib takes a uInt length, which holds 1 << 20.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Crc32Zlib);
