// rex_rat_roach_test.cpp: the rex is hurt only while it roars and throws what it charges
// into; a still rat never moves and any damage kills it; roaches wake, see and fire.
#include <cstdlib>

#include "beast_fixture.h"
#include "channels.h"
#include "chunks.h"
#include "gameglobals.h"
#include "movement.h"
#include "random.h"
#include "rat.h"
#include "rex.h"
#include "roach.h"
#include "worldmap.h"
#include "engine.h"

namespace {

class RexRatRoachTest : public BeastTest {
protected:
    static int32_t recordOf(int32_t sprite) { return RunRecords[sprites[sprite].owner].value & 0xFFFF; }
};

// Hits and blasts take health only in action 5 (roaring); any hit by a player makes the
// player its target.
TEST_F(RexRatRoachTest, RexLosesHealthOnlyWhileRoaring)
{
    start();
    const int32_t v = BuildRex(-1, 6000, 6000, 0, 0, 0, 0);
    ASSERT_GE(v, 0);
    EXPECT_EQ(v >> 16, 24);
    RexRecord    &r = RexList[v & 0xFFFF];
    const int32_t s = r.sprite;
    for (int16_t action = 0; action <= 5; action++) {
        r.action = action;
        r.health = 4000;
        r.target = -1;
        runlist_DamageSprite(s, playerSprite(), 100);
        EXPECT_EQ(r.health, action == 5 ? 3600 : 4000) << "action " << action;
        EXPECT_EQ(r.target, playerSprite()) << "action " << action;
        r.health = 4000;
        // A blast set off beside it.
        const int16_t bomb = InsertGameSprite(0, 0);
        sprites[bomb].x = 6100, sprites[bomb].y = 6000, sprites[bomb].z = -1024;
        runlist_RadialDamage(bomb, 100, 60);
        mydeletesprite(bomb);
        EXPECT_EQ(r.health < 4000, action == 5) << "blast, action " << action;
    }
    // Dying while roaring: action 6, not counted twice, the channel fires when the dying
    // sequence has run.
    r.action = 5;
    r.health = 10;
    const int32_t creatures = nCreaturesLeft;
    runlist_DamageSprite(s, playerSprite(), 100);
    EXPECT_EQ(r.action, 6);
    EXPECT_EQ(nCreaturesLeft, creatures - 1);
    runlist_DamageSprite(s, playerSprite(), 100);
    EXPECT_EQ(nCreaturesLeft, creatures - 1);
    runGameTics(8);
    EXPECT_EQ(r.action, 7);
    EXPECT_EQ(RunChannels[RexChannels[v & 0xFFFF]].value, 1);
    EXPECT_EQ(sprites[s].flags & 0x0101, 0);
}

// A charging rex that runs into the player hurts it and throws it along the charge.
TEST_F(RexRatRoachTest, ChargingRexThrowsThePlayer)
{
    start(gameArenaLevel(), 4096, 6500, 0);
    const int32_t v = BuildRex(-1, 4096 - 1200, 6500, 0, 0, 0, 0);
    RexRecord    &r = RexList[v & 0xFFFF];
    r.target    = playerSprite();
    r.action    = 2;
    r.countdown = 240;
    const int16_t before = PlayerList[0].health;
    int32_t       tics   = 0;
    while (r.action == 2 && tics < 60) runGameTics(1), tics++;
    ASSERT_EQ(r.action, 3);
    EXPECT_EQ(before - PlayerList[0].health, 60);
    EXPECT_GT(playerDriftX[0], 0);   // along +x, the charge's direction
    EXPECT_LT(body().zvel, 0);
}

// Angle -1 gives a rat that stays where it is until shot; any damage kills it and the dying
// sequence removes it. Rats are not counted and BuildRat answers 0 even when full.
TEST_F(RexRatRoachTest, StillRatNeverMovesAndDiesOfAnyDamage)
{
    struct Case { bool blast; };
    for (const Case c : {Case{false}, Case{true}}) {
        gameTestReset();
        start();
        EXPECT_EQ(BuildRat(-1, 5000, 5000, 0, 0, -1), 0);
        EXPECT_EQ(nCreaturesLeft, 0);
        RatRecord    &r = RatList[0];
        const int32_t s = r.sprite;
        EXPECT_EQ(r.action, 4);
        runGameTics(300);
        EXPECT_EQ(sprites[s].x, 5000);
        EXPECT_EQ(sprites[s].y, 5000);
        EXPECT_EQ(r.action, 4);
        if (c.blast) {
            const int16_t bomb = InsertGameSprite(0, 0);
            sprites[bomb].x = 5050, sprites[bomb].y = 5000, sprites[bomb].z = -512;
            runlist_RadialDamage(bomb, 1, 100);
            mydeletesprite(bomb);
        } else {
            runlist_DamageSprite(s, playerSprite(), 1);
        }
        EXPECT_EQ(r.action, 3) << c.blast;
        EXPECT_EQ(sprites[s].flags, 0);
        runGameTics(10);
        EXPECT_GE(sprites[s].statnum, kMaxStatus) << "the dead rat is removed";
    }
}

TEST_F(RexRatRoachTest, RatPoolIsSilent)
{
    start();
    for (int32_t i = 0; i < kMaxRats + 3; i++) EXPECT_EQ(BuildRat(-1, 1000 + i * 100, 6000, 0, 0, 0), 0);
    EXPECT_EQ(CreaturePoolUsed(nRatPool), kMaxRats);
    EXPECT_EQ(nCreaturesLeft, 0);
}

// A wandering rat finds a chunk it can see, runs to it and eats; a ring slot that was never
// filled is no food.
TEST_F(RexRatRoachTest, RatRunsToAChunkAndEats)
{
    start();
    BuildRat(-1, 2000, 6000, 0, 0, 0);
    RatRecord &r = RatList[0];
    EXPECT_EQ(FindRatFood(0), -1);
    const int16_t meat = InsertGameSprite(0, 0);
    sprites[meat].x = 4000, sprites[meat].y = 6000, sprites[meat].z = 0;
    ChunkSprites[0] = meat;
    nChunkCount     = 1;
    EXPECT_EQ(FindRatFood(0), meat);
    int32_t tics = 0;
    while (r.action != 0 && tics < 400) runGameTics(1), tics++;
    ASSERT_EQ(r.action, 0) << "the rat never reached the chunk";
    EXPECT_EQ(r.target, meat);
    EXPECT_LE(std::abs(sprites[r.sprite].x - 4000), 50);
    // The chunk goes: the rat gives up and wanders again.
    sprites[meat].x = 7000;
    runGameTics(40);
    EXPECT_NE(r.action, 0);
}

// Out of patience on the way, the rat turns to wandering with no food, and reads none.
TEST_F(RexRatRoachTest, RatRunningOutOfTimeDropsTheFood)
{
    start();
    BuildRat(-1, 2000, 6000, 0, 0, 0);
    RatRecord &r = RatList[0];
    const int16_t meat = InsertGameSprite(0, 0);
    sprites[meat].x = 7000, sprites[meat].y = 6000;
    r.action    = 1;
    r.target    = meat;
    r.foodTimer = 1;
    runGameTics(1);
    EXPECT_EQ(r.action, 2);
    EXPECT_EQ(r.target, -1);
}

// A rat that goes for food has 900 tics to reach it: held away from it, it gives up on the
// 900th tic after it set off.
TEST_F(RexRatRoachTest, RatGivesUpOnFoodAfter900Tics)
{
    start();
    BuildRat(-1, 2000, 6000, 0, 0, 0);
    RatRecord &r = RatList[0];
    const int16_t meat = InsertGameSprite(0, 0);
    sprites[meat].x = 7000, sprites[meat].y = 6000, sprites[meat].z = 0;
    ChunkSprites[0] = meat;
    nChunkCount     = 1;
    const auto hold = [&](int32_t) { sprites[r.sprite].x = 2000, sprites[r.sprite].y = 6000; };
    for (int32_t i = 0; i < 100 && r.action != 1; i++) runGameTics(1, hold);
    ASSERT_EQ(r.action, 1) << "the rat never went for the chunk";
    int32_t tics = 0;
    while (r.action == 1 && tics < 1000) runGameTics(1, hold), tics++;
    EXPECT_EQ(tics, 900);
    EXPECT_EQ(r.action, 2);
    EXPECT_EQ(r.target, -1);
}

// A resting roach hurt by the player runs at once; a waiting one sees twice as far.
TEST_F(RexRatRoachTest, RoachWakesAndSees)
{
    start(gameArenaLevel(), 1024, 1024, 0);
    const int32_t resting = BuildRoach(1, -1, 6000, 6000, 0, 0, 0) & 0xFFFF;
    EXPECT_EQ(resting, kMaxRoaches - 1);
    EXPECT_EQ(RoachList[resting].action, 0);
    runlist_DamageSprite(RoachList[resting].sprite, playerSprite(), 1);
    EXPECT_EQ(RoachList[resting].action, 2);
    EXPECT_EQ(RoachList[resting].target, playerSprite());

}

// A long hall: 80 * 256 along x lies beyond the resting roach's sight (50) and within the
// waiting one's (100).
TEST_F(RexRatRoachTest, WaitingRoachSeesTwiceAsFar)
{
    for (const int32_t type : {1, 0}) {
        gameTestReset();
        worldTestReset();
        addSector({{{0, 0}, {40000, 0}, {40000, 4096}, {0, 4096}}}, -32768, 0);
        MapWorld hall = mapWorldFromArrays();
        engineCompatMode = kCompatGame;
        start(hall, 1024, 2048, 0);
        const int32_t i = BuildRoach(type, -1, 1024 + 80 * 256, 2048, 0, 0, 0) & 0xFFFF;
        runGameTics(40);
        EXPECT_EQ(RoachList[i].target >= 0, type == 0) << type;
        EXPECT_EQ(RoachList[i].action, type == 0 ? 2 : 0) << type;
    }
}

// A roach that reaches its target stops and fires bursts of roach shots at it.
TEST_F(RexRatRoachTest, RoachFiresBursts)
{
    SeqSetOptions options;
    options.frames.push_back({int16_t(kSeqRoach), 16, 2, int16_t(0x80), "", 0});
    start(gameArenaLevel(), 1024, 1024, 0, options);
    const int32_t i = BuildRoach(0, -1, 1024 + 1500, 1024, 0, 0, 0) & 0xFFFF;
    RoachList[i].target = playerSprite();
    RoachList[i].action = 2;
    RoachList[i].countdown = 0;
    runGameTics(60);
    ASSERT_FALSE(bullets().empty());
    for (const FiredBullet &b : bullets()) {
        EXPECT_EQ(b.type, 13);
        EXPECT_EQ(b.target, playerSprite() + 10000);
        EXPECT_EQ(b.sprite, RoachList[i].sprite);
    }
}

}  // namespace
