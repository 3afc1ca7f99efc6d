// wasp_test.cpp: wasps: the speed of the attack flight, the egg-born wasp's weaker sting,
// giving up a target that dives into water, the fall of a dead wasp (a splash and gone over
// linked water, lying on dry ground), and the pool of 100.
#include "beast_fixture.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "move.h"
#include "random.h"
#include "sectortables.h"
#include "wasp.h"

namespace {

class WaspTest : public BeastTest {
protected:
    static WaspRecord &wasp(int32_t sprite)
    {
        return WaspList[RunRecords[sprites[sprite].owner].value & 0xFFFF];
    }
};

// A wasp sent at the player hits it within a few tics; the egg-born one stings for 5, a full
// wasp for 10 (the player's health is in quarter units).
TEST_F(WaspTest, EggBornWaspStingsForFive)
{
    struct Case { int32_t mapSprite; int32_t scale, sting; };
    const Case kCases[] = {{kWaspFromEgg, 20, 5}, {-1, 50, 10}};
    for (const Case &c : kCases) {
        gameTestReset();
        start();
        const int32_t s = BuildWasp(c.mapSprite, 1024 + 600, 1024, body().z - 4096, 0, 1024);
        ASSERT_GE(s, 0);
        EXPECT_EQ(sprites[s].xscale, c.scale);
        EXPECT_EQ(sprites[s].statnum, 107);
        EXPECT_EQ(nCreaturesLeft, 1);
        WaspRecord &w = wasp(s);
        w.target      = playerSprite();
        w.action      = 1;
        w.countdown   = 200;
        w.flightSpeed = 1500;
        const int16_t before = PlayerList[0].health;
        int32_t       tics   = 0;
        while (w.action == 1 && tics < 100) runGameTics(1), tics++;
        ASSERT_EQ(w.action, 2) << "the wasp never reached the player";
        EXPECT_EQ(before - PlayerList[0].health, c.sting * 4);
        EXPECT_EQ(w.stingDamage, c.sting);
    }
}

// A hovering wasp whose wait is over dives at speed 1500: level with its target's middle it
// flies a quarter of that, 375, in its first tic of the attack.
TEST_F(WaspTest, TheAttackFlightStartsAt1500)
{
    start(gameArenaLevel(), 6000, 4000, 0);
    const SpriteRecord &p = body();
    const int32_t       h = tileSizes[p.picnum].height * p.yscale * 2;
    const int32_t       s = BuildWasp(-1, 2000, 4000, p.z - h, 0, 0);
    ASSERT_GE(s, 0);
    WaspRecord &w = wasp(s);
    w.target    = playerSprite();
    w.countdown = 1;
    runGameTics(1);
    ASSERT_EQ(w.action, 1);
    const int32_t x = sprites[s].x;
    runGameTics(1);
    EXPECT_EQ(sprites[s].x - x, 1500 / 4);
    EXPECT_EQ(sprites[s].y, 4000);
}

TEST_F(WaspTest, GivesUpTargetThatDivesIntoWater)
{
    start(gameWaterLevel(), 2048, 2048, 0);
    const int32_t s = BuildWasp(-1, 1000, 1000, -8192, 0, 0);
    WaspRecord   &w = wasp(s);
    w.target = playerSprite();
    w.action = 1;
    w.countdown = 500;
    runGameTics(1);
    EXPECT_EQ(w.target, playerSprite());
    ChangeSpriteSectorChecked(playerSprite(), 1);
    body().x = 6000;
    runGameTics(1);
    EXPECT_EQ(w.target, -1);
    EXPECT_EQ(w.action, 0);
}

// A dead wasp falls to its sector's floor; over linked water it splashes and vanishes, on
// dry ground it lies in its last action. Its main-list record goes either way.
TEST_F(WaspTest, DeadWaspFallsAndLies)
{
    for (bool overWater : {false, true}) {
        gameTestReset();
        start(gameLinkedWaterLevel(), 2048, 2048, 0);
        if (!overWater) SectBelow[0] = -1;
        const int32_t s = BuildWasp(-1, 3000, 3000, -16000, 0, 0);
        runlist_DamageSprite(s, playerSprite(), 200);
        WaspRecord &w = wasp(s);
        EXPECT_EQ(w.health, 0);
        EXPECT_EQ(w.action, 4);
        EXPECT_EQ(sprites[s].flags, 0);
        EXPECT_EQ(nCreaturesLeft, 0);
        runGameTics(40);
        EXPECT_EQ(w.action, 6) << overWater;
        EXPECT_EQ(sprites[s].z, sectors[0].floorz);
        EXPECT_EQ((sprites[s].flags & 0x8000) != 0, overWater);
        EXPECT_LT(RunRecords[w.mainRecord].value, 0);
        // Dead: no more damage, no second count.
        runlist_DamageSprite(s, playerSprite(), 200);
        EXPECT_EQ(nCreaturesLeft, 0);
    }
}

// A hurt wasp peels away (half a turn or more) and climbs; it never targets the shooter.
TEST_F(WaspTest, HurtWaspPeelsAway)
{
    start();
    const int32_t s = BuildWasp(-1, 5000, 5000, -8192, 0, 0);
    WaspRecord   &w = wasp(s);
    runlist_DamageSprite(s, playerSprite(), 10);
    EXPECT_EQ(w.health, 760);
    EXPECT_EQ(w.action, 1);
    EXPECT_EQ(w.flightSpeed, 3000);
    EXPECT_GE(AngleDistance(0, sprites[s].ang), 256);
    EXPECT_LE(sprites[s].zvel, -20);
    EXPECT_EQ(w.target, -1);
}

TEST_F(WaspTest, PoolOfAHundred)
{
    start();
    for (int32_t i = 0; i < kMaxWasps; i++) ASSERT_GE(BuildWasp(-1, 2000 + i * 40, 6000, -8192, 0, 0), 0) << i;
    EXPECT_EQ(WaspCount(), kMaxWasps);
    EXPECT_EQ(BuildWasp(-1, 2000, 7000, -8192, 0, 0), -1);
    EXPECT_EQ(nCreaturesLeft, kMaxWasps);
}

}  // namespace
