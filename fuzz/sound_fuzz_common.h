// sound_fuzz_common.h: what the sound-file fuzz targets share: the mixer started on the test
// driver (no device, no thread), a copy of the input exactly its own size so any read past it
// is caught, and a few pages of output pulled through the ring.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio_seam.h"
#include "fuzz_common.h"
#include "multivoc.h"

namespace fuzz {

// The selector byte: bit 0 mix rate, bit 1 output channels, bit 2 loop, bits 4..7 pitch.
struct SoundRun {
    std::vector<uint8_t> data;
    int32_t loop, pitch;
};

inline SoundRun startSoundRun(const uint8_t *data, size_t size)
{
    static bool quiet = false;
    if (!quiet) {
        logSetOutput(quietLog);
        quiet = true;
    }
    const uint8_t sel = takeSelector(data, size);
    AudioSeamConfig c;
    c.rate = (sel & 1) ? 11025 : 44100;
    c.channels = (sel & 2) ? 2 : 1;
    audioSeamInstall(c);
    MV_Init(0, c.rate, 4, c.channels, nullptr);
    return {std::vector<uint8_t>(data, data + size), (sel & 4) ? 0 : -1, (int32_t(sel >> 4) - 4) * 300};
}

inline void finishSoundRun(void)
{
    audioSeamPull(24 * MV_MIXFRAMES);
    MV_Shutdown();
}

}  // namespace fuzz
