// mainloop_test.cpp: the level loop's pacing against a made-up monotonic clock: tics per
// batch, pause without catch-up, stalls caught up to the batch limit, and the input pump's
// pending-move count.
#include <gtest/gtest.h>

#include "divide.h"
#include "fakeclock.h"
#include "game_fixture.h"
#include "gameclock.h"
#include "gamehooks.h"
#include "gameglobals.h"
#include "mainloop.h"
#include "timer.h"

namespace {

class MainLoopTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        tableDivideInit();
        const TimerSources fake = fakeTimerSources();
        prevSources_            = timerSetSources(&fake);
        rdtscFrequency          = 3000000000u;
        fakeClockMicroseconds        = 5000000000u;
        sysTimer                = 0;
        timerInit(120);
        ref_          = fakeClockMicroseconds;
        timerCallback = nullptr;
        engineClock   = {};
        inputClock    = {};
        lastTicClock  = {};
        bPaused       = 0;
        bInGameTic    = 0;
        nNextLevel    = -1;
    }
    void TearDown() override
    {
        timerInit(0);
        timerSetSources(&prevSources_);
        GameTest::TearDown();
    }
    // Real time moves on to exactly `ticks` more engine ticks and the clock reads it. The
    // clock moves its reference on by 8333 us a tick, which this follows.
    void advance(int32_t ticks)
    {
        fakeClockMicroseconds = ref_ + (uint64_t(ticks) * 1000000 + 119) / 120;
        timerUpdateClock();
        ref_ += uint64_t(ticks) * 8333;
    }

    uint64_t ref_ = 0;

    TimerSources prevSources_{};
};

TEST_F(MainLoopTest, NormalPathRunsTheTicsThatFellDueAfterAFrame)
{
    struct Step {
        const char *what;
        int32_t     advanceTicks;
        int32_t     frameDrawn;   // a frame was drawn since the previous pass
        int32_t     pause;        // 1 pause, -1 unpause (the Pause key's rewind), 0 as it is
        int32_t     tics;
    };
    const Step kSteps[] = {
        {"3 ticks are not a tic yet", 3, 1, 0, 0},
        {"the fourth tick makes one", 1, 1, 0, 1},
        {"due, but no frame since the batch", 4, 0, 0, 0},
        {"the frame lets it run", 0, 1, 0, 1},
        {"a slow frame: several tics with one input", 11, 1, 0, 2},
        {"paused: nothing moves", 40, 1, 1, 0},
        {"unpaused: the paused time is not caught up", 3, 1, -1, 0},
        {"and play resumes where it stopped", 1, 1, 0, 1},
        {"a stall (nearly three minutes) runs one capped batch", 20000, 1, 0, kMaxTicBatch},
        {"then the clock is rebased", 3, 1, 0, 0},
        {"and tics come at the normal rate", 1, 1, 0, 1},
        {"a frame every 2 ticks gives a tic every other pass", 2, 1, 0, 0},
        {"second pass", 2, 1, 0, 1},
    };
    for (const Step &s : kSteps) {
        SCOPED_TRACE(s.what);
        if (s.pause == 1) bPaused = 1;
        if (s.pause == -1) {
            RewindToLastTic();
            bPaused = 0;
        }
        advance(s.advanceTicks);
        if (s.frameDrawn) bFrameSinceTics = 1;
        const int32_t before = nGameTicCount;
        RunNormalTics();
        EXPECT_EQ(nGameTicCount - before, s.tics);
        EXPECT_EQ(bInGameTic, 0);
        EXPECT_LE(lastTicClock.timerTickCount, timerTickCount);
        if (s.tics) {
            EXPECT_GT(lastTicClock.timerTickCount + 4, timerTickCount) << "tics left behind";
        }
        EXPECT_EQ(lastTicClock.timerFixedCount & 0xFFFF, 0);
    }
}

// A stall is caught up tic by tic: one tic for every 4 engine ticks (120 a second) that fell
// due, so 3 seconds give 90 tics, up to the batch limit of 10 seconds (300 tics). Past it the
// limit's tics run and the clock is rebased to now.
TEST_F(MainLoopTest, AStallOfSecondsIsCaughtUpWhole)
{
    struct Case {
        const char *what;
        int32_t     stallTicks;
        int32_t     tics;
        bool        rebased;
    };
    const Case kCases[] = {
        {"3 seconds", 3 * 120, 90, false},
        {"3 seconds and 3 ticks: the 3 wait for the next tic", 3 * 120 + 3, 90, false},
        {"1 second and one tic", 120 + 4, 31, false},
        {"10 seconds, the most a batch runs", 10 * 120, 300, false},
        {"10 seconds and one tic", 10 * 120 + 4, 300, true},
        {"3 minutes (a suspended machine)", 180 * 120, 300, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        RewindToLastTic();   // the stall starts right at a tic
        const int32_t start = lastTicClock.timerTickCount;
        advance(c.stallTicks);
        ASSERT_EQ(timerTickCount, start + c.stallTicks);
        bFrameSinceTics      = 1;
        const int32_t before = nGameTicCount;
        RunNormalTics();
        EXPECT_EQ(nGameTicCount - before, c.tics);
        if (c.rebased)
            EXPECT_EQ(lastTicClock.timerTickCount, timerTickCount);
        else
            EXPECT_EQ(lastTicClock.timerTickCount, start + 4 * c.tics);
    }
}

TEST_F(MainLoopTest, ALevelChangeEndsTheBatch)
{
    // A record on the main run list asks for another level in the second tic of a batch of
    // five (the record's value is its data, kind 0 the logging handler).
    runlist_Insert(nMainRunList, 1);
    int32_t ticks = 0;
    react()       = [&](int32_t message, int32_t, int32_t) {
        if (message == kMessageTick && ++ticks == 2) nNextLevel = 3;
    };
    advance(20);
    bFrameSinceTics      = 1;
    const int32_t before = nGameTicCount;
    RunNormalTics();
    EXPECT_EQ(nGameTicCount - before, 2);
    EXPECT_EQ(lastTicClock.timerTickCount, 8);
}

TEST_F(MainLoopTest, InputIsSampledOncePerTickAndPendingMovesStopAtFour)
{
    struct Step {
        int32_t advanceTicks, polls, inGameTic;
        int32_t inputTick, pending;
    };
    const Step kSteps[] = {
        {0, 3, 0, 0, 0},    // no tick has passed: nothing to sample
        {1, 5, 0, 1, 0},    // one tick: one sample, however many polls
        {3, 3, 0, 4, 1},    // the fourth tick makes a move pending
        {8, 1, 1, 4, 1},    // inside a tic nothing is sampled
        {0, 8, 0, 12, 3},   // afterwards the samples catch up one tick per poll
        {20, 20, 0, 32, 4}, // never more than 4 pending
    };
    for (const Step &s : kSteps) {
        advance(s.advanceTicks);
        bInGameTic = int16_t(s.inGameTic);
        for (int32_t i = 0; i < s.polls; i++) PollGameClock();
        bInGameTic = 0;
        EXPECT_EQ(inputClock.timerTickCount, s.inputTick);
        EXPECT_EQ(nPendingMoves, s.pending) << "at tick " << timerTickCount;
    }
}

TEST_F(MainLoopTest, DemoPathTakesAtMostFourTicsAndDropsTheRemainder)
{
    struct Step {
        int32_t advanceTicks, tics;
    };
    // 7 ticks give one tic and the 3 left over are dropped with the batch's new clock; a
    // long gap gives 4.
    const Step kSteps[] = {{7, 1}, {3, 0}, {4, 1}, {100, 4}, {2, 0}};
    demoClock = lastTicClock;
    for (const Step &s : kSteps) {
        advance(s.advanceTicks);
        const int32_t before = nGameTicCount;
        bInGameTic           = 0;
        RunDemoTics();
        EXPECT_EQ(nGameTicCount - before, s.tics) << "after " << s.advanceTicks;
        EXPECT_EQ(nPendingMoves, 0);
    }
}

TEST_F(MainLoopTest, LevelStartPutsTheClocksAtZero)
{
    advance(500);
    nPendingMoves  = 3;
    nGameTicCount  = 77;
    StartLevelClocks();
    EXPECT_EQ(timerTickCount, 0);
    EXPECT_EQ(lastTicClock.timerTickCount, 0);
    EXPECT_EQ(inputClock.timerTickCount, 0);
    EXPECT_EQ(nPendingMoves, 0);
    EXPECT_EQ(nGameTicCount, 0);
    EXPECT_EQ(bMusicPending, 1);
    advance(4);
    bFrameSinceTics = 1;
    RunNormalTics();
    EXPECT_EQ(nGameTicCount, 1);
}

}  // namespace
