// The game's console commands and cvars: one table of console lines with what each prints and
// the state it leaves, run in order on one console; the video commands against a fake display;
// the endings of a mode that cannot be restored.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framelimit.h"
#include "gamedata.h"
#include "gameinput.h"
#include "shell_fixture.h"
#include "videofake.h"

namespace {

// Tests here change the edition flags and install console hooks, so each teardown puts back the
// full edition and empties the hooks before the shared teardown runs.
class CommandsTest : public ShellTest {
protected:
    void TearDown() override
    {
        nGameFlags = GAMEFLAG_KELVADRINE;
        gameConsoleHooks = {};
        ShellTest::TearDown();
    }
};

// One console line to dispatch: before runs first, then the printed text is compared exactly with
// out, then check must hold.
struct LineCase {
    const char               *line;
    std::string               out;                    // exactly what the line prints
    std::function<void()>     before = nullptr;       // set-up before the line
    std::function<bool()>     check = nullptr;        // the state after it
};

// Assumes the command is registered, since the symbol is dereferenced; the help text plus a
// newline is what a command prints when its arguments are rejected.
std::string help(const char *command) { return std::string(OSD_FindSymbol(command)->help) + "\n"; }

// Slot 0 of a function's key pair is the primary key, slot 1 the secondary.
bool keysOf(int32_t function, int32_t primary, int32_t secondary)
{
    return gameFunctionKeys[function][0] == primary && gameFunctionKeys[function][1] == secondary;
}

// cmd and key are tested for null before strcmp; repeat is 1 for a plain bind and 0 for one made
// with norepeat, as the table rows show.
bool bindIs(const ControlBind &b, const char *cmd, int32_t repeat, const char *name)
{
    return b.cmd && !strcmp(b.cmd, cmd) && b.repeat == repeat && b.key && !strcmp(b.key, name);
}

// Cheat codes recorded by the hook that GodAndNoclipNeedALevelOfOnePlayer installs; that test
// clears it before use.
std::vector<int32_t> cheatsApplied;

// Rows share one console, so state carries from row to row: "bind X" lists the bind made by the
// row before it. Only OSD_Dispatch is inside the capture, so before and check can print without
// changing the compared text, and every failure is tagged with its line.
void runTable(const std::vector<LineCase> &cases)
{
    for (const LineCase &c : cases) {
        if (c.before) c.before();
        const std::string out = captureStdout([&] { OSD_Dispatch(c.line); });
        EXPECT_EQ(out, c.out) << c.line;
        if (c.check) {
            EXPECT_TRUE(c.check()) << c.line;
        }
    }
}

}  // namespace

TEST_F(CommandsTest, BindLines)
{
    // Scancodes used by the rows. Binding F to two functions makes F the primary key of each while
    // their existing secondaries, right control and space, stay in slot 1.
    const int32_t F = 0x21, X = 0x2d, RCTRL = 0x9d, SPACE = 0x39;
    const std::string bindHelp = help("bind"), unbindHelp = help("unbind");
    std::string keyList;
    // Expected "bind showkeys" output: every key name, one per line, then the ten mouse names in
    // this order.
    for (const ControlKeyName &k : CONTROL_KeyNames) keyList += std::string(k.name) + "\n";
    keyList += "mouse1\nmouse2\nmouse3\nmouse4\nmwheelup\nmwheeldn\nmouse5\nmouse6\nmouse7\nmouse8\n";

    runTable({
        {"bind F \"gamefunc_Fire; gamefunc_Jump\"", "bind F \"gamefunc_Fire; gamefunc_Jump\"\n", nullptr,
         [=] { return keysOf(gamefunc_Fire, F, RCTRL) && keysOf(gamefunc_Jump, F, SPACE) &&
                      bindIs(keyBinds[F], "gamefunc_Fire; gamefunc_Jump", 1, "F"); }},
        {"bind f1 gamefunc_Show_Console", "bind f1 gamefunc_Show_Console\n", nullptr,
         [] { return OSD_GetToggleKey() == 0x3b && keysOf(gamefunc_Show_Console, 0x3b, 0x29); }},
        {"bind kpad5 gamefunc_nothing; gamefunc_Open", "bind kpad5 gamefunc_nothing; gamefunc_Open\n", nullptr,
         // unknown names are skipped and the search goes on; ";" ends the console command here
         [] { return bindIs(keyBinds[0x4c], "gamefunc_nothing", 1, "Kpad5") && gameFunctionKeys[gamefunc_Open][0] == 0x12; }},
        {"unbind f", "unbound key F\n", nullptr,
         [=] { return !keyBinds[F].cmd && keysOf(gamefunc_Fire, F, RCTRL); }},   // keys of functions stay
        {"unbindall", "unbound all controls\n", nullptr, [] {
             // After unbindall every bind slot the loop covers must be empty and both key slots of
             // every function must be KEY_NONE.
             for (int32_t i = 0; i < CONTROL_NUM_KEYS + CONTROL_MAXMOUSEBUTTONS; i++)
                 if (keyBinds[i].cmd) return false;
             for (auto &k : gameFunctionKeys)
                 if (k[0] != KEY_NONE || k[1] != KEY_NONE) return false;
             return true;
         }},
        {"bind", "Current key bindings:\nNo binds found.\n"},
        {"bind mouse1", "mouse1 is unbound\n"},
        {"bind x", "X is unbound\n"},
        {"bind x norepeat say hello world", "bind x norepeat say hello world\n", nullptr,
         [=] { return bindIs(keyBinds[X], "say hello world", 0, "X"); }},
        {"bind X", "X         norepeat \"say hello world\"\n"},
        {"bind MOUSE2 \"echo hi\"", "bind MOUSE2 \"echo hi\"\n", nullptr,
         [] { return bindIs(mouseBinds[1], "echo hi", 1, "mouse2"); }},
        {"bind mouse2", "mouse2    \"echo hi\"\n"},
        {"bind", "Current key bindings:\nX         norepeat \"say hello world\"\nmouse2    \"echo hi\"\n"},
        {"bind showkeys", keyList},
        {"bind nosuchkey echo", bindHelp},
        {"unbind", unbindHelp},
        {"unbind x y", unbindHelp},
        {"unbind nosuchkey", unbindHelp},
        {"unbind mouse2", "unbound mouse2\n", nullptr, [] { return !mouseBinds[1].cmd; }},
        {"unbind x", "unbound key X\n", nullptr, [=] { return !keyBinds[X].cmd; }},
        {"unbound Fire", "", nullptr, [] { return gameFunctionKeys[gamefunc_Fire][0] == 0; }},
        {"unbound", "", nullptr, nullptr},
    });

    // Inside a script the bind lines are not echoed.
    dir_.write("quiet.cfg", "bind y echo quiet\nunbindall\nbind z echo quiet\n");
    // Neither the bind echo nor the unbindall message may be printed from a script, yet the file's
    // last line still took effect, binding Z at 0x2c.
    const std::string out = captureStdout([&] { OSD_Exec(dir_.file("quiet.cfg").c_str()); });
    EXPECT_EQ(out.find("bind"), std::string::npos) << out;
    EXPECT_EQ(out.find("unbound all"), std::string::npos) << out;
    EXPECT_TRUE(bindIs(keyBinds[0x2c], "echo quiet", 1, "Z"));
}

TEST_F(CommandsTest, ChangeLevelLimits)
{
    // A line that does not parse prints only the usage; a number outside the edition's range
    // prints the invalid-level line first.
    const std::string usage = help("changelevel");
    const std::string invalid = "changelevel: invalid level number\n" + usage;
    // edition returns a before-step that sets the flags and starts both the next and current level
    // at 1, so unchanged means both are still 1.
    auto edition = [](int32_t flags) { return [=] { nGameFlags = flags; nNextLevel = nCurrentLevel = 1; }; };
    auto warpedTo = [](int32_t level) { return [=] { return nNextLevel == level && nCurrentLevel == level; }; };
    auto unchanged = [] { return nNextLevel == 1 && nCurrentLevel == 1; };
    // The full edition takes 0 to 32 and refuses 33 and the overlong number; the Sarnoth demo
    // takes 3 but not 4 or 5; the other demo takes 4 but not 5; -1, a trailing letter, no argument
    // or two arguments give the usage.
    const int32_t full = GAMEFLAG_KELVADRINE, sarnothDemo = GAMEFLAG_SARNOTH | GAMEFLAG_DEMO,
                  otherDemo = GAMEFLAG_KELVADRINE | GAMEFLAG_DEMO;
    runTable({
        {"changelevel 32", "", edition(full), warpedTo(32)},
        {"changelevel 0", "", edition(full), warpedTo(0)},
        {"changelevel 33", invalid, edition(full), unchanged},
        {"changelevel 99999999999999", invalid, edition(full), unchanged},
        {"changelevel 3", "", edition(sarnothDemo), warpedTo(3)},
        {"changelevel 5", invalid, edition(sarnothDemo), unchanged},
        {"changelevel 4", invalid, edition(sarnothDemo), unchanged},
        {"changelevel 4", "", edition(otherDemo), warpedTo(4)},
        {"changelevel 5", invalid, edition(otherDemo), unchanged},
        {"changelevel 3x", usage, edition(full), unchanged},
        {"changelevel -1", usage, edition(full), unchanged},
        {"changelevel", usage, edition(full), unchanged},
        {"changelevel 2 3", usage, edition(full), unchanged},
    });
}

TEST_F(CommandsTest, CvarsAndTheirHook)
{
    // With no mouse present, in_mouse 1 is stored in the config but CONTROL_MouseEnabled stays 0.
    CONTROL_MousePresent = 0;
    // Printed and stored values differ: r_maxfps 10 and 29 print as given but store 30, -1 prints
    // and stores 0, 5000 becomes 1000 in both; fov 200 becomes 140 and in_mousexscale 0 becomes 1.
    // The gamefunc lines match in any case, print nothing and set their function input to 1.
    runTable({
        {"r_maxfps 10", "r_maxfps 10\n", nullptr, [] { return r_maxfps == 30; }},
        {"r_maxfps 0", "r_maxfps 0\n", nullptr, [] { return r_maxfps == 0; }},
        {"r_maxfps -1", "r_maxfps 0\n", nullptr, [] { return r_maxfps == 0; }},
        {"r_maxfps 29", "r_maxfps 29\n", nullptr, [] { return r_maxfps == 30; }},
        {"r_maxfps 250", "r_maxfps 250\n", nullptr, [] { return r_maxfps == 250; }},
        {"r_maxfps 5000", "r_maxfps 1000\n", nullptr, [] { return r_maxfps == 1000; }},
        {"r_maxfpsoffset -10", "r_maxfpsoffset -10\n", nullptr, [] { return r_maxfpsoffset == -10 && r_maxfps == 1000; }},
        {"in_mouse 1", "in_mouse 1\n", nullptr, [] { return gameConfig.in_mouse == 1 && CONTROL_MouseEnabled == 0; }},
        {"fov 200", "fov 140\n", nullptr, [] { return fov == 140; }},
        {"sensitivity 7.5", "sensitivity 7.500000\n", nullptr, [] { return CONTROL_MouseSensitivity == 7.5f; }},
        {"in_mousexscale 0", "in_mousexscale 1\n", nullptr, [] { return CONTROL_MouseAxesScale[0] == 1; }},
        {"gamefunc_fire", "", nullptr, [] { return controlFunctionInput[gamefunc_Fire] == 1; }},
        {"GAMEFUNC_THIRD_PERSON_VIEW", "", nullptr, [] { return controlFunctionInput[gamefunc_Third_Person_View] == 1; }},
    });
    // These are globals the table changed, so later tests would otherwise start from the values
    // left here.
    r_maxfps = -1;
    r_maxfpsoffset = 0;
    memset(controlFunctionInput, 0, sizeof controlFunctionInput);
}

TEST_F(CommandsTest, EveryCvarAndCommandIsRegistered)
{
    struct Entry {
        const char *name, *help;
    };
    // Each name must be registered with exactly this help text.
    const Entry entries[] = {
        {"crosshair", "enable/disable crosshair"},
        {"cl_autorun", "enable/disable autorun"},
        {"cl_runmode", "enable/disable modernized run key operation"},
        {"fov", "change the field of view"},
        {"in_joystick", "enables input from the joystick if it is present"},
        {"in_mouse", "enables input from the mouse if it is present"},
        {"in_aimmode", "0:toggle, 1:hold to aim"},
        {"in_mousebias", "emulates the original mouse code's weighting of input towards whichever axis is moving "
                         "the most at any given time"},
        {"in_mousedeadzone", "amount of mouse movement to filter out"},
        {"in_mouseflip", "invert vertical mouse movement"},
        {"in_mousemode", "toggles vertical mouse view"},
        {"in_mousexscale", "scale modifier for mouse x axis"},
        {"in_mouseyscale", "scale modifier for mouse y axis"},
        {"mus_enabled", "enables/disables music"},
        {"mus_volume", "controls music volume"},
        {"r_showfps", "show the frame rate counter"},
        {"r_precache", "enable/disable the pre-level caching routine"},
        {"r_maxfps", "limit the frame rate"},
        {"r_maxfpsoffset", "menu-controlled offset for r_maxfps"},
        {"sensitivity", "changes the mouse sensitivity"},
        {"snd_enabled", "enables/disables sound effects"},
        {"snd_fxvolume", "controls volume for sound effects"},
        {"snd_mixrate", "sound mixing rate"},
        {"snd_numchannels", "the number of sound channels"},
        {"snd_numvoices", "the number of concurrent sounds"},
        {"vid_gamma", "adjusts gamma component of gamma ramp"},
        {"vid_contrast", "adjusts contrast component of gamma ramp"},
        {"vid_brightness", "adjusts brightness component of gamma ramp"},
        {"changelevel", "changelevel <level>: warps to the given level"},
        {"addpath", "addpath <path>: adds path to game filesystem"},
        {"gamefunc_move_forward", "gamefunc_Move_Forward: game button"},
        {"gamefunc_third_person_view", "gamefunc_Third_Person_View: game button"},
        {"god", "god: toggles god mode"},
        {"initgroupfile", "initgroupfile <path>: adds a grp file into the game filesystem"},
        {"noclip", "noclip: toggles clipping mode"},
        {"quit", "quit: exits the game immediately"},
        {"exit", "exit: exits the game immediately"},
        {"restartvid", "restartvid: reinitializes the video mode"},
        {"screenshot", "screenshot [format]: takes a screenshot."},
        {"unbind", "unbind <key>: unbinds a key"},
        {"unbindall", "unbindall: unbinds all keys"},
        {"vidmode", "vidmode <xdim> <ydim> <bpp> <fullscreen>: change the video mode"},
        {"snd_sdl_audiodriver", "select SDL audio driver (platform-specific)"},   // the audio cvars too
    };
    // ASSERT stops at the first missing name, so a null symbol is never read for its help.
    for (const Entry &e : entries) {
        const OsdSymbol *sym = OSD_FindSymbol(e.name);
        ASSERT_NE(sym, nullptr) << e.name;
        EXPECT_STREQ(sym->help, e.help) << e.name;
    }
    // unbound is registered but carries no help text.
    ASSERT_NE(OSD_FindSymbol("unbound"), nullptr);
    EXPECT_EQ(OSD_FindSymbol("unbound")->help, nullptr);
    EXPECT_STREQ(OSD_FindSymbol("bind")->help,
                 "bind <key> <string>: associates a keypress with a string of console input. Type \"bind showkeys\" "
                 "for a list of keys and \"listsymbols\" for a list of valid console commands.");
    // Their values at registration are the configured ones; the cvar file writes only changes.
    EXPECT_EQ(captureStdout([] { OSD_WriteCvars(stdout); }).find("cl_autorun"), std::string::npos);
    // Once cl_autorun is changed it is written, quoted, so its absence before means the registered
    // value equalled the configured one.
    run("cl_autorun 0");
    EXPECT_NE(captureStdout([] { OSD_WriteCvars(stdout); }).find("cl_autorun \"0\""), std::string::npos);
}

TEST_F(CommandsTest, GodAndNoclipNeedALevelOfOnePlayer)
{
    // The hook only records codes; god and noclip reach it, in that order, only when neither
    // bMenuDemo nor bNetGame is set.
    gameConsoleHooks.applyCheatSinglePlayer = [](int32_t code) { cheatsApplied.push_back(code); };
    cheatsApplied.clear();
    auto playing = [] { bNetGame = bMenuDemo = 0; };
    runTable({
        {"god", "god: Not in a single-player game.\n", [] { bMenuDemo = 1; }},
        {"noclip", "noclip: Not in a single-player game.\n", [] { bMenuDemo = 0; bNetGame = 1; }},
        {"god", "", playing},
        {"noclip", "", playing},
    });
    EXPECT_EQ(cheatsApplied, (std::vector<int32_t>{CHEAT_CODE_GOD, CHEAT_CODE_NOCLIP}));
    // Without the hook even a single-player game is refused with the same message.
    gameConsoleHooks.applyCheatSinglePlayer = nullptr;
    playing();
    EXPECT_EQ(run("god"), "god: Not in a single-player game.\n");   // no game module to apply it yet
}

// The video commands against a fake display (the window comes from SDL's dummy driver).
class VideoCommandsTest : public CommandsTest {
protected:
    // The fake display lists three modes; the config starts windowed at 640x480 and 8 bits.
    void SetUp() override
    {
        CommandsTest::SetUp();
        startVideoForTests();
        resetVideo();
        installFakeDisplay({displayMode(1920, 1080), displayMode(1024, 768), displayMode(800, 600)});
        gameConfig.ScreenMode = 0, gameConfig.ScreenWidth = 640, gameConfig.ScreenHeight = 480;
        gameConfig.ScreenBPP = 8;
    }
    // The video state is reset while the fake display is still installed, then the display is
    // removed.
    void TearDown() override
    {
        resetVideo();
        removeFakeDisplay();
        CommandsTest::TearDown();
    }
    // What the config holds, and so what the cvar file would keep.
    static bool configured(int32_t full, int32_t width, int32_t height, int32_t depth)
    {
        return gameConfig.ScreenMode == full && gameConfig.ScreenWidth == width && gameConfig.ScreenHeight == height &&
               gameConfig.ScreenBPP == depth;
    }
    // The mode actually set; the drawing depth is expected to be 8 every time.
    static bool shown(int32_t full, int32_t width, int32_t height)
    {
        return fullscreen == full && xres == width && yres == height && bpp == 8;
    }
};

TEST_F(VideoCommandsTest, VidModeArgumentForms)
{
    const std::string usage = help("vidmode");
    const std::string failed = "vidmode: Mode change failed!\n";
    auto set = [](int32_t width, int32_t height, bool full) {
        return "Setting video mode " + std::to_string(width) + "x" + std::to_string(height) + " (8-bpp " +
               (full ? "fullscreen" : "windowed") + ")\nRefresh rate: 60.00Hz\n";
    };
    // Two numbers keep the depth and windowed; a third sets the depth; a nonzero fourth, even 5,
    // means full screen. Depth 16 and the single number 32 fail and leave both the config and the
    // shown mode; 24 alone, 100x100, 9000 wide, a non-number or too many or too few arguments give
    // the usage.
    runTable({
        {"restartvid", set(640, 480, false), nullptr, [] { return shown(0, 640, 480); }},
        {"vidmode 800 600", set(800, 600, false), nullptr, [] { return configured(0, 800, 600, 8) && shown(0, 800, 600); }},
        {"vidmode 24", usage, nullptr, [] { return configured(0, 800, 600, 8); }},
        {"vidmode 1024 768 8", set(1024, 768, false), nullptr, [] { return configured(0, 1024, 768, 8) && shown(0, 1024, 768); }},
        {"vidmode 1024 768 8 5", set(1024, 768, true), nullptr, [] { return configured(1, 1024, 768, 8) && shown(1, 1024, 768); }},
        {"vidmode 640 480 8 0", set(640, 480, false), nullptr, [] { return configured(0, 640, 480, 8) && shown(0, 640, 480); }},
        {"vidmode 32", failed, nullptr, [] { return configured(0, 640, 480, 8) && shown(0, 640, 480); }},
        {"vidmode 800 600 16 0", failed, nullptr, [] { return configured(0, 640, 480, 8) && shown(0, 640, 480); }},
        {"vidmode 100 100", usage, nullptr, [] { return configured(0, 640, 480, 8); }},
        {"vidmode 9000 600", usage, nullptr, [] { return configured(0, 640, 480, 8); }},
        {"vidmode 800 x", usage, nullptr, [] { return configured(0, 640, 480, 8); }},
        {"vidmode", usage},
        {"vidmode 1 2 3 4 5", usage},
    });
}

// A configured depth the renderer cannot draw at (32 bits, as a file's 4 reads) is drawn at 8
// and stays configured, so the file keeps it; only a depth given to vidmode replaces it.
TEST_F(VideoCommandsTest, AConfiguredDepthAbove8IsDrawnAt8AndKept)
{
    gameConfig.ScreenBPP = 32;
    const std::string failed = "vidmode: Mode change failed!\n";
    auto set = [](int32_t width, int32_t height) {
        return "Setting video mode " + std::to_string(width) + "x" + std::to_string(height) +
               " (8-bpp windowed)\nRefresh rate: 60.00Hz\n";
    };
    // restartvid and a two-number vidmode draw at 8 while the config keeps 32; the failed depth 16
    // keeps it too, and only the explicit 8 replaces it.
    runTable({
        {"restartvid", set(640, 480), nullptr, [] { return configured(0, 640, 480, 32) && shown(0, 640, 480); }},
        {"vidmode 800 600", set(800, 600), nullptr, [] { return configured(0, 800, 600, 32) && shown(0, 800, 600); }},
        {"vidmode 800 600 16 0", failed, nullptr, [] { return configured(0, 800, 600, 32) && shown(0, 800, 600); }},
        {"vidmode 1024 768 8", set(1024, 768), nullptr, [] { return configured(0, 1024, 768, 8) && shown(0, 1024, 768); }},
    });
}

TEST_F(VideoCommandsTest, ScreenshotsInBothFormats)
{
    // Before any mode is set there is no frame, so nothing is saved and the counter does not move:
    // the first saved picture is still capt0000.
    EXPECT_EQ(run("screenshot"), "Failed writing screenshot \"" + dir_.file("capt0000.png") + "\"\n"
                                 "screenshot: no picture could be saved\n");   // no frame yet
    EXPECT_FALSE(fileExists(dir_.file("capt0000.png")));
    run("restartvid");
    // Each named by the path it is found at.
    EXPECT_EQ(run("screenshot"), "Saved screenshot to " + dir_.file("capt0000.png") + "\n");
    EXPECT_EQ(run("screenshot TGA"), "Saved screenshot to " + dir_.file("capt0001.tga") + "\n");
    // "TGA" is accepted in capitals, while "bmp" still yields a png, numbered after the others as
    // capt0002.
    EXPECT_EQ(run("screenshot bmp"), "Saved screenshot to " + dir_.file("capt0002.png") + "\n");
    // Bytes 1 to 3 of a PNG file's signature are the letters PNG.
    EXPECT_EQ(readFileText(dir_.file("capt0000.png")).substr(1, 3), "PNG");
    EXPECT_TRUE(fileExists(dir_.file("capt0001.tga")));
}

TEST_F(VideoCommandsTest, AModeThatCannotBeRestoredEndsTheGame)
{
    // Threadsafe style runs the death statements in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A configured mode the video layer refuses: full screen on a display that lists no modes.
    installFakeDisplay({});
    gameConfig.ScreenMode = 1;
    // Full screen is configured but the display lists no modes, so the restart cannot set it and
    // the process exits with code 4; the regex escapes the dots.
    EXPECT_EXIT(OSD_Dispatch("restartvid"), testing::ExitedWithCode(4), "restartvid: Reset failed\\.\\.\\.");
    // The depth-16 change fails, and with three arguments the configured full screen cannot be set
    // again either, so this too ends the process with code 4.
    EXPECT_EXIT(OSD_Dispatch("vidmode 800 600 16"), testing::ExitedWithCode(4),
                "vidmode: Reset failed!");
}
