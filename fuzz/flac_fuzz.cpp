// flac_fuzz.cpp: FLAC streams played through the mixer (the metadata chain, loop comments,
// frames of any depth and channel count, loop seeks). Output is pulled for a fixed number of
// pages, so a looping voice ends with the input.
#include "decodeplay.h"
#include "sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SoundRun run = fuzz::startSoundRun(data, size);
    MV_PlayFLAC(run.data.data(), uint32_t(run.data.size()), run.loop, -1, run.pitch, 255, 128, 255, 1, 65536, 0);
    MV_PlayFLAC3D(run.data.data(), uint32_t(run.data.size()), -1, run.pitch, 100, -20, 1, 65536, 0);
    fuzz::finishSoundRun();
    return 0;
}
