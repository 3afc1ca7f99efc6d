// voc_fuzz.cpp: Creative Voice Files played through the mixer (the block walk: sound,
// extended and new-form blocks, repeats, the caller's loop, blocks reaching past the end).
#include "pcmplay.h"
#include "sound_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SoundRun run = fuzz::startSoundRun(data, size);
    MV_PlayVOC(run.data.data(), uint32_t(run.data.size()), run.loop, -1, run.pitch, 255, 128, 255, 1, 65536, 0);
    MV_PlayVOC3D(run.data.data(), uint32_t(run.data.size()), -1, run.pitch, 100, -20, 1, 65536, 0);
    fuzz::finishSoundRun();
    return 0;
}
