// mixer_bench.cpp: the mixer's cost with 32 voices at 44.1 kHz stereo, as the fraction of one
// core that a second of sound takes ("core_fraction", shown as CPU seconds per second of sound:
// 5ms reads 0.005 of a core; the goal is below 0.01). Baselines in the
// same program: a plain floating-point mixing loop over the same voices (no resampling, no
// ramps), and SDL's own SDL_MixAudioFormat adding 32 ready-made buffers. SDL_mixer is not
// compared: it mixes only inside its own device callback, with no call that mixes a page.
// Looped music: the longest service of one page in CPU time ("worst_page_ms", and the 99.9th
// percentile "p999_page_ms") for a music voice whose loop tags give a loop of 1, 64 or 4096
// frames, against the same file looping whole (loop 0); and a damaged looping FLAC file.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <time.h>
#include <vector>

#include "decodeplay.h"
#include "driver.h"
#include "flackit.h"
#include "log.h"
#include "multivoc.h"
#include "pcmplay.h"
#include "vorbiskit.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kVoices = 32;

// A driver row without a device: the benchmark runs the service routine itself.
void (*service)(void);
int32_t benchInit(int32_t *, int32_t *, void *) { return 0; }
int32_t benchBegin(uint8_t *, int32_t, int32_t, void (*routine)(void))
{
    service = routine;
    return 0;
}
void nothing(void) {}
int32_t noError(void) { return 0; }
const char *noText(int32_t) { return ""; }

std::vector<uint8_t> wav(int32_t channels, int32_t bits, int32_t rate, int32_t frames, uint32_t seed)
{
    std::vector<uint8_t> w;
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; i++) w.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t bytes = uint32_t(frames * channels * bits / 8);
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    le(36 + bytes, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(16, 4);
    le(1, 2);
    le(uint32_t(channels), 2);
    le(uint32_t(rate), 4);
    le(uint32_t(rate * channels * bits / 8), 4);
    le(uint32_t(channels * bits / 8), 2);
    le(uint32_t(bits), 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    le(bytes, 4);
    uint32_t x = seed;
    for (uint32_t i = 0; i < bytes; i++) {
        x = x * 1664525u + 1013904223u;
        w.push_back(uint8_t(x >> 24));
    }
    return w;
}

struct Sounds {
    std::vector<std::vector<uint8_t>> files;
    Sounds()
    {
        // The game's effects are mostly 8-bit mono at 11 or 22 kHz; music and some effects are
        // 16-bit stereo.
        for (int32_t i = 0; i < kVoices; i++) {
            const bool big = i % 4 == 0;
            files.push_back(wav(big ? 2 : 1, big ? 16 : 8, big ? 44100 : (i % 2 ? 22050 : 11025), 20000, uint32_t(i)));
        }
    }
};

void BM_Mixer32Voices(benchmark::State &state)
{
    static Sounds sounds;
    const SoundDriverEntry row = {"SDL", noError, noText, benchInit, nothing, benchBegin, nothing, nothing, nothing, 0,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const SoundDriverEntry saved = AudioDriver_SetEntry(ASS_SDL, row);
    MV_Init(ASS_SDL, kRate, kVoices, 2, nullptr);
    MV_SetVolume(200);
    for (int32_t i = 0; i < kVoices; i++) {
        const auto &f = sounds.files[size_t(i)];
        MV_PlayWAV(f.data(), uint32_t(f.size()), 0, 0, (i % 7 - 3) * 100, 255, 40 + i * 6, 255 - i * 6, 1, 60000, 0);
    }
    int64_t pages = 0;
    for (auto _ : state) {
        service();
        pages++;
    }
    if (MV_VoicesPlaying() != kVoices) state.SkipWithError("voices ended");
    MV_Shutdown();
    AudioDriver_SetEntry(ASS_SDL, saved);
    state.counters["core_fraction"] = benchmark::Counter(double(pages * MV_MIXFRAMES) / kRate,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mixer32Voices);

// --- looped music -------------------------------------------------------------------------------

constexpr uint32_t kMusicFrames = 3 * kRate;
constexpr uint32_t kLoopStart = kRate;
enum MusicFormat { kFlac, kVorbis, kDamagedFlac };

// Three seconds of stereo music, with the loop comments of a loop of the given length at one
// second (none for 0). The damaged FLAC file's header claims twice the frames it holds and its
// loop starts past them, so the seek at its end fails.
const std::vector<uint8_t> &musicFile(int32_t format, int32_t loopFrames)
{
    static std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> made;
    std::vector<uint8_t> &f = made[{format, loopFrames}];
    if (!f.empty()) return f;
    std::vector<int32_t> pcm(size_t(kMusicFrames) * 2);
    std::vector<float> pcmf(pcm.size());
    for (size_t i = 0; i < pcm.size(); i++) {
        const double x = 0.5 * std::sin(double(i / 2) * (0.02 + 0.01 * double(i & 1))) + 0.1 * std::sin(double(i) * 0.7);
        pcm[i] = int32_t(x * 32767);
        pcmf[i] = float(x);
    }
    std::vector<std::string> comments;
    if (loopFrames > 0) comments = {"LOOP_START=" + std::to_string(kLoopStart), "LOOP_LENGTH=" + std::to_string(loopFrames)};
    if (format == kDamagedFlac) comments = {"LOOP_START=" + std::to_string(kMusicFrames + kLoopStart)};
    if (format == kVorbis) {
        VorbisLayout vs;
        vs.channels = 2;
        vs.quality = 0.4f;
        vs.comments = comments;
        f = vorbisEncode(vs, pcmf);
    } else {
        FlacLayout fs;
        fs.channels = 2;
        fs.blocksize = 4096;
        fs.comments = comments;
        f = flacEncode(fs, pcm);
        if (format == kDamagedFlac) flacClaimTotalFrames(f, 2 * uint64_t(kMusicFrames));
    }
    return f;
}

int32_t quiet(const char *, ...) { return 0; }

// This thread's CPU time in milliseconds: a page's cost without the time the machine gives to
// other work.
double threadMs(void)
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_LoopedMusicWorstPage(benchmark::State &state)
{
    const int32_t format = int32_t(state.range(0)), loopFrames = int32_t(state.range(1));
    const std::vector<uint8_t> &f = musicFile(format, loopFrames);
    const SoundDriverEntry row = {"SDL", noError, noText, benchInit, nothing, benchBegin, nothing, nothing, nothing, 0,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const SoundDriverEntry saved = AudioDriver_SetEntry(ASS_SDL, row);
    MV_Init(ASS_SDL, kRate, 4, 2, nullptr);
    MV_SetPrintf(quiet);   // the damaged file reports its failing seek on every pass
    // The caller's loop flag: the baseline loops the whole file, the tags a loop inside it.
    auto play = [&] {
        const MV_DecodedPlayer player = format == kVorbis ? MV_PlayVorbis : MV_PlayFLAC;
        return player(f.data(), uint32_t(f.size()), 0, -1, 0, 255, 255, 255, MV_MUSIC_PRIORITY, 65536, 0);
    };
    if (play() <= 0) state.SkipWithError("the file does not play");
    for (int32_t i = 0; i < 8; i++) service();   // past the decoder's start
    std::vector<double> times, ends;
    times.reserve(1 << 20);
    int64_t pages = 0, restarts = 0;
    for (auto _ : state) {
        const double t0 = threadMs();
        service();
        times.push_back(threadMs() - t0);
        pages++;
        if (MV_VoicesPlaying() == 0) {   // only the damaged file ends
            state.PauseTiming();
            ends.push_back(times.back());
            play();
            restarts++;
            state.ResumeTiming();
        }
    }
    MV_SetPrintf(logPrintf);
    MV_Shutdown();
    AudioDriver_SetEntry(ASS_SDL, saved);
    // The worst page, and the page that 99.9% of pages stay under (the worst alone also
    // catches what the machine does to any one page).
    std::sort(times.begin(), times.end());
    state.counters["worst_page_ms"] = times.empty() ? 0 : times.back();
    state.counters["p999_page_ms"] = times.empty() ? 0 : times[times.size() * 999 / 1000];
    // The damaged file: the typical page on which its loop seek fails.
    std::sort(ends.begin(), ends.end());
    if (!ends.empty()) state.counters["end_page_ms"] = ends[ends.size() / 2];
    state.counters["restarts"] = double(restarts);
    state.counters["core_fraction"] = benchmark::Counter(double(pages * MV_MIXFRAMES) / kRate,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoopedMusicWorstPage)
    ->ArgNames({"format", "loop"})
    ->ArgsProduct({{kFlac, kVorbis}, {0, 1, 64, 4096}})
    ->Args({kDamagedFlac, 0});

// Baseline: the same 32 voices already at the output rate, mixed with floats and clamped.
void BM_FloatLoop32Voices(benchmark::State &state)
{
    std::vector<std::vector<int16_t>> sources(kVoices, std::vector<int16_t>(2 * 8192));
    for (int32_t v = 0; v < kVoices; v++)
        for (size_t i = 0; i < sources[size_t(v)].size(); i++) sources[size_t(v)][i] = int16_t((i * 97 + v * 13) * 31);
    std::vector<float> gains(kVoices);
    for (int32_t v = 0; v < kVoices; v++) gains[size_t(v)] = 0.3f + 0.02f * float(v);
    std::vector<float> acc(2 * MV_MIXFRAMES);
    std::vector<int16_t> out(2 * MV_MIXFRAMES);
    size_t at = 0;
    int64_t pages = 0;
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int32_t v = 0; v < kVoices; v++) {
            const int16_t *src = sources[size_t(v)].data() + at;
            const float g = gains[size_t(v)];
            for (int32_t i = 0; i < 2 * MV_MIXFRAMES; i++) acc[size_t(i)] += float(src[i]) * g;
        }
        for (int32_t i = 0; i < 2 * MV_MIXFRAMES; i++)
            out[size_t(i)] = int16_t(std::clamp(acc[size_t(i)], -32768.0f, 32767.0f));
        benchmark::DoNotOptimize(out.data());
        at = (at + 2 * MV_MIXFRAMES) % (2 * 8192 - 2 * MV_MIXFRAMES);
        pages++;
    }
    state.counters["core_fraction"] = benchmark::Counter(double(pages * MV_MIXFRAMES) / kRate,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FloatLoop32Voices);

// Baseline: SDL2's SDL_MixAudioFormat adding 32 ready-made stereo pages.
void BM_SDLMixAudio32Voices(benchmark::State &state)
{
    std::vector<std::vector<int16_t>> sources(kVoices, std::vector<int16_t>(2 * MV_MIXFRAMES));
    for (int32_t v = 0; v < kVoices; v++)
        for (size_t i = 0; i < sources[size_t(v)].size(); i++) sources[size_t(v)][i] = int16_t((i * 97 + v * 13) * 31);
    std::vector<int16_t> out(2 * MV_MIXFRAMES);
    int64_t pages = 0;
    for (auto _ : state) {
        memset(out.data(), 0, out.size() * 2);
        for (int32_t v = 0; v < kVoices; v++)
            SDL_MixAudioFormat(reinterpret_cast<Uint8 *>(out.data()),
                               reinterpret_cast<const Uint8 *>(sources[size_t(v)].data()), AUDIO_S16LSB,
                               Uint32(out.size() * 2), 40 + v * 2);
        benchmark::DoNotOptimize(out.data());
        pages++;
    }
    state.counters["core_fraction"] = benchmark::Counter(double(pages * MV_MIXFRAMES) / kRate,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SDLMixAudio32Voices);

}  // namespace
