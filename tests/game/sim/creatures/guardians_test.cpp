// guardians_test.cpp: the spider's jump and the spider on ceilings (clinging to a solid one,
// dropping from the sky), the set asleep and awake, and the channels the set and the scorp
// fire when they die, with the set's spirits and the scorp's burst of spiders.
#include "channels.h"
#include "chunks.h"
#include "creature_fixture.h"
#include "scorp.h"
#include "setcreature.h"
#include "spider.h"

namespace {

// The accessors index each creature's list by the low 16 bits of a Build result.
class GuardianTest : public CreatureTest {
protected:
    static SpiderRecord &spider(int32_t v) { return SpiderList[v & 0xFFFF]; }
    static SetRecord    &set(int32_t v) { return SetList[v & 0xFFFF]; }
    static ScorpRecord  &scorp(int32_t v) { return ScorpList[v & 0xFFFF]; }
    // The creature level with the dry room's ceiling at the given height, a sky when asked.
    static MapWorld room(int32_t ceilingz, bool sky)
    {
        MapWorld w = gameCreatureLevel();
        w.sectors[0].ceilingz = ceilingz;
        // Bit 1 of ceilingflags turns the dry room's ceiling into sky.
        if (sky) w.sectors[0].ceilingflags |= 1;
        return w;
    }
};

// A crawling spider now and then jumps; from the floor it leaves at 5120 upward.
TEST_F(GuardianTest, ASpiderJumpsFromTheFloorAt5120)
{
    // A ceiling at -200000 is far out of reach, so the jump is never cut short.
    start(room(-200000, false), 7000, 7000, 0);
    const int32_t v = BuildSpider(-1, 2000, 2000, 0, 0, 0);
    SpriteRecord &s = sprites[spider(v).sprite];
    spider(v).action = 1;
    spider(v).target = player();
    int32_t tics = 0;
    while (spider(v).action == 1 && tics < 32 * 40) tick(v), tics++;
    ASSERT_EQ(spider(v).action, 3) << "no jump in " << tics << " tics";
    EXPECT_EQ(s.zvel, -5120);
    EXPECT_LT(s.z, 0);
}

TEST_F(GuardianTest, ASpiderJumpingIntoASolidCeilingClingsThere)
{
    // The test tiles make a spider 10240 tall.
    start(room(-20000, false), 7000, 7000, 0);
    const int32_t v = BuildSpider(-1, 2000, 2000, 0, 0, 0);
    SpriteRecord &s = sprites[spider(v).sprite];
    spider(v).action = 3;
    s.zvel = -5120;
    int32_t tics = 0;
    while (!(s.flags & kSpiderOnCeiling) && tics < 10) tick(v), tics++;
    ASSERT_TRUE(s.flags & kSpiderOnCeiling);
    EXPECT_EQ(spider(v).action, 1);
    EXPECT_EQ(s.zvel, 0);
    tick(v, 5);
    EXPECT_TRUE(s.flags & kSpiderOnCeiling) << "it stays up there while it crawls";
    // A z below -8192 shows the spider is still near the ceiling after 5 more tics.
    EXPECT_LT(s.z, -8192);
}

TEST_F(GuardianTest, AParallaxCeilingDropsAClingingSpider)
{
    start(room(-32768, true), 7000, 7000, 0);
    // The spider starts at -22528, so its 10240 height puts its top against the sky ceiling at
    // -32768.
    const int32_t v = BuildSpider(-1, 2000, 2000, -32768 + 10240, 0, 0);
    SpriteRecord &s = sprites[spider(v).sprite];
    s.flags |= kSpiderOnCeiling;
    spider(v).action = 1;
    tick(v);
    EXPECT_FALSE(s.flags & kSpiderOnCeiling);
    int32_t tics = 0;
    while (s.z < 0 && tics < 60) tick(v), tics++;
    EXPECT_EQ(s.z, 0) << "fell to the floor";
    EXPECT_GT(tics, 5);
    EXPECT_FALSE(s.flags & kSpiderOnCeiling);
    // A jump from the floor under the sky does not stick.
    s.zvel = -5120;
    spider(v).action = 3;
    tick(v, 20);
    EXPECT_FALSE(s.flags & kSpiderOnCeiling);
}

TEST_F(GuardianTest, ASpiderDiesOnceIntoSevenChunks)
{
    start(gameCreatureLevel(), 7000, 7000, 0);
    const int32_t v = BuildSpider(-1, 2000, 2000, 0, 0, 0);
    const int32_t body = spider(v).sprite;
    EXPECT_EQ(nCreaturesLeft, 1);
    runlist_DamageSprite(body, player(), 100);
    EXPECT_EQ(spider(v).action, 5);
    EXPECT_EQ(nCreaturesLeft, 0);
    EXPECT_EQ(nChunkCount, 7);
    // A second hit and a blast on the corpse change nothing: there is no second death and no more
    // chunks.
    runlist_DamageSprite(body, player(), 100);
    runlist_RadialDamage(dummyTarget(2100, 2000, 0, 200), 1000, 10);   // out of the player's reach
    EXPECT_EQ(nCreaturesLeft, 0);
    EXPECT_EQ(nChunkCount, 7);
    // Four tics after death the body sprite is freed.
    tick(v, 4);
    EXPECT_EQ(sprites[body].statnum, kFreeStatus);
}

TEST_F(GuardianTest, ADormantSetWakesWithoutLosingHealth)
{
    start(gameCreatureLevel(), 7000, 4000, 0);
    // A set built with channel 5 starts dormant in action 1 with 8000 health.
    const int32_t v = BuildSet(-1, 1000, 4000, 0, 0, 0, 5);
    ASSERT_EQ(set(v).action, 1);
    runlist_RadialDamage(dummyTarget(1100, 4000, 0, 200), 1000, 40);
    EXPECT_EQ(set(v).health, 8000) << "blasts never hurt it";
    EXPECT_EQ(set(v).action, 1);
    // The first hit only wakes it. Once awake, a hit of 50 costs 200 health, so the test expects
    // 8000 - 200.
    runlist_DamageSprite(set(v).sprite, player(), 50);
    EXPECT_EQ(set(v).health, 8000);
    EXPECT_EQ(set(v).action, 2);
    runlist_DamageSprite(set(v).sprite, player(), 50);
    EXPECT_EQ(set(v).health, 8000 - 200) << "awake, it is hurt";
}

TEST_F(GuardianTest, ADormantSetWakesAfterWatchingAPlayerFor90Tics)
{
    start(gameCreatureLevel(), 7000, 4000, 0);
    const int32_t v = BuildSet(-1, 1000, 4000, 0, 0, 0, 5);
    // Eighty-nine tics of seeing the player keep it asleep; the 90th tic wakes it.
    tick(v, 89);
    EXPECT_EQ(set(v).action, 1);
    tick(v);
    EXPECT_EQ(set(v).action, 2);
    // Out of sight it keeps sleeping.
    start(gameCreatureLevel(), 0, 0, -1);
    const int32_t w = BuildSet(-1, 1000, 4000, 0, 0, 0, 5);
    tick(w, 200);
    EXPECT_EQ(set(w).action, 1);
}

TEST_F(GuardianTest, TheSetFiresItsChannelWhenItsDyingSequenceEnds)
{
    // The event list marks frame 1 of set sequence 72 with 0x80, and the test expects the channel
    // to fire after that.
    start(gameCreatureLevel(), 7000, 7000, 0, events({{kSeqSet, 72, 1, 0x80}}));
    const int32_t v = BuildSet(-1, 2000, 2000, 0, 0, 0, 77);
    set(v).action = 0;
    runlist_DamageSprite(set(v).sprite, player(), 2000);
    EXPECT_EQ(set(v).action, 10);
    EXPECT_EQ(nCreaturesLeft, 0);
    // The channel is cleared here so that only the dying sequence can set it to 1.
    RunChannels[77].value = 0;
    tick(v, 3);
    EXPECT_EQ(RunChannels[77].value, 0);
    EXPECT_EQ(nChunkCount, 1) << "a chunk on the event frame";
    tick(v);
    EXPECT_EQ(set(v).action, 11);
    EXPECT_EQ(RunChannels[77].value, 1);
    std::vector<int32_t> souls;
    for (const int32_t s : spritesOfStatus(0))
        if (sprites[s].owner >= 0 && RunRecords[sprites[s].owner].value == (kRunKindSetSoul << 16 | s)) souls.push_back(s);
    ASSERT_EQ(souls.size(), 20u);
    for (const int32_t s : souls) {
        // Each spirit carries the set's record index in tag2.
        EXPECT_EQ(sprites[s].tag2, v & 0xFFFF);
        EXPECT_EQ(sprites[s].flags, 0x8000);
    }
    // The spirits rise, grow and come back to the body; none is ever removed.
    runGameTics(120);
    for (const int32_t s : souls) EXPECT_EQ(sprites[s].statnum, 0);
    EXPECT_EQ(set(v).action, 11);
}

TEST_F(GuardianTest, TheScorpBurstsIntoSpidersAndFiresItsChannelAfterTenThroes)
{
    start(gameCreatureLevel(), 7000, 7000, 0);
    const int32_t v = BuildScorp(-1, 2000, 2000, 0, 0, 0, 88);
    const int32_t body = scorp(v).sprite;
    runlist_DamageSprite(body, player(), 5000);
    EXPECT_EQ(scorp(v).health, 0);
    EXPECT_EQ(scorp(v).action, 4);
    EXPECT_EQ(nCreaturesLeft, 0);
    RunChannels[88].value = 0;
    int32_t throes = 0;
    // The loop counts frame 0 as the end of one throe, and stops once the action leaves 4..7 or
    // after 400 tics.
    for (int32_t i = 0; i < 400 && scorp(v).action >= 4 && scorp(v).action <= 7; i++) {
        tick(v);
        if (scorp(v).frame == 0) throes++;   // a throe sequence ended
    }
    EXPECT_EQ(throes, 10);
    ASSERT_EQ(scorp(v).action, 8);
    EXPECT_TRUE(spritesOfStatus(99).empty());
    // The burst starts at action 8. Three tics pass with the channel still at 0; the fourth fires
    // it and reaches action 9, with one spider made on each of the 4 tics.
    tick(v, 3);
    EXPECT_EQ(RunChannels[88].value, 0);
    tick(v);
    EXPECT_EQ(scorp(v).action, 9);
    EXPECT_EQ(RunChannels[88].value, 1);
    EXPECT_EQ(spritesOfStatus(99).size(), 4u) << "a spider each tic of the burst";
    EXPECT_EQ(nCreaturesLeft, 4);
    tick(v, 4);
    EXPECT_EQ(sprites[body].statnum, kFreeStatus);
}

TEST_F(GuardianTest, AScorpBurstWithTheSpiderPoolFullMakesNothing)
{
    start(gameCreatureLevel(), 7000, 7000, 0);
    // This fills the spider pool with kMaxSpiders spiders laid out 10 to a row, 300 apart.
    for (int32_t i = 0; i < kMaxSpiders; i++) ASSERT_GE(BuildSpider(-1, 500 + (i % 10) * 300, 500 + (i / 10) * 300, 0, 0, 0), 0);
    const int32_t v = BuildScorp(-1, 6000, 6000, 0, 0, 0, 88);
    const int16_t before = nCreaturesLeft;
    // The scorp is forced straight into the burst. It still reaches action 9, but adds no
    // creatures.
    scorp(v).action = 8;
    tick(v, 4);
    EXPECT_EQ(nCreaturesLeft, before);
    EXPECT_EQ(spritesOfStatus(99).size(), size_t(kMaxSpiders));
    EXPECT_EQ(scorp(v).action, 9);
}

}  // namespace
