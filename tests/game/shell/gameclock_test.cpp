// gameclock_test.cpp: the game timer's per-tick callback runs queued console commands only
// outside a tic, and installing the timer hands the engine clock that callback.
#include <gtest/gtest.h>

#include "gameclock.h"
#include "osd.h"
#include "timer.h"

namespace {

int32_t probeRuns;

int32_t probe(const OsdFuncParm *)
{
    probeRuns++;
    return OSDCMD_OK;
}

TEST(GameClock, QueuedCommandsWaitForTheEndOfTheTic)
{
    OSD_Init();
    OSD_RegisterFunction("clockprobe", "clockprobe: counts its runs", probe);
    probeRuns = 0;
    OSD_SubmitLine("clockprobe");
    // With bInGameTic set, the callback must leave the submitted line queued; once the flag is
    // cleared the next call runs it once, and the third call shows the queue was emptied rather
    // than replayed.
    bInGameTic = 1;
    GameTimerCallback();
    EXPECT_EQ(probeRuns, 0);
    bInGameTic = 0;
    GameTimerCallback();
    EXPECT_EQ(probeRuns, 1);
    GameTimerCallback();
    EXPECT_EQ(probeRuns, 1);
}

TEST(GameClock, InstallingTheTimerSetsItsCallback)
{
    bTimerInstalled = 0;
    InstallGameTimer();
    EXPECT_EQ(bTimerInstalled, 1);
    EXPECT_EQ(timerGetClockRate(), 120);
    EXPECT_EQ(timerSetCallback(nullptr), GameTimerCallback);
}

// Each row is {netGame, before, after}: in a net game -1 steps to 1 instead of 0 and 5 steps to 6,
// outside one the count stays at 5; in every row nLastPendingMoves is expected to take the 3 in
// nPendingMoves.
TEST(GameClock, NetFrameCountSkipsZero)
{
    const struct {
        int32_t netGame, before, after;
    } kRows[] = {{1, -1, 1}, {1, 5, 6}, {0, 5, 5}};
    for (const auto &r : kRows) {
        bNetGame       = r.netGame;
        nNetFrameCount = r.before;
        nPendingMoves  = 3;
        CountNetFrame();
        EXPECT_EQ(nNetFrameCount, r.after) << r.before;
        EXPECT_EQ(nLastPendingMoves, 3);
    }
    bNetGame = 0;
}

}  // namespace
