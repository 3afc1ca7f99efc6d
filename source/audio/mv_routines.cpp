// mv_routines.cpp: the eight mix routines (8/16-bit, mono/stereo source into a mono or stereo
// page): nearest-frame sampling, a per-frame level ramp and 16-bit saturation.
#include <cstdint>
#include <cstring>

#include "multivoc.h"
#include "multivoc_local.h"

MixTarget mvTarget;

// The 64-bit product shifted right by 16, rounding toward minus infinity.
static inline int32_t fixMul(int32_t a, int32_t b) { return int32_t((int64_t(a) * b) >> 16); }

static inline int16_t saturate(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

template <int Bits, int SrcChannels>
static inline void sampleAt(const uint8_t *data, uint32_t frame, int32_t *left, int32_t *right)
{
    if constexpr (Bits == 8) {
        const uint8_t *p = data + frame * SrcChannels;
        *left = (int32_t(p[0]) - 128) * 256;
        *right = SrcChannels == 2 ? (int32_t(p[1]) - 128) * 256 : *left;
    } else {
        // Sound files put 16-bit samples at any byte offset.
        int16_t s[SrcChannels];
        memcpy(s, data + size_t(frame) * SrcChannels * 2, sizeof s);
        *left = s[0];
        *right = SrcChannels == 2 ? s[SrcChannels - 1] : *left;
    }
}

template <int Bits, int SrcChannels, int OutChannels>
static uint32_t mixFrames(MixVoice *voice, int32_t frames)
{
    const uint8_t *data = voice->sound;
    uint32_t position = voice->position;
    const uint32_t step = voice->RateStep;
    const int32_t gain = fixMul(voice->volume, mvTarget.globalVolume);
    const int32_t ramp = mv.rampFactor;
    int32_t left = voice->LeftVolume, right = voice->RightVolume;
    const int32_t leftDest = voice->LeftVolumeDest, rightDest = voice->RightVolumeDest;
    int16_t *dest = mvTarget.dest;

    for (int32_t i = 0; i < frames; i++) {
        int32_t sl, sr;
        sampleAt<Bits, SrcChannels>(data, position >> 16, &sl, &sr);
        if constexpr (OutChannels == 2) {
            dest[0] = saturate(dest[0] + fixMul(fixMul(left, gain), sl));
            dest[1] = saturate(dest[1] + fixMul(fixMul(right, gain), sr));
            left += fixMul(leftDest - left, ramp);
            right += fixMul(rightDest - right, ramp);
        } else {
            // A stereo source into a mono page averages its two channels.
            const int32_t s = SrcChannels == 2 ? (sl + sr) >> 1 : sl;
            dest[0] = saturate(dest[0] + fixMul(fixMul(left, gain), s));
            left += fixMul(leftDest - left, ramp);
        }
        position += step;
        dest += OutChannels;
    }
    voice->LeftVolume = left;
    voice->RightVolume = right;
    mvTarget.dest = dest;
    return position;
}

const MixRoutine mvMixRoutines[8] = {
    mixFrames<8, 1, 2>,  mixFrames<8, 1, 1>,  mixFrames<16, 1, 2>, mixFrames<16, 1, 1>,
    mixFrames<8, 2, 2>,  mixFrames<8, 2, 1>,  mixFrames<16, 2, 2>, mixFrames<16, 2, 1>,
};
