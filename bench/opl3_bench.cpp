// OPL3 emulation cost: 18 two-operator voices sounding, rendered at 44.1 kHz, reported as the
// fraction of one core spent per second of sound (core_fraction). The baseline beside it is
// a plain floating-point FM loop: 18 carrier-modulator pairs with sinf, at the same rate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "opl3.h"

// 44.1 kHz output rate; kBlock frames of it make a tenth of a second per loop pass, so the
// core_fraction counter below counts kBlock / kRate seconds of sound per iteration.
static constexpr int32_t kRate = 44100;
static constexpr int32_t kBlock = 4410;   // a tenth of a second per iteration

static void keyAllVoices(Opl3Chip *chip)
{
    // For each of the nine channels in one register set, the operator register offsets of its
    // first and second operator.
    static const uint8_t slotOffset[9][2] = {{0, 3}, {1, 4}, {2, 5}, {8, 11}, {9, 12}, {10, 13}, {16, 19}, {17, 20}, {18, 21}};
    // Sets the OPL3 mode bit, so the second register set (0x100 upward) and the output bits
    // written to 0xC0 are in effect.
    opl3WriteRegister(chip, 0x105, 1);
    for (int32_t v = 0; v < 18; v++) {
        // Voices 0 to 8 use register set 0, voices 9 to 17 set 0x100; for example v = 12 gives set
        // 0x100, channel 3, operator offsets 8 and 11.
        uint16_t set = uint16_t((v / 9) << 8);
        int32_t  c = v % 9;
        for (int32_t op = 0; op < 2; op++) {
            uint16_t o = uint16_t(set | slotOffset[c][op]);
            // The first operator gets multiplier 2 and the second 1, like the baseline's modulator
            // at twice the carrier; even voices set bit 0x80 and odd voices bit 0x40.
            opl3WriteRegister(chip, 0x20 + o, uint8_t(0x20 | (op ? 1 : 2) | (v & 1 ? 0x40 : 0x80)));
            opl3WriteRegister(chip, 0x40 + o, op ? 0x00 : 0x18);
            opl3WriteRegister(chip, 0x60 + o, 0xF2);
            opl3WriteRegister(chip, 0x80 + o, 0x24);
            // Waveforms 0 to 3 in turn, so several waveform paths are rendered.
            opl3WriteRegister(chip, 0xE0 + o, uint8_t(v % 4));
        }
        // Stays within 10 bits: v = 17 gives 929, whose low 8 bits go to 0xA0 and top 2 bits to
        // 0xB0.
        int32_t fnum = 300 + 37 * v;
        opl3WriteRegister(chip, set | (0xC0 + c), 0x3A);
        opl3WriteRegister(chip, set | (0xA0 + c), uint8_t(fnum & 0xFF));
        // Written last, since it holds the key-on bit 0x20; for v = 17 it is 0x20 | 5 << 2 | 3 =
        // 0x37.
        opl3WriteRegister(chip, set | (0xB0 + c), uint8_t(0x20 | (3 + v % 3) << 2 | fnum >> 8));
    }
}

static void BM_Opl3EighteenVoices(benchmark::State &state)
{
    auto chip = std::make_unique<Opl3Chip>();
    opl3Reset(chip.get(), kRate);
    keyAllVoices(chip.get());
    std::vector<int16_t> out(size_t(kBlock) * 2);
    for (auto _ : state) {
        opl3RenderBlock(chip.get(), out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    // kIsRate divides the seconds of sound by elapsed time and kInvert turns that into core
    // seconds per second of sound: 10 s rendered in 0.05 s gives 0.005.
    state.counters["core_fraction"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Opl3EighteenVoices)->Unit(benchmark::kMicrosecond);

static void BM_FloatFmBaseline(benchmark::State &state)
{
    float phase[18][2] = {}, inc[18][2];
    for (int32_t v = 0; v < 18; v++) {
        // Carrier at 110 + 13 v Hz (331 Hz for v = 17), modulator at twice that.
        inc[v][0] = float(2 * std::numbers::pi * (110.0 + 13 * v) * 2 / kRate);
        inc[v][1] = float(2 * std::numbers::pi * (110.0 + 13 * v) / kRate);
    }
    std::vector<int16_t> out(size_t(kBlock) * 2);
    for (auto _ : state) {
        for (int32_t i = 0; i < kBlock; i++) {
            float mix = 0;
            for (int32_t v = 0; v < 18; v++) {
                float m = sinf(phase[v][0]);
                mix += sinf(phase[v][1] + 2.0f * m);
                // Wrapping at 2 pi keeps the phase from growing without bound.
                phase[v][0] = fmodf(phase[v][0] + inc[v][0], float(2 * std::numbers::pi));
                phase[v][1] = fmodf(phase[v][1] + inc[v][1], float(2 * std::numbers::pi));
            }
            // With 18 voices each in [-1, 1], |mix| is at most 18, and 18 * 1500 = 27000 stays
            // within int16; both channels get the same value.
            out[size_t(2 * i)] = out[size_t(2 * i + 1)] = int16_t(mix * 1500);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["core_fraction"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FloatFmBaseline)->Unit(benchmark::kMicrosecond);
