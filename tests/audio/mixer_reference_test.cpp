// The mixer against a floating-point model written here: random voices of every source shape,
// random rates, pitches and levels, mixed through the ring as the device would play it.
#include <algorithm>
#include <cmath>
#include <random>

#include "audio_fixture.h"
#include "pcmplay.h"
#include "soundfiles.h"

namespace {

struct RefVoice {
    int32_t  bits, channels, rate, pitch, left, right, vol, volume;
    uint32_t frames, step;
    Bytes    file;
    std::vector<int32_t> l, r;   // sample values as the mix routines read them
};

// Sample values of frame i as 16-bit numbers.
void decode(RefVoice &v, const Bytes &samples)
{
    v.l.resize(v.frames);
    v.r.resize(v.frames);
    for (uint32_t i = 0; i < v.frames; i++) {
        for (int32_t c = 0; c < v.channels; c++) {
            int32_t s;
            if (v.bits == 8)
                s = (int32_t(samples[i * v.channels + c]) - 128) * 256;
            else
                s = int16_t(samples[(i * v.channels + c) * 2] | samples[(i * v.channels + c) * 2 + 1] << 8);
            (c == 0 ? v.l : v.r)[i] = s;
        }
        if (v.channels == 1) v.r[i] = v.l[i];
    }
}

// True when some frame position falls inside the last channels/65536 of the sound, where the
// mixer's end-of-piece margin decides (a rule of the mixer, not of the model).
bool touchesMargin(const RefVoice &v)
{
    const uint64_t len = uint64_t(v.frames) << 16;
    for (uint64_t p = 0; p < len; p += v.step)
        if (p >= len - uint64_t(v.channels)) return true;
    return false;
}

void runRound(uint32_t seed, int32_t outChannels)
{
    // A fresh start for each round, so the voices begin right after the three latency pages.
    ASSERT_EQ(MV_Init(0, 44100, 8, outChannels, nullptr), 0);
    std::mt19937 rng(seed);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const int32_t globalLevel = pick(1, 255);
    MV_SetVolume(globalLevel);
    const double globalVolume = double(globalLevel * 257) / 65536.0;   // the 16.16 value of level x 257

    std::vector<RefVoice> voices(8);
    uint64_t longest = 0;
    for (RefVoice &v : voices) {
        do {
            v.bits = pick(0, 1) ? 16 : 8;
            v.channels = pick(1, 2);
            v.rate = pick(8000, 48000);
            v.pitch = pick(-600, 1200);
            v.frames = uint32_t(pick(40, 3000));
            v.step = MV_StepFor(v.rate, MV_GetPitchScale(v.pitch));
        } while (touchesMargin(v));
        v.vol = pick(0, 255);
        v.left = pick(0, 255);
        v.right = pick(0, 255);
        v.volume = pick(0, 2 * 65536);
        Bytes samples;
        if (v.bits == 16) {
            samples = samples16(pattern16(size_t(v.frames) * v.channels, seed * 31 + uint32_t(&v - voices.data())));
        } else {
            samples = samples8(pattern8(size_t(v.frames) * v.channels, seed * 17 + uint32_t(&v - voices.data())));
        }
        decode(v, samples);
        WavLayout spec;
        spec.bits = v.bits;
        spec.channels = v.channels;
        spec.rate = v.rate;
        v.file = wavFile(spec, samples);
        longest = std::max(longest, ((uint64_t(v.frames) << 16) + v.step - 1) / v.step);
    }
    for (RefVoice &v : voices)
        ASSERT_GT(MV_PlayWAV(v.file.data(), uint32_t(v.file.size()), -1, 0, v.pitch, v.vol, v.left, v.right, 5,
                             v.volume, 0),
                  0);

    const int32_t frames = int32_t(longest) + 2 * MV_MIXFRAMES;
    audioSeamPull(3 * MV_MIXFRAMES);
    const std::vector<int16_t> out = audioSeamPull(frames);

    int64_t worst = 0;
    for (int32_t j = 0; j < frames; j++) {
        for (int32_t c = 0; c < outChannels; c++) {
            // The newest voice is mixed first; every addition saturates.
            double sum = 0;
            for (auto it = voices.rbegin(); it != voices.rend(); ++it) {
                const RefVoice &v = *it;
                const uint64_t pos = uint64_t(j) * v.step;
                if (pos >= (uint64_t(v.frames) << 16)) continue;
                const uint32_t i = uint32_t(pos >> 16);
                double s, level;
                if (outChannels == 1) {
                    s = v.channels == 2 ? std::floor((v.l[i] + v.r[i]) / 2.0) : v.l[i];
                    level = v.vol;
                } else {
                    s = c == 0 ? v.l[i] : v.r[i];
                    level = c == 0 ? v.left : v.right;
                }
                sum += s * (level * 257.0 / 65536.0) * (v.volume / 65536.0) * globalVolume;
                sum = std::clamp(sum, -32768.0, 32767.0);
            }
            const int64_t got = out[size_t(j) * outChannels + c];
            const int64_t diff = std::llabs(got - int64_t(std::floor(sum)));
            worst = std::max(worst, diff);
            ASSERT_LE(diff, 2 * int64_t(voices.size())) << "seed " << seed << " frame " << j << " channel " << c;
        }
    }
    EXPECT_EQ(MV_VoicesPlaying(), 0);
    testing::Test::RecordProperty("worst_lsb_" + std::to_string(seed), int(worst));
}

class MixerReferenceTest : public MixerTest {};

TEST_F(MixerReferenceTest, RandomVoicesIntoStereoMatchTheModel)
{
    start(44100, 2, 8);
    for (uint32_t seed = 1; seed <= 4; seed++) runRound(seed, 2);
}

TEST_F(MixerReferenceTest, RandomVoicesIntoMonoMatchTheModel)
{
    start(44100, 1, 8);
    for (uint32_t seed = 11; seed <= 14; seed++) runRound(seed, 1);
}

}  // namespace
