// The effects front end on the test driver: start and stop messages, error texts, format
// detection, the play tables and playing files through FX_Play.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio_fixture.h"
#include "capture.h"
#include "driver.h"
#include "flackit.h"
#include "fx.h"
#include "modfile.h"
#include "soundfiles.h"
#include "vorbiskit.h"
#include "xafile.h"

namespace {

// Fixture whose TearDown leaves no mixer and no audio seam behind, so each test installs its own
// seam with the config it needs before calling FX_Init.
class FxTest : public testing::Test {
protected:
    void TearDown() override
    {
        // FX_Shutdown runs first, so the mixer is stopped while the seam it was started on is
        // still installed.
        FX_Shutdown();
        audioSeamRemove();
    }
};

TEST_F(FxTest, StartAndFailureMessages)
{
    AudioSeamConfig c;
    c.rate = 44100;
    c.channels = 2;
    audioSeamInstall(c);
    // Clearing the code first means the error-string checks below reflect this FX_Init call, not a
    // leftover code from an earlier test.
    FX_ErrorCode = FX_Ok;
    EXPECT_EQ(captureLogText([] { EXPECT_EQ(FX_Init(32, 2, 44100, nullptr), 0); }),
              "Initializing sound: : 44.1 KHz stereo with 32 voices\n");
    EXPECT_STREQ(FX_ErrorString(FX_Error), "Fx ok.");
    EXPECT_EQ(FX_Installed(), 1);
    // The requested channel count names the mode, the obtained rate the speed.
    c.rate = 22050;
    c.channels = 2;
    audioSeamInstall(c);
    // Here the seam obtains 22050 Hz against the 11025 requested, and that is what is printed, as
    // 22.1 KHz; the mode is mono because one channel was requested, even though the seam has two.
    EXPECT_EQ(captureLogText([] { EXPECT_EQ(FX_Init(8, 1, 11025, nullptr), 0); }),
              "Initializing sound: : 22.1 KHz mono with 8 voices\n");
    // A nonzero initResult makes the seam's init fail, so FX_Init returns FX_Error and both
    // FX_Error and FX_Warning map to the driver's own message.
    c.initResult = 1;
    audioSeamInstall(c);
    EXPECT_EQ(captureLogText([] { EXPECT_EQ(FX_Init(8, 2, 44100, nullptr), FX_Error); }),
              "Initializing sound: failed! Test driver failed.\n");
    EXPECT_EQ(FX_ErrorCode, FX_MultiVocError);
    EXPECT_STREQ(FX_ErrorString(FX_Error), "Test driver failed.");
    EXPECT_STREQ(FX_ErrorString(FX_Warning), "Test driver failed.");
    EXPECT_STREQ(FX_ErrorString(7), "Unknown Fx error code.");
    EXPECT_EQ(FX_Installed(), 0);
    // Shutting down after a failed start still returns 0.
    EXPECT_EQ(FX_Shutdown(), 0);
}

// A failure in the seam's begin step happens after the seam's init has succeeded, so the mixer
// must shut the seam down exactly once and report itself as not installed.
TEST_F(FxTest, BeginPlaybackFailureShutsTheMixerDown)
{
    AudioSeamConfig c;
    c.beginResult = 1;
    audioSeamInstall(c);
    EXPECT_EQ(FX_Init(8, 2, 44100, nullptr), FX_Error);
    EXPECT_EQ(MV_ErrorCode, MV_DriverError);
    EXPECT_EQ(MV_Installed(), 0);
    EXPECT_EQ(audioSeamShutdownCalls(), 1);
}

// The audio thread reads the decoders' hooks when a voice ends, so they are set when the mixer
// starts and a play never writes them: a hook put in after the start is the one still called.
uint8_t      hookFormat;
int32_t      hookCalls;
MixFormatOps startOps[FMT_COUNT];
// Counts the call and then forwards it to the hook captured at start, so the voice is still
// released normally.
void countingRelease(MixVoice *voice, int32_t lazy)
{
    hookCalls++;
    startOps[hookFormat].release(voice, lazy);
}

TEST_F(FxTest, DecoderHooksAreSetAtStartAndNoPlayWritesThem)
{
    audioSeamInstall();
    ASSERT_EQ(FX_Init(4, 2, 44100, nullptr), 0);
    std::vector<float> wave(3000);
    std::vector<int32_t> pcm(3000);
    for (size_t i = 0; i < wave.size(); i++) {
        // A sine wave with half amplitude; the FLAC input is the same wave scaled to 16 bits, so
        // its peaks reach about 16383.
        wave[i] = float(0.5 * std::sin(double(i) * 0.05));
        pcm[i] = int32_t(wave[i] * 32767);
    }
    std::vector<int8_t> cycle(32);
    // One cycle of a ramp from -128 up to 120 in steps of 8 (i = 31 gives 248 - 128).
    for (size_t i = 0; i < cycle.size(); i++) cycle[i] = int8_t(i * 8 - 128);
    struct Case {
        const char *what;
        uint8_t     format;
        Bytes       file;
    };
    const Case cases[] = {
        {"Ogg Vorbis", FMT_VORBIS, vorbisEncode(VorbisLayout{}, wave)},
        {"FLAC", FMT_FLAC, flacEncode(FlacLayout{}, pcm)},
        {"CD-XA", FMT_XA, xaFile({XaSector{}, XaSector{}})},
        {"module", FMT_XMP, modFile({{0, 0, 428}}, cycle)},
    };
    for (const Case &c : cases) {
        const MixFormatOps &ops = MV_FormatOps[c.format];
        EXPECT_TRUE(ops.release && ops.setPosition && ops.getPosition) << c.what << ": not set at the start";
    }
    // Snapshot of the table as FX_Init left it; countingRelease forwards to it, and each case
    // restores from it.
    std::copy(MV_FormatOps, MV_FormatOps + FMT_COUNT, startOps);
    for (const Case &c : cases) {
        ASSERT_EQ(FX_DetectFormat(c.file.data(), uint32_t(c.file.size())), c.format) << c.what;
        hookFormat = c.format;
        hookCalls = 0;
        // The counting hook is installed after the start; if FX_Play wrote the table, it would
        // replace this hook and the next two checks would fail.
        MV_FormatOps[c.format].release = countingRelease;
        const int32_t h = FX_Play(c.file.data(), uint32_t(c.file.size()), 0, 0, 0, 255, 255, 255, 1, 65536, 0);
        ASSERT_GT(h, 0) << c.what;
        EXPECT_EQ(MV_FormatOps[c.format].release, &countingRelease) << c.what << ": the play wrote the hooks";
        audioSeamService();
        EXPECT_EQ(MV_Kill(h), MV_Ok) << c.what;
        // Killing the voice must reach release exactly once, through the replaced hook.
        EXPECT_EQ(hookCalls, 1) << c.what;
        MV_FormatOps[c.format] = startOps[c.format];
    }
}

TEST(FxDetect, FormatsByTheirFirstBytes)
{
    struct Case {
        const char *what;
        Bytes data;
        uint8_t format;
    };
    // Zero padding sets the length: "OggS" plus 7 bytes (11 in all) is too short to count as Ogg,
    // while plus 8 (12 in all) is accepted.
    auto text = [](const char *s, size_t pad) {
        Bytes b(s, s + strlen(s));
        b.resize(b.size() + pad, 0);
        return b;
    };
    // The three RIFF cases differ only in the form type at offset 8, which alone decides WAV,
    // CD-XA or unknown.
    const Case cases[] = {
        {"11-byte Ogg", text("OggS", 7), FMT_UNKNOWN},
        {"Ogg", text("OggS", 8), FMT_VORBIS},
        {"FLAC", text("fLaC", 8), FMT_FLAC},
        {"WAVE", [] { Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}; return b; }(), FMT_WAV},
        {"CD-XA", [] { Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'C', 'D', 'X', 'A'}; return b; }(), FMT_XA},
        {"AVI", [] { Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}; return b; }(), FMT_UNKNOWN},
        {"VOC", text("Creative Voice File", 4), FMT_VOC},
        {"anything else", text("hello world!", 4), FMT_UNKNOWN},
    };
    for (const Case &c : cases) EXPECT_EQ(FX_DetectFormat(c.data.data(), uint32_t(c.data.size())), c.format) << c.what;
    // A null pointer is unknown even when it comes with a nonzero length.
    EXPECT_EQ(FX_DetectFormat(nullptr, 100), FMT_UNKNOWN);
}

TEST_F(FxTest, PlayPicksThePlayerByFormat)
{
    AudioSeamConfig c;
    c.rate = 3906;
    c.channels = 1;
    audioSeamInstall(c);
    ASSERT_EQ(FX_Init(4, 1, 3906, nullptr), 0);
    MV_SetVolume(255);
    doneCalls().clear();
    MV_SetCallback(recordDone);

    const Bytes voc = vocFile({vocSound(0, samples8({200, 100}))});
    WavLayout s;
    s.rate = 3906;
    const Bytes wav = wavFile(s, samples16({-5000, 6000}));
    // The last arguments, 11 and 12, are the values the done callback reports for each sound.
    const int32_t hv = FX_Play(voc.data(), uint32_t(voc.size()), -1, 0, 0, 255, 255, 255, 1, 65536, 11);
    EXPECT_GT(hv, 0);
    const int32_t hw = FX_Play3D(wav.data(), uint32_t(wav.size()), -1, 0, 0, 0, 1, 65536, 12);
    EXPECT_GT(hw, 0);
    // Pulls 771 samples; the checks read indexes 768 to 770.
    const std::vector<int16_t> out = audioSeamPull(3 * 256 + 3);
    // Volume 255 scales by 65534/65536 and floors, e.g. 6000 gives floor(5999.82) = 5999, and VOC
    // byte 200 becomes (200-128)*256 = 18432, which gives 18431.
    auto lv = [](int32_t s) { return int32_t(std::floor(s * 65534.0 / 65536.0)); };
    EXPECT_EQ(out[768], lv(-5000) + lv((200 - 128) * 256));
    EXPECT_EQ(out[769], lv(6000) + lv((100 - 128) * 256));
    // Both sounds are two samples long, so the third mixed sample is silent.
    EXPECT_EQ(out[770], 0);
    EXPECT_EQ(doneCalls(), (std::vector<uint32_t>{12, 11}));

    // Ogg bytes that are no stream, and short data.
    const Bytes ogg = Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes shortOgg = Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0};
    // The 11-byte data and the 16-byte non-stream both end as FX_Warning with MV_InvalidFile,
    // through FX_Play and FX_Play3D alike.
    for (const Bytes *b : {&ogg, &shortOgg}) {
        FX_ErrorCode = FX_Ok;
        EXPECT_EQ(FX_Play(b->data(), uint32_t(b->size()), -1, 0, 0, 255, 255, 255, 1, 65536, 0), FX_Warning);
        EXPECT_EQ(FX_ErrorCode, FX_MultiVocError);
        EXPECT_EQ(MV_ErrorCode, MV_InvalidFile);
        EXPECT_STREQ(FX_ErrorString(FX_Error), "Invalid file passed in to Corantel.");
        EXPECT_EQ(FX_Play3D(b->data(), uint32_t(b->size()), 0, 0, 0, 0, 1, 65536, 0), FX_Warning);
    }
    // Raw and fed sounds through their wrappers.
    const Bytes raw(50, 128);
    EXPECT_GT(FX_PlayRaw(raw.data(), 50, 3906, 0, 255, 255, 255, 1, 65536, 0), 0);
    EXPECT_GT(FX_PlayLoopedRaw(raw.data(), 50, raw.data(), raw.data() + 49, 3906, 0, 255, 255, 255, 1, 65536, 0), 0);
    // A rate of 0 is refused with FX_Warning.
    EXPECT_EQ(FX_PlayRaw(raw.data(), 50, 0, 0, 255, 255, 255, 1, 65536, 0), FX_Warning);
    // The feeder hands back no data each time it is asked.
    auto feed = [](const uint8_t **d, uint32_t *n, void *) { *d = nullptr, *n = 0; };
    EXPECT_GT(FX_StartStreamPlayback(feed, 8, 1, 3906, 0, 255, 255, 255, 1, 65536, 0, nullptr), 0);
    EXPECT_GT(FX_StartStreamPlayback3D(feed, 8, 1, 3906, 0, 0, 0, 1, 65536, 0, nullptr), 0);
    // No voice free for a lower priority.
    EXPECT_EQ(FX_PlayRaw(raw.data(), 50, 3906, 0, 255, 255, 255, 0, 65536, 0), FX_Warning);
    EXPECT_EQ(MV_ErrorCode, MV_NoVoices);
    FX_Shutdown();
    // After FX_Shutdown, even a valid file cannot play.
    EXPECT_EQ(FX_Play(voc.data(), uint32_t(voc.size()), -1, 0, 0, 255, 255, 255, 1, 65536, 0), FX_Warning);
}

}  // namespace
