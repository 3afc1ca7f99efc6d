// gamefuncs.h: the 44 game functions the player's controls are expressed in, their names and
// keys, the default key table, and the console binds that tie keys to functions.
#pragma once
#include <cstdint>
#include <string>

#include "hash.h"
#include "osd.h"

struct OsdFuncParm;

enum GameFunction : int32_t {
    gamefunc_Move_Forward, gamefunc_Move_Backward, gamefunc_Turn_Left, gamefunc_Turn_Right, gamefunc_Strafe,
    gamefunc_Strafe_Left, gamefunc_Strafe_Right, gamefunc_Run, gamefunc_Jump, gamefunc_Crouch, gamefunc_Fire,
    gamefunc_Open, gamefunc_Look_Up, gamefunc_Look_Down, gamefunc_Look_Straight, gamefunc_Aim_Up, gamefunc_Aim_Down,
    gamefunc_SendMessage, gamefunc_Weapon_1, gamefunc_Weapon_2, gamefunc_Weapon_3, gamefunc_Weapon_4,
    gamefunc_Weapon_5, gamefunc_Weapon_6, gamefunc_Weapon_7, gamefunc_Pause, gamefunc_Map, gamefunc_Zoom_In,
    gamefunc_Zoom_Out, gamefunc_Gamma_Correction, gamefunc_Escape, gamefunc_Shrink_Screen, gamefunc_Enlarge_Screen,
    gamefunc_Inventory, gamefunc_Inventory_Left, gamefunc_Inventory_Right, gamefunc_Show_Console,
    gamefunc_Mouse_Aiming, gamefunc_Toggle_Crosshair, gamefunc_Next_Weapon, gamefunc_Previous_Weapon,
    gamefunc_AutoRun, gamefunc_Map_Follow_Mode, gamefunc_Third_Person_View,
    NUMGAMEFUNCTIONS
};

enum { MAXGAMEFUNCLEN = 64, KEY_NONE = 255 };

extern char      aGameFunctionNames[NUMGAMEFUNCTIONS][MAXGAMEFUNCLEN];
extern HashTable gameFunctionHash;
// Primary and secondary scan code of each function; 255 none (0 also means none).
extern uint8_t   gameFunctionKeys[NUMGAMEFUNCTIONS][2];
// Two key names per function as the key-name table spells them ("" for none).
extern const char kDefaultKeys[NUMGAMEFUNCTIONS][2][MAXGAMEFUNCLEN];

// The mouse-button names of binds, buttons 0..9.
enum { MOUSE_BIND_BUTTONS = 10 };
extern const char *const kMouseButtonNames[MOUSE_BIND_BUTTONS];

// Fills gameFunctionHash (from the last function down, so names map to their numbers).
void    InitGameFunctionHash(void);
int32_t GameFunctionNameToIndex(const char *name);   // -1 for none or an unknown name
int32_t AnalogAxisNameToIndex(const char *name);     // 0 turning, 1 strafing, 2 looking, 5 moving; -1 none
const char *AnalogAxisIndexToName(int32_t axis);     // "" for none

// The input layer keeps 127 for "no function"; the game keeps -1. These two convert.
int32_t ControlFunctionToLayer(int32_t function);    // 0..63 as they are, anything else 127
int32_t ControlFunctionFromLayer(int32_t stored);    // 0..63 as they are, anything else -1

void    DefineGameFunctions(void);
// onlyUnbound 0: every key and bind is reset to the table; 1: only functions still without a
// key get theirs, and only where the key serves no game function yet.
void    ApplyDefaultKeys(const char (*table)[2][MAXGAMEFUNCLEN], int32_t onlyUnbound);
// Re-derives the console binds of up to four keys (0 and 255 skipped) from gameFunctionKeys.
void    RebindFunctionKeys(int32_t function, int32_t key1, int32_t key2, int32_t key3, int32_t key4);
// 1 when a bind's command names at least one game function ("gamefunc_" + a known name).
int32_t CommandServesGameFunction(const char *command);

// The "unbound <function>" lines of the bindings script: the functions without a primary key.
std::string UnboundFunctionsText(void);
// The function keys as another user's script set them, and the player's lines they stand in
// for: noted after each change the console makes to gameFunctionKeys (`before` the lines then).
extern OsdSetBy gameFunctionKeysSetBy;
void            NoteFunctionKeys(const std::string &before);

int32_t console_GameFunc(const OsdFuncParm *parm);   // "gamefunc_" + a function's name
int32_t console_Unbound(const OsdFuncParm *parm);    // "unbound <function>"
