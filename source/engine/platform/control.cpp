// control.cpp: the input-control layer: game functions with their toggles, key and mouse
// binds, button maps with single and double clicks, joystick axes as analog totals and as
// digital functions past a threshold, and the menus' plain direction-and-button input.
#include "control.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "events.h"
#include "input.h"
#include "log.h"
#include "osd.h"

// --- state ---------------------------------------------------------------------------------

uint64_t     controlButtonState;
// Bit f of the current word is set by foldFunctions when function f is on and not cleared; the
// word from the tic before is kept alongside, so callers can spot presses and releases by
// comparing the two.
uint64_t     controlLastButtonState;
// What the devices fed each function during this tic, ORed together by addInput; CONTROL_GetInput
// zeroes it after foldFunctions has read it.
int32_t      controlFunctionInput[CONTROL_NUM_FLAGS];
ControlFlags controlFlags[CONTROL_NUM_FLAGS];
// Keys first, then the mouse buttons from CONTROL_NUM_KEYS on, so loops over the whole array
// (CONTROL_ClearAllBinds) also reach the mouse binds.
ControlBind  keyBinds[CONTROL_NUM_KEYS + CONTROL_MAXMOUSEBUTTONS];
ControlBind *const mouseBinds = &keyBinds[CONTROL_NUM_KEYS];

uint8_t CONTROL_Started;
uint8_t CONTROL_MousePresent, CONTROL_MouseEnabled;
uint8_t CONTROL_JoyPresent, CONTROL_JoystickEnabled;
uint8_t CONTROL_BindsEnabled;
int32_t CONTROL_MouseAxesScale[2];
float   CONTROL_MouseSensitivity = 4.0f;
uint8_t CONTROL_DoubleClickWindow;
int32_t CONTROL_NumMouseButtons, CONTROL_NumJoyButtons, CONTROL_NumJoyAxes;
// The scan code of the latest key press, written by the keyPressed hook that CONTROL_Startup
// installs.
uint8_t nLastKey;

// Null until CONTROL_Startup, which falls back to defaultTime when given none.
static ControlTimeFunc timeFunction;

// Two keys per function.
static uint8_t keyMapping[CONTROL_NUM_FLAGS][2];

// Both slots are read each tic, so a double click delivers its double function and, being a held
// button, the single one too.
struct ButtonMap {
    uint8_t single;   // function of a single click
    uint8_t dbl;      // function of a double click
};
static ButtonMap mouseButtonMap[CONTROL_MAXMOUSEBUTTONS];
static ButtonMap joyButtonMap[CONTROL_MAXJOYBUTTONS];

// analog picks the ControlInfo total that addAnalog adds to (0 yaw, 1 dx, 2 pitch, 3 dy, 4 roll, 5
// dz); scale 65536 leaves the raw value unchanged.
struct AxisMap {
    int32_t analog;    // analog function 0..5, anything else none
    uint8_t negative;  // digital function of the negative direction
    uint8_t positive;
    int32_t scale;     // 16.16
    uint8_t invert;
};
static AxisMap joyAxisMap[CONTROL_MAXJOYAXES];

// The axis states of this tic and of the one before; readJoyAxes needs the previous digital state
// for its hysteresis and carries the cleared flags across.
static ControlAxis joyAxes[CONTROL_MAXJOYAXES];
static ControlAxis joyLastAxes[CONTROL_MAXJOYAXES];

// Double-click state machines that CONTROL_ButtonState advances once per tic for each device.
static ControlButtonTrack mouseTrack;
static ControlButtonTrack joyTrack;

// When the device has a hat, four extra button bits for hat 0's direction follow right after
// these, and countJoystick counts them in.
static int32_t joyDeviceButtons;   // buttons of the device itself, the hat bits go above them
static int32_t joyDeviceHats;

// --- the devices ---------------------------------------------------------------------------

static int32_t  platformDevices(void) { return inputDevices; }
static void     platformJoyCounts(int32_t *axes, int32_t *buttons, int32_t *hats)
{
    *axes = JoyInfo.numAxes;
    *buttons = JoyInfo.numButtons;
    *hats = JoyInfo.numHats;
}
// Axes out of range read as 0 and hats as -1, the centred position that CONTROL_HatToDirection
// turns into no direction.
static int32_t platformJoyGetAxis(int32_t axis)
{
    return JoyInfo.axes && axis >= 0 && axis < JoyInfo.numAxes ? JoyInfo.axes[axis] : 0;
}
static int32_t platformJoyGetHat(int32_t hat)
{
    return JoyInfo.hats && hat >= 0 && hat < JoyInfo.numHats ? JoyInfo.hats[hat] : -1;
}
static void platformJoySetHat(int32_t hat, int32_t angle)
{
    if (JoyInfo.hats && hat >= 0 && hat < JoyInfo.numHats) JoyInfo.hats[hat] = angle;
}
static uint32_t platformJoyReadButtons(void)
{
    int32_t bits = 0;
    joyReadButtons(&bits);
    return uint32_t(bits);
}
static void platformJoySetButtons(uint32_t bits) { JoyInfo.bits = bits; }
// Runs last in CONTROL_GetInput, after every button of the tic has been read.
static void platformInputRead(void) { wheelReleasePending = 1; }

// Positional initialiser: the entries must stay in the field order of ControlDevices.
static const ControlDevices platformInput = {
    inputInit,          inputShutdown,      joyScanDevices,    mouseInit,
    mouseUninit,        handleEvents,       platformDevices,   mouseReadPos,
    mouseReadButtons,   platformJoyCounts,  platformJoyGetAxis, platformJoyGetHat,
    platformJoySetHat,  platformJoyReadButtons, platformJoySetButtons, platformInputRead,
};
static ControlDevices devices = platformInput;

// Swaps the device table and returns the one in use, so a caller can put it back; null restores
// the platform table.
ControlDevices CONTROL_SetDevices(const ControlDevices *table)
{
    ControlDevices previous = devices;
    devices = table ? *table : platformInput;
    return previous;
}

// --- helpers ---------------------------------------------------------------------------------

static bool    validFunction(int32_t f) { return f >= 0 && f < CONTROL_NUM_FLAGS; }
// Anything that is not a function number is stored as none.
static uint8_t functionOrNone(int32_t f) { return validFunction(f) ? uint8_t(f) : uint8_t(CONTROL_NOFUNCTION); }

// Out-of-range numbers, CONTROL_NOFUNCTION included, are dropped; values are ORed so several
// buttons or axes may feed one function.
static void addInput(uint8_t function, int32_t value)
{
    if (validFunction(function)) controlFunctionInput[function] |= value;
}

// A tick count for when no clock was given: it moves 5 per call, and CONTROL_GetInput calls it
// once per tic.
static int32_t defaultTime(void)
{
    static int32_t counter;
    counter += 5;
    return counter;
}

static void keyPressed(int32_t code, int32_t pressed)
{
    if (pressed) nLastKey = uint8_t(code);
}

// Hat 0 adds four button bits, so 10 buttons and a hat give 14 (capped at CONTROL_MAXJOYBUTTONS);
// axes are capped at CONTROL_MAXJOYAXES, and negative counts end as 0.
static void countJoystick(void)
{
    int32_t axes = 0, buttons = 0, hats = 0;
    devices.joyCounts(&axes, &buttons, &hats);
    joyDeviceButtons = buttons;
    joyDeviceHats = hats;
    CONTROL_NumJoyAxes = axes < CONTROL_MAXJOYAXES ? axes : CONTROL_MAXJOYAXES;
    int32_t n = buttons + (hats > 0 ? 4 : 0);
    CONTROL_NumJoyButtons = n < CONTROL_MAXJOYBUTTONS ? n : CONTROL_MAXJOYBUTTONS;
    if (CONTROL_NumJoyAxes < 0) CONTROL_NumJoyAxes = 0;
    if (CONTROL_NumJoyButtons < 0) CONTROL_NumJoyButtons = 0;
}

// The maps start out empty rather than naming function 0 everywhere.
[[maybe_unused]] static const bool mapsCleared = (CONTROL_ClearAssignments(), true);

// --- start-up --------------------------------------------------------------------------------

int32_t CONTROL_Startup(int32_t, ControlTimeFunc timeFunc, int32_t ticsPerSecond)
{
    // A second call returns 0 without touching devices or settings.
    if (CONTROL_Started) return 0;

    timeFunction = timeFunc ? timeFunc : defaultTime;
    // 57 hundredths of a second in tics: 120 tics per second give 6840 / 100 = 68; a result of 0
    // is raised to 1 so a double click can still fall inside the window.
    CONTROL_DoubleClickWindow = uint8_t(ticsPerSecond * 57 / 100);
    if (!CONTROL_DoubleClickWindow) CONTROL_DoubleClickWindow = 1;

    // When the input layer fails, 1 is returned and CONTROL_Started stays 0, so a later call tries
    // again.
    if (devices.inputInit()) return 1;
    keyHook = keyPressed;

    CONTROL_NumMouseButtons = CONTROL_MAXMOUSEBUTTONS;
    devices.mouseInit();
    CONTROL_MouseEnabled = CONTROL_MousePresent = (devices.devices() & INPUT_MOUSE) ? 1 : 0;

    countJoystick();
    CONTROL_JoystickEnabled = CONTROL_JoyPresent = (devices.devices() & INPUT_JOYSTICK) ? 1 : 0;

    controlButtonState = controlLastButtonState = 0;
    // Every function becomes undefined here, so CONTROL_DefineFlag calls must come after start-up.
    for (ControlFlags &f : controlFlags) f.used = 0;

    CONTROL_Started = 1;
    return 0;
}

void CONTROL_Shutdown(void)
{
    if (!CONTROL_Started) return;
    CONTROL_ClearAllBinds();
    devices.mouseUninit();
    devices.inputShutdown();
    CONTROL_Started = 0;
}

void CONTROL_ScanForControllers(void)
{
    devices.joyScanDevices();
    countJoystick();
}

// --- game functions ------------------------------------------------------------------------------

int32_t CONTROL_DefineFlag(int32_t which, int32_t toggle)
{
    // Resets the function's state and marks it used, which lets its keys count in foldFunctions;
    // an invalid number returns -1.
    if (!validFunction(which)) return -1;
    ControlFlags &f = controlFlags[which];
    f.state = 0;
    // A toggle has had no press yet, so it must not flip before its first release.
    f.toggleLatch = toggle ? 1 : 0;
    f.cleared = 0;
    f.toggle = toggle ? 1 : 0;
    f.used = 1;
    return 0;
}

int32_t CONTROL_DefineFlagChecked(int32_t which, int32_t toggle) { return CONTROL_DefineFlag(which, toggle); }

int32_t CONTROL_FlagUsed(int32_t which) { return validFunction(which) ? controlFlags[which].used : 0; }

// The cleared mark keeps the function out of controlButtonState until its state goes off once, so
// a held key does not come straight back.
void CONTROL_ClearButton(int32_t which)
{
    if (!validFunction(which)) return;
    controlButtonState &= ~(uint64_t(1) << which);
    controlFlags[which].cleared = 1;
}

void CONTROL_ClearAllButtons(void)
{
    controlButtonState = controlLastButtonState = 0;
    for (ControlFlags &f : controlFlags) f.cleared = 1;
}

int32_t CONTROL_KeyFunctionPressed(int32_t which)
{
    if (!validFunction(which)) return 0;
    // A key carrying a command bind runs the command and never counts for the function.
    for (uint8_t key : keyMapping[which]) {
        if (key != CONTROL_NOFUNCTION && !keyBinds[key].cmd && keyStatus[key]) return 1;
    }
    return 0;
}

int32_t CONTROL_KeyboardFunctionPressed(int32_t which)
{
    return validFunction(which) && controlFlags[which].used && CONTROL_KeyFunctionPressed(which);
}

int32_t CONTROL_MapKey(int32_t which, int32_t key1, int32_t key2)
{
    // Both keys must be within 0..CONTROL_NUM_KEYS-1; key 0 means no key.
    if (!validFunction(which) || key1 < 0 || key1 >= CONTROL_NUM_KEYS || key2 < 0 || key2 >= CONTROL_NUM_KEYS)
        return -1;
    keyMapping[which][0] = key1 ? uint8_t(key1) : uint8_t(CONTROL_NOFUNCTION);
    keyMapping[which][1] = key2 ? uint8_t(key2) : uint8_t(CONTROL_NOFUNCTION);
    return 0;
}

// --- maps ------------------------------------------------------------------------------------------

void CONTROL_ClearAssignments(void)
{
    // memset works because every map entry here is a byte; the axis maps get a scale of 65536,
    // which is 1.0.
    memset(keyMapping, CONTROL_NOFUNCTION, sizeof keyMapping);
    memset(mouseButtonMap, CONTROL_NOFUNCTION, sizeof mouseButtonMap);
    memset(joyButtonMap, CONTROL_NOFUNCTION, sizeof joyButtonMap);
    for (AxisMap &a : joyAxisMap) a = {CONTROL_NOFUNCTION, CONTROL_NOFUNCTION, CONTROL_NOFUNCTION, 65536, 0};
    memset(joyAxes, 0, sizeof joyAxes);
    memset(joyLastAxes, 0, sizeof joyLastAxes);
    CONTROL_MouseAxesScale[0] = CONTROL_MouseAxesScale[1] = 65536;
}

void CONTROL_MapButton(int32_t whichfunction, int32_t whichbutton, int32_t doubleclicked, int32_t device)
{
    ButtonMap *map;
    // A button or device out of range is ignored; an invalid function unmaps the chosen slot.
    if (device == CONTROL_DEVICE_MOUSE && whichbutton >= 0 && whichbutton < CONTROL_MAXMOUSEBUTTONS)
        map = &mouseButtonMap[whichbutton];
    else if (device == CONTROL_DEVICE_JOYSTICK && whichbutton >= 0 && whichbutton < CONTROL_MAXJOYBUTTONS)
        map = &joyButtonMap[whichbutton];
    else
        return;
    (doubleclicked ? map->dbl : map->single) = functionOrNone(whichfunction);
}

static AxisMap *joyAxis(int32_t axis, int32_t device)
{
    if (device != CONTROL_DEVICE_JOYSTICK || axis < 0 || axis >= CONTROL_MAXJOYAXES) return nullptr;
    return &joyAxisMap[axis];
}

void CONTROL_MapDigitalAxis(int32_t whichaxis, int32_t whichfunction, int32_t direction, int32_t device)
{
    AxisMap *a = joyAxis(whichaxis, device);
    if (!a) return;
    // Directions 0 and 2 set the negative function, 1 and 3 the positive one; any other is
    // ignored.
    if (direction == 0 || direction == 2)
        a->negative = functionOrNone(whichfunction);
    else if (direction == 1 || direction == 3)
        a->positive = functionOrNone(whichfunction);
}

void CONTROL_MapAnalogAxis(int32_t whichaxis, int32_t whichanalog, int32_t device)
{
    AxisMap *a = joyAxis(whichaxis, device);
    // -1 is accepted and, being outside 0..5, adds to no total.
    if (!a || whichanalog < -1 || whichanalog >= CONTROL_NUM_ANALOG) return;
    a->analog = whichanalog;
}

void CONTROL_SetAnalogAxisScale(int32_t whichaxis, int32_t axisscale, int32_t device)
{
    if (device == CONTROL_DEVICE_MOUSE) {
        if (whichaxis == 0 || whichaxis == 1) CONTROL_MouseAxesScale[whichaxis] = axisscale;
    } else if (AxisMap *a = joyAxis(whichaxis, device)) {
        a->scale = axisscale;
    }
}

void CONTROL_SetAnalogAxisInvert(int32_t whichaxis, int32_t invert, int32_t device)
{
    if (AxisMap *a = joyAxis(whichaxis, device)) a->invert = invert ? 1 : 0;
}

// --- binds ------------------------------------------------------------------------------------------

std::string CONTROL_BindLine(const ControlBind &bind)
{
    // Only binds with both a command and a key name produce a line, for example bind "A" norepeat
    // "say hi" and a newline; the quoted copies are freed here.
    if (!bind.cmd || !bind.key || !bind.key[0]) return "";
    char       *key  = OSD_QuoteText(bind.key);
    char       *cmd  = OSD_QuoteText(bind.cmd);
    std::string line = std::string("bind \"") + key + (bind.repeat ? "\" \"" : "\" norepeat \"") + cmd + "\"\n";
    free(cmd);
    free(key);
    return line;
}

// Every change of a bind is noted: one another user's script made holds for the run only.
static void setBind(ControlBind &bind, const char *cmd, int32_t repeat, const char *keyname)
{
    // The line before the change is built first, while the old command still exists, and both
    // lines go to OSD_NoteSetting.
    const std::string before = CONTROL_BindLine(bind);
    free(bind.cmd);
    bind.cmd = cmd ? xstrdup(cmd) : nullptr;
    bind.repeat = repeat ? 1 : 0;
    // The name pointer is kept as passed; no copy is made.
    bind.key = keyname;
    // Clearing laststate means a later bind on this key fires on its first held tic, even if the
    // key was held when unbound.
    if (!cmd) bind.laststate = 0;
    OSD_NoteSetting(&bind.setBy, before, CONTROL_BindLine(bind));
}

static void freeBind(ControlBind &bind) { setBind(bind, nullptr, 0, nullptr); }

// A bind another user's script made runs by the rule for their script, whoever presses it.
static void runBind(const ControlBind &bind)
{
    // With no recorded writer, or none returned, the command runs with a default FileMaker.
    const FileMaker *theirs = bind.setBy.writer.uid == FILE_NO_LINK_MAKER ? nullptr
                                                                           : OSD_SettingWriter(bind.setBy, CONTROL_BindLine(bind));
    // A copy: the command may rebind its own key.
    const FileMaker writer = theirs ? *theirs : FileMaker();
    OSD_DispatchBy(bind.cmd, &writer);
}

int32_t CONTROL_BindKey(int32_t key, const char *cmd, int32_t repeat, const char *keyname)
{
    if (key < 0 || key >= CONTROL_NUM_KEYS) return -1;
    setBind(keyBinds[key], cmd, repeat, keyname);
    return 0;
}

int32_t CONTROL_BindMouse(int32_t button, const char *cmd, int32_t repeat, const char *keyname)
{
    if (button < 0 || button >= CONTROL_MAXMOUSEBUTTONS) return -1;
    setBind(mouseBinds[button], cmd, repeat, keyname);
    return 0;
}

int32_t CONTROL_FreeKeyBind(int32_t key)
{
    if (key < 0 || key >= CONTROL_NUM_KEYS) return -1;
    freeBind(keyBinds[key]);
    return 0;
}

int32_t CONTROL_FreeMouseBind(int32_t button)
{
    if (button < 0 || button >= CONTROL_MAXMOUSEBUTTONS) return -1;
    freeBind(mouseBinds[button]);
    return 0;
}

void CONTROL_ClearAllBinds(void)
{
    // keyBinds holds the mouse binds too, so they are freed as well.
    for (ControlBind &bind : keyBinds) freeBind(bind);
}

void CONTROL_ProcessBinds(void)
{
    // A norepeat bind runs on the tic its key goes down, a repeating one on every held tic: held
    // for 3 calls, 1 run against 3.
    if (!CONTROL_BindsEnabled) return;
    for (int32_t k = CONTROL_NUM_KEYS - 1; k >= 0; k--) {
        ControlBind &bind = keyBinds[k];
        if (!bind.cmd) continue;
        uint8_t held = keyStatus[k] ? 1 : 0;
        // Dispatch runs a copy, so a command that rebinds this key is safe.
        if (held && (bind.repeat || !bind.laststate)) runBind(bind);
        bind.laststate = held;
    }
}

// --- key names --------------------------------------------------------------------------------------

int32_t CONTROL_KeyNameToScanCode(const char *name)
{
    if (!name) return 0;
    // Case-insensitive; 0 for an unknown name or null.
    for (const ControlKeyName &k : CONTROL_KeyNames)
        if (!strcasecmp(k.name, name)) return k.code;
    return 0;
}

const char *CONTROL_ScanCodeToKeyName(int32_t code)
{
    for (const ControlKeyName &k : CONTROL_KeyNames)
        if (k.code == uint8_t(code)) return k.name;
    return "";
}

// --- buttons, hats and axes ----------------------------------------------------------------------------

int32_t CONTROL_ButtonState(int32_t bits, int32_t now, int32_t count, ControlButtonTrack *t)
{
    // phase 0 is idle, 1 waits for a second press, 2 is a double click still held. With a window
    // of 68: a press at 10 sets deadline 78 and phase 1; release leaves phase 1; a press at 40
    // sets doubleState and phase 2, and doubleState stays 1 while held; release returns to 0. A
    // second press after 78 starts over as a first press. Returns 1 when any button is down.
    if (count > CONTROL_MAXJOYBUTTONS) count = CONTROL_MAXJOYBUTTONS;
    int32_t anyDown = 0;
    for (int32_t b = count - 1; b >= 0; b--) {
        int32_t down = (uint32_t(bits) >> b) & 1;
        t->state[b] = down;
        t->doubleState[b] = 0;
        if (!down) {
            if (t->phase[b] == 2) t->phase[b] = 0;
            t->latch[b] = 0;
            continue;
        }
        anyDown = 1;
        if (!t->latch[b]) {
            t->latch[b] = 1;
            if (t->phase[b] == 0 || t->deadline[b] < now) {
                t->deadline[b] = now + CONTROL_DoubleClickWindow;
                t->phase[b] = 1;
            } else if (now < t->deadline[b]) {
                t->doubleState[b] = 1;
                t->deadline[b] = 0;
                t->phase[b] = 2;
            }
        } else if (t->phase[b] == 2) {
            t->doubleState[b] = 1;
        }
    }
    return anyDown;
}

int32_t CONTROL_HatToDirection(int32_t angle)
{
    static const uint8_t directions[8] = {1, 3, 2, 6, 4, 12, 8, 9};
    if (angle == -1) return 0;
    // Angles run 0..35999 per turn; adding 2250 centres each of the eight 4500-wide sectors on its
    // direction: 9000 gives 11250 / 4500 = 2, so bit 2, and 4500 gives 3, both neighbouring bits 1
    // and 2.
    int32_t a = (angle + 2250) % 36000;
    if (a < 0) a += 36000;
    return directions[a / 4500];
}

int32_t CONTROL_GetHatDirection(int32_t hat)
{
    if (hat < 0 || hat >= joyDeviceHats) return 0;
    return CONTROL_HatToDirection(devices.joyGetHat(hat));
}

void CONTROL_CenterHat(int32_t hat)
{
    if (hat >= 0 && hat < joyDeviceHats) devices.joySetHat(hat, -1);
}

void CONTROL_CenterHats(void)
{
    for (int32_t h = 0; h < joyDeviceHats; h++) devices.joySetHat(h, -1);
}

void CONTROL_ClearJoyButtons(void) { devices.joySetButtons(0); }

void CONTROL_ClearJoyButtonsMasked(uint32_t mask)
{
    // Only the bits in mask are released; without a joystick nothing changes.
    if (devices.devices() & INPUT_JOYSTICK) devices.joySetButtons(devices.joyReadButtons() & ~mask);
}

int32_t CONTROL_GetJoyAxis(int32_t axis)
{
    return axis >= 0 && axis < CONTROL_MAXJOYAXES ? joyAxes[axis].value : 0;
}

void CONTROL_GetJoyAxes(int32_t values[CONTROL_MAXJOYAXES])
{
    for (int32_t a = 0; a < CONTROL_MAXJOYAXES; a++) values[a] = joyAxes[a].value;
}

void CONTROL_ClearJoyAxis(int32_t axis)
{
    if (axis >= 0 && axis < CONTROL_MAXJOYAXES) joyAxes[axis].value = 0;
}

void CONTROL_ClearJoyAxes(void)
{
    for (ControlAxis &a : joyAxes) a.value = 0;
}

void CONTROL_ClearAxisDirection(int32_t axis, int32_t positive)
{
    if (axis < 0 || axis >= CONTROL_MAXJOYAXES) return;
    (positive ? joyAxes[axis].posCleared : joyAxes[axis].negCleared) = 1;
}

int32_t CONTROL_AxisDirectionActive(int32_t axis, int32_t positive)
{
    // A direction counts while the axis is past its threshold and CONTROL_ClearAxisDirection has
    // not marked it; readJoyAxes lifts the mark once the axis drops back below the threshold.
    if (axis < 0 || axis >= CONTROL_MAXJOYAXES || !(devices.devices() & INPUT_JOYSTICK)) return 0;
    const ControlAxis &a = joyAxes[axis];
    return positive ? a.digital == 1 && !a.posCleared : a.digital == -1 && !a.negCleared;
}

// --- one tic ---------------------------------------------------------------------------------------------

static void readMouseMotion(ControlInfo *info)
{
    int32_t dx = 0, dy = 0;
    devices.mouseReadPos(&dx, &dy);
    // Motion times 4 times sensitivity, rounded, then scaled in 16.16 with a 64-bit product: dx 3
    // at sensitivity 4 gives 48, and scale 32768 halves it to 24.
    long mx = lrintf(4.0f * float(dx) * CONTROL_MouseSensitivity);
    long my = lrintf(4.0f * float(dy) * CONTROL_MouseSensitivity);
    info->mousex = int32_t((int64_t(CONTROL_MouseAxesScale[0]) * int64_t(mx)) >> 16);
    info->mousey = int32_t((int64_t(CONTROL_MouseAxesScale[1]) * int64_t(my)) >> 16);
}

static void addAnalog(ControlInfo *info, int32_t function, int32_t value)
{
    switch (function) {
        case 0: info->dyaw += value; break;
        case 1: info->dx += value; break;
        case 2: info->dpitch += value; break;
        case 3: info->dy += value; break;
        case 4: info->droll += value; break;
        case 5: info->dz += value; break;
        default: break;
    }
}

static void readJoyAxes(ControlInfo *info)
{
    memcpy(joyLastAxes, joyAxes, sizeof joyAxes);
    // The new state starts zeroed, so digital is 0 unless this tic's value sets it again.
    memset(joyAxes, 0, sizeof joyAxes);

    for (int32_t a = CONTROL_NumJoyAxes - 1; a >= 0; a--) {
        ControlAxis &axis = joyAxes[a];
        const ControlAxis &last = joyLastAxes[a];
        const AxisMap &map = joyAxisMap[a];
        int32_t v = devices.joyGetAxis(a);

        axis.negCleared = last.negCleared;
        axis.posCleared = last.posCleared;
        // Past 1677 a direction comes on; it stays on down to 419.
        if (v > 0) {
            axis.negCleared = 0;
            if (v > 1677 || (v > 419 && last.digital == 1))
                axis.digital = 1;
            else
                axis.posCleared = 0;
        } else if (v < 0) {
            axis.posCleared = 0;
            if (v < -1677 || (v < -419 && last.digital == -1))
                axis.digital = -1;
            else
                axis.negCleared = 0;
        } else {
            axis.negCleared = axis.posCleared = 0;
        }

        // Scale, invert, then clamp: 20000 at scale 131072 is 40000, held to 32767.
        int64_t value = (int64_t(v) * map.scale) >> 16;
        if (map.invert) value = -value;
        if (value < -32767) value = -32767;
        if (value > 32767) value = 32767;
        axis.value = int32_t(value);
        // Axes mapped to the same analog function add up.
        addAnalog(info, map.analog, axis.value);
    }
}

static void foldFunctions(void)
{
    controlLastButtonState = controlButtonState;
    controlButtonState = 0;

    for (int32_t f = CONTROL_NUM_FLAGS - 1; f >= 0; f--) {
        ControlFlags &flag = controlFlags[f];
        int32_t input = controlFunctionInput[f] != 0;
        // Keys count only for functions that were defined; mapped buttons and axes count for any.
        if (flag.used) input |= CONTROL_KeyFunctionPressed(f);

        // A toggle flips on release after a press: input clears the latch, and the first tic
        // without input flips state and sets it again.
        if (!flag.toggle) {
            flag.state = uint8_t(input);
        } else if (input) {
            flag.toggleLatch = 0;
        } else if (!flag.toggleLatch) {
            flag.state ^= 1;
            flag.toggleLatch = 1;
        }

        // A cleared function stays out of the button word until its state is off once; a toggle
        // that is on thus stays out until toggled off.
        if (flag.cleared) {
            if (!flag.state) flag.cleared = 0;
        } else if (flag.state) {
            controlButtonState |= uint64_t(1) << f;
        }
    }
}

void CONTROL_GetInput(ControlInfo *info)
{
    memset(info, 0, sizeof *info);
    // Events are pumped first so the reads below see this tic's device state.
    devices.handleEvents();

    if (CONTROL_MouseEnabled) readMouseMotion(info);
    if (CONTROL_JoystickEnabled) readJoyAxes(info);

    int32_t now = timeFunction ? timeFunction() : defaultTime();

    // A device that is switched off keeps no buttons held.
    if (CONTROL_MouseEnabled) {
        // A mouse button with a command runs it and feeds no function; with binds disabled it does
        // nothing and its laststate is left as it was.
        CONTROL_ButtonState(devices.mouseReadButtons(), now, CONTROL_NumMouseButtons, &mouseTrack);

        for (int32_t b = CONTROL_NumMouseButtons - 1; b >= 0; b--) {
            ControlBind &bind = mouseBinds[b];
            int32_t down = mouseTrack.state[b];
            if (bind.cmd) {
                if (CONTROL_BindsEnabled) {
                    if (down && (bind.repeat || !bind.laststate)) runBind(bind);
                    bind.laststate = uint8_t(down);
                }
            } else {
                addInput(mouseButtonMap[b].dbl, mouseTrack.doubleState[b]);
                addInput(mouseButtonMap[b].single, down);
                if (CONTROL_BindsEnabled) bind.laststate = uint8_t(down);
            }
        }
    }

    if (CONTROL_JoystickEnabled) {
        uint64_t bits = devices.joyReadButtons();
        // Hat 0's direction bits go just above the device's own buttons: with 10 buttons, hat
        // value 2 lands on bit 11, button 11; the shift stays under 32 because the bits are passed
        // on as 32 bits.
        if (joyDeviceHats > 0 && joyDeviceButtons >= 0 && joyDeviceButtons < 32)
            bits |= uint64_t(CONTROL_HatToDirection(devices.joyGetHat(0))) << joyDeviceButtons;
        CONTROL_ButtonState(int32_t(uint32_t(bits)), now, CONTROL_NumJoyButtons, &joyTrack);

        for (int32_t b = CONTROL_NumJoyButtons - 1; b >= 0; b--) {
            addInput(joyButtonMap[b].dbl, joyTrack.doubleState[b]);
            addInput(joyButtonMap[b].single, joyTrack.state[b]);
        }
        for (int32_t a = CONTROL_NumJoyAxes - 1; a >= 0; a--) {
            // Digital axis states feed their mapped functions like held buttons.
            if (joyAxes[a].digital == 1) addInput(joyAxisMap[a].positive, 1);
            if (joyAxes[a].digital == -1) addInput(joyAxisMap[a].negative, 1);
        }
    }

    foldFunctions();

    // Inputs are zeroed after folding so the next tic starts from nothing.
    memset(controlFunctionInput, 0, sizeof controlFunctionInput);
    devices.inputRead();
}

// --- menus ---------------------------------------------------------------------------------------------------

enum : uint8_t {
    SC_ESCAPE = 0x01, SC_ENTER = 0x1c, SC_KPAD8 = 0x48, SC_KPAD4 = 0x4b, SC_KPAD6 = 0x4d, SC_KPAD2 = 0x50,
    SC_KPDENT = 0x9c, SC_UP = 0xc8, SC_LEFT = 0xcb, SC_RIGHT = 0xcd, SC_DOWN = 0xd0,
};

void CONTROL_ClearUserInput(void)
{
    // Flushes typed characters and zeroes the menu keys and the mouse bits that
    // CONTROL_GetUserInput reads, so nothing already down registers again until the devices report
    // it anew.
    keyFlushChars();
    for (uint8_t k : {SC_UP, SC_KPAD8, SC_DOWN, SC_KPAD2, SC_LEFT, SC_KPAD4, SC_RIGHT, SC_KPAD6, SC_KPDENT,
                      SC_ENTER, SC_ESCAPE})
        keyStatus[k] = 0;
    mouseButtons &= ~(0x01 | 0x02 | 0x10 | 0x20);
}

void CONTROL_GetUserInput(UserInput *info)
{
    int32_t mouse = devices.mouseReadButtons();

    // Down wins over up, up over left, left over right; with none pressed dir is left as the
    // caller set it.
    if (keyStatus[SC_DOWN] || keyStatus[SC_KPAD2] || (mouse & 0x20))
        info->dir = CONTROL_DIR_DOWN;
    else if (keyStatus[SC_UP] || keyStatus[SC_KPAD8] || (mouse & 0x10))
        info->dir = CONTROL_DIR_UP;
    else if (keyStatus[SC_LEFT] || keyStatus[SC_KPAD4])
        info->dir = CONTROL_DIR_LEFT;
    else if (keyStatus[SC_RIGHT] || keyStatus[SC_KPAD6])
        info->dir = CONTROL_DIR_RIGHT;

    // Enter, keypad Enter or mouse bit 0x01 give button0; Escape or bit 0x02 give button1.
    info->button0 = (keyStatus[SC_ENTER] || keyStatus[SC_KPDENT] || (mouse & 0x01)) ? 1 : 0;
    info->button1 = (keyStatus[SC_ESCAPE] || (mouse & 0x02)) ? 1 : 0;
}
