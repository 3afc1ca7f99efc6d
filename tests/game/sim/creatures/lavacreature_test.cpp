// lavacreature_test.cpp: the lava creature stays hidden in its own sector until it rises,
// spits at its target, sinks and hides again; blasts do not hurt it; it dies into limbs and
// fires its channel. Limbs fade or stop at the first contact.
#include "beast_fixture.h"
#include "channels.h"
#include "gameglobals.h"
#include "lavacreature.h"
#include "engine.h"
#include "random.h"

namespace {

class LavaTest : public BeastTest {
protected:
    static int32_t countStatnum(int32_t statnum)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < kMaxGameSprites; i++) n += sprites[i].statnum == statnum;
        return n;
    }
};

// With no player in sight it swims hidden and never leaves its sector, however long.
TEST_F(LavaTest, HiddenCreatureNeverLeavesItsSector)
{
    start(gameWaterLevel(), 1000, 1000, 0);
    body().flags |= 0x8000;   // an invisible player is never seen
    const int32_t v = BuildLavaCreature(-1, 6000, 2000, 0, 1, 0, 3);
    ASSERT_GE(v, 0);
    LavaRecord   &l = LavaList[v & 0xFFFF];
    const int32_t s = l.sprite;
    EXPECT_EQ(sprites[s].z, sectors[1].floorz);
    EXPECT_EQ(sprites[s].flags, 0x8000);
    EXPECT_EQ(sprites[s].statnum, 118);
    sprites[s].xvel = int16_t(sineTable[512]);   // heading for the portal into sector 0
    for (int32_t t = 0; t < 400; t++) {
        runGameTics(1);
        ASSERT_EQ(sprites[s].sectnum, 1) << "tic " << t;
        ASSERT_EQ(l.action, 0);
        ASSERT_EQ(sprites[s].flags, 0x8000);
    }
}

// Seeing the player it rises (visible and hittable), spits, sinks and hides again.
TEST_F(LavaTest, RisesSpitsAndSinks)
{
    SeqSetOptions options;
    options.frames.push_back({int16_t(kSeqLavag), 10, 1, int16_t(0x80), "", 0});
    start(gameArenaLevel(), 1024, 1024, 0, options);
    const int32_t v = BuildLavaCreature(-1, 5000, 5000, 0, 0, 0, 3);
    LavaRecord   &l = LavaList[v & 0xFFFF];
    bool rose = false, sankBack = false;
    for (int32_t t = 0; t < 600 && !sankBack; t++) {
        runGameTics(1);
        if (l.action == 2 || l.action == 3) {
            rose = true;
            EXPECT_EQ(sprites[l.sprite].flags & 0x0101, 0x0101);
        }
        if (rose && l.action == 0) sankBack = true;
    }
    EXPECT_TRUE(rose);
    EXPECT_TRUE(sankBack);
    EXPECT_EQ(sprites[l.sprite].flags, 0x8000);
    ASSERT_FALSE(bullets().empty());
    EXPECT_EQ(bullets()[0].type, 10);
    EXPECT_EQ(bullets()[0].target, playerSprite() + 10000);
}

// Blasts never hurt it; hits do, each surviving one throws a limb, and the death throws limbs,
// fires the channel and removes it.
TEST_F(LavaTest, DiesOnlyOfHits)
{
    SeqSetOptions options;
    options.frames.push_back({int16_t(kSeqLavag), 28, 2, int16_t(0x80), "", 0});
    start(gameArenaLevel(), 1024, 1024, 0, options);
    const int32_t v = BuildLavaCreature(-1, 5000, 5000, 0, 0, 0, 3);
    LavaRecord   &l = LavaList[v & 0xFFFF];
    const int32_t s = l.sprite;
    sprites[s].flags = 0x0101;
    const int16_t bomb = InsertGameSprite(0, 0);
    sprites[bomb].x = 5050, sprites[bomb].y = 5000, sprites[bomb].z = -512;
    runlist_RadialDamage(bomb, 500, 100);
    mydeletesprite(bomb);
    EXPECT_EQ(l.health, 4000);
    runlist_DamageSprite(s, playerSprite(), 500);
    EXPECT_EQ(l.health, 2000);
    EXPECT_EQ(l.target, playerSprite());
    EXPECT_EQ(countStatnum(118), 2) << "one limb";
    runlist_DamageSprite(s, playerSprite(), 500);
    EXPECT_EQ(l.action, 5);
    EXPECT_EQ(nCreaturesLeft, 0);
    runGameTics(4);
    EXPECT_EQ(RunChannels[3].value, 1);
    EXPECT_GE(sprites[s].statnum, kMaxStatus);
    EXPECT_GE(countStatnum(118), 30);
}

// A limb thrown from a sprite of no height starts at its z (the random number is still drawn);
// limbs stop and go at their first contact or when faded.
TEST_F(LavaTest, LimbsOfNoHeightAndTheirEnd)
{
    start();
    const int16_t from = InsertGameSprite(0, 0);
    sprites[from].x = 4000, sprites[from].y = 4000, sprites[from].z = -9000;
    const uint32_t before = randomState;
    const int32_t  limb   = BuildLavaLimb(from, 5, 0);
    ASSERT_GE(limb, 0);
    EXPECT_EQ(sprites[limb].z, -9000);
    EXPECT_NE(randomState, before);
    EXPECT_EQ(sprites[limb].picnum, (5 & 3) % 3);
    EXPECT_EQ(sprites[limb].shade, -127);
    runGameTics(80);
    EXPECT_GE(sprites[limb].statnum, kMaxStatus);
}

}  // namespace
