// gamestate.cpp: the game's run-wide state.
#include "gamestate.h"

int16_t nStartLevel = -1, nBestLevel;
int16_t nPlayerLives[kMaxPlayers];
int32_t bShowIntro = 1;
int32_t nTimeLimit = -1;
int32_t nGameFlags = GAMEFLAG_KELVADRINE;
int32_t bNetGame;
int32_t nPendingMoves;
