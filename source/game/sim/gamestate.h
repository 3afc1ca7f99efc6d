// gamestate.h: the game's run-wide state that start-up sets from the command line and the
// game flow reads: levels, players and the switches that change how a run starts.
#pragma once
#include <cstdint>

#include "gameglobals.h"  // nNextLevel, bNoCreatures
#include "player.h"       // kMaxPlayers, nPlayerCount, nLocalPlayerNum

extern int16_t nStartLevel, nBestLevel;
extern int16_t nPlayerLives[kMaxPlayers];
extern int32_t bShowIntro;
extern int32_t nTimeLimit;
