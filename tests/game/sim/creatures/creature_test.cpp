// creature_test.cpp: the conventions every creature shares (pools, builders from map sprites
// and positions, the map dispatcher, death counted once, a target's death) and the anubis,
// in the kit's arena with the player in sight.
#include <cstdlib>

#include "anubis.h"
#include "creature_fixture.h"
#include "fish.h"
#include "lion.h"
#include "maptags.h"
#include "mummy.h"
#include "scorp.h"
#include "setcreature.h"
#include "spider.h"

namespace {

// Tests the rules all creature kinds share (record pools, builders, the map-sprite dispatcher,
// level reset) and then the anubis's behaviour in the arena. A builder returns its run kind in the
// high 16 bits and the record index in the low 16 bits, or -1 when it builds nothing. AnubisTest's
// rec and spr helpers use that value to reach the AnubisList record and its sprite. Each test
// starts a fresh level first. It then ticks a creature by its value or damages it through the
// runlist calls, and checks record fields, sprite fields and nCreaturesLeft.
class AnubisTest : public CreatureTest {
protected:
    // The arena's plain sprites stand at y 2048 and 4096; the tests walk along y 6000.
    void startArena(const SeqSetOptions &seqs = {}) { start(gameArenaLevel(), 7000, 6000, 0, seqs); }
    static int32_t build(int32_t x, int32_t y, int32_t angle = 0, int32_t drummer = 0)
    {
        return BuildAnubis(-1, x, y, 0, 0, angle, drummer);
    }
    static AnubisRecord &rec(int32_t value) { return AnubisList[value & 0xFFFF]; }
    static SpriteRecord &spr(int32_t value) { return sprites[rec(value).sprite]; }
};

TEST_F(AnubisTest, PoolOf80CountsDownAndRefusesThe81st)
{
    startArena();
    const int16_t before = nCreaturesLeft;
    // Records are handed out from the top, so build i gets index 79 - i. The first returns
    // kRunKindAnubis << 16 | 79 and the eightieth returns index 0. Positions run 40 to a row, 150
    // units apart, with rows 300 apart.
    for (int32_t i = 0; i < kMaxAnubis; i++) {
        const int32_t v = build(1000 + (i % 40) * 150, 1000 + (i / 40) * 300);
        ASSERT_EQ(v, kRunKindAnubis << 16 | (kMaxAnubis - 1 - i)) << i;
    }
    EXPECT_EQ(nCreaturesLeft, before + kMaxAnubis);
    const int32_t spritesBefore = spriteCount;
    // A build refused for lack of records takes no sprite and adds no creature, as the following
    // checks confirm.
    EXPECT_EQ(build(3000, 3000), -1);
    EXPECT_EQ(build(3000, 3000), -1);
    EXPECT_EQ(nCreaturesLeft, before + kMaxAnubis);
    EXPECT_EQ(spriteCount, spritesBefore);
    // Far past the end the counter still names no record.
    for (int32_t i = 0; i < 40000; i++) ASSERT_EQ(build(3000, 3000), -1);
    // After all the failed builds the pool still reports exactly 80 used and no room.
    EXPECT_FALSE(CreaturePoolHasRoom(anubisPool));
    EXPECT_EQ(CreaturePoolUsed(anubisPool), kMaxAnubis);
}

TEST_F(AnubisTest, NoFreeSpriteBuildsNothingAndKeepsTheRecord)
{
    startArena();
    // Inserts sprites until InsertGameSprite returns a negative value, so no sprite slot is left
    // for the builder.
    while (InsertGameSprite(0, 300) >= 0) {
    }
    const int16_t before = nCreaturesLeft;
    EXPECT_EQ(build(3000, 3000), -1);
    EXPECT_EQ(nCreaturesLeft, before);
    // The counter still stands at kMaxAnubis, so a build that fails for lack of a sprite takes no
    // record.
    EXPECT_EQ(anubisPool.next, kMaxAnubis);
}

TEST_F(AnubisTest, BuilderFillsSpriteRecordAndRuns)
{
    startArena();
    const int32_t v = build(2000, 6000, 300);
    const AnubisRecord &a = rec(v);
    const SpriteRecord &s = spr(v);
    EXPECT_EQ(s.statnum, 101);
    EXPECT_EQ(s.flags, 0x0101);
    EXPECT_EQ(s.shade, -12);
    EXPECT_EQ(s.clipdist, 60);
    EXPECT_EQ(s.xscale, 40);
    EXPECT_EQ(s.ang, 300);
    EXPECT_EQ(s.extra, -1);
    EXPECT_EQ(a.health, 540);
    EXPECT_EQ(a.target, -1);
    EXPECT_EQ(a.action, 0);
    // The sprite's chain holds the creature's record, and so does the main list.
    EXPECT_EQ(RunRecords[s.owner].value, v);
    EXPECT_EQ(RunRecords[s.tag - 1].next, s.owner);
    EXPECT_GE(mainRecordOf(v), 0);
}

TEST_F(AnubisTest, DrummersCycleThroughTheirPoses)
{
    startArena();
    std::vector<int32_t> actions;
    // A drummer argument with a nonzero low byte gives poses 7, 8, 9, 10, then wraps to 6. So the
    // fifth and later drummers continue the cycle from where the last one left it.
    for (int32_t i = 0; i < 7; i++) actions.push_back(rec(build(1000 + i * 300, 6000, 0, 0x100 | 1)).action);
    EXPECT_EQ(actions, (std::vector<int32_t>{7, 8, 9, 10, 6, 7, 8}));
    // A value whose low byte is 0 is no drummer.
    EXPECT_EQ(rec(build(5000, 6000, 0, 0x100)).action, 0);
}

TEST_F(AnubisTest, SeesThePlayerOnItsPhaseAndWalks64UnitsATic)
{
    startArena();
    const int32_t v = build(1000, 6000);
    const int32_t index = v & 0xFFFF;   // 79: its phase is tic 15 of every 32
    int32_t tic = 0;
    // Ticks until the anubis leaves action 0, for at most 40 tics. The loop increments tic after
    // the changing tick, so tic - 1 is the tic it changed on: 15 for index 79, since 79 & 31 is
    // 15.
    for (; tic < 40 && rec(v).action == 0; tic++) tick(v);
    EXPECT_EQ(tic - 1, (index ^ 0) & 31) << "found on the tic whose count matches its index's low bits";
    EXPECT_EQ(rec(v).action, 1);
    EXPECT_EQ(rec(v).target, player());
    EXPECT_EQ(spr(v).ang, 0);
    EXPECT_EQ(spr(v).xvel, 4096);
    int32_t walked = 0;
    // Only tics that begin and end in action 1 with xvel 4096 are counted. Turns and other actions
    // are skipped, and up to 200 tics are allowed to collect 20 walking tics.
    for (int32_t i = 0; i < 200 && walked < 20; i++) {
        const int32_t x = spr(v).x, a = rec(v).action;
        tick(v);
        if (a == 1 && rec(v).action == 1 && spr(v).xvel == 4096) {
            ASSERT_EQ(spr(v).x - x, 64) << "tic " << i;
            ASSERT_EQ(spr(v).y, 6000);
            walked++;
        }
    }
    EXPECT_EQ(walked, 20);
}

TEST_F(AnubisTest, MeleeOnEventFrameTakes28QuarterUnits)
{
    // Frame 1 of the melee sequence is the strike.
    startArena(events({{17, 16, 1, 0x80}}));
    // The target stands 100 units ahead on the same line, within melee reach of the anubis at
    // 2900.
    const int16_t target = dummyTarget(3000, 6000, 0, 100);
    const int32_t v = build(2900, 6000);
    rec(v).target = target;
    rec(v).action = 2;
    tick(v);   // frame 0 -> 1: the strike
    EXPECT_EQ(damageLogged(target), 28);
    tick(v, 3);   // frames 2, 3, 0: no strike
    EXPECT_EQ(damageLogged(target), 28);
    tick(v);
    // The second strike comes four ticks after the first, once per pass through the four frames,
    // giving 2 × 28.
    EXPECT_EQ(damageLogged(target), 56);
    // Out of reach the anubis walks again.
    sprites[target].x = 5000;
    tick(v);
    EXPECT_EQ(rec(v).action, 1);
}

TEST_F(AnubisTest, HitAndBlastKillsPlayTheirSequences)
{
    startArena();
    struct Case {
        bool    blast;
        int32_t dying, dead;
    };
    // A direct hit of 1000 must lead to actions 11 then 13 and sequences base+40 and base+41. A
    // blast from 100 units away must lead to 12 then 14 and base+42 and base+43.
    for (const Case c : {Case{false, 11, 13}, Case{true, 12, 14}}) {
        const int32_t v = build(3000, 6000);
        const int16_t before = nCreaturesLeft;
        if (c.blast) {
            const int16_t bomb = dummyTarget(3100, 6000, 0, 200);
            runlist_RadialDamage(bomb, 2000, 40);
        } else {
            runlist_DamageSprite(rec(v).sprite, player(), 1000);
        }
        EXPECT_EQ(rec(v).health, 0);
        EXPECT_EQ(rec(v).action, c.dying);
        EXPECT_EQ(nCreaturesLeft, before - 1);
        // The 0x0101 flag bits that the builder sets are cleared on death.
        EXPECT_EQ(spr(v).flags & 0x0101, 0);
        EXPECT_EQ(CreatureSequence(kSeqAnubis, AnubisActions, rec(v).action), SeqBaseOfGroup[kSeqAnubis] + (c.blast ? 42 : 40));
        // Four ticks carry the dying action to its dead action.
        tick(v, 4);
        EXPECT_EQ(rec(v).action, c.dead);
        EXPECT_EQ(CreatureSequence(kSeqAnubis, AnubisActions, rec(v).action), SeqBaseOfGroup[kSeqAnubis] + (c.blast ? 43 : 41));
        // Dead, a further blast or hit counts nothing.
        const int16_t bomb = dummyTarget(3100, 6000, 0, 200);
        runlist_RadialDamage(bomb, 2000, 40);
        runlist_DamageSprite(rec(v).sprite, player(), 1000);
        EXPECT_EQ(nCreaturesLeft, before - 1);
        // Deleting the corpse leaves the next case's blast acting on its own new anubis only.
        mydeletesprite(rec(v).sprite);
    }
}

TEST_F(AnubisTest, DrummerWakesOnlyWhenItReels)
{
    startArena();
    const int32_t v = build(3000, 6000, 0, 1);
    // A blast names no source: the drummer keeps drumming.
    const int16_t bomb = dummyTarget(3200, 6000, 0, 200);
    // Repeated sourceless blasts lower the anubis's health but must leave its action within the
    // drummer poses 6 to 10.
    for (int32_t i = 0; i < 20 && rec(v).health > 400; i++) runlist_RadialDamage(bomb, 4, 40);
    EXPECT_LT(rec(v).health, 540);
    EXPECT_GE(rec(v).action, 6);
    EXPECT_LE(rec(v).action, 10);
    // Sourced hits wake it within a few tries (one in two reels); it then drops its drum.
    int32_t tries = 0;
    while (rec(v).action != 4 && tries < 40) runlist_DamageSprite(rec(v).sprite, player(), 1), tries++;
    EXPECT_EQ(rec(v).action, 4);
    // Waking leaves exactly one sprite with statnum 98.
    EXPECT_EQ(spritesOfStatus(98).size(), 1u);
}

TEST_F(AnubisTest, TargetDeathSendsItBackToIdle)
{
    startArena();
    const int32_t v = build(1000, 6000);
    rec(v).target = int16_t(player());
    rec(v).action = 1;
    // Clearing 0x0101 on the player's sprite is what this anubis reacts to. After one tick it is
    // idle, has no target, has a countdown of 100 and has stopped.
    sprites[player()].flags &= ~0x0101;
    tick(v);
    EXPECT_EQ(rec(v).action, 0);
    EXPECT_EQ(rec(v).target, -1);
    EXPECT_EQ(rec(v).countdown, 100);
    EXPECT_EQ(spr(v).xvel, 0);
}

// The creature row of the map sprite table: each kind's tag makes its creature, standing on
// its sector's floor unless the kind keeps the map's z.
TEST_F(CreatureTest, MapSpritesBecomeTheirCreatures)
{
    struct Case {
        int16_t tag, sector;
        int32_t x, y;
        int16_t statnum;
        bool    keepsZ;
    };
    // Each tag maps to its statnum. Tags 101, 105 and 106 keep the map's z of -3000, and all the
    // others drop to their sector's floorz. The fish (tag 106) is the only one placed in sector 1.
    const Case kCases[] = {{100, 0, 1000, 1000, 101, false}, {118, 0, 2000, 1000, 101, false},
                           {101, 0, 3000, 1000, 102, true},  {102, 0, 4000, 1000, 104, false},
                           {105, 0, 5000, 1000, 99, true},   {111, 0, 1000, 5000, 120, false},
                           {112, 0, 4000, 5000, 122, false}, {106, 1, 10000, 2000, 103, true},
                           {103, 0, 7000, 7000, 105, false}};   // a roach
    MapWorld w = gameCreatureLevel();
    const int32_t first = int32_t(w.sprites.size());
    for (const Case &c : kCases) {
        SpriteRecord m = mapTestSprite(c.x, c.y, c.sector);
        m.tag = c.tag, m.z = -3000, m.ang = 700;
        w.sprites.push_back(m);
    }
    start(w, 0, 0, -1);
    for (int32_t i = 0; i < int32_t(std::size(kCases)); i++) {
        const Case &c = kCases[i];
        const SpriteRecord &s = sprites[first + i];
        EXPECT_EQ(s.statnum, c.statnum) << c.tag;
        EXPECT_EQ(s.z, c.keepsZ ? -3000 : sectors[c.sector].floorz) << c.tag;
        EXPECT_EQ(s.ang, 700) << c.tag;
        EXPECT_GE(runlist_ObjectOfSprite(first + i), 0) << c.tag;
    }
    EXPECT_EQ(nCreaturesLeft, 9);
    // Tag 118 is the second anubis built, so it takes record 78. Action 7, the first drummer pose,
    // shows the map made it a drummer.
    EXPECT_EQ(AnubisList[78].action, 7) << "the drummer";
    EXPECT_NE(SetChannels[9], ScorpChannels[4]) << "map key 0 takes a new channel each time";
}

TEST_F(CreatureTest, LevelLoadResetsEveryPool)
{
    start(gameCreatureLevel(), 4000, 4000, 0);
    // One creature of each kind is built and the fish limb counter is changed. The reload must
    // then restore every top-down pool to its size, every bottom-up pool to 0, the limb counter to
    // 128 and the drummer cycle to 1.
    BuildAnubis(-1, 1000, 1000, 0, 0, 0, 1);
    BuildLion(-1, 1000, 2000, 0, 0, 0);
    BuildSet(-1, 1000, 3000, 0, 0, 0, 5);
    BuildScorp(-1, 1000, 4000, 0, 0, 0, 6);
    BuildMummy(-1, 1000, 5000, 0, 0, 0);
    BuildSpider(-1, 1000, 6000, 0, 0, 0);
    BuildFish(-1, 10000, 2000, 4000, 1, 0);
    nFishLimbFree = 3;
    start(gameCreatureLevel(), 4000, 4000, 0);
    EXPECT_EQ(nCreaturesLeft, 0);
    EXPECT_EQ(anubisPool.next, 80);
    EXPECT_EQ(lionPool.next, 40);
    EXPECT_EQ(setPool.next, 10);
    EXPECT_EQ(scorpPool.next, 5);
    EXPECT_EQ(mummyPool.next, 0);
    EXPECT_EQ(spiderPool.next, 0);
    EXPECT_EQ(fishPool.next, 0);
    EXPECT_EQ(nFishLimbFree, 128);
    EXPECT_EQ(nAnubisDrummerCycle, 1);
}

TEST_F(CreatureTest, PoolCountersStayInRange)
{
    // As the results show, a pool is a counter, a capacity and a direction flag. An upward pool
    // hands out next and then raises it. A downward pool lowers next first and hands out the new
    // value.
    CreaturePool up = {0, 3, false}, down = {3, 3, true};
    std::vector<int32_t> gotUp, gotDown;
    for (int32_t i = 0; i < 5; i++) gotUp.push_back(TakeCreatureRecord(up)), gotDown.push_back(TakeCreatureRecord(down));
    EXPECT_EQ(gotUp, (std::vector<int32_t>{0, 1, 2, -1, -1}));
    EXPECT_EQ(gotDown, (std::vector<int32_t>{2, 1, 0, -1, -1}));
    // A counter read back damaged (a save, a stray write) hands out nothing.
    CreaturePool bad = {-5, 3, true}, bad2 = {32767, 3, false}, bad3 = {9, 3, true};
    EXPECT_EQ(TakeCreatureRecord(bad), -1);
    EXPECT_EQ(TakeCreatureRecord(bad2), -1);
    EXPECT_EQ(TakeCreatureRecord(bad3), -1);
    EXPECT_EQ(CreaturePoolUsed(bad), 3);
    EXPECT_EQ(CreaturePoolUsed(bad2), 3);
    EXPECT_EQ(CreaturePoolUsed(bad3), 0);
}

}  // namespace
