// audio_fixture.h: the mixer started on the test driver, with helpers that pull output pages
// and record the sound-done calls.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "audio_seam.h"
#include "multivoc.h"

inline std::vector<uint32_t> &doneCalls()
{
    static std::vector<uint32_t> calls;
    return calls;
}
inline void recordDone(uint32_t value) { doneCalls().push_back(value); }

class MixerTest : public testing::Test {
protected:
    static constexpr int32_t kLatencyFrames = 3 * MV_MIXFRAMES;   // twins 0..2 play before any voice

    void start(int32_t rate = 44100, int32_t channels = 2, int32_t voices = 8)
    {
        AudioSeamConfig c;
        c.rate = rate;
        c.channels = channels;
        audioSeamInstall(c);
        ASSERT_EQ(MV_Init(0, rate, voices, channels, nullptr), 0);
        doneCalls().clear();
        MV_SetCallback(recordDone);
    }
    void TearDown() override
    {
        MV_Shutdown();
        audioSeamRemove();
    }
    static std::vector<int16_t> pull(int32_t frames) { return audioSeamPull(frames); }
    // Output after the silent latency pages.
    static std::vector<int16_t> pullAfterLatency(int32_t frames)
    {
        pull(kLatencyFrames);
        return pull(frames);
    }
};
