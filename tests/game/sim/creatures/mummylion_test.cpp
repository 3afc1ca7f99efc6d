// mummylion_test.cpp: a mummy's cast raises the dead mummies near it; the lion vanishes and
// runs unseen at four times its speed until it bumps its target, leaps with its lift, clings
// to walls it leaps at, and its corpse goes while a mummy's stays.
#include <cstdlib>

#include "creature_fixture.h"
#include "engine.h"
#include "lion.h"
#include "mummy.h"

namespace {

class MummyLionTest : public CreatureTest {
protected:
    static MummyRecord  &mummy(int32_t v) { return MummyList[v & 0xFFFF]; }
    static LionRecord   &lion(int32_t v) { return LionList[v & 0xFFFF]; }
    static SpriteRecord &body(int32_t sprite) { return sprites[sprite]; }
};

TEST_F(MummyLionTest, ACastRaisesTheDeadNearbyWith300Health)
{
    // The cast's first frame is its event (the mummy reads the frame it shows).
    start(gameArenaLevel(), 7000, 7000, 0, events({{10, 24, 0, 0x80}}));
    const int32_t caster = BuildMummy(-1, 1000, 6000, 0, 0, 0);
    const int32_t near   = BuildMummy(-1, 3000, 6000, 0, 0, 0);
    const int32_t far    = BuildMummy(-1, 6500, 6000, 0, 0, 0);
    for (const int32_t v : {near, far}) {
        runlist_DamageSprite(mummy(v).sprite, player(), 1000);
        EXPECT_EQ(mummy(v).action, 4);
        tick(v, 4);
        EXPECT_EQ(mummy(v).action, 5);
    }
    EXPECT_EQ(nCreaturesLeft, 1);
    tick(near, 50);
    EXPECT_EQ(mummy(near).action, 5) << "a corpse lies where it fell";

    mummy(caster).action = 3;
    mummy(caster).frame = 0;
    mummy(caster).target = int16_t(player());
    tick(caster);
    EXPECT_EQ(mummy(near).action, 6);
    EXPECT_EQ(body(mummy(near).sprite).flags, 0);
    EXPECT_EQ(mummy(far).action, 5) << "5376 or more away in x stays dead";
    tick(near, 4);
    EXPECT_EQ(mummy(near).action, 0);
    EXPECT_EQ(mummy(near).health, 300);
    EXPECT_EQ(mummy(near).target, -1);
    EXPECT_EQ(body(mummy(near).sprite).flags, 0x0101);
    EXPECT_EQ(nCreaturesLeft, 2);
}

TEST_F(MummyLionTest, WakeMummiesLoopsOnlyOverRecordsInUse)
{
    start(gameArenaLevel(), 7000, 7000, 0);
    const int32_t caster = BuildMummy(-1, 1000, 6000, 0, 0, 0);
    // A record past the pool's count that looks like a corpse is not one.
    MummyList[5] = MummyRecord{0, 0, 5, int16_t(mummy(caster).sprite), -1, 5, 0, -1};
    WakeMummies(caster & 0xFFFF);
    EXPECT_EQ(MummyList[5].action, 5);
    mummyPool.next = 30000;   // a counter far past its pool
    WakeMummies(caster & 0xFFFF);
    EXPECT_EQ(MummyList[5].action, 6) << "the loop stops at the pool's size, and record 5 is inside it";
}

TEST_F(MummyLionTest, AWalkingMummyWhoseTargetDiedWalksOnWithoutCasting)
{
    start(gameArenaLevel(), 7000, 6000, 0);
    const int32_t v = BuildMummy(-1, 1000, 6000, 0, 0, 0);
    for (int32_t i = 0; i < 40 && mummy(v).action != 1; i++) tick(v);
    ASSERT_EQ(mummy(v).action, 1);
    body(player()).flags &= ~0x0101;
    tick(v, 200);
    EXPECT_EQ(mummy(v).target, -1);
    EXPECT_EQ(mummy(v).action, 1);
}

TEST_F(MummyLionTest, TheVanishedLionRunsAtFourTimesItsSpeedAndReappearsOnBumpingItsTarget)
{
    start(gameArenaLevel(), 7000, 1000, 0);
    const int32_t v      = BuildLion(-1, 2000, 6000, 0, 0, 0);
    const int16_t target = dummyTarget(3600, 7600, 0, 150);
    LionRecord   &l      = lion(v);
    SpriteRecord &s      = body(l.sprite);
    // Hurt often enough while running, it vanishes (health / 4 below a random byte, then a 0 bit).
    l.health = 400;
    for (int32_t i = 0; i < 100 && l.action != 8; i++) {
        l.action = 2;
        s.flags = 0x0101;
        runlist_DamageSprite(l.sprite, target, 1);
    }
    ASSERT_EQ(l.action, 8);
    EXPECT_EQ(l.target, target);
    EXPECT_EQ(s.flags & 0x0101, 0);
    tick(v, 4);
    EXPECT_EQ(l.action, 2);
    EXPECT_TRUE(s.flags & 0x8000);

    // On its phase it aims at the target (45 degrees) at twice the full velocity.
    const int32_t c = sineTable[(256 + 512) & 2047];
    nGameTicCount = (v & 0xFFFF) & 31;
    s.x = 2000, s.y = 6000;
    tick(v);
    EXPECT_EQ(s.ang, 256);
    EXPECT_EQ(s.xvel, 2 * c);
    EXPECT_EQ(s.xvel, 4 * (c >> 1) + 2);
    int32_t tics = 0;
    while (l.action == 2 && tics < 60) tick(v), tics++;
    EXPECT_EQ(l.action, 9);
    EXPECT_FALSE(s.flags & 0x8000);
    EXPECT_EQ(s.xvel, 0);
    tick(v, 4);
    EXPECT_EQ(l.action, 2);
    EXPECT_EQ(s.flags & 0x0101, 0x0101);

    // Seen, it runs at half the full velocity; unseen along an axis it does not wrap backwards.
    nGameTicCount = (v & 0xFFFF) & 31;
    tick(v);
    EXPECT_EQ(s.xvel, sineTable[((s.ang & ~7) + 512) & 2047] >> 1);
    s.flags |= 0x8000;
    sprites[target].x = 7000, sprites[target].y = s.y;
    s.xvel = s.yvel = 0;
    nGameTicCount = (v & 0xFFFF) & 31;
    tick(v);
    EXPECT_EQ(s.ang, 0);
    EXPECT_EQ(s.xvel, 32767);
}

TEST_F(MummyLionTest, ALeapingLionClingsToAWallThenLeapsAgain)
{
    start(gameArenaLevel(), 1000, 1000, 0);
    const int32_t v = BuildLion(-1, 7700, 6000, -3000, 0, 0);
    LionRecord   &l = lion(v);
    SpriteRecord &s = body(l.sprite);
    l.action = 6;
    s.z = -3000;
    s.ang = 0;
    s.xvel = 14000;
    s.zvel = -200;
    int32_t tics = 0;
    while (l.action == 6 && tics < 10) tick(v), tics++;
    ASSERT_EQ(l.action, 7);
    EXPECT_EQ(s.ang, 0) << "facing the east wall it clings to";
    EXPECT_LE(l.countdown, 15);
    const int32_t zvel = s.zvel, hold = l.countdown;
    for (int32_t i = 0; i < (hold > 1 ? hold - 1 : 0); i++) {
        tick(v);
        EXPECT_LE(s.zvel, zvel) << "no gravity while clinging";
    }
    EXPECT_EQ(l.action, 7);
    tick(v);
    EXPECT_EQ(l.action, 6);
    EXPECT_EQ(s.zvel, -1000);
}

// A leap lifts the lion by 4000 from its crouch and by 1000 off a wall it clung to.
TEST_F(MummyLionTest, ALeapStartsWithItsLift)
{
    start(gameArenaLevel(), 1000, 1000, 0);
    struct Case {
        int16_t action;
        int32_t lift;
    };
    for (const Case c : {Case{5, 4000}, Case{7, 1000}}) {
        SCOPED_TRACE(testing::Message() << "from action " << c.action);
        const int32_t v = BuildLion(-1, 4000, 4000, 0, 0, 0);
        lion(v).action = c.action, lion(v).frame = 0, lion(v).countdown = 1;
        tick(v);
        EXPECT_EQ(lion(v).action, 6);
        EXPECT_EQ(body(lion(v).sprite).zvel, -c.lift);
    }
}

TEST_F(MummyLionTest, LionCorpsesGoAtTheEndOfTheirDyingSequence)
{
    start(gameArenaLevel(), 7000, 7000, 0);
    for (const bool blast : {false, true}) {
        const int32_t v = BuildLion(-1, 2000, 6000, 0, 0, 0);
        const int32_t main = mainRecordOf(v);
        if (blast) runlist_RadialDamage(dummyTarget(2100, 6000, 0, 200), 3000, 40);
        else runlist_DamageSprite(lion(v).sprite, player(), 1000);
        EXPECT_EQ(lion(v).action, blast ? 11 : 10);
        tick(v, 3);
        EXPECT_EQ(body(lion(v).sprite).flags, 0);
        tick(v);
        EXPECT_EQ(body(lion(v).sprite).flags, 0x8000);
        EXPECT_LT(RunRecords[main].value, -1) << "flagged dead";
        runlist_SweepDead();
    }
}

}  // namespace
