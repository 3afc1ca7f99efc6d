// queen_test.cpp: the queen's three deaths, her eggs, the stop to egg laying with a level full
// of wasps, the head's tail segments and its death, and the homing flight of her brood.
#include "beast_fixture.h"
#include "channels.h"
#include "chunks.h"
#include "gameglobals.h"
#include "engine.h"
#include "gametic.h"
#include "lavacreature.h"
#include "queen.h"
#include "random.h"
#include "startup.h"
#include "wasp.h"

namespace {

class QueenTest : public BeastTest {
protected:
    int32_t queenSprite = -1;

    void buildQueen(int32_t x = 6000, int32_t y = 6000, int32_t channel = 5)
    {
        const int32_t v = BuildQueen(-1, x, y, 0, 0, 0, channel);
        ASSERT_EQ(v, kRunKindQueen << 16);
        queenSprite = QueenList[0].sprite;
    }
    static QueenRecord &queen() { return QueenList[0]; }
    static int32_t      liveEggs()
    {
        int32_t n = 0;
        for (const QueenEggRecord &e : QueenEggs) n += e.mainRecord >= 0;
        return n;
    }
};

// Three times 4000 health (quarter units): the first death makes her reel, the second
// destroys her eggs in flight, the third starts her dying; only that one counts.
TEST_F(QueenTest, DiesThreeTimesAtFourThousandEach)
{
    start();
    buildQueen();
    EXPECT_EQ(BuildQueen(-1, 1000, 1000, 0, 0, 0, 0), -1) << "one queen per level";
    EXPECT_EQ(nCreaturesLeft, 1);
    EXPECT_EQ(nQueenSpeed, 800);

    runlist_DamageSprite(queenSprite, playerSprite(), 999);
    EXPECT_EQ(queen().health, 4);
    EXPECT_EQ(queen().stage, 0);
    runlist_DamageSprite(queenSprite, playerSprite(), 1);
    EXPECT_EQ(queen().stage, 1);
    EXPECT_EQ(queen().health, 4000);
    EXPECT_EQ(queen().action, 7);

    ASSERT_EQ(BuildQueenEgg(0, 0), 0);
    ASSERT_EQ(BuildQueenEgg(0, 1), 0);
    EXPECT_EQ(liveEggs(), 2);
    runlist_DamageSprite(queenSprite, playerSprite(), 1000);
    EXPECT_EQ(queen().stage, 2);
    EXPECT_EQ(queen().health, 4000);
    EXPECT_EQ(liveEggs(), 0);
    EXPECT_EQ(nQueenEggFree, kMaxQueenEggs);
    EXPECT_EQ(nCreaturesLeft, 1);

    runlist_DamageSprite(queenSprite, playerSprite(), 1000);
    EXPECT_EQ(queen().stage, 3);
    EXPECT_EQ(queen().health, 0);
    EXPECT_EQ(queen().action, 8);
    EXPECT_EQ(nCreaturesLeft, 0);
    runlist_DamageSprite(queenSprite, playerSprite(), 1000);
    EXPECT_EQ(queen().stage, 3);
    EXPECT_EQ(nCreaturesLeft, 0);

    // The dying sequences run, the body bursts into 21 chunks and the head flies out.
    EXPECT_EQ(nChunkCount, 4) << "the laid egg's";
    int32_t tics = 0;
    while (queen().action != 10 && tics < 200) runGameTics(1), tics++;
    ASSERT_EQ(queen().action, 10);
    EXPECT_GE(QueenHead.sprite, 0);
    EXPECT_EQ(QueenHead.health, 800);
    EXPECT_EQ(sprites[QueenHead.sprite].statnum, 121);
    EXPECT_EQ(nChunkCount, 4 + 21);
    EXPECT_EQ(sprites[ChunkSprites[4 + 20]].picnum, 3126);
    for (int32_t i = 0; i < 20; i++) {
        EXPECT_EQ(sprites[ChunkSprites[4 + i]].picnum, 3117 + i % 3) << i;
        EXPECT_EQ(sprites[ChunkSprites[4 + i]].xscale, 100) << i;
    }
}

// Stage 2 lays eggs when her countdown runs out on her phase, unless 100 wasps are alive:
// then the countdown is set to 30000.
TEST_F(QueenTest, HundredWaspsStopTheEggs)
{
    for (const int32_t wasps : {99, 100}) {
        gameTestReset();
        start();
        buildQueen();
        for (int32_t i = 0; i < wasps; i++) ASSERT_GE(BuildWasp(-1, 200 + (i % 10) * 300, 200 + (i / 10) * 300, -30000, 0, 0), 0);
        queen().stage     = 2;
        queen().action    = 3;
        queen().target    = playerSprite();
        queen().countdown = 0;
        nGameTicCount     = 64;   // her phase
        runGameTics(1);
        if (wasps == 100) {
            EXPECT_EQ(queen().countdown, 30000);
            EXPECT_EQ(queen().action, 3);
        } else {
            EXPECT_EQ(queen().action, 6);
        }
    }
}

// A laid egg hatches a small wasp after 200 tics; it stings for 5.
TEST_F(QueenTest, LaidEggHatchesAnEggBornWasp)
{
    start();
    buildQueen();
    ASSERT_EQ(BuildQueenEgg(0, 1), 0);
    const int32_t egg = QueenEggFree[nQueenEggFree];
    EXPECT_EQ(QueenEggs[egg].action, 4);
    runGameTics(199);
    EXPECT_EQ(WaspCount(), 0);
    runGameTics(1);
    ASSERT_EQ(WaspCount(), 1);
    EXPECT_EQ(WaspList[0].stingDamage, 5);
    EXPECT_EQ(sprites[WaspList[0].sprite].xscale, 20);
    EXPECT_EQ(liveEggs(), 0);
    EXPECT_EQ(nQueenEggFree, kMaxQueenEggs);
    // Bursting a free egg again gives nothing back twice.
    BurstQueenEgg(egg);
    EXPECT_EQ(nQueenEggFree, kMaxQueenEggs);
    EXPECT_EQ(PopQueenEgg(), egg);
}

// The head loses its first 800 health, then one tail segment per 200; with none left it dies
// and, after its explosions, fires the queen's channel. A hit on a segment hurts the head.
TEST_F(QueenTest, HeadShedsOneSegmentPerTwoHundred)
{
    start();
    buildQueen(6000, 6000, 7);
    BuildQueenHead(0);
    ASSERT_GE(QueenHead.sprite, 0);
    BuildQueenTail();
    ASSERT_EQ(QueenHead.tailLength, 7);
    const int16_t head = QueenHead.sprite;
    runlist_DamageSprite(head, -1, 199);
    EXPECT_EQ(QueenHead.health, 4);
    EXPECT_EQ(QueenHead.tailLength, 7);
    runlist_DamageSprite(head, -1, 1);
    EXPECT_EQ(QueenHead.tailLength, 6);
    EXPECT_EQ(QueenHead.health, 200);
    EXPECT_EQ(nQueenSpeed, 900);
    EXPECT_EQ(QueenTail[6], -1);
    // Through a segment.
    runlist_DamageSprite(QueenTail[0], -1, 50);
    EXPECT_EQ(QueenHead.tailLength, 5);
    EXPECT_EQ(nQueenSpeed, 1000);
    for (int32_t left = 4; left >= 0; left--) {
        runlist_DamageSprite(head, -1, 50);
        EXPECT_EQ(QueenHead.tailLength, left);
    }
    runlist_DamageSprite(head, -1, 50);
    EXPECT_EQ(QueenHead.action, 5);
    EXPECT_EQ(QueenHead.tailLength, 80);
    EXPECT_EQ(sprites[head].flags, 0);
    runGameTics(250);
    EXPECT_GE(sprites[head].statnum, kMaxStatus) << "the head is gone after its explosions";
    EXPECT_EQ(QueenHead.sprite, -1);
    EXPECT_EQ(RunChannels[7].value, 1);
}

// The tail follows the head's path: segment i sits where the head was 3 * (i + 1) tics ago.
TEST_F(QueenTest, TailFollowsTheHeadsPath)
{
    start();
    buildQueen();
    BuildQueenHead(0);
    BuildQueenTail();
    QueenHead.action = 1;   // rising 2048 every tic until it is 51200 above the player
    const int32_t z0 = sprites[QueenHead.sprite].z;
    runGameTics(24);
    const int32_t zHead = sprites[QueenHead.sprite].z;
    EXPECT_EQ(QueenHead.action, 1);
    EXPECT_EQ(zHead, z0 - 24 * 2048);
    for (int32_t i = 0; i < kQueenTailSegments; i++)
        EXPECT_EQ(sprites[QueenTail[i]].z, zHead + 3 * (i + 1) * 2048) << i;
}

// A blast from her own brood (statnum 121) does not reach the queen; another one does.
TEST_F(QueenTest, BroodBlastsAreIgnored)
{
    start();
    buildQueen();
    for (const int32_t statnum : {121, 0}) {
        const int16_t bomb = InsertGameSprite(0, int16_t(statnum));
        sprites[bomb].x = 6100, sprites[bomb].y = 6000, sprites[bomb].z = -1024;
        queen().health = 4000;
        runlist_RadialDamage(bomb, 100, 60);
        mydeletesprite(bomb);
        EXPECT_EQ(queen().health < 4000, statnum != 121) << statnum;
    }
}

// The brood's flight lifts by the view-bob angle: two heads chasing the same target from the
// same place part only by the bob.
TEST_F(QueenTest, BroodLiftFollowsTheViewBob)
{
    start();
    const int16_t a = InsertGameSprite(0, 121), b = InsertGameSprite(0, 121);
    for (int16_t s : {a, b}) sprites[s].x = 5000, sprites[s].y = 5000, sprites[s].z = -8000, sprites[s].clipdist = 10;
    nViewBob = 0;
    QueenAngleChase(a, -1, 800, 64);
    nViewBob = 512;
    QueenAngleChase(b, -1, 800, 64);
    EXPECT_EQ(sprites[b].z - sprites[a].z, sineTable[512] >> 5);
    EXPECT_EQ(sprites[a].x, sprites[b].x);
}

using QueenDeathTest = QueenTest;

// With no sprite left for the tail the game cannot go on: its one fatal error.
TEST_F(QueenDeathTest, NoSpriteForTheTailIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start();
    buildQueen();
    BuildQueenHead(0);
    EXPECT_EXIT(
        {
            while (InsertGameSprite(0, 0) >= 0) {}
            BuildQueenTail();
        },
        testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Can't create queen's tail!");
}

}  // namespace
