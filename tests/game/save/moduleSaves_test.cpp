// moduleSaves_test.cpp: the save records of the world objects, switches, moving sectors,
// lighting, random generator, anims, status bar, view, item regeneration, player, weapons,
// bullets and grenades. Each is taken from a level played for a while: its size must follow
// from the counts it holds, a load into scrambled module state must bring back every byte of
// that state, a second save must give the same bytes, and damaged values must be refused.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bobsdrips.h"
#include "bullet.h"
#include "chunks.h"
#include "elevator.h"
#include "energy.h"
#include "energytiles.h"
#include "game_fixture.h"
#include "gameanim.h"
#include "gameglobals.h"
#include "gamekeys.h"
#include "gamestate.h"
#include "gameview.h"
#include "items.h"
#include "levelload.h"
#include "lighting.h"
#include "movement.h"
#include "movesector.h"
#include "objects.h"
#include "palfx.h"
#include "player.h"
#include "random.h"
#include "saveregistry.h"
#include "seqfile.h"
#include "sequence.h"
#include "sectortables.h"
#include "sound.h"
#include "status.h"
#include "switches.h"
#include "tiles.h"
#include "traps.h"
#include "weapons.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A piece of module state: where it lies and how long it is.
struct Part {
    void  *p;
    size_t n;
};
template <class T> Part part(T &v) { return {static_cast<void *>(&v), sizeof v}; }
template <class T> Part part(T *v, size_t count) { return {static_cast<void *>(v), sizeof(T) * count}; }

struct Participant {
    const char *name;
    SaveParticipant *(*factory)(void);
    std::function<int32_t()>           size;    // the record's length from the state's counts
    std::function<std::vector<Part>()> parts;   // the state it carries
};

Bytes snapshot(const std::vector<Part> &parts)
{
    Bytes out;
    for (const Part &q : parts) out.insert(out.end(), static_cast<uint8_t *>(q.p), static_cast<uint8_t *>(q.p) + q.n);
    return out;
}
void scramble(const std::vector<Part> &parts)
{
    for (const Part &q : parts) memset(q.p, 0x5A, q.n);
}

// Which anims are in use, as the module tells it (a load rebuilds it from the free stack).
struct InUse {
    uint8_t anims[kMaxAnims];
};
InUse gInUse;

const Participant kParticipants[] = {
    {"world objects", NewWorldObjectsSaver,
     [] {
         return 34 + 16 * nTrapCount + 8 * nBobCount + 6 * nTrailCount + 8 * nTrailPointCount + 60 * nElevatorCount +
                14 * nObjectCount + 20 * nMovingSectorCount + 64 * nSlideCount + 10 * nSlideCount + 256 +
                2 * nMovingSectorCount + 22 * nWallFaceCount + 2048 + 5 * nTrailPointCount + 4 * nDripCount + 22528;
     },
     [] {
         return std::vector<Part>{
             part(nTrapCount),      part(Traps),          part(nTrapReload),     part(nElevatorCount),
             part(Elevators),       part(nWallFaceCount), part(WallFaces),       part(nTrailPointCount),
             part(TrailPoints),     part(nEnergyBlockCount), part(nMovingSectorCount), part(MovingSectors),
             part(nTrailCount),     part(Trails),         part(nSlideCount),     part(Slides),
             part(nControlCentre),  part(nObjectCount),   part(ObjectList),      part(aObjectPairKey),
             part(nDripCount),      part(Drips),          part(nBobCount),       part(Bobs),
             part(nFinalePitch),    part(nSparkCount),    part(nFinaleCounter),  part(nFinaleStart),
             part(nFinaleSprite),   part(nFinaleToggle),  part(nFinaleStage),    part(nFinaleStageTime),
             part(nEnergyTilePhase), part(SectSoundSect), part(SectSound),       part(SectFlag),
             part(SectDepth),       part(SectAbove),      part(SectDamage),      part(SectSpeed),
             part(SectBelow),       part(aRespawnSprites)};
     }},
    {"switches", NewSwitchesSaver, [] { return 4 + 8192 + 22528; },
     [] { return std::vector<Part>{part(nLinkMapFree), part(nSwitchFree), part(LinkMaps), part(Switches)}; }},
    {"moving sectors", NewMoveSectorSaver,
     [] { return 28 + 2 * nNearSectorCount + 16 * nPushBlockCount + 2 * nBodySpriteNext + 2 * nChunkRingPos; },
     [] {
         // Near sectors past the count are left over from earlier tics and mean nothing.
         return std::vector<Part>{part(nNearSectorCount), part(NearSectors, size_t(std::max<int16_t>(nNearSectorCount, 0))),
                                  part(nPushBlockCount), part(PushBlocks), part(nMoveSector), part(nBodySpriteNext),
                                  part(aBodySprites), part(nBodySpriteCount), part(nMoveCeilHit), part(nMoveCeilZ),
                                  part(nMoveFloorZ), part(nMoveFloorHit), part(nChunkRingPos), part(ChunkSprites)};
     }},
    {"lighting", NewLightingSaver, [] { return 31824; },
     [] {
         return std::vector<Part>{part(nTorchState),   part(nFlashFreeCount), part(nFlashFirst), part(nFlashLast),
                                  part(nFlashCount),   part(nFlowCount),      part(nFlickerCount), part(nGlowCount),
                                  part(bFlickerTic),   part(nGlowTic),        part(Flashes),     part(Glows),
                                  part(nFlashFreeStack), part(Flickers),      part(Flows),       part(nFlickerPatterns)};
     }},
    {"random", NewRandomSaver, [] { return 4; }, [] { return std::vector<Part>{part(randomState)}; }},
    {"anims", NewAnimsSaver, [] { return 8 + 800 + 800 + 3200 + 400; },
     [] {
         for (int32_t i = 0; i < kMaxAnims; i++) gInUse.anims[i] = IsAnimInUse(i);
         return std::vector<Part>{part(nItemsLoopSeq), part(nMagicAnimSeq), part(nItemsChainSeq), part(AnimList),
                                  part(aAnimFlags),    part(aAnimMainRecord), part(gInUse.anims)};
     }},
    {"status", NewStatusSaver, [] { return 562; },
     [] {
         return std::vector<Part>{
             part(nStatusFreeCount), part(nStatusMessageTime), part(szStatusMessage), part(nMagicStep),
             part(nAirStep),         part(nHealthStep),        part(nAirFrames),      part(nCounterValue),
             part(nCounterTarget),   part(nStatusSeq),         part(nItemAnimFrames), part(nItemAnim),
             part(aCounterDigitFrames), part(nStatusAnimHead), part(nHealthBarOffset), part(nItemAnimFrame),
             part(nBarHeight),       part(nMagicBarOffset),    part(nHealthAnimFrame), part(nMagicAnimFrame),
             part(nStatusAnimTail),  part(nAirFrame),          part(nItemAnimVariant), part(bLocalUnderwater),
             part(nCounterDelay),    part(nDisplayedAmmoType), part(aStatusAnims),    part(aStatusFreeSlots),
             part(aStatusAnimFlags)};
     }},
    {"view", NewViewSaver, [] { return 120; },
     [] {
         return std::vector<Part>{part(nPlayerHorizonGoal), part(nPlayerDeathFall), part(nPlayerHorizon),
                                  part(nCameraX),           part(nCameraY),         part(nCameraZ),
                                  part(bLandedOnFloor),     part(nPlayerQuake),     part(nChunkCount),
                                  part(nAimTarget),         part(bChaseCamera),     part(nSnakeFlashSprite),
                                  part(nSnakeFlashPal)};
     }},
    {"regeneration", NewRegenSaver, [] { return 6; },
     [] { return std::vector<Part>{part(nRegenCount), part(nRegenHead), part(nMagicDropCountdown)}; }},
    {"player", NewPlayerSaver, [] { return 349; },
     [] {
         // The local player's elements (player 0 in these games).
         return std::vector<Part>{
             part(nPlayerAirTick[0]),     part(nPlayerPainWait[0]),   part(nPlayerPushSector[0]),
             part(nPlayerDeathType[0]),   part(nPlayerTally[0]),      part(nPlayerMapColor[0]),
             part(nPlayerMoveY[0]),       part(nPlayerMoveX[0]),      part(szPlayerNames[0]),
             part(nPlayerPistolClip[0]),  part(playerDriftX[0]),      part(playerDriftY[0]),
             part(nPlayerLinkSprite[0]),  part(nPlayerNameLength[0]), part(nPlayerSavedWeapon[0]),
             part(nPlayerM60Clip[0]),     part(nPlayerPushSoundOn[0]), part(nTauntCountdown[0]),
             part(nPlayerTorch[0]),       part(nPlayerWeaponBits[0]), part(nPlayerLives[0]),
             part(nPlayerItem[0]),        part(PlayerList[0]),        part(nPlayerInvisible[0]),
             part(nPlayerWeaponPower[0]), part(nPlayerViewSector[0]), part(nPlayerNetFloorSprite[0]),
             part(aPlayerStarts[0]), part(nPlayerSpeed[0]),     part(nPlayerEyeHeight[0]),
             part(nPlayerPrevEyeHeight[0]), part(aRespawnSprites[0]), part(nPlayerHeight),
             part(nPlayerHeldGrenade[0]), part(aGrenadeOwner),        part(aPlayerInputs[0]),
             part(bPlayerLooking),        part(bPlayerAiming),        part(bNoClip),
             part(nLocalPlayerPicnum),    part(bCentreViewRequest),   part(nPlayersGrabbed),
             part(nRespawnCount),         part(nRespawnNext),         part(nEmptyClickCounter),
             part(nWeaponOverlayFrame)};
     }},
    {"weapons", NewWeaponsSaver, [] { return 4; },
     [] { return std::vector<Part>{part(nFlamerBurst[0]), part(bPowerFlicker)}; }},
    {"bullets", NewBulletsSaver, [] { return 18028; },
     [] {
         return std::vector<Part>{part(BulletFree),         part(BulletList),          part(aBulletTarget),
                                  part(nBulletsFree),       part(nLastBulletHitZ),     part(nLastBulletHitX),
                                  part(nLastBulletHitY),    part(nLastBulletHitSector), part(nLastBulletHitSprite),
                                  part(nLastBulletHitWall), part(nRadialBullet)};
     }},
    {"grenades", NewGrenadesSaver, [] { return 1508; },
     [] { return std::vector<Part>{part(nGrenadesFree), part(GrenadeFree), part(GrenadeList)}; }},
};

const Participant &find(const std::string &name)
{
    for (const Participant &p : kParticipants)
        if (name == p.name) return p;
    ADD_FAILURE() << "no participant " << name;
    return kParticipants[0];
}

// One participant object per module, kept for the whole run as the game keeps them.
SaveParticipant *instanceOf(const Participant &p)
{
    static SaveParticipant *made[std::size(kParticipants)];   // plain pointers: still reachable at exit
    SaveParticipant *&s = made[&p - kParticipants];
    if (!s) s = p.factory();
    return s;
}

Bytes saveOf(const Participant &p)
{
    Bytes out;
    SaveBeginWrite(&out);
    instanceOf(p)->Save();
    SaveEndWrite();
    return out;
}

int32_t loadInto(const Participant &p, const Bytes &bytes)
{
    SaveBeginRead(bytes.data(), bytes.size());
    instanceOf(p)->Load();
    return SaveEndRead();
}

template <class T> void poke(Bytes &b, size_t at, T v) { memcpy(b.data() + at, &v, sizeof v); }
template <class T> T    peek(const Bytes &b, size_t at)
{
    T v;
    memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// Every shot of the pistol and the grenade: frame 1 of their fire sequences.
SeqSetOptions shotSequences()
{
    SeqSetOptions o;
    o.frames.push_back({2, 2, 1, kFrameAction, "", 0});
    o.frames.push_back({5, 4, 1, kFrameAction, "", 0});
    return o;
}

class ModuleSaveTest : public GameTest {
protected:
    GameLevelFolder       folder;
    std::vector<TileSize> savedSizes;

    void SetUp() override
    {
        GameTest::SetUp();
        savedSizes.assign(tileSizes, tileSizes + MAXTILES);
        // Pools whose level reset only zeroes the count: a game starts from clean records.
        memset(Traps, 0, sizeof Traps), memset(nTrapReload, 0, sizeof nTrapReload);
        memset(Slides, 0, sizeof Slides), memset(WallFaces, 0, sizeof WallFaces);
        memset(Elevators, 0, sizeof Elevators);
        InitBodySprites();
        InitLights();
        memset(szStatusMessage, 0, sizeof szStatusMessage);
    }
    void TearDown() override
    {
        std::copy(savedSizes.begin(), savedSizes.end(), tileSizes);
        ResetSequences();
        nLastBulletHitSector = nLastBulletHitWall = nLastBulletHitSprite = -1;
        GameTest::TearDown();
    }

    // Doors, lifts, crushers, a slide, traps, a wall face, lights and flows, used now and then.
    void playMachinery()
    {
        writeGameLevel(folder.dir(), 1, gameMachineryLevel());
        ASSERT_EQ(LoadLevel(1), 1);
        const int16_t hubWall = sectors[0].firstwall;
        runGameTics(260, [&](int32_t tic) {
            if (tic % 150 == 10) runlist_SendMessage(sectors[1].tag - 1, kMessageUse | 0);
            if (tic % 90 == 5 && walls[hubWall].tag > 0) runlist_SendMessage(walls[hubWall].tag - 1, kMessageUse | 0);
            if (tic % 200 == 20) runlist_SendMessage(sectors[4].tag - 1, kMessageStand | 0);
        });
        ASSERT_GT(nElevatorCount, 2);
        ASSERT_GT(nTrapCount, 0);
        ASSERT_LT(nSwitchFree, kMaxSwitches);
        ASSERT_GT(nFlowCount, 0);
    }

    // The last level's towers, objects, a trail and a bobbing lift, shot at and shoved.
    void playWorldObjects()
    {
        loadpics("tiles%03i.art", 1 << 20);
        writeGameLevel(folder.dir(), 20, gameWorldObjectsLevel());
        ASSERT_EQ(LoadLevel(20), 1);
        StartLastLevelCountdown();
        ASSERT_NE(tileCreate(3604, 64, 64), nullptr);
        ASSERT_NE(tileCreate(3605, 64, 64), nullptr);
        const int32_t tower3 = sectors[3].extra;
        runGameTics(60, [&](int32_t tic) {
            if (tic == 3) {
                nLastBulletHitSector = 0, nLastBulletHitX = 2000, nLastBulletHitY = 2600, nLastBulletHitZ = -512;
                runlist_DamageSprite(tower3, 100, 2);
            }
            if (tic == 10) runlist_DamageSprite(tower3, 0, 100);
            if (tic == 20) runlist_DamageSprite(ObjectList[0].sprite, -1, 120);
            if (tic >= 30 && tic < 40) {
                int32_t vx = 0, vy = 0;
                MoveSector(1, 512, &vx, &vy);
            }
        });
        ASSERT_GT(nBobCount, 0);
        ASSERT_GT(nTrailPointCount, 1);
        ASSERT_GT(nObjectCount, 1);
        ASSERT_GT(nPushBlockCount, 0);
        ASSERT_GT(nDripCount, 0);
        ASSERT_GT(nSparkCount, 0);
    }

    // A player in the arena firing the pistol and then throwing a grenade, stopped while it flies.
    void playPlayer()
    {
        MapWorld level = gameArenaLevel();
        level.pos = {1000, 6000, 0}, level.sect = 0, level.ang = 0;
        writeGameLevel(folder.dir(), 1, level);
        ASSERT_EQ(LoadLevel(1), 1);
        loadGameSequences(folder.dir(), shotSequences());
        for (int32_t t = 0; t < MAXTILES; t++)
            if (t < 3571 || t > 3578) tileSizes[t] = TileSize{32, 64};
        gameStartPlayer();
        ASSERT_GE(PlayerList[0].sprite, 0);
        PlayerList[0].invincibility = -1;
        GiveAllWeapons(0);
        nPlayerPistolClip[0] = 6;
        int32_t tic = 0;
        const auto step = [&](int32_t weapon) {
            PlayerInput &in = aPlayerInputs[0];
            const int32_t phase = tic++ % 120;
            in.buttons = uint16_t(phase == 0 ? (weapon + 1) << 13 : 0);
            if (phase > 20 && phase % 40 < 30) in.buttons |= kButtonFire;
            in.angleChange = ((tic / 30) & 1 ? 3 : -3) << 16;
            in.horizon = kHorizonLevel + ((tic % 50) << 14);
            runGameTics(1);
        };
        for (int32_t i = 0; i < 120; i++) step(1);
        for (int32_t i = 0; i < 240 && (nGrenadesFree == kMaxGrenades || nPlayerHeldGrenade[0] >= 0); i++) step(4);
        ASSERT_LT(nGrenadesFree, kMaxGrenades);
        ASSERT_NE(nLastBulletHitSector, -1);
    }

    // Every participant: the size its counts give, a load into scrambled state brings every
    // byte back, and a second save is the same file.
    void roundTripEach()
    {
        const uint32_t random = randomState;
        for (const Participant &p : kParticipants) {
            SCOPED_TRACE(p.name);
            const Bytes   before = snapshot(p.parts());
            const int32_t size = p.size();
            const Bytes   saved = saveOf(p);
            EXPECT_EQ(int32_t(saved.size()), size);
            scramble(p.parts());
            ASSERT_EQ(loadInto(p, saved), 1);
            EXPECT_TRUE(snapshot(p.parts()) == before) << "the load did not restore the state";
            EXPECT_TRUE(saveOf(p) == saved) << "a second save differs";
        }
        EXPECT_EQ(randomState, random);
    }
};

TEST_F(ModuleSaveTest, MachineryLevelRoundTrips)
{
    playMachinery();
    roundTripEach();
}

TEST_F(ModuleSaveTest, WorldObjectsLevelRoundTrips)
{
    playWorldObjects();
    roundTripEach();
}

TEST_F(ModuleSaveTest, PlayerWithWeaponsRoundTrips)
{
    playPlayer();
    roundTripEach();
}

// The game goes on from loaded state exactly as from the state that was saved: what a load
// rebuilds beside the records (which pool entries are in use) must match too.
TEST_F(ModuleSaveTest, PlayGoesOnTheSameAfterTheLoads)
{
    const std::function<void()> kScenarios[] = {[this] { playMachinery(); }, [this] { playPlayer(); }};
    for (const auto &play : kScenarios) {
        std::vector<uint64_t> hashes[2];
        for (int32_t withLoads = 0; withLoads < 2; withLoads++) {
            TearDown();
            SetUp();
            play();
            if (withLoads)
                for (const Participant &p : kParticipants) {
                    const Bytes saved = saveOf(p);
                    scramble(p.parts());
                    ASSERT_EQ(loadInto(p, saved), 1) << p.name;
                }
            runGameTics(150, [&](int32_t tic) {
                aPlayerInputs[0].buttons = uint16_t(tic % 40 < 25 ? kButtonFire : 0);
                hashes[withLoads].push_back(gameStateHash());
            });
        }
        ASSERT_EQ(hashes[0].size(), 150u);
        for (size_t i = 0; i < hashes[0].size(); i++) ASSERT_EQ(hashes[0][i], hashes[1][i]) << "tic " << i;
    }
}

// One damaged value of each kind a record holds is refused.
TEST_F(ModuleSaveTest, DamagedValuesAreRefused)
{
    playMachinery();
    struct Case {
        const char *participant, *what;
        std::function<void(Bytes &)> damage;
    };
    const size_t trapsAt = 34, elevatorsAt = trapsAt + 16 * nTrapCount + 8 * nBobCount + 6 * nTrailCount +
                                             8 * nTrailPointCount;
    const size_t switchAt = 4 + 8192 + 22 * size_t(kMaxSwitches - 1);   // the first one built
    const size_t lightTablesAt = 2 + 14 + 8;
    const Case kCases[] = {
        {"world objects", "trap count one over", [](Bytes &b) { poke<int16_t>(b, 0, kMaxTraps + 1); }},
        {"world objects", "elevator count one over", [](Bytes &b) { poke<int16_t>(b, 2, kMaxElevators + 1); }},
        {"world objects", "negative slide count", [](Bytes &b) { poke<int16_t>(b, 14, -1); }},
        {"world objects", "trap sprite 16384", [=](Bytes &b) { poke<int16_t>(b, trapsAt + 2, 16384); }},
        {"world objects", "trap wall past the count", [=](Bytes &b) { poke<int16_t>(b, trapsAt + 6, int16_t(wallCount)); }},
        {"world objects", "elevator sector past the count",
         [=](Bytes &b) { poke<int16_t>(b, elevatorsAt + 44, int16_t(sectorCount)); }},
        {"world objects", "elevator channel 4096", [=](Bytes &b) { poke<int16_t>(b, elevatorsAt + 42, 4096); }},
        {"world objects", "elevator run record past the pool",
         [=](Bytes &b) { poke<int16_t>(b, elevatorsAt + 50, int16_t(kMaxRunRecords)); }},
        {"world objects", "sector above past the count",
         [](Bytes &b) { poke<int32_t>(b, b.size() - 22528 + 3 * 2048 + 4096, 1025); }},
        {"world objects", "sector sound past the table", [](Bytes &b) { poke<int16_t>(b, b.size() - 22528 + 2048, kMaxSounds); }},
        {"switches", "link map count one over", [](Bytes &b) { poke<int16_t>(b, 0, kMaxLinkMaps + 1); }},
        {"switches", "switch channel 4096", [=](Bytes &b) { poke<int16_t>(b, switchAt + 4, 4096); }},
        {"switches", "switch link map past the pool", [=](Bytes &b) { poke<int16_t>(b, switchAt + 6, kMaxLinkMaps); }},
        {"moving sectors", "near sector count one over", [](Bytes &b) { poke<int16_t>(b, 0, kMaxNearSectors + 1); }},
        {"moving sectors", "body ring position one over",
         [](Bytes &b) { poke<int16_t>(b, 2 + 2 * nNearSectorCount + 2 + 16 * nPushBlockCount + 2, kMaxBodySprites); }},
        {"lighting", "flash count one over", [](Bytes &b) { poke<int16_t>(b, 2 + 6, kMaxFlashes + 1); }},
        {"lighting", "flow count one over", [](Bytes &b) { poke<int16_t>(b, 2 + 8, kMaxFlows + 1); }},
        {"lighting", "free flash past the pool",
         [=](Bytes &b) { poke<int16_t>(b, lightTablesAt + 12000 + 400, kMaxFlashes); }},
        {"lighting", "flow wall past the count",
         [=](Bytes &b) { poke<int16_t>(b, lightTablesAt + 12000 + 400 + 4000 + 800 + 4000, int16_t(wallCount + 5)); }},
        {"random", "state 0", [](Bytes &b) { poke<uint32_t>(b, 0, 0); }},
        {"anims", "free count one over", [](Bytes &b) { poke<int16_t>(b, 6, kMaxAnims + 1); }},
        {"anims", "a free anim twice", [](Bytes &b) { poke<int16_t>(b, 8 + 2, peek<int16_t>(b, 8)); }},
        {"status", "free count one over", [](Bytes &b) { poke<int16_t>(b, 0, kStatusAnimSlots + 1); }},
        {"status", "bar height 0", [](Bytes &b) { poke<int16_t>(b, 84 + 24 + 4 + 8 + 8 + 2 + 4, 0); }},
        {"view", "aim target 16384", [](Bytes &b) { poke<int16_t>(b, 32 + 16 + 32 + 12 + 2 + 16 + 2, 16384); }},
        {"view", "chunk count one over", [](Bytes &b) { poke<int16_t>(b, 32 + 16 + 32 + 12 + 2 + 16, kMaxChunkSprites + 1); }},
        {"regeneration", "head sprite 16384", [](Bytes &b) { poke<int16_t>(b, 2, 16384); }},
        {"player", "sprite 16384", [](Bytes &b) { poke<int16_t>(b, 61 + 6, 16384); }},
        {"player", "weapon 11", [](Bytes &b) { poke<int16_t>(b, 61 + 50, 11); }},
        {"player", "push sector past the count", [](Bytes &b) { poke<int16_t>(b, 4, int16_t(sectorCount)); }},
        {"bullets", "free count one over", [](Bytes &b) { poke<int32_t>(b, 18000, kMaxBullets + 1); }},
        {"bullets", "hit sector past the count", [](Bytes &b) { poke<int16_t>(b, 18016, int16_t(sectorCount)); }},
        {"grenades", "free count one over", [](Bytes &b) { poke<int32_t>(b, 0, kMaxGrenades + 1); }},
        {"grenades", "a free grenade twice", [](Bytes &b) { poke<int16_t>(b, 8 + 2, peek<int16_t>(b, 8)); }},
    };
    // The flash pool (the level has flashes going at the save): an entry of the active list
    // put on the free stack in place of another, and the list's tail linked back to its head.
    ASSERT_NE(nFlashFirst, -1);
    const size_t stackAt = lightTablesAt + 12000 + 400;
    const Case   kFlashCases[] = {
        {"lighting", "a flash both free and listed",
         [=](Bytes &b) { poke<int16_t>(b, stackAt, peek<int16_t>(b, 4)); }},
        {"lighting", "a flash list that loops",
         [=](Bytes &b) { poke<int16_t>(b, lightTablesAt + 6 * size_t(peek<int16_t>(b, 6)) + 2, peek<int16_t>(b, 4)); }},
        {"lighting", "flash counts that do not add up", [](Bytes &b) { poke<int16_t>(b, 8, int16_t(peek<int16_t>(b, 8) + 1)); }},
    };
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    cases.insert(cases.end(), std::begin(kFlashCases), std::end(kFlashCases));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.participant) + ": " + c.what);
        const Participant &p = find(c.participant);
        const Bytes        good = saveOf(p);
        Bytes              bad = good;
        c.damage(bad);
        ASSERT_NE(bad, good) << "the damage changed nothing";
        EXPECT_EQ(loadInto(p, bad), 0);
        ASSERT_EQ(loadInto(p, good), 1);   // the next case starts from the saved state
        Bytes shorter(good.begin(), good.end() - 1);
        EXPECT_EQ(loadInto(p, shorter), 0) << "a record cut short";
        ASSERT_EQ(loadInto(p, good), 1);
    }
}

// Texts come back terminated whatever the file holds; the rings keep the slots up to their
// position and come back empty after it.
TEST_F(ModuleSaveTest, TextsTerminatedAndRingsClearedPastThePosition)
{
    playMachinery();
    memset(szStatusMessage, 'A', sizeof szStatusMessage);
    memset(szPlayerNames[0], 'B', sizeof szPlayerNames[0]);
    const Bytes status = saveOf(find("status")), player = saveOf(find("player"));
    EXPECT_EQ(status[4 + 79], 0) << "the message is cut to fit its field";
    Bytes unterminated = player;
    memset(unterminated.data() + 20, 'C', 11);
    ASSERT_EQ(loadInto(find("status"), status), 1);
    ASSERT_EQ(loadInto(find("player"), unterminated), 1);
    EXPECT_EQ(strlen(szStatusMessage), 79u);
    EXPECT_EQ(std::string(szPlayerNames[0]), std::string(10, 'C'));

    // A chunk ring that went round: the slots past its position held older chunks.
    const int16_t sprite = PlayerList[0].sprite >= 0 ? PlayerList[0].sprite : 1;
    for (int16_t &c : ChunkSprites) c = sprite;
    nChunkRingPos = 3;
    for (int16_t &b : aBodySprites) b = sprite;
    nBodySpriteNext = 2;
    const Bytes ring = saveOf(find("moving sectors"));
    ASSERT_EQ(loadInto(find("moving sectors"), ring), 1);
    for (int32_t i = 0; i < kMaxChunkSprites; i++) EXPECT_EQ(ChunkSprites[i], i < 3 ? sprite : -1) << i;
    for (int32_t i = 0; i < kMaxBodySprites; i++) EXPECT_EQ(aBodySprites[i], i < 2 ? sprite : -1) << i;
}

}  // namespace
