// gametic.h: one game tic (4 engine ticks, 30 a second) and the world step inside it.
#pragma once
#include <cstdint>

#include "servicetable.h"

#include "gamestate.h"  // nPendingMoves: tics due but not yet simulated

extern int16_t nViewBob, nPrevViewBob; // the view's bob angle after and before the last tic

void RunGameTic(void);
// Told at the end of every tic that ran: tests follow the state tic by tic through it; the
// program leaves it empty.
#define GAME_TIC_OBSERVER_ENTRIES(X) X(void, gameTicObserver, (void), kServiceLeftEmpty)
DZ_SERVICE_GLOBALS(GameTicObserver, GAME_TIC_OBSERVER_ENTRIES)
void MoveWorld(void);
