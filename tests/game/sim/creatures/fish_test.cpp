// fish_test.cpp: the fish keeps to its water, turns about when it sees nobody, dies into three
// limbs (while limbs are left), and its limbs fall, sink and go.
#include "creature_fixture.h"
#include "fish.h"
#include "random.h"
#include "sectortables.h"

namespace {

// Each helper takes the value a Build call returns and uses its low 16 bits as the index into
// FishList, so callers can pass that value unmasked.
class FishTest : public CreatureTest {
protected:
    static FishRecord   &rec(int32_t v) { return FishList[v & 0xFFFF]; }
    static SpriteRecord &spr(int32_t v) { return sprites[rec(v).sprite]; }
    // Defaults place the fish at x 10000, y 2000, z 4000. The tests below use that spot for kills,
    // and the radial blast at x 10100 relies on it.
    static int32_t       build(int32_t x = 10000, int32_t y = 2000, int32_t z = 4000)
    {
        return BuildFish(-1, x, y, z, 1, 0);
    }
};

TEST_F(FishTest, AMoveIntoDrySectorIsUndone)
{
    start(gameCreatureLevel(), 1000, 7000, 0);
    ASSERT_TRUE(SectFlag[1] & kSectUnderwater);
    // The fish starts at x 8300, heading at angle 1024 with negative xvel. The test expects that
    // tic's move to leave the water, so the move is undone.
    const int32_t v = build(8300, 2000, -1000);
    rec(v).countdown = 100;
    spr(v).ang = 1024;
    spr(v).xvel = -2048;
    tick(v);
    EXPECT_EQ(spr(v).sectnum, 1);
    EXPECT_EQ(spr(v).x, 8300);
    EXPECT_EQ(spr(v).y, 2000);
    EXPECT_EQ(spr(v).z, -1000);
    EXPECT_EQ(rec(v).action, 0);
    // The angle is masked to 0..2047 relative to the old heading, so a fish now facing 0 reads
    // 1024. The accepted turn of 769..1280 lies around a half circle.
    const int32_t turn = (spr(v).ang - 1024) & 2047;
    EXPECT_GE(turn, 769);
    EXPECT_LE(turn, 1280);
    // The same swim inside the water is kept.
    spr(v).ang = 0;
    spr(v).xvel = 2048;
    rec(v).countdown = 100;
    tick(v);
    // With xvel 2048 for one tic, the test expects x to grow by 512, which is half of 1024.
    EXPECT_EQ(spr(v).x, 8300 + 1024 / 2) << "half speed under water";
}

TEST_F(FishTest, SeeingNobodyItTurnsEveryTicOnceItsCountdownRanOut)
{
    // The test name says the fish sees nobody, so its angle can change only by the turn that comes
    // after the countdown.
    start(gameCreatureLevel(), 0, 0, -1);
    const int32_t v = build(10240, 2048, 4000);
    // After 59 tics the angle is still 0, so the countdown has not run out. From the next tic on,
    // every tic turns the fish, with the countdown at 0 or below.
    tick(v, 59);
    EXPECT_EQ(spr(v).ang, 0);
    for (int32_t i = 0; i < 5; i++) {
        const int32_t before = spr(v).ang;
        tick(v);
        EXPECT_NE(spr(v).ang, before) << i;
        EXPECT_LE(rec(v).countdown, 0);
    }
}

TEST_F(FishTest, SeesAPlayerAndChases)
{
    start(gameCreatureLevel(), 7000, 2000, 0);
    const int32_t v = build(9000, 2000, -2000);
    // Within 60 tics a visible player switches the fish to action 2 with the player as its target
    // and a countdown of at least 90.
    tick(v, 60);
    EXPECT_EQ(rec(v).action, 2);
    EXPECT_EQ(rec(v).target, player());
    EXPECT_GE(rec(v).countdown, 90);
}

TEST_F(FishTest, ABitingFishStrikesOnTouchingAndThenOnlyOnFrameZero)
{
    start(gameCreatureLevel(), 1000, 7000, 0);
    const int16_t swimmer = dummyTarget(9900, 2000, 1, 100);   // a player's statnum
    const int32_t v = build(9000, 2000, 6000);
    rec(v).action = 2;
    rec(v).target = swimmer;
    rec(v).countdown = 200;
    int32_t bites = 0, fromChase = 0;
    for (int32_t i = 0; i < 40; i++) {
        const int32_t before = damageLogged(swimmer), action = rec(v).action;
        tick(v);
        if (damageLogged(swimmer) == before) continue;
        // Each bite does 8 damage and leaves the fish in action 3.
        EXPECT_EQ(damageLogged(swimmer) - before, 8) << "tic " << i;
        EXPECT_EQ(rec(v).action, 3);
        // A bite comes from the chase's first touch, or on frame 0 of the bite.
        EXPECT_TRUE(action == 2 || rec(v).frame == 0) << "tic " << i << " frame " << rec(v).frame;
        fromChase += action == 2;
        bites++;
    }
    EXPECT_GE(fromChase, 1);
    // Forty tics must hold at least 3 bites and at most 20, so bites neither stall nor come every
    // tic.
    EXPECT_GE(bites, 3);
    EXPECT_LE(bites, 20);
}

TEST_F(FishTest, AHitKillLeavesThreeLimbsABlastKillPlaysItsSequence)
{
    start(gameCreatureLevel(), 1000, 7000, 0);
    const int32_t v = build();
    const int32_t body = rec(v).sprite;
    const int16_t before = nCreaturesLeft;
    // A 100-point hit with no source kills outright. The body sprite is freed at once, and three
    // limbs appear with statnum 99.
    runlist_DamageSprite(body, -1, 100);
    EXPECT_EQ(nCreaturesLeft, before - 1);
    EXPECT_EQ(sprites[body].statnum, kFreeStatus);
    const std::vector<int32_t> limbs = spritesOfStatus(99);
    ASSERT_EQ(limbs.size(), 3u);
    for (int32_t i = 0; i < 3; i++) {
        const FishLimbRecord &l = FishLimbs[runlist_ObjectOfSprite(limbs[size_t(i)])];
        EXPECT_EQ(l.seqOffset - 40, sprites[limbs[size_t(i)]].picnum);
        // A zvel below -1023 means each limb is thrown upward.
        EXPECT_LT(sprites[limbs[size_t(i)]].zvel, -1023);
    }
    runlist_SweepDead();
    EXPECT_LT(mainRecordOf(v), 0);

    // Limbs fall, sink into the floor and go.
    runGameTics(400);
    EXPECT_TRUE(spritesOfStatus(99).empty());

    const int32_t w = build();
    const int16_t bomb = dummyTarget(10100, 2000, 1, 200);
    sprites[bomb].z = 4000;
    runlist_RadialDamage(bomb, 1000, 60);
    EXPECT_EQ(rec(w).action, 9);
    EXPECT_EQ(rec(w).health, 0);
    EXPECT_TRUE(spritesOfStatus(99).empty());
    const int32_t wbody = rec(w).sprite;
    tick(w, 3);
    EXPECT_EQ(sprites[wbody].statnum, 103);
    tick(w);
    EXPECT_EQ(sprites[wbody].statnum, kFreeStatus);
}

TEST_F(FishTest, The129thLimbIsNotMade)
{
    start(gameCreatureLevel(), 1000, 7000, 0);
    // Forty-three hit kills would want 129 limbs, but the limb pool stops at 128. Fish are laid
    // out 10 to a row, 300 apart in x and 700 apart in y.
    for (int32_t i = 0; i < 43; i++) {
        const int32_t v = build(9000 + (i % 10) * 300, 500 + (i / 10) * 700);
        ASSERT_GE(v, 0);
        runlist_DamageSprite(rec(v).sprite, -1, 100);
    }
    EXPECT_EQ(spritesOfStatus(99).size(), 128u);
    EXPECT_EQ(nFishLimbFree, 0);
    EXPECT_EQ(nCreaturesLeft, 0);
}

TEST_F(FishTest, ALimbSequenceWithoutFramesStartsAtZeroAfterTheSameDraws)
{
    SeqSetOptions seqs;
    // Sequence 41 of the fish group is given zero frames, which tests the limb's start frame when
    // there is nothing to pick from.
    seqs.sequenceFrames[{kSeqFish, 41}] = 0;
    start(gameCreatureLevel(), 1000, 7000, 0, seqs);
    const int32_t v = build();
    // The state is saved, 21 bits are drawn to learn the state that should follow, and then the
    // state is restored. BuildFishLimb must advance the generator exactly as far.
    const uint32_t state = randomState;
    RandomBits(21);   // the two velocities, the lift and the frame
    const uint32_t expected = randomState;
    randomState = state;
    const int32_t limb = BuildFishLimb(v & 0xFFFF, 1);
    ASSERT_GE(limb, 0);
    EXPECT_EQ(randomState, expected);
    EXPECT_EQ(FishLimbs[limb & 0xFFFF].frame, 0);
    tick(limb, 3);
    EXPECT_EQ(FishLimbs[limb & 0xFFFF].frame, 0);
}

}  // namespace
