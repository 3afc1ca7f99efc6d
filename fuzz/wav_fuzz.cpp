// wav_fuzz.cpp: RIFF WAVE files played through the mixer (header checks, data cut to the
// frames held, loops).
#include "pcmplay.h"
#include "sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SoundRun run = fuzz::startSoundRun(data, size);
    MV_PlayWAV(run.data.data(), uint32_t(run.data.size()), run.loop, run.loop < 0 ? 0 : 5, run.pitch, 255, 255, 128, 1,
               65536, 0);
    MV_PlayWAV3D(run.data.data(), uint32_t(run.data.size()), -1, run.pitch, 40, 60, 1, 65536, 0);
    fuzz::finishSoundRun();
    return 0;
}
