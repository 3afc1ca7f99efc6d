// input.cpp: keyboard, mouse and controller state, and the devices behind it. The event
// pump writes the records; the console, the input-control layer and the game read them.
#include "input.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filebuf.h"
#include "log.h"
#include "osd.h"
#include "sdlayer.h"
#include "vfs.h"
#include "video.h"

// --- state ----------------------------------------------------------------------------
uint8_t keyStatus[256];
// Both keySetState and keyGetState go through this map, so the two agree for any mapping.
uint8_t keyRemap[256];
// Called by the pump with the raw code on first press and on release.
KeyHook keyHook;

// Pairs (code, state); no full check, so 32 unread presses make the ring read as empty.
static uint8_t keyScanQueue[KEY_QUEUE_SIZE];
// The indices wrap by masking with KEY_QUEUE_SIZE - 1, which only works if that size is a power of
// two.
static uint8_t keyScanWrite, keyScanRead;
// The character ring keeps one slot empty, being full when write + 1 equals read, so it holds at
// most KEY_QUEUE_SIZE - 1 characters.
static uint8_t keyCharQueue[KEY_QUEUE_SIZE];
static uint8_t keyCharWrite, keyCharRead;
// Filled by inputInit. A code with no SDL key keeps an empty string.
static char    keyNames[256][KEY_NAME_SIZE];

int32_t mouseButtons;
MouseXY mouseDelta;
MouseXY mousePos;
// 0 idle, 1 pressed, 2 held, 3 released, as mouseAdvanceClick steps it.
uint8_t mouseClickState;
// 16.16 fixed point. mouseReadAbs shifts by 16 before dividing by it, so 65536 leaves y unscaled.
// A value of 0 makes mouseReadAbs give no position.
int32_t screenTileYXAspect = 65536, screenTileYOffset;

JoystickState JoyInfo;
uint16_t      joyDeadZone[JOY_DEADZONES];
uint16_t      joySaturation[JOY_DEADZONES];
uint8_t       inputDevices;

// Starts as 1, so input counts before the first focus event.
uint8_t appActive = 1;
uint8_t mouseInWindow = 1;
uint8_t mouseEnabled;
uint8_t mouseGrabbed;
// The grab to restore. Because it starts as 1, mouseInit enables and grabs the mouse.
uint8_t mouseGrabWanted = 1;
uint8_t quitRequested;

// The console stops a script it is executing once the program is asked to quit.
[[maybe_unused]] static const bool osdQuitInstalled =
    (osdQuitRequested = [] { return int32_t(__atomic_load_n(&quitRequested, __ATOMIC_RELAXED)); }, true);
// While set and the mouse is enabled, the next handleEvents scrolls the console and clears the
// wheel bits; each pass then clears the flag.
uint8_t wheelReleasePending;

// At most one of these is open at a time; joyScanDevices tries controllers first.
static SDL_GameController *controller;
static SDL_Joystick       *joystick;

// Indexed by SDL's controller button number, in SDL's order. The static_asserts tie the lengths to
// the counts used in JoyInfo.
static const char *const controllerButtonNames[] = {
    "A", "B", "X", "Y", "Back", "Guide", "Start", "Left Stick", "Right Stick", "Left Shoulder", "Right Shoulder",
    "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right",
};
static const char *const controllerAxisNames[] = {
    "Left Stick X-Axis", "Left Stick Y-Axis", "Right Stick X-Axis", "Right Stick Y-Axis", "Left Trigger",
    "Right Trigger",
};
enum { CONTROLLER_AXES = 6, CONTROLLER_BUTTONS = 15 };
static_assert(sizeof controllerButtonNames / sizeof *controllerButtonNames == CONTROLLER_BUTTONS);
static_assert(sizeof controllerAxisNames / sizeof *controllerAxisNames == CONTROLLER_AXES);

// --- SDL seam ---------------------------------------------------------------------------
static int  sdlPollEvent(SDL_Event *event) { return SDL_PollEvent(event); }
static int  sdlSetRelativeMouseMode(SDL_bool on) { return SDL_SetRelativeMouseMode(on); }
static void sdlSetWindowGrab(SDL_Window *window, SDL_bool on) { SDL_SetWindowGrab(window, on); }
static int  sdlShowCursor(int toggle) { return SDL_ShowCursor(toggle); }
static void sdlWarpMouseInWindow(SDL_Window *window, int x, int y) { SDL_WarpMouseInWindow(window, x, y); }

static const InputSystem sdlInputSystem = {sdlPollEvent, sdlSetRelativeMouseMode, sdlSetWindowGrab, sdlShowCursor,
                                           sdlWarpMouseInWindow};
// Every poll, grab, relative-mode, cursor and warp call in this layer and in the pump goes through
// this table.
InputSystem inputSystem = sdlInputSystem;

// Null restores the SDL functions. The previous table is returned so it can be put back.
InputSystem inputSetSystem(const InputSystem *system)
{
    InputSystem prev = inputSystem;
    inputSystem = system ? *system : sdlInputSystem;
    return prev;
}

int32_t inputConsoleHasKeyboard(void) { return osd && (osd->flags & OSD_CAPTURE) ? 1 : 0; }

// --- keyboard ------------------------------------------------------------------------------
void keySetState(int32_t code, int32_t pressed)
{
    // The cast keeps any int a valid index: 0x1C5 reads slot 0xC5.
    uint8_t const r = keyRemap[uint8_t(code)];
    keyStatus[r] = uint8_t(pressed);
    // Only presses are queued, each taking two slots (code, 1). Releases change keyStatus alone.
    if (pressed) {
        keyScanQueue[keyScanWrite] = r;
        keyScanQueue[(keyScanWrite + 1) & (KEY_QUEUE_SIZE - 1)] = uint8_t(pressed);
        keyScanWrite = (keyScanWrite + 2) & (KEY_QUEUE_SIZE - 1);
    }
}

int32_t keyGetState(int32_t code) { return keyStatus[keyRemap[uint8_t(code)]]; }

int32_t keyGetScan(void)
{
    // Returns 0 when empty, which cannot be told apart from a key remapped to 0.
    if (keyScanRead == keyScanWrite) return 0;
    uint8_t const c = keyScanQueue[keyScanRead];
    // Advances by two to skip the state byte as well.
    keyScanRead = (keyScanRead + 2) & (KEY_QUEUE_SIZE - 1);
    return c;
}

void keyFlushScans(void)
{
    memset(keyScanQueue, 0, sizeof keyScanQueue);
    keyScanWrite = keyScanRead = 0;
}

int32_t keyGetChar(void)
{
    if (keyCharRead == keyCharWrite) return 0;
    uint8_t const c = keyCharQueue[keyCharRead];
    keyCharRead = (keyCharRead + 1) & (KEY_QUEUE_SIZE - 1);
    return c;
}

void keyFlushChars(void)
{
    memset(keyCharQueue, 0, sizeof keyCharQueue);
    keyCharWrite = keyCharRead = 0;
}

int32_t keyCharQueueFull(void) { return ((keyCharWrite + 1) & (KEY_QUEUE_SIZE - 1)) == keyCharRead; }

void keyCharQueuePut(uint8_t ch)
{
    // A full queue drops the character, so callers need not check first.
    if (keyCharQueueFull()) return;
    keyCharQueue[keyCharWrite] = ch;
    keyCharWrite = (keyCharWrite + 1) & (KEY_QUEUE_SIZE - 1);
}

KeyHook keySetCallback(KeyHook hook)
{
    KeyHook prev = keyHook;
    keyHook = hook;
    return prev;
}

const char *keyGetTableEntry(int32_t code)
{
    // Returns a pointer into the static table, which stays valid; an unnamed code gives an empty
    // string.
    if (code < 0 || code >= 256) return nullptr;
    return keyNames[code];
}

// --- mouse ---------------------------------------------------------------------------------
int32_t mouseReadButtons(void)
{
    // Buttons are reported only while enabled, focused, with the pointer in the window and the
    // console not capturing the keyboard.
    if (!mouseEnabled || !appActive || !mouseInWindow || inputConsoleHasKeyboard()) return 0;
    return mouseButtons;
}

void mouseReadPos(int32_t *x, int32_t *y)
{
    // Deltas are handed out once, because reading them clears them.
    if (mouseEnabled && mouseGrabbed && appActive) {
        *x = mouseDelta.x;
        *y = mouseDelta.y;
        mouseDelta = {0, 0};
    } else {
        *x = 0;
        *y = 0;
    }
}

int32_t mouseReadState(int32_t *x, int32_t *y, int32_t *buttons)
{
    // The position is read first, so the deltas are cleared even when the buttons come back 0.
    mouseReadPos(x, y);
    *buttons = mouseReadButtons();
    return *buttons;
}

// Returns 1 while a click is in progress. A release (3) returns 1 once more and then goes idle.
int32_t mouseAdvanceClick(void)
{
    switch (mouseClickState) {
        case 1: mouseClickState = 2; return 1;
        case 2: return 1;
        case 3: mouseClickState = 0; return 1;
        default: return 0;
    }
}

int32_t mouseSetClickState(int32_t pressed)
{
    mouseClickState = pressed ? 1 : 3;
    return mouseClickState;
}

int32_t mouseReadAbs(MouseXY *out, const MouseXY *window)
{
    if (!mouseEnabled || !appActive || !mouseInWindow || inputConsoleHasKeyboard()) return 0;
    // Without a mode (or a screen-tile scale) there is nothing to map into.
    if (xres <= 0 || yres <= 0 || ydim <= 0 || !screenTileYXAspect) return 0;

    // Maps a window pixel into a 320-by-200 virtual screen in 16.16. The width grows with the
    // aspect: xdim 1920 and ydim 1080 give 240*1920/1080, about 426.67. Window x = xres/2 maps to
    // 160, and the edges map to 160 ± width/2.
    int64_t const width = std::max<int64_t>((int64_t(240) * xdim << 16) / ydim, int64_t(320) << 16);
    int64_t const x = int64_t(window->x) * width / xres - width / 2 + (int64_t(160) << 16);
    int64_t const y0 = (int64_t(200) * window->y << 16) / yres;
    // y is scaled about row 100 by 65536/screenTileYXAspect, then screenTileYOffset is subtracted.
    int64_t const y = ((y0 - (int64_t(100) << 16)) << 16) / screenTileYXAspect + (int64_t(100) << 16) -
                      screenTileYOffset;
    out->x = int32_t(x);
    out->y = int32_t(y);
    return 1;
}

// --- joystick or game controller -------------------------------------------------------------
void joyReadButtons(int32_t *bits) { *bits = appActive ? int32_t(JoyInfo.bits) : 0; }

void joySetCallback(JoyButtonCallback callback) { JoyInfo.callback = callback; }

// For an axis out of range the outputs are left untouched.
void joyGetDeadZone(int32_t axis, uint16_t *deadZone, uint16_t *saturation)
{
    if (axis < 0 || axis >= JOY_DEADZONES) return;
    *deadZone = joyDeadZone[axis];
    *saturation = joySaturation[axis];
}

void joySetDeadZone(int32_t axis, uint16_t deadZone, uint16_t saturation)
{
    if (axis < 0 || axis >= JOY_DEADZONES) return;
    joyDeadZone[axis] = deadZone;
    joySaturation[axis] = saturation;
}

// Kind 0 is an axis, 1 a button and 2 a hat. Generic names are written to one static buffer that
// the next call overwrites.
const char *joyGetName(int32_t kind, int32_t index)
{
    static char name[32];
    if (index < 0) return nullptr;
    switch (kind) {
        case 0:
            if (index >= JoyInfo.numAxes) return nullptr;
            if (JoyInfo.isGameController) return index < CONTROLLER_AXES ? controllerAxisNames[index] : nullptr;
            snprintf(name, sizeof name, "Axis %d", index);
            return name;
        case 1:
            if (index >= JoyInfo.numButtons) return nullptr;
            if (JoyInfo.isGameController)
                return index < CONTROLLER_BUTTONS ? controllerButtonNames[index] : nullptr;
            snprintf(name, sizeof name, "Button %d", index);
            return name;
        case 2:
            if (index >= JoyInfo.numHats) return nullptr;
            snprintf(name, sizeof name, "Hat %d", index);
            return name;
        default: return nullptr;
    }
}

// --- devices ----------------------------------------------------------------------------------
static const char *orEmpty(const char *text) { return text ? text : ""; }

// Can be called with nothing open, and leaves both pointers null.
static void joyCloseDevices(void)
{
    if (controller) SDL_GameControllerClose(controller);
    if (joystick) SDL_JoystickClose(joystick);
    controller = nullptr;
    joystick = nullptr;
}

// The caller supplies the buffer, so the two calls in one logPrintf use separate storage.
static const char *countOrNo(int32_t count, char (&buffer)[16])
{
    if (!count) return "no";
    snprintf(buffer, sizeof buffer, "%d", count);
    return buffer;
}

// Every call starts over: the joystick flag is cleared and any open device is closed before the
// scan.
void joyScanDevices(void)
{
    inputDevices &= uint8_t(~INPUT_JOYSTICK);
    joyCloseDevices();

    int32_t const count = SDL_NumJoysticks();
    if (count <= 0) {
        logPrintf("No game controllers found\n");
        return;
    }

    logPrintf("Game controllers:\n");
    for (int32_t i = 0; i < count; i++)
        logPrintf("  %d. %s\n", i + 1,
                  orEmpty(SDL_IsGameController(i) ? SDL_GameControllerNameForIndex(i) : SDL_JoystickNameForIndex(i)));

    int32_t axes = 0, balls = 0, buttons = 0, hats = 0;
    // Opens the first index that SDL recognises as a controller and can open; a successful open
    // ends the loop.
    for (int32_t i = 0; i < count && !controller; i++) {
        if (!SDL_IsGameController(i) || !(controller = SDL_GameControllerOpen(i))) continue;
        logPrintf("Using controller %s\n", orEmpty(SDL_GameControllerName(controller)));
        axes = CONTROLLER_AXES;
        buttons = CONTROLLER_BUTTONS;
        JoyInfo.isGameController = 1;
    }
    // Reached only when no controller opened, and takes the first joystick that opens.
    for (int32_t i = 0; i < count && !controller && !joystick; i++) {
        if (!(joystick = SDL_JoystickOpen(i))) continue;
        logPrintf("Using joystick %s\n", orEmpty(SDL_JoystickName(joystick)));
        axes = std::clamp(SDL_JoystickNumAxes(joystick), 0, int(JOY_MAXAXES));
        balls = std::max(SDL_JoystickNumBalls(joystick), 0);
        buttons = std::clamp(SDL_JoystickNumButtons(joystick), 0, int(JOY_MAXBUTTONS));
        // Hats are limited by the button count: 32 buttons leave (36 - 32)/4 = 1 hat, and 20
        // buttons leave 4.
        hats = std::clamp(SDL_JoystickNumHats(joystick), 0, (36 - buttons) / 4);
        JoyInfo.isGameController = 0;

        char a[16], b[16];
        logPrintf("Joystick %d has %d axes, %d buttons, %s hats, and %s balls.\n", i + 1, axes, buttons,
                  countOrNo(hats, a), countOrNo(balls, b));
        SDL_JoystickEventState(SDL_ENABLE);
    }
    if (!controller && !joystick) {
        logPrintf("No controllers are usable\n");
        return;
    }

    // The arrays are remade on every scan. axes gets at least one entry, so the pointer is
    // non-null even with 0 axes. Hats start at -1, joyHandleHat's centred value.
    free(JoyInfo.axes);
    free(JoyInfo.hats);
    JoyInfo.axes = static_cast<int32_t *>(xcalloc(size_t(std::max(axes, 1)), sizeof(int32_t)));
    JoyInfo.hats = nullptr;
    if (hats) {
        JoyInfo.hats = static_cast<int32_t *>(xmalloc(size_t(hats) * sizeof(int32_t)));
        for (int32_t i = 0; i < hats; i++) JoyInfo.hats[i] = -1;
    }
    JoyInfo.numAxes = axes;
    JoyInfo.numBalls = balls;
    JoyInfo.numButtons = buttons;
    JoyInfo.numHats = hats;
    JoyInfo.bits = 0;
    inputDevices |= INPUT_JOYSTICK;
}

static void inputLoadControllerDatabase(void)
{
    FileBuffer text;
    // The database is optional; a missing or empty file is skipped without a message. Passing 1
    // makes SDL close the memory stream itself.
    if (fileLoadWhole("gamecontrollerdb.txt", 0, &text) == FILEBUF_OK && text.length > 0) {
        if (SDL_GameControllerAddMappingsFromRW(SDL_RWFromConstMem(text.data, text.length), 1) == -1)
            logPrintf("Failed loading game controller database: %s\n", SDL_GetError());
        else
            logPrintf("Loaded game controller database\n");
    }
    // Freed on every path, including a failed or skipped load.
    fileBufferFree(&text);
}

static int32_t controllerStarted;   // the controller subsystem was started by inputInit

int32_t inputInit(void)
{
    if (!getenv("SDL_HAS3BUTTONMOUSE")) setenv("SDL_HAS3BUTTONMOUSE", "1", 0);

    inputDevices = INPUT_KEYBOARD | INPUT_MOUSE;
    mouseGrabbed = 0;

    // From the top down, so that of several SDL keys sharing a code the lowest names it.
    memset(keyNames, 0, sizeof keyNames);
    for (int32_t sc = SDL_KEY_TABLE_SIZE - 1; sc >= 0; sc--) {
        uint8_t const code = sdlKeyToScan[sc];
        if (!code) continue;
        const char *name = SDL_GetKeyName(SDL_GetKeyFromScancode(SDL_Scancode(sc)));
        // strncpy with the explicit terminator truncates long names to KEY_NAME_SIZE - 1
        // characters.
        strncpy(keyNames[code], orEmpty(name), KEY_NAME_SIZE - 1);
        keyNames[code][KEY_NAME_SIZE - 1] = '\0';
    }

    // Started once and held until the shutdown: SDL counts each start, and one never stopped
    // keeps the subsystem and its event queue for the rest of the process.
    if (!controllerStarted) {
        // On failure inputInit still returns 0 but skips the database and the device scan.
        // controllerStarted stays 0, so the next call tries again.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER)) return 0;
        controllerStarted = 1;
    }

    inputLoadControllerDatabase();
    joyScanDevices();
    return 0;
}

void inputShutdown(void)
{
    // The grab is released before mouseEnabled is cleared, because mouseGrabInput reaches SDL only
    // while the mouse is enabled.
    mouseGrabInput(0);
    mouseEnabled = 0;
    joyCloseDevices();
    if (controllerStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    controllerStarted = 0;
}

void mouseGrabInput(uint8_t grab)
{
    grab = grab ? 1 : 0;
    // When inactive or disabled, only the wish is recorded. Otherwise mouseGrabbed changes only if
    // relative mode succeeds, although the window grab has already been set.
    if (appActive && mouseEnabled) {
        if (grab != mouseGrabbed) {
            if (sdlWindow) inputSystem.setWindowGrab(sdlWindow, grab ? SDL_TRUE : SDL_FALSE);
            if (inputSystem.setRelativeMouseMode(grab ? SDL_TRUE : SDL_FALSE) == 0) mouseGrabbed = grab;
        }
    } else {
        mouseGrabbed = grab;
    }
    // The deltas are cleared on every call, so a change of grab starts with no pending motion.
    mouseDelta = {0, 0};
}

void mouseLockToWindow(int32_t mode)
{
    // With bit 2 set, only the cursor is updated. Otherwise any nonzero mode grabs, and the wish
    // stored is the outcome, which can be 0 if relative mode failed.
    if (!(mode & 2)) {
        mouseGrabInput(mode != 0);
        mouseGrabWanted = mouseGrabbed;
    }
    // The cursor is shown only while the console holds the keyboard.
    inputSystem.showCursor(inputConsoleHasKeyboard() ? SDL_ENABLE : SDL_DISABLE);
}

void mouseInit(void)
{
    // mouseEnabled is set first so that mouseGrabInput goes through to SDL.
    mouseEnabled = mouseGrabWanted;
    mouseGrabInput(mouseEnabled);
}

void mouseUninit(void)
{
    mouseGrabInput(0);
    mouseEnabled = 0;
}

void mouseMoveToCenter(void)
{
    if (!sdlWindow) return;
    // Also resets mousePos, since SDL's warp may not produce a motion event before the next read.
    mousePos = {xres / 2, yres / 2};
    inputSystem.warpMouseInWindow(sdlWindow, mousePos.x, mousePos.y);
}

// The console sits below the input layer, so what it asks of it is handed over as this
// object starts: the grab the game wants back when the console lets go of the keyboard (none
// while it holds it), the typed characters forgotten, left shift, and the wheel's buttons.
static void    osdGrabMouseFor(int32_t captured) { mouseGrabInput(captured ? 0 : mouseGrabWanted); }
// 0x2A is LShift in CONTROL_KeyNames.
static int32_t osdLeftShift(void) { return keyStatus[0x2A]; }
static int32_t osdButtons(void) { return mouseButtons; }
// The console's hooks are assigned as a side effect of initialising this constant, with no call
// from elsewhere needed.
[[maybe_unused]] static const bool osdHostInstalled =
    (osdGrabMouse = osdGrabMouseFor, osdFlushTypedChars = keyFlushChars, osdLeftShiftHeld = osdLeftShift,
     osdMouseButtons = osdButtons, true);
