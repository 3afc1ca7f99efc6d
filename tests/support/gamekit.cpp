// gamekit.cpp: synthetic levels, the headless tic driver and the simulation state hash.
#include "gamekit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <unistd.h>
#include <xxhash.h>

#include "bullet.h"
#include "anubis.h"
#include "channels.h"
#include "bobsdrips.h"
#include "elevator.h"
#include "energy.h"
#include "energytiles.h"
#include "fish.h"
#include "lion.h"
#include "mummy.h"
#include "scorp.h"
#include "setcreature.h"
#include "spider.h"
#include "engine.h"
#include "gameanim.h"
#include "gameglobals.h"
#include "chunks.h"
#include "items.h"
#include "weapons.h"
#include "gameclock.h"
#include "gamestate.h"
#include "servicewiring.h"
#include "gametic.h"
#include "levelload.h"
#include "maptags.h"
#include "lighting.h"
#include "move.h"
#include "movesector.h"
#include "objects.h"
#include "movement.h"
#include "player.h"
#include "ra.h"
#include "random.h"
#include "runlist.h"
#include "sectortables.h"
#include "snake.h"
#include "sprite.h"
#include "switches.h"
#include "timer.h"
#include "traps.h"
#include "worldmap.h"
#include "seqfile.h"
#include "sequence.h"
#include "tiles.h"
#include "vfs.h"
#include "wasp.h"
#include "roach.h"
#include "rat.h"
#include "rex.h"
#include "queen.h"
#include "lavacreature.h"

// Puts every global that gameStateHash reads back to a fixed start, so two runs that load the same
// level and feed the same input give equal hashes. worldTestReset runs first because the later
// steps write into the engine arrays it resets. The flash free stack is rebuilt only after the
// flash entries are zeroed. The module Init calls near the end run after the player and movement
// values they may read are already at their start values.
void gameTestReset()
{
    worldTestReset();
    engineCompatMode = kCompatGame;
    ResetWorldObjects();
    nEnergyTilePhase = 0;
    // The state hash reads the light pools whole: a run must not see the last run's entries.
    memset(Flashes, 0, sizeof Flashes);
    memset(Flickers, 0, sizeof Flickers);
    memset(Glows, 0, sizeof Glows);
    memset(Flows, 0, sizeof Flows);
    // Every handler slot is emptied before runlist_Init rebuilds the run list, so no handler an
    // earlier test registered can still be dispatched.
    for (RunHandler &h : RunHandlerTable) h = nullptr;
    runlist_Init();
    runlist_InitChannels();
    InitSectorTables();
    InitRandom();
    // Level loads reset only the free stack and the count of these; tests start from zeros.
    memset(Flashes, 0, sizeof Flashes);
    // With the entries cleared, the active list and free stack must go too: a list head left by
    // an earlier test's flashes would walk zeroed links round entry 0 for ever.
    for (int32_t i = 0; i < kMaxFlashes; i++) nFlashFreeStack[i] = int16_t(i);
    // The free stack now holds each index 0..kMaxFlashes-1 exactly once, so the count is full.
    nFlashFreeCount = kMaxFlashes;
    // A first and last of -1 mark the active flash list as empty, so walking it visits nothing
    // until a flash is added.
    nFlashFirst = nFlashLast = -1;
    nFlashCount = 0;
    memset(BubbleMachines, 0, sizeof BubbleMachines);
    nGameTicCount = 0;
    nPendingMoves = 0;
    // No tic falls due from an engine clock an earlier test ran on ahead of the input clock.
    inputClock.timerTickCount = timerTickCount;
    // The view bob is in the hashed state and no level start clears it: a shot or a walk in an
    // earlier test would otherwise start this run off another angle.
    nViewBob = nPrevViewBob = 0;
    nCreaturesLeft = 0;
    nHeadSceneState = 0;
    nHeadSceneSprite = -1;
    nAimTarget = -1;
    bNoCreatures = 0;
    // One player, local number 0, which matches the single slot gameStartPlayer fills.
    nPlayerCount = 1;
    nLocalPlayerNum = 0;
    // Each record starts from its default value; sprite and mainRunRecord are then set to -1, so
    // no player owns a sprite or a run record until a level start gives one.
    for (int32_t p = 0; p < kMaxPlayers; p++) {
        PlayerList[p] = PlayerRecord{};
        PlayerList[p].sprite = -1;
        PlayerList[p].mainRunRecord = -1;
        nTauntCountdown[p] = 0;
        nPlayerQuake[p] = 0;
        nPlayerSpeed[p] = 0;
        playerDriftX[p] = playerDriftY[p] = 0;
    }
    // Returned to its default value ahead of ConnectScreenServices, so whatever an earlier test
    // stored here does not carry over.
    playerServices = PlayerServices{};
    // The tic and the level start reach the screens (status bar, palette, talking head, map) as
    // the program connects them.
    ConnectScreenServices();
    // The per-player arrays are all hashed. Index-like fields (item, link sprite, view sector,
    // held grenade, push sound) start at -1. The view starts at kHorizonLevel and kEyeStanding,
    // with equal current and previous values so no step shows on the first tic.
    for (int32_t p = 0; p < kMaxPlayers; p++) {
        aPlayerInputs[p] = PlayerInput{};
        aPlayerInputs[p].itemToUse = -1;
        aPlayerInputs[p].aimTarget = -1;
        aPlayerStarts[p] = PlayerStart{};
        nPlayerItem[p] = -1;
        nPlayerLives[p] = 0;
        nPlayerWeaponBits[p] = 0;
        nPlayerTorch[p] = nPlayerInvisible[p] = nPlayerWeaponPower[p] = 0;
        nPlayerLinkSprite[p] = nPlayerNetFloorSprite[p] = -1;
        nPlayerHorizon[p] = nPlayerHorizonGoal[p] = kHorizonLevel;
        nPlayerViewSector[p] = nPlayerPushSector[p] = -1;
        nPlayerEyeHeight[p] = nPlayerPrevEyeHeight[p] = kEyeStanding;
        nPlayerDeathFall[p] = nPlayerTally[p] = nPlayerSavedWeapon[p] = nPlayerDeathType[p] = 0;
        nPlayerHeldGrenade[p] = -1;
        nPlayerPushSoundOn[p] = -1;
        nPlayerM60Clip[p] = nPlayerPistolClip[p] = nPlayerPainWait[p] = 0;
        nPlayerAirTick[p] = 90;
        nPlayerMoveX[p] = nPlayerMoveY[p] = 0;
    }
    nViewBob = nPrevViewBob = 0;
    memset(NearSectors, 0, sizeof NearSectors);
    nWaspSpeedShift = nQueenHeadSpeedShift = 0;
    nPlayerHeight = 0;
    nPlayersGrabbed = 0;
    bNoClip = 0;
    bPlayerLooking = bPlayerAiming = bLocalUnderwater = 0;
    bCentreViewRequest = 0;
    nRespawnCount = nRespawnNext = 0;
    nTorchState = 0;
    // Level 1 is the default for a run that never loads a level by number.
    nCurrentLevel = 1;
    // The pools are initialised only after the globals above are set, so each module starts on the
    // cleared world.
    InitAnims();
    InitBubbles();
    InitChunks();
    ResetItemRegeneration();
    InitSpareSprites();
    nMoveSector = 0;
    bLandedOnFloor = 0;
    nMoveCeilZ = nMoveCeilHit = nMoveFloorZ = nMoveFloorHit = 0;
    nNearSectorCount = 0;
    InitBullets();
    InitGrenades();
    InitSnakes();
    InitRa();
    for (int16_t &b : nFlamerBurst) b = 0;
    nEmptyClickCounter = 0;
    bPowerFlicker = 0;
    nDisplayedAmmoType = -1;
}

namespace {

// Gives the four corners of an axis-aligned rectangle as (x0,y0), (x1,y0), (x1,y1), (x0,y1). For
// example, box(0,0,8192,8192) is the arena's outline. hole lists the same corners in the opposite
// turn for inner loops.
std::vector<Vec2> box(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Builds a map sprite at (x, y) in the given sector with both tags and an angle, which defaults to
// 0. Everything else comes from mapTestSprite.
SpriteRecord tagged(int32_t x, int32_t y, int16_t sector, int16_t tag, int16_t tag2, int16_t ang = 0)
{
    SpriteRecord s = mapTestSprite(x, y, sector);
    s.tag = tag;
    s.tag2 = tag2;
    s.ang = ang;
    return s;
}

// The level builders use the world arrays as a scratch pad; the game's mode stays.
struct BuildScope {
    // A member initializer runs before the constructor body, so the mode is read before
    // worldTestReset can change it. The destructor writes it back when the builder returns.
    int32_t mode = engineCompatMode;
    BuildScope() { worldTestReset(); }
    ~BuildScope() { engineCompatMode = mode; }
};

// Turns the sector and wall arrays built so far into a MapWorld, so it must run while the
// BuildScope still holds them. The start stands on the start sector's floor, facing 512: a quarter
// of the 2048-unit circle that gameHordeLevel uses.
MapWorld finish(int16_t startSector, int32_t x, int32_t y)
{
    MapWorld w = mapWorldFromArrays();
    w.pos = {x, y, sectors[startSector].floorz};
    w.sect = startSector;
    w.ang = 512;
    return w;
}

}  // namespace

// Sprite i sits at x = 1024 + 1024·i, with y alternating between 2048 and 4096. Odd-numbered
// sprites get flags 0x101 and even ones 0x1. For example, i = 3 lands at (4096, 4096), the
// player's start point.
MapWorld gameArenaLevel()
{
    BuildScope scope;
    // addSector takes the loops, then the ceiling, then the floor: here the ceiling is -32768 and
    // the floor is 0.
    addSector({box(0, 0, 8192, 8192)}, -32768, 0);
    MapWorld w = finish(0, 4096, 4096);
    for (int32_t i = 0; i < 6; i++) {
        SpriteRecord s = mapTestSprite(1024 + i * 1024, 2048 + (i & 1) * 2048, 0);
        s.flags = uint16_t(i & 1 ? 0x101 : 0x1);
        w.sprites.push_back(s);
    }
    return w;
}

MapWorld gameOpenLevel()
{
    BuildScope scope;
    addSector({box(0, 0, 32768, 32768)}, -65536, 0);
    return finish(0, 4096, 4096);
}

MapWorld gameWaterLevel()
{
    BuildScope scope;
    addSector({box(0, 0, 4096, 4096)}, -32768, 0);
    // The second room shares the edge x = 4096 with the first. linkPortals below runs after both
    // rooms exist so that this shared edge can be joined.
    addSector({box(4096, 0, 8192, 4096)}, -32768, 4096);
    linkPortals();
    MapWorld w = finish(0, 2048, 2048);
    w.sprites.push_back(tagged(6000, 1000, 1, 80, 0));
    w.sprites.push_back(tagged(6000, 2000, 1, 2079, 0, 0));
    w.sprites.push_back(tagged(6000, 3000, 1, 94, 3));
    // A plain sprite in the dry room, apart from the three tagged ones in sector 1.
    w.sprites.push_back(mapTestSprite(1000, 1000, 0));
    return w;
}

MapWorld gameCreatureLevel()
{
    BuildScope scope;
    // The extra corner (8192, 4096) splits the east side. One of its pieces then runs exactly
    // along sector 1's west side, y 0..4096, and the rest faces no sector.
    addSector({{{0, 0}, {8192, 0}, {8192, 4096}, {8192, 8192}, {0, 8192}}}, -32768, 0);
    addSector({box(8192, 0, 12288, 4096)}, -32768, 8192);
    linkPortals();
    MapWorld w = finish(0, 4096, 4096);
    w.sprites.push_back(tagged(10000, 3500, 1, 80, 0));
    return w;
}

MapWorld gameLedgeLevel()
{
    BuildScope scope;
    addSector({box(0, 0, 2048, 2048)}, -32768, 0);
    // The two ledge floors differ by a single unit, -5120 against -5121, so a test can probe a
    // height limit from both sides.
    addSector({box(2048, 0, 4096, 2048)}, -32768, -5120);
    addSector({box(4096, 0, 6144, 2048)}, -32768, -5121);
    // Sector 3 spans y 4096..6144 and leaves a gap of 2048 from the row, so it shares no edge with
    // the other sectors.
    addSector({box(0, 4096, 2048, 6144)}, -32768, 0);
    linkPortals();
    MapWorld w = finish(0, 1024, 1024);
    w.sprites.push_back(tagged(1024, 5000, 3, 96, 40));
    return w;
}

MapWorld gameLinkedWaterLevel()
{
    BuildScope scope;
    addSector({box(0, 0, 4096, 4096)}, -32768, 0);
    // This sector has the same outline as sector 0 and runs from ceiling 0 down to floor 32768. No
    // linkPortals call follows, so the two sectors are connected only through the tagged sprites
    // placed in each.
    addSector({box(0, 0, 4096, 4096)}, 0, 32768);
    MapWorld w = finish(0, 2048, 2048);
    w.sprites.push_back(tagged(1000, 1000, 0, 98, 1));
    w.sprites.push_back(tagged(1000, 1000, 1, 99, 0));
    w.sprites.push_back(mapTestSprite(3000, 3000, 0));
    return w;
}

MapWorld gameTaggedLevel()
{
    BuildScope scope;
    // Room i spans x 2048·i..2048·i+2048, with floor 512·i and ceiling -16384 - 1024·i. For
    // example, room 3 has floor 1536 and ceiling -19456.
    for (int32_t i = 0; i < 4; i++) addSector({box(i * 2048, 0, i * 2048 + 2048, 2048)}, -16384 - i * 1024, i * 512);
    linkPortals();
    sectors[1].tag = 0, sectors[1].tag2 = 5;
    sectors[2].tag = 2005, sectors[2].tag2 = 2007;
    sectors[3].tag = 80;
    // The wall tags below are set through sector 0's first wall index and the two walls after it.
    const int16_t w0 = sectors[0].firstwall;
    walls[w0].tag = 1, walls[w0].tag2 = 1003;
    walls[w0 + 1].tag = 24;
    walls[w0 + 2].tag = 3006, walls[w0 + 2].tag2 = 5;
    MapWorld w = finish(0, 1024, 1024);
    for (int32_t i = 0; i < 4; i++) {
        SpriteRecord s = mapTestSprite(i * 2048 + 1024, 1024, int16_t(i));
        s.flags = 0x101;
        // Each sprite is raised to its own room's floor, because the floors differ from room to
        // room.
        s.z = sectors[i].floorz;
        w.sprites.push_back(s);
    }
    return w;
}

MapWorld gameThreeRoomLevel(int16_t tag, int16_t tag2, RoomHeights left, RoomHeights mech, RoomHeights right)
{
    BuildScope        scope;
    const RoomHeights rooms[3] = {left, mech, right};
    // RoomHeights is laid out {floorz, ceilingz}, but addSector wants the ceiling first, so the
    // fields are passed by name in that order.
    for (int32_t i = 0; i < 3; i++) addSector({box(i * 4096, 0, i * 4096 + 4096, 4096)}, rooms[i].ceilingz, rooms[i].floorz);
    linkPortals();
    sectors[1].tag  = tag;
    sectors[1].tag2 = tag2;
    return finish(0, 2048, 2048);
}

MapWorld gameSlideLevel(int16_t tag, int16_t tag2)
{
    BuildScope scope;
    // The eight points put four corners on the line y = 0 between x 0 and 400 (0, 100, 200, 300,
    // 400) besides the loop's ends at -100. The returned sector number is kept, not assumed.
    const int16_t s = addSector({{{100, 0}, {200, 0}, {300, 0}, {400, 0}, {400, 400}, {-100, 400}, {-100, 0}, {0, 0}}},
                                -16384, 0);
    // Only the sector's first wall carries the tags.
    walls[sectors[s].firstwall].tag  = tag;
    walls[sectors[s].firstwall].tag2 = tag2;
    return finish(s, 200, 200);
}

MapWorld gameMachineryLevel()
{
    BuildScope        scope;
    // Each entry is {floorz, ceilingz}. Room 1's floor and ceiling are both 0, and room 2's floor
    // sits 2048 above the hub's. Room 5's floor of 4096 is the lowest, under a ceiling of -20000.
    const RoomHeights rooms[6] = {{0, -16384}, {0, 0}, {-2048, -16384}, {-1024, -12288}, {512, -8192}, {4096, -20000}};
    for (int32_t i = 0; i < 6; i++) addSector({box(i * 4096, 0, i * 4096 + 4096, 4096)}, rooms[i].ceilingz, rooms[i].floorz);
    // The slide room lies at y 8192..8592, well past the row's edge at y 4096, so linkPortals has
    // no shared edge to join it by.
    const int16_t slide = addSector(
        {{{100, 8192}, {200, 8192}, {300, 8192}, {400, 8192}, {400, 8592}, {-100, 8592}, {-100, 8192}, {0, 8192}}}, -16384, 0);
    linkPortals();
    // Row i gives sector i its tag and tag2. For example, sector 3 gets tag 33 and tag2 3; rooms 0
    // and 5 get zeros.
    const int16_t kTags[6][2] = {{0, 0}, {1, 1}, {13, 2}, {33, 3}, {10, 4}, {0, 0}};
    for (int32_t i = 0; i < 6; i++) sectors[i].tag = kTags[i][0], sectors[i].tag2 = kTags[i][1];
    walls[sectors[slide].firstwall].tag = 12, walls[sectors[slide].firstwall].tag2 = 9;
    // The hub's first wall and the slide room's wall both carry tag2 9.
    walls[sectors[0].firstwall].tag = 1, walls[sectors[0].firstwall].tag2 = 9;
    walls[sectors[0].firstwall + 1].tag = 25;
    MapWorld w = finish(0, 2048, 2048);
    // A local record for the table below, read field by field into tagged.
    struct Tagged { int32_t x, y; int16_t sector, tag, tag2, ang; };
    const Tagged kSprites[] = {{1000, 1000, 0, 77, 9, 0},     {1500, 1000, 0, 71, 9, 0},  {3000, 3000, 0, 3998, 0, 0},
                               {9000, 1000, 2, 2999, 0, 0},   {3000, 1000, 0, 2088, 0, 300}, {5000, 1000, 1, 1078, 0, 700},
                               {21000, 1000, 5, 2079, 0, 512}};
    for (const Tagged &t : kSprites) w.sprites.push_back(tagged(t.x, t.y, t.sector, t.tag, t.tag2, t.ang));
    // A plain sprite in room 1 with flags 0x101, beside the tagged ones.
    SpriteRecord plain = mapTestSprite(6000, 2000, 1);
    plain.flags        = 0x101;
    w.sprites.push_back(plain);
    return w;
}

namespace {

// Gives the same corners as box in the opposite turn, (x0,y0), (x0,y1), (x1,y1), (x1,y0), for the
// inner loops cut out of a room's floor.
std::vector<Vec2> hole(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

}  // namespace

MapWorld gameWorldObjectsLevel()
{
    BuildScope scope;
    struct Block { int32_t x, y, size, floorz; int16_t tag, tag2; };
    const Block kBlocks[] = {{2048, 2048, 1024, -1024, 45, 0},  {6144, 2048, 1024, -1024, 41, 5},
                             {2048, 5120, 1024, -2048, 35, 0},  {4096, 5120, 1024, -2048, 35, 0},
                             {6144, 5120, 1024, -2048, 35, 0},  {8192, 5120, 1024, -2048, 36, 0},
                             {12288, 2048, 2048, 0, 63, 9}};
    // Room 0 is one outer loop plus one hole per block, so each block's square is left out of room
    // 0 and filled by its own sector below.
    std::vector<std::vector<Vec2>> room = {box(0, 0, 16384, 8192)};
    for (const Block &b : kBlocks) room.push_back(hole(b.x, b.y, b.x + b.size, b.y + b.size));
    addSector(room, -32768, 0);
    for (const Block &b : kBlocks) {
        // Blocks are added in table order after room 0, becoming sectors 1 to 7. Only the tag 63
        // block gets the lower ceiling of -16384.
        const int16_t s = addSector({box(b.x, b.y, b.x + b.size, b.y + b.size)}, b.tag == 63 ? -16384 : -32768, b.floorz);
        sectors[s].tag = b.tag, sectors[s].tag2 = b.tag2;
    }
    linkPortals();
    // Counting in the same order, sector 7 is the last block, with tag 63. Each of its walls gets
    // the same picnum.
    for (int32_t w = sectors[7].firstwall; w < sectors[7].firstwall + sectors[7].wallcount; w++) walls[w].picnum = 3603;
    sectors[7].floorpal = 1;
    MapWorld w = finish(0, 1024, 1024);
    w.sprites.push_back(tagged(9216, 2560, 0, 900, 5));
    w.sprites.push_back(tagged(9216, 3584, 0, 901, 5));
    w.sprites.push_back(tagged(1000, 7000, 0, 76, 0));
    w.sprites.push_back(tagged(1400, 7000, 0, 76, 0));
    w.sprites.push_back(tagged(11000, 7000, 0, 75, 4));
    w.sprites.push_back(tagged(11400, 7000, 0, 75, 4));
    w.sprites.push_back(tagged(12000, 7000, 0, 90, 0));
    w.sprites.push_back(tagged(13000, 7000, 0, 70, 0));
    w.sprites.push_back(tagged(13000, 3000, 7, 95, 2));
    w.sprites.push_back(tagged(13500, 3000, 7, 97, 1));
    return w;
}

std::string writeGameLevel(const TempDir &dir, int32_t level, const MapWorld &world)
{
    // Builds the name from the level number, so level 3 becomes "lev3.map", and writes the map at
    // version 7. Returns whatever dir.write returns.
    return dir.write("lev" + std::to_string(level) + ".map", writeMapFile(world, 7));
}

GameLevelFolder::GameLevelFolder()
{
    // If getcwd fails, for example on a path longer than the buffer, oldCwd_ stays empty and the
    // destructor does not change folders.
    char buf[4096];
    if (getcwd(buf, sizeof buf)) oldCwd_ = buf;
    // dir_ is constructed before this body runs, so its folder exists here. If chdir fails, the
    // saved path is dropped so the destructor leaves the current folder alone.
    if (chdir(dir_.path().c_str()) != 0) oldCwd_.clear();
}

GameLevelFolder::~GameLevelFolder()
{
    if (oldCwd_.empty()) return;
    // The result is ignored because a destructor has no way to report failure.
    [[maybe_unused]] const int r = chdir(oldCwd_.c_str());
}

std::vector<SeqSetFile> loadGameSequences(const TempDir &dir, const SeqSetOptions &options)
{
    std::vector<SeqSetFile> set = writeGameSequenceSet(options);
    for (const SeqSetFile &f : set) dir.write(f.name, f.bytes);
    // The folder is a search path only for the load and is removed straight after, so later
    // lookups do not find files through it.
    vfsAddSearchPath(dir.path().c_str(), 0);
    ResetSequences();
    LoadSequences();
    vfsRemoveSearchPath(dir.path().c_str());
    // InitAnims runs once the new sequences are in place. The written set is returned so tests can
    // compare it with what the game read.
    InitAnims();
    return set;
}

void gameStartPlayer()
{
    // Copies the loaded level's start into player 0's start, so a level must already be loaded.
    // ResetPlayer and then RestartPlayer place the player there.
    aPlayerStarts[0] = PlayerStart{levelStart.x, levelStart.y, levelStart.z, levelStart.sector, levelStart.angle};
    ResetPlayer(0);
    RestartPlayer(0);
}

// Each tic adds 4 to the tick count and 4 << 32 to the fixed count, which keeps the fixed count's
// upper 32 bits equal to whole ticks. For example, n = 3 advances both by 12 ticks. The input
// clock is not moved here. An empty callback is skipped, and a set one gets indices 0 to n-1.
void runGameTics(int32_t n, const std::function<void(int32_t)> &afterTic)
{
    for (int32_t i = 0; i < n; i++) {
        engineClock.timerTickCount += 4;
        engineClock.timerFixedCount += int64_t(4) << 32;
        RunGameTic();
        if (afterTic) afterTic(i);
    }
}

namespace {

// parts are spans of live memory hashed in order. owned holds bytes copied out at the moment the
// region is built and is hashed last.
struct Region {
    std::string                                  name;
    std::vector<std::pair<const void *, size_t>> parts;
    std::vector<uint8_t>                         owned = {};   // hashed after the parts
};

// Spans the whole object, so a fixed array gives all of its elements.
template <class T> std::pair<const void *, size_t> part(const T &v) { return {&v, sizeof v}; }
// Spans n elements starting at p.
template <class T> std::pair<const void *, size_t> part(const T *p, size_t n) { return {p, sizeof(T) * n}; }

// Builds the region list in one fixed order on each call. The spans point at live globals, so a
// hash reads the values they hold at that moment. Spans sized by a count use std::max with 0, so a
// negative count hashes no bytes instead of turning into a huge size_t.
std::vector<Region> regions()
{
    std::vector<Region> r;
    r.reserve(64);
    r.push_back({"random", {part(randomState)}});
    r.push_back({"tics", {part(nGameTicCount), part(nPendingMoves), part(nViewBob), part(nPrevViewBob)}});
    r.push_back({"run records", {part(RunRecords, kMaxRunRecords), part(nMainRunList)}});
    // Only the filled part of the free stack is hashed. For example, a count of 5 hashes 5
    // entries, so leftover values beyond it do not change the hash.
    r.push_back({"free stack", {part(nRunFreeCount), part(RunFreeStack, size_t(std::max<int32_t>(nRunFreeCount, 0)))}});
    r.push_back({"move stack", {part(nMoveRunCount), part(bRunListSending),
                                part(MoveRunStack, size_t(std::max<int32_t>(nMoveRunCount, 0)))}});
    r.push_back({"blast", {part(nBlastSprite), part(nBlastDamage), part(nBlastRadius), part(nBlastOwner)}});
    r.push_back({"channels", {part(RunChannels, kMaxChannels), part(nChangedChannels)}});
    r.push_back({"sectors", {part(sectorCount), part(sectors, size_t(std::max<int32_t>(sectorCount, 0)))}});
    r.push_back({"walls", {part(wallCount), part(walls, size_t(std::max<int32_t>(wallCount, 0)))}});
    // The sprites in use with their numbers.
    Region used{"sprites", {part(spriteCount)}};
    for (int32_t i = 0; i < kMaxSprites; i++)
        if (sprites[i].statnum < kMaxStatus) {
            const uint8_t *rec = reinterpret_cast<const uint8_t *>(&sprites[i]);
            used.owned.insert(used.owned.end(), reinterpret_cast<const uint8_t *>(&i),
                              reinterpret_cast<const uint8_t *>(&i) + sizeof i);
            used.owned.insert(used.owned.end(), rec, rec + sizeof(SpriteRecord));
        }
    r.push_back(used);
    r.push_back({"sector lists", {part(sectorSpriteHead), part(sectorSpritePrev), part(sectorSpriteNext)}});
    r.push_back({"status lists", {part(statusSpriteHead), part(statusSpritePrev), part(statusSpriteNext)}});
    r.push_back({"sector tables", {part(SectFlag), part(SectSpeed), part(SectDamage), part(SectDepth),
                                   part(SectAbove), part(SectBelow), part(SectSoundSect), part(SectSound)}});
    r.push_back({"movement", {part(nMoveSector), part(bLandedOnFloor), part(nMoveCeilZ), part(nMoveCeilHit),
                              part(nMoveFloorZ), part(nMoveFloorHit), part(nNearSectorCount), part(NearSectors),
                              part(playerDriftX), part(playerDriftY), part(nPlayerQuake), part(nWaspSpeedShift),
                              part(nQueenHeadSpeedShift)}});
    r.push_back({"players", {part(PlayerList), part(nPlayerCount), part(nLocalPlayerNum), part(nTauntCountdown),
                             part(nPlayerSpeed)}});
    r.push_back({"player values",
                 {part(aPlayerInputs), part(nPlayerViewSector), part(nPlayerEyeHeight), part(nPlayerPrevEyeHeight),
                  part(nPlayerLinkSprite), part(nPlayerDeathFall), part(nPlayerInvisible), part(nPlayerWeaponPower),
                  part(nPlayerTally), part(nPlayerHeldGrenade), part(nPlayerNetFloorSprite), part(nPlayerWeaponBits),
                  part(nPlayerTorch), part(nPlayerPushSoundOn), part(nPlayerM60Clip), part(nPlayerPistolClip),
                  part(nPlayerSavedWeapon), part(nPlayerDeathType), part(nPlayerPushSector), part(nPlayerPainWait),
                  part(nPlayerAirTick), part(nPlayerHorizon), part(nPlayerHorizonGoal), part(nPlayerMoveX),
                  part(nPlayerMoveY), part(nPlayerItem), part(aPlayerStarts), part(nPlayerLives), part(nPlayerHeight),
                  part(bLocalUnderwater)}});
    r.push_back({"anims", {part(AnimList), part(aAnimFlags), part(aAnimMainRecord)}});
    r.push_back({"bubbles", {part(BubbleList), part(BubbleMachines), part(nBubbleMachineCount)}});
    r.push_back({"chunks", {part(ChunkSprites), part(nChunkRingPos), part(nChunkCount), part(nMagicDropCountdown)}});
    r.push_back({"bullets", {part(BulletList), part(BulletFree), part(nBulletsFree), part(aBulletTarget),
                             part(nLastBulletHitX), part(nLastBulletHitY), part(nLastBulletHitZ),
                             part(nLastBulletHitSector), part(nLastBulletHitWall), part(nLastBulletHitSprite)}});
    r.push_back({"grenades", {part(GrenadeList), part(GrenadeFree), part(nGrenadesFree), part(aGrenadeOwner)}});
    r.push_back({"snakes", {part(SnakeList), part(aSnakeFree), part(nSnakeFreeTop), part(aSnakeOwner),
                            part(nPlayerSnake), part(nSnakeCam)}});
    r.push_back({"ra", {part(RaList)}});
    r.push_back({"weapons", {part(nFlamerBurst), part(nEmptyClickCounter), part(nWeaponOverlayFrame),
                             part(nDisplayedAmmoType)}});
    r.push_back({"items", {part(aDropSprites), part(nDropSpriteNext), part(nRegenHead), part(nRegenCount)}});
    r.push_back({"lighting", {part(nFlickerPatterns), part(nFlickerCount), part(nGlowCount), part(nFlowCount),
                              part(nFlashCount), part(nFlashFreeStack), part(nFlashFreeCount), part(nFlashFirst),
                              part(bFlickerTic), part(nGlowTic), part(nFlashLast), part(nFlashDepth),
                              part(Flashes), part(Flickers), part(Glows), part(Flows)}});
    // The creature records in use (a count-up uses the first ones, a count-down the last).
    const auto inUse = [](const auto *records, const CreaturePool &pool) {
        const int32_t used = CreaturePoolUsed(pool), from = pool.countDown ? pool.size - used : 0;
        return part(records + from, size_t(used));
    };
    r.push_back({"anubis", {part(anubisPool.next), part(nAnubisDrummerCycle), inUse(AnubisList, anubisPool)}});
    // The free count is clamped to 0..kMaxFishLimbs before it sizes any span. The free stack's
    // first limbsFree entries are hashed, then the limbs from index limbsFree to the end. For
    // example, a free count of 3 hashes stack entries 0 to 2 and limbs 3 onward.
    const int32_t limbsFree = std::clamp<int32_t>(nFishLimbFree, 0, kMaxFishLimbs);
    r.push_back({"fish", {part(fishPool.next), inUse(FishList, fishPool), part(nFishLimbFree),
                          part(FishLimbFree, size_t(limbsFree)), part(FishLimbs + limbsFree, size_t(kMaxFishLimbs - limbsFree))}});
    r.push_back({"mummies", {part(mummyPool.next), inUse(MummyList, mummyPool)}});
    r.push_back({"lions", {part(lionPool.next), inUse(LionList, lionPool), inUse(LionMainRecord, lionPool)}});
    r.push_back({"spiders", {part(spiderPool.next), inUse(SpiderList, spiderPool)}});
    r.push_back({"sets", {part(setPool.next), inUse(SetList, setPool), inUse(SetChannels, setPool)}});
    r.push_back({"scorps", {part(scorpPool.next), inUse(ScorpList, scorpPool), inUse(ScorpChannels, scorpPool)}});
    r.push_back({"elevators", {part(nElevatorCount), part(Elevators)}});
    r.push_back({"switches", {part(nSwitchFree), part(Switches), part(nLinkMapFree), part(LinkMaps)}});
    r.push_back({"traps", {part(nTrapCount), part(Traps), part(nTrapReload)}});
    r.push_back({"slides", {part(nSlideCount), part(Slides)}});
    r.push_back({"wall faces", {part(nWallFaceCount), part(WallFaces)}});
    r.push_back({"push blocks", {part(nPushBlockCount), part(PushBlocks)}});
    r.push_back({"trails", {part(nTrailCount), part(Trails), part(nTrailPointCount), part(TrailPoints)}});
    r.push_back({"moving sectors", {part(nMovingSectorCount), part(MovingSectors)}});
    r.push_back({"bobs and drips", {part(nBobCount), part(Bobs), part(nDripCount), part(Drips)}});
    r.push_back({"objects", {part(nObjectCount), part(ObjectList), part(aObjectPairKey)}});
    r.push_back({"energy", {part(nEnergyBlockCount), part(nSparkCount), part(nEnergyTilePhase)}});
    r.push_back({"finale", {part(nFinaleStart), part(nFinaleSprite), part(nFinalePitch), part(nFinaleCounter),
                            part(nFinaleToggle), part(nFinaleStage), part(nFinaleStageTime)}});
    r.push_back({"respawn", {part(aRespawnSprites), part(nRespawnCount), part(nRespawnNext)}});
    r.push_back({"wasps", {part(WaspList), part(nWaspPool.next)}});
    r.push_back({"roaches", {part(RoachList), part(nRoachPool.next)}});
    r.push_back({"rats", {part(RatList), part(nRatPool.next)}});   // the food tile is the sequences' data
    r.push_back({"rexes", {part(RexList), part(RexChannels), part(nRexPool.next)}});
    r.push_back({"queen", {part(QueenList), part(QueenChannels), part(nQueenPool.next), part(nQueenSpeed), part(QueenHead),
                           part(QueenTail), part(QueenTailHistory), part(nQueenTailPos), part(QueenEggs),
                           part(QueenEggFree), part(nQueenEggFree)}});
    r.push_back({"lava creatures", {part(LavaList), part(nLavaPool.next)}});
    r.push_back({"level", {part(nCurrentLevel), part(nNextLevel), part(nCreaturesLeft), part(nHeadSceneState),
                           part(nHeadSceneSprite), part(nAimTarget), part(nSwitchSound), part(nFloorMoveSound),
                           part(nCeilingMoveSound), part(nStopSound), part(nTowerCount), part(nControlCentre),
                           part(nFinaleChannel), part(levelStart), part(levelInitialStart)}});
    return r;
}

uint64_t hashRegion(const Region &region)
{
    // The state is created once and reset on each call, so hashing every region on every tic does
    // not allocate.
    static XXH3_state_t *st = XXH3_createState();   // one state for every call: hashing runs each tic
    XXH3_64bits_reset(st);
    for (const auto &[p, n] : region.parts) XXH3_64bits_update(st, p, n);
    XXH3_64bits_update(st, region.owned.data(), region.owned.size());
    // Two regions with the same bytes split differently between parts and owned give the same
    // digest, because only the bytes are hashed.
    return XXH3_64bits_digest(st);
}

}  // namespace

std::vector<std::pair<std::string, uint64_t>> gameStateRegions()
{
    std::vector<std::pair<std::string, uint64_t>> out;
    // Gives one digest per region in the list's order, each paired with its name, so two runs'
    // lists can be compared entry by entry.
    for (const Region &region : regions()) out.emplace_back(region.name, hashRegion(region));
    return out;
}

uint64_t gameStateHash()
{
    // Hashes the region digests, not the raw memory, so a change in any region changes the total.
    // The state is created and freed on each call.
    XXH3_state_t *st = XXH3_createState();
    XXH3_64bits_reset(st);
    for (const auto &[name, h] : gameStateRegions()) XXH3_64bits_update(st, &h, sizeof h);
    const uint64_t h = XXH3_64bits_digest(st);
    XXH3_freeState(st);
    return h;
}

MapWorld gameHuntedMachineryLevel()
{
    MapWorld map = gameMachineryLevel();
    // The start is set again explicitly, at height 0, which is room 0's floor.
    map.pos      = {2048, 2048, 0};
    map.sect     = 0;
    // Each row gives x, y, sector and tag, with tag2 set to 0. Two of the creatures stand in room
    // 1 and one in the hub.
    const int16_t kCreatures[][4] = {{6000, 3000, 1, 101}, {7000, 1500, 1, 103}, {1000, 3000, 0, 105}};
    for (const auto &c : kCreatures) {
        SpriteRecord s = mapTestSprite(c[0], c[1], c[2]);
        s.tag = c[3], s.tag2 = 0;
        map.sprites.push_back(s);
    }
    return map;
}

MapWorld gameHordeLevel()
{
    MapWorld map;
    {
        // The scope ends before any sprites are placed, so the compat mode is back as it was while
        // the creatures are added.
        BuildScope scope;
        addSector({box(0, 0, 16384, 16384)}, -32768, 0);
        map = finish(0, 8192, 8192);
    }
    constexpr int16_t kKinds[] = {100, 101, 102, 103, 104, 105, 107, 117};
    // With 120 creatures on 6 rings, each ring holds 20.
    constexpr int32_t kRings = 6, kPerRing = kHordeCreatures / kRings;
    for (int32_t i = 0; i < kHordeCreatures; i++) {
        // Creature i goes on ring i % 6 and slot i / 6. For example, i = 7 gets ring 1 and slot 1,
        // radius 3500, and angle (2048/20 + 17) & 2047 = 119. It faces (119 + 1024) & 2047 = 1143
        // and its kind is kKinds[7] = 117, so its z is -12000.
        const int32_t ring = i % kRings, slot = i / kRings;
        const int32_t radius = 2500 + ring * 1000;
        // Each ring turned a little from the last, so no two creatures stand on one ray.
        const int32_t angle = (slot * 2048 / kPerRing + ring * 17) & 2047;
        // Converts the 2048-unit angle to radians for cos and sin. The largest radius, 7500, keeps
        // every creature between 692 and 15692, inside the 16384 room.
        const double  a = angle * (2 * 3.14159265358979323846 / 2048);
        SpriteRecord  s = mapTestSprite(8192 + int32_t(std::lround(radius * std::cos(a))),
                                        8192 + int32_t(std::lround(radius * std::sin(a))), 0);
        // The eight kinds repeat in turn as i rises.
        s.tag  = kKinds[size_t(i) % std::size(kKinds)];
        s.tag2 = 0;
        s.ang  = int16_t((angle + 1024) & 2047);   // toward the centre
        s.z    = s.tag == 117 ? -12000 : 0;
        map.sprites.push_back(s);
    }
    return map;
}

SeqSetOptions gameActionSequenceOptions()
{
    SeqSetOptions options;
    // Adds one override per sequence in every group, each setting frame index 2 (the third frame)
    // to kFrameAction.
    for (int16_t g = 0; g < kSequenceGroups; g++)
        for (int16_t s = 0; s < gameSequenceGroupSize(g); s++) {
            SeqSetFrameOverride action;
            action.group = g, action.sequence = s, action.frame = 2, action.flags = kFrameAction;
            options.frames.push_back(action);
        }
    return options;
}

void installTestFont(int16_t glyphBase, int32_t glyphs)
{
    ResetSequences();
    // The sequences are cleared first, leaving one sequence, number 0, which is the font group's
    // base. Its frames are 0 to glyphs - 1, and the arrays must have room for glyphs entries and
    // for tiles from glyphBase to glyphBase + glyphs - 1.
    nSeqTotal                 = 1;
    SeqBaseOfGroup[kSeqFont2] = 0;
    SeqFirstFrame[0]          = 0;
    SeqFrameCount[0]          = int16_t(glyphs);
    for (int32_t i = 0; i < glyphs; i++) {
        FrameFirstChunk[i]       = int16_t(i);
        FrameChunkCount[i]       = 1;
        ChunkTile[i]             = int16_t(glyphBase + i);
        // Glyph i stands for character i + 32, so its width is 3 + (i + 32) % 4. For example, i =
        // 0 (a space) is 3 wide, i = 1 is 4, and i = 4 is 3 again; every glyph is 8 high.
        tileSizes[glyphBase + i] = {int16_t(3 + (i + 32) % 4), 8};
    }
    // Frames and chunks are numbered alike, with one chunk per frame, so both totals equal glyphs.
    nFrameTotal = nChunkTotal = glyphs;
}
