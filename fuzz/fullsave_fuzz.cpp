// fullsave_fuzz.cpp: the full save. The input is written as "save3.gam" and loaded. A refused
// load must leave every participant's state as it was (but for the message saying so); a load
// that passes must leave lists the engine can use, and saving it and loading that again must
// give the same bytes.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "gamekit.h"
#include "saveregistry.h"
#include "status.h"
#include "sprite.h"
#include "world.h"

namespace {

// The status bar's record holds the message buffer whole: no message, nothing left of one.
void clearMessage()
{
    status_ClearMessage();
    memset(szStatusMessage, 0, sizeof szStatusMessage);
}

std::vector<uint8_t> ringBytes()
{
    std::vector<uint8_t> out;
    SaveBeginWrite(&out);
    for (SaveParticipant *p = saveParticipants->next; p != saveParticipants; p = p->next) p->Save();
    SaveEndWrite();
    return out;
}

std::vector<uint8_t> readSave()
{
    std::vector<uint8_t> out;
    FILE                *f = fopen("save3.gam", "rb");
    if (!f) abort();
    uint8_t buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    static bool ready = false;
    if (!ready) {
        gameTestReset();
        RegisterSaveParticipants();
        ready = true;
    }
    clearMessage();
    const std::vector<uint8_t> before = ringBytes();
    fuzz::writeFile("save3.gam", data, size);
    if (!ReadSaveFile()) {
        clearMessage();
        if (ringBytes() != before) abort();
        return 0;
    }
    for (int32_t list = 0; list <= kMaxStatus; list++) {
        int32_t steps = 0;
        for (int16_t s = statusSpriteHead[list]; s >= 0; s = statusSpriteNext[s])
            if (sprites[s].statnum != list || ++steps > kMaxSprites) abort();
    }
    for (int32_t sect = 0; sect < sectorCount; sect++)
        for (int16_t s = sectorSpriteHead[sect]; s >= 0; s = sectorSpriteNext[s])
            if (sprites[s].sectnum != sect) abort();
    if (!WriteSaveFile()) abort();
    const std::vector<uint8_t> again = readSave();
    if (!ReadSaveFile() || !WriteSaveFile() || readSave() != again) abort();
    if (sectorCount > 0) {
        const int16_t s = spriteInsert(0, 3);
        if (s >= 0 && spriteDelete(s) != 0) abort();
    }
    return 0;
}
