// gamecvars.cpp: the game's 28 cvars with the variables behind them, the hook that a few of
// them carry, and the registration of everything the game adds to the console.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "control.h"
#include "config.h"
#include "framelimit.h"
#include "fx.h"
#include "gamecommands.h"
#include "gameconsole.h"
#include "gamefuncs.h"
#include "gamecvars.h"
#include "osd.h"

// Holds the game's cvar variables and a table of 28 entries, each binding a console name and help
// text to a variable with its type flags and allowed range. console_RegisterCommands first has
// FX_InitCvars add the audio cvars, then registers every table entry, then the game's commands,
// including one "gamefunc_" command per named game function. Entries flagged CVAR_FUNCPTR are
// routed through console_CvarChanged, which lets OSD_CvarCommand handle the change first and then
// applies the cvar's side effect.
int32_t crosshair, cl_autorun, cl_runmode, fov;
int32_t in_aimmode, in_mousebias, in_mousedeadzone, in_mouseflip, in_mousemode;
int32_t r_showfps, r_precache;

int32_t nScreenSize, bFullScreenView, nGammaLevel = 2;

// Fields per row are name, help, variable, type flags, minimum and maximum; only rows carrying
// CVAR_FUNCPTR get the change hook below.
static OsdCvar gameCvars[] = {
    {"crosshair", "enable/disable crosshair", &crosshair, CVAR_BOOL, 0, 1},
    {"cl_autorun", "enable/disable autorun", &cl_autorun, CVAR_BOOL, 0, 1},
    {"cl_runmode", "enable/disable modernized run key operation", &cl_runmode, CVAR_BOOL, 0, 1},
    {"fov", "change the field of view", &fov, CVAR_INT | CVAR_FUNCPTR, 60, 140},
    {"in_joystick", "enables input from the joystick if it is present", &gameConfig.in_joystick,
     CVAR_BOOL | CVAR_FUNCPTR, 0, 1},
    {"in_mouse", "enables input from the mouse if it is present", &gameConfig.in_mouse, CVAR_BOOL | CVAR_FUNCPTR, 0,
     1},
    {"in_aimmode", "0:toggle, 1:hold to aim", &in_aimmode, CVAR_BOOL, 0, 1},
    {"in_mousebias",
     "emulates the original mouse code's weighting of input towards whichever axis is moving the most at any given "
     "time",
     &in_mousebias, CVAR_INT, 0, 32},
    {"in_mousedeadzone", "amount of mouse movement to filter out", &in_mousedeadzone, CVAR_INT, 0, 512},
    {"in_mouseflip", "invert vertical mouse movement", &in_mouseflip, CVAR_BOOL, 0, 1},
    {"in_mousemode", "toggles vertical mouse view", &in_mousemode, CVAR_BOOL, 0, 1},
    {"in_mousexscale", "scale modifier for mouse x axis", &CONTROL_MouseAxesScale[0], CVAR_INT, 1, 65536},
    {"in_mouseyscale", "scale modifier for mouse y axis", &CONTROL_MouseAxesScale[1], CVAR_INT, 1, 65536},
    {"mus_enabled", "enables/disables music", &mus_enabled, CVAR_BOOL, 0, 1},
    {"mus_volume", "controls music volume", &mus_volume, CVAR_INT, 0, 255},
    {"r_showfps", "show the frame rate counter", &r_showfps, CVAR_INT, 0, 3},
    {"r_precache", "enable/disable the pre-level caching routine", &r_precache, CVAR_BOOL, 0, 1},
    {"r_maxfps", "limit the frame rate", &r_maxfps, CVAR_INT | CVAR_FUNCPTR, 0, 1000},
    {"r_maxfpsoffset", "menu-controlled offset for r_maxfps", &r_maxfpsoffset, CVAR_INT | CVAR_FUNCPTR, -10, 10},
    {"sensitivity", "changes the mouse sensitivity", &CONTROL_MouseSensitivity, CVAR_FLOAT | CVAR_FUNCPTR, 0, 25},
    {"snd_enabled", "enables/disables sound effects", &snd_enabled, CVAR_BOOL, 0, 1},
    {"snd_fxvolume", "controls volume for sound effects", &snd_fxvolume, CVAR_INT, 0, 255},
    {"snd_mixrate", "sound mixing rate", &snd_mixrate, CVAR_INT, 0, 48000},
    {"snd_numchannels", "the number of sound channels", &snd_numchannels, CVAR_INT, 0, 2},
    {"snd_numvoices", "the number of concurrent sounds", &snd_numvoices, CVAR_INT, 1, 128},
    {"vid_gamma", "adjusts gamma component of gamma ramp", &vid_gamma, CVAR_FLOAT | CVAR_FUNCPTR, 0, 10},
    {"vid_contrast", "adjusts contrast component of gamma ramp", &vid_contrast, CVAR_FLOAT | CVAR_FUNCPTR, 0, 10},
    {"vid_brightness", "adjusts brightness component of gamma ramp", &vid_brightness, CVAR_FLOAT | CVAR_FUNCPTR, 0,
     10},
};
// Ties the row count to 28, so adding or removing a cvar means updating this number.
static_assert(sizeof gameCvars / sizeof gameCvars[0] == 28);

int32_t console_CvarChanged(const OsdFuncParm *parm)
{
    // A nonzero result from the generic handler is passed back unchanged, and the side effects
    // below run only after it returned 0.
    if (const int32_t r = OSD_CvarCommand(parm)) return r;
    const char *name = parm->name;
    // Either name triggers the same clamp of r_maxfps; r_maxfpsoffset itself is not adjusted here.
    // For example, r_maxfps 10 becomes 30, while 0 stays 0.
    if (!strcasecmp(name, "r_maxfps") || !strcasecmp(name, "r_maxfpsoffset")) {
        // 0 means no limit; any other rate is at least 30 frames a second.
        if (r_maxfps) r_maxfps = r_maxfps < 30 ? 30 : r_maxfps > 1000 ? 1000 : r_maxfps;
    } else if (!strcasecmp(name, "in_mouse")) {
        // Turning in_mouse on enables the mouse only if one is present, so with no mouse it stays
        // disabled whatever the cvar says.
        CONTROL_MouseEnabled = gameConfig.in_mouse ? CONTROL_MousePresent : 0;
    } else if (!strcasecmp(name, "in_joystick")) {
        CONTROL_JoystickEnabled = gameConfig.in_joystick ? CONTROL_JoyPresent : 0;
    }
    return OSDCMD_OK;
}

// Command names and help texts of the game functions; the console keeps the pointers.
static char gameFuncCommands[NUMGAMEFUNCTIONS][MAXGAMEFUNCLEN + 16];
static char gameFuncHelp[NUMGAMEFUNCTIONS][MAXGAMEFUNCLEN + 32];

// Builds the command name and help text for each game function and registers them all with one
// shared handler.
static void registerGameFunctionCommands(void)
{
    for (int32_t i = 0; i < NUMGAMEFUNCTIONS; i++) {
        // Functions with an empty name get no command and leave their slots unused.
        if (!aGameFunctionNames[i][0]) continue;
        // The "%.63s" limit and snprintf both cap the text, so a long function name is cut short
        // instead of overflowing the fixed-size arrays.
        snprintf(gameFuncHelp[i], sizeof gameFuncHelp[i], "gamefunc_%.63s: game button", aGameFunctionNames[i]);
        snprintf(gameFuncCommands[i], sizeof gameFuncCommands[i], "gamefunc_%.63s", aGameFunctionNames[i]);
        // Only the command name is lowercased; the help keeps the original case, so "Move_Forward"
        // becomes "gamefunc_move_forward" with help "gamefunc_Move_Forward: game button".
        for (char *p = gameFuncCommands[i]; *p; p++)
            if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
        OSD_RegisterFunction(gameFuncCommands[i], gameFuncHelp[i], console_GameFunc);
    }
}

int32_t console_RegisterCommands(void)
{
    // The audio cvars are registered before the game's own cvars.
    FX_InitCvars();
    // Each table entry is passed by address, so the table has to outlive the registration; the
    // static array does.
    for (OsdCvar &cvar : gameCvars)
        OSD_RegisterCvar(&cvar, (cvar.flags & CVAR_FUNCPTR) ? console_CvarChanged : OSD_CvarCommand);

    OSD_RegisterFunction("changelevel", "changelevel <level>: warps to the given level", console_ChangeLevel);
    OSD_RegisterFunction("addpath", "addpath <path>: adds path to game filesystem", console_AddPath);
    OSD_RegisterFunction("bind",
                         "bind <key> <string>: associates a keypress with a string of console input. Type \"bind "
                         "showkeys\" for a list of keys and \"listsymbols\" for a list of valid console commands.",
                         console_Bind);
    // The per-function commands are registered between "bind" and "god", after the table's cvars.
    registerGameFunctionCommands();
    OSD_RegisterFunction("god", "god: toggles god mode", console_God);
    OSD_RegisterFunction("initgroupfile", "initgroupfile <path>: adds a grp file into the game filesystem",
                         console_InitGroupFile);
    OSD_RegisterFunction("noclip", "noclip: toggles clipping mode", console_NoClip);
    OSD_RegisterFunction("quit", "quit: exits the game immediately", console_Quit);
    // "quit" and "exit" share one handler, which does not return.
    OSD_RegisterFunction("exit", "exit: exits the game immediately", console_Quit);
    OSD_RegisterFunction("restartvid", "restartvid: reinitializes the video mode", console_RestartVid);
    OSD_RegisterFunction("screenshot", "screenshot [format]: takes a screenshot.", console_Screenshot);
    OSD_RegisterFunction("unbind", "unbind <key>: unbinds a key", console_Unbind);
    OSD_RegisterFunction("unbindall", "unbindall: unbinds all keys", console_UnbindAll);
    // Registered with no help text.
    OSD_RegisterFunction("unbound", nullptr, console_Unbound);
    OSD_RegisterFunction("vidmode", "vidmode <xdim> <ydim> <bpp> <fullscreen>: change the video mode",
                         console_VidMode);
    // Registration results are not checked, so this always returns 0.
    return 0;
}
