// gamestate.h: the game's run-wide state that start-up sets from the command line and the
// game flow reads: levels, players and the switches that change how a run starts.
#pragma once
#include <cstdint>

enum { kMaxPlayers = 8 };

extern int16_t nNextLevel, nStartLevel, nBestLevel;
extern int16_t nPlayerCount, nLocalPlayer;
extern int16_t nPlayerLives[kMaxPlayers];
extern int32_t bShowIntro;
extern int32_t nTimeLimit;
extern int16_t bNoCreatures;
