// modulesave_fuzz.cpp: the module records of the full save (world objects, switches, moving
// sectors, lighting, random generator, anims, status bar, view, item regeneration, player,
// weapons, bullets, grenades). The first byte picks the record, the rest is loaded as it.
// A record the load accepts must save again to bytes that load again and save the same.
#include <cstdlib>
#include <vector>

#include "fuzz_common.h"
#include "gamekit.h"
#include "saveregistry.h"

// In selector order; the seeds are written in the same order.
static SaveParticipant *(*const kFactories[])(void) = {
    NewWorldObjectsSaver, NewSwitchesSaver, NewMoveSectorSaver, NewLightingSaver, NewRandomSaver,
    NewAnimsSaver,        NewStatusSaver,   NewViewSaver,       NewRegenSaver,    NewPlayerSaver,
    NewWeaponsSaver,      NewBulletsSaver,  NewGrenadesSaver,
};
constexpr size_t kCount = sizeof kFactories / sizeof kFactories[0];

static SaveParticipant *participants[kCount];

static bool setUp(void)
{
    logSetOutput(fuzz::quietLog);
    gameTestReset();
    (void)gameMachineryLevel();   // its sectors and walls stay in the world arrays
    for (size_t i = 0; i < kCount; i++) participants[i] = kFactories[i]();
    return true;
}

static std::vector<uint8_t> saveOf(SaveParticipant *p)
{
    std::vector<uint8_t> out;
    SaveBeginWrite(&out);
    p->Save();
    SaveEndWrite();
    return out;
}

static int32_t loadOf(SaveParticipant *p, const uint8_t *data, size_t size)
{
    SaveBeginRead(data, size);
    p->Load();
    return SaveEndRead();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = setUp();
    (void)ready;
    if (size < 1) return 0;
    SaveParticipant *p = participants[data[0] % kCount];
    if (loadOf(p, data + 1, size - 1) != 1) return 0;
    const std::vector<uint8_t> first = saveOf(p);
    if (loadOf(p, first.data(), first.size()) != 1) abort();
    if (saveOf(p) != first) abort();
    return 0;
}
