// gamestate.h: the game's run-wide state that start-up sets from the command line and the
// game flow reads: levels, players, the switches that change how a run starts, the kind of
// game data and of game, and the tics due. The simulation reads it; the shell writes it.
#pragma once
#include <cstdint>

#include "gameglobals.h"  // nNextLevel, bNoCreatures
#include "player.h"       // kMaxPlayers, nPlayerCount, nLocalPlayerNum

extern int16_t nStartLevel, nBestLevel;
extern int16_t nPlayerLives[kMaxPlayers];
extern int32_t bShowIntro;
extern int32_t nTimeLimit;

// The kind of game data found (GAMEFLAG_ bits).
enum { GAMEFLAG_KELVADRINE = 1, GAMEFLAG_SARNOTH = 2, GAMEFLAG_DEMO = 0x20 };
extern int32_t nGameFlags;
extern int32_t bNetGame;        // 1 serial or modem game, -1 the "network" switch, 0 none
extern int32_t nPendingMoves;   // tics due but not yet simulated
