// SoundFont synthesizer cost with 64 voices sounding, as the time per voice per output sample
// (per_voice_sample; the goal is at most 10 ns). Beside it, in the same run: fluidsynth
// rendering the same bank and notes (reverb and chorus off, linear interpolation) when the
// build found it, and a plain loop of linear interpolation and panning over 64 voices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sf2.h"
#include "sf2file.h"
#include "tempdir.h"

#ifdef DZ_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

static constexpr int32_t kRate = 44100;
static constexpr int32_t kBlock = 4410;   // a tenth of a second per iteration
static constexpr int32_t kVoices = 64;

// Two looping instruments: a plain one and one with the filter, vibrato and a modulation
// envelope on pitch, so both the fixed and the per-block paths are measured.
static Bytes benchBank()
{
    Sf2Kit k;
    int    s = k.addSample("sine", sf2SineData(100, 200), kRate, 69, 0, 20000);
    k.addInstrument("plain", {{sf2Gen(SF2G_SampleModes, 1), sf2Gen(SF2G_SampleID, s)}});
    k.addInstrument("moving", {{sf2Gen(SF2G_SampleModes, 1), sf2Gen(SF2G_InitialFilterFc, 9000),
                                sf2Gen(SF2G_InitialFilterQ, 100), {6, 30}, {24, uint16_t(int16_t(-500))},
                                sf2Gen(SF2G_ModEnvToPitch, 50), sf2Gen(SF2G_SampleID, s)}});
    k.addPreset("plain", 0, 0, {{sf2Gen(SF2G_Instrument, 0)}});
    k.addPreset("moving", 1, 0, {{sf2Gen(SF2G_Instrument, 1)}});
    return sf2File(k);
}

static void setCounters(benchmark::State &state)
{
    const double samples = double(state.iterations()) * kBlock * kVoices;
    // Seconds per voice sample, which the report prints with its own prefix (ns).
    state.counters["per_voice_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

static void BM_Sf2SixtyFourVoices(benchmark::State &state)
{
    Bytes     bank = benchBank();
    Sf2Synth *s = SF2_LoadBankMemory(bank.data(), bank.size());
    for (int32_t c = 0; c < 2; c++) SF2_ChannelSetPresetNumber(s, c, c, 0);
    for (int32_t v = 0; v < kVoices; v++) SF2_ChannelNoteOn(s, v & 1, 30 + v, 1.0f);
    std::vector<float> out(size_t(kBlock) * 2);
    for (auto _ : state) {
        SF2_RenderFloat(s, out.data(), kBlock, 0);
        benchmark::DoNotOptimize(out.data());
    }
    if (SF2_ActiveVoiceCount(s) != kVoices) state.SkipWithError("voices stopped");
    setCounters(state);
    SF2_Close(s);
}
BENCHMARK(BM_Sf2SixtyFourVoices)->Unit(benchmark::kMicrosecond);

#ifdef DZ_HAVE_FLUIDSYNTH
static void quiet(int, const char *, void *) {}

static void BM_FluidsynthSixtyFourVoices(benchmark::State &state)
{
    for (int level = 0; level < LAST_LOG_LEVEL; level++) fluid_set_log_function(level, quiet, nullptr);
    TempDir           dir;
    const std::string path = dir.write("bench.sf2", benchBank());
    fluid_settings_t *st = new_fluid_settings();
    fluid_settings_setnum(st, "synth.sample-rate", kRate);
    fluid_settings_setint(st, "synth.reverb.active", 0);
    fluid_settings_setint(st, "synth.chorus.active", 0);
    fluid_settings_setint(st, "synth.polyphony", 256);
    fluid_settings_setint(st, "synth.cpu-cores", 1);
    fluid_synth_t *s = new_fluid_synth(st);
    fluid_synth_sfload(s, path.c_str(), 1);
    fluid_synth_set_interp_method(s, -1, FLUID_INTERP_LINEAR);
    for (int c = 0; c < 2; c++) fluid_synth_program_change(s, c, c);
    for (int v = 0; v < kVoices; v++) fluid_synth_noteon(s, v & 1, 30 + v, 127);
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
        fluid_synth_write_float(s, kBlock, left.data(), 0, 1, right.data(), 0, 1);
        benchmark::DoNotOptimize(left.data());
    }
    if (fluid_synth_get_active_voice_count(s) != kVoices) state.SkipWithError("voices stopped");
    setCounters(state);
    delete_fluid_synth(s);
    delete_fluid_settings(st);
}
BENCHMARK(BM_FluidsynthSixtyFourVoices)->Unit(benchmark::kMicrosecond);
#endif

static void BM_PlainInterpolationBaseline(benchmark::State &state)
{
    std::vector<float> pool(20001);
    for (size_t i = 0; i < pool.size(); i++) pool[i] = float(std::sin(2 * M_PI * double(i) / 100));
    double pos[kVoices], step[kVoices];
    for (int v = 0; v < kVoices; v++) pos[v] = 0, step[v] = std::exp2((v - 39) / 12.0);
    std::vector<float> out(size_t(kBlock) * 2);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int v = 0; v < kVoices; v++) {
            double p = pos[v];
            for (int i = 0; i < kBlock; i++) {
                const uint32_t j = uint32_t(p);
                const float    a = float(p - j), x = pool[j] * (1 - a) + pool[j + 1] * a;
                out[size_t(2 * i)] += x * 0.7f;
                out[size_t(2 * i + 1)] += x * 0.7f;
                p += step[v];
                if (p >= 20000) p -= 20000;
            }
            pos[v] = p;
        }
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state);
}
BENCHMARK(BM_PlainInterpolationBaseline)->Unit(benchmark::kMicrosecond);
