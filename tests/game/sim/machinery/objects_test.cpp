// objects_test.cpp: breakable objects on the world-objects level: a firepot hit for 120
// explodes on the tic its random count-down gives and sets off its neighbour; above level 20
// it comes back home; a fragile object bursts at once into sparks; pairs go together and
// ignore weak blasts; drums take nothing; the object table's limit is fatal.
#include <vector>

#include "bullet.h"
#include "energy.h"
#include "game_fixture.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "levelload.h"
#include "objects.h"
#include "random.h"
#include "runlist.h"
#include "sequence.h"
#include "sprite.h"
#include "startup.h"

namespace {

class ObjectTest : public GameTest {
protected:
    GameLevelFolder folder;

    void load(int32_t level = 1)
    {
        writeGameLevel(folder.dir(), level, gameWorldObjectsLevel());
        ASSERT_EQ(LoadLevel(level), 1);
    }
    // The value RandomBits(n) will give next, leaving the generator as it is.
    static int32_t peekBits(int32_t n)
    {
        const uint32_t state = randomState;
        const int32_t  v     = RandomBits(n);
        randomState          = state;
        return v;
    }
    static bool inUse(int32_t sprite) { return sprite >= 0 && sprites[sprite].statnum < kMaxStatus; }
    static int32_t countSprites(int16_t statnum, int16_t picnum)
    {
        int32_t n = 0;
        for (int32_t i = statusSpriteHead[statnum]; i >= 0; i = statusSpriteNext[i]) n += sprites[i].picnum == picnum;
        return n;
    }
};

TEST_F(ObjectTest, MapObjectsAreBuilt)
{
    load();
    ASSERT_EQ(nObjectCount, 5);
    const int16_t kStats[] = {141, 141, 152, 152, 97};
    for (int32_t i = 0; i < 5; i++) {
        const ObjectRecord &o = ObjectList[i];
        const SpriteRecord &s = sprites[o.sprite];
        EXPECT_EQ(s.statnum, kStats[i]) << i;
        EXPECT_EQ(s.flags & 0x101, 0x101) << i;
        EXPECT_EQ(o.health, kStats[i] == 97 ? 4 : 120) << i;
        EXPECT_EQ(RunRecords[s.owner].value, kRunKindObject << 16 | i);
        EXPECT_EQ(RunRecords[o.mainRecord].value, kRunKindObject << 16 | i);
        EXPECT_EQ(s.tag, RunRecords[s.owner].prev + 1) << "the chain's head";
    }
    // Firepots keep a hidden home sprite where they stood.
    ASSERT_GE(ObjectList[0].link, 0);
    EXPECT_EQ(sprites[ObjectList[0].link].x, 1000);
    EXPECT_EQ(sprites[ObjectList[0].link].flags, 0x8000);
    // The pair found each other.
    EXPECT_EQ(ObjectList[2].link, 3);
    EXPECT_EQ(ObjectList[3].link, 2);
    EXPECT_EQ(ObjectList[4].link, -1);
}

TEST_F(ObjectTest, PairingIsMutualAndFirstComeFirstServed)
{
    load();
    const int32_t a = BuildObject(InsertGameSprite(0, 0), kObjectPair, 4) & 0xFFFF;
    const int32_t b = BuildObject(InsertGameSprite(0, 0), kObjectPair, 0) & 0xFFFF;
    const int32_t c = BuildObject(InsertGameSprite(0, 0), kObjectPair, 8) & 0xFFFF;
    LinkObjectPairs();
    EXPECT_EQ(ObjectList[2].link, 3);
    EXPECT_EQ(ObjectList[3].link, 2);
    EXPECT_EQ(ObjectList[a].link, -1) << "a third of key 4 finds no free partner";
    EXPECT_EQ(ObjectList[b].link, -1) << "key 0 pairs with nothing";
    EXPECT_EQ(ObjectList[c].link, -1);
}

TEST_F(ObjectTest, FirepotExplodesOnItsTicAndSetsOffItsNeighbour)
{
    load();
    const int32_t pot = ObjectList[0].sprite, other = ObjectList[1].sprite;
    const int32_t wait = peekBits(3) + 1;   // health becomes NOT RandomBits(3): -1..-8
    runlist_DamageSprite(pot, -1, 120);
    EXPECT_EQ(ObjectList[0].health, -wait);
    for (int32_t tic = 1; tic < wait; tic++) {
        runGameTics(1);
        ASSERT_TRUE(inUse(pot)) << "tic " << tic;
    }
    runGameTics(1);
    EXPECT_EQ(ObjectList[0].sprite, -1) << "exploded at tic " << wait;
    EXPECT_NE(sprites[pot].statnum, 141);
    EXPECT_LT(RunRecords[ObjectList[0].mainRecord].value, 0);
    // The blast of 200 reached the pot 400 units away: it counts down in turn.
    EXPECT_LT(ObjectList[1].health, 0);
    runGameTics(16);   // a blast's count-down is NOT RandomBits(4): 1 to 16 tics
    EXPECT_EQ(ObjectList[1].sprite, -1);
    EXPECT_NE(sprites[other].statnum, 141);
}

TEST_F(ObjectTest, FirepotComesBackAboveLevel20)
{
    load(21);
    const int32_t pot = ObjectList[0].sprite;
    sprites[pot].x += 100;
    runlist_DamageSprite(pot, -1, 120);
    runGameTics(8);
    ASSERT_TRUE(inUse(pot));
    EXPECT_EQ(ObjectList[0].health, 120);
    EXPECT_EQ(sprites[pot].x, 1000) << "back at its home";
    EXPECT_EQ(sprites[pot].y, 7000);
    EXPECT_NE(sprites[pot].flags & 0x8000, 0) << "hidden until it regenerates";
    EXPECT_GE(RunRecords[ObjectList[0].mainRecord].value, 0);
}

TEST_F(ObjectTest, FragileObjectBurstsAtOnce)
{
    load();
    const int32_t glass = ObjectList[4].sprite;
    const int32_t z     = sprites[glass].z;
    runlist_DamageSprite(glass, -1, 1);   // 4 quarter units, its whole health
    EXPECT_TRUE(inUse(glass));
    EXPECT_EQ(sprites[glass].statnum, 97);
    EXPECT_EQ(sprites[glass].flags, 0x8000);
    EXPECT_LE(sprites[glass].z, z);
    EXPECT_EQ(countSprites(0, 985), 30);
    // Nothing more happens to it.
    runlist_DamageSprite(glass, -1, 10);
    EXPECT_EQ(countSprites(0, 985), 30);
    // The sparks fall, shrink and go.
    runGameTics(40);
    EXPECT_EQ(countSprites(0, 985), 0);
}

TEST_F(ObjectTest, PairsGoTogetherButIgnoreWeakBlasts)
{
    load();
    const int32_t a = ObjectList[2].sprite, b = ObjectList[3].sprite;
    const int16_t bomb = InsertGameSprite(0, 0);
    sprites[bomb].x = 11200, sprites[bomb].y = 7000, sprites[bomb].z = 0;
    nRadialBullet = -1;
    runlist_RadialDamage(bomb, 200, 20);
    EXPECT_EQ(ObjectList[2].health, 120) << "a blast of no bullet type passes a pair by";
    EXPECT_EQ(ObjectList[3].health, 120);
    nRadialBullet = 1;
    runlist_RadialDamage(bomb, 200, 20);
    EXPECT_EQ(ObjectList[2].health, -1);
    EXPECT_EQ(ObjectList[3].health, -1);
    runGameTics(1);
    // Both went on the same tic (their sprite numbers may already serve the debris).
    EXPECT_EQ(ObjectList[2].sprite, -1);
    EXPECT_EQ(ObjectList[3].sprite, -1);
    EXPECT_TRUE(sprites[a].statnum != 152 && sprites[b].statnum != 152);
    nRadialBullet = -1;
}

TEST_F(ObjectTest, GrenadeBlastsBreakPairs)
{
    load();
    const int16_t grenade = InsertGameSprite(0, 201);
    sprites[grenade].x = 11000, sprites[grenade].y = 7100, sprites[grenade].z = 0;
    nRadialBullet = -1;
    runlist_RadialDamage(grenade, 200, 20);
    EXPECT_EQ(ObjectList[2].health, -1);
    EXPECT_EQ(ObjectList[3].health, -1) << "the partner goes with it";
}

TEST_F(ObjectTest, DrumsTakeNothing)
{
    load();
    const int16_t s    = InsertGameSprite(0, 0);
    const int32_t drum = BuildObject(s, kObjectDrum, 0) & 0xFFFF;
    EXPECT_EQ(sprites[s].statnum, 98);
    const uint32_t state = randomState;
    runlist_DamageSprite(s, -1, 500);
    EXPECT_EQ(ObjectList[drum].health, 120);
    EXPECT_NE(randomState, state) << "the drum's pitch is drawn";
    const int16_t bomb = InsertGameSprite(0, 0);
    sprites[bomb].x = sprites[s].x, sprites[bomb].y = sprites[s].y;
    runlist_RadialDamage(bomb, 200, 20);
    EXPECT_EQ(ObjectList[drum].health, 120);
}

TEST_F(ObjectTest, FirepotStartFrame)
{
    load();
    // "firepot" sequences of 1 and of 5 frames: the start frame is drawn from 4 bits either way.
    ResetSequences();
    SeqBaseOfGroup[46] = 0;
    nSeqTotal          = 1;
    SeqFirstFrame[0] = 0, SeqFrameCount[0] = 1;
    nFrameTotal = 5;
    uint32_t state = randomState;
    int32_t  o     = BuildObject(InsertGameSprite(0, 0), kObjectFirepot, 0) & 0xFFFF;
    EXPECT_EQ(ObjectList[o].frame, 0);
    EXPECT_NE(randomState, state);
    SeqFrameCount[0] = 5;
    const int32_t bits = peekBits(4);
    o                  = BuildObject(InsertGameSprite(0, 0), kObjectFirepot, 0) & 0xFFFF;
    EXPECT_EQ(ObjectList[o].frame, bits % 4);
    (void)state;
    ResetSequences();
}

using ObjectDeathTest = ObjectTest;
TEST_F(ObjectDeathTest, TooManyObjects)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    load();
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i <= kMaxObjects; i++) BuildObject(InsertGameSprite(0, 0), kObjectFragile, 0);
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many objects!");
}

}  // namespace
