// saveworld.cpp: the world's record in the full save: the slot buffer, the map, sprites 0..4095
// with both sprite lists, what the renderer keeps for the map view and the sky, and the level's
// own counters and clocks. A load checks the map's structure, every sprite and both lists in
// full before any later record is read against them.
#include "saveworld.h"

#include <cstring>

#include "cinema.h"
#include "gameclock.h"
#include "gameglobals.h"
#include "gametic.h"
#include "items.h"
#include "levelload.h"
#include "mainloop.h"
#include "player.h"
#include "render_sky.h"
#include "render_state.h"
#include "render_visit.h"
#include "ror.h"
#include "saveregistry.h"
#include "saveslots.h"
#include "sectortables.h"
#include "sky.h"
#include "snake.h"
#include "sound.h"
#include "sprite.h"
#include "status.h"
#include "tiles.h"
#include "timer.h"
#include "channels.h"
#include "world.h"

namespace {

// A clock as the file holds it: whole ticks, then the 32.32 count, packed.
#pragma pack(push, 1)
struct ClockTime {
    int32_t ticks;
    int64_t fixed;
};
#pragma pack(pop)
static_assert(sizeof(ClockTime) == 12 && offsetof(ClockTime, fixed) == 4);
static_assert(sizeof(SectorRecord) == 40 && sizeof(WallRecord) == 32 && sizeof(SpriteRecord) == 44);
static_assert(sizeof(SaveSlotRecord) == 103);
static_assert(sizeof(ParallaxSky) == 32);
static_assert(sizeof sectorSpriteHead == 8194 && sizeof statusSpriteHead == 2050);
static_assert(sizeof sectorSpritePrev == 32768 && sizeof statusSpriteNext == 32768);
static_assert(sizeof automapSectorBits == 512 && sizeof automapWallBits == 2048 && sizeof automapSpriteBits == 2048);
static_assert(sizeof tileDrawnBits == 3840 && sizeof visitedSectorBits == 512);
static_assert(sizeof aDropSprites == 100 && sizeof nLevelCounters == 8);

template <class T> void put(const T &v) { WriteSaveData(&v, int32_t(sizeof v)); }
template <class T> void get(T &v) { ReadSaveData(&v, int32_t(sizeof v)); }
// Items the file holds as int16 that the game keeps wider.
void    putInt16(int32_t v) { put(int16_t(v)); }
int32_t getInt16(void)
{
    int16_t v = 0;
    get(v);
    return v;
}

void putClock(const EngineClock &c) { put(ClockTime{c.timerTickCount, c.timerFixedCount}); }
void getClock(EngineClock *c)
{
    ClockTime t{};
    get(t);
    c->timerTickCount  = t.ticks;
    c->timerFixedCount = t.fixed;
}

// Sky 0's record as the renderer has it; a save does not create one.
ParallaxSky currentSky0(void)
{
    for (int32_t i = 0; i < parallaxSkyCount; i++)
        if (parallaxSkyTiles[i] == 0) return parallaxSkies[i];
    ParallaxSky made{};   // what skyGetParallax would append
    made.yscale = 65536;
    return made;
}

// Every sector a range of existing walls closed into loops (each wall the next point of exactly
// one wall of the range), every back wall and back sector in range and given together: loops
// walked by next point always come back.
bool checkStructure(int32_t sc, int32_t wc)
{
    static uint8_t targeted[kMaxWalls];
    for (int32_t s = 0; s < sc; s++) {
        const SectorRecord &r = sectors[s];
        const int32_t first = r.firstwall, end = first + r.wallcount;
        if (first < 0 || r.wallcount < 1 || end > wc) return SaveCheck(false, "a sector's walls");
        for (int32_t w = first; w < end; w++) targeted[w] = 0;
        for (int32_t w = first; w < end; w++) {
            const int32_t next = walls[w].nextpoint;
            if (next < first || next >= end || targeted[next]) return SaveCheck(false, "a wall's next point");
            targeted[next] = 1;
        }
    }
    for (int32_t w = 0; w < wc; w++) {
        const WallRecord &r = walls[w];
        if (r.nextpoint < 0 || r.nextpoint >= wc) return SaveCheck(false, "a wall's next point");
        if (r.nextwall < -1 || r.nextwall >= wc || r.nextsector < -1 || r.nextsector >= sc ||
            (r.nextwall < 0) != (r.nextsector < 0))
            return SaveCheck(false, "a wall's back wall or sector");
    }
    return true;
}

bool checkSprites(int32_t sc)
{
    for (int32_t i = 0; i < kSavedSprites; i++) {
        const SpriteRecord &s = sprites[i];
        if (s.statnum < 0 || s.statnum > kFreeStatus) return SaveCheck(false, "a sprite's status");
        if (s.statnum == kFreeStatus) continue;
        if (s.sectnum != kNoSector && (s.sectnum < 0 || s.sectnum >= sc)) return SaveCheck(false, "a sprite's sector");
        if (s.picnum < 0 || s.picnum >= kMaxTiles) return SaveCheck(false, "a sprite's tile");
    }
    return true;
}

// One list of one kind: links in range, prev mirroring next, no sprite twice over all lists of
// the kind, every member naming this list. Sprites above the file's range are as the game has
// them (free, once a load has freed them).
bool walkList(const int16_t *head, const int16_t *prev, const int16_t *next, int32_t list, uint8_t *seen, bool sectorKind)
{
    int32_t at = head[list], before = -1;
    for (int32_t steps = 0; at != -1; steps++) {
        if (at < 0 || at >= kMaxSprites || steps >= kMaxSprites || seen[at] || prev[at] != before) return false;
        seen[at] = 1;
        if ((sectorKind ? sprites[at].sectnum : sprites[at].statnum) != list) return false;
        before = at;
        at     = next[at];
    }
    return true;
}

bool linksInRange(const int16_t *links, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (links[i] < -1 || links[i] >= kMaxSprites) return false;
    return true;
}

bool checkLists(int32_t sc)
{
    if (!linksInRange(sectorSpriteHead, kMaxSectors + 1) || !linksInRange(sectorSpritePrev, kMaxSprites) ||
        !linksInRange(sectorSpriteNext, kMaxSprites) || !linksInRange(statusSpriteHead, kMaxStatus + 1) ||
        !linksInRange(statusSpritePrev, kMaxSprites) || !linksInRange(statusSpriteNext, kMaxSprites))
        return SaveCheck(false, "a sprite list link");
    static uint8_t seenStatus[kMaxSprites], seenSector[kMaxSprites];
    memset(seenStatus, 0, sizeof seenStatus);
    memset(seenSector, 0, sizeof seenSector);
    for (int32_t s = 0; s <= kMaxStatus; s++)
        if (!walkList(statusSpriteHead, statusSpritePrev, statusSpriteNext, s, seenStatus, false))
            return SaveCheck(false, "a status list");
    // The list of sprites in no sector is not kept in step by the engine (a sprite taken from
    // the free list for a sector stays linked there), so only the real sectors' lists are walked.
    for (int32_t s = 0; s < kMaxSectors; s++) {
        if (s >= sc) {
            if (sectorSpriteHead[s] != -1) return SaveCheck(false, "a list of a sector past the count");
            continue;
        }
        if (!walkList(sectorSpriteHead, sectorSpritePrev, sectorSpriteNext, s, seenSector, true))
            return SaveCheck(false, "a sector's sprite list");
    }
    for (int32_t i = 0; i < kMaxSprites; i++) {
        if (!seenStatus[i]) return SaveCheck(false, "a sprite in no status list");
        const SpriteRecord &s = sprites[i];
        if (s.statnum != kFreeStatus && s.sectnum >= 0 && s.sectnum < sc && !seenSector[i])
            return SaveCheck(false, "a sprite missing from its sector's list");
    }
    return true;
}

class WorldSaver final : public SaveParticipant {
public:
    void Save() override { SaveWorldState(); }
    void Load() override { LoadWorldState(); }
};

}  // namespace

void SaveWorldState(void)
{
    put(SlotRecordBuffer);
    put(sectorCount);
    put(wallCount);
    WriteSaveData(sectors, int32_t(sizeof(SectorRecord)) * (sectorCount > 0 ? sectorCount : 0));
    WriteSaveData(walls, int32_t(sizeof(WallRecord)) * (wallCount > 0 ? wallCount : 0));
    WriteSaveData(sprites, int32_t(sizeof(SpriteRecord)) * kSavedSprites);
    put(skyProjection);
    put(uint8_t(showInvisibleSprites));
    const ParallaxSky sky = currentSky0();
    put(sky.horizfrac);
    put(sky.yoffset);
    put(sky.yscale);
    put(parallaxVisibility);
    put(sky.tileOffsets);
    put(sky.lognumtiles);
    put(sectorSpriteHead);
    put(statusSpriteHead);
    put(sectorSpritePrev);
    put(statusSpritePrev);
    put(sectorSpriteNext);
    put(statusSpriteNext);
    put(automapSectorBits);
    put(automapWallBits);
    put(automapSpriteBits);
    put(automapEnabled);
    put(tileDrawnBits);
    put(visitedSectorBits);
    put(levelStart.x);
    put(levelStart.y);
    put(levelStart.z);
    put(nLocalPlayerAngle);
    put(nLocalPlayerSector);
    put(aDropSprites);
    put(nLevelCounters);
    put(nDropSpriteNext);
    putInt16(nAmbientChannel);
    put(nStopSound);
    put(nCeilingMoveSound);
    put(nSwitchSound);
    put(nFloorMoveSound);
    putInt16(nAmbientCountdown);
    put(nCreaturesLeft);
    put(nClockSeconds);
    put(nLastLevelEffectCountdown);
    put(nLastLevelFlashCountdown);
    put(nClockShown);
    put(nFinaleChannel);
    put(nLastLevelCountdown);
    put(nTowerCount);
    put(nPendingMoves);
    put(int32_t(nViewBob));
    put(nGameTicCount);
    putClock(lastTicClock);
    putClock(demoClock);
    putClock(inputClock);
    putClock(engineClock);
    put(nSnakeCam);
    put(nHighestLevel);
    put(nNextLevel);
    put(nCurrentLevel);
    put(rorGroupCount);
    put(sky);
}

void LoadWorldState(void)
{
    get(SlotRecordBuffer);
    const int32_t sc = getInt16(), wc = getInt16();
    // The game's per-sector tables hold 1024 sectors.
    if (!SaveCheckRange(sc, 0, kMaxGameSectors, "the sector count") || !SaveCheckRange(wc, 0, kMaxWalls, "the wall count"))
        return;
    ReadSaveData(sectors, int32_t(sizeof(SectorRecord)) * sc);
    ReadSaveData(walls, int32_t(sizeof(WallRecord)) * wc);
    ReadSaveData(sprites, int32_t(sizeof(SpriteRecord)) * kSavedSprites);
    sectorCount = int16_t(sc);
    wallCount   = int16_t(wc);
    if (SaveLoadRefused() || !checkStructure(sc, wc) || !checkSprites(sc)) return;

    get(skyProjection);
    uint8_t invisible = 0;
    get(invisible);
    showInvisibleSprites = invisible;
    ParallaxSky *sky = skyGetParallax(0);   // made when missing, as the level load does
    get(sky->horizfrac);
    get(sky->yoffset);
    get(sky->yscale);
    get(parallaxVisibility);
    get(sky->tileOffsets);
    get(sky->lognumtiles);
    get(sectorSpriteHead);
    get(statusSpriteHead);
    get(sectorSpritePrev);
    get(statusSpritePrev);
    get(sectorSpriteNext);
    get(statusSpriteNext);
    if (SaveLoadRefused() || !checkLists(sc)) return;
    get(automapSectorBits);
    get(automapWallBits);
    get(automapSpriteBits);
    get(automapEnabled);
    get(tileDrawnBits);
    get(visitedSectorBits);
    get(levelStart.x);
    get(levelStart.y);
    get(levelStart.z);
    get(nLocalPlayerAngle);
    get(nLocalPlayerSector);   // every reader tests it against the sector count
    get(aDropSprites);
    for (int16_t s : aDropSprites) SaveCheckSprite(s, true, "a drop sprite");
    get(nLevelCounters);
    get(nDropSpriteNext);
    SaveCheckRange(nDropSpriteNext, 0, kMaxDropSprites - 1, "the drop sprite ring position");
    nAmbientChannel = getInt16();
    SaveCheckRange(nAmbientChannel, -1, kSoundChannels - 1, "the ambient channel");
    for (int16_t *sound : {&nStopSound, &nCeilingMoveSound, &nSwitchSound, &nFloorMoveSound}) {
        get(*sound);
        SaveCheckRange(*sound, 0, kStaticSoundCount - 1, "a machinery sound");
    }
    nAmbientCountdown = getInt16();
    get(nCreaturesLeft);
    get(nClockSeconds);
    get(nLastLevelEffectCountdown);
    get(nLastLevelFlashCountdown);
    get(nClockShown);
    get(nFinaleChannel);
    SaveCheckRange(nFinaleChannel, -1, kMaxChannels - 1, "the finale channel");
    get(nLastLevelCountdown);
    get(nTowerCount);
    get(nPendingMoves);
    // At most 4 tics are ever due; the normal path lets the count run below 0 (it does not read it).
    SaveCheck(nPendingMoves <= 4, "the pending tics");
    // The tic's third counter: the view's bob angle, which the tic advances and a queen's lift
    // follows. The angle before the last tic is taken up again by the next one.
    int32_t bob = 0;
    get(bob);
    SaveCheckRange(bob, 0, 2047, "the view's bob angle");
    nViewBob = nPrevViewBob = int16_t(bob);
    get(nGameTicCount);
    getClock(&lastTicClock);
    getClock(&demoClock);
    getClock(&inputClock);
    getClock(&engineClock);
    get(nSnakeCam);
    SaveCheckRange(nSnakeCam, -1, kMaxSnakes - 1, "the snake camera");
    get(nHighestLevel);
    get(nNextLevel);
    get(nCurrentLevel);
    SaveCheckRange(nHighestLevel, -1, kMaxSavedLevel, "the highest level");
    SaveCheckRange(nNextLevel, -1, kMaxSavedLevel, "the next level");
    SaveCheckRange(nCurrentLevel, 0, kMaxSavedLevel, "the level");
    get(rorGroupCount);
    SaveCheckRange(rorGroupCount, 0, kRorGroups, "the room-over-room group count");
    get(*sky);
}

SaveParticipant *NewWorldSaver(void) { return new WorldSaver; }
