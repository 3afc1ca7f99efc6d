// saveslot_fuzz.cpp: the save-slot file. The input is written as the slot file; its names are
// read, every slot is loaded, one is saved over (the bytes past the layout kept) and loaded
// again, its games are compared with another copy's, and the same bytes are read as a demo's
// level-start record. Whatever the file holds, what reaches the player must be in the ranges
// the game runs with, and the live player's objects must stay its own.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "gameglobals.h"
#include "gamestate.h"
#include "player.h"
#include "saveslots.h"
#include "vfs.h"

static void checkPlayer(void)
{
    const PlayerRecord &p = PlayerList[0];
    if (p.sprite != 11 || p.playerKind != -3 || p.mainRunRecord != 7) abort();
    if (p.action < 0 || p.action > 20) abort();
    for (int32_t w : {p.weapon, p.pendingWeapon, p.weaponBeforeMummy})
        if (w < -2 || w > 10) abort();
    for (int32_t i = 0; i < 6; i++)
        if (p.itemCount[i] < 0 || p.itemCount[i] > 5) abort();
    for (int32_t i = 0; i < 7; i++)
        if (p.ammo[i] < 0) abort();
    if (nPlayerItem[0] < -1 || nPlayerItem[0] > 5 || nPlayerLives[0] < 0) abort();
    if (nPlayerM60Clip[0] < 0 || nPlayerM60Clip[0] > 99) abort();
    if (nPlayerPistolClip[0] < 0 || nPlayerPistolClip[0] > 6 || nPlayerPistolClip[0] > p.ammo[1]) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    fuzz::writeFile(kSlotFileName, data, size);
    nLocalPlayerNum = 0;
    memset(&PlayerList[0], 0, sizeof PlayerList[0]);
    PlayerList[0].sprite        = 11;
    PlayerList[0].playerKind    = -3;
    PlayerList[0].mainRunRecord = 7;
    // The rest of the live player goes with the record: a slot that does not load leaves
    // them as they are, so what the last input left must not outlive the cleared record.
    nPlayerPistolClip[0] = nPlayerM60Clip[0] = 0;
    nPlayerItem[0]       = -1;
    nPlayerLives[0]      = 0;

    char names[kSaveSlots][kSlotNameSize];
    ReadSlotNames(names);
    for (auto &name : names) {
        if (strlen(name) > size_t(kSlotNameMax)) abort();
        for (const char *c = name; *c; c++)
            if (!((*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == ' ')) abort();
    }
    for (int32_t slot = 0; slot < kSaveSlots; slot++) {
        const int32_t level = LoadFromSlot(slot);
        if (level < 0 || level > 20) abort();
        // A slot that loads holds a game that goes on: 1 to 5 lives.
        if (level > 0 && (nPlayerLives[0] < 1 || nPlayerLives[0] > 5)) abort();
        checkPlayer();
    }
    // Saved from a game that goes on, as slots are.
    nNextLevel      = 3;
    nPlayerLives[0] = int16_t(1 + size % 5);
    if (SaveToSlot(int32_t(size % kSaveSlots)) != 0) abort();
    // Every file now holds the record just written, and what lay past the layout as it was.
    if (LoadFromSlot(int32_t(size % kSaveSlots)) != 3) abort();
    checkPlayer();
    if (size > size_t(kSlotFileSize)) {
        FILE *f = fopen(kSlotFileName, "rb");
        if (!f) abort();
        std::vector<uint8_t> after(size + 1);
        const size_t n = fread(after.data(), 1, after.size(), f);
        fclose(f);
        if (n != size || memcmp(after.data() + kSlotFileSize, data + kSlotFileSize, size - size_t(kSlotFileSize)) != 0)
            abort();
    }

    // Compared with itself a file lacks none of its games; compared with nothing it lacks
    // exactly the ones it names.
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (SlotFileHoldsGameMissingFrom(bytes, bytes)) abort();
    bool named = false;
    for (size_t i = 0; i < size_t(kSlotHeaderSize) && i < size; i += size_t(kSlotNameSize)) named = named || data[i] != 0;
    if (SlotFileHoldsGameMissingFrom(bytes, std::string()) != named) abort();

    fuzz::writeFile("demo.vcr", data, size);
    const int32_t h = vfsOpenDiskPath("demo.vcr");
    if (h >= 0) {
        ReadSlotRecord(h, 1);
        checkPlayer();
        ReadSlotRecord(h, 0);
        checkPlayer();
        vfsClose(h);
    }
    return 0;
}
