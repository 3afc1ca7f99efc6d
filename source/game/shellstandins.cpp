// shellstandins.cpp: weak stand-ins (see shellstandins.h): a status message goes nowhere until
// the status bar exists; no weapon or status overlay is drawn and no snake carries the camera
// until their modules arrive.
#include "shellstandins.h"

#include "gameview.h"

#define DZ_WEAK __attribute__((weak))
DZ_WEAK void status_ShowMessage(const char *, int32_t) {}
DZ_WEAK void status_Refresh(void) {}

DZ_WEAK void    status_DrawOverlay(void) {}
DZ_WEAK int16_t nHeadPhase;
DZ_WEAK int16_t bHeadMusicFailed;
