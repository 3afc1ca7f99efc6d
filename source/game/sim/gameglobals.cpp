// gameglobals.cpp: the level-wide values of the game simulation.
#include "gameglobals.h"

int32_t nGameTicCount;
int16_t nCurrentLevel;
// -1 means no level change is pending, since 0 or more names a level to load.
int16_t nNextLevel = -1;
int16_t nCreaturesLeft;
int16_t nHeadSceneState;
int16_t nHeadSceneSprite = -1;
int16_t nAimTarget = -1;
int16_t bNoCreatures;
int32_t nLastLevelCountdown;

// These defaults match what LoadLevel sets for levels 15 and below.
int16_t nSwitchSound = 33, nFloorMoveSound = 23, nCeilingMoveSound = 23, nStopSound = 66;
int16_t nTowerCount, nControlCentre = -1, nFinaleChannel = -1;
