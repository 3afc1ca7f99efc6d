// levelload.cpp: LoadLevel, the set-up pass over sectors and walls, tagged walls and the
// tile precache.
#include "levelload.h"

#include <cstdio>
#include <cstring>

#include "channels.h"
#include "elevator.h"
#include "energytiles.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "levelresets.h"
#include "lighting.h"
#include "log.h"
#include "map.h"
#include "maptags.h"
#include "movesector.h"
#include "player.h"
#include "render_sky.h"
#include "render_state.h"
#include "ror.h"
#include "runlist.h"
#include "sectortables.h"
#include "sound.h"
#include "sky.h"
#include "sprite.h"
#include "switches.h"
#include "tiles.h"
#include "traps.h"
#include "vfs.h"
#include "viewstate.h"
#include "wall.h"

LevelStart levelStart;
LevelStart levelInitialStart;

// An empty world: nothing of a refused map may be walked by the tics or drawn.
static int32_t refuseLevel(const char *name, const char *why)
{
    // Setting the counts to zero leaves every sector and wall loop with nothing to walk.
    logPrintf("%s: %s\n", name, why);
    sectorCount = 0;
    wallCount = 0;
    // Resetting the sprite lists, run list, channels and sector tables keeps no record from the
    // refused read.
    spriteListsInit();
    runlist_Init();
    runlist_InitChannels();
    InitSectorTables();
    // Returns 0 so that LoadLevel can return this call directly as its own result.
    return 0;
}

// The game holds sectors 0..1023 in its tables and numbers its sprites below 4096.
static const char *whyUnplayable(void)
{
    // This is checked before anything indexes the 1024-entry game tables with the map's sector
    // numbers.
    if (sectorCount > kMaxGameSectors) return "more sectors than the game holds (1024)";
    for (int32_t i = kMaxGameSprites; i < kMaxSprites; i++)
        if (sprites[i].statnum != kFreeStatus) return "sprites numbered 4096 or above";
    return nullptr;
}

// Records past the map's counts and free sprites keep nothing of an earlier level.
static void clearUnusedRecords(void)
{
    // For example, with sectorCount 300 the records 300..kMaxSectors-1 are zeroed; when the count
    // equals the maximum, the size is 0.
    memset(&sectors[sectorCount], 0, sizeof(SectorRecord) * size_t(kMaxSectors - sectorCount));
    memset(&walls[wallCount], 0, sizeof(WallRecord) * size_t(kMaxWalls - wallCount));
    for (int32_t i = 0; i < kMaxSprites; i++)
        if (sprites[i].statnum == kFreeStatus) {
            const int16_t sect = sprites[i].sectnum;
            memset(&sprites[i], 0, sizeof(SpriteRecord));
            sprites[i].sectnum = sect;
            sprites[i].statnum = kFreeStatus;
        }
}

int32_t LoadLevel(int32_t level)
{
    spriteListsInit();
    char name[32];
    // For example, level 5 gives "lev5.map"; even the longest int32_t fits in the 32 bytes.
    snprintf(name, sizeof name, "lev%d", level);
    strcat(name, ".map");

    StopAllSounds();
    nCreaturesLeft = 0;
    nHeadSceneState = 0;
    nHeadSceneSprite = -1;
    // The energy blocks and the finale's channel are found again by the set-up; a level
    // without them must not keep the last level's.
    nTowerCount = 0;
    // The -1 values match the defaults in gameglobals.cpp.
    nControlCentre = -1;
    nFinaleChannel = -1;
    RunLevelResets();

    // Only level 20 has energy tiles; RunGameTic and MoveWorld treat level 20 as the one with the
    // countdown.
    if (level == 20) InitEnergyTiles();
    // For example, level 16 gets switch 35, floor 51 and stop 35, while level 15 gets 33, 23 and
    // 66.
    if (level > 15) {
        nSwitchSound = 35;
        nCeilingMoveSound = 23;
        nFloorMoveSound = 51;
        nStopSound = 35;
    } else {
        nSwitchSound = 33;
        nCeilingMoveSound = 23;
        nFloorMoveSound = 23;
        nStopSound = 66;
    }
    // A negative level stops here, after the resets and sounds but before any map read, and
    // returns 0.
    if (level < 0) return 0;

    Vec3    pos{};
    int16_t ang = 0, sect = -1;
    int32_t r = mapLoad(name, 0, &pos, &ang, &sect);
    // -2 retries with the older format; afterwards -1 is reported as "cannot be opened" and any
    // other negative value as unreadable.
    if (r == -2) r = mapLoadOld(name, 0, &pos, &ang, &sect);
    if (r < 0) {
        // A map cut short by a damaged group file: said where the player looks, with the group.
        char damage[320];
        if (vfsDescribeDamagedFile(name, 0, damage, sizeof damage)) logPrintfStderr("%s\n", damage);
        return refuseLevel(name, r == -1 ? "cannot be opened" : "is not a map the game can read");
    }
    // The map is refused before clearUnusedRecords runs, so a rejected map is never cleaned or set
    // up.
    if (const char *why = whyUnplayable()) return refuseLevel(name, why);
    clearUnusedRecords();
    levelStart = LevelStart{pos.x, pos.y, pos.z, ang, sect};
    nCameraX = pos.x, nCameraY = pos.y, nCameraZ = pos.z;

    rorUpdate(1);
    // Player sprites are cleared before set-up scans the map's sprites.
    for (int32_t p = 0; p < kMaxPlayers; p++) PlayerList[p].sprite = -1;
    // These sky values are the same for every level, whatever the map holds.
    ParallaxSky *sky = skyGetParallax(0);
    sky->horizfrac = 65536;
    sky->yoffset = 256;
    sky->lognumtiles = 2;
    memset(sky->tileOffsets, 0, 4);
    sky->yscale = 65536;
    skyProjection = 2;
    sceneVisibility = 2048;

    Precache();
    // nLevelBeingLoaded is set before set-up runs. nCurrentLevel changes only once set-up has
    // finished.
    nLevelBeingLoaded = int16_t(level);
    SetUpSectorsAndWalls();
    nCurrentLevel = int16_t(level);
    return 1;
}

int32_t WallTagSpeed(int32_t tag)
{
    // The cast makes tags above 32767 negative, and division truncates toward zero. For example,
    // 3024 gives 3 and so speed 12, 24 gives 0 and so 4, and -2000 gives -8.
    const int32_t thousands = int16_t(tag) / 1000;
    return thousands ? thousands * 4 : 4;
}

void SetUpTaggedWall(int32_t wall, int32_t tag, int32_t tag2)
{
    const int16_t t = int16_t(tag), t2 = int16_t(tag2);
    // For example, tag2 1005 uses channel 5.
    const int16_t channel = runlist_AllocChannel(t2 % 1000);
    const int32_t speed = WallTagSpeed(t);
    const int32_t head = RunChannels[channel].head;
    const int32_t p = walls[wall].picnum;
    // Builders return -1 only where their module makes nothing; that record is not kept.
    auto insert = [head](int32_t value) {
        if (value >= 0) runlist_Insert(head, value);
    };
    // For example, tag 3024 lands in case 24 and makes a flow with speed 12.
    switch (t % 1000) {
    // Cases 1, 7 and 8 add a wall face that switches between picnum p and p+1 as well as a press
    // switch; cases 6, 9 and 10 add only the press switch.
    case 1:
        insert(BuildWallFace(channel, wall, 2, p, p + 1));
        insert(BuildSwitchPressWall(channel, BuildLinkMap(2, 1, 0), wall));
        break;
    case 6: insert(BuildSwitchPressWall(channel, BuildLinkMap(2, 1, 0), wall)); break;
    case 7:
        insert(BuildWallFace(channel, wall, 2, p, p + 1));
        insert(BuildSwitchPressWall(channel, BuildLinkMap(1, 1), wall));
        break;
    case 8:
        insert(BuildWallFace(channel, wall, 2, p, p + 1));
        insert(BuildSwitchPressWall(channel, BuildLinkMap(2, -1, 0), wall));
        break;
    case 9: insert(BuildSwitchPressWall(channel, BuildLinkMap(2, 1, 1), wall)); break;
    case 10: insert(BuildSwitchPressWall(channel, BuildLinkMap(2, -1, 0), wall)); break;
    case 12:
    case 14:
    case 16:
    case 19:
    case 20: {
        // A wall outside every sector has no floor to put the slide's sprite on.
        if (wallFindSector(int16_t(wall)) < 0) break;
        // A slide needs the two walls before this one and the three after it along nextpoint;
        // without a second previous wall it is skipped.
        const int16_t w1 = wallGetPrevious(int16_t(wall)), w2 = w1 >= 0 ? wallGetPrevious(w1) : int16_t(-1);
        if (w2 < 0) break;
        const int16_t w3 = walls[wall].nextpoint, w4 = walls[w3].nextpoint, w5 = walls[w4].nextpoint;
        insert(BuildSlide(channel, wall, w1, w2, w3, w4, w5));
        break;
    }
    // Flows are not inserted into the wall's run chain.
    case 24: AddFlow(wall, speed, 3); break;
    case 25: AddFlow(wall, speed, 2); break;
    default: break;
    }
}

void SetUpSectorsAndWalls(void)
{
    // Every module's tables are reset before any tag builder adds to them.
    runlist_Init();
    runlist_InitChannels();
    InitSwitches();
    InitSlides();
    InitWallFaces();
    InitElevators();
    InitSectorTables();

    for (int32_t s = 0; s < sectorCount; s++) {
        SectorRecord &sec = sectors[s];
        // The map tags are saved first because the record is overwritten before SetUpTaggedSector
        // receives them.
        const int16_t tag = sec.tag, tag2 = sec.tag2;
        sec.tag = 0;
        sec.tag2 = 0;
        sec.extra = -1;
        if (tag || tag2) {
            sec.tag = int16_t(runlist_NewChain() + 1);
            sec.tag2 = tag;
            SetUpTaggedSector(s, tag, tag2);
        }
    }
    for (int32_t w = 0; w < wallCount; w++) {
        WallRecord   &wall = walls[w];
        const int16_t tag = wall.tag, tag2 = wall.tag2;
        // Unlike a sector's, a wall's tag2 is left as the map gave it.
        wall.extra = -1;
        wall.tag = 0;
        if (tag || tag2) {
            wall.tag = int16_t(runlist_NewChain() + 1);
            SetUpTaggedWall(w, tag, tag2);
        }
    }

    // Map sprites are scanned only after all tagged geometry has been built.
    ScanMapSprites();
    LinkLevelObjects();
    InitSpareSprites();

    // Every channel is set to 0 and readied once all builders have added to the channels.
    for (int32_t c = 0; c < kMaxChannels; c++) {
        runlist_ChangeChannel(c, 0);
        runlist_ReadyChannel(c);
    }
    levelInitialStart = levelStart;
}

static void precacheTile(int32_t tile)
{
    if (tile < 0 || tile >= MAXTILES) return;
    // Only tiles not already in memory are loaded.
    if (!tileData[tile]) tileLoad(int16_t(tile));
    if (tileAnims[tile].speedType & 0xC0) {
        // The frames of an animated tile follow it; none lies past the tile table.
        const int32_t last = tile + tileAnims[tile].frameCount;
        for (int32_t f = tile + 1; f <= last && f < MAXTILES; f++)
            if (!tileData[f]) tileLoad(int16_t(f));
    }
}

void Precache(void)
{
    for (int32_t s = 0; s < sectorCount; s++) {
        precacheTile(sectors[s].ceilingpicnum);
        precacheTile(sectors[s].floorpicnum);
    }
    for (int32_t w = 0; w < wallCount; w++) precacheTile(walls[w].picnum);
    // Only sprites below 4096 whose statnum is below kMaxStatus are precached.
    for (int32_t i = 0; i < kMaxGameSprites; i++)
        if (sprites[i].statnum < kMaxStatus) precacheTile(sprites[i].picnum);
}
