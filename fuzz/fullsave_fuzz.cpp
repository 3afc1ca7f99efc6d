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

// Into a buffer kept between inputs: a fresh one grew through every size up to the whole
// state's (hundreds of KB) twice an input, and that was most of the target's time.
void ringBytes(std::vector<uint8_t> *out)
{
    out->clear();
    SaveBeginWrite(out);
    for (SaveParticipant *p = saveParticipants->next; p != saveParticipants; p = p->next) p->Save();
    SaveEndWrite();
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
    // The state each input starts from: the one the last refused load was checked against,
    // unless a load passed since.
    static std::vector<uint8_t> before, after;
    static bool                 beforeKnown = false;
    if (!beforeKnown) ringBytes(&before);
    beforeKnown = true;
    fuzz::writeFile("save3.gam", data, size);
    if (!ReadSaveFile()) {
        clearMessage();
        ringBytes(&after);
        if (after != before) abort();
        return 0;
    }
    beforeKnown = false;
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
