// creaturesaves_fuzz.cpp: the full save's records of the creatures, the run-list, the queen,
// the ra, the snakes and the bubbles. The first byte picks the participant, the rest is its
// record, read over a loaded level. A record that passes its checks must save again to bytes
// that load again and save the same.
#include <cstdlib>
#include <vector>

#include "fuzz_common.h"
#include "gamekit.h"
#include "map.h"
#include "mapfile.h"
#include "savekit.h"
#include "world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    static bool ready = false;
    if (!ready) {
        // The sector numbers a record holds are checked against a real level's.
        gameTestReset();
        const std::vector<uint8_t> map = writeMapFile(gameCreatureLevel(), 7);
        Vec3    pos{};
        int16_t ang = 0, sect = 0;
        if (mapLoadBuffer(map.data(), int32_t(map.size()), nullptr, 0, &pos, &ang, &sect) < 0) abort();
        ready = true;
    }
    const uint8_t    which = fuzz::takeSelector(data, size);
    SaveParticipant *p     = creatureSaver(kCreatureSaves[which % kCreatureSaveCount].factory);
    SaveBeginRead(data, size);
    p->Load();
    if (!SaveEndRead()) return 0;
    std::vector<uint8_t> again;
    SaveBeginWrite(&again);
    p->Save();
    SaveEndWrite();
    SaveBeginRead(again.data(), again.size());
    p->Load();
    if (!SaveEndRead()) abort();
    std::vector<uint8_t> twice;
    SaveBeginWrite(&twice);
    p->Save();
    SaveEndWrite();
    if (twice != again) abort();
    return 0;
}
