// config.h: the configuration file "dozaduzor.cfg": display, setup and control settings kept
// in the INI store. Every read starts from the built-in defaults, so a missing key keeps its
// default; the quit writes the whole file back together with the bindings script.
#pragma once
#include <cstdint>

#include "servicetable.h"

struct CommandLine;

enum {
    CONFIG_MOUSE_BUTTONS      = 10,
    CONFIG_MOUSE_CLICKED_SAVED = 8,   // double-click functions written for buttons 0..7
    CONFIG_MOUSE_AXES         = 2,
    CONFIG_JOY_BUTTONS        = 36,
    CONFIG_JOY_AXES           = 9,
    CONFIG_MAX_DEADZONE       = 10000,
    CONFIG_MAX_SCREENSIZE     = 15,
    CONFIG_MAX_GAMMA          = 4,
};

// Keeps a configured tile cache within what the cache can sensibly claim.
constexpr int32_t kMaxConfigCacheSize = 1 << 30;

// The configuration record. Function values are game functions, -1 for none; analog values
// 0 turning, 1 strafing, 2 looking up and down, 5 moving, -1 none; scales are 16.16.
struct GameConfig {
    int32_t in_joystick;        // controller input wanted (also the cvar)
    int32_t in_mouse;           // mouse input wanted (also the cvar)
    int32_t ScreenMode;         // 1 fullscreen, 0 windowed
    int32_t ScreenWidth;
    int32_t ScreenHeight;
    int32_t ScreenBPP;          // as configured; modes are set at ConfigDrawDepth()
    int32_t ForceSetup;
    int32_t NoAutoLoad;

    int32_t MouseFunctions[CONFIG_MOUSE_BUTTONS][2];   // single click, double click
    int32_t MouseAnalogAxes[CONFIG_MOUSE_AXES];
    int32_t MouseDigitalFunctions[CONFIG_MOUSE_AXES][2];   // negative, positive direction
    int32_t MouseAnalogScale[CONFIG_MOUSE_AXES];

    int32_t JoystickFunctions[CONFIG_JOY_BUTTONS][2];
    int32_t JoystickAnalogAxes[CONFIG_JOY_AXES];
    int32_t JoystickDigitalFunctions[CONFIG_JOY_AXES][2];
    int32_t JoystickAnalogScale[CONFIG_JOY_AXES];
    int32_t JoystickAnalogInvert[CONFIG_JOY_AXES];
    int32_t JoystickAnalogDead[CONFIG_JOY_AXES];
    int32_t JoystickAnalogSaturate[CONFIG_JOY_AXES];
};

extern GameConfig  gameConfig;
extern const char  configFileName[];   // "dozaduzor.cfg"
extern int32_t     configDoc;          // INI store handle of the loaded file, -1 none
extern int32_t     bConfigRead;

// The command line whose cache size the configuration may raise and whose -nosetup keeps the
// mod folder from being read; none (tests) means neither.
void SetConfigCommandLine(CommandLine *cmd);
// The tile cache size in bytes: that command line's, raised by the file's CacheSize.
int32_t ConfiguredCacheSize(void);

// Where the defaults learn the desktop size (0 with width and height, -1 when unknown);
// the video layer's by default, tests put in their own.
#define CONFIG_DESKTOP_SIZE_ENTRIES(X) X(int32_t, configDesktopSize, (int32_t *width, int32_t *height), kServiceFilled)
DZ_SERVICE_GLOBALS(ConfigDesktopSize, CONFIG_DESKTOP_SIZE_ENTRIES)

void    SetConfigDefaults(void);
int32_t ReadConfigFile(void);          // 0, or -1 when no file was loaded (the defaults stay)
enum { CONFIG_WRITE_SETUP_ONLY = 1, CONFIG_WRITE_KEEP_LOADED = 2 };
// 0, or -1 when a file the write was to replace could not be written (a file left as it is
// because it is read-only, or a run that keeps nothing, is no failure: that is said already).
int32_t WriteConfigFile(int32_t flags);
// The depth the game's video modes are set at: the configured one when the video layer can
// draw at it, else 8 bits. The configured one stays in the file either way.
int32_t ConfigDrawDepth(void);

// The "Controls" keys of the loaded document, applied to the input layer.
void ReadMouseConfig(void);
void ReadControllerConfig(void);
void ReadMouseConfigIfLoaded(void);
void ReadControllerConfigIfLoaded(void);
// Puts the mouse and controller keys into the document (for the full write).
void WriteMouseConfig(int32_t doc);
void WriteControllerConfig(int32_t doc);
// Sets the mouse and controller defaults in the record and in the input layer.
void SetControlDefaults(void);
