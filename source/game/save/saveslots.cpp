// saveslots.cpp: the slot file and the record buffer. The file is always read whole and
// written whole through a temporary, so a failed save never leaves half a file behind.
#include "saveslots.h"

#include <cstring>

#include "gameglobals.h"
#include "gamestate.h"
#include "items.h"
#include "player.h"
#include "safefile.h"
#include "vfs.h"
#include "weapons.h"

SaveSlotRecord SlotRecordBuffer;
int16_t        nSaveSlot = -1;

namespace {

char slotFolder[kSafePathMax];
char slotPath[kSafePathMax + 16];

// Anything longer is not a slot file the game wrote; it is left alone rather than cut.
constexpr int32_t kSlotFileLimit = 65536;

int32_t recordOffset(int32_t slot) { return kSlotHeaderSize + slot * int32_t(sizeof(SaveSlotRecord)); }
bool    slotInRange(int32_t slot) { return slot >= 0 && slot < kSaveSlots; }

struct SlotFile {
    uint8_t bytes[kSlotFileLimit];
    int32_t size;
};

// The current file whole; -1 when it is missing or unreadable.
int32_t readSlotFile(SlotFile *f)
{
    f->size = SafeReadFile(SlotFilePath(), f->bytes, kSlotFileLimit);
    return f->size < 0 ? -1 : 0;
}

// Places bytes at an offset, growing a short file with zeros as far as needed.
void putBytes(SlotFile *f, int32_t offset, const void *data, int32_t size)
{
    if (f->size < offset + size) {
        if (f->size < offset) memset(f->bytes + f->size, 0, size_t(offset - f->size));
        f->size = offset + size;
    }
    memcpy(f->bytes + offset, data, size_t(size));
}

}  // namespace

void SetSlotFolder(const char *folder)
{
    snprintf(slotFolder, sizeof slotFolder, "%s", folder ? folder : "");
}

const char *SlotFilePath(void)
{
    if (slotFolder[0]) snprintf(slotPath, sizeof slotPath, "%s/%s", slotFolder, kSlotFileName);
    else snprintf(slotPath, sizeof slotPath, "%s", kSlotFileName);
    return slotPath;
}

void FillSlotRecord(void)
{
    const int32_t p = nLocalPlayerNum;
    if (!IsPlayer(p)) return;
    SlotRecordBuffer.level      = uint8_t(nNextLevel);
    SlotRecordBuffer.weaponBits = nPlayerWeaponBits[p];
    SlotRecordBuffer.weapon     = PlayerList[p].weapon;
    SlotRecordBuffer.m60Clip    = nPlayerM60Clip[p];
    SlotRecordBuffer.item       = nPlayerItem[p];
    SlotRecordBuffer.player     = PlayerList[p];
    SlotRecordBuffer.lives      = nPlayerLives[p];
}

int32_t WriteSlotRecord(FILE *file)
{
    FillSlotRecord();
    return int32_t(fwrite(&SlotRecordBuffer, sizeof SlotRecordBuffer, 1, file));
}

void SaveToSlot(int32_t slot)
{
    if (!slotInRange(slot)) return;
    static SlotFile f;
    if (readSlotFile(&f) != 0) return;
    FillSlotRecord();
    putBytes(&f, recordOffset(slot), &SlotRecordBuffer, int32_t(sizeof SlotRecordBuffer));
    SafeWriteFile(SlotFilePath(), f.bytes, size_t(f.size));
}

void ApplySlotRecord(void)
{
    const int32_t p = nLocalPlayerNum;
    if (!IsPlayer(p)) return;
    SaveSlotRecord &r = SlotRecordBuffer;
    ValidateSlotRecord(&r, p);
    nPlayerWeaponBits[p]  = r.weaponBits;
    PlayerList[p].weapon  = r.weapon;
    nPlayerM60Clip[p]     = r.m60Clip;
    nPlayerPistolClip[p]  = PistolClipOf(r.player);
    PlayerList[p]         = r.player;
    nPlayerItem[p]        = r.item;
    nPlayerLives[p]       = r.lives;
    if (playerServices.setItem) playerServices.setItem(p, r.item);
    RefillM60Clip(p);
}

int32_t ReadSlotRecord(int32_t handle, int32_t fromDemo)
{
    uint8_t raw[sizeof(SaveSlotRecord)] = {};
    const int32_t want = fromDemo ? kLevelStartRecordSize : int32_t(sizeof raw);
    const int32_t got  = vfsRead(handle, raw, want);
    if (got < want) memset(raw + (got > 0 ? got : 0), 0, size_t(want - (got > 0 ? got : 0)));
    uint8_t *buf = reinterpret_cast<uint8_t *>(&SlotRecordBuffer);
    if (fromDemo) {
        // The level-start record carries the player only up to its angle, then the lives;
        // the buffer keeps its own bytes 73..100.
        memcpy(buf, raw, 73);
        memcpy(buf + 101, raw + 73, 2);
    } else {
        memcpy(buf, raw, sizeof raw);
    }
    ApplySlotRecord();
    return SlotRecordBuffer.level;
}

int32_t LoadFromSlot(int32_t slot)
{
    memset(&SlotRecordBuffer, 0, sizeof SlotRecordBuffer);
    static SlotFile f;
    if (!slotInRange(slot) || readSlotFile(&f) != 0) return 0;
    const int32_t at = recordOffset(slot);
    if (f.size < at + int32_t(sizeof(SaveSlotRecord))) return 0;
    SaveSlotRecord r;
    memcpy(&r, f.bytes + at, sizeof r);
    // A level no slot can hold marks a damaged slot: it is treated as missing.
    if (!ValidateSlotRecord(&r, nLocalPlayerNum)) return 0;
    SlotRecordBuffer = r;
    ApplySlotRecord();
    return SlotRecordBuffer.level;
}

void SanitizeSlotName(char name[kSlotNameSize])
{
    name[kSlotNameMax] = 0;
    for (int32_t i = 0; i < kSlotNameMax && name[i]; i++) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) name[i] = ' ';
    }
}

int32_t ReadSlotNames(char names[kSaveSlots][kSlotNameSize])
{
    memset(names, 0, size_t(kSlotHeaderSize));
    static SlotFile f;
    if (readSlotFile(&f) != 0) return f.size;
    const int32_t n = f.size < kSlotHeaderSize ? f.size : kSlotHeaderSize;
    memcpy(names, f.bytes, size_t(n));
    for (int32_t i = 0; i < kSaveSlots; i++) SanitizeSlotName(names[i]);
    return n;
}

int32_t CreateSlotFile(void)
{
    uint8_t bytes[kSlotFileSize] = {};
    bytes[kSlotFileSize - 1] = kSlotFileTail;
    return SafeWriteFile(SlotFilePath(), bytes, sizeof bytes);
}

int32_t WriteNewGameSlot(int32_t slot, const char names[kSaveSlots][kSlotNameSize])
{
    if (!slotInRange(slot)) return -1;
    static SlotFile f;
    if (readSlotFile(&f) != 0) return -1;
    memset(&SlotRecordBuffer, 0, sizeof SlotRecordBuffer);
    SlotRecordBuffer.level      = 1;
    SlotRecordBuffer.weaponBits = 1;
    putBytes(&f, 0, names, kSlotHeaderSize);
    putBytes(&f, recordOffset(slot), &SlotRecordBuffer, int32_t(sizeof SlotRecordBuffer));
    return SafeWriteFile(SlotFilePath(), f.bytes, size_t(f.size));
}
