// The mixing service: effective levels, saturation, sample shapes, the music voice, ramps,
// reverb, page geometry, and pieces that end early, are empty or step oddly.
#include <cmath>
#include <random>

#include "audio_fixture.h"
#include "pcmplay.h"
#include "soundfiles.h"

namespace {

// Each play builds a WAV image and stores it in files, so the pointer handed to MV_PlayWAV stays
// valid for the rest of the test.
class ServiceTest : public MixerTest {
protected:
    std::vector<Bytes> files;   // alive while their voices play

    int32_t playWav(const WavLayout &spec, const Bytes &samples, int32_t left = 255, int32_t right = 255,
                    int32_t priority = 1, int32_t loop = -1)
    {
        files.push_back(wavFile(spec, samples));
        const Bytes &f = files.back();
        // Pitch is 0, the voice level is 255, the volume is 65536 (1.0 in 16.16) and the callback
        // value is 7, which the done-call checks expect.
        return MV_PlayWAV(f.data(), uint32_t(f.size()), loop, 0, 0, 255, left, right, priority, 65536, 7);
    }
    static WavLayout spec(int32_t bits, int32_t channels, int32_t rate = 44100)
    {
        WavLayout s;
        s.bits = bits;
        s.channels = channels;
        s.rate = rate;
        return s;
    }
};

TEST_F(ServiceTest, FullLevelsAddTheSampleTimesTheEffectiveLevel)
{
    start(44100, 2, 8);
    MV_SetVolume(255);
    const std::vector<int16_t> s = {32767, -32768, 1, -1, 0, 12345, -12345, 2};
    ASSERT_GT(playWav(spec(16, 1), samples16(s)), 0);
    const std::vector<int16_t> out = pullAfterLatency(int32_t(s.size()) + 4);
    for (size_t i = 0; i < s.size(); i++) {
        // Level 255 and global 255 each scale by 65535/65536, giving about 65534/65536 overall;
        // 32767 gives floor(32766.00003) = 32766 and -32768 gives -32767.
        const int32_t want = int32_t(std::floor(s[i] * 65534.0 / 65536.0));
        EXPECT_EQ(out[2 * i], want) << i;
        EXPECT_EQ(out[2 * i + 1], want) << i;
    }
    // Only the left channel of the four frames past the end is checked.
    for (size_t i = s.size(); i < s.size() + 4; i++) EXPECT_EQ(out[2 * i], 0) << "after the end, frame " << i;
    EXPECT_EQ(doneCalls(), (std::vector<uint32_t>{7}));
}

TEST_F(ServiceTest, VoicesSaturateInsteadOfWrapping)
{
    start(44100, 2, 8);
    MV_SetVolume(255);
    ASSERT_GT(playWav(spec(16, 1), samples16({32767, -32768, 30000})), 0);
    ASSERT_GT(playWav(spec(16, 1), samples16({32767, -32768, -30000})), 0);
    const std::vector<int16_t> out = pullAfterLatency(3);
    // 32767 scales to 32766 in each voice, and 32766 + 32766 is held at 32767.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], -32768);
    EXPECT_EQ(out[4], 29999 - 30000);   // each voice's share is floored on its own
}

TEST_F(ServiceTest, SampleShapes)
{
    struct Case {
        int32_t bits, channels, outChannels;
        Bytes samples;
        std::vector<int32_t> want;   // one frame of output, before the level
    };
    // 8-bit samples are unsigned around 128 and scaled by 256, so 255 gives 127 * 256 = 32512.
    // Mono output from stereo takes the floored average: (-32768 + 32512) / 2 = -128, and (-1001 -
    // 2000) >> 1 = -1501.
    const Case cases[] = {
        {8, 1, 2, {128}, {0, 0}},
        {8, 1, 2, {0}, {-32768, -32768}},
        {8, 1, 1, {255}, {32512}},
        {8, 2, 2, {0, 255}, {-32768, 32512}},
        {8, 2, 1, {0, 255}, {(0 + 255 - 256) * 128}},
        {16, 2, 2, samples16({-1000, 2000}), {-1000, 2000}},
        {16, 2, 1, samples16({-1001, 2000}), {(-1001 + 2000) >> 1}},
        {16, 2, 1, samples16({-1001, -2000}), {(-1001 - 2000) >> 1}},
    };
    for (const Case &c : cases) {
        // Each case restarts the mixer with its own output channel count and shuts it down at the
        // end of the iteration.
        start(44100, c.outChannels, 4);
        MV_SetVolume(255);
        ASSERT_GT(playWav(spec(c.bits, c.channels), c.samples), 0);
        const std::vector<int16_t> out = pullAfterLatency(1);
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_EQ(out[i], int32_t(std::floor(c.want[i] * 65534.0 / 65536.0)))
                << c.bits << "-bit " << c.channels << " into " << c.outChannels << ", sample " << i;
        MV_Shutdown();
    }
}

TEST_F(ServiceTest, PageGeometryFollowsTheObtainedChannels)
{
    struct Case {
        int32_t channels, pageBytes, pages;
    };
    // A page is 256 frames, so it takes 1024 bytes in stereo and 512 in mono. The ring holds 8
    // stereo or 16 mono pages, which is 8192 bytes either way, and the default delay is 3 pages.
    for (const Case &c : {Case{2, 1024, 8}, Case{1, 512, 16}}) {
        start(22050, c.channels, 4);
        int16_t *buffer;
        int32_t bytes;
        MV_GetMusicBuffer(&buffer, &bytes);
        EXPECT_EQ(bytes, c.pageBytes);
        EXPECT_EQ(MV_GetMaxReverbDelay(), c.pages * 256);
        EXPECT_EQ(MV_GetReverbDelay(), 3 * 256);
        EXPECT_EQ(MV_GetChannels(), c.channels);
        MV_Shutdown();
    }
}

TEST_F(ServiceTest, MusicVoiceIgnoresTheGlobalVolume)
{
    start(44100, 2, 4);
    MV_SetVolume(0);
    ASSERT_GT(playWav(spec(16, 1), samples16({20000, 20000})), 0);
    ASSERT_GT(playWav(spec(16, 1), samples16({10000, 10000}), 255, 255, MV_MUSIC_PRIORITY), 0);
    const std::vector<int16_t> out = pullAfterLatency(2);
    // At global level 0 the ordinary voice adds nothing. The music voice is scaled only by its own
    // level 255, which is 65535/65536 and gives 9999.
    EXPECT_EQ(out[0], int32_t(std::floor(10000 * 65535.0 / 65536.0)));
    EXPECT_EQ(MV_GetVolume(), 0);
    MV_SetVolume(255);
    EXPECT_EQ(MV_GetVolume(), 255);
}

TEST_F(ServiceTest, OnlyTheOldestMusicVoiceIsHeard)
{
    start(44100, 2, 4);
    MV_SetVolume(255);
    ASSERT_GT(playWav(spec(16, 1), samples16({1000, 1000, 1000}), 255, 255, MV_MUSIC_PRIORITY), 0);
    ASSERT_GT(playWav(spec(16, 1), samples16(std::vector<int16_t>(300, 7000)), 255, 255, MV_MUSIC_PRIORITY), 0);
    // Two pages plus ten frames are pulled so that frame 256, where the second page starts, is
    // included.
    const std::vector<int16_t> out = pullAfterLatency(2 * 256 + 10);
    EXPECT_EQ(out[0], int32_t(std::floor(1000 * 65535.0 / 65536.0)));
    EXPECT_EQ(out[2 * 3], 0);   // the first has ended; the second waits for the next page
    EXPECT_EQ(out[2 * 256], int32_t(std::floor(7000 * 65535.0 / 65536.0)));
}

// A music routine fills one page; it is added to the output, saturating, and never reaches
// the pages the reverb copies from.
void fillMusic(void)
{
    int16_t *buffer;
    int32_t bytes;
    MV_GetMusicBuffer(&buffer, &bytes);
    // The samples are interleaved, so the left channel gets -100 and the right gets 30000.
    for (int32_t i = 0; i < bytes / 2; i++) buffer[i] = int16_t(i % 2 ? 30000 : -100);
}

TEST_F(ServiceTest, MusicRoutineAddsToTheOutputOnly)
{
    start(44100, 2, 4);
    MV_SetVolume(255);
    MV_SetReverb(255);
    MV_SetReverbDelay(256);
    ASSERT_GT(playWav(spec(16, 1), samples16({20000})), 0);
    MV_HookMusicRoutine(fillMusic);
    const std::vector<int16_t> out = pullAfterLatency(2 * 256);
    const int32_t voice = int32_t(std::floor(20000 * 65534.0 / 65536.0));
    EXPECT_EQ(out[0], voice - 100);
    EXPECT_EQ(out[1], 32767);   // 19999 + 30000 saturates
    // The one-frame voice has ended, so only the music's -100 remains on the left.
    EXPECT_EQ(out[2], -100);
    // The echo a page later carries the voice alone.
    EXPECT_EQ(out[2 * 256], ((voice * 65532) >> 16) - 100);
    MV_UnhookMusicRoutine();
    MV_SetReverb(0);
    const std::vector<int16_t> later = pull(4 * 256);
    // With no music routine and the reverb off, the right channel at frame 768 is silent.
    EXPECT_EQ(later[3 * 256 * 2 + 1], 0);
}

TEST_F(ServiceTest, LevelChangesRampNineTenthsOfTheWayInAThirtiethOfASecond)
{
    start(44100, 2, 4);
    MV_SetVolume(255);
    const int32_t h = playWav(spec(16, 1), samples16(std::vector<int16_t>(8000, 20000)));
    ASSERT_GT(h, 0);
    pullAfterLatency(256);
    ASSERT_EQ(MV_SetPan(h, 255, 0, 255), 0);   // heard after the two pages mixed ahead
    // The pan change appears 512 frames into this pull, after the two pages that were already
    // mixed.
    const int32_t at = 2 * 256;
    const std::vector<int16_t> out = pull(at + 1471);
    const double start = out[2 * at];
    EXPECT_GT(start, 19000);
    // The value still matches the frame before, so the ramp has not started yet.
    EXPECT_EQ(out[2 * (at - 1)], out[2 * at]);
    // 1470 frames is 44100 / 30. The left level is heading to 0, so the ramp should reach about a
    // tenth of its start.
    const double left = out[2 * (at + 1470)];
    EXPECT_NEAR(left / start, 0.1, 0.01);
    EXPECT_EQ(out[2 * (at + 1470) + 1], out[2 * at + 1]);   // the right side stayed
}

TEST_F(ServiceTest, ReverbAddsScaledEchoesAtTheDelay)
{
    start(44100, 2, 4);
    MV_SetVolume(255);
    MV_SetReverb(128);   // level 64, gain 64 x 516
    MV_SetReverbDelay(300);
    const int32_t gain = 64 * 516;
    ASSERT_GT(playWav(spec(16, 1), samples16({16000})), 0);
    const std::vector<int16_t> out = pullAfterLatency(3 * 300 + 10);
    // 16000 scales to floor(15999.51) = 15999. Each echo is the previous one times 33024 >> 16, so
    // the first echo is 8061.
    int16_t want = int16_t(std::floor(16000 * 65534.0 / 65536.0));
    EXPECT_EQ(out[0], want);
    for (int32_t echo = 1; echo <= 3; echo++) {
        want = int16_t((int32_t(want) * gain) >> 16);
        EXPECT_EQ(out[2 * 300 * echo], want) << "echo " << echo;
        EXPECT_EQ(out[2 * 300 * echo + 1], want) << "echo " << echo;
        // The frames on either side of each echo are silent, so every echo is exactly one frame
        // wide.
        EXPECT_EQ(out[2 * (300 * echo - 1)], 0);
        EXPECT_EQ(out[2 * (300 * echo + 1)], 0);
    }
    EXPECT_EQ(MV_GetReverbDelay(), 300);
    // The delay is held between one page (256) and MV_GetMaxReverbDelay().
    MV_SetReverbDelay(100000);
    EXPECT_EQ(MV_GetReverbDelay(), MV_GetMaxReverbDelay());
    MV_SetReverbDelay(5);
    EXPECT_EQ(MV_GetReverbDelay(), 256);
    MV_SetReverb(0);
}

// Short and looping pieces with every step: nothing is read outside the sound (the files end
// exactly where their samples end, so the address checker sees any read past them) and the
// voice ends or loops without stalling the page.
TEST_F(ServiceTest, ShortAndLoopingPiecesStayInsideTheirData)
{
    std::mt19937 rng(5);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    for (int32_t outChannels = 1; outChannels <= 2; outChannels++) {
        // Sixteen voices are allowed, matching the sixteen plays in each round.
        start(44100, outChannels, 16);
        for (int32_t round = 0; round < 20; round++) {
            for (int32_t i = 0; i < 16; i++) {
                const int32_t bits = pick(0, 1) ? 16 : 8, channels = pick(1, 2);
                const int32_t frames = pick(1, 300);
                WavLayout s = spec(bits, channels, pick(1000, 96000));
                // The byte count is exactly frames x channels x bits / 8, filled with the value
                // 200, so a read past the data lands outside the buffer.
                files.push_back(wavFile(s, Bytes(size_t(frames * channels * bits / 8), 200)));
                const Bytes &f = files.back();
                // The loop argument, the argument after it and the pitch are drawn with negative
                // values included. The return value is ignored because some of these plays may be
                // refused.
                MV_PlayWAV(f.data(), uint32_t(f.size()), pick(-1, 0), pick(-5, 400), pick(-2400, 4800), 255, 255,
                           255, 1, 65536, 0);
            }
            pull(4 * 256);
            // Clearing the voices after four pages lets the next round start with all sixteen
            // free.
            MV_KillAllVoices();
        }
        MV_Shutdown();
    }
}

// A next-block routine that hands out a piece of the length it is told.
uint32_t nextLength;
int32_t  nextCalls;
const uint8_t silence[8] = {128, 128, 128, 128, 128, 128, 128, 128};
// A GetSound callback that restarts the same eight silent bytes at position 0 with length
// nextLength, and always reports another piece.
int32_t fixedPieces(MixVoice *v)
{
    nextCalls++;
    v->sound = silence;
    v->length = nextLength;
    v->position = 0;
    return 1;
}

TEST_F(ServiceTest, EmptyAndTooShortPiecesNeitherHangNorOverrun)
{
    start(44100, 2, 4);
    for (uint32_t len : {0u, 1u}) {   // nothing at all; less than the stereo margin
        MixVoice *v = MV_AllocVoice(1, 0);
        ASSERT_NE(v, nullptr);
        v->GetSound = fixedPieces;
        v->bits = 8;
        v->channels = 2;
        v->priority = 1;
        MV_SetVoicePitch(v, 44100, 0);
        MV_SetVoiceVolume(v, 255, 255, 255, 65536);
        nextLength = len;
        nextCalls = 0;
        MV_PlayVoice(v);
        const std::vector<int16_t> out = pullAfterLatency(8 * 256);
        // The samples are silent (128) and the pieces are empty or nearly so, so every output
        // sample must be 0.
        for (int16_t s : out) ASSERT_EQ(s, 0);
        // The callback always returns 1, so the voice is still playing rather than ended.
        EXPECT_EQ(MV_VoicesPlaying(), 1);
        EXPECT_LE(nextCalls, 11 * 17) << "bounded per page";
        MV_KillAllVoices();
    }
}

TEST_F(ServiceTest, CarryNeverGoesBelowZero)
{
    MixVoice v = {};
    v.length = 10 << 16;
    v.position = (10 << 16) - 1;   // stopped inside the margin
    // Position minus length would go below zero here, so it is held at 0. In the next case, (10 <<
    // 16) + 300 minus 10 << 16 leaves 300.
    MV_CarryPosition(&v);
    EXPECT_EQ(v.position, 0u);
    v.position = (10 << 16) + 300;
    MV_CarryPosition(&v);
    EXPECT_EQ(v.position, 300u);
}

}  // namespace
