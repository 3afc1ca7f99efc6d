// levelload_test.cpp: LoadLevel on synthetic map files: the tag convention, channels by key,
// the sector tables from map sprites, the level constants, the refusals and the game's
// sprite operations.
#include <cstring>

#include "capture.h"
#include "channels.h"
#include "engine.h"
#include "game_fixture.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "levelload.h"
#include "elevator.h"
#include "maptags.h"
#include "switches.h"
#include "traps.h"
#include "player.h"
#include "random.h"
#include "sectortables.h"
#include "sprite.h"
#include "startup.h"
#include "tiles.h"
#include "worldmap.h"

namespace {

class LevelLoadTest : public GameTest {
protected:
    GameLevelFolder folder;

    int32_t load(int32_t level, const MapWorld &world)
    {
        writeGameLevel(folder.dir(), level, world);
        return LoadLevel(level);
    }
};
using LevelLoadDeathTest = LevelLoadTest;

TEST_F(LevelLoadTest, TagConvention)
{
    const MapWorld level = gameTaggedLevel();
    ASSERT_EQ(load(1, level), 1);
    EXPECT_EQ(nCurrentLevel, 1);
    // Untagged: no chain. Tagged: chain + 1 in tag, the map tag in tag2; extra -1 throughout.
    EXPECT_EQ(sectors[0].tag, 0);
    EXPECT_EQ(sectors[0].tag2, 0);
    for (int32_t s = 1; s < 4; s++) {
        EXPECT_GT(sectors[s].tag, 0) << s;
        EXPECT_EQ(sectors[s].tag2, level.sectors[size_t(s)].tag) << s;
        EXPECT_EQ(RunRecords[sectors[s].tag - 1].value, -1) << "a chain head";
    }
    for (int32_t s = 0; s < sectorCount; s++) EXPECT_EQ(sectors[s].extra, -1);
    const int16_t w0 = sectors[0].firstwall;
    for (int32_t w = 0; w < wallCount; w++) {
        EXPECT_EQ(walls[w].extra, -1);
        EXPECT_EQ(walls[w].tag2, level.walls[size_t(w)].tag2);
        EXPECT_EQ(walls[w].tag > 0, w >= w0 && w < w0 + 3) << w;
    }
    // Every chain distinct.
    EXPECT_NE(sectors[1].tag, sectors[2].tag);
    EXPECT_NE(walls[w0].tag, walls[w0 + 2].tag);
    // Sector tag 80 marks the sector's trigger flag.
    EXPECT_TRUE(SectFlag[3] & kSectTrigger);
    // The start position, copied as the initial start.
    EXPECT_EQ(levelStart.x, level.pos.x);
    EXPECT_EQ(levelStart.sector, level.sect);
    EXPECT_EQ(levelInitialStart.y, level.pos.y);
    // After set-up every channel reads 0, whatever key it was taken for.
    for (const RunChannel &c : RunChannels) ASSERT_EQ(c.value, 0);
}

TEST_F(LevelLoadTest, ChannelsByKey)
{
    runlist_Init();
    runlist_InitChannels();
    // The pools the builders of these tags take from, as the level set-up resets them.
    InitSwitches();
    InitElevators();
    InitSlides();
    InitWallFaces();
    SetUpTaggedSector(1, 0, 5);           // tag2 5: key 5
    SetUpTaggedSector(2, 2005, 2007);     // key 7
    SetUpTaggedWall(0, 1, 1003);          // key 3
    SetUpTaggedWall(1, 3006, 5);          // key 5 again: the same channel
    SetUpTaggedSector(3, 80, 0);          // key 0: a channel of its own
    SetUpTaggedWall(2, 24, 0);            // and another
    const int16_t kWant[] = {5, 7, 3, 0, 0, -1};
    for (int32_t i = 0; i < 6; i++) EXPECT_EQ(RunChannels[i].value, kWant[i]) << i;
    struct Case {
        int16_t tag;
        int32_t want;
    };
    const Case kCases[] = {{1, 4}, {999, 4}, {1024, 4}, {3006, 12}, {-2024, -8}};
    for (const Case &c : kCases) EXPECT_EQ(WallTagSpeed(c.tag), c.want) << c.tag;
}

TEST_F(LevelLoadTest, FirstTicReadiesEveryChannel)
{
    ASSERT_EQ(load(1, gameTaggedLevel()), 1);
    // The set-up installs the world's handlers (lifts are kind 0): log on a kind of our own.
    constexpr int32_t kLog = 38 << 16;
    RunHandlerTable[38] = loggingHandler;
    const int16_t r0 = runlist_Insert(RunChannels[0].head, kLog | 0), r1 = runlist_Insert(RunChannels[1].head, kLog | 1);
    const int16_t last = runlist_Insert(RunChannels[4095].head, kLog | 4095);
    runGameTics(1);
    // Queued by pushing at the front: channel 4095 first, channel 0 last; changed then ready.
    const std::vector<Delivery> want = {{last, kMessageChannel | 4095, 0}, {last, kMessageReady, 0},
                                        {r1, kMessageChannel | 1, 0},      {r1, kMessageReady, 0},
                                        {r0, kMessageChannel | 0, 0},      {r0, kMessageReady, 0}};
    EXPECT_EQ(log(), want);
    EXPECT_EQ(nGameTicCount, 1);
}

TEST_F(LevelLoadTest, SectorTablesFromMapSprites)
{
    ASSERT_EQ(load(1, gameWaterLevel()), 1);
    EXPECT_EQ(SectFlag[0], 0);
    EXPECT_EQ(SectFlag[1], kSectUnderwater);   // the current's angle is 0
    EXPECT_EQ(SectSpeed[1], 2);
    EXPECT_EQ(SectDepth[1], 3 << 8);
    // The tagged sprites are used up; the plain one stays.
    int32_t used = 0;
    for (int32_t i = 0; i < kMaxSprites; i++) used += sprites[i].statnum < kMaxStatus;
    EXPECT_EQ(used, 1);

    ASSERT_EQ(load(2, gameLedgeLevel()), 1);
    EXPECT_EQ(SectDamage[3], 10);
    EXPECT_EQ(SectFlag[3], kSectHurts);
    EXPECT_EQ(SectSpeed[1], 0) << "the tables start afresh";
    EXPECT_EQ(SectDepth[1], 0);

    ASSERT_EQ(load(3, gameLinkedWaterLevel()), 1);
    EXPECT_EQ(SectBelow[0], 1);
    EXPECT_EQ(SectAbove[1], 0);
    EXPECT_EQ(SectFlag[1], kSectUnderwater);
    EXPECT_EQ(SectAbove[0], -1);
    EXPECT_EQ(SectBelow[1], -1);
    EXPECT_EQ(SectSound[0], -1);
}

TEST_F(LevelLoadTest, MapSpriteRows)
{
    worldTestReset();
    addSector({{{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}}, -16384, 0);
    MapWorld level = mapWorldFromArrays();
    level.sect = 0;
    auto add = [&level](int16_t tag, int16_t tag2, int16_t ang = 0) {
        SpriteRecord s = mapTestSprite(1000 + int32_t(level.sprites.size()) * 10, 1000, 0);
        s.tag = tag, s.tag2 = tag2, s.ang = ang;
        level.sprites.push_back(s);
        return int32_t(level.sprites.size()) - 1;
    };
    const int32_t current = add(3079, 0, 0x900);   // speed 3; the whole angle field is or-ed in
    const int32_t hurt = add(96, 2);                 // tag2 0..3 hurts by 1
    const int32_t unknown = add(55 + 1000, 0);       // no row: deleted
    const int32_t scene = add(61, 0);
    ASSERT_EQ(load(1, level), 1);
    EXPECT_EQ(SectSpeed[0], 3);
    EXPECT_EQ(SectFlag[0], 0x900 | kSectHurts);
    EXPECT_EQ(SectDamage[0], 1);
    EXPECT_EQ(sprites[current].statnum, kFreeStatus);
    EXPECT_EQ(sprites[hurt].statnum, kFreeStatus);
    EXPECT_EQ(sprites[unknown].statnum, kFreeStatus);
    EXPECT_EQ(nHeadSceneSprite, scene);
    EXPECT_EQ(sprites[scene].statnum, 0);
    EXPECT_TRUE(sprites[scene].flags & 0x8000);
    EXPECT_EQ(sprites[scene].tag, 0);
}

TEST_F(LevelLoadTest, LevelConstants)
{
    struct Case {
        int32_t level, result;
        int16_t switchSound, floorSound, ceilingSound, stopSound;
    };
    const Case kCases[] = {
        {15, 1, 33, 23, 23, 66}, {16, 1, 35, 51, 23, 35}, {20, 1, 35, 51, 23, 35}, {0, 1, 33, 23, 23, 66},
        {-1, 0, 33, 23, 23, 66},
    };
    for (const Case &c : kCases) {
        if (c.level >= 0) writeGameLevel(folder.dir(), c.level, gameArenaLevel());
        nSwitchSound = nFloorMoveSound = nCeilingMoveSound = nStopSound = -5;
        EXPECT_EQ(LoadLevel(c.level), c.result) << c.level;
        EXPECT_EQ(nSwitchSound, c.switchSound) << c.level;
        EXPECT_EQ(nFloorMoveSound, c.floorSound) << c.level;
        EXPECT_EQ(nCeilingMoveSound, c.ceilingSound) << c.level;
        EXPECT_EQ(nStopSound, c.stopSound) << c.level;
    }
}

TEST_F(LevelLoadTest, NegativeLevelResetsWithoutTheMap)
{
    ASSERT_EQ(load(1, gameTaggedLevel()), 1);
    const int16_t sectorsBefore = sectorCount;
    nCreaturesLeft = 9;
    nHeadSceneSprite = 3;
    nFinaleChannel = 12;
    nTowerCount = 4;
    InitRandom();
    EXPECT_EQ(LoadLevel(-3), 0);
    EXPECT_EQ(sectorCount, sectorsBefore);
    EXPECT_EQ(nCreaturesLeft, 0);
    EXPECT_EQ(nHeadSceneSprite, -1);
    EXPECT_EQ(nFinaleChannel, -1);
    EXPECT_EQ(nTowerCount, 0);
    EXPECT_EQ(nCurrentLevel, 1);
    // The lighting reset drew its 25 patterns of 31 bits.
    const uint32_t after = randomState;
    InitRandom();
    for (int32_t i = 0; i < 25; i++) RandomBits(31);
    EXPECT_EQ(after, randomState);
}

TEST_F(LevelLoadTest, UnplayableMapsAreRefused)
{
    // More sectors than the game's tables hold.
    worldTestReset();
    for (int32_t i = 0; i < 1025; i++) addSector({{{i * 64, 0}, {i * 64 + 64, 0}, {i * 64 + 64, 64}, {i * 64, 64}}});
    MapWorld many = mapWorldFromArrays();
    // A sprite numbered 4096.
    MapWorld crowded = gameArenaLevel();
    while (crowded.sprites.size() < 4097) crowded.sprites.push_back(mapTestSprite(100, 100, 0));

    struct Case {
        const char *what;
        int32_t     level;
        std::vector<uint8_t> bytes;
        const char *logged;
    };
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'a', 'p'};
    std::vector<uint8_t>       cut = writeMapFile(gameArenaLevel(), 7);
    cut.resize(cut.size() / 2);
    const Case kCases[] = {
        {"missing", 40, {}, "lev40.map: cannot be opened"},
        {"garbage", 41, garbage, "lev41.map"},
        {"cut short", 42, cut, "lev42.map"},
        {"1025 sectors", 43, writeMapFile(many, 8), "more sectors"},
        {"sprite 4096", 44, writeMapFile(crowded, 8), "sprites numbered 4096"},
    };
    for (const Case &c : kCases) {
        ASSERT_EQ(load(1, gameTaggedLevel()), 1);
        if (!c.bytes.empty()) folder.dir().write("lev" + std::to_string(c.level) + ".map", c.bytes);
        int32_t result = -1;
        const std::string text = captureLogText([&] { result = LoadLevel(c.level); });
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_NE(text.find(c.logged), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(sectorCount, 0) << c.what;
        EXPECT_EQ(spriteCount, 0) << c.what;
        EXPECT_EQ(nCurrentLevel, 1) << c.what;
        EXPECT_EQ(RunRecords[nMainRunList].next, -1) << c.what;
        runGameTics(2);   // nothing left to act on
    }
}

TEST_F(LevelLoadTest, RecordsTheMapDidNotFillAreCleared)
{
    ASSERT_EQ(load(1, gameTaggedLevel()), 1);
    // Leave traces of a bigger level in the records past the next map's counts.
    for (int32_t i = 0; i < 8; i++) {
        sectors[sectorCount + i].floorz = 1234;
        walls[wallCount + i].picnum = 77;
    }
    const int16_t stale = spriteInsert(0, 5);
    sprites[stale].picnum = 99;
    sprites[stale].tag = 7;
    spriteDelete(stale);
    sprites[9000].x = 42;

    ASSERT_EQ(load(2, gameArenaLevel()), 1);
    for (int32_t i = sectorCount; i < kMaxSectors; i++) ASSERT_EQ(sectors[i].floorz, 0) << i;
    for (int32_t i = wallCount; i < kMaxWalls; i++) ASSERT_EQ(walls[i].picnum, 0) << i;
    for (int32_t i = 0; i < kMaxSprites; i++) {
        if (sprites[i].statnum != kFreeStatus) continue;
        SpriteRecord want{};
        want.sectnum = sprites[i].sectnum;
        want.statnum = kFreeStatus;
        ASSERT_EQ(memcmp(&sprites[i], &want, sizeof want), 0) << i;
    }
}

TEST_F(LevelLoadTest, PrecacheStaysInTheTileTable)
{
    MapWorld level = gameArenaLevel();
    level.walls[0].picnum = MAXTILES - 1;
    level.sprites[0].picnum = MAXTILES - 2;
    const TileAnim saved1 = tileAnims[MAXTILES - 1], saved2 = tileAnims[MAXTILES - 2];
    tileAnims[MAXTILES - 1].speedType = TILEANIM_FORWARD;
    tileAnims[MAXTILES - 1].frameCount = 63;
    tileAnims[MAXTILES - 2].speedType = TILEANIM_OSCILLATE;
    tileAnims[MAXTILES - 2].frameCount = 40;
    EXPECT_EQ(load(1, level), 1);
    tileAnims[MAXTILES - 1] = saved1;
    tileAnims[MAXTILES - 2] = saved2;
}

TEST_F(LevelLoadTest, GameSpritesStayBelow4096)
{
    ASSERT_EQ(load(1, gameArenaLevel()), 1);
    int32_t made = 0;
    for (int16_t s; (s = InsertGameSprite(0, 3)) >= 0; made++) ASSERT_LT(s, kMaxGameSprites);
    EXPECT_EQ(spriteCount, kMaxGameSprites);
    // A sprite freed below 4096 is handed out again, in either compatibility mode (the
    // current one puts freed sprites behind those above 4096).
    for (int32_t mode : {kCompatGame, kCompatCurrent}) {
        CompatMode compat(mode);
        mydeletesprite(100);
        mydeletesprite(7);
        EXPECT_EQ(InsertGameSprite(0, 3), mode == kCompatGame ? 7 : 100);
        EXPECT_EQ(InsertGameSprite(0, 3), mode == kCompatGame ? 100 : 7);
        EXPECT_EQ(InsertGameSprite(0, 3), -1);
    }
    // What the engine hands out next is 4096 or above, and stays free.
    EXPECT_GE(statusSpriteHead[kFreeStatus], kMaxGameSprites);
    // The view's aim is cleared with the sprite it aims at.
    nAimTarget = 200;
    mydeletesprite(200);
    EXPECT_EQ(nAimTarget, -1);
    nAimTarget = 201;
    mydeletesprite(202);
    EXPECT_EQ(nAimTarget, 201);
    nAimTarget = -1;
}

TEST_F(LevelLoadTest, SpriteListCheckLogsBadSectors)
{
    ASSERT_EQ(load(1, gameArenaLevel()), 1);
    DoSpriteListTest();   // no player sprite: nothing
    const int16_t player = spriteInsert(0, 100);
    PlayerList[0].sprite = player;
    DoSpriteListTest();
    sprites[player].sectnum = 2000;
    EXPECT_NE(captureLogText(DoSpriteListTest).find("DoSpriteListTest: (unsigned int)nSector >= kMaxSectors"),
              std::string::npos);
    sprites[player].sectnum = -1;
    EXPECT_NE(captureLogText(DoSpriteListTest).find("nSector >= kMaxSectors"), std::string::npos);
    sprites[player].sectnum = 0;
    // A list that runs in a circle is walked a bounded number of steps.
    const int16_t other = spriteInsert(0, 5);
    const int16_t savedNext = sectorSpriteNext[other], savedPlayerNext = sectorSpriteNext[player];
    sectorSpriteHead[0] = player;
    sectorSpriteNext[player] = other;
    sectorSpriteNext[other] = player;
    DoSpriteListTest();
    sectorSpriteNext[other] = savedNext;
    sectorSpriteNext[player] = savedPlayerNext;
    PlayerList[0].sprite = -1;
}

TEST_F(LevelLoadDeathTest, BrokenSpritesAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(load(1, gameArenaLevel()), 1);
    for (int32_t bad : {4096, 4097, -1})
        EXPECT_EXIT(mydeletesprite(bad), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR),
                    "bad sprite value " + std::to_string(bad) + " handed to mydeletesprite");
    EXPECT_EXIT(
        {
            const int16_t player = spriteInsert(0, 100);
            PlayerList[0].sprite = player;
            sectorSpriteNext[player] = player;
            ChangeSpriteSectorChecked(player, 0);
        },
        testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "ERROR in the sector sprite list!");
}

}  // namespace
