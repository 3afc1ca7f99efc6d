// gameclock.h: the game's clocks beside the engine clock, the timer callback that keeps
// console commands out of the middle of a tic, and the network frame bookkeeping.
#pragma once
#include <cstdint>

#include "gamestate.h"   // nPendingMoves, bNetGame
#include "timer.h"

extern int32_t     bTimerInstalled;
extern int16_t     bInGameTic;
extern EngineClock inputClock;
extern int32_t     levelStartClock;
extern int32_t     nLevelCounters[2];   // the pair the level start clears; the full save keeps them
extern int32_t     nLastPendingMoves;
extern int32_t     nNetFrameCount;
extern int32_t     bNetQuit;

void GameTimerCallback(void);
void InstallGameTimer(void);
void ResetTotalClock(void);
void ResetGameTimers(void);
void ResetLevelTimer(void);   // the level's start time
void CountNetFrame(void);
void SignalNetQuit(void);
