// Voices: stealing, handle order, 3D panning, pitch, the lock, errors and the release of kept
// decoder blocks.
#include <cmath>
#include <string>

#include "audio_fixture.h"
#include "capture.h"
#include "driver.h"
#include "pcmplay.h"
#include "soundfiles.h"

namespace {

class VoiceTest : public MixerTest {
protected:
    // A long silent raw sound that keeps a voice busy.
    Bytes sound = Bytes(40000, 128);
    int32_t play(int32_t priority, uint32_t callbackValue = 0)
    {
        return MV_PlayLoopedRaw(sound.data(), uint32_t(sound.size()), 11025, nullptr, nullptr, 0, 255, 255, 255,
                                priority, 65536, callbackValue);
    }
};

TEST_F(VoiceTest, HandlesStartAtTwoWrapToOneAndReuseTheLowestFree)
{
    start(44100, 2, 8);
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < 8; i++) handles.push_back(play(1));
    EXPECT_EQ(handles, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 1}));
    ASSERT_EQ(MV_Kill(5), 0);
    ASSERT_EQ(MV_Kill(3), 0);
    EXPECT_EQ(play(1), 3);
    EXPECT_EQ(play(1), 5);
}

TEST_F(VoiceTest, StealingTakesTheNewestOfTheLowestPriority)
{
    struct Case {
        std::vector<int32_t> priorities;   // of the voices playing, in start order
        int32_t request;
        int32_t stolen;                    // callback value of the voice that ends, -1 none
    };
    const Case cases[] = {
        {{5, 5, 5, 5}, 5, 3},      // equal priorities: the newest
        {{5, 5, 5, 5}, 4, -1},     // a lower request gets nothing
        {{7, 3, 9, 3}, 3, 3},      // the newest of the two lowest
        {{7, 3, 9, 4}, 8, 1},
        {{MV_MUSIC_PRIORITY, 6, 6, 6}, 6, 3},
        {{MV_MUSIC_PRIORITY, MV_MUSIC_PRIORITY, MV_MUSIC_PRIORITY, MV_MUSIC_PRIORITY}, 100, -1},
    };
    for (const Case &c : cases) {
        start(44100, 2, 4);
        for (size_t i = 0; i < c.priorities.size(); i++) ASSERT_GT(play(c.priorities[i], uint32_t(i)), 0);
        doneCalls().clear();
        const int32_t h = play(c.request, 99);
        if (c.stolen < 0) {
            EXPECT_EQ(h, MV_Error) << c.request;
            EXPECT_EQ(MV_ErrorCode, MV_NoVoices);
            EXPECT_TRUE(doneCalls().empty());
        } else {
            EXPECT_GT(h, 0) << c.request;
            EXPECT_EQ(doneCalls(), (std::vector<uint32_t>{uint32_t(c.stolen)})) << c.request;
        }
        EXPECT_EQ(MV_VoicesPlaying(), 4);
        MV_Shutdown();
    }
}

TEST_F(VoiceTest, VoiceAvailableFollowsTheLowestPriority)
{
    start(44100, 2, 2);
    EXPECT_EQ(MV_VoiceAvailable(0), 1);
    play(5);
    play(7);
    EXPECT_EQ(MV_VoiceAvailable(4), 0);
    EXPECT_EQ(MV_VoiceAvailable(5), 1);
}

TEST_F(VoiceTest, KillAllSparesMusicAndShutdownEndsEverything)
{
    start(44100, 2, 4);
    play(1, 1);
    play(MV_MUSIC_PRIORITY, 2);
    play(3, 3);
    ASSERT_EQ(MV_KillAllVoices(), 0);
    EXPECT_EQ(MV_VoicesPlaying(), 1);
    EXPECT_EQ(doneCalls(), (std::vector<uint32_t>{3, 1}));
    MV_Shutdown();
    EXPECT_EQ(doneCalls(), (std::vector<uint32_t>{3, 1, 2}));
    EXPECT_EQ(MV_Kill(2), MV_Error);
    EXPECT_EQ(MV_ErrorCode, MV_NotInstalled);
    EXPECT_EQ(MV_VoicesPlaying(), 0);
}

TEST_F(VoiceTest, BadHandlesAreReportedAndRefused)
{
    start(44100, 2, 8);
    std::string log = captureLogText([] { EXPECT_EQ(MV_Kill(9), MV_Error); });
    EXPECT_EQ(log, "MV_GetVoice(): bad handle (9)!\n");
    EXPECT_EQ(MV_ErrorCode, MV_VoiceNotFound);
    EXPECT_EQ(MV_SetPan(4, 1, 1, 1), MV_Error);
    EXPECT_EQ(MV_ErrorCode, MV_VoiceNotFound);
    EXPECT_EQ(MV_VoicePlaying(4), 0);
    const int32_t h = play(1);
    EXPECT_EQ(MV_VoicePlaying(h), 1);
    int32_t rate = 0;
    EXPECT_EQ(MV_GetFrequency(h, nullptr), MV_Error);
    EXPECT_EQ(MV_GetFrequency(h, &rate), 0);
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(MV_SetFrequency(h, 0), MV_Error);   // a rate of 0 would give no step
    EXPECT_EQ(MV_SetFrequency(h, -5), MV_Error);
    EXPECT_EQ(MV_SetFrequency(h, 22050), 0);
    EXPECT_EQ(MV_GetFrequency(h, &rate), 0);
    EXPECT_EQ(rate, 22050);
    // Every lookup above released its lock level.
    EXPECT_EQ(captureLogText([] { MV_Lock(); MV_Unlock(); }), "");
}

TEST_F(VoiceTest, UnbalancedUnlockIsReportedAndTheLockStillWorks)
{
    start(44100, 2, 8);
    EXPECT_EQ(captureLogText([] { MV_Unlock(); }), "MV_Unlock(): lockdepth < 0!\n");
    const int32_t before = audioSeamLockCalls();
    MV_Lock();
    MV_Unlock();
    EXPECT_EQ(audioSeamLockCalls(), before + 1);
}

TEST_F(VoiceTest, ErrorTexts)
{
    struct Case {
        int32_t code;
        const char *text;
    };
    const Case cases[] = {
        {0, "Corantel ok."},
        {1, "Corantel not installed."},
        {3, "No free voices available to Corantel."},
        {4, "No voice with matching handle found."},
        {5, "Invalid file passed in to Corantel."},
        {6, "Unknown Corantel error code."},
    };
    for (const Case &c : cases) EXPECT_STREQ(MV_ErrorString(c.code), c.text);
    MV_ErrorCode = MV_NoVoices;
    EXPECT_STREQ(MV_ErrorString(MV_Error), "No free voices available to Corantel.");
}

TEST(PitchScale, CentsToFactor)
{
    struct Case {
        int32_t cents;
        uint32_t scale;
    };
    MV_CalcPitchTable();
    const uint32_t table599 = uint32_t(double(powf(2.0f, 599.0f / 600.0f)) * 65536.0);
    const Case cases[] = {
        {0, 65536}, {1200, 131072}, {-2400, 16384}, {-1, table599 >> 1}, {2400, 262144},
        {100, uint32_t(double(powf(2.0f, 50.0f / 600.0f)) * 65536.0)},
        {INT32_MAX, UINT32_MAX},   // far out of range: saturated, not wrapped
        {INT32_MIN, 0},
        {1200 * 15, 1u << 31},
        {1200 * 16, UINT32_MAX},
    };
    for (const Case &c : cases) EXPECT_EQ(MV_GetPitchScale(c.cents), c.scale) << c.cents;
    // Every table entry is 2^(i/600) to within the float rounding.
    for (int32_t cents = 0; cents < 1200; cents += 2)
        EXPECT_NEAR(double(MV_GetPitchScale(cents)), 65536.0 * std::pow(2.0, cents / 1200.0), 1.0) << cents;
}

TEST_F(VoiceTest, StepIsClampedSoTheRunSpanFits)
{
    start(44100, 2, 8);
    EXPECT_EQ(MV_StepFor(44100, 65536), 65536u);
    EXPECT_EQ(MV_StepFor(22050, 131072), 65536u);
    EXPECT_EQ(MV_StepFor(1, 16384), 1u);            // would be 0: the voice would never move
    EXPECT_EQ(MV_StepFor(0, 65536), 1u);
    EXPECT_EQ(MV_StepFor(INT32_MAX, UINT32_MAX), MV_MAXSTEP);
    EXPECT_LE(uint64_t(MV_MAXSTEP) * 255, uint64_t(UINT32_MAX));
}

TEST_F(VoiceTest, Pan3DPositions)
{
    start(44100, 2, 8);
    struct Case {
        int32_t angle, distance;
        int32_t vol, left, right;
    };
    // Level at distance step d: 255 * (127 - d) / 127.
    auto level = [](int32_t d) { return 255 * (127 - d) / 127; };
    const Case cases[] = {
        {0, 0, 255, 255, 255},
        {32, 0, 255, 0, 255},                     // full right
        {96, 0, 255, 255, 0},                     // full left
        {95, 0, 255, 255, 0},                     // overwritten by the later write
        {64, 0, 255, 255, 255},                   // behind
        {16, 100, 155, level(50) - 16 * level(50) / 32, level(50)},
        {0, -10, 245, level(5), level(5)},        // behind: angle 64, step 5
        {0, 300, 0, 0, 0},
        {0, INT32_MIN, 0, 0, 0},                  // the most negative distance stays in the table
        {-32, 0, 255, 255, 0},                    // angles wrap
    };
    for (const Case &c : cases) {
        int32_t vol, left, right;
        MV_GetPan3D(c.angle, c.distance, &vol, &left, &right);
        EXPECT_EQ(vol, c.vol) << c.angle << "," << c.distance;
        EXPECT_EQ(left, c.left) << c.angle << "," << c.distance;
        EXPECT_EQ(right, c.right) << c.angle << "," << c.distance;
    }
    const int32_t h = play(1);
    EXPECT_EQ(MV_Pan3D(h, 32, 0), 0);
    EXPECT_EQ(MV_Pan3D(h + 1, 32, 0), MV_Error);
}

// A block the test's own format leaves in a voice for reuse.
int32_t releasedBlocks;
void releaseTestBlock(MixVoice *voice)
{
    free(voice->rawdataptr);
    releasedBlocks++;
}
void keepBlock(MixVoice *, int32_t) {}

TEST_F(VoiceTest, KeptDecoderBlocksAreReusedAndFreedAtShutdown)
{
    start(44100, 2, 2);
    MV_FormatOps[FMT_XA].release = keepBlock;   // as a lazily released decoder would
    releasedBlocks = 0;
    MixVoice *v = MV_AllocVoice(1, 64, FMT_XA);
    ASSERT_NE(v, nullptr);
    void *block = v->rawdataptr;
    v->blockRelease = releaseTestBlock;
    v->wavetype = FMT_XA;
    v->GetSound = [](MixVoice *) { return 0; };
    v->priority = 1;
    MV_PlayVoice(v);
    MV_StopVoice(v);
    EXPECT_EQ(releasedBlocks, 0);
    // The same kind and size takes it over; the free list hands out the other voice first.
    MixVoice *other = MV_AllocVoice(1, 64, FMT_XA);
    MV_FreeVoice(other);
    MixVoice *again = MV_AllocVoice(1, 64, FMT_XA);
    if (again == other) {
        MV_FreeVoice(again);
        again = MV_AllocVoice(1, 64, FMT_XA);
    }
    EXPECT_EQ(again->rawdataptr, block);
    MV_FreeVoice(again);
    MV_Shutdown();
    MV_FormatOps[FMT_XA].release = nullptr;
    EXPECT_EQ(releasedBlocks, 1);   // shut down with the pool, not leaked
}

}  // namespace
