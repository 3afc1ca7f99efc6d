// Ogg Vorbis voices: files encoded by libvorbisenc, played against libvorbisfile's own decode of
// the same file with the loop comments spliced in; chained links that change rate and channels.
#include <cmath>

#include "audio_fixture.h"
#include "decodeplay.h"
#include "vorbiskit.h"

namespace {

// Expected mixed output for a reference sample s: s scaled by 65534/65536 and floored, so 32767
// gives 32766, -32768 gives -32767, 1 gives 0 and -1 stays -1.
int32_t effective(int32_t s) { return int32_t(std::floor(s * 65534.0 / 65536.0)); }

std::vector<float> tone(uint32_t frames, int32_t channels, double speed)
{
    std::vector<float> v(size_t(frames) * size_t(channels));
    for (uint32_t f = 0; f < frames; f++)
        for (int32_t c = 0; c < channels; c++)
            v[size_t(f) * size_t(channels) + size_t(c)] = float(0.6 * std::sin(f * speed * (1 + c)) + 0.2 * std::sin(f * 0.31));
    return v;
}

// Frame indices from 'from' up to but excluding 'to'; empty when from >= to, e.g. range(2, 5) is
// {2, 3, 4}.
std::vector<uint32_t> range(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> r;
    for (uint32_t i = from; i < to; i++) r.push_back(i);
    return r;
}
void append(std::vector<uint32_t> &a, const std::vector<uint32_t> &b) { a.insert(a.end(), b.begin(), b.end()); }

// Plays one encoded file at a time on a freshly started mixer and compares the mixed output frame
// by frame with libvorbisfile's decode.
class VorbisTest : public MixerTest {
protected:
    // Shuts the mixer down and removes the seam before starting again, so each file is played by a
    // fresh mixer at full volume with no voice left from an earlier case.
    void restart(void)
    {
        MV_Shutdown();
        audioSeamRemove();
        start(44100, 2, 4);
        MV_SetVolume(255);
    }
    // Every play restarts first; the final argument 9 is the value the first test later finds in
    // doneCalls().
    int32_t play(const std::vector<uint8_t> &f, int32_t loop)
    {
        restart();
        return MV_PlayVorbis(f.data(), uint32_t(f.size()), loop, -1, 0, 255, 255, 255, 1, 65536, 9);
    }
    // Output frame i must be reference frame order[i] (single-link files at the mix rate).
    static void expectFrames(const VorbisDecoded &ref, int32_t channels, const std::vector<uint32_t> &order,
                             const std::string &what)
    {
        // Interleaved stereo output, two samples per frame, taken once the mixer's latency has
        // been pulled through.
        const std::vector<int16_t> out = pullAfterLatency(int32_t(order.size()));
        for (size_t i = 0; i < order.size(); i++)
            for (int32_t c = 0; c < 2; c++) {
                // A mono reference holds one sample per frame, so both output channels are checked
                // against it; a stereo one supplies channel c.
                const int16_t s = ref.samples[size_t(order[i]) * size_t(channels) + (channels == 2 ? size_t(c) : 0)];
                ASSERT_EQ(out[i * 2 + size_t(c)], effective(s)) << what << ": output frame " << i << " source " << order[i];
            }
    }
};

TEST_F(VorbisTest, MonoAndStereoPlayTheReferenceDecodeAndEnd)
{
    // Started before the loop so the fixture is running; play() restarts the mixer anyway for each
    // layout.
    start(44100, 2, 4);
    for (int32_t channels : {1, 2}) {
        VorbisLayout spec;
        spec.channels = channels;
        const std::vector<uint8_t> f = vorbisEncode(spec, tone(6000, channels, 0.02));
        const VorbisDecoded ref = vorbisDecode(f);
        // The reference must hold every encoded frame, 6000 × channels samples, or the frame
        // checks below would read past it.
        ASSERT_EQ(ref.samples.size(), size_t(6000 * channels));
        // A loop argument of -1 with no loop comments in the file plays it once.
        ASSERT_GT(play(f, -1), 0);
        // Cleared after the voice starts, so the end check sees only callbacks from this voice
        // finishing.
        doneCalls().clear();
        expectFrames(ref, channels, range(0, 6000), std::to_string(channels) + " channels");
        // After all 6000 frames, the next pull must open with 256 silent stereo frames (512
        // samples), the done callback must have fired once with 9, and no voice may be left.
        const std::vector<int16_t> after = pull(4 * MV_MIXFRAMES);
        for (size_t i = 0; i < 512; i++) ASSERT_EQ(after[i], 0) << i;
        EXPECT_EQ(doneCalls(), std::vector<uint32_t>{9});
        EXPECT_EQ(MV_VoicesPlaying(), 0);
    }
}

TEST_F(VorbisTest, LoopCommentsSpliceTheLoopIn)
{
    start(44100, 2, 4);
    struct Case {
        const char *what;
        std::vector<std::string> comments;
        int32_t callerLoop;
        std::vector<uint32_t> order;   // empty: plays once and ends
    };
    // Expected orders are the stream up to the loop end, then the loop body repeated: with start
    // 1000 and length 500 that is 0..1499 and then 1000..1499 four more times, 3500 frames in all.
    std::vector<uint32_t> startLength = range(0, 1500), toEnd = range(0, 4000), fromZero = range(0, 333);
    for (int i = 0; i < 4; i++) append(startLength, range(1000, 1500));
    // A start with no end loops to the stream's end: 0..3999, then 2500..3999 twice.
    for (int i = 0; i < 2; i++) append(toEnd, range(2500, 4000));
    // LOOPEND alone, with the caller's loop 0, loops from frame 0: seven passes of 0..332.
    for (int i = 0; i < 6; i++) append(fromZero, range(0, 333));
    // An end before the start plays to the stream's end and loops from 2000 there; the 1- and
    // 64-frame loops below expect the same order. lastPage repeats the final 256 frames,
    // 3744..3999, four extra times.
    std::vector<uint32_t> badEnd = range(0, 4000), lastPage = range(0, 4000);
    append(badEnd, range(2000, 4000));
    for (int i = 0; i < 4; i++) append(lastPage, range(3744, 4000));
    // Cases with an empty order must play once; the rest must follow their order frame by frame.
    const Case cases[] = {
        {"loopstart + LoopLength", {"loopstart=1000", "LoopLength=500"}, -1, startLength},
        {"LOOP_START + LOOP_END", {"LOOP_START=1000", "LOOP_END=1500"}, -1, startLength},
        {"start only", {"LOOP_START=2500"}, -1, toEnd},
        {"end with the caller's loop", {"LOOPEND=333"}, 0, fromZero},
        {"end before start", {"LOOP_START=2000", "LOOP_END=1000"}, -1, badEnd},
        {"start past the stream", {"LOOP_START=4000", "LOOP_END=5000"}, -1, {}},
        // Shorter than a mix page: the loop runs to the stream's end rather than seek each page.
        {"a 1-frame loop", {"LOOP_START=2000", "LOOP_LENGTH=1"}, -1, badEnd},
        {"a 64-frame loop", {"LOOP_START=2000", "LOOP_END=2064"}, -1, badEnd},
        // A start less than a page before the end would loop as briefly: it is not a loop.
        {"a start 200 frames before the end", {"LOOP_START=3800"}, -1, {}},
        {"a 1-frame loop at the end", {"LOOP_START=3999", "LOOP_LENGTH=1"}, -1, {}},
        {"a start a page before the end", {"LOOP_START=3744"}, -1, lastPage},
    };
    // Each case encodes the same 4000-frame stereo tone with its own comments, so the reference is
    // always 8000 samples and only the loop splicing differs.
    for (const Case &c : cases) {
        VorbisLayout spec;
        spec.channels = 2;
        spec.comments = c.comments;
        const std::vector<uint8_t> f = vorbisEncode(spec, tone(4000, 2, 0.03));
        const VorbisDecoded ref = vorbisDecode(f);
        ASSERT_EQ(ref.samples.size(), size_t(8000));
        ASSERT_GT(play(f, c.callerLoop), 0) << c.what;
        // Cases without an order must play the 4000 frames once and then leave no voice; looping
        // cases must still have their voice after the checked frames.
        if (c.order.empty()) {
            expectFrames(ref, 2, range(0, 4000), c.what);
            pull(4 * MV_MIXFRAMES);
            EXPECT_EQ(MV_VoicesPlaying(), 0) << c.what;
        } else {
            expectFrames(ref, 2, c.order, c.what);
            EXPECT_EQ(MV_VoicesPlaying(), 1) << c.what;
        }
    }
}

TEST_F(VorbisTest, ChainedLinksChangeRateAndChannelsMidStream)
{
    start(44100, 2, 4);
    VorbisLayout a, b;
    a.channels = 1;
    a.rate = 22050;
    a.serial = 11;
    b.channels = 2;
    b.rate = 44100;
    b.serial = 22;
    // Two links concatenated into one byte stream: 1000 mono frames at 22050 Hz, then 1500 stereo
    // frames at 44100 Hz, each with its own serial.
    std::vector<uint8_t> f = vorbisEncode(a, tone(1000, 1, 0.05));
    const std::vector<uint8_t> second = vorbisEncode(b, tone(1500, 2, 0.02));
    f.insert(f.end(), second.begin(), second.end());
    const VorbisDecoded ref = vorbisDecode(f);
    // One rate entry per decoded frame across both links, 1000 + 1500.
    ASSERT_EQ(ref.rates.size(), size_t(2500));
    ASSERT_GT(play(f, -1), 0);
    // The 22050 Hz link takes two output frames per source frame (nearest sampling).
    const std::vector<int16_t> out = pullAfterLatency(2000 + 1500);
    // Mono samples come first in ref.samples, one per frame, so output frame i reads sample i/2 on
    // both channels: frames 4 and 5 both read sample 2.
    for (size_t i = 0; i < 2000; i++)
        for (size_t c = 0; c < 2; c++) ASSERT_EQ(out[i * 2 + c], effective(ref.samples[i / 2])) << i;
    // The stereo link starts at sample 1000 with two samples per frame: output frame 2001, channel
    // 1 reads sample 1000 + 2 + 1 = 1003.
    for (size_t i = 0; i < 1500; i++)
        for (size_t c = 0; c < 2; c++)
            ASSERT_EQ(out[(2000 + i) * 2 + c], effective(ref.samples[1000 + i * 2 + c])) << "second link " << i;
}

// Ordinary encoders write a short clip's sound on a single page. A chained file of such links
// must still start with its first link; each link decoded on its own is the reference.
TEST_F(VorbisTest, ChainedLinksOnOnePageEachPlayFromTheFirstLink)
{
    start(44100, 2, 4);
    struct Case {
        const char *what;
        bool        firstOnOnePage, secondOnOnePage;
        uint32_t    firstFrames, secondFrames;
    };
    const Case cases[] = {
        {"both links on one page", true, true, 1200, 900},
        {"only the first on one page", true, false, 700, 3000},
        {"a long first link, a short second", false, true, 9000, 600},
    };
    for (const Case &c : cases) {
        VorbisLayout a, b;
        a.channels = b.channels = 2;
        a.serial = 31;
        b.serial = 32;
        // The case flags go straight into each link's layout; the serials differ so the two links
        // are told apart.
        a.fullPages = c.firstOnOnePage;
        b.fullPages = c.secondOnOnePage;
        const std::vector<uint8_t> first = vorbisEncode(a, tone(c.firstFrames, 2, 0.021));
        const std::vector<uint8_t> second = vorbisEncode(b, tone(c.secondFrames, 2, 0.047));
        // Each link is decoded on its own, and its sample count is checked before the chained file
        // is played.
        const VorbisDecoded refA = vorbisDecode(first), refB = vorbisDecode(second);
        ASSERT_EQ(refA.samples.size(), size_t(2 * c.firstFrames)) << c.what;
        ASSERT_EQ(refB.samples.size(), size_t(2 * c.secondFrames)) << c.what;
        std::vector<uint8_t> f = first;
        f.insert(f.end(), second.begin(), second.end());
        ASSERT_GT(play(f, -1), 0) << c.what;
        const uint32_t total = c.firstFrames + c.secondFrames;
        const std::vector<int16_t> out = pullAfterLatency(int32_t(total));
        // Frames below firstFrames come from the first link, the rest from the second counted from
        // 0: with 700 first frames, output frame 705 is second-link frame 5, samples 10 and 11.
        for (uint32_t i = 0; i < total; i++) {
            const bool inFirst = i < c.firstFrames;
            const std::vector<int16_t> &ref = inFirst ? refA.samples : refB.samples;
            const size_t at = 2 * size_t(inFirst ? i : i - c.firstFrames);
            for (size_t ch = 0; ch < 2; ch++)
                ASSERT_EQ(out[2 * size_t(i) + ch], effective(ref[at + ch]))
                    << c.what << ": output frame " << i << (inFirst ? " (first link)" : " (second link)");
        }
        // Once both links have played, the voice must end rather than start either link again.
        pull(4 * MV_MIXFRAMES);
        EXPECT_EQ(MV_VoicesPlaying(), 0) << c.what;
    }
}

TEST_F(VorbisTest, DataThatIsRefused)
{
    start(44100, 2, 4);
    VorbisLayout stereo;
    stereo.channels = 2;
    // libvorbisfile itself refuses this header (its setup no longer fits six channels).
    std::vector<uint8_t> surround = vorbisWithChannels(vorbisEncode(stereo, tone(3000, 2, 0.02)), 6);
    ASSERT_FALSE(surround.empty());
    // 400 bytes of one repeated value, with no Ogg structure at all.
    std::vector<uint8_t> garbage(400, 0x33);
    std::vector<uint8_t> cut = vorbisEncode(VorbisLayout{}, tone(3000, 1, 0.02));
    // A valid mono encoding cut to its first 60 bytes.
    cut.resize(60);
    for (std::vector<uint8_t> *f : {&surround, &garbage, &cut}) {
        // Reset before each call so a code left by an earlier refusal cannot satisfy the check.
        MV_ErrorCode = MV_Ok;
        EXPECT_EQ(MV_PlayVorbis(f->data(), uint32_t(f->size()), 0, -1, 0, 255, 255, 255, 1, 65536, 0), MV_Error);
        EXPECT_EQ(MV_ErrorCode, MV_InvalidFile);
    }
    // None of the refused files may leave a voice playing.
    EXPECT_EQ(MV_VoicesPlaying(), 0);
}

}  // namespace
