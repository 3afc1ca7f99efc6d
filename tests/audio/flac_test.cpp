// FLAC voices: files encoded by libFLAC at 8, 16 and 24 bits played against their lossless
// source, loop comments spliced in, hostile loop tags, refused streams and the tag matcher.
#include <FLAC/stream_decoder.h>
#include <dlfcn.h>

#include <cmath>

#include "audio_fixture.h"
#include "capture.h"
#include "decodeplay.h"
#include "flackit.h"
#include "looptags.h"

// The decoder's seeks, counted on their way to the library; a test may have them fail.
namespace {
int32_t gSeeks;
bool    gFailSeeks;
}  // namespace
extern "C" FLAC__bool FLAC__stream_decoder_seek_absolute(FLAC__StreamDecoder *decoder, FLAC__uint64 sample)
{
    using Seek = FLAC__bool (*)(FLAC__StreamDecoder *, FLAC__uint64);
    static const Seek library = reinterpret_cast<Seek>(dlsym(RTLD_NEXT, "FLAC__stream_decoder_seek_absolute"));
    gSeeks++;
    return gFailSeeks ? false : library(decoder, sample);
}

namespace {

int32_t effective(int32_t s) { return int32_t(std::floor(s * 65534.0 / 65536.0)); }

// A tone with some noise, full scale for the depth, interleaved.
std::vector<int32_t> signal(uint32_t frames, uint32_t channels, uint32_t bits)
{
    std::vector<int32_t> v(size_t(frames) * channels);
    const double full = double((1 << (bits - 1)) - 1);
    uint32_t seed = 12345;
    for (uint32_t f = 0; f < frames; f++)
        for (uint32_t c = 0; c < channels; c++) {
            seed = seed * 1103515245u + 12345u;
            const double noise = double(int32_t(seed >> 16 & 0xFF) - 128) / 1024.0;
            double x = 0.7 * std::sin(f * (0.01 + 0.013 * c)) + noise;
            v[size_t(f) * channels + c] = int32_t(std::lround(x * full));
        }
    return v;
}

// What the mixer makes of one source sample at unity level.
int32_t heard(int32_t s, uint32_t bits)
{
    if (bits == 8) return effective(s * 256);
    return effective(bits >= 16 ? s >> (bits - 16) : s * (1 << (16 - bits)));
}

class FlacTest : public MixerTest {
protected:
    // Plays the file and checks each output frame against the source frame order gives.
    void expectFrames(const std::vector<int32_t> &src, uint32_t channels, uint32_t bits,
                      const std::vector<uint32_t> &order, const char *what)
    {
        const std::vector<int16_t> out = pullAfterLatency(int32_t(order.size()));
        for (size_t i = 0; i < order.size(); i++) {
            const size_t f = order[i];
            for (uint32_t c = 0; c < 2; c++) {
                const int32_t s = src[f * channels + (channels == 2 ? c : 0)];
                ASSERT_EQ(out[i * 2 + c], heard(s, bits)) << what << ": output frame " << i << " source " << f;
            }
        }
    }
    // Output latency is counted from a fresh start, so every case starts the mixer anew.
    void restart(void)
    {
        MV_Shutdown();
        audioSeamRemove();
        start(44100, 2, 4);
        MV_SetVolume(255);
    }
    int32_t play(const std::vector<uint8_t> &f, int32_t loop)
    {
        restart();
        return MV_PlayFLAC(f.data(), uint32_t(f.size()), loop, -1, 0, 255, 255, 255, 1, 65536, 7);
    }
};

std::vector<uint32_t> range(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> r;
    for (uint32_t i = from; i < to; i++) r.push_back(i);
    return r;
}
void append(std::vector<uint32_t> &a, const std::vector<uint32_t> &b) { a.insert(a.end(), b.begin(), b.end()); }

TEST_F(FlacTest, DepthsAndChannelsPlayTheLosslessSourceAndEnd)
{
    start(44100, 2, 4);
    MV_SetVolume(255);
    struct Case {
        uint32_t channels, bits, blocksize;
    };
    const Case cases[] = {{1, 8, 1152}, {2, 16, 4096}, {2, 24, 576}, {1, 12, 192}, {2, 20, 1152}};
    for (const Case &c : cases) {
        FlacLayout spec;
        spec.channels = c.channels;
        spec.bits = c.bits;
        spec.blocksize = c.blocksize;
        const std::vector<int32_t> src = signal(5000, c.channels, c.bits);
        const std::vector<uint8_t> f = flacEncode(spec, src);
        ASSERT_FALSE(f.empty());
        doneCalls().clear();
        ASSERT_GT(play(f, -1), 0) << c.bits;
        std::string what = std::to_string(c.channels) + "ch " + std::to_string(c.bits) + " bits";
        expectFrames(src, c.channels, c.bits, range(0, 5000), what.c_str());
        const std::vector<int16_t> after = pull(4 * MV_MIXFRAMES);
        for (size_t i = 0; i < 2 * 256; i++) ASSERT_EQ(after[i], 0) << what << " after the end, " << i;
        EXPECT_EQ(doneCalls(), std::vector<uint32_t>{7}) << what;
        EXPECT_EQ(MV_VoicesPlaying(), 0);
    }
}

TEST_F(FlacTest, LoopCommentsSpliceTheLoopIn)
{
    start(44100, 2, 4);
    MV_SetVolume(255);
    const std::vector<int32_t> src = signal(4000, 2, 16);
    struct Case {
        const char *what;
        std::vector<std::string> comments;
        int32_t callerLoop;
        std::vector<uint32_t> order;
    };
    std::vector<uint32_t> startLength = range(0, 1500), toEnd = range(0, 4000), fromZero = range(0, 700);
    for (int i = 0; i < 4; i++) append(startLength, range(1000, 1500));
    for (int i = 0; i < 3; i++) append(toEnd, range(2500, 4000));
    for (int i = 0; i < 4; i++) append(fromZero, range(0, 700));
    std::vector<uint32_t> badEnd = range(0, 4000);
    append(badEnd, range(2000, 4000));
    const Case cases[] = {
        // Keys without regard to case, and a loop whose ends fall inside frames.
        {"loopstart + LoopLength", {"loopstart=1000", "LoopLength=500"}, -1, startLength},
        {"LOOP_START + LOOP_END", {"TITLE=x", "LOOP_START=1000", "LOOP_END=1500", "LOOP_END=3000"}, -1, startLength},
        {"first LOOP_START counts", {"LOOP=1000", "LOOP_START=5", "LOOPEND=1500"}, -1, startLength},
        {"start only loops to the end", {"LOOP_START=2500"}, -1, toEnd},
        {"end alone needs the caller's loop", {"LOOP_END=700"}, 0, fromZero},
        {"an end before the start is dropped", {"LOOP_START=2000", "LOOP_END=1000"}, -1, badEnd},
        {"an end past the stream is its end", {"LOOP_START=2000", "LOOP_END=99999"}, -1, badEnd},
        {"LOOPX matches nothing", {"LOOP_START=2000", "LOOPX=5"}, -1, badEnd},
        // Shorter than a mix page: the loop runs to the stream's end rather than seek each page.
        {"a 1-frame loop", {"LOOP_START=2000", "LOOP_LENGTH=1"}, -1, badEnd},
        {"a 64-frame loop", {"LOOP_START=2000", "LOOP_END=2064"}, -1, badEnd},
        {"a 255-frame loop", {"LOOP_START=2000", "LOOP_LENGTH=255"}, -1, badEnd},
    };
    for (const Case &c : cases) {
        FlacLayout spec;
        spec.channels = 2;
        spec.comments = c.comments;
        const std::vector<uint8_t> f = flacEncode(spec, src);
        ASSERT_GT(play(f, c.callerLoop), 0) << c.what;
        expectFrames(src, 2, 16, c.order, c.what);
        EXPECT_EQ(MV_VoicesPlaying(), 1) << c.what;
        MV_KillAllVoices();
        EXPECT_EQ(MV_VoicesPlaying(), 0);
    }
}

TEST_F(FlacTest, UnusableLoopTagsPlayOnceAndEnd)
{
    start(44100, 2, 4);
    MV_SetVolume(255);
    const std::vector<int32_t> src = signal(3000, 1, 16);
    const std::vector<std::vector<std::string>> cases = {
        {"LOOP_START=3000"}, {"LOOP_START=-5", "LOOP_END=100"}, {"LOOPX=5"}, {"LOOP_START"}, {"LOOP_END=0"},
        // Less than a mix page from the start to the end: no loop rather than a seek each page.
        {"LOOP_START=2800"}, {"LOOP_START=2999", "LOOP_LENGTH=1"}, {"LOOP_START=2900", "LOOP_END=99999"}};
    for (const auto &comments : cases) {
        FlacLayout spec;
        spec.comments = comments;
        const std::vector<uint8_t> f = flacEncode(spec, src);
        doneCalls().clear();
        ASSERT_GT(play(f, -1), 0);
        expectFrames(src, 1, 16, range(0, 3000), comments[0].c_str());
        pull(4 * MV_MIXFRAMES);
        EXPECT_EQ(MV_VoicesPlaying(), 0) << comments[0];
    }
}

// A loop seek that fails is not tried again and again on the audio thread: at the end of the
// stream the voice ends, at a loop end the frames play on from where the decoder stands.
TEST_F(FlacTest, AFailedLoopSeekIsNotTriedAgain)
{
    start(44100, 2, 4);
    MV_SetVolume(255);
    const std::vector<int32_t> src = signal(6000, 1, 16);   // frames of 1152 samples
    struct Case {
        const char *what;
        uint64_t    claimed;   // total frames the damaged header states; 0: as encoded
        std::vector<std::string> comments;
        bool        failSeeks;
        std::vector<uint32_t> order;   // what plays before the voice ends
        int32_t     seeks;
    };
    std::vector<uint32_t> playsOn = range(0, 3000);
    append(playsOn, range(3456, 6000));   // the frame after the one cut at the loop end
    const Case cases[] = {
        {"loop start past the sound a damaged header claims", 12000, {"LOOP_START=9000"}, false, range(0, 6000), 1},
        {"loop start and end past that sound", 12000, {"LOOP_START=7000", "LOOP_END=11000"}, false, range(0, 6000), 1},
        {"a seek at the loop end that fails", 0, {"LOOP_START=1000", "LOOP_END=3000"}, true, playsOn, 2},
    };
    struct Reset {
        ~Reset() { gFailSeeks = false; }
    } reset;
    for (const Case &c : cases) {
        FlacLayout spec;
        spec.comments = c.comments;
        std::vector<uint8_t> f = flacEncode(spec, src);
        if (c.claimed) flacClaimTotalFrames(f, c.claimed);
        gFailSeeks = c.failSeeks;
        gSeeks = 0;
        std::vector<int16_t> after;
        const std::string log = captureLogText([&] {
            ASSERT_GT(play(f, -1), 0) << c.what;
            doneCalls().clear();
            expectFrames(src, 1, 16, c.order, c.what);
            after = pull(8 * MV_MIXFRAMES);
        });
        gFailSeeks = false;
        for (size_t i = 0; i < after.size(); i++) ASSERT_EQ(after[i], 0) << c.what << ": after the end, " << i;
        EXPECT_EQ(MV_VoicesPlaying(), 0) << c.what;
        EXPECT_EQ(doneCalls(), std::vector<uint32_t>{7}) << c.what;
        EXPECT_EQ(gSeeks, c.seeks) << c.what;
        size_t lines = 0;
        for (size_t at = log.find("seek_absolute"); at != std::string::npos; at = log.find("seek_absolute", at + 1)) lines++;
        EXPECT_EQ(lines, 1u) << c.what << ":\n" << log;
    }
}

TEST_F(FlacTest, StreamsThatAreRefused)
{
    start(44100, 2, 4);
    FlacLayout six;
    six.channels = 6;
    const std::vector<uint8_t> surround = flacEncode(six, signal(2000, 6, 16));
    ASSERT_FALSE(surround.empty());
    MV_ErrorCode = MV_Ok;
    EXPECT_EQ(MV_PlayFLAC(surround.data(), uint32_t(surround.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0), MV_Error);
    EXPECT_EQ(MV_ErrorCode, MV_InvalidFile);
    // Bytes that are no FLAC stream at all are only found out by decoding: the voice ends
    // silently at its first block, looping or not.
    std::vector<uint8_t> garbage(500, 0x5A);
    for (int32_t loop : {-1, 0}) {
        ASSERT_GT(MV_PlayFLAC(garbage.data(), 500, loop, -1, 0, 255, 255, 255, 1, 65536, 0), 0);
        const std::vector<int16_t> out = pull(6 * MV_MIXFRAMES);
        for (int16_t s : out) ASSERT_EQ(s, 0);
        EXPECT_EQ(MV_VoicesPlaying(), 0);
    }
    MV_Shutdown();
    MV_ErrorCode = MV_Ok;
    EXPECT_EQ(MV_PlayFLAC(garbage.data(), 500, -1, -1, 0, 255, 255, 255, 1, 65536, 0), MV_Error);
    EXPECT_EQ(MV_ErrorCode, MV_NotInstalled);
}

TEST(LoopTags, KeysMatchInFullAndTheFirstOfAKindCounts)
{
    struct Case {
        std::vector<std::string> comments;
        bool callerLoops;
        VoiceLoop want;
    };
    const Case cases[] = {
        {{"loopstart=1000", "LoopLength=500"}, false, {true, 1000, 1500}},
        {{"LOOP_START=100", "LOOP_START=200"}, false, {true, 100, 0}},
        {{"LOOPX=100"}, false, {false, 0, 0}},
        {{"LOOP_START=-5"}, true, {true, 0, 0}},
        {{"LOOP_START=-5"}, false, {false, 0, 0}},
        {{"LOOP_END=0", "LOOP_LENGTH=500"}, true, {true, 0, 500}},
        {{"LOOP_END=300"}, false, {false, 0, 0}},
        {{"=5", "", "LOOP_START 5"}, false, {false, 0, 0}},
        {{"LOOP_START=100", "LOOP_END=100"}, false, {true, 100, 0}},
        // A loop must last a mix page (256 frames) to keep its end.
        {{"LOOP_START=100", "LOOP_LENGTH=1"}, false, {true, 100, 0}},
        {{"LOOP_START=100", "LOOP_END=355"}, false, {true, 100, 0}},
        {{"LOOP_START=100", "LOOP_END=356"}, false, {true, 100, 356}},
        {{"LOOP_LENGTH=256"}, true, {true, 0, 256}},
        // Nor may a loop that runs to the stream's end start less than a page before it.
        {{"LOOP_START=99745"}, false, {false, 0, 0}},
        {{"LOOP_START=99745"}, true, {true, 0, 0}},
        {{"LOOP_START=99744"}, false, {true, 99744, 0}},
        {{"LOOP_START=99900", "LOOP_LENGTH=50"}, false, {false, 0, 0}},
        {{"LOOP_START=99000", "LOOP_END=99999"}, false, {true, 99000, 99999}},
    };
    for (const Case &c : cases) {
        LoopTags tags{};
        for (const std::string &s : c.comments) loopTagsMatch(&tags, s.data(), s.size());
        const VoiceLoop got = loopTagsApply(tags, c.callerLoops, 100000);
        EXPECT_EQ(got.looping, c.want.looping) << c.comments[0];
        EXPECT_EQ(got.start, c.want.start) << c.comments[0];
        EXPECT_EQ(got.end, c.want.end) << c.comments[0];
    }
}

}  // namespace
