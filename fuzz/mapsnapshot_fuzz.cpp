// mapsnapshot_fuzz.cpp: map snapshots. The input is written as "save5.gam" and loaded. A
// snapshot that is taken must leave lists the engine can use: every sprite of a status list
// has that status, sprites can be taken and given back, and saving the world again and
// loading that gives the same bytes.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "gamekit.h"
#include "mapsnapshot.h"
#include "sprite.h"
#include "world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    static bool ready = false;
    if (!ready) {
        gameTestReset();
        ready = true;
    }
    fuzz::writeFile("save5.gam", data, size);
    if (!LoadMapSnapshot(5)) return 0;
    for (int32_t list = 0; list <= kMaxStatus; list++) {
        int32_t steps = 0;
        for (int16_t s = statusSpriteHead[list]; s >= 0; s = statusSpriteNext[s]) {
            if (sprites[s].statnum != list || ++steps > kMaxSprites) abort();
        }
    }
    for (int32_t sect = 0; sect < sectorCount; sect++)
        for (int16_t s = sectorSpriteHead[sect]; s >= 0; s = sectorSpriteNext[s])
            if (sprites[s].sectnum != sect) abort();
    // Kept between inputs: two fresh buffers of the snapshot's size each input were a good
    // part of the target's time.
    static std::vector<uint8_t> again, twice;
    if (!BuildMapSnapshot(&again)) abort();
    if (!ApplyMapSnapshot(again.data(), again.size())) abort();
    if (!BuildMapSnapshot(&twice) || twice != again) abort();
    if (sectorCount > 0) {
        const int16_t s = spriteInsert(0, 3);
        if (s >= 0 && spriteDelete(s) != 0) abort();
    }
    return 0;
}
