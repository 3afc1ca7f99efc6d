// fullsave.cpp: the full save "save3.gam": "SRSV", version 9999, then every participant's
// record in ring order. A save is built in memory and replaces the old file only once written
// whole. A load reads the whole file, lets the participants check and apply it, and puts the
// game back as it was when anything fails; once it has passed, the game rebuilds what the file
// does not hold.
#include <cstring>
#include <vector>

#include "anubis.h"
#include "demofile.h"
#include "gameclock.h"
#include "gameglobals.h"
#include "gametic.h"
#include "levelload.h"
#include "levelstate.h"
#include "lion.h"
#include "log.h"
#include "mainloop.h"
#include "musictrack.h"
#include "rex.h"
#include "roach.h"
#include "ror.h"
#include "safefile.h"
#include "saveregistry.h"
#include "saveworld.h"
#include "scorp.h"
#include "setcreature.h"
#include "sound.h"
#include "sprite.h"
#include "status.h"
#include "userfiles.h"
#include "viewwindow.h"
#include "world.h"

namespace {

constexpr const char kFullSaveName[] = "save3.gam";   // "save%1d.gam" with 3, in the profile folder
constexpr uint8_t    kMagic[4]       = {'S', 'R', 'S', 'V'};
constexpr int16_t    kVersion        = 9999;
constexpr size_t     kHeaderSize     = 6;
constexpr int32_t    kMessageTics    = 300;
// Far above the largest save the game's tables can make; a longer file is refused unread.
constexpr int32_t    kMaxFullSaveSize = 8 << 20;

void saveRing(std::vector<uint8_t> *out)
{
    SaveBeginWrite(out);
    for (SaveParticipant *p = saveParticipants->next; p != saveParticipants; p = p->next) p->Save();
    SaveEndWrite();
}

int32_t loadRing(const uint8_t *data, size_t size, bool trusted = false)
{
    if (trusted)
        SaveBeginTrustedRead(data, size);
    else
        SaveBeginRead(data, size);
    for (SaveParticipant *p = saveParticipants->next; p != saveParticipants; p = p->next) p->Load();
    return SaveEndRead();
}

bool highSpriteInUse(void)
{
    for (int32_t i = kSavedSprites; i < kMaxSprites; i++)
        if (sprites[i].statnum != kFreeStatus) return true;
    return false;
}

// Why neither a save nor a load may happen now; null when they may. The file cannot hold a
// scene's, a peer's or a demo's state, nor sprites above the first 4096.
const char *whyNotNow(bool saving)
{
    if (nHeadSceneState) return "during a talking-head scene";
    if (bNetGame) return "in a network game";
    if (bDemoRecording || bDemoPlayback || bMenuDemo) return "during a demo";
    if (saving && highSpriteInUse()) return "while sprites numbered 4096 or above are in use";
    return nullptr;
}

void freeHighSprites(void)
{
    for (int32_t i = kSavedSprites; i < kMaxSprites; i++) {
        sprites[i]         = SpriteRecord{};
        sprites[i].sectnum = kNoSector;
        sprites[i].statnum = kFreeStatus;
    }
}

// Tables the ring keeps only in part: the creature pools write their records from the first
// in use, so the free ones below it are kept whole here.
struct RawTable {
    void  *data;
    size_t size;
};
const RawTable kPartlyKept[] = {
    {AnubisList, sizeof AnubisList}, {LionList, sizeof LionList},   {RexList, sizeof RexList},
    {RoachList, sizeof RoachList},   {ScorpList, sizeof ScorpList}, {SetList, sizeof SetList},
};

// The game as it was before a load, for putting it back: the ring's own records of it, and
// what the ring does not hold.
struct Rollback {
    std::vector<uint8_t>      records;
    std::vector<uint8_t>      tables;
    std::vector<SpriteRecord> highSprites;
    int32_t                   spriteCount;
    int16_t                   freeSpriteTail;
    int16_t                   prevViewBob;
};

void keep(Rollback *r)
{
    r->records.clear();
    saveRing(&r->records);
    r->highSprites.assign(&sprites[kSavedSprites], &sprites[kMaxSprites]);
    r->tables.clear();
    for (const RawTable &t : kPartlyKept)
        r->tables.insert(r->tables.end(), static_cast<uint8_t *>(t.data), static_cast<uint8_t *>(t.data) + t.size);
    r->spriteCount    = spriteCount;
    r->freeSpriteTail = freeSpriteTail;
    r->prevViewBob    = nPrevViewBob;
}

void putBack(const Rollback &r)
{
    memcpy(&sprites[kSavedSprites], r.highSprites.data(), sizeof(SpriteRecord) * r.highSprites.size());
    // The game's own records: its state returns whole even where a file's would be refused.
    if (!loadRing(r.records.data(), r.records.size(), true))
        logPrintf("Save: the game's state before the load could not be put back whole\n");
    size_t at = 0;
    for (const RawTable &t : kPartlyKept) {
        memcpy(t.data, r.tables.data() + at, t.size);
        at += t.size;
    }
    spriteCount    = r.spriteCount;
    freeSpriteTail = r.freeSpriteTail;
    nPrevViewBob   = r.prevViewBob;
}

// What a level load leaves that the file does not hold, made again from what it does.
void rebuildAfterLoad(int32_t levelBefore)
{
    // Records past the counts and the count of sprites in use, as a level load leaves them.
    memset(&sectors[sectorCount], 0, sizeof(SectorRecord) * size_t(kMaxSectors - sectorCount));
    memset(&walls[wallCount], 0, sizeof(WallRecord) * size_t(kMaxWalls - wallCount));
    int32_t used = 0;
    for (int32_t i = 0; i < kMaxSprites; i++) used += sprites[i].statnum != kFreeStatus;
    spriteCount    = used;
    freeSpriteTail = -1;
    for (int16_t at = statusSpriteHead[kFreeStatus]; at >= 0; at = statusSpriteNext[at]) freeSpriteTail = at;
    // The level load clears every room-over-room link; the group count is the file's.
    levelInitialStart = levelStart;   // as the level's set-up leaves it
    const int32_t groups = rorGroupCount;
    rorUpdate(1);
    rorGroupCount = groups;
    Precache();
    // Another level's track gives way to this level's, which the level loop starts.
    if (LevelMusicTrack(levelBefore) != LevelMusicTrack(nCurrentLevel)) StopMusicTrack();
    bMusicPending = 1;
}

}  // namespace

int32_t WriteSaveFile(void)
{
    if (const char *why = whyNotNow(true)) {
        status_ShowMessage(kMessageTics, "Can't save %s", why);
        return 0;
    }
    std::vector<uint8_t> bytes(kMagic, kMagic + 4);
    bytes.push_back(uint8_t(kVersion & 0xFF));
    bytes.push_back(uint8_t(uint16_t(kVersion) >> 8));
    saveRing(&bytes);

    SafeWriter w;
    if (SafeWriteBegin(&w, kFullSaveName) != 0) {
        status_ShowMessage(kMessageTics, "Error creating save file");
        return 0;
    }
    SafeWriteBytes(&w, bytes.data(), bytes.size());
    if (SafeWriteCommit(&w) != 0) {
        status_ShowMessage(kMessageTics, "Error writing save file");
        return 0;
    }
    return 1;
}

int32_t ReadSaveFile(void)
{
    if (const char *why = whyNotNow(false)) {
        status_ShowMessage(kMessageTics, "Can't load %s", why);
        return 0;
    }
    static std::vector<uint8_t> file(static_cast<size_t>(kMaxFullSaveSize));
    const int32_t               got = SafeReadFile(userfileReadPath(kFullSaveName).c_str(), file.data(), kMaxFullSaveSize);
    if (got == kSafeMissing) {
        status_ShowMessage(kMessageTics, "Error loading save file %s.", kFullSaveName);
        return 0;
    }
    // A map snapshot of the same name begins with its sector count, never with the magic.
    if (got < 0 || size_t(got) < kHeaderSize) {
        status_ShowMessage(kMessageTics, "Error reading save file.");
        return 0;
    }
    if (memcmp(file.data(), kMagic, 4) != 0) {
        status_ShowMessage(kMessageTics, "Invalid save file signature");
        return 0;
    }
    if (int16_t(file[4] | file[5] << 8) != kVersion) {
        status_ShowMessage(kMessageTics, "Invalid save file version");
        return 0;
    }
    const uint8_t *records = file.data() + kHeaderSize;
    const size_t   size    = size_t(got) - kHeaderSize;

    // Applied once to check it; on any fault the game is put back.
    static Rollback before;
    keep(&before);
    const int32_t levelBefore = nCurrentLevel;
    freeHighSprites();
    if (!loadRing(records, size)) {
        putBack(before);
        status_ShowMessage(kMessageTics, "Error reading save file.");
        return 0;
    }
    // It passed: the sounds of the game left behind stop and its message goes, then the file
    // is applied again so that what it holds (the ambient channel, its own message) stands.
    StopAllSounds();
    status_ClearMessage();
    // The view window as a level's set-up places it. Placing it also refreshes the status bar
    // from the player, which restarts and reorders the bar's animations; the file's own record
    // of the bar, applied just below, puts them back as they were saved.
    ResizeViewWindow();
    loadRing(records, size);
    rebuildAfterLoad(levelBefore);
    return 1;
}

void SaveFullGame(void)
{
    if (WriteSaveFile()) status_ShowMessage(kMessageTics, "Saved game");
}

void LoadFullGame(void)
{
    if (ReadSaveFile()) status_ShowMessage(kMessageTics, "Loaded game");
}
