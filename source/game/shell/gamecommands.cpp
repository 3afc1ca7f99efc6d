// gamecommands.cpp: the game's console commands: level warps, the filesystem, key binds,
// god and noclip, the video mode and screenshots.
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "config.h"
#include "control.h"
#include "demofile.h"
#include "gamecommands.h"
#include "gamekeys.h"
#include "gamedata.h"
#include "gamefuncs.h"
#include "gamecvars.h"
#include "levelstate.h"
#include "grp.h"
#include "osd.h"
#include "palette_output.h"
#include "render_mode.h"
#include "screenshot.h"
#include "startup.h"
#include "vfs.h"
#include "video.h"
#include "viewwindow.h"

// Cheat commands go through applyCheatSinglePlayer here; while it is null, god and noclip only
// print their refusal.
GameConsoleHooks gameConsoleHooks;

// A whole base-10 number with nothing after it (false for signs and blanks); a number too
// large for 32 bits reads as one just above the largest, so every limit still refuses it.
static bool parseWhole(const char *text, int64_t *out)
{
    // A null or empty word is refused, so a missing parameter leads to the command's help.
    if (!text || !*text) return false;
    int64_t value = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        // Once the value passes INT32_MAX it is held at INT32_MAX + 1, so the next step multiplies
        // at most about 2.1e9 by 10, which int64_t holds. For example, "99999999999" ends as
        // 2147483648 rather than overflowing.
        if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;   // stays above every limit
    }
    *out = value;
    return true;
}

int32_t console_ChangeLevel(const OsdFuncParm *parm)
{
    int64_t level;
    // Exactly one parameter, all digits, is required; "-1" or "+3" show the help.
    if (parm->numparms != 1 || !parseWhole(parm->parms[0], &level)) return OSDCMD_SHOWHELP;
    // An oversized number clamped by parseWhole also lands here and is refused.
    if (level > HighestLevelNumber()) {
        OSD_Printf("changelevel: invalid level number\n");
        return OSDCMD_SHOWHELP;
    }
    // Both the current and the next level take the number; the check above keeps it at or below
    // HighestLevelNumber.
    nNextLevel = nCurrentLevel = int16_t(level);
    return OSDCMD_OK;
}

int32_t console_AddPath(const OsdFuncParm *parm)
{
    if (parm->numparms != 1) return OSDCMD_SHOWHELP;
    // A folder another user's script adds is searched by the rule for their link, now and later.
    vfsAddSearchPathFor(parm->parms[0], SIZE_MAX, 0, OSD_ScriptMaker());
    return OSDCMD_OK;
}

int32_t console_InitGroupFile(const OsdFuncParm *parm)
{
    if (parm->numparms != 1) return OSDCMD_SHOWHELP;
    vfsAddGroupFile(parm->parms[0], OSD_ScriptMaker());
    return OSDCMD_OK;
}

// --- binds ---------------------------------------------------------------------------------

static int32_t findKeyName(const char *name)
{
    // The search ignores case and stops at the first match; -1 means no key has that name.
    for (int32_t i = 0; i < CONTROL_NUM_KEYNAMES; i++)
        if (!strcasecmp(CONTROL_KeyNames[i].name, name)) return i;
    return -1;
}

static int32_t findMouseButton(const char *name)
{
    for (int32_t i = 0; i < MOUSE_BIND_BUTTONS; i++)
        if (!strcasecmp(kMouseButtonNames[i], name)) return i;
    return -1;
}

static void printBind(const char *name, const ControlBind &bind)
{
    // The "norepeat " prefix is printed only for non-repeating binds, the same word console_Bind
    // reads.
    OSD_Printf("%-9s %s\"%s\"\n", name, bind.repeat ? "" : "norepeat ", bind.cmd);
}

static int32_t listBinds(void)
{
    OSD_Printf("Current key bindings:\n");
    int32_t printed = 0;
    // keyBinds covers the keys and then the mouse buttons; slots with no command or no key name
    // are skipped.
    for (int32_t i = 0; i < CONTROL_NUM_KEYS + CONTROL_MAXMOUSEBUTTONS; i++) {
        const ControlBind &bind = keyBinds[i];
        if (!bind.cmd || !bind.key) continue;
        printBind(bind.key, bind);
        printed++;
    }
    if (!printed) OSD_Printf("No binds found.\n");
    return OSDCMD_OK;
}

// Every "gamefunc_<name>" piece of a key's command makes the key that function's primary key.
static void takeFunctionKeys(const char *command, int32_t key)
{
    for (const char *p = command; (p = strcasestr(p, "gamefunc_"));) {
        // Nine is the length of "gamefunc_", so p moves to the start of the function name.
        p += 9;
        // The name runs to the next ';' or the end, without trailing blanks. For example,
        // "gamefunc_Fire ; echo x" gives "Fire".
        size_t n = strcspn(p, ";");
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t')) n--;
        const int32_t f = GameFunctionNameToIndex(std::string(p, n).c_str());
        // An unknown name is skipped, and the search carries on from just past the prefix.
        if (f < 0) continue;
        // The old primary key becomes the secondary one and the old secondary is dropped.
        gameFunctionKeys[f][1] = gameFunctionKeys[f][0];
        gameFunctionKeys[f][0] = uint8_t(key);
        // Binding a key to the console function also makes it the console's toggle key.
        if (f == gamefunc_Show_Console) OSD_SetToggleKey(key);
    }
}

int32_t console_Bind(const OsdFuncParm *parm)
{
    if (parm->numparms == 0) return listBinds();
    if (parm->numparms == 1 && !strcasecmp(parm->parms[0], "showkeys")) {
        for (const ControlKeyName &k : CONTROL_KeyNames) OSD_Printf("%s\n", k.name);
        for (const char *name : kMouseButtonNames) OSD_Printf("%s\n", name);
        return OSDCMD_OK;
    }

    const int32_t keyIndex = findKeyName(parm->parms[0]);
    // Key names take precedence; mouse buttons are looked up only when no key matches.
    const int32_t button = keyIndex < 0 ? findMouseButton(parm->parms[0]) : -1;
    if (keyIndex < 0 && button < 0) return OSDCMD_SHOWHELP;
    const char *name = keyIndex >= 0 ? CONTROL_KeyNames[keyIndex].name : kMouseButtonNames[button];
    // A reference to the slot the bind goes into: the key's code indexes keyBinds, the button
    // indexes mouseBinds.
    const ControlBind &bind = keyIndex >= 0 ? keyBinds[CONTROL_KeyNames[keyIndex].code] : mouseBinds[button];

    if (parm->numparms == 1) {
        if (bind.cmd)
            printBind(name, bind);
        else
            OSD_Printf("%s is unbound\n", name);
        return OSDCMD_OK;
    }

    // When the second word is "norepeat", the command starts at the third word. For example, "bind
    // F norepeat echo hi" binds "echo hi" with repeat 0.
    const int32_t repeat = strcasecmp(parm->parms[1], "norepeat") != 0;
    std::string   command;
    // The remaining words are joined with single spaces to form the command.
    for (int32_t i = repeat ? 1 : 2; i < parm->numparms; i++) {
        if (!command.empty()) command += ' ';
        command += parm->parms[i];
    }

    if (keyIndex < 0) {
        CONTROL_BindMouse(button, command.c_str(), repeat, name);
    } else {
        const int32_t key = CONTROL_KeyNames[keyIndex].code;
        CONTROL_BindKey(key, command.c_str(), repeat, name);
        // The list of unbound functions is taken before takeFunctionKeys changes the keys, so
        // NoteFunctionKeys can compare it with the new state.
        const std::string before = UnboundFunctionsText();
        takeFunctionKeys(command.c_str(), key);
        NoteFunctionKeys(before);
    }
    // The bind is echoed only when typed at depth 0, not when run from a script.
    if (!OSD_GetExecDepth()) OSD_Printf("%s\n", parm->raw);
    return OSDCMD_OK;
}

int32_t console_Unbind(const OsdFuncParm *parm)
{
    if (parm->numparms != 1) return OSDCMD_SHOWHELP;
    // As in bind, key names are tried before mouse button names.
    const int32_t keyIndex = findKeyName(parm->parms[0]);
    if (keyIndex >= 0) {
        CONTROL_FreeKeyBind(CONTROL_KeyNames[keyIndex].code);
        OSD_Printf("unbound key %s\n", CONTROL_KeyNames[keyIndex].name);
        return OSDCMD_OK;
    }
    const int32_t button = findMouseButton(parm->parms[0]);
    if (button < 0) return OSDCMD_SHOWHELP;
    CONTROL_FreeMouseBind(button);
    OSD_Printf("unbound %s\n", kMouseButtonNames[button]);
    return OSDCMD_OK;
}

int32_t console_UnbindAll(const OsdFuncParm *)
{
    CONTROL_ClearAllBinds();
    const std::string before = UnboundFunctionsText();
    // Both keys of every function become KEY_NONE. memset works here because the entries are
    // single bytes.
    memset(gameFunctionKeys, KEY_NONE, sizeof gameFunctionKeys);
    NoteFunctionKeys(before);
    if (!OSD_GetExecDepth()) OSD_Printf("unbound all controls\n");
    return OSDCMD_OK;
}

// --- cheats --------------------------------------------------------------------------------

// The codes' effects act on the game of one local player; until the module that applies them
// is there, no such game can run.
static int32_t applyCheatCommand(const char *name, int32_t code)
{
    // A recording cannot hold a cheat applied from outside the tics.
    if (bNetGame || bMenuDemo || bDemoRecording || !gameConsoleHooks.applyCheatSinglePlayer) {
        // A refused cheat returns OSDCMD_OK, so the command's help is not shown.
        OSD_Printf("%s: Not in a single-player game.\n", name);
        return OSDCMD_OK;
    }
    gameConsoleHooks.applyCheatSinglePlayer(code);
    return OSDCMD_OK;
}

int32_t console_God(const OsdFuncParm *) { return applyCheatCommand("god", CHEAT_CODE_GOD); }
int32_t console_NoClip(const OsdFuncParm *) { return applyCheatCommand("noclip", CHEAT_CODE_NOCLIP); }

// --- video -------------------------------------------------------------------------------------

static void afterModeChange(void)
{
    // After a mode change the palette is set again and the view window is fitted to the new size.
    videoSetPalette(0, 0, 0);
    ResizeViewWindow();
}

int32_t console_RestartVid(const OsdFuncParm *)
{
    // The reset is forced so the same configured mode is really set again.
    videoForceModeReset();
    if (videoSetGameMode(char(gameConfig.ScreenMode), gameConfig.ScreenWidth, gameConfig.ScreenHeight,
                         ConfigDrawDepth(), 0))
        ExitWithError("restartvid: Reset failed...\n");
    afterModeChange();
    return OSDCMD_OK;
}

int32_t console_Screenshot(const OsdFuncParm *parm)
{
    const bool    tga = parm->numparms == 1 && !strcasecmp(parm->parms[0], "tga");
    const int32_t r = tga ? screenshotSaveTga("capt0000.png") : screenshotSavePng("capt0000.png");
    // A nonzero result from the saver means no file was written.
    if (r) OSD_Printf("screenshot: no picture could be saved\n");
    return OSDCMD_OK;
}

int32_t console_VidMode(const OsdFuncParm *parm)
{
    const int32_t n = parm->numparms;
    // The accepted forms are: depth; width height; width height depth; width height depth
    // fullscreen.
    if (n < 1 || n > 4) return OSDCMD_SHOWHELP;

    int64_t v[4];
    for (int32_t i = 0; i < n; i++)
        if (!parseWhole(parm->parms[i], &v[i])) return OSDCMD_SHOWHELP;

    int32_t full = gameConfig.ScreenMode, width = gameConfig.ScreenWidth, height = gameConfig.ScreenHeight;
    // Without a depth the mode is set at the one drawn now, and the configured one stays.
    int32_t    depth = ConfigDrawDepth();
    // With two parameters the current draw depth is used, and the configured depth is left as it
    // is.
    const bool depthGiven = n == 1 || n >= 3;
    if (n == 1) {
        depth = int32_t(v[0]);
    } else {
        width = int32_t(v[0]);
        height = int32_t(v[1]);
        if (n >= 3) depth = int32_t(v[2]);
        // Any nonzero fourth value means fullscreen.
        if (n == 4) full = v[3] != 0;
    }
    // Only 8, 16 or 32 bits are accepted.
    if (depth != 8 && depth != 16 && depth != 32) return OSDCMD_SHOWHELP;
    // Sizes the video layer would quietly change are refused, so the configuration keeps
    // only a size that was really set.
    if (width < VIDEO_MIN_WIDTH || width > VIDEO_MAX_WIDTH || height < VIDEO_MIN_HEIGHT || height > VIDEO_MAX_HEIGHT)
        return OSDCMD_SHOWHELP;

    // On failure the configured mode is set again. The configuration changes only on success, and
    // a failed restore ends the program.
    if (videoSetGameMode(char(full), width, height, depth, upscaleFactor)) {
        OSD_Printf("vidmode: Mode change failed!\n");
        if (videoSetGameMode(char(gameConfig.ScreenMode), gameConfig.ScreenWidth, gameConfig.ScreenHeight,
                             ConfigDrawDepth(), upscaleFactor))
            ExitWithError("vidmode: Reset failed!\n");
    } else {
        gameConfig.ScreenMode = full;
        gameConfig.ScreenWidth = width;
        gameConfig.ScreenHeight = height;
        // The depth is stored only when the command named one.
        if (depthGiven) gameConfig.ScreenBPP = depth;
    }
    // Runs after a successful change and after a restored fallback alike.
    afterModeChange();
    return OSDCMD_OK;
}
