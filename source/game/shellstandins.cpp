// shellstandins.cpp: weak stand-ins (see shellstandins.h): a status message goes nowhere until
// the status bar exists; no weapon or status overlay is drawn and no snake carries the camera
// until their modules arrive.
#include "shellstandins.h"

#include "gameview.h"
#include "objects.h"

#define DZ_WEAK __attribute__((weak))
DZ_WEAK void status_ShowMessage(const char *, int32_t) {}

// The bullets' record of their last hit and of the blast being sent, until the bullets exist.
DZ_WEAK int32_t nLastBulletHitX, nLastBulletHitY, nLastBulletHitZ;
DZ_WEAK int16_t nLastBulletHitSector = -1;
DZ_WEAK int16_t nRadialBullet        = -1;

DZ_WEAK void    DrawPlayerWeapon(int32_t) {}
DZ_WEAK void    status_DrawOverlay(void) {}
DZ_WEAK int16_t SnakeHeadSprite(int32_t) { return -1; }
DZ_WEAK int16_t SnakeTargetSprite(int32_t) { return -1; }
DZ_WEAK int16_t nHeadPhase;
DZ_WEAK int16_t bHeadMusicFailed;
DZ_WEAK int16_t nSnakeCam = -1;
