// module_fuzz.cpp: tracker modules played through the mixer (libxmp's loaders and player on
// outside data, kept contexts taken over by a second play). Output is pulled for a fixed
// number of pages.
#include "decodeplay.h"
#include "sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SoundRun run = fuzz::startSoundRun(data, size);
    MV_IdentifyModule(run.data.data(), run.data.size());
    MV_PlayXMP(run.data.data(), uint32_t(run.data.size()), run.loop, -1, run.pitch, 255, 128, 255, 1, 65536, 0);
    MV_PlayXMP3D(run.data.data(), uint32_t(run.data.size()), -1, run.pitch, 100, -20, 1, 65536, 0);
    fuzz::finishSoundRun();
    return 0;
}
