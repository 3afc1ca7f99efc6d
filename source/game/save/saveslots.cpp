// saveslots.cpp: the slot file and the record buffer. The file's layout is always read whole
// and the file written whole through a temporary, so a failed save never leaves half a file
// behind; bytes past the layout are not the game's and are carried over as they are. Every
// refused load and failed save is logged with its reason.
#include "saveslots.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileopen.h"
#include "gameglobals.h"
#include "gamestate.h"
#include "items.h"
#include "log.h"
#include "player.h"
#include "safefile.h"
#include "userfiles.h"
#include "vfs.h"
#include "weapons.h"

SaveSlotRecord SlotRecordBuffer;
int16_t        nSaveSlot = -1;

namespace {

char slotFolder[kSafePathMax];
char slotPath[kSafePathMax + 16];
char fileProblem[160];     // why the slot file could not be read or written
// The file the layout was last read from: the slot file here, or the profile's while the
// profile cannot be written and holds the newer one. Writes always go to SlotFilePath.
std::string readFrom;
char loadRefusal[64];      // what the player is told about a refused load

int32_t recordOffset(int32_t slot) { return kSlotHeaderSize + slot * int32_t(sizeof(SaveSlotRecord)); }
bool    slotInRange(int32_t slot) { return slot >= 0 && slot < kSaveSlots; }

struct SlotFile {
    uint8_t bytes[kSlotFileSize];   // the layout, as far as the file holds it
    int32_t size;                   // layout bytes present
    int64_t fileSize;               // the whole file, tail included
};

void noteProblem(int error) { snprintf(fileProblem, sizeof fileProblem, "%s", strerror(error ? error : EIO)); }

// The slot file as a player finds it: named from the root, whatever the current folder is.
std::string shown(const char *path) { return filePathShown(path); }

// The slot file opened once, as the player's own: a descriptor, or -1 with errno set. Another
// user's where others could have put it, or their link in a shared folder, is said once and
// *refused set: its games are not the player's.
int openSlotFile(struct stat *st, bool *refused)
{
    FileReadRefusal why;
    const int       fd = fileOpenChecked(readFrom.c_str(), FILE_READ_OWN, st, &why);
    *refused = fd < 0 && why.kind != FILE_REFUSED_NONE;
    if (*refused) {
        fileReadSayRefusal(shown(readFrom.c_str()).c_str(), why,
                           "Its games are not offered, and no game is saved into it.");
        // Shown on the screen too, where a few words fit: the line above says the rest.
        snprintf(fileProblem, sizeof fileProblem, "not your own file");
        errno = EACCES;
    }
    return fd;
}

// The layout of the current file: 0, or kSafeMissing / kSafeBroken with the reason noted.
// Only a regular file is read (opened without waiting, so a pipe under the name cannot block).
int32_t readSlotFile(SlotFile *f)
{
    f->size     = 0;
    f->fileSize = 0;
    readFrom = userfileReadPath(SlotFilePath());
    struct stat st;
    bool        refused = false;
    const int   fd = openSlotFile(&st, &refused);
    if (refused) return kSafeBroken;
    if (fd < 0 && errno != EINVAL) {
        const int error = errno;
        noteProblem(error);
        return error == ENOENT ? kSafeMissing : kSafeBroken;
    }
    if (fd < 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        snprintf(fileProblem, sizeof fileProblem, "not a regular file");
        return kSafeBroken;
    }
    while (f->size < kSlotFileSize) {
        const ssize_t n = read(fd, f->bytes + f->size, size_t(kSlotFileSize - f->size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            noteProblem(errno);
            close(fd);
            return kSafeBroken;
        }
        if (n == 0) break;
        f->size += int32_t(n);
    }
    f->fileSize = st.st_size;
    close(fd);
    return 0;
}

// Appends what the old file holds past the layout; 0, or -1 with the reason noted.
int32_t copyTail(SafeWriter *w)
{
    struct stat st;
    bool        refused = false;
    const int   fd = openSlotFile(&st, &refused);
    if (fd < 0 || !S_ISREG(st.st_mode) || lseek(fd, kSlotFileSize, SEEK_SET) != kSlotFileSize) {
        if (!refused) noteProblem(fd >= 0 && !S_ISREG(st.st_mode) ? EISDIR : errno);
        if (fd >= 0) close(fd);
        return -1;
    }
    static uint8_t chunk[65536];
    int32_t        result = 0;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) {
                noteProblem(errno);
                result = -1;
            }
            break;
        }
        errno = 0;
        if (SafeWriteBytes(w, chunk, size_t(n)) != 0) {
            noteProblem(errno);
            result = -1;
            break;
        }
    }
    close(fd);
    return result;
}

// Replaces the file with the layout (and the old file's tail): 0, or -1 with the reason noted
// and the old file as it was. The reason is taken where the step failed.
int32_t writeSlotFile(const SlotFile &f)
{
    SafeWriter w;
    errno = 0;
    if (SafeWriteBegin(&w, SlotFilePath()) != 0) {
        noteProblem(errno);
        return -1;
    }
    errno = 0;
    if (SafeWriteBytes(&w, f.bytes, size_t(f.size)) != 0) {
        noteProblem(errno);
        SafeWriteAbort(&w);
        return -1;
    }
    if (f.fileSize > kSlotFileSize && copyTail(&w) != 0) {
        SafeWriteAbort(&w);
        return -1;
    }
    errno = 0;
    if (SafeWriteCommit(&w) != 0) {
        noteProblem(errno);
        return -1;
    }
    return 0;
}

// Places bytes at an offset, growing a short file with zeros as far as needed.
// (Callers place whole records inside the layout; sizes are unsigned, so the gap to zero is
// never taken as negative.)
void putBytes(SlotFile *f, int32_t offset, const void *data, int32_t size)
{
    const size_t at = size_t(offset), end = at + size_t(size), have = size_t(f->size);
    if (have < end) {
        if (have < at) memset(f->bytes + have, 0, at - have);
        f->size = int32_t(end);
    }
    memcpy(f->bytes + at, data, size_t(size));
}

void refuseLoad(const char *told) { snprintf(loadRefusal, sizeof loadRefusal, "%s", told); }

}  // namespace

const char *SlotFileProblem(void) { return fileProblem; }
const char *SlotLoadRefusal(void) { return loadRefusal; }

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

int32_t SaveToSlot(int32_t slot)
{
    if (!slotInRange(slot)) return 0;
    static SlotFile f;
    bool saved = readSlotFile(&f) == 0;
    if (saved) {
        FillSlotRecord();
        putBytes(&f, recordOffset(slot), &SlotRecordBuffer, int32_t(sizeof SlotRecordBuffer));
        saved = writeSlotFile(f) == 0;
    }
    if (saved) return 0;
    logPrintf("Game not saved: could not write %s: %s\n", shown(SlotFilePath()).c_str(), fileProblem);
    return -1;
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
    if (!slotInRange(slot)) {
        refuseLoad("Saved game is damaged");
        logPrintf("No saved game in slot %d\n", slot);
        return 0;
    }
    if (readSlotFile(&f) != 0) {
        refuseLoad("Saved game could not be read");
        logPrintf("Could not read %s: %s\n", shown(readFrom.c_str()).c_str(), fileProblem);
        return 0;
    }
    const int32_t at = recordOffset(slot);
    if (f.size < at + int32_t(sizeof(SaveSlotRecord))) {
        refuseLoad("Saved game is damaged");
        logPrintf("Saved game %d in %s is damaged: the file ends inside it\n", slot, shown(readFrom.c_str()).c_str());
        return 0;
    }
    SaveSlotRecord r;
    memcpy(&r, f.bytes + at, sizeof r);
    // A level or a count of lives no slot can hold marks a damaged slot: nothing of it is
    // used. (Loaded without lives, the game would be over before it began.)
    const int32_t lives = r.lives;
    if (!ValidateSlotRecord(&r, nLocalPlayerNum)) {
        refuseLoad("Saved game is damaged");
        logPrintf("Saved game %d in %s is damaged: it names level %d\n", slot, shown(readFrom.c_str()).c_str(), int32_t(r.level));
        return 0;
    }
    if (lives < kSlotFewestLives || lives > kSlotMostLives) {
        refuseLoad("Saved game is damaged");
        logPrintf("Saved game %d in %s is damaged: it holds %d lives\n", slot, shown(readFrom.c_str()).c_str(), lives);
        return 0;
    }
    SlotRecordBuffer = r;
    ApplySlotRecord();
    loadRefusal[0] = 0;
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
    if (const int32_t r = readSlotFile(&f)) {
        if (r != kSafeMissing) logPrintf("Could not read %s: %s\n", shown(readFrom.c_str()).c_str(), fileProblem);
        return r;
    }
    const int32_t n = f.size < kSlotHeaderSize ? f.size : kSlotHeaderSize;
    memcpy(names, f.bytes, size_t(n));
    for (int32_t i = 0; i < kSaveSlots; i++) SanitizeSlotName(names[i]);
    return n;
}

// The name of a slot as the bytes hold it (cut where they end).
static std::string slotNameIn(const std::string &file, int32_t slot)
{
    const size_t at = size_t(slot * kSlotNameSize);
    if (at >= file.size()) return "";
    const size_t room = std::min(size_t(kSlotNameSize), file.size() - at);
    return std::string(file.data() + at, strnlen(file.data() + at, room));
}

bool SlotFileHoldsGameMissingFrom(const std::string &a, const std::string &b)
{
    for (int32_t k = 0; k < kSaveSlots; k++) {
        const std::string name = slotNameIn(a, k);
        if (!name.empty() && name != slotNameIn(b, k)) return true;
    }
    return false;
}

// The file the new-game screen makes: an empty header, five empty records, the trailing byte.
static void newSlotLayout(SlotFile *f)
{
    memset(f->bytes, 0, sizeof f->bytes);
    f->bytes[kSlotFileSize - 1] = kSlotFileTail;
    f->size     = kSlotFileSize;
    f->fileSize = kSlotFileSize;
}

int32_t CreateSlotFile(void)
{
    static SlotFile f;
    newSlotLayout(&f);
    if (writeSlotFile(f) != 0) {
        logPrintf("Could not create %s: %s\n", shown(SlotFilePath()).c_str(), fileProblem);
        return -1;
    }
    return 0;
}

int32_t WriteNewGameSlot(int32_t slot, const char names[kSaveSlots][kSlotNameSize])
{
    if (!slotInRange(slot)) return -1;
    static SlotFile f;
    const int32_t found = readSlotFile(&f);
    if (found == kSafeMissing) newSlotLayout(&f);   // gone since the screen opened: made again
    bool saved = found != kSafeBroken;
    if (saved) {
        memset(&SlotRecordBuffer, 0, sizeof SlotRecordBuffer);
        SlotRecordBuffer.level      = 1;
        SlotRecordBuffer.weaponBits = 1;
        putBytes(&f, 0, names, kSlotHeaderSize);
        putBytes(&f, recordOffset(slot), &SlotRecordBuffer, int32_t(sizeof SlotRecordBuffer));
        saved = writeSlotFile(f) == 0;
    }
    if (saved) return 0;
    logPrintf("Game not saved: could not write %s: %s\n", shown(SlotFilePath()).c_str(), fileProblem);
    return -1;
}
