// gamefuncs.cpp: the game functions, their names and keys, and the console binds made from
// them: a key serving functions is bound to "gamefunc_A; gamefunc_B", one piece per function.
#include "gamefuncs.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "control.h"
#include "osd.h"

char aGameFunctionNames[NUMGAMEFUNCTIONS][MAXGAMEFUNCLEN] = {
    "Move_Forward",  "Move_Backward",    "Turn_Left",       "Turn_Right",      "Strafe",
    "Strafe_Left",   "Strafe_Right",     "Run",             "Jump",            "Crouch",
    "Fire",          "Open",             "Look_Up",         "Look_Down",       "Look_Straight",
    "Aim_Up",        "Aim_Down",         "SendMessage",     "Weapon_1",        "Weapon_2",
    "Weapon_3",      "Weapon_4",         "Weapon_5",        "Weapon_6",        "Weapon_7",
    "Pause",         "Map",              "Zoom_In",         "Zoom_Out",        "Gamma_Correction",
    "Escape",        "Shrink_Screen",    "Enlarge_Screen",  "Inventory",       "Inventory_Left",
    "Inventory_Right", "Show_Console",   "Mouse_Aiming",    "Toggle_Crosshair", "Next_Weapon",
    "Previous_Weapon", "AutoRun",        "Map_Follow_Mode", "Third_Person_View",
};

// The buckets stay null until InitGameFunctionHash runs, and until then GameFunctionNameToIndex
// answers -1 for every name.
HashTable gameFunctionHash = {64, nullptr};
uint8_t   gameFunctionKeys[NUMGAMEFUNCTIONS][2];

// ApplyDefaultKeys reads this table through CONTROL_KeyNameToScanCode, and an empty name gives
// scan code 0, which counts as no key.
const char kDefaultKeys[NUMGAMEFUNCTIONS][2][MAXGAMEFUNCLEN] = {
    {"W", "Kpad8"},  {"S", "Kpad2"}, {"Left", "Kpad4"}, {"Right", "KPad6"}, {"LAlt", "RAlt"},
    {"A", ""},       {"D", ""},      {"LShift", "RShift"}, {"Space", ""},   {"LCtrl", ""},
    {"RCtrl", ""},   {"E", ""},      {"PgUp", ""},      {"PgDn", ""},       {"Home", ""},
    {"Insert", ""},  {"Delete", ""}, {"T", ""},         {"1", ""},          {"2", ""},
    {"3", ""},       {"4", ""},      {"5", ""},         {"6", ""},          {"7", ""},
    {"Pause", ""},   {"Tab", ""},    {"=", ""},         {"-", ""},          {"F11", ""},
    {"Escape", ""},  {"Kpad-", ""},  {"Kpad+", ""},     {"Enter", ""},      {"[", ""},
    {"]", ""},       {"`", ""},      {"U", ""},         {"I", ""},          {"'", ""},
    {";", ""},       {"CapLck", ""}, {"F", ""},         {"F7", ""},
};

const char *const kMouseButtonNames[MOUSE_BIND_BUTTONS] = {
    "mouse1", "mouse2", "mouse3", "mouse4", "mwheelup", "mwheeldn", "mouse5", "mouse6", "mouse7", "mouse8",
};

// GAMEFUNC_PREFIX_LEN must equal the length of kGameFuncPrefix, because CommandServesGameFunction
// and console_GameFunc skip exactly that many characters to reach the function's name.
static const char kGameFuncPrefix[] = "gamefunc_";
enum { GAMEFUNC_PREFIX_LEN = 9 };

void InitGameFunctionHash(void)
{
    // The table is set up only on the first call; a later call adds the names again into the
    // buckets already there.
    if (!gameFunctionHash.buckets) hash_init(&gameFunctionHash);
    for (int32_t i = NUMGAMEFUNCTIONS - 1; i >= 0; i--)
        if (aGameFunctionNames[i][0]) hash_add(&gameFunctionHash, aGameFunctionNames[i], i, 0);
}

int32_t GameFunctionNameToIndex(const char *name)
{
    if (!name || !name[0] || !gameFunctionHash.buckets) return -1;
    const int32_t n = hash_find(&gameFunctionHash, name);
    // The result of hash_find is taken as a function number only when it is in range, so a miss or
    // a stray value both come out as -1.
    return n >= 0 && n < NUMGAMEFUNCTIONS ? n : -1;
}

// The axis numbers have gaps: 3 and 4 have no name, so AnalogAxisIndexToName(3) returns "" and no
// name maps to them.
static const struct {
    const char *name;
    int32_t     axis;
} kAnalogNames[] = {
    {"analog_turning", 0}, {"analog_strafing", 1}, {"analog_lookingupanddown", 2}, {"analog_moving", 5},
};

int32_t AnalogAxisNameToIndex(const char *name)
{
    if (!name) return -1;
    for (const auto &a : kAnalogNames)
        if (!strcasecmp(a.name, name)) return a.axis;
    return -1;
}

const char *AnalogAxisIndexToName(int32_t axis)
{
    for (const auto &a : kAnalogNames)
        if (a.axis == axis) return a.name;
    return "";
}

// For example, 10 passes through as 10, while -1 or 200 become CONTROL_NOFUNCTION;
// ControlFunctionFromLayer below turns anything out of range back into -1.
int32_t ControlFunctionToLayer(int32_t function)
{
    return function >= 0 && function < CONTROL_NUM_FLAGS ? function : CONTROL_NOFUNCTION;
}

int32_t ControlFunctionFromLayer(int32_t stored) { return stored >= 0 && stored < CONTROL_NUM_FLAGS ? stored : -1; }

void DefineGameFunctions(void)
{
    // The console key opens the console; it is never a game button.
    for (int32_t i = 0; i < NUMGAMEFUNCTIONS; i++)
        if (i != gamefunc_Show_Console) CONTROL_DefineFlag(i, 0);
}

// Both 0 and KEY_NONE mean no key here, the same rule gameFunctionKeys keeps.
static bool usableKey(int32_t key) { return key != 0 && key != KEY_NONE; }

// The key's name from the key-name table; every entry is searched.
static const char *keyBindName(int32_t key)
{
    // A scan code without a name is still bound, under the name "<?>".
    const char *name = CONTROL_ScanCodeToKeyName(key);
    return name[0] ? name : "<?>";
}

// Each usable key's bind is rebuilt from gameFunctionKeys, not from the arguments. Every function
// whose primary or secondary key is that key adds one "gamefunc_<name>" piece, from the last
// function down. For example, a key that is Fire's primary and Open's secondary is bound to
// "gamefunc_Open; gamefunc_Fire".
void RebindFunctionKeys(int32_t function, int32_t key1, int32_t key2, int32_t key3, int32_t key4)
{
    const int32_t keys[4] = {key1, key2, key3, key4};
    for (int32_t k : keys) {
        if (!usableKey(k)) continue;
        if (function == gamefunc_Show_Console) OSD_SetToggleKey(key1);
        std::string cmd;
        for (int32_t j = NUMGAMEFUNCTIONS - 1; j >= 0; j--) {
            if (gameFunctionKeys[j][0] != k && gameFunctionKeys[j][1] != k) continue;
            cmd += kGameFuncPrefix;
            cmd += aGameFunctionNames[j];
            cmd += "; ";
        }
        // When cmd is not empty it ends in "; ", so a size above 1 means at least one piece, and
        // those two characters are cut off. When no function uses the key, its old bind is freed
        // instead.
        if (cmd.size() > 1) {
            cmd.resize(cmd.size() - 2);
            CONTROL_BindKey(k, cmd.c_str(), 1, keyBindName(k));
        } else {
            CONTROL_FreeKeyBind(k);
        }
    }
}

// Every "gamefunc_" found, in any case, is checked in turn. The name runs to the next ';' or the
// end, with trailing spaces and tabs trimmed. For example, "say hi; gamefunc_Fire ; x" yields
// "Fire" and returns 1, while "gamefunc_Foo" alone returns 0.
int32_t CommandServesGameFunction(const char *command)
{
    if (!command) return 0;
    for (const char *p = command; (p = strcasestr(p, kGameFuncPrefix)); ) {
        p += GAMEFUNC_PREFIX_LEN;
        size_t n = strcspn(p, ";");
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t')) n--;
        if (GameFunctionNameToIndex(std::string(p, n).c_str()) >= 0) return 1;
    }
    return 0;
}

// Each named function's table names become scan codes (0 for ""), are stored, and have their old
// binds freed before the binds are rebuilt. Because RebindFunctionKeys reads gameFunctionKeys, a
// key shared with an earlier function keeps that function's piece, and a later function sharing
// the key adds its own piece when its turn comes.
void ApplyDefaultKeys(const char (*table)[2][MAXGAMEFUNCLEN], int32_t onlyUnbound)
{
    if (!onlyUnbound) {
        memset(gameFunctionKeys, KEY_NONE, sizeof gameFunctionKeys);
        CONTROL_ClearAllBinds();
    }
    for (int32_t n = 0; n < NUMGAMEFUNCTIONS; n++) {
        if (!aGameFunctionNames[n][0]) continue;
        const int32_t k1 = table[n][0][0] ? CONTROL_KeyNameToScanCode(table[n][0]) : 0;
        const int32_t k2 = table[n][1][0] ? CONTROL_KeyNameToScanCode(table[n][1]) : 0;
        if (onlyUnbound) {
            // In this mode only a primary of KEY_NONE counts as free, so a primary of 0, which
            // console_Unbound sets, is kept.
            if (gameFunctionKeys[n][0] != KEY_NONE) continue;
            // The key already serves some function (possibly several): it keeps that.
            if (k1 && CommandServesGameFunction(keyBinds[k1].cmd)) continue;
        }
        gameFunctionKeys[n][0] = uint8_t(k1);
        gameFunctionKeys[n][1] = uint8_t(k2);
        if (k1) CONTROL_FreeKeyBind(k1);
        if (k2) CONTROL_FreeKeyBind(k2);
        if (n == gamefunc_Show_Console)
            OSD_SetToggleKey(k1);
        else
            RebindFunctionKeys(n, k1, 0, k2, 0);
    }
}

// The command's own name carries the function, for example "gamefunc_Fire". Names too short or
// unknown are ignored, and OSDCMD_OK is returned either way.
int32_t console_GameFunc(const OsdFuncParm *parm)
{
    if (!parm->name || strlen(parm->name) < GAMEFUNC_PREFIX_LEN) return OSDCMD_OK;
    const int32_t n = GameFunctionNameToIndex(parm->name + GAMEFUNC_PREFIX_LEN);
    if (n >= 0) controlFunctionInput[n] = 1;
    return OSDCMD_OK;
}

OsdSetBy gameFunctionKeysSetBy;

// A function is listed when its primary key is 0 or 255; its secondary key is not looked at. The
// lines follow function order, so two texts are equal exactly when the same functions lack a
// primary.
std::string UnboundFunctionsText(void)
{
    std::string out;
    for (int32_t n = 0; n < NUMGAMEFUNCTIONS; n++) {
        if (gameFunctionKeys[n][0] != 0 && gameFunctionKeys[n][0] != KEY_NONE) continue;
        out += "unbound ";
        out += aGameFunctionNames[n];
        out += '\n';
    }
    return out;
}

void NoteFunctionKeys(const std::string &before)
{
    // Every bind passes here: one that leaves the function keys as they were changes nothing.
    const std::string after = UnboundFunctionsText();
    // The caller must take `before` from UnboundFunctionsText before changing any key, or the
    // comparison would see no change.
    if (after != before) OSD_NoteSetting(&gameFunctionKeysSetBy, before, after);
}

int32_t console_Unbound(const OsdFuncParm *parm)
{
    if (parm->numparms != 1) return OSDCMD_OK;
    const int32_t n = GameFunctionNameToIndex(parm->parms[0]);
    if (n < 0) return OSDCMD_OK;
    const std::string before = UnboundFunctionsText();
    // Only the primary is cleared. The secondary key and the console binds made from the keys stay
    // as they were.
    gameFunctionKeys[n][0] = 0;
    NoteFunctionKeys(before);
    return OSDCMD_OK;
}
