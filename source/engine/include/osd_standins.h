// osd_standins.h: PRIVATE STAND-INS for what the console's drawing and editing and the
// input-control layer use of modules that have not reached this branch yet: the keyboard,
// mouse and controller state, the event pump and the engine clock (input), the frame, the
// video mode and the text printer (video and renderer), the shade tables and the palette on
// screen (palette) and the sine table (engine). Names and types are the ones those modules
// use. The definitions in osd_standins.cpp are deliberately not weak: once a real module
// lands, the link fails until its part here is deleted and its own header included instead.
#pragma once
#include <cstdint>

// --- input: keyboard -------------------------------------------------------------------
extern uint8_t keyStatus[256];
typedef void (*KeyHook)(int32_t code, int32_t pressed);
extern KeyHook keyHook;
void keyFlushChars(void);

// --- input: mouse ------------------------------------------------------------------------
extern int32_t mouseButtons;
extern uint8_t mouseGrabWanted;
void    mouseGrabInput(uint8_t grab);
int32_t mouseReadButtons(void);
void    mouseReadPos(int32_t *x, int32_t *y);
void    mouseInit(void);
void    mouseUninit(void);

// --- input: joystick or game controller ----------------------------------------------------
typedef void (*JoyButtonCallback)(int32_t button, int32_t pressed);
struct JoystickState {
    int32_t          *axes;
    int32_t          *hats;
    JoyButtonCallback callback;
    uint32_t          bits;
    int32_t           numAxes, numBalls, numButtons, numHats;
    int32_t           isGameController;
};
extern JoystickState JoyInfo;
void joyReadButtons(int32_t *bits);
void joyScanDevices(void);

// --- input: devices and the pump ------------------------------------------------------------
enum : uint8_t { INPUT_KEYBOARD = 1, INPUT_MOUSE = 2, INPUT_JOYSTICK = 4 };
extern uint8_t inputDevices;
extern uint8_t wheelReleasePending;
int32_t inputInit(void);
int32_t handleEvents(void);

// --- input: engine clock ------------------------------------------------------------------
extern int32_t timerTickCount;
uint32_t timerGetMilliseconds(void);

// --- video and renderer ---------------------------------------------------------------------
extern int32_t xdim, ydim;
extern int32_t videoModeKind;   // 200 in the game's 3D mode
void videoBeginDrawing(void);
void videoEndDrawing(void);
void renderPrintText(int32_t x, int32_t y, int16_t colour, int16_t background, const char *text, uint8_t small);

// --- palette ----------------------------------------------------------------------------------
struct PalEntry {
    uint8_t r, g, b, f;
};
extern uint8_t *palookup[256];
extern PalEntry curPalette[256];
extern uint8_t  colorBlack;

// --- engine tables ------------------------------------------------------------------------------
extern int16_t sineTable[2048];
