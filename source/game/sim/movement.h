// movement.h: the state every sprite move leaves behind for the player and creature code,
// and the view quake that explosions and heavy steps raise.
#pragma once
#include <cstdint>

#include "player.h"

constexpr int32_t kMaxNearSectors = 1024;

extern int16_t nMoveSector;        // sector at the start of the last vertical step
extern int16_t bLandedOnFloor;     // the last move landed on a floor or a sprite
extern int32_t nMoveCeilZ, nMoveCeilHit, nMoveFloorZ, nMoveFloorHit;   // the last z-range query
extern int16_t nNearSectorCount;
extern int16_t NearSectors[kMaxNearSectors];   // sectors within reach of the player; [0] its own
extern int32_t playerDriftX[kMaxPlayers], playerDriftY[kMaxPlayers];
extern int16_t nPlayerQuake[kMaxPlayers];

// Shakes the view of the players near a sprite: strength << 8 divided by their distance in
// units of 256, nothing below 256, at most 3840; a stronger quake already running stays.
void SetQuake(int16_t sprite, int32_t strength);
