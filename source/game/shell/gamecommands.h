// gamecommands.h: the game's console commands and cvars: their registration, the change hook
// of the cvars that carry one, and one handler per command.
#pragma once
#include <cstdint>

#include "servicetable.h"

struct OsdFuncParm;

// Registers the audio cvars, the game's cvars and the game's commands; always 0.
int32_t console_RegisterCommands(void);
int32_t console_CvarChanged(const OsdFuncParm *parm);

int32_t console_ChangeLevel(const OsdFuncParm *parm);
int32_t console_AddPath(const OsdFuncParm *parm);
int32_t console_InitGroupFile(const OsdFuncParm *parm);
int32_t console_Bind(const OsdFuncParm *parm);
int32_t console_Unbind(const OsdFuncParm *parm);
int32_t console_UnbindAll(const OsdFuncParm *parm);
int32_t console_God(const OsdFuncParm *parm);
int32_t console_NoClip(const OsdFuncParm *parm);
int32_t console_RestartVid(const OsdFuncParm *parm);
int32_t console_Screenshot(const OsdFuncParm *parm);
int32_t console_VidMode(const OsdFuncParm *parm);

// What the commands reach of game modules that join later; null while they are absent.
#define GAME_CONSOLE_HOOK_ENTRIES(X) \
    X(void, applyCheatSinglePlayer, (int32_t code), kServiceFilled)   /* the typed codes' effects */
DZ_SERVICE_TABLE(GameConsoleHooks, GAME_CONSOLE_HOOK_ENTRIES)
extern GameConsoleHooks gameConsoleHooks;

// The typed codes god and noclip apply.
enum { CHEAT_CODE_NOCLIP = 2, CHEAT_CODE_GOD = 9 };
