// Raw, WAV, VOC and demand-fed voices: header checks, pieces, loops, repeats, hostile blocks,
// and VOC files written by sox played against sox's own 16-bit conversion.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "audio_fixture.h"
#include "pcmplay.h"
#include "shellrun.h"
#include "soundfiles.h"
#include "tempdir.h"

namespace {

// effective() gives the output of one 16-bit source sample at unity level: it scales by
// 65534/65536 and floors. For example, 1000 gives 999.97, which floors to 999, and -100 gives
// -99.997, which floors to -100.
class FormatTest : public MixerTest {
protected:
    // Frames of voice output at unity level (global volume 255), by pulling pages until the
    // voice has ended (at most limit frames).
    static int32_t effective(int32_t s) { return int32_t(std::floor(s * 65534.0 / 65536.0)); }
};

// --- WAV -------------------------------------------------------------------------------------

TEST_F(FormatTest, WavHeadersThatAreRefused)
{
    start(44100, 2, 4);
    // Every case carries the same four samples, so only the header change made by that case can
    // decide the refusal.
    const Bytes samples = samples16({1, 2, 3, 4});
    struct Case {
        const char *what;
        WavLayout spec;
        size_t cut;   // bytes kept, 0 all
        bool hugeFmt = false;   // the fmt size field patched to 0xFFFFFFF0: 20 + f must not wrap
    };
    // Each layout changes one field from its default, so each case tests exactly one header rule.
    WavLayout list, shortFmt, adpcm, threeChannels, bits12, zeroRate;
    list.listChunk = true;
    shortFmt.fmtSize = 14;
    adpcm.formatTag = 2;
    threeChannels.channels = 3;
    bits12.bits = 12;
    zeroRate.rate = 0;
    const Case cases[] = {
        {"a LIST chunk before data", list, 0},
        {"fmt chunk below 16 bytes", shortFmt, 0},
        {"not PCM", adpcm, 0},
        {"three channels", threeChannels, 0},
        {"12 bits", bits12, 0},
        {"rate 0", zeroRate, 0},
        {"fmt size past the file", WavLayout{}, 0, true},
        {"cut inside the header", WavLayout{}, 30},
    };
    for (const Case &c : cases) {
        Bytes f = wavFile(c.spec, samples);
        if (c.cut) f.resize(c.cut);
        // Bytes 16..19 hold the fmt size, little-endian, so this writes 0xFFFFFFF0. With 32-bit
        // arithmetic, 20 + 0xFFFFFFF0 wraps to 4, which would land back inside the header.
        if (c.hugeFmt) f[16] = 0xF0, f[17] = f[18] = f[19] = 0xFF;
        // The error code is cleared before each call so that a value left by an earlier case
        // cannot satisfy the check below.
        MV_ErrorCode = MV_Ok;
        EXPECT_EQ(MV_PlayWAV(f.data(), uint32_t(f.size()), -1, 0, 0, 255, 255, 255, 1, 65536, 0), MV_Error) << c.what;
        EXPECT_EQ(MV_ErrorCode, MV_InvalidFile) << c.what;
    }
    // No refused header may leave a voice behind.
    EXPECT_EQ(MV_VoicesPlaying(), 0);
}

TEST_F(FormatTest, WavDataSizeIsCutToTheWholeFramesHeld)
{
    start(44100, 2, 4);
    MV_SetVolume(255);
    WavLayout s;
    s.channels = 2;
    s.rate = 44100;
    s.dataSize = 1000000;   // claims far more than the file holds
    const std::vector<int16_t> v = {100, -100, 200, -200, 300, -300};
    Bytes f = wavFile(s, samples16(v));
    // A stereo 16-bit frame is 4 bytes, so this stray byte must not become a fourth frame.
    f.push_back(0x55);   // half a frame more
    ASSERT_GT(MV_PlayWAV(f.data(), uint32_t(f.size()), -1, 0, 0, 255, 255, 255, 1, 65536, 0), 0);
    // Five stereo frames are 10 samples. The first 6 samples are the 3 real frames, and the last 4
    // must be silent.
    const std::vector<int16_t> out = pullAfterLatency(5);
    for (size_t i = 0; i < v.size(); i++) EXPECT_EQ(out[i], effective(v[i])) << i;
    for (size_t i = v.size(); i < out.size(); i++) EXPECT_EQ(out[i], 0) << i;
}

TEST_F(FormatTest, WavLoopsCoverTheDataAndEndsAreClamped)
{
    struct Case {
        int32_t loopstart, loopend;
        std::vector<int32_t> firstFrames;   // indices of the sample played at output frames 0..
    };
    const Case cases[] = {
        {0, 0, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}},           // the whole sound
        {0, 2, {0, 1, 2, 3, 4, 0, 1, 2, 0, 1, 2, 0}},        // then frames 0..2
        {0, 99, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}},          // an end past the data: all of it
        {3, 1, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}},           // an end before the start: all of it
        {-1, 3, {0, 1, 2, 3, 4, -1, -1}},                    // no loop
    };
    const std::vector<int16_t> v = {1000, 2000, 3000, 4000, 5000};
    // Each case starts a fresh mono mixer at the WAV's own rate, so output frame i is source
    // sample i.
    for (const Case &c : cases) {
        start(44100, 1, 4);
        MV_SetVolume(255);
        WavLayout s;
        s.rate = 44100;
        const Bytes f = wavFile(s, samples16(v));
        ASSERT_GT(MV_PlayWAV(f.data(), uint32_t(f.size()), c.loopstart, c.loopend, 0, 255, 255, 255, 1, 65536, 0),
                  0);
        const std::vector<int16_t> out = pullAfterLatency(int32_t(c.firstFrames.size()));
        for (size_t i = 0; i < c.firstFrames.size(); i++) {
            const int32_t want = c.firstFrames[i] < 0 ? 0 : effective(v[size_t(c.firstFrames[i])]);
            EXPECT_EQ(out[i], want) << "loop " << c.loopstart << ".." << c.loopend << " frame " << i;
        }
        // The mixer is shut down here so that the next case's start() begins from scratch.
        MV_Shutdown();
    }
}

TEST_F(FormatTest, StereoWavOf1000BytesLoopsAll250Frames)
{
    start(44100, 2, 4);
    WavLayout s;
    s.channels = 2;
    s.rate = 44100;
    std::vector<int16_t> v(500);
    for (size_t i = 0; i < v.size(); i++) v[i] = int16_t(i + 1);
    // 500 samples of 2 bytes, stereo, make 1000 data bytes, which is 250 frames.
    const Bytes f = wavFile(s, samples16(v));
    // A loop of 0..0 covers the whole sound, as the first case of the previous test shows.
    const int32_t h = MV_PlayWAV(f.data(), uint32_t(f.size()), 0, 0, 0, 255, 255, 255, 1, 65536, 0);
    ASSERT_GT(h, 0);
    MV_SetVolume(255);
    const std::vector<int16_t> out = pullAfterLatency(600);
    // Only the left channel is checked. Frame i wraps to source frame i % 250, so frame 260 should
    // carry v[20] = 21.
    for (int32_t i = 0; i < 600; i++) EXPECT_EQ(out[size_t(i) * 2], effective(v[size_t(i % 250) * 2])) << i;
    // A whole-sound loop never ends by itself.
    EXPECT_EQ(MV_VoicePlaying(h), 1);
}

// --- raw -----------------------------------------------------------------------------------------

TEST_F(FormatTest, RawSoundsArePiecesOf32768Frames)
{
    start(11025, 1, 4);
    MV_SetVolume(255);
    Bytes raw(40000);
    for (size_t i = 0; i < raw.size(); i++) raw[i] = uint8_t(i * 7);
    // With null loop pointers the sound plays once, and 3 is the value the sound-done call must
    // report.
    ASSERT_GT(MV_PlayLoopedRaw(raw.data(), uint32_t(raw.size()), 11025, nullptr, nullptr, 0, 255, 255, 255, 1,
                               65536, 3),
              0);
    // 40256 frames run past the 40000 data bytes, so both the first silent frame and the done call
    // fall inside the pull.
    const std::vector<int16_t> out = pullAfterLatency(40256);
    for (size_t i = 0; i < raw.size(); i++)
        ASSERT_EQ(out[i], effective((int32_t(raw[i]) - 128) * 256)) << "frame " << i;   // across the piece seam
    EXPECT_EQ(out[40000], 0);
    EXPECT_EQ(doneCalls(), (std::vector<uint32_t>{3}));
}

TEST_F(FormatTest, RawLoopPointersMustLieInsideTheData)
{
    start(11025, 1, 4);
    // raw is 100 bytes of 200. other is a separate buffer, so a loop start inside it lies outside
    // the data.
    Bytes raw(100, 200);
    Bytes other(10, 128);
    EXPECT_EQ(MV_PlayLoopedRaw(raw.data(), 100, 11025, other.data(), nullptr, 0, 255, 255, 255, 1, 65536, 0),
              MV_Error);
    EXPECT_EQ(MV_ErrorCode, MV_InvalidFile);
    // A playback rate of 0 is refused with the same error as a bad pointer.
    EXPECT_EQ(MV_PlayLoopedRaw(raw.data(), 100, 0, nullptr, nullptr, 0, 255, 255, 255, 1, 65536, 0), MV_Error);
    EXPECT_EQ(MV_ErrorCode, MV_InvalidFile);
    // An end past the data is the data's last byte: the loop is frames 90..99.
    MV_SetVolume(255);
    for (size_t i = 0; i < raw.size(); i++) raw[i] = uint8_t(i + 100);
    ASSERT_GT(MV_PlayLoopedRaw(raw.data(), 100, 11025, raw.data() + 90, raw.data() + 5000, 0, 255, 255, 255, 1, 65536,
                               0),
              0);
    const std::vector<int16_t> out = pullAfterLatency(130);
    // Frames from 100 on are in the loop. Frame i plays byte 90 + (i-100) % 10, whose value is
    // that index plus 100. For example, frame 105 plays byte 95, value 195, which is (195-128)*256
    // = 17152 before effective().
    for (int32_t i = 100; i < 130; i++) EXPECT_EQ(out[size_t(i)], effective((90 + (i - 100) % 10 + 100 - 128) * 256)) << i;
}

// --- streams -------------------------------------------------------------------------------------

struct Feed {
    // pieces are handed out in order, and next indexes the one the following call returns.
    std::vector<Bytes> pieces;
    size_t next = 0;
};
void feedPieces(const uint8_t **data, uint32_t *frames, void *user)
{
    Feed *f = static_cast<Feed *>(user);
    // Once every piece has gone, a null pointer and 0 frames tell the voice that the stream has
    // ended. next does not advance past the count.
    if (f->next >= f->pieces.size()) {
        *data = nullptr;
        *frames = 0;
        return;
    }
    *data = f->pieces[f->next].data();
    *frames = uint32_t(f->pieces[f->next].size());
    f->next++;
}

TEST_F(FormatTest, StreamPiecesAreSplitAndTheFeedAskedAgainAfter)
{
    start(8000, 1, 4);
    MV_SetVolume(255);
    Feed feed;
    feed.pieces.push_back(Bytes(40000));
    for (size_t i = 0; i < 40000; i++) feed.pieces[0][i] = uint8_t(i * 3 + 1);
    // Ten zero bytes are unsigned 8-bit silence minus 128. Each becomes -32768, and effective()
    // turns that into -32767.
    feed.pieces.push_back(Bytes(10, 0));
    // The arguments are 8 bits, 1 channel, 8000 Hz, and done value 9.
    ASSERT_GT(MV_StartStreamPlayback(feedPieces, 8, 1, 8000, 0, 255, 255, 255, 1, 65536, 9, &feed), 0);
    // 40011 frames cover the first piece, the second piece and one frame after the end.
    const std::vector<int16_t> out = pullAfterLatency(40011);
    for (size_t i = 0; i < 40000; i++) ASSERT_EQ(out[i], effective((int32_t(feed.pieces[0][i]) - 128) * 256)) << i;
    for (size_t i = 40000; i < 40010; i++) EXPECT_EQ(out[i], effective(-32768)) << i;
    EXPECT_EQ(out[40010], 0);
    // next reaching 2 shows that both pieces were taken. The call that found the feed empty did
    // not advance it.
    EXPECT_EQ(feed.next, 2u);
    EXPECT_EQ(doneCalls(), (std::vector<uint32_t>{9}));
    // A rate of 0 is refused before any voice starts.
    EXPECT_EQ(MV_StartStreamPlayback(feedPieces, 8, 1, 0, 0, 255, 255, 255, 1, 65536, 9, &feed), MV_Error);
    MV_Shutdown();
    // Once the mixer is shut down, the 3D variant is refused with MV_NotInstalled.
    EXPECT_EQ(MV_StartStreamPlayback3D(feedPieces, 8, 1, 8000, 0, 0, 0, 1, 65536, 9, &feed), MV_Error);
    EXPECT_EQ(MV_ErrorCode, MV_NotInstalled);
}

// --- VOC ---------------------------------------------------------------------------------------

// Plays a VOC at the given mix rate and returns the frames up to the voice's end (mono page).
std::vector<int16_t> playVoc(const Bytes &file, int32_t loopstart = -1, int32_t frames = 2000)
{
    // Loop end -1 and done value 1 are fixed here; only the loop start varies.
    const int32_t h = MV_PlayVOC(file.data(), uint32_t(file.size()), loopstart, -1, 0, 255, 255, 255, 1, 65536, 1);
    EXPECT_GT(h, 0);
    // The first 3 × 256 frames, the silent latency pages, are dropped before the voice's frames
    // are taken.
    audioSeamPull(3 * 256);
    return audioSeamPull(frames);
}

TEST_F(FormatTest, VocRatesFromTheBlocks)
{
    struct Case {
        const char *what;
        std::vector<VocBlock> blocks;
        int32_t rate, channels;
    };
    const Bytes s8 = samples8({10, 20, 30, 40});
    // The type 8 case shows rounding. Its time constant is 65536 - 5804, and 256000000 / (5804*2)
    // = 22053, not 22050.
    const Case cases[] = {
        {"type 1", {vocSound(156, s8)}, 1000000 / (256 - 156), 1},
        {"type 8 stereo then 1", {vocExtended(65536 - 256000000 / (22050 * 2), 0, 1), vocSound(0, s8)},
         256000000 / ((256000000 / (22050 * 2)) * 2), 2},
        {"type 9, 16-bit", {vocNewSound(8000, 16, 1, 4, samples16({1, 2}))}, 8000, 1},
        {"type 9, 8-bit stereo", {vocNewSound(12345, 8, 2, 0, s8)}, 12345, 2},
    };
    for (const Case &c : cases) {
        start(44100, 2, 4);
        const Bytes f = vocFile(c.blocks);
        const int32_t h = MV_PlayVOC(f.data(), uint32_t(f.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0);
        ASSERT_GT(h, 0) << c.what;
        int32_t rate = 0;
        // The voice reports the rate derived from its blocks, not the mixer's 44100.
        EXPECT_EQ(MV_GetFrequency(h, &rate), 0);
        EXPECT_EQ(rate, c.rate) << c.what;
        // The voice is read under the mixer lock. MV_Unlock must run before MV_Shutdown.
        MixVoice *v = MV_GetVoiceAndLock(h);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->channels, c.channels) << c.what;
        MV_Unlock();
        MV_Shutdown();
    }
}

TEST_F(FormatTest, VocBlockWalk)
{
    const Bytes a = samples8({138, 148}), b = samples8({158}), c = samples8({168, 178, 188});
    // lv maps an unsigned VOC byte to the output at unity. For example, 138 gives (10*256) = 2560,
    // which floors to 2559.
    auto lv = [](int32_t u) { return int32_t(std::floor((u - 128) * 256 * 65534.0 / 65536.0)); };
    struct Case {
        const char *what;
        std::vector<VocBlock> blocks;
        int32_t loopstart;
        std::vector<int32_t> bytes;   // the samples heard, in order, then silence
    };
    const Case cases[] = {
        {"sound, silence skipped, continuation", {vocSound(0, a), vocSilence(100, 0), vocContinue(b)}, -1, {138, 148, 158}},
        {"repeat 2 plays three times", {vocRepeat(2), vocSound(0, b), vocRepeatEnd(), vocSound(0, a)}, -1,
         {158, 158, 158, 138, 148}},
        // The count is cleared but the repeat's start stays the loop start, so at the terminator
        // the walk goes back there and what follows plays again.
        {"a repeat end right after its start", {vocRepeat(5), vocRepeatEnd(), vocSound(0, b)}, -1,
         std::vector<int32_t>(16, 158)},
        {"unknown type ends the voice", {vocSound(0, a), VocBlock{12, {1, 2}}, vocSound(0, b)}, -1, {138, 148}},
        {"caller's loop restarts after the terminator", {vocSound(0, a)}, 0,
         {138, 148, 138, 148, 138, 148, 138, 148, 138, 148, 138, 148, 138, 148, 138, 148}},
        {"packed sound is skipped", {vocSound(0, c, 1), vocSound(0, b)}, -1, {158}},
        {"empty blocks are skipped", {vocSound(0, {}), vocNewSound(8000, 16, 2, 4, Bytes(3, 0)), vocSound(0, a)}, -1,
         {138, 148}},
        {"type 9 with rate 0 is skipped", {vocNewSound(0, 8, 1, 0, c), vocSound(0, b)}, -1, {158}},
        {"type 9 of another codec is skipped", {vocNewSound(8000, 8, 1, 1, c), vocSound(0, b)}, -1, {158}},
        {"continuation before any rate is skipped", {vocContinue(c), vocSound(0, b)}, -1, {158}},
        {"a block past the end is the end", {vocSound(0, a), VocBlock{1, {0, 0, 200}, 5000}}, -1, {138, 148}},
        {"type 1 below its minimum size is the end", {vocSound(0, a), VocBlock{1, {}, 1}, vocSound(0, b)}, -1,
         {138, 148}},
        {"type 9 below its minimum size is the end", {vocSound(0, a), VocBlock{9, Bytes(11, 0)}, vocSound(0, b)}, -1,
         {138, 148}},
    };
    for (const Case &cs : cases) {
        // Time constant 0 with mono is 3906 Hz; mixing at that rate gives one frame per sample.
        start(3906, 1, 4);
        MV_SetVolume(255);
        const Bytes f = vocFile(cs.blocks);
        // 16 frames are enough for the longest expected sequence, and any frames past a case's
        // list must be silent.
        const std::vector<int16_t> out = playVoc(f, cs.loopstart, 16);
        for (size_t i = 0; i < out.size(); i++) {
            // A negative index of the list would never arise here, because shorter lists are
            // padded with silence.
            const int32_t want = i < cs.bytes.size() ? lv(cs.bytes[i]) : 0;
            EXPECT_EQ(out[i], want) << cs.what << ", frame " << i;
        }
        MV_Shutdown();
    }
}

TEST_F(FormatTest, VocEndlessRepeatsOfNothingEnd)
{
    const std::vector<std::vector<VocBlock>> files = {
        {vocSound(0, samples8({200})), vocRepeat(65535), vocSilence(10, 0), vocRepeatEnd()},
        {vocRepeat(65535), vocSilence(10, 0), vocRepeatEnd(), vocSound(0, samples8({200}))},
        {vocSilence(10, 0), vocSilence(10, 0)},                       // looped by the caller
        {vocRepeat(65534), vocSilence(1, 0), vocRepeatEnd(), vocSound(0, samples8({200}))},
    };
    // Each file either repeats only silence or, for file 2, is looped by the caller. Within 512
    // frames the voice must still end and report done exactly once, even where a sound block
    // follows the repeat.
    for (size_t i = 0; i < files.size(); i++) {
        start(3906, 1, 4);
        const Bytes f = vocFile(files[i]);
        playVoc(f, i == 2 ? 0 : -1, 512);
        EXPECT_EQ(MV_VoicesPlaying(), 0) << "file " << i;
        EXPECT_EQ(doneCalls().size(), 1u) << "file " << i;
        MV_Shutdown();
    }
}

TEST_F(FormatTest, VocHeaderChecks)
{
    start(44100, 2, 4);
    Bytes f = vocFile({vocSound(0, samples8({1}))});
    Bytes bad = f;
    // Byte 3 lies inside the file's signature, so the file must be refused.
    bad[3] = 'X';
    EXPECT_EQ(MV_PlayVOC(bad.data(), uint32_t(bad.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0), MV_Error);
    EXPECT_EQ(MV_ErrorCode, MV_InvalidFile);
    // 21 bytes cuts the header inside its first-block offset, which sits at bytes 20..21.
    EXPECT_EQ(MV_PlayVOC(f.data(), 21, -1, -1, 0, 255, 255, 255, 1, 65536, 0), MV_Error);
    // A first-block offset past the file plays nothing and ends.
    Bytes far = vocFile({vocSound(0, samples8({1}))}, true, 26);
    // A first-block offset of 0xFFFF points far past the file. The voice starts but must end
    // within four pages, despite the loop start of 0.
    far[20] = 0xFF;
    far[21] = 0xFF;
    EXPECT_GT(MV_PlayVOC(far.data(), uint32_t(far.size()), 0, -1, 0, 255, 255, 255, 1, 65536, 0), 0);
    pull(4 * 256);
    EXPECT_EQ(MV_VoicesPlaying(), 0);
    MV_Shutdown();
    // After shutdown, even a valid file is refused.
    EXPECT_EQ(MV_PlayVOC(f.data(), uint32_t(f.size()), -1, -1, 0, 255, 255, 255, 1, 65536, 0), MV_Error);
}

// --- VOC files from sox ------------------------------------------------------------------------

bool haveSox() { return system("sox --version >/dev/null 2>&1") == 0; }

Bytes readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // If the file cannot be opened, the result is empty. The later size checks then fail.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(FormatTest, SoxVocFilesPlayAsSoxConvertsThem)
{
    SKIP_WITHOUT(haveSox(), "sox is not installed (scripts/deps.sh installs it)");
    struct Case {
        const char *what;
        const char *format;   // sox output options
        int32_t channels;
    };
    // sox writes type 1 for 8-bit mono, 8 + 1 for 8-bit stereo and 9 for 16-bit; its type 9
    // size field is 8 bytes short, so the last 8 bytes of samples are not part of the block.
    const Case cases[] = {
        {"8-bit mono (type 1)", "-r 11025 -b 8 -c 1 -e unsigned", 1},
        {"8-bit stereo (types 8, 1)", "-r 22050 -b 8 -c 2 -e unsigned", 2},
        {"16-bit mono (type 9)", "-r 16000 -b 16 -c 1 -e signed", 1},
        {"16-bit stereo (type 9)", "-r 22050 -b 16 -c 2 -e signed", 2},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const std::string voc = dir.file("t.voc"), raw = dir.file("t.raw");
        // sox synthesizes 0.05 s of two mixed sines in the case's format, writing the VOC under
        // test.
        const std::string make = std::string("sox -n ") + c.format + " " + voc +
                                 " synth 0.05 sine 300 sine 1234 remix - gain -1 2>/dev/null";
        ASSERT_EQ(system(make.c_str()), 0) << make;
        // sox's own signed 16-bit little-endian decode of the same file is the reference output.
        const std::string convert = "sox " + voc + " -t raw -e signed -b 16 " + raw + " 2>/dev/null";
        ASSERT_EQ(system(convert.c_str()), 0) << convert;
        const Bytes file = readAll(voc), pcm = readAll(raw);
        const std::vector<int16_t> want = [&] {
            std::vector<int16_t> v(pcm.size() / 2);
            for (size_t i = 0; i < v.size(); i++) v[i] = int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8);
            return v;
        }();
        ASSERT_GT(want.size(), 100u);

        // Mixed at the file's own rate (from its time constant or rate field), one frame per frame.
        ASSERT_EQ(file[26] == 1 || file[26] == 8 || file[26] == 9, true) << c.what;
        // The rate is read from the block. Type 9 holds it at bytes 30..33. Types 8 and 1 hold a
        // time constant. For example, 11025 Hz mono is written as 256 - 90 = 166, which reads back
        // as 1000000/90 = 11111 Hz, so the mixer runs at the file's true rate.
        const int32_t rate = file[26] == 9   ? int32_t(file[30] | file[31] << 8 | file[32] << 16 | file[33] << 24)
                             : file[26] == 8 ? 256000000 / ((65536 - (file[30] | file[31] << 8)) * 2)
                                             : 1000000 / (256 - file[30]);
        start(rate, c.channels, 4);
        MV_SetVolume(200);
        // Mono uses vol, stereo uses left and right. Unequal sides check that each channel gets
        // its own level.
        const int32_t vol = 180, left = 170, right = 90;
        ASSERT_GT(MV_PlayVOC(file.data(), uint32_t(file.size()), -1, -1, 0, vol, left, right, 1, 50000, 1), 0);
        const int32_t frames = int32_t(want.size()) / c.channels;
        const std::vector<int16_t> out = pullAfterLatency(frames + 256);
        // gain is 50000 × (200 × 257) >> 16 = 2570000000 / 65536, which gives 39215.
        const int32_t gain = int32_t((int64_t(50000) * (200 * 257)) >> 16);
        for (int32_t i = 0; i < frames; i++) {
            for (int32_t ch = 0; ch < c.channels; ch++) {
                const int32_t level = (c.channels == 1 ? vol : ch == 0 ? left : right) * 257;
                const int32_t s = want[size_t(i * c.channels + ch)];
                // For mono, level is 180 × 257 = 46260, and (46260 × 39215) >> 16 = 27680. A
                // sample of 10000 then expects (27680 × 10000) >> 16 = 4223. Negative samples
                // floor, through the arithmetic shift.
                const int32_t expect = int32_t((int64_t((int64_t(level) * gain) >> 16) * s) >> 16);
                ASSERT_EQ(out[size_t(i * c.channels + ch)], expect) << c.what << " frame " << i << " channel " << ch;
            }
        }
        // The extra 256 frames pulled after the voice's frames must all be silent.
        for (size_t i = size_t(frames * c.channels); i < out.size(); i++) ASSERT_EQ(out[i], 0) << c.what << " after the end";
        EXPECT_EQ(MV_VoicesPlaying(), 0) << c.what;
        MV_Shutdown();
    }
}

}  // namespace
