// energy_test.cpp: energy blocks and the finale on the world-objects level: strength from the
// block's height, wear and sparks from the hit point, the countdown of towers with its
// messages and the finale channel, the finale itself (palette 1 to 0, every creature hit for
// 1600, the shaking, darkening and sinking hum); and the energy tiles with their private
// bit source.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "channels.h"
#include "bullet.h"
#include "energy.h"
#include "gametic.h"
#include "energytiles.h"
#include "engine.h"
#include "game_fixture.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "levelload.h"
#include "movement.h"
#include "objects.h"
#include "palfx.h"
#include "random.h"
#include "runlist.h"
#include "servicewiring.h"
#include "status.h"
#include "sprite.h"
#include "tiles.h"
#include "worldhooks.h"

namespace {

std::vector<std::pair<int32_t, std::string>> messages;

class EnergyTest : public GameTest {
protected:
    GameLevelFolder folder;
    WorldHooks      savedHooks = worldHooks;

    void SetUp() override
    {
        GameTest::SetUp();
        messages.clear();
        worldHooks.showMessage = [](int32_t ticks, const char *text) { messages.emplace_back(ticks, text); };
    }
    void TearDown() override
    {
        worldHooks = savedHooks;
        nLastBulletHitSector = -1;
        GameTest::TearDown();
    }
    void load(int32_t level = 1)
    {
        writeGameLevel(folder.dir(), level, gameWorldObjectsLevel());
        ASSERT_EQ(LoadLevel(level), 1);
        RunHandlerTable[0] = loggingHandler;   // the level's resets gave kind 0 to the players
    }
    static int32_t block(int32_t sector) { return sectors[sector].extra; }
    static int32_t countSprites(int16_t statnum, int16_t picnum)
    {
        int32_t n = 0;
        for (int32_t i = statusSpriteHead[statnum]; i >= 0; i = statusSpriteNext[i]) n += sprites[i].picnum == picnum;
        return n;
    }
    // A sprite of that statnum whose damage the logging handler records.
    static int16_t loggedCreature(int16_t statnum, int32_t index)
    {
        const int16_t s     = InsertGameSprite(0, statnum);
        const int16_t chain = runlist_NewChain();
        sprites[s].owner    = runlist_Insert(chain, index);
        return s;
    }
};

TEST_F(EnergyTest, BlocksAreBuiltFromTheirSectors)
{
    load();
    EXPECT_EQ(nTowerCount, 4);
    EXPECT_EQ(nEnergyBlockCount, 4);
    for (int32_t sector = 3; sector <= 6; sector++) {
        const int32_t s = block(sector);
        ASSERT_GE(s, 0) << sector;
        EXPECT_EQ(sprites[s].statnum, 406);
        EXPECT_EQ(sprites[s].xscale, 2048 >> 8) << "the height above the floor beyond, >> 8";
        EXPECT_EQ(sprites[s].z, 0);
        EXPECT_EQ(sprites[s].flags, 0x8000);
        EXPECT_EQ(RunRecords[sprites[s].owner].value, kRunKindEnergyBlock << 16 | s);
        const int32_t w = sectors[sector].firstwall;
        EXPECT_EQ(walls[w].picnum, 3621);
        EXPECT_EQ(walls[w].shade, 50);
    }
    EXPECT_EQ(nControlCentre, block(6));
    EXPECT_EQ(sprites[block(3)].x, 2048 + 512);
}

TEST_F(EnergyTest, OneSidedBlockHasNoStrength)
{
    load();
    // Room 0's first wall is the outer wall: nothing beyond it.
    BuildEnergyBlock(0);
    EXPECT_EQ(sprites[block(0)].xscale, 0);
}

TEST_F(EnergyTest, HitsWearTheBlockAndThrowSparksFromTheHitPoint)
{
    load();
    const int32_t s = block(3);
    nLastBulletHitSector = -1;
    runlist_DamageSprite(s, 300, 3);
    EXPECT_EQ(sprites[s].xscale, 5);
    EXPECT_EQ(countSprites(0, 985), 0) << "no hit point yet: no spark";
    nLastBulletHitSector = 0, nLastBulletHitX = 2000, nLastBulletHitY = 2600, nLastBulletHitZ = -512;
    runlist_DamageSprite(s, 300, 1);
    EXPECT_EQ(sprites[s].xscale, 4);
    ASSERT_EQ(countSprites(0, 985), 1);
    const int32_t spark = statusSpriteHead[0] >= 0 ? [] {
        for (int32_t i = statusSpriteHead[0]; i >= 0; i = statusSpriteNext[i])
            if (sprites[i].picnum == 985) return i;
        return -1;
    }() : -1;
    ASSERT_GE(spark, 0);
    EXPECT_EQ(sprites[spark].x, 2000);
    EXPECT_EQ(sprites[spark].z, -512);
    EXPECT_LE(std::abs(((sprites[spark].ang - 300 + 1024) & 2047) - 1024), 256) << "around the hit's angle";
    EXPECT_EQ(sprites[spark].shade, -127);
    // Less than a point does nothing.
    runlist_DamageSprite(s, 300, 0);
    EXPECT_EQ(sprites[s].xscale, 4);
}

TEST_F(EnergyTest, TowersCountDownToTheFinale)
{
    load();
    walls[sectors[7].firstwall].pal = 1;
    sectors[7].ceilingpal = 1;
    const int16_t creatures[] = {loggedCreature(99, 1), loggedCreature(101, 2), loggedCreature(107, 3)};
    const int16_t player      = loggedCreature(100, 4);
    ASSERT_GE(nFinaleChannel, 0);

    runlist_DamageSprite(block(3), 0, 100);
    runlist_DamageSprite(block(4), 0, 100);
    EXPECT_EQ(messages, (std::vector<std::pair<int32_t, std::string>>{{500, "3 TOWERS REMAINING"}, {500, "2 TOWERS REMAINING"}}));
    EXPECT_EQ(RunChannels[nFinaleChannel].value, 0);
    const int32_t third = block(5);
    runlist_DamageSprite(third, 0, 100);
    EXPECT_EQ(messages.back(), std::make_pair(1000, std::string("TAKE OUT THE CONTROL CENTER!")));
    EXPECT_EQ(RunChannels[nFinaleChannel].value, 1);
    EXPECT_EQ(nFinaleStart, 0);
    // The fallen block: its floor went down to the sprite, the outside of its walls dimmed.
    EXPECT_EQ(sectors[5].extra, -1);
    EXPECT_EQ(sectors[5].floorz, 0);
    EXPECT_EQ(sprites[third].statnum, 0);
    EXPECT_EQ(walls[walls[sectors[5].firstwall].nextwall].shade, 50);
    EXPECT_GT(countSprites(0, 986), 0);
    EXPECT_GT(nSparkCount, 0);
    // A fallen block takes no more hits.
    runlist_DamageSprite(third, 0, 100);
    EXPECT_EQ(nTowerCount, 1);

    log().clear();
    const int32_t centre = block(6);
    runlist_DamageSprite(centre, 0, 100);
    EXPECT_EQ(nTowerCount, 0);
    EXPECT_NE(nFinaleStart, 0);
    EXPECT_EQ(nFinaleSprite, centre);
    EXPECT_TRUE(FinaleRunning());
    EXPECT_EQ(walls[sectors[7].firstwall].pal, 0);
    EXPECT_EQ(sectors[7].floorpal, 0);
    EXPECT_EQ(sectors[7].ceilingpal, 0);
    std::vector<int32_t> hit;
    for (const Delivery &d : log())
        if ((d.message & kMessageMask) == kMessageDamage) {
            EXPECT_EQ(d.extra, 1600 * 4);
            hit.push_back(RunRecords[d.record].value);
        }
    EXPECT_EQ(hit, (std::vector<int32_t>{1, 2, 3})) << "statnums 99, 101 and 107; not the player";
    (void)creatures, (void)player;
}

// In the countdown's last 1799 tics the ambience climbs by 64 a tic up to 2400, until the
// finale starts.
TEST_F(EnergyTest, AmbienceClimbsInTheCountdownsLastMinute)
{
    load(20);
    StartLastLevelCountdown();
    struct Case {
        int32_t countdown, pitch, finale, after;
    } const kCases[] = {{1800, 0, 0, 0}, {1799, 0, 0, 64}, {10, 2399, 0, 2463}, {10, 2400, 0, 2400}, {10, 0, 1, 0}};
    for (const Case &c : kCases) {
        nLastLevelCountdown = c.countdown;
        nFinalePitch        = int16_t(c.pitch);
        nFinaleStart        = c.finale;
        MoveWorld();
        EXPECT_EQ(nFinalePitch, c.after) << c.countdown << " " << c.pitch << " " << c.finale;
    }
    nFinaleStart = 0;
}

TEST_F(EnergyTest, FinaleShakesDarkensAndSinks)
{
    load(20);
    StartLastLevelCountdown();   // as the game flow does on this level: the clock has not run out
    for (int32_t sector : {3, 4, 5, 6}) runlist_DamageSprite(block(sector), 0, 100);
    ASSERT_NE(nFinaleStart, 0);
    const int8_t shade0 = sectors[0].floorshade;
    bool         quaked = false;
    runGameTics(89, [&](int32_t) { quaked |= nPlayerQuake[0] == 1280; });
    EXPECT_TRUE(quaked);
    EXPECT_EQ(sectors[0].floorshade, shade0) << "no darkening before tic 90";
    EXPECT_EQ(nFinaleCounter, 89);
    std::vector<int32_t> pitches;
    runGameTics(20, [&](int32_t) { pitches.push_back(nFinalePitch); });
    EXPECT_EQ(pitches.front(), -128);
    EXPECT_EQ(pitches[18], -19 * 128);
    EXPECT_EQ(sectors[0].floorshade, shade0 + 10) << "every second tic from tic 90";
    EXPECT_EQ(nFinaleStage, 2) << "the hum sank below -2399 at tic 19; tic 20 plays the low voice";
    runGameTics(29);
    EXPECT_EQ(nFinaleStage, 2);
    runGameTics(1);
    EXPECT_EQ(nFinaleStage, 3) << "120 ticks later";
}

// The blocks and the finale reach the screens through the player's services: with the
// program's own wiring a fallen tower flashes the palette (64, 64, 64), and the finale's last
// stage, 360 ticks after it began (90 tics), ends the level once.
TEST_F(EnergyTest, TowersFlashAndTheFinaleEndsTheLevelThroughTheServices)
{
    load(20);
    StartLastLevelCountdown();
    ConnectGameServices();
    static int32_t finished;
    finished                   = 0;
    playerServices.finishLevel = [] { finished++; };
    nTintRed = nTintGreen = nTintBlue = 0;
    runlist_DamageSprite(block(3), 0, 100);
    EXPECT_EQ(nTintRed, 64);
    EXPECT_EQ(nTintGreen, 64);
    EXPECT_EQ(nTintBlue, 64);
    for (int32_t sector : {4, 5, 6}) runlist_DamageSprite(block(sector), 0, 100);
    ASSERT_NE(nFinaleStart, 0);
    int32_t stage3 = -1, end = -1;
    runGameTics(400, [&](int32_t tic) {
        if (stage3 < 0 && nFinaleStage == 3) stage3 = tic;
        if (end < 0 && finished) end = tic;
    });
    ASSERT_GE(stage3, 0);
    EXPECT_EQ(end - stage3, 90);
    EXPECT_EQ(finished, 1);
}

TEST_F(EnergyTest, KillAllCreaturesSurvivesDeathsThatLeaveTheList)
{
    load();
    // Each creature's death takes it off its list, as real ones do.
    for (int32_t i = 0; i < 3; i++) loggedCreature(103, 10 + i);
    react() = [](int32_t message, int32_t, int32_t record) {
        if ((message & kMessageMask) != kMessageDamage) return;
        for (int32_t i = statusSpriteHead[103]; i >= 0; i = statusSpriteNext[i])
            if (sprites[i].owner == record) {
                mydeletesprite(i);
                break;
            }
    };
    KillAllCreatures();
    EXPECT_EQ(log().size(), 3u);
    EXPECT_EQ(statusSpriteHead[103], -1);
}

TEST(EnergyBits, FirstDrawsOfThePrivateSource)
{
    energyBits = {0x41C6167Eu, 31};
    // The word's bits 0..30 as they are, then the mixed word (w ^ w >> 4 of the word turned
    // 30 places) from the 32nd draw on.
    const int32_t kExpect[] = {0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0,
                               0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0};
    for (int32_t i = 0; i < 40; i++) EXPECT_EQ(EnergyBit(), kExpect[i]) << i;
    energyBits = {0x41C6167Eu, 31};
    EXPECT_EQ(EnergyBitsN(5), 0b01111);
    const uint32_t state = randomState;
    EnergyBitsN(30);
    EXPECT_EQ(randomState, state) << "the game's generator is not touched";
    energyBits = {0x41C6167Eu, 31};
}

class EnergyTileTest : public EnergyTest {
protected:
    void SetUp() override
    {
        EnergyTest::SetUp();
        loadpics("tiles%03i.art", 1 << 20);   // no art here: an empty tile cache
        ASSERT_NE(tileCreate(3604, 64, 64), nullptr);
        ASSERT_NE(tileCreate(3605, 64, 64), nullptr);
        memset(tileData[3605], 7, 64 * 64);
        InitEnergyTiles();
        energyBits = {0x41C6167Eu, 31};
    }
    static uint8_t pixel(int16_t tile, int32_t x, int32_t y) { return tileData[tile][x * 64 + y]; }
};

TEST_F(EnergyTileTest, StripesRunOutFromTheMiddle)
{
    for (int32_t phase : {0, 3, -1}) {
        nEnergyTilePhase = int16_t(phase);
        nSparkCount      = 0;
        AnimateEnergyTile();
        const int32_t p = phase < 0 ? phase + 8 : phase;
        EXPECT_EQ(nEnergyTilePhase, p);
        for (int32_t x = 0; x < 64; x++) {
            const int32_t k = x <= 31 ? 31 - x : x - 32;
            EXPECT_EQ(pixel(3604, x, 0), 160 + (1 + p + k) % 8) << "phase " << phase << " column " << x;
            EXPECT_EQ(pixel(3604, x, 63), pixel(3604, x, 0));
        }
    }
    EXPECT_EQ(pixel(3605, 10, 10), 7) << "no plasma without sparks";
}

TEST_F(EnergyTileTest, SmallTilesAreLeftAlone)
{
    ASSERT_NE(tileCreate(3604, 32, 64), nullptr);
    ASSERT_NE(tileCreate(3605, 64, 63), nullptr);
    memset(tileData[3604], 9, 32 * 64);
    memset(tileData[3605], 9, 64 * 63);
    nSparkCount = 1;
    const EnergyBits before = energyBits;
    AnimateEnergyTile();
    for (int32_t i = 0; i < 32 * 64; i++) ASSERT_EQ(tileData[3604][i], 9);
    for (int32_t i = 0; i < 64 * 63; i++) ASSERT_EQ(tileData[3605][i], 9);
    EXPECT_EQ(energyBits.word, before.word);
}

TEST_F(EnergyTileTest, PlasmaStartsWithOneHotCellAndDecays)
{
    nSparkCount = 1;
    // The first call sees a cold buffer: every cell draws once and stays cold; then the hot cell.
    EnergyBits probe = energyBits;
    std::swap(probe, energyBits);
    for (int32_t i = 0; i < 64 * 64; i++) EnergyBit();
    const int32_t row = 16 + EnergyBitsN(5), col = 16 + EnergyBitsN(5);
    std::swap(probe, energyBits);
    AnimateEnergyTile();
    for (int32_t x = 0; x < 64; x++)
        for (int32_t y = 0; y < 64; y++) ASSERT_EQ(pixel(3605, x, y), 255) << x << "," << y;
    int32_t warm = 0;
    for (int32_t i = 0; i < kEnergyWork * kEnergyWork; i++) warm += EnergyWork[i] != 96;
    EXPECT_EQ(warm, 1);
    EXPECT_EQ(EnergyWork[row * kEnergyWork + col], 175);
    // The hot cell cools by one; its cold neighbours catch fire or stay cold.
    AnimateEnergyTile();
    EXPECT_EQ(pixel(3605, col - 1, row - 1), 174);
    for (int32_t off : {1, -1, kEnergyWork, -kEnergyWork, 65, 67}) {
        const uint8_t v = EnergyWork[row * kEnergyWork + col - off];
        EXPECT_TRUE(v == 96 || v == 175 || v == 174) << off << ": " << int32_t(v);
    }
}

}  // namespace
