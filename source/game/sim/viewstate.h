// viewstate.h: what the simulation keeps of the view and its keys: the camera of the last drawn
// frame, the overhead map's mode, the third-person and snake cameras and the torch's palette.
// The game view, the map and the keys set them; the player, its snake and the level start read
// and set them.
#pragma once
#include <cstdint>

extern int32_t nCameraX, nCameraY, nCameraZ;   // the camera of the last drawn frame
extern int16_t nMapMode;           // 0 off, 1 lines over the view, 2 textured map and lines
extern int16_t nTorchState;       // the local player's torch lit: torch lookups swap
extern int32_t bChaseCamera;        // third-person view
extern int16_t bSnakeCam;           // the view follows the snake the player fired last
