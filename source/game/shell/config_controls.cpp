// config_controls.cpp: the "Controls" section of the configuration file: which game function
// each mouse and controller button and axis drives, the axes' scales, inversion, dead zones
// and saturations, and how they reach the input layer.
#include <algorithm>
#include <cstdio>

#include "config.h"
#include "control.h"
#include "gamefuncs.h"
#include "ini.h"

// Moves the "Controls" keys between the loaded INI document and gameConfig, and from gameConfig
// into the input layer. SetControlDefaults resets the record and pushes it to the layer at once.
// The Read functions then overlay whatever keys the document holds and push the result again. The
// Write functions go the other way, putting the record into a document for the caller to save.
// Game functions are stored in the record as indexes and written to the file as names.
static const char kControls[] = "Controls";

// Formats the numbered key into the caller's buffer and returns that buffer, so it can be passed
// inline: ("MouseButton%d", 3) gives "MouseButton3". Each key is used before the buffer is
// formatted again.
static const char *keyName(char *buf, size_t size, const char *pattern, int32_t n)
{
    snprintf(buf, size, pattern, n);
    return buf;
}

// A value that names no game function reads as none; a missing key leaves the setting.
static void readFunction(int32_t doc, const char *key, int32_t *out)
{
    char value[256];
    if (iniGetString(doc, kControls, key, value, sizeof value) == 0) *out = GameFunctionNameToIndex(value);
}

static void readAnalog(int32_t doc, const char *key, int32_t *out)
{
    char value[256];
    if (iniGetString(doc, kControls, key, value, sizeof value) == 0) *out = AnalogAxisNameToIndex(value);
}

// A number that does not parse leaves the setting as it was.
static void readNumber(int32_t doc, const char *key, int32_t *out)
{
    int32_t value;
    if (iniGetNumber(doc, kControls, key, &value) == 0) *out = value;
}

static const char *functionName(int32_t function)
{
    // Any index outside the function table, including -1 for none, is written as an empty string.
    return function >= 0 && function < NUMGAMEFUNCTIONS ? aGameFunctionNames[function] : "";
}

// Slot 0 of each pair is the single click and slot 1 the double click. Every button is mapped,
// those set to none included, so a mapping left from an earlier read is always replaced.
static void mapButtons(const int32_t (*functions)[2], int32_t count, int32_t device)
{
    for (int32_t b = 0; b < count; b++) {
        CONTROL_MapButton(ControlFunctionToLayer(functions[b][0]), b, 0, device);
        CONTROL_MapButton(ControlFunctionToLayer(functions[b][1]), b, 1, device);
    }
}

void SetControlDefaults(void)
{
    GameConfig &c = gameConfig;
    // Every button and direction function starts as none, so after the defaults only the mouse's
    // first three single clicks are bound.
    for (auto &f : c.MouseFunctions) f[0] = f[1] = -1;
    for (auto &f : c.MouseDigitalFunctions) f[0] = f[1] = -1;
    for (auto &f : c.JoystickFunctions) f[0] = f[1] = -1;
    for (auto &f : c.JoystickDigitalFunctions) f[0] = f[1] = -1;
    // The controller's axes have no settings of their own until the file gives them; they
    // go back to their start values so that every read begins from the same record.
    for (int32_t a = 0; a < CONFIG_JOY_AXES; a++) {
        c.JoystickAnalogAxes[a] = c.JoystickAnalogScale[a] = c.JoystickAnalogInvert[a] = 0;
        c.JoystickAnalogDead[a] = c.JoystickAnalogSaturate[a] = 0;
    }
    // Buttons 0, 1 and 2 get fire, strafe and move forward; their double clicks stay none.
    c.MouseFunctions[0][0] = gamefunc_Fire;
    c.MouseFunctions[1][0] = gamefunc_Strafe;
    c.MouseFunctions[2][0] = gamefunc_Move_Forward;
    // 65536 is a scale of 1.0 in 16.16.
    c.MouseAnalogScale[0] = 65536;
    c.MouseAnalogAxes[0]  = AnalogAxisNameToIndex("analog_strafing");
    c.MouseAnalogScale[1] = 65536;
    c.MouseAnalogAxes[1]  = AnalogAxisNameToIndex("analog_moving");

    // Pushed to the input layer here, so the defaults take effect even when no file is read
    // afterwards.
    mapButtons(c.MouseFunctions, CONFIG_MOUSE_BUTTONS, CONTROL_DEVICE_MOUSE);
    mapButtons(c.JoystickFunctions, CONFIG_JOY_BUTTONS, CONTROL_DEVICE_JOYSTICK);
    for (int32_t a = 0; a < CONFIG_MOUSE_AXES; a++)
        CONTROL_SetAnalogAxisScale(a, c.MouseAnalogScale[a], CONTROL_DEVICE_MOUSE);
}

// Reads configDoc without checking it, so a document must be loaded first; ReadMouseConfigIfLoaded
// is the guarded form. A missing key leaves the value already in the record: the default, or what
// an earlier read set.
void ReadMouseConfig(void)
{
    const int32_t doc = configDoc;
    GameConfig   &c = gameConfig;
    char          key[64];
    for (int32_t b = 0; b < CONFIG_MOUSE_BUTTONS; b++) {
        // Clicked keys are read for all ten buttons, although only the first eight are written.
        readFunction(doc, keyName(key, sizeof key, "MouseButton%d", b), &c.MouseFunctions[b][0]);
        readFunction(doc, keyName(key, sizeof key, "MouseButtonClicked%d", b), &c.MouseFunctions[b][1]);
    }
    // The mouse axes' analog and direction functions are kept and written back; only the
    // scales reach the input layer.
    for (int32_t a = 0; a < CONFIG_MOUSE_AXES; a++) {
        readAnalog(doc, keyName(key, sizeof key, "MouseAnalogAxes%d", a), &c.MouseAnalogAxes[a]);
        readFunction(doc, keyName(key, sizeof key, "MouseDigitalAxes%d_0", a), &c.MouseDigitalFunctions[a][0]);
        readFunction(doc, keyName(key, sizeof key, "MouseDigitalAxes%d_1", a), &c.MouseDigitalFunctions[a][1]);
        readNumber(doc, keyName(key, sizeof key, "MouseAnalogScale%d", a), &c.MouseAnalogScale[a]);
    }

    mapButtons(c.MouseFunctions, CONFIG_MOUSE_BUTTONS, CONTROL_DEVICE_MOUSE);
    for (int32_t a = 0; a < CONFIG_MOUSE_AXES; a++)
        CONTROL_SetAnalogAxisScale(a, c.MouseAnalogScale[a], CONTROL_DEVICE_MOUSE);
}

// Unlike the mouse, the controller's analog and direction functions, scales and inversion all
// reach the input layer. Dead zones and saturations are only clamped, kept in the record and
// written back.
void ReadControllerConfig(void)
{
    const int32_t doc = configDoc;
    GameConfig   &c = gameConfig;
    char          key[64];
    for (int32_t b = 0; b < CONFIG_JOY_BUTTONS; b++) {
        readFunction(doc, keyName(key, sizeof key, "ControllerButton%d", b), &c.JoystickFunctions[b][0]);
        readFunction(doc, keyName(key, sizeof key, "ControllerButtonClicked%d", b), &c.JoystickFunctions[b][1]);
    }
    for (int32_t a = 0; a < CONFIG_JOY_AXES; a++) {
        readAnalog(doc, keyName(key, sizeof key, "ControllerAnalogAxes%d", a), &c.JoystickAnalogAxes[a]);
        readFunction(doc, keyName(key, sizeof key, "ControllerDigitalAxes%d_0", a), &c.JoystickDigitalFunctions[a][0]);
        readFunction(doc, keyName(key, sizeof key, "ControllerDigitalAxes%d_1", a), &c.JoystickDigitalFunctions[a][1]);
        readNumber(doc, keyName(key, sizeof key, "ControllerAnalogScale%d", a), &c.JoystickAnalogScale[a]);
        readNumber(doc, keyName(key, sizeof key, "ControllerAnalogInvert%d", a), &c.JoystickAnalogInvert[a]);
        readNumber(doc, keyName(key, sizeof key, "ControllerAnalogDead%d", a), &c.JoystickAnalogDead[a]);
        readNumber(doc, keyName(key, sizeof key, "ControllerAnalogSaturate%d", a), &c.JoystickAnalogSaturate[a]);
        // The input layer keeps these in 16 bits and reads them as parts of 10000.
        c.JoystickAnalogDead[a] = std::clamp(c.JoystickAnalogDead[a], 0, int32_t(CONFIG_MAX_DEADZONE));
        // For example, 12000 becomes 10000 and -5 becomes 0; without this a value from a
        // hand-edited file would not fit the layer's range.
        c.JoystickAnalogSaturate[a] = std::clamp(c.JoystickAnalogSaturate[a], 0, int32_t(CONFIG_MAX_DEADZONE));
    }

    mapButtons(c.JoystickFunctions, CONFIG_JOY_BUTTONS, CONTROL_DEVICE_JOYSTICK);
    for (int32_t a = 0; a < CONFIG_JOY_AXES; a++) {
        // Analog axes are mapped by their analog index as read. Direction functions go through
        // ControlFunctionToLayer, as buttons do.
        CONTROL_MapAnalogAxis(a, c.JoystickAnalogAxes[a], CONTROL_DEVICE_JOYSTICK);
        CONTROL_MapDigitalAxis(a, ControlFunctionToLayer(c.JoystickDigitalFunctions[a][0]), 0, CONTROL_DEVICE_JOYSTICK);
        CONTROL_MapDigitalAxis(a, ControlFunctionToLayer(c.JoystickDigitalFunctions[a][1]), 1, CONTROL_DEVICE_JOYSTICK);
        CONTROL_SetAnalogAxisScale(a, c.JoystickAnalogScale[a], CONTROL_DEVICE_JOYSTICK);
        CONTROL_SetAnalogAxisInvert(a, c.JoystickAnalogInvert[a], CONTROL_DEVICE_JOYSTICK);
    }
}

// With no document loaded (configDoc -1), nothing is read and neither the record nor the input
// layer changes.
void ReadMouseConfigIfLoaded(void)
{
    if (configDoc >= 0) ReadMouseConfig();
}

void ReadControllerConfigIfLoaded(void)
{
    if (configDoc >= 0) ReadControllerConfig();
}

// Only fills the document; saving it is left to the caller, as WriteConfigFile does after this.
void WriteMouseConfig(int32_t doc)
{
    const GameConfig &c = gameConfig;
    char              key[64];
    for (int32_t b = 0; b < CONFIG_MOUSE_BUTTONS; b++) {
        iniPutString(doc, kControls, keyName(key, sizeof key, "MouseButton%d", b), functionName(c.MouseFunctions[b][0]));
        // Buttons 8 and 9 get no clicked key. On the next read those keys are missing, so their
        // double clicks keep the default, none.
        if (b < CONFIG_MOUSE_CLICKED_SAVED)
            iniPutString(doc, kControls, keyName(key, sizeof key, "MouseButtonClicked%d", b),
                         functionName(c.MouseFunctions[b][1]));
    }
    for (int32_t a = 0; a < CONFIG_MOUSE_AXES; a++) {
        iniPutString(doc, kControls, keyName(key, sizeof key, "MouseAnalogAxes%d", a),
                     AnalogAxisIndexToName(c.MouseAnalogAxes[a]));
        iniPutString(doc, kControls, keyName(key, sizeof key, "MouseDigitalAxes%d_0", a),
                     functionName(c.MouseDigitalFunctions[a][0]));
        iniPutString(doc, kControls, keyName(key, sizeof key, "MouseDigitalAxes%d_1", a),
                     functionName(c.MouseDigitalFunctions[a][1]));
        iniPutNumber(doc, kControls, keyName(key, sizeof key, "MouseAnalogScale%d", a), c.MouseAnalogScale[a], 0);
    }
}

// Writes every controller key, the dead zones and saturations in their clamped form.
void WriteControllerConfig(int32_t doc)
{
    const GameConfig &c = gameConfig;
    char              key[64];
    for (int32_t b = 0; b < CONFIG_JOY_BUTTONS; b++) {
        iniPutString(doc, kControls, keyName(key, sizeof key, "ControllerButton%d", b),
                     functionName(c.JoystickFunctions[b][0]));
        iniPutString(doc, kControls, keyName(key, sizeof key, "ControllerButtonClicked%d", b),
                     functionName(c.JoystickFunctions[b][1]));
    }
    for (int32_t a = 0; a < CONFIG_JOY_AXES; a++) {
        iniPutString(doc, kControls, keyName(key, sizeof key, "ControllerAnalogAxes%d", a),
                     AnalogAxisIndexToName(c.JoystickAnalogAxes[a]));
        iniPutString(doc, kControls, keyName(key, sizeof key, "ControllerDigitalAxes%d_0", a),
                     functionName(c.JoystickDigitalFunctions[a][0]));
        iniPutString(doc, kControls, keyName(key, sizeof key, "ControllerDigitalAxes%d_1", a),
                     functionName(c.JoystickDigitalFunctions[a][1]));
        iniPutNumber(doc, kControls, keyName(key, sizeof key, "ControllerAnalogScale%d", a), c.JoystickAnalogScale[a], 0);
        iniPutNumber(doc, kControls, keyName(key, sizeof key, "ControllerAnalogInvert%d", a), c.JoystickAnalogInvert[a], 0);
        iniPutNumber(doc, kControls, keyName(key, sizeof key, "ControllerAnalogDead%d", a), c.JoystickAnalogDead[a], 0);
        iniPutNumber(doc, kControls, keyName(key, sizeof key, "ControllerAnalogSaturate%d", a),
                     c.JoystickAnalogSaturate[a], 0);
    }
}
