// runlist_test.cpp: run records, chains, dispatch order with deferred sends, the death flag
// and the sweep, the guards on record numbers, and the damage and blast messages.
#include <set>

#include "channels.h"
#include "engine.h"
#include "game_fixture.h"
#include "gameglobals.h"
#include "log.h"
#include "player.h"
#include "random.h"
#include "sectortables.h"
#include "sprite.h"
#include "startup.h"
#include "worldmap.h"

namespace {

using RunListTest = GameTest;
using RunListDeathTest = GameTest;

// Two distinct message values, used only so that each deferred send can be told apart in the
// delivery log.
constexpr int32_t kM1 = 0x90001, kM2 = 0x90002;

// Records are handed out from the top of the pool downward. The main chain takes kMaxRunRecords -
// 1, which the asserts put at 25599, so the next chain gets 25598 and the next inserted record
// 25597.
TEST_F(RunListTest, InitHandsOutRecordsFromTheTop)
{
    runlist_Init();
    EXPECT_EQ(nMainRunList, kMaxRunRecords - 1);
    EXPECT_EQ(nRunFreeCount, kMaxRunRecords - 1);
    EXPECT_EQ(runlist_NewChain(), 25598);
    EXPECT_EQ(runlist_Insert(nMainRunList, 5), 25597);
    // The channels take the next 4096, channel 0 the first of them.
    runlist_Init();
    // Re-initialising first returns every record to the pool, so the channel heads start right
    // under the main chain's: channel 0 at 25598 and channel 4095 at 25598 - 4095 = 21503, with
    // kMaxChannels fewer records free.
    runlist_InitChannels();
    EXPECT_EQ(RunChannels[0].head, 25598);
    EXPECT_EQ(RunChannels[4095].head, 25598 - 4095);
    EXPECT_EQ(nRunFreeCount, kMaxRunRecords - 1 - kMaxChannels);
}

// Records inserted 1, 2, 3 are visited newest first, so r3 and then r2. r2's handler marks r1 dead
// before its turn, so r1 never hears the tick. The two sends made while the main chain is being
// walked are held back and delivered after the walk, last in first out: kM2 to both live records,
// then kM1.
TEST_F(RunListTest, DispatchOrderWithDeferredSendsAndDeath)
{
    const int16_t r1 = runlist_Insert(nMainRunList, 1);
    const int16_t r2 = runlist_Insert(nMainRunList, 2);
    const int16_t r3 = runlist_Insert(nMainRunList, 3);
    // The reaction runs on each delivery. r2 flags r1 on every message it gets, and after the
    // first time this changes nothing.
    react() = [=](int32_t message, int32_t, int32_t record) {
        if (record == r3 && message == kMessageTick) {
            runlist_SendMessage(nMainRunList, kM1);
            runlist_SendMessage(nMainRunList, kM2);
        }
        if (record == r2) runlist_FlagDead(r1);
    };
    // The dead mark stores the negated tic count, so at tic 7 r1's value becomes -7.
    nGameTicCount = 7;
    runlist_SendMessage(nMainRunList, kMessageTick);
    const std::vector<Delivery> want = {{r3, kMessageTick, 0}, {r2, kMessageTick, 0}, {r3, kM2, 0},
                                        {r2, kM2, 0},          {r3, kM1, 0},          {r2, kM1, 0}};
    EXPECT_EQ(log(), want);
    EXPECT_EQ(RunRecords[r1].value, -7);
    // Once the outer send returns, the deferral counter and the sending flag are both zero again,
    // so a later send starts fresh.
    EXPECT_EQ(nMoveRunCount, 0);
    EXPECT_EQ(bRunListSending, 0);

    // Sweeping unlinks r1, which was the tail behind r2, and returns it to the pool. The next
    // insert gets r1's number back first.
    runlist_SweepDead();
    EXPECT_EQ(RunRecords[r2].next, -1);
    EXPECT_EQ(runlist_Insert(nMainRunList, 4), r1);
}

// The walk must go on after the current record unlinks itself. b, the newest, removes itself on
// its tick and a still gets the message; afterwards the head points straight at a.
TEST_F(RunListTest, HandlerRemovingItselfDoesNotStopTheWalk)
{
    const int16_t a = runlist_Insert(nMainRunList, 1), b = runlist_Insert(nMainRunList, 2);
    react() = [=](int32_t, int32_t, int32_t record) {
        if (record == b) runlist_Remove(b);
    };
    runlist_SendMessage(nMainRunList, kMessageTick);
    EXPECT_EQ(log(), (std::vector<Delivery>{{b, kMessageTick, 0}, {a, kMessageTick, 0}}));
    EXPECT_EQ(RunRecords[nMainRunList].next, a);
    EXPECT_EQ(RunRecords[a].prev, nMainRunList);
}

// A send to another chain made inside a handler is delivered at once, while the send to the main
// chain still waits. The log shows inChain's kM2 before inMain's kM1.
TEST_F(RunListTest, NestedSendToAnotherChainIsImmediateAndDrainsTheStack)
{
    const int16_t chain = runlist_NewChain();
    const int16_t inChain = runlist_Insert(chain, 10), inMain = runlist_Insert(nMainRunList, 1);
    react() = [=](int32_t message, int32_t, int32_t record) {
        if (record == inMain && message == kMessageTick) {
            runlist_SendMessage(nMainRunList, kM1);   // deferred...
            runlist_SendMessage(chain, kM2);          // ...and delivered by this nested send
        }
    };
    runlist_SendMessage(nMainRunList, kMessageTick);
    const std::vector<Delivery> want = {
        {inMain, kMessageTick, 0}, {inChain, kM2, 0}, {inMain, kM1, 0}};
    EXPECT_EQ(log(), want);
}

// A single tick handler pushes 201 sends, but the log holds only the tick plus 200 deliveries, so
// one send is lost once the deferral stack is full.
TEST_F(RunListTest, DeferralStackHoldsTwoHundred)
{
    const int16_t r = runlist_Insert(nMainRunList, 1);
    react() = [](int32_t message, int32_t, int32_t) {
        if (message == kMessageTick)
            for (int32_t i = 0; i < 201; i++) runlist_SendMessage(nMainRunList, 0x90000 | i);
    };
    runlist_SendMessage(nMainRunList, kMessageTick);
    // Entry 0 is the tick itself; entries 1 to 200 are the held sends, from 0x90000|199 down to
    // 0x90000|0.
    ASSERT_EQ(log().size(), 201u);
    // Last in, first out; the 201st was dropped.
    for (int32_t i = 0; i < 200; i++) EXPECT_EQ(log()[size_t(1 + i)], (Delivery{r, 0x90000 | (199 - i), 0}));
}

// At tic 0 the negated tic count would be 0, but the mark is -1, so the record still reads as
// dead. It gets no tick, and the sweep leaves the main chain empty.
TEST_F(RunListTest, FlagDeadOnTheFirstTicIsStillDead)
{
    const int16_t r = runlist_Insert(nMainRunList, 1);
    nGameTicCount = 0;
    runlist_FlagDead(r);
    EXPECT_EQ(RunRecords[r].value, -1);
    runlist_SendMessage(nMainRunList, kMessageTick);
    EXPECT_TRUE(log().empty());
    runlist_SweepDead();
    EXPECT_EQ(RunRecords[nMainRunList].next, -1);
}

TEST_F(RunListTest, DispatchSkipsUnknownDeadAndFreeKinds)
{
    // The kind lives in the value's upper 16 bits. Value 7 is kind 0, whose handler logs, while
    // kind 39 has no handler and gets nothing.
    const int16_t known = runlist_Insert(nMainRunList, 7), unknown = runlist_Insert(nMainRunList, 39 << 16);
    runlist_DispatchRecord(unknown, kM1, 0);
    // The third argument reaches the handler unchanged, and the log shows it as 3.
    runlist_DispatchRecord(known, kM1, 3);
    runlist_FlagDead(known);
    runlist_DispatchRecord(known, kM1, 0);
    const int16_t freed = runlist_NewChain();
    runlist_FreeRecord(freed);
    runlist_DispatchRecord(freed, kM1, 0);
    EXPECT_EQ(log(), (std::vector<Delivery>{{known, kM1, 3}}));
}

// Numbers below zero, numbers at kMaxRunRecords and numbers past the 16-bit range are rejected by
// every entry point. Nothing is delivered, the free count and r stay as they were, and Insert
// answers -1.
TEST_F(RunListTest, BadRecordNumbersAreIgnored)
{
    const int16_t r = runlist_Insert(nMainRunList, 1);
    const RunRecord before = RunRecords[r];
    const int16_t   freeCount = nRunFreeCount;
    for (int32_t bad : {-1, -2, kMaxRunRecords, 40000}) {
        runlist_SendMessage(bad, kMessageTick);
        runlist_DispatchRecord(bad, kMessageTick, 0);
        runlist_Remove(bad);
        runlist_FlagDead(bad);
        runlist_Unlink(bad);
        EXPECT_EQ(runlist_Insert(bad, 5), -1);
    }
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(nRunFreeCount, freeCount);
    EXPECT_EQ(RunRecords[r].value, before.value);
}

// A second Remove, or a Free after Remove, must not put r on the free list twice. If it did, both
// new chains would come back as r.
TEST_F(RunListTest, SecondRemoveIsIgnored)
{
    const int16_t r = runlist_Insert(nMainRunList, 1);
    runlist_Remove(r);
    const int16_t freeCount = nRunFreeCount;
    runlist_Remove(r);
    runlist_FreeRecord(r);
    EXPECT_EQ(nRunFreeCount, freeCount);
    const int16_t a = runlist_NewChain(), b = runlist_NewChain();
    EXPECT_EQ(a, r);
    EXPECT_NE(b, r);
}

// Removing the main chain's head promotes the record after it to head, with no record before it.
TEST_F(RunListTest, RemovingTheMainHeadMovesIt)
{
    const int16_t r = runlist_Insert(nMainRunList, 1);
    const int16_t head = nMainRunList;
    runlist_Remove(head);
    EXPECT_EQ(nMainRunList, r);
    EXPECT_EQ(RunRecords[r].prev, -1);
}

TEST_F(RunListDeathTest, ExhaustedPoolsAreFatal)
{
    // The threadsafe style runs each death check in a freshly started copy of the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Taking chains until the pool runs out must end the game with the error status and message.
    // Calling PopMoveRun with no send running is fatal as well.
    EXPECT_EXIT(
        {
            for (;;) runlist_NewChain();
        },
        testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many run records");
    EXPECT_EXIT(PopMoveRun(), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "PopMoveRun\\(\\) called inappropriately");
}

// The damage and blast messages need sprites in a room.
class RunListDamageTest : public GameTest {
protected:
    // Puts a sprite in sector 0 at the given x, at y 2048 and z 0, and gives it its own chain
    // holding one record whose value is kind << 16 | sprite number. That record becomes the
    // sprite's owner, which is where damage messages are sent.
    int16_t addSprite(int32_t x, int32_t statnum, uint16_t flags, int32_t kind = 0)
    {
        const int16_t s = spriteInsert(0, int16_t(statnum));
        sprites[s].x = x;
        sprites[s].y = 2048;
        sprites[s].z = 0;
        sprites[s].flags = flags;
        sprites[s].owner = runlist_Insert(runlist_NewChain(), kind << 16 | s);
        return s;
    }
    void SetUp() override
    {
        GameTest::SetUp();
        worldTestReset();
        engineCompatMode = kCompatGame;
        // One rectangular sector, x 0 to 65536 and y 0 to 4096, holds every sprite these tests
        // make.
        addSector({{{0, 0}, {65536, 0}, {65536, 4096}, {0, 4096}}}, -65536, 0);
    }
};

// Damage is multiplied by 4 on delivery, so 10 arrives as 40, and the source sprite is or'ed into
// the message's low 16 bits. A source of -1 shows as 0xFFFF, and 0x10005 is cut to 5, arriving as
// 20.
TEST_F(RunListDamageTest, DamageArrivesInQuarterUnits)
{
    const int16_t target = addSprite(100, 120, 0x101), source = addSprite(200, 0, 0x1);
    runlist_DamageSprite(target, source, 10);
    runlist_DamageSprite(target, -1, 0x10005);   // the damage is a 16-bit value
    EXPECT_EQ(log(), (std::vector<Delivery>{{sprites[target].owner, kMessageDamage | source, 40},
                                            {sprites[target].owner, kMessageDamage | 0xFFFF, 20}}));
    log().clear();
    // Owners of -1 and 30000, and sprite numbers outside the table, send nothing.
    sprites[target].owner = -1;
    runlist_DamageSprite(target, source, 10);
    sprites[target].owner = 30000;
    runlist_DamageSprite(target, source, 10);
    runlist_DamageSprite(-1, source, 10);
    runlist_DamageSprite(kMaxSprites, source, 10);
    EXPECT_TRUE(log().empty());
}

// A kill by a player's sprite counts down that player's taunt countdown. From 3 it just drops to 2
// with no random draws. From 1 or 0 it is reset to between 3 and 10, drawing 6 random bits, or 3
// bits when the sector is underwater.
TEST_F(RunListDamageTest, KillsByAPlayerCountTowardItsTaunt)
{
    const int16_t creature = addSprite(100, 120, 0x101);
    const int16_t player = spriteInsert(0, 100);
    // Player 0's record is kind 10 with 0 in its low half, and PlayerList ties the sprite back to
    // player 0.
    sprites[player].owner = runlist_Insert(runlist_NewChain(), 10 << 16 | 0);   // player 0's record
    PlayerList[0].sprite = player;
    // Dropping nCreaturesLeft on the damage message is what makes the hit count as a kill.
    react() = [](int32_t message, int32_t, int32_t) {
        if ((message & kMessageMask) == kMessageDamage) nCreaturesLeft--;
    };
    struct Case {
        int16_t countdown;
        bool    underwater;
        int32_t bitsDrawn;   // random bits consumed
        bool    reset;
    };
    const Case kCases[] = {{3, false, 0, false}, {1, false, 6, true}, {1, true, 3, true}, {0, false, 6, true}};
    for (const Case &c : kCases) {
        nCreaturesLeft = 5;
        nTauntCountdown[0] = c.countdown;
        SectFlag[0] = c.underwater ? kSectUnderwater : 0;
        InitRandom();
        runlist_DamageSprite(creature, player, 50);
        // The expected state replays c.bitsDrawn draws from the start value on the shared register
        // and then puts the real state back, so the check leaves the generator as it was.
        uint32_t expectState = kRandomStart;
        {
            const uint32_t saved = randomState;
            randomState = kRandomStart;
            RandomBits(c.bitsDrawn);
            expectState = randomState;
            randomState = saved;
        }
        EXPECT_EQ(randomState, expectState) << c.countdown << " " << c.underwater;
        if (c.reset) {
            EXPECT_GE(nTauntCountdown[0], 3);
            EXPECT_LE(nTauntCountdown[0], 10);
        } else {
            EXPECT_EQ(nTauntCountdown[0], c.countdown - 1);
        }
    }
    // No kill, or a source that is not a player: nothing counts.
    react() = nullptr;
    nTauntCountdown[0] = 1;
    runlist_DamageSprite(creature, player, 50);
    EXPECT_EQ(nTauntCountdown[0], 1);
}

// A target hit by a blast of radius 20 (units of 256) from a source at x = 0.
TEST_F(RunListDamageTest, RadialDamageByDistance)
{
    // The wanted share is (radius - distance / 256) * damage * 4 / radius. At 2560 that is (20 -
    // 10) * 400 / 20 = 200; at 4864 it is (20 - 19) * 400 / 20 = 20. Damage 105 gives 210 and 21
    // at the same distances.
    struct Case {
        int32_t distance, damage, statnum;
        bool    ownsBlast;
        int32_t want;
        int16_t xvel, zvel;   // after the push (from 0)
    };
    // Only shares above 20 push the target. The x push is the share times 16384 shifted right by
    // 3, held in 16 bits. The z push is -24 per point, so 21 gives -504, while 200 and 210 both
    // give -3584.
    const Case kCases[] = {
        {2560, 100, 200, false, 200, int16_t(200 * 16384 >> 3), -3584},
        {4864, 100, 200, false, 20, 0, 0},   // 20 does not push
        {5120, 100, 200, false, 0, 0, 0},    // at the radius: nothing
        {2560, 105, 200, false, 210, int16_t(210 * 16384 >> 3), -3584},
        {4864, 105, 200, false, 21, int16_t(21 * 16384 >> 3), -504},   // 21 pushes
        {5120, 105, 200, false, 0, 0, 0},
        {2560, 100, 120, true, 0, 0, 0},     // a creature owning the blast takes nothing
        {2560, 100, 100, true, 200, int16_t(200 * 16384 >> 3), -3584},   // a player does
    };
    for (const Case &c : kCases) {
        // Each case starts from a reset game, so the logging handler for kind 0 and the room are
        // put back first.
        gameTestReset();
        RunHandlerTable[0] = loggingHandler;
        addSector({{{0, 0}, {65536, 0}, {65536, 4096}, {0, 4096}}}, -65536, 0);
        const int16_t source = addSprite(0, 0, 0, 1);
        const int16_t target = addSprite(c.distance, c.statnum, 0x101);
        // The target's record on the main chain is what hears the blast broadcast; its reaction
        // asks for its share while the blast is running.
        runlist_Insert(nMainRunList, 0 << 16 | target);
        // An owner equal to the target makes the blast the target's own.
        sprites[source].owner = c.ownsBlast ? target : -1;
        int32_t got = -1;
        react() = [&](int32_t message, int32_t, int32_t) {
            if (message == kMessageRadialDamage) got = runlist_CheckRadialDamage(target);
        };
        runlist_RadialDamage(source, c.damage, 20);
        EXPECT_EQ(got, c.want) << c.distance << " " << c.damage << " " << c.statnum;
        EXPECT_EQ(sprites[target].xvel, c.xvel) << c.distance << " " << c.damage;
        EXPECT_EQ(sprites[target].yvel, 0);
        EXPECT_EQ(sprites[target].zvel, c.zvel) << c.distance << " " << c.damage;
        EXPECT_EQ(sprites[target].flags, 0x101);
        // The blast state is cleared once the broadcast is over.
        EXPECT_EQ(nBlastSprite, -1);
    }
}

// A radius of 0, including 0x10000 cut to 16 bits, broadcasts nothing. A blast started from inside
// a running broadcast is dropped, so the reaction runs only once.
TEST_F(RunListDamageTest, BlastsDoNotNestAndNeedARadius)
{
    const int16_t source = addSprite(0, 0, 0, 1);
    const int16_t target = addSprite(1000, 200, 0x101);
    runlist_Insert(nMainRunList, target);
    int32_t calls = 0;
    react() = [&](int32_t message, int32_t, int32_t) {
        if (message != kMessageRadialDamage) return;
        calls++;
        runlist_RadialDamage(source, 50, 20);   // ignored while this blast is broadcast
    };
    runlist_RadialDamage(source, 50, 0);
    runlist_RadialDamage(source, 50, 0x10000);   // radius 0 as a 16-bit value
    EXPECT_EQ(calls, 0);
    runlist_RadialDamage(source, 50, 20);
    EXPECT_EQ(calls, 1);
    // Out of sight of a creature: nothing; a sprite that neither blocks nor can be hit: nothing.
    EXPECT_EQ(runlist_CheckRadialDamage(target), 0);   // no blast running
    // Even with the blast state set by hand, a sprite whose flags are 0 gets 0.
    sprites[target].flags = 0;
    nBlastSprite = source;
    nBlastRadius = 20;
    nBlastDamage = 400;
    EXPECT_EQ(runlist_CheckRadialDamage(target), 0);
    nBlastSprite = -1;
}

TEST_F(RunListDamageTest, BlastDistanceOverflowIsReported)
{
    const int16_t source = addSprite(0, 0, 0, 1);
    const int16_t target = addSprite(0, 200, 0x101);
    // Differences of 2^15 units of 256 on both axes: the square sum wraps to a negative value
    // and the largest distance stands in for it.
    sprites[source].x = sprites[source].y = -0x400000;
    sprites[target].x = sprites[target].y = 0x400000;
    nBlastSprite = source;
    // With radius 0x10000 and damage 400, the distance used is 46340, the largest value whose
    // square stays below 2^31 (46340 squared is 2147395600).
    nBlastRadius = 0x10000;
    nBlastDamage = 400;
    // The log is read under its lock, with the line count taken before the call, so only this
    // call's lines are searched.
    logMessagesLock();
    const int32_t before = logMessagesCount();
    logMessagesUnlock();
    EXPECT_EQ(runlist_CheckRadialDamage(target), (0x10000 - 46340) * 400 / 0x10000);
    std::string text;
    logMessagesLock();
    for (int32_t i = before; i < logMessagesCount(); i++) text += logMessagesAt(i);
    logMessagesUnlock();
    EXPECT_NE(text.find("runlist_CheckRadialDamage 1584: overflow"), std::string::npos) << text;
    nBlastSprite = -1;
}

}  // namespace
