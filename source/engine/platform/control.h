// control.h: the input-control layer: turns keys, mouse and joystick into the game's terms
// once per tic: up to 64 numbered game functions that are on or off, six analog totals and
// the scaled mouse motion; key and mouse-button binds that run console commands.
#pragma once
#include <cstdint>
#include <string>

#include "osd.h"
#include "servicetable.h"

enum : int32_t {
    CONTROL_NUM_FLAGS       = 64,    // game functions 0..63
    CONTROL_NOFUNCTION      = 127,   // stored for "no function" everywhere in this layer
    CONTROL_NUM_KEYS        = 256,
    CONTROL_MAXMOUSEBUTTONS = 10,
    CONTROL_MAXJOYBUTTONS   = 32,
    CONTROL_MAXJOYAXES      = 9,
    CONTROL_NUM_ANALOG      = 6,     // analog functions 0..5
    CONTROL_NUM_KEYNAMES    = 102,
};

enum : int32_t { CONTROL_DEVICE_MOUSE = 1, CONTROL_DEVICE_JOYSTICK = 2 };

// Per-tic analog input: the totals of analog functions 1, 3, 5, 0, 2, 4, then the mouse.
struct ControlInfo {
    int32_t dx, dy, dz, dyaw, dpitch, droll;
    int32_t mousex, mousey;
};
static_assert(sizeof(ControlInfo) == 32);

// Menu input. Directions: 0 up, 2 right, 4 down, 6 left.
enum : int32_t { CONTROL_DIR_UP = 0, CONTROL_DIR_RIGHT = 2, CONTROL_DIR_DOWN = 4, CONTROL_DIR_LEFT = 6 };
struct UserInput {
    uint8_t button0;   // Enter, keypad Enter or the left mouse button
    uint8_t button1;   // Escape or the right mouse button
    int32_t dir;       // left as it was when no direction is held
};

struct ControlFlags {
    uint8_t state;         // this tic's value, 0 or 1
    uint8_t used;          // defined by CONTROL_DefineFlag
    uint8_t toggle;        // flips on each activation instead of following its input
    uint8_t toggleLatch;   // a flip has been done for the current release
    int32_t cleared;       // stays off until its input is seen off
};

struct ControlBind {
    const char *key;       // the key's name, not owned
    char       *cmd;       // owned copy of the console command, none when unbound
    uint8_t     repeat;    // run every tic while held, else only on the press
    uint8_t     laststate;
    OsdSetBy    setBy;     // another user's script that set it, and the player's bind it stands in for
};

// Press tracking of one device's buttons: single and double clicks.
struct ControlButtonTrack {
    int32_t state[CONTROL_MAXJOYBUTTONS];         // down now
    int32_t doubleState[CONTROL_MAXJOYBUTTONS];   // down as the second click of a double click
    int32_t latch[CONTROL_MAXJOYBUTTONS];         // the press has been seen
    int32_t deadline[CONTROL_MAXJOYBUTTONS];      // end of the double-click window
    uint8_t phase[CONTROL_MAXJOYBUTTONS];         // 0 idle, 1 first click seen, 2 double click held
};

struct ControlAxis {
    int32_t value;        // scaled and clamped
    int8_t  digital;      // 1 positive, -1 negative, 0 none
    uint8_t negCleared;
    uint8_t posCleared;
};

struct ControlKeyName {
    const char *name;
    uint8_t     code;
};

// The key names of binds and the configuration file, "Escape" to "Delete". (The platform's
// keyNames are SDL's names of the keys; these are the game's own.)
extern const ControlKeyName CONTROL_KeyNames[CONTROL_NUM_KEYNAMES];

// Functions on in the last tic, bit n for function n, and the tic before.
extern uint64_t controlButtonState;
extern uint64_t controlLastButtonState;
// Function inputs gathered during one tic ("gamefunc_" commands, buttons, digital axes);
// CONTROL_GetInput folds them in and clears them.
extern int32_t controlFunctionInput[CONTROL_NUM_FLAGS];
extern ControlFlags controlFlags[CONTROL_NUM_FLAGS];
// Key binds, then the mouse-button binds right behind them.
extern ControlBind keyBinds[CONTROL_NUM_KEYS + CONTROL_MAXMOUSEBUTTONS];
extern ControlBind *const mouseBinds;

extern uint8_t CONTROL_Started;
extern uint8_t CONTROL_MousePresent, CONTROL_MouseEnabled;
extern uint8_t CONTROL_JoyPresent, CONTROL_JoystickEnabled;
extern uint8_t CONTROL_BindsEnabled;        // the game clears it in menus and between levels
extern int32_t CONTROL_MouseAxesScale[2];   // 16.16; the game's in_mousexscale and in_mouseyscale
extern float   CONTROL_MouseSensitivity;    // the game's sensitivity cvar
extern uint8_t CONTROL_DoubleClickWindow;   // in time-function units
extern int32_t CONTROL_NumMouseButtons, CONTROL_NumJoyButtons, CONTROL_NumJoyAxes;
extern uint8_t nLastKey;                    // the last key pressed, written by the layer's key hook

typedef int32_t (*ControlTimeFunc)(void);

// What the layer reads of the devices; tests put in their own. The defaults are the
// platform's input operations.
#define CONTROL_DEVICE_ENTRIES(X)                                                                          \
    X(int32_t, inputInit, (void), kServiceFilled)   /* 0 when the platform input started */                  \
    X(void, inputShutdown, (void), kServiceFilled)                                                         \
    X(void, joyScanDevices, (void), kServiceFilled)                                                        \
    X(void, mouseInit, (void), kServiceFilled)                                                             \
    X(void, mouseUninit, (void), kServiceFilled)                                                           \
    X(int32_t, handleEvents, (void), kServiceFilled)   /* one round of platform events */                    \
    X(int32_t, devices, (void), kServiceFilled)        /* bit 2 a mouse, bit 4 a joystick or controller */   \
    X(void, mouseReadPos, (int32_t *x, int32_t *y), kServiceFilled)   /* motion summed since the last read */ \
    X(int32_t, mouseReadButtons, (void), kServiceFilled)                                                   \
    X(void, joyCounts, (int32_t *axes, int32_t *buttons, int32_t *hats), kServiceFilled)                   \
    X(int32_t, joyGetAxis, (int32_t axis), kServiceFilled)   /* -32768..32767 */                             \
    X(int32_t, joyGetHat, (int32_t hat), kServiceFilled)     /* hundredths of a degree, -1 centred */        \
    X(void, joySetHat, (int32_t hat, int32_t angle), kServiceFilled)                                       \
    X(uint32_t, joyReadButtons, (void), kServiceFilled)                                                    \
    X(void, joySetButtons, (uint32_t bits), kServiceFilled)                                                \
    X(void, inputRead, (void), kServiceFilled)   /* the next event round may release the wheel bits */
DZ_SERVICE_TABLE(ControlDevices, CONTROL_DEVICE_ENTRIES)
// Installs a table (none: the platform's); returns the previous one.
ControlDevices CONTROL_SetDevices(const ControlDevices *devices);

// --- start-up -------------------------------------------------------------------------
int32_t CONTROL_Startup(int32_t unused, ControlTimeFunc timeFunction, int32_t ticsPerSecond);   // 0, 1 on failure
void    CONTROL_Shutdown(void);
void    CONTROL_ScanForControllers(void);

// --- game functions ---------------------------------------------------------------------
// Out-of-range functions are refused (-1); 0 otherwise.
int32_t CONTROL_DefineFlag(int32_t which, int32_t toggle);
void    CONTROL_ClearButton(int32_t which);
int32_t CONTROL_KeyFunctionPressed(int32_t which);

// --- maps --------------------------------------------------------------------------------
void    CONTROL_ClearAssignments(void);
void    CONTROL_MapButton(int32_t whichfunction, int32_t whichbutton, int32_t doubleclicked, int32_t device);
void    CONTROL_MapDigitalAxis(int32_t whichaxis, int32_t whichfunction, int32_t direction, int32_t device);
void    CONTROL_MapAnalogAxis(int32_t whichaxis, int32_t whichanalog, int32_t device);
void    CONTROL_SetAnalogAxisScale(int32_t whichaxis, int32_t axisscale, int32_t device);

// --- binds (out-of-range keys and buttons are refused with -1) ---------------------------
int32_t CONTROL_BindKey(int32_t key, const char *cmd, int32_t repeat, const char *keyname);
int32_t CONTROL_BindMouse(int32_t button, const char *cmd, int32_t repeat, const char *keyname);
int32_t CONTROL_FreeKeyBind(int32_t key);
int32_t CONTROL_FreeMouseBind(int32_t button);
void    CONTROL_ClearAllBinds(void);
void    CONTROL_ProcessBinds(void);
// The line the bindings script holds for the bind ("" for none): bind "<key>" [norepeat ]"<command>".
std::string CONTROL_BindLine(const ControlBind &bind);

// --- key names -----------------------------------------------------------------------------
int32_t     CONTROL_KeyNameToScanCode(const char *name);   // 0 when unknown
const char *CONTROL_ScanCodeToKeyName(int32_t code);       // "" when unknown

// --- per tic -------------------------------------------------------------------------------
void    CONTROL_GetInput(ControlInfo *info);
int32_t CONTROL_ButtonState(int32_t bits, int32_t now, int32_t count, ControlButtonTrack *track);
int32_t CONTROL_HatToDirection(int32_t angle);             // bits 1 up, 2 right, 4 down, 8 left

// --- menus ----------------------------------------------------------------------------------
void CONTROL_ClearUserInput(void);
void CONTROL_GetUserInput(UserInput *info);

// --- accessors nothing in the game calls -------------------------------------------------------
int32_t CONTROL_DefineFlagChecked(int32_t which, int32_t toggle);
int32_t CONTROL_FlagUsed(int32_t which);
int32_t CONTROL_KeyboardFunctionPressed(int32_t which);   // a used function's keys are held
int32_t CONTROL_MapKey(int32_t which, int32_t key1, int32_t key2);   // 0 = none
void    CONTROL_SetAnalogAxisInvert(int32_t whichaxis, int32_t invert, int32_t device);
void    CONTROL_ClearAllButtons(void);
int32_t CONTROL_GetJoyAxis(int32_t axis);                  // this tic's scaled value
void    CONTROL_GetJoyAxes(int32_t values[CONTROL_MAXJOYAXES]);
void    CONTROL_ClearJoyAxis(int32_t axis);
void    CONTROL_ClearJoyAxes(void);
void    CONTROL_CenterHat(int32_t hat);
void    CONTROL_CenterHats(void);
int32_t CONTROL_GetHatDirection(int32_t hat);
void    CONTROL_ClearJoyButtons(void);
void    CONTROL_ClearJoyButtonsMasked(uint32_t mask);
void    CONTROL_ClearAxisDirection(int32_t axis, int32_t positive);
int32_t CONTROL_AxisDirectionActive(int32_t axis, int32_t positive);
