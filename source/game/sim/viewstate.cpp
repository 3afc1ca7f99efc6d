// viewstate.cpp: the view's state the simulation keeps.
#include "viewstate.h"

int32_t nCameraX, nCameraY, nCameraZ;
int16_t nMapMode;
int16_t nTorchState;
int32_t bChaseCamera;
int16_t bSnakeCam;
