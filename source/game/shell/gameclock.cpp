// gameclock.cpp: the game's clocks, the input pump the engine's long loops call, and the
// per-tick timer callback.
#include "gameclock.h"

#include "gamehooks.h"
#include "localinput.h"
#include "osd.h"
#include "render_screen.h"
#include "viewwindow.h"

int32_t     bTimerInstalled;
int16_t     bInGameTic;
EngineClock inputClock;
int32_t     levelStartClock;
int32_t     nLevelCounters[2];
int32_t     nLastPendingMoves;
int32_t     nNetFrameCount;
int32_t     bNetQuit;

// Input is sampled at most once per engine tick however often this is called; a tic falls
// due every 4 ticks, at most 4 waiting.
int32_t PollGameClock(void)
{
    if (timerTickCount < inputClock.timerTickCount + 1 || bInGameTic) return 0;
    inputClock.timerTickCount++;
    inputClock.timerFixedCount = (inputClock.timerFixedCount & ~int64_t(0xFFFF)) + (int64_t(1) << 32);
    if ((inputClock.timerTickCount & 3) == 0 && nPendingMoves <= 3) nPendingMoves++;
    GatherLocalInput();
    return 0;
}

// Console commands wait for the end of a tic, so none sees a half-done world.
void GameTimerCallback(void)
{
    if (!bInGameTic) OSD_DispatchQueued();
}

void InstallGameTimer(void)
{
    bTimerInstalled = 1;
    timerInit(120);
    timerSetCallback(GameTimerCallback);
}

void ResetTotalClock(void)
{
    renderFrameCount = 0;
    engineClock      = {};
}

void ResetGameTimers(void)
{
    ClearView(-1);
    ResetTotalClock();
    engineClock     = {};
    inputClock      = {};
    levelStartClock = 0;
    renderFrameCount = 0;
}

void ResetLevelTimer(void)
{
    levelStartClock   = timerTickCount;
    nLevelCounters[0] = nLevelCounters[1] = 0;
}

void CountNetFrame(void)
{
    nLastPendingMoves = nPendingMoves;
    if (bNetGame) nNetFrameCount = nNetFrameCount == -1 ? 1 : nNetFrameCount + 1;
}

void SignalNetQuit(void)
{
    bNetQuit = 1;
    CountNetFrame();
}
