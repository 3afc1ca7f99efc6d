// gameglobals.h: the level-wide values of the game simulation that many modules read:
// the level being played and the next one, the tic count, the creature total, the
// talking-head state, the last level's countdown and the sounds the level's machinery uses.
#pragma once
#include <cstdint>

extern int32_t nGameTicCount;     // tics simulated since the level started
extern int16_t nCurrentLevel;     // the level being played
extern int16_t nNextLevel;        // 0 or more: load that level after this pass; above 99 quit
extern int16_t nCreaturesLeft;    // creatures alive (builders raise it, deaths lower it)
extern int16_t nHeadSceneState;   // talking-head scene: 0 none, 1 or 2 running
extern int16_t nHeadSceneSprite;  // the level's scene sprite, -1 none
extern int16_t nAimTarget;        // the sprite the view aims at, -1 none
extern int16_t bNoCreatures;      // creatures switched off on the command line
extern int32_t nLastLevelCountdown;   // the last level: tics left before the finale

// Static sounds the level's lifts, doors, switches and slides play (set by LoadLevel).
extern int16_t nSwitchSound, nFloorMoveSound, nCeilingMoveSound, nStopSound;
// Energy blocks of the level, the block of the control centre and the finale's channel.
extern int16_t nTowerCount, nControlCentre, nFinaleChannel;
