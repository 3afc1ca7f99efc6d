// gameclock.cpp: the game's clocks and its per-tick timer callback. The clock polling the
// engine calls during long loads has no tic simulation to feed yet.
#include "gameclock.h"

#include "gamehooks.h"
#include "osd.h"
#include "render_screen.h"
#include "viewwindow.h"

int32_t     bTimerInstalled;
int16_t     bInGameTic;
EngineClock inputClock;
int32_t     levelStartClock;
int32_t     nPendingMoves, nLastPendingMoves;
int32_t     bNetGame;
int32_t     nNetFrameCount;
int32_t     bNetQuit;

int32_t PollGameClock(void) { return 0; }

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
