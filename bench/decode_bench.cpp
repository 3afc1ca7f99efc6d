// decode_bench.cpp: one FLAC and one Ogg Vorbis voice (44.1 kHz stereo, looping) decoded and
// mixed by the mixer, as the fraction of one core that a second of sound takes
// ("core_fraction"). Baselines in the same program: the libraries' plain decode of the same
// files (libFLAC's stream decoder, libvorbisfile's ov_read), without a mixer.
#include <benchmark/benchmark.h>

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "decodeplay.h"
#include "driver.h"
#include "flackit.h"
#include "multivoc.h"
#include "vorbiskit.h"

namespace {

constexpr int32_t kRate = 44100;
// Five seconds of sound: 5 * 44100 = 220500 frames.
constexpr uint32_t kFrames = 5 * kRate;

// The mixer's service routine, stored by benchBegin; each benchmark iteration calls it directly to
// mix one page, with no device involved.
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

struct Files {
    std::vector<uint8_t> flac, ogg;
    Files()
    {
        std::vector<int32_t> pcm(size_t(kFrames) * 2);
        std::vector<float> pcmf(pcm.size());
        for (size_t i = 0; i < pcm.size(); i++) {
            // The samples are interleaved, so i / 2 is the frame and i & 1 the channel: the left
            // channel steps 0.02 rad per frame and the right 0.03, plus a 0.1 tone stepping 0.7
            // per sample. The peak stays under 0.6, so x * 32767 fits 16 bits; for example, i = 3
            // is frame 1 on the right channel, 0.5 sin(0.03) + 0.1 sin(2.1).
            const double x = 0.5 * std::sin(double(i / 2) * (0.02 + 0.01 * double(i & 1))) + 0.1 * std::sin(double(i) * 0.7);
            pcm[i] = int32_t(x * 32767);
            pcmf[i] = float(x);
        }
        FlacLayout fs;
        fs.channels = 2;
        fs.blocksize = 4096;
        flac = flacEncode(fs, pcm);
        VorbisLayout vs;
        vs.channels = 2;
        vs.quality = 0.4f;
        ogg = vorbisEncode(vs, pcmf);
    }
};
Files &files()
{
    // Both files are encoded once, on first use, and shared by the voice runs and the library
    // baselines.
    static Files f;
    return f;
}

void runVoice(benchmark::State &state, bool flac)
{
    const std::vector<uint8_t> &f = flac ? files().flac : files().ogg;
    // The loop below relies on MV_Init reaching benchBegin through this row, which leaves the
    // mixer's routine in service.
    const SoundDriverEntry row = {"SDL", noError, noText, benchInit, nothing, benchBegin, nothing, nothing, nothing, 0,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The previous row is kept and put back after the run, so the stub driver does not outlive
    // this benchmark.
    const SoundDriverEntry saved = AudioDriver_SetEntry(ASS_SDL, row);
    MV_Init(ASS_SDL, kRate, 4, 2, nullptr);
    if (flac) MV_PlayFLAC(f.data(), uint32_t(f.size()), 0, -1, 0, 255, 255, 255, MV_MUSIC_PRIORITY, 65536, 0);
    else MV_PlayVorbis(f.data(), uint32_t(f.size()), 0, -1, 0, 255, 255, 255, MV_MUSIC_PRIORITY, 65536, 0);
    int64_t pages = 0;
    for (auto _ : state) {
        service();
        pages++;
    }
    // If the voice stopped, the later pages mixed nothing and the figure would not measure
    // decoding.
    if (MV_VoicesPlaying() != 1) state.SkipWithError("the voice ended");
    MV_Shutdown();
    AudioDriver_SetEntry(ASS_SDL, saved);
    // pages * MV_MIXFRAMES / kRate is the seconds of sound mixed; kIsRate divides that by the
    // measured time, and kInvert turns it into time per second of sound. For example, 10 s of
    // sound in 0.05 s reads 0.005.
    state.counters["core_fraction"] = benchmark::Counter(double(pages * MV_MIXFRAMES) / kRate,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_FlacVoice(benchmark::State &state) { runVoice(state, true); }
void BM_VorbisVoice(benchmark::State &state) { runVoice(state, false); }
BENCHMARK(BM_FlacVoice);
BENCHMARK(BM_VorbisVoice);

// Baseline: libFLAC decoding the whole file into nothing.
struct FlacMem {
    const std::vector<uint8_t> *bytes;
    size_t pos;
};
// The count is cut to what is left; for example, with 1000 bytes left and 4096 asked, 1000 are
// copied and the next call copies 0, which reports the end of the stream.
FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder *, FLAC__byte b[], size_t *n, void *u)
{
    FlacMem *m = static_cast<FlacMem *>(u);
    const size_t left = m->bytes->size() - m->pos;
    if (*n > left) *n = left;
    memcpy(b, m->bytes->data() + m->pos, *n);
    m->pos += *n;
    return *n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}
FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder *, const FLAC__Frame *fr, const FLAC__int32 *const b[], void *)
{
    // Reading the block's last sample on the first channel keeps the decoded output observable.
    benchmark::DoNotOptimize(b[0][fr->header.blocksize - 1]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
// Errors are ignored, so the decode carries on past them.
void flacError(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {}

void BM_LibFlacDecode(benchmark::State &state)
{
    int64_t seconds = 0;
    for (auto _ : state) {
        FlacMem m{&files().flac, 0};
        FLAC__StreamDecoder *d = FLAC__stream_decoder_new();
        // Only the read, write and error callbacks are given, so the decoder reads the bytes front
        // to back.
        FLAC__stream_decoder_init_stream(d, flacRead, nullptr, nullptr, nullptr, nullptr, flacWrite, nullptr, flacError, &m);
        FLAC__stream_decoder_process_until_end_of_stream(d);
        FLAC__stream_decoder_delete(d);
        // kFrames / kRate is exactly 5, so seconds counts the sound decoded, as in runVoice.
        seconds += kFrames / kRate;
    }
    state.counters["core_fraction"] = benchmark::Counter(double(seconds), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibFlacDecode);

struct OggMem {
    const std::vector<uint8_t> *bytes;
    size_t pos;
};
// Works like fread: it copies up to s * n bytes and returns whole elements, and the s check avoids
// dividing by zero.
size_t oggRead(void *p, size_t s, size_t n, void *u)
{
    OggMem *m = static_cast<OggMem *>(u);
    size_t want = s * n, left = m->bytes->size() - m->pos;
    if (want > left) want = left;
    memcpy(p, m->bytes->data() + m->pos, want);
    m->pos += want;
    return s ? want / s : 0;
}

void BM_LibVorbisDecode(benchmark::State &state)
{
    int64_t seconds = 0;
    char buf[4096];
    for (auto _ : state) {
        OggMem m{&files().ogg, 0};
        OggVorbis_File vf;
        // With only a read function, vorbisfile treats the stream as unseekable and reads it in
        // order.
        const ov_callbacks io = {oggRead, nullptr, nullptr, nullptr};
        if (ov_open_callbacks(&m, &vf, nullptr, 0, io) < 0) {
            state.SkipWithError("open failed");
            break;
        }
        // ov_read is asked for little-endian, 2-byte, signed samples; the loop ends on 0 (end of
        // stream) or on a negative error.
        int bs;
        while (ov_read(&vf, buf, sizeof buf, 0, 2, 1, &bs) > 0) benchmark::DoNotOptimize(buf[0]);
        ov_clear(&vf);
        seconds += kFrames / kRate;
    }
    state.counters["core_fraction"] = benchmark::Counter(double(seconds), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibVorbisDecode);

}  // namespace
