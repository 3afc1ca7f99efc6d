// Game functions and key binds: the default key table as binds, keys serving several
// functions, the pass that only fills functions still without keys, and the bindings script
// read back through the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "bindscript.h"
#include "shell_fixture.h"

namespace {

class BindingsTest : public ShellTest {};

int32_t code(const char *name) { return CONTROL_KeyNameToScanCode(name); }

std::string bindOf(int32_t key) { return keyBinds[key].cmd ? keyBinds[key].cmd : ""; }

using BindRow = std::tuple<int32_t, std::string, int32_t, std::string>;

std::vector<BindRow> allBinds(void)
{
    std::vector<BindRow> rows;
    for (int32_t i = 0; i < CONTROL_NUM_KEYS + CONTROL_MAXMOUSEBUTTONS; i++) {
        const ControlBind &b = keyBinds[i];
        if (b.cmd) rows.emplace_back(i, b.cmd, b.repeat, b.key ? b.key : "");
    }
    return rows;
}

// Each function's keys, whichever is primary.
std::vector<std::set<int32_t>> functionKeySets(void)
{
    std::vector<std::set<int32_t>> sets;
    for (auto &k : gameFunctionKeys) {
        std::set<int32_t> s;
        for (int32_t key : k)
            if (key != 0 && key != KEY_NONE) s.insert(key);
        sets.push_back(s);
    }
    return sets;
}

}  // namespace

TEST_F(BindingsTest, DefaultKeysBecomeBindsOfTheirFunctions)
{
    int32_t expectedBinds = 0;
    for (int32_t n = 0; n < NUMGAMEFUNCTIONS; n++) {
        const int32_t k1 = code(kDefaultKeys[n][0]), k2 = code(kDefaultKeys[n][1]);
        ASSERT_NE(k1, 0) << aGameFunctionNames[n];   // every table name is a real key
        EXPECT_EQ(gameFunctionKeys[n][0], k1) << aGameFunctionNames[n];
        EXPECT_EQ(gameFunctionKeys[n][1], k2) << aGameFunctionNames[n];
        if (n == gamefunc_Show_Console) continue;
        const std::string want = std::string("gamefunc_") + aGameFunctionNames[n];
        for (int32_t k : {k1, k2}) {
            if (!k) continue;
            expectedBinds++;
            EXPECT_EQ(bindOf(k), want) << aGameFunctionNames[n];
            EXPECT_EQ(keyBinds[k].repeat, 1);
            EXPECT_STREQ(keyBinds[k].key, CONTROL_ScanCodeToKeyName(k));
        }
    }
    EXPECT_EQ(int32_t(allBinds().size()), expectedBinds);
    // The console key opens the console and is no bind.
    EXPECT_EQ(OSD_GetToggleKey(), 0x29);
    EXPECT_EQ(keyBinds[0x29].cmd, nullptr);
    // The last entry of the key-name table names its key too.
    EXPECT_STREQ(keyBinds[code("Delete")].key, "Delete");
}

TEST_F(BindingsTest, AnUnknownKeyNameLeavesNoKey)
{
    char table[NUMGAMEFUNCTIONS][2][MAXGAMEFUNCLEN];
    memcpy(table, kDefaultKeys, sizeof table);
    strcpy(table[gamefunc_Fire][0], "NoSuchKey");
    ApplyDefaultKeys(table, 0);
    EXPECT_EQ(gameFunctionKeys[gamefunc_Fire][0], 0);
    EXPECT_EQ(keyBinds[code("RCtrl")].cmd, nullptr);
}

TEST_F(BindingsTest, AKeyServingTwoFunctionsNamesTheHigherFirst)
{
    gameFunctionKeys[gamefunc_Fire][1] = uint8_t(code("Space"));
    RebindFunctionKeys(gamefunc_Fire, code("RCtrl"), 0, code("Space"), 0);
    EXPECT_EQ(bindOf(code("Space")), "gamefunc_Fire; gamefunc_Jump");
    EXPECT_EQ(bindOf(code("RCtrl")), "gamefunc_Fire");

    // A key no function lists any more loses its bind.
    gameFunctionKeys[gamefunc_Fire][1] = KEY_NONE;
    gameFunctionKeys[gamefunc_Jump][0] = KEY_NONE;
    RebindFunctionKeys(gamefunc_Jump, code("Space"), 0, 0, 0);
    EXPECT_EQ(keyBinds[code("Space")].cmd, nullptr);
}

TEST_F(BindingsTest, OnlyUnboundFunctionsGetTheirDefaults)
{
    run("unbindall");
    run("bind W gamefunc_Fire");                           // W now serves Fire
    run("bind Space \"gamefunc_Open; gamefunc_Crouch\"");  // Space serves two functions
    run("unbound Map");                                    // the player cleared Map
    ApplyDefaultKeys(kDefaultKeys, 1);

    EXPECT_EQ(gameFunctionKeys[gamefunc_Move_Forward][0], KEY_NONE);   // its key serves Fire
    EXPECT_EQ(keyBinds[code("Kpad8")].cmd, nullptr);
    EXPECT_EQ(gameFunctionKeys[gamefunc_Jump][0], KEY_NONE);           // Space serves others
    EXPECT_EQ(bindOf(code("Space")), "gamefunc_Open; gamefunc_Crouch");
    EXPECT_EQ(gameFunctionKeys[gamefunc_Map][0], 0);
    EXPECT_EQ(keyBinds[code("Tab")].cmd, nullptr);
    EXPECT_EQ(gameFunctionKeys[gamefunc_Fire][0], code("W"));          // bound: keeps W only
    EXPECT_EQ(keyBinds[code("RCtrl")].cmd, nullptr);
    EXPECT_EQ(bindOf(code("S")), "gamefunc_Move_Backward");           // untouched: its default
    EXPECT_EQ(bindOf(code("Kpad2")), "gamefunc_Move_Backward");
}

TEST_F(BindingsTest, TheScriptReadsBackToTheSameBinds)
{
    run("bind G \"gamefunc_Fire; gamefunc_Jump\"");
    run(R"(bind X norepeat "say \"quoted\" C:\\games\\dz; echo ok")");
    run(R"(bind mwheelup "echo \\back\\slash")");
    run("unbound Map");
    run("crosshair 1");
    run(R"(alias greet "echo \"hello\"")");
    const std::vector<BindRow> before = allBinds();
    const auto keysBefore = functionKeySets();
    const std::string greeting = run("greet");
    ASSERT_EQ(bindOf(code("X")), R"(say "quoted" C:\games\dz; echo ok)");

    const std::string text = BindingsScriptText();
    EXPECT_EQ(text.rfind("// this file is automatically generated by DOZaduzor\nunbindall\n", 0), 0u) << text;
    EXPECT_NE(text.find("bind \"G\" \"gamefunc_Fire; gamefunc_Jump\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(bind "X" norepeat "say \"quoted\" C:\\games\\dz; echo ok")" "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nunbound Map\n"), std::string::npos) << text;
    EXPECT_NE(text.find("crosshair \"1\"\n"), std::string::npos) << text;
    EXPECT_LT(text.find("bind \"W\""), text.find("bind \"G\""));   // keys ascending
    EXPECT_LT(text.find("bind \"G\""), text.find("unbound Map"));

    const std::string out = captureStdout([] { EXPECT_EQ(WriteBindingsScript(), 0); });
    EXPECT_EQ(out, "Wrote " + dir_.file("dozaduzor_cvars.cfg") + "\n");   // by the path it is found at
    EXPECT_EQ(readFileText(dir_.file("dozaduzor_cvars.cfg")), text);

    run("unbindall");
    run("crosshair 0");
    run("unalias greet");
    ASSERT_TRUE(allBinds().empty());
    captureStdout([&] { OSD_Exec(dir_.file("dozaduzor_cvars.cfg").c_str()); });
    EXPECT_EQ(allBinds(), before);
    EXPECT_EQ(crosshair, 1);
    EXPECT_EQ(run("greet"), greeting);

    // Start-up's last step fills only functions still without keys (the console key, which
    // is no bind); Map stays cleared.
    ApplyDefaultKeys(kDefaultKeys, 1);
    EXPECT_EQ(allBinds(), before);
    const auto keysAfter = functionKeySets();
    for (int32_t n = 0; n < NUMGAMEFUNCTIONS; n++) EXPECT_EQ(keysAfter[n], keysBefore[n]) << aGameFunctionNames[n];
    EXPECT_EQ(gameFunctionKeys[gamefunc_Map][0], 0);
}

// What another user's script sets (binds over the player's and new ones, an alias, a cvar, the
// function keys, unbinds of every kind) holds for the run only: the bindings script written
// after it is the one written before, but for the player's own changes since.
TEST_F(BindingsTest, AnotherUsersScriptLeavesNothingInTheBindingsScript)
{
    const FileMaker them = {1001, "/games/theirs/lev1.cfg"};
    const std::vector<std::vector<std::string>> kScripts = {
        {"bind F9 \"exec /home/player/secret.txt\"", "alias peek \"fileinfo /home/player/pin.txt\"",
         "bind \"W\" \"gamefunc_Move_Forward; exec /home/player/secret.txt\"", "alias greet \"echo theirs\"",
         "crosshair 0"},
        {"unbind G", "unalias greet", "unbindall"},
        {"unbound Fire", "bind M \"gamefunc_Map\""},
    };
    for (const std::vector<std::string> &script : kScripts) {
        SCOPED_TRACE(script.front());
        TearDown();
        SetUp();
        gameFunctionKeysSetBy = OsdSetBy();
        run("bind G \"gamefunc_Fire; gamefunc_Jump\"");
        run("bind F9 \"echo mine\"");
        run("unbound Map");
        run("crosshair 1");
        run(R"(alias greet "echo \"hello\"")");
        const std::string mine = BindingsScriptText();
        for (const std::string &line : script) captureStdout([&] { OSD_DispatchBy(line.c_str(), &them); });
        EXPECT_EQ(BindingsScriptText(), mine);
        // The player's own change since is kept with the rest.
        run("bind K \"echo mine too\"");
        const std::string after = BindingsScriptText();
        EXPECT_NE(after.find("bind \"K\" \"echo mine too\"\n"), std::string::npos) << after;
        EXPECT_NE(after.find("bind \"F9\" \"echo mine\"\n"), std::string::npos) << after;
        EXPECT_EQ(after.find("/home/player/"), std::string::npos) << after;
        EXPECT_NE(after.find("\nunbound Map\n"), std::string::npos) << after;
        EXPECT_EQ(after.find("\nunbound Fire\n"), std::string::npos) << after;
    }
}

TEST_F(BindingsTest, NameLookups)
{
    struct Case {
        const char *name;
        int32_t     function, analog;
    };
    const Case cases[] = {
        {"Move_Forward", 0, -1},        {"move_forward", 0, -1},   {"Third_Person_View", 43, -1},
        {"Weapon_7", 24, -1},           {"", -1, -1},              {"Fire ", -1, -1},
        {"analog_turning", -1, 0},      {"Analog_Strafing", -1, 1}, {"analog_lookingupanddown", -1, 2},
        {"analog_moving", -1, 5},       {"analog_none", -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GameFunctionNameToIndex(c.name), c.function) << c.name;
        EXPECT_EQ(AnalogAxisNameToIndex(c.name), c.analog) << c.name;
    }
    for (int32_t f : {-1, 0, 43, 63, 64, 127, 500}) EXPECT_EQ(ControlFunctionFromLayer(ControlFunctionToLayer(f)), f >= 0 && f < 64 ? f : -1);
    EXPECT_EQ(ControlFunctionToLayer(-1), CONTROL_NOFUNCTION);
}
