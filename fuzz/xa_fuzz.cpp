// xa_fuzz.cpp: CD-XA files played through the mixer (the chunk walk, submodes, coding bytes,
// every filter and range, a partial last chunk).
#include "decodeplay.h"
#include "sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SoundRun run = fuzz::startSoundRun(data, size);
    MV_PlayXA(run.data.data(), uint32_t(run.data.size()), run.loop, -1, run.pitch, 255, 128, 255, 1, 65536, 0);
    MV_PlayXA3D(run.data.data(), uint32_t(run.data.size()), -1, run.pitch, 100, -20, 1, 65536, 0);
    fuzz::finishSoundRun();
    return 0;
}
