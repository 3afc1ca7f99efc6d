// osd_standins.cpp: PRIVATE STAND-INS (see osd_standins.h): the state each module starts
// with and operations that do nothing, since there are no devices, no frame and no clock here.
#include "osd_standins.h"

#include <cstring>

uint8_t keyStatus[256];
KeyHook keyHook;
void    keyFlushChars(void) {}

int32_t mouseButtons;
uint8_t mouseGrabWanted = 1;
void    mouseGrabInput(uint8_t) {}
int32_t mouseReadButtons(void) { return 0; }
void    mouseReadPos(int32_t *x, int32_t *y) { *x = *y = 0; }
void    mouseInit(void) {}
void    mouseUninit(void) {}

JoystickState JoyInfo;
void          joyReadButtons(int32_t *bits) { *bits = 0; }
void          joyScanDevices(void) {}

uint8_t inputDevices;
uint8_t wheelReleasePending;
int32_t inputInit(void)
{
    inputDevices = INPUT_KEYBOARD | INPUT_MOUSE;
    return 0;
}
int32_t handleEvents(void) { return 0; }

int32_t  timerTickCount;
uint32_t timerGetMilliseconds(void) { return 0; }

int32_t xdim, ydim;
int32_t videoModeKind;
void    videoBeginDrawing(void) {}
void    videoEndDrawing(void) {}
void    renderPrintText(int32_t, int32_t, int16_t, int16_t, const char *, uint8_t) {}

uint8_t *palookup[256];
PalEntry curPalette[256];
uint8_t  colorBlack;

int16_t sineTable[2048];
