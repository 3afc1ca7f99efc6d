// input.h: keyboard, mouse and controller state, written by the event pump and read by
// the console, the input-control layer and the game; and the devices behind it: the
// mouse grab, the game controller or joystick, their start-up and shutdown.
#pragma once
#include <cstdint>

#include "servicetable.h"

#include <SDL_stdinc.h>

struct SDL_Window;

// --- keyboard (keys are keyboard scan codes 0..255) -------------------------------
enum { KEY_QUEUE_SIZE = 64, KEY_NAME_SIZE = 24 };

extern uint8_t keyStatus[256];   // 1 while held, indexed by the remapped code
extern uint8_t keyRemap[256];    // code -> code used for keyStatus and the key queue

// Called for the first press and for every release of a key the console passed on.
typedef void (*KeyHook)(int32_t code, int32_t pressed);
#define KEY_HOOK_ENTRIES(X) X(void, keyHook, (int32_t code, int32_t pressed), kServiceFilled)
DZ_SERVICE_GLOBALS(KeyHook, KEY_HOOK_ENTRIES)

void     keySetState(int32_t code, int32_t pressed);   // a press is also queued
int32_t  keyGetState(int32_t code);
int32_t  keyGetScan(void);        // next queued code, 0 when empty
void     keyFlushScans(void);
int32_t  keyGetChar(void);        // next typed character, 0 when empty
void     keyFlushChars(void);
KeyHook  keySetCallback(KeyHook hook);   // returns the previous one
const char *keyGetTableEntry(int32_t code);   // SDL's name of the key; none from 256 on

// The typed-character ring the event pump fills: 63 characters at most.
int32_t keyCharQueueFull(void);
void    keyCharQueuePut(uint8_t ch);

// --- mouse ----------------------------------------------------------------------------
enum : int32_t {
    MOUSE_LEFT = 0x01, MOUSE_RIGHT = 0x02, MOUSE_MIDDLE = 0x04, MOUSE_EXTRA1 = 0x08,
    MOUSE_WHEELUP = 0x10, MOUSE_WHEELDOWN = 0x20, MOUSE_EXTRA2 = 0x40,
};
struct MouseXY {
    int32_t x, y;
};
extern int32_t mouseButtons;
extern MouseXY mouseDelta;        // motion summed since the last read (grabbed and active only)
extern MouseXY mousePos;          // last pointer position in window pixels
extern uint8_t mouseClickState;   // 0 idle, 1 pressed, 2 press seen, 3 released
// Scaling of screen tiles to the screen, set by the renderer: 16.16 y/x aspect and vertical
// offset; the mouse maps window positions into the 320 x 200 screen-tile space through them.
extern int32_t screenTileYXAspect, screenTileYOffset;

int32_t mouseReadButtons(void);
void    mouseReadPos(int32_t *x, int32_t *y);
int32_t mouseReadState(int32_t *x, int32_t *y, int32_t *buttons);
int32_t mouseAdvanceClick(void);
int32_t mouseSetClickState(int32_t pressed);
// A window position into the 320 x 200 space of screen tiles, 16.16 fixed point.
int32_t mouseReadAbs(MouseXY *out, const MouseXY *window);

// --- joystick or game controller -------------------------------------------------------
enum { JOY_MAXAXES = 9, JOY_MAXBUTTONS = 32, JOY_DEADZONES = 10 };

typedef void (*JoyButtonCallback)(int32_t button, int32_t pressed);
struct JoystickState {
    int32_t          *axes;      // one slot per axis: the value after dead zone and saturation
    int32_t          *hats;      // one slot per hat: hundredths of a degree, -1 centred
    JoyButtonCallback callback;  // stored only
    uint32_t          bits;      // bit n: button n held
    int32_t           numAxes, numBalls, numButtons, numHats;
    int32_t           isGameController;
};
extern JoystickState JoyInfo;
extern uint16_t      joyDeadZone[JOY_DEADZONES];     // 0..10000
extern uint16_t      joySaturation[JOY_DEADZONES];   // 0..10000

void        joyReadButtons(int32_t *bits);
void        joySetCallback(JoyButtonCallback callback);
void        joyGetDeadZone(int32_t axis, uint16_t *deadZone, uint16_t *saturation);
void        joySetDeadZone(int32_t axis, uint16_t deadZone, uint16_t saturation);
const char *joyGetName(int32_t kind, int32_t index);   // kind 0 axis, 1 button, 2 hat; none past the count

// --- devices and their flags --------------------------------------------------------------
enum : uint8_t { INPUT_KEYBOARD = 1, INPUT_MOUSE = 2, INPUT_JOYSTICK = 4 };
extern uint8_t inputDevices;

extern uint8_t appActive;            // the window has input focus
extern uint8_t mouseInWindow;        // the pointer is inside the window
extern uint8_t mouseEnabled;         // the mouse is in use
extern uint8_t mouseGrabbed;         // grab and relative mode on (or wished while inactive)
extern uint8_t mouseGrabWanted;      // the grab state the game asked for
extern uint8_t quitRequested;
extern uint8_t wheelReleasePending;  // input was read: the next pump releases the wheel bits

int32_t inputInit(void);             // 0, also without controller support
void    joyScanDevices(void);        // opens the first usable controller or joystick
void    inputShutdown(void);         // closes the devices and stops what inputInit started
void    mouseGrabInput(uint8_t grab);
void    mouseLockToWindow(int32_t mode);
void    mouseInit(void);
void    mouseUninit(void);
void    mouseMoveToCenter(void);

// 1 while the console has the keyboard.
int32_t inputConsoleHasKeyboard(void);

// How the input code touches SDL's pointer and events; tests put in their own.
#define INPUT_SYSTEM_ENTRIES(X)                                                      \
    X(int, pollEvent, (union SDL_Event * event), kServiceFilled)                     \
    X(int, setRelativeMouseMode, (SDL_bool on), kServiceFilled)                      \
    X(void, setWindowGrab, (SDL_Window * window, SDL_bool on), kServiceFilled)       \
    X(int, showCursor, (int toggle), kServiceFilled)                                 \
    X(void, warpMouseInWindow, (SDL_Window * window, int x, int y), kServiceFilled)
DZ_SERVICE_TABLE(InputSystem, INPUT_SYSTEM_ENTRIES)
extern InputSystem inputSystem;
// Installs a table (none: SDL's own); returns the previous one.
InputSystem inputSetSystem(const InputSystem *system);
