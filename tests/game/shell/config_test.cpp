// The configuration file in a private folder: what the first run writes, that a full write
// reads back as the same record, how values from a hand-edited file are read and clamped,
// and that a failed save keeps the old file.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cmdline.h"
#include "filetraps.h"
#include "framelimit.h"
#include "gamehooks.h"
#include "shell_fixture.h"
#include "videofake.h"

namespace {

class ConfigTest : public ShellTest {};

struct ScreenExtras {
    int32_t maxRefresh, posX, posY, positioning, fullView, size, gamma;
    bool operator==(const ScreenExtras &) const = default;
};

ScreenExtras screenExtras(void)
{
    return {maxRefreshFreq, windowPosX, windowPosY, r_windowpositioning, bFullScreenView, nScreenSize, nGammaLevel};
}

// Every value the file keeps, set away from its default.
void setDistinctValues(void)
{
    GameConfig &c = gameConfig;
    c.ScreenMode = 0, c.ScreenWidth = 1280, c.ScreenHeight = 720, c.ForceSetup = 0, c.NoAutoLoad = 0;
    for (int32_t b = 0; b < CONFIG_MOUSE_BUTTONS; b++) {
        c.MouseFunctions[b][0] = (b * 5 + 1) % NUMGAMEFUNCTIONS;
        c.MouseFunctions[b][1] = b < CONFIG_MOUSE_CLICKED_SAVED ? (b * 3 + 2) % NUMGAMEFUNCTIONS : -1;
    }
    c.MouseAnalogAxes[0] = 2, c.MouseAnalogAxes[1] = -1;
    c.MouseDigitalFunctions[0][0] = 30, c.MouseDigitalFunctions[0][1] = -1;
    c.MouseDigitalFunctions[1][0] = -1, c.MouseDigitalFunctions[1][1] = 43;
    c.MouseAnalogScale[0] = 1000, c.MouseAnalogScale[1] = -70000;
    for (int32_t b = 0; b < CONFIG_JOY_BUTTONS; b++) {
        c.JoystickFunctions[b][0] = (b * 7) % NUMGAMEFUNCTIONS;
        c.JoystickFunctions[b][1] = b % 3 ? (b * 11) % NUMGAMEFUNCTIONS : -1;
    }
    const int32_t analog[5] = {0, 1, 2, 5, -1};
    for (int32_t a = 0; a < CONFIG_JOY_AXES; a++) {
        c.JoystickAnalogAxes[a] = analog[a % 5];
        c.JoystickDigitalFunctions[a][0] = (a * 4) % NUMGAMEFUNCTIONS;
        c.JoystickDigitalFunctions[a][1] = a == 3 ? -1 : a + 20;
        c.JoystickAnalogScale[a] = 70000 - 500 * a;
        c.JoystickAnalogInvert[a] = a & 1;
        c.JoystickAnalogDead[a] = a * 1000;
        c.JoystickAnalogSaturate[a] = 10000 - a * 100;
    }
    maxRefreshFreq = 75, windowPosX = 12, windowPosY = 34, r_windowpositioning = 1;
    bFullScreenView = 1, nScreenSize = 7, nGammaLevel = 3;
}

// The keys of a section of a saved file, in file order.
std::vector<std::string> keysOf(const std::string &path, const char *section)
{
    const int32_t doc = iniLoad(path.c_str());
    std::vector<std::string> keys;
    for (int32_t i = 0, n = iniEntryCount(doc, section); i < n; i++) keys.push_back(iniEntryName(doc, section, i));
    iniFree(doc);
    return keys;
}

// The keys a full write holds, from the file format's table of key patterns and ranges.
std::vector<std::string> expectedControlKeys(void)
{
    std::vector<std::string> keys;
    auto add = [&](const char *pattern, int32_t n) {
        char key[64];
        snprintf(key, sizeof key, pattern, n);
        keys.push_back(key);
    };
    for (int32_t b = 0; b <= 9; b++) {
        add("MouseButton%d", b);
        if (b <= 7) add("MouseButtonClicked%d", b);
    }
    for (int32_t a = 0; a <= 1; a++) {
        for (const char *p : {"MouseAnalogAxes%d", "MouseDigitalAxes%d_0", "MouseDigitalAxes%d_1", "MouseAnalogScale%d"})
            add(p, a);
    }
    for (int32_t b = 0; b <= 35; b++) {
        add("ControllerButton%d", b);
        add("ControllerButtonClicked%d", b);
    }
    for (int32_t a = 0; a <= 8; a++) {
        for (const char *p : {"ControllerAnalogAxes%d", "ControllerDigitalAxes%d_0", "ControllerDigitalAxes%d_1",
                              "ControllerAnalogScale%d", "ControllerAnalogInvert%d", "ControllerAnalogDead%d",
                              "ControllerAnalogSaturate%d"})
            add(p, a);
    }
    return keys;
}

const std::vector<std::string> kSetupKeys = {"CacheSize", "ForceSetup", "NoAutoLoad"};
const std::vector<std::string> kScreenKeys = {"ScreenBPP", "ScreenHeight", "ScreenMode", "ScreenWidth"};

}  // namespace

TEST_F(ConfigTest, FirstRunWritesTheSetupAndScreenKeysOnly)
{
    EXPECT_EQ(ReadConfigFile(), -1);   // no file: the defaults stay
    EXPECT_EQ(configDoc, -1);
    WriteConfigFile(CONFIG_WRITE_SETUP_ONLY);
    EXPECT_EQ(readFileText(dir_.file("dozaduzor.cfg")),
              "[Setup]\nCacheSize = 100663296\nForceSetup = 1\nNoAutoLoad = 1\n\n"
              "[Screen Setup]\nScreenBPP = 8\nScreenHeight = 1080\nScreenMode = 1\nScreenWidth = 1920\n");
    EXPECT_EQ(configDoc, -1);
}

TEST_F(ConfigTest, DefaultsTakeTheDesktopSizeFromTheVideoLayer)
{
    configDesktopSize = videoGetDesktopSize;
    installFakeDisplay({displayMode(1600, 900), displayMode(800, 600)});
    SetConfigDefaults();
    EXPECT_EQ(gameConfig.ScreenWidth, 1600);
    EXPECT_EQ(gameConfig.ScreenHeight, 900);
    installFakeDisplay({});   // no desktop mode can be read
    SetConfigDefaults();
    EXPECT_EQ(gameConfig.ScreenWidth, 1024);
    EXPECT_EQ(gameConfig.ScreenHeight, 768);
    removeFakeDisplay();
    EXPECT_EQ(gameConfig.ScreenBPP, 8);
    EXPECT_EQ(gameConfig.ScreenMode, 1);
}

TEST_F(ConfigTest, DefaultsReadBackAsTheSameRecord)
{
    ReadConfigFile();
    const GameConfig defaults = gameConfig;
    const ScreenExtras extras = screenExtras();
    WriteConfigFile(0);
    gameConfig.ScreenWidth = 1;   // a read must restore everything from the file
    EXPECT_EQ(ReadConfigFile(), 0);
    ReadMouseConfig();
    ReadControllerConfig();
    EXPECT_EQ(memcmp(&gameConfig, &defaults, sizeof defaults), 0);
    EXPECT_TRUE(screenExtras() == extras);
}

TEST_F(ConfigTest, EveryKeyRoundTrips)
{
    CommandLine cmd;
    SetConfigCommandLine(&cmd);
    ReadConfigFile();
    setDistinctValues();
    cmd.nCacheSize = 50000000;   // the file records the current cache size
    const GameConfig written = gameConfig;
    const ScreenExtras extras = screenExtras();
    const std::string out = captureStdout([] { WriteConfigFile(0); });
    // Each file named by the path it is found at.
    EXPECT_NE(out.find("Wrote " + dir_.file("dozaduzor.cfg") + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Wrote " + dir_.file("dozaduzor_cvars.cfg") + "\n"), std::string::npos) << out;

    const std::string path = dir_.file("dozaduzor.cfg");
    EXPECT_EQ(keysOf(path, "Setup"), kSetupKeys);
    std::vector<std::string> screen = kScreenKeys;
    for (const char *k : {"MaxRefreshFreq", "WindowPosX", "WindowPosY", "WindowPositioning", "FullScreen",
                          "ScreenSize", "Gamma"})
        screen.push_back(k);
    EXPECT_EQ(keysOf(path, "Screen Setup"), screen);
    EXPECT_EQ(keysOf(path, "Controls"), expectedControlKeys());
    const std::string text = readFileText(path);
    EXPECT_NE(text.find("MouseButton1 = \"Strafe_Right\"\n"), std::string::npos);   // 6
    EXPECT_NE(text.find("MouseAnalogAxes0 = \"analog_lookingupanddown\"\n"), std::string::npos);
    EXPECT_NE(text.find("ControllerButtonClicked0 = \"\"\n"), std::string::npos);

    cmd.nCacheSize = 1000;
    EXPECT_EQ(ReadConfigFile(), 0);
    ReadMouseConfig();   // the input start reads the "Controls" keys
    ReadControllerConfig();
    EXPECT_EQ(cmd.nCacheSize, 50000000);
    EXPECT_EQ(memcmp(&gameConfig, &written, sizeof written), 0);
    for (int32_t b = 0; b < CONFIG_JOY_BUTTONS; b++)
        EXPECT_EQ(gameConfig.JoystickFunctions[b][1], written.JoystickFunctions[b][1]) << b;
    EXPECT_TRUE(screenExtras() == extras);
    SetConfigCommandLine(nullptr);
}

TEST_F(ConfigTest, DevicesNotInUseKeepTheirKeysAsLoaded)
{
    dir_.write("dozaduzor.cfg", "[Controls]\nMouseButton0 = \"Jump\"\nControllerButton4 = \"Map\"\n");
    ASSERT_EQ(ReadConfigFile(), 0);
    ReadMouseConfig();
    ReadControllerConfig();
    EXPECT_EQ(gameConfig.MouseFunctions[0][0], gamefunc_Jump);
    EXPECT_EQ(gameConfig.JoystickFunctions[4][0], gamefunc_Map);
    gameConfig.in_mouse = gameConfig.in_joystick = 0;
    gameConfig.MouseFunctions[0][0] = gamefunc_Fire;
    gameConfig.JoystickFunctions[4][0] = gamefunc_Fire;
    captureStdout([] { WriteConfigFile(0); });
    const std::string text = readFileText(dir_.file("dozaduzor.cfg"));
    EXPECT_NE(text.find("MouseButton0 = \"Jump\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ControllerButton4 = \"Map\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("MouseButton1 ="), std::string::npos) << text;
}

TEST_F(ConfigTest, HandEditedValuesAreReadAndClamped)
{
    struct Case {
        const char             *text;
        std::function<int32_t()> value;
        int32_t                 want;
    };
    const auto bpp = [] { return gameConfig.ScreenBPP; };
    const auto size = [] { return nScreenSize; };
    const auto dead0 = [] { return gameConfig.JoystickAnalogDead[0]; };
    const auto sat8 = [] { return gameConfig.JoystickAnalogSaturate[8]; };
    const auto mouse3 = [] { return gameConfig.MouseFunctions[3][0]; };
    const auto width = [] { return gameConfig.ScreenWidth; };
    const Case cases[] = {
        {"[Screen Setup]\nScreenSize = 16\n", size, 0},
        {"[Screen Setup]\nGamma = 1\n", size, 0},   // a missing key: its default, whatever was set before
        {"[Screen Setup]\nScreenSize = 15\n", size, 15},
        {"[Screen Setup]\nScreenSize = -3\n", size, 0},
        {"[Screen Setup]\nGamma = 9\n", [] { return nGammaLevel; }, 4},
        {"[Screen Setup]\nGamma = -1\n", [] { return nGammaLevel; }, 0},
        {"[Screen Setup]\nGamma = 1\n", [] { return nGammaLevel; }, 1},
        {"[Screen Setup]\nScreenBPP = 4\n", bpp, 32},   // below 8 reads as 32
        {"[Screen Setup]\nScreenBPP = 7\n", bpp, 32},
        {"[Screen Setup]\nScreenBPP = 32\n", bpp, 32},
        {"[Screen Setup]\nScreenBPP = 16\n", bpp, 16},
        {"[Screen Setup]\nScreenBPP = 8\n", bpp, 8},
        {"[Screen Setup]\nMaxRefreshFreq = -5\n", [] { return maxRefreshFreq; }, 0},
        {"[Screen Setup]\nMaxRefreshFreq = 144\n", [] { return maxRefreshFreq; }, 144},
        {"[Screen Setup]\nScreenWidth = 0x500\n", width, 1280},
        {"[Screen Setup]\nScreenWidth = 12abc\n", width, 1920},   // not a number: the default stays
        {"[Screen Setup]\nScreenMode = 0\n", [] { return gameConfig.ScreenMode; }, 0},
        {"[Controls]\nControllerAnalogDead0 = 20000\n", dead0, 10000},
        {"[Controls]\nControllerAnalogDead0 = -4\n", dead0, 0},
        {"[Controls]\nControllerAnalogSaturate8 = 99999\n", sat8, 10000},
        {"[Controls]\nControllerAnalogSaturate8 = 7500\n", sat8, 7500},
        {"[Controls]\nMouseButton3 = \"Bogus\"\n", mouse3, -1},
        {"[Controls]\nMouseButton3 = \"previous_weapon\"\n", mouse3, gamefunc_Previous_Weapon},
        {"[Controls]\nMouseButtonClicked9 = \"Open\"\n", [] { return gameConfig.MouseFunctions[9][1]; }, gamefunc_Open},
        {"[Controls]\nMouseButton0 = \"\"\n", [] { return gameConfig.MouseFunctions[0][0]; }, -1},
        {"[Controls]\nMouseAnalogScale1 = 0x10\n", [] { return gameConfig.MouseAnalogScale[1]; }, 16},
        {"[Controls]\nControllerAnalogAxes2 = \"ANALOG_MOVING\"\n", [] { return gameConfig.JoystickAnalogAxes[2]; }, 5},
        {"[Setup]\nForceSetup = 0\n", [] { return gameConfig.ForceSetup; }, 0},
        {"[Setup]\nForceSetup = 0\n", [] { return nGammaLevel; }, 2},
    };
    for (const Case &c : cases) {
        nScreenSize = 5, nGammaLevel = 0, maxRefreshFreq = 0;
        dir_.write("dozaduzor.cfg", c.text);
        ASSERT_EQ(ReadConfigFile(), 0) << c.text;
        ReadMouseConfig();
        ReadControllerConfig();
        EXPECT_EQ(c.value(), c.want) << c.text;
    }
}

// The depth read is the depth written back, whichever the renderer draws at (8 bits only):
// both writes keep it, and the modes are set at 8.
TEST_F(ConfigTest, TheConfiguredDepthIsWrittenBackAsRead)
{
    struct Case {
        const char *value;
        int32_t     written;
    };
    const Case cases[] = {{"4", 32}, {"32", 32}, {"16", 16}, {"8", 8}};
    for (const Case &c : cases) {
        for (const int32_t flags : {int32_t(CONFIG_WRITE_SETUP_ONLY), 0}) {
            SCOPED_TRACE(std::string("ScreenBPP = ") + c.value + ", write flags " + std::to_string(flags));
            dir_.write("dozaduzor.cfg", std::string("[Screen Setup]\nScreenBPP = ") + c.value + "\n");
            ASSERT_EQ(ReadConfigFile(), 0);
            EXPECT_EQ(ConfigDrawDepth(), 8);
            captureStdout([flags] { WriteConfigFile(flags); });
            const std::string text = readFileText(dir_.file("dozaduzor.cfg"));
            EXPECT_NE(text.find("ScreenBPP = " + std::to_string(c.written) + "\n"), std::string::npos) << text;
        }
    }
}

TEST_F(ConfigTest, CacheSizeOnlyRaisesAndIsBounded)
{
    struct Case {
        int32_t     commandLine;
        const char *value;
        int32_t     want;
    };
    const Case cases[] = {
        {1000000, "2000000", 2000000},
        {5000000, "2000000", 5000000},             // a -cachesize above the file's stays
        {1000000, "2147483647", kMaxConfigCacheSize},
        {1000000, "-5", 1000000},
    };
    for (const Case &c : cases) {
        CommandLine cmd;
        cmd.nCacheSize = c.commandLine;
        SetConfigCommandLine(&cmd);
        dir_.write("dozaduzor.cfg", std::string("[Setup]\nCacheSize = ") + c.value + "\n");
        ReadConfigFile();
        EXPECT_EQ(cmd.nCacheSize, c.want) << c.value;
    }
    SetConfigCommandLine(nullptr);
}

TEST_F(ConfigTest, ModFolderFromTheFile)
{
    dir_.write("mods/mine/readme.txt", "x");
    dir_.write("dozaduzor.cfg", "[Setup]\nModDir = \"" + dir_.file("mods/mine") + "\"\n");
    ReadConfigFile();
    EXPECT_EQ(std::string(gameModDir), dir_.file("mods/mine"));

    gameModDir = "/";
    dir_.write("dozaduzor.cfg", "[Setup]\nModDir = \"" + dir_.file("mods/none") + "\"\n");
    const std::string log = captureLogText([] { ReadConfigFile(); });
    EXPECT_NE(log.find("Invalid mod dir in cfg!\n"), std::string::npos) << log;
    EXPECT_STREQ(gameModDir, "/");

    CommandLine cmd;   // -nosetup: the file's mod folder is not read
    cmd.bNoSetup = 1;
    SetConfigCommandLine(&cmd);
    dir_.write("dozaduzor.cfg", "[Setup]\nModDir = \"" + dir_.file("mods/mine") + "\"\n");
    ReadConfigFile();
    EXPECT_STREQ(gameModDir, "/");
    SetConfigCommandLine(nullptr);
}

// Writes fail past a tiny file size; the old files must stay whole and no "Wrote" appear.
TEST_F(ConfigTest, AFailedSaveKeepsTheOldFileAndSaysSo)
{
    const std::string old = "[Setup]\nForceSetup = 0\n; the old file, longer than the writes allowed\n";
    dir_.write("dozaduzor.cfg", old);
    dir_.write("dozaduzor_cvars.cfg", "unbindall\n// the old script\n");
    ReadConfigFile();

    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved, small;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    OSD_ClearTextBuffer();
    WriteConfigFile(0);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    const std::string out = consoleText();

    EXPECT_EQ(out.find("Wrote"), std::string::npos) << out;
    EXPECT_NE(out.find("Error writing " + dir_.file("dozaduzor.cfg") + ": "), std::string::npos) << out;
    EXPECT_NE(out.find("Error writing " + dir_.file("dozaduzor_cvars.cfg") + ": "), std::string::npos) << out;
    EXPECT_EQ(readFileText(dir_.file("dozaduzor.cfg")), old);
    EXPECT_EQ(readFileText(dir_.file("dozaduzor_cvars.cfg")), "unbindall\n// the old script\n");
}

// A folder the game may not write to: its write bits off, and the game not the superuser
// (the test gives up root in the child it runs in). The old file stays and no "Wrote" shows.
TEST_F(ConfigTest, AnUnwritableFolderKeepsTheOldFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto quitAs = [this] {
        const std::string old = "[Setup]\nForceSetup = 0\n";
        dir_.write("dozaduzor.cfg", old);
        ReadConfigFile();
        if (chmod(dir_.path().c_str(), 0555) != 0) _exit(10);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(11);
        OSD_ClearTextBuffer();
        WriteConfigFile(0);
        const std::string out = consoleText();
        if (out.find("Wrote") != std::string::npos) _exit(12);
        if (out.find("Error writing " + dir_.file("dozaduzor.cfg") + ": Permission denied") == std::string::npos) _exit(13);
        if (out.find("Error writing " + dir_.file("dozaduzor_cvars.cfg") + ": Permission denied") == std::string::npos)
            _exit(14);
        if (readFileText(dir_.file("dozaduzor.cfg")) != old) _exit(15);
        _exit(0);
    };
    EXPECT_EXIT(quitAs(), testing::ExitedWithCode(0), "");
}

TEST_F(ConfigTest, NothingIsWrittenBeforeARead)
{
    WriteConfigFile(0);
    EXPECT_FALSE(fileExists(dir_.file("dozaduzor.cfg")));
}

// A file the store cannot read whole is kept as it was under one ".bad" name, and the log says
// the defaults stand in for what it could not give; start-up's read, setup write and second
// read copy and say it once. A clean file makes no copy. When no copy can be kept, the file
// itself is not written over.
TEST_F(ConfigTest, AnUnreadableFileIsKeptAsBadAndTheDefaultsAreSaid)
{
    const std::string garbage = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0", 12) + "\x89PNG\r\n\x1a\n[[[\x01\x02=";
    struct Case {
        const char *name;
        std::string file;
        std::string oldCopy;      // a ".bad" file from before; "" none
        mode_t      oldCopyMode;
        const char *said;         // "" for nothing
        int32_t     width;        // what the read gives
        bool        copied;       // the ".bad" file holds the file as it was
        bool        rewritten;    // the setup write replaced the file
    };
    const std::string cfg = dir_.file("dozaduzor.cfg");
    const std::string kept = cfg + " could not be read whole; defaults are used for what it could not give. "
                             "The file as it was is kept as " + cfg + ".bad.";
    const std::string noCopy = cfg + " could not be read whole and no copy could be kept (" + cfg + ".bad: Permission "
                               "denied); defaults are used for what it could not give, and the file is left as it is.";
    const char *kKept = kept.c_str();
    const Case cases[] = {
        {"binary", garbage, "", 0, kKept, 1920, true, true},
        {"one bad line among good ones", "[Screen Setup]\nScreenWidth = 800\n1024 = ScreenHeight\n", "", 0, kKept, 800,
         true, true},
        {"a header without its end", "[Screen Setup\nScreenWidth = 640\n", "", 0, kKept, 1920, true, true},
        {"an older copy is replaced", garbage, "older damage", 0644, kKept, 1920, true, true},
        {"clean", "; mine\n[Screen Setup]\nScreenWidth = 800\n", "", 0, "", 800, false, true},
        {"no copy can be kept", garbage, "older damage", 0444, noCopy.c_str(), 1920, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("dozaduzor.cfg.bad");
        dir_.write("dozaduzor.cfg", c.file);
        if (!c.oldCopy.empty()) {
            dir_.write("dozaduzor.cfg.bad", c.oldCopy);
            chmod(dir_.file("dozaduzor.cfg.bad").c_str(), c.oldCopyMode);
        }
        OSD_ClearTextBuffer();
        // Start-up's order: read, write the setup keys back, read again.
        ReadConfigFile();
        EXPECT_EQ(gameConfig.ScreenWidth, c.width);
        WriteConfigFile(CONFIG_WRITE_SETUP_ONLY);
        ReadConfigFile();
        const std::string out = consoleText();
        // The console wraps long lines: compared without blanks and line ends.
        auto squeeze = [](const std::string &text) {
            std::string r;
            for (char ch : text)
                if (ch != ' ' && ch != '\n') r += ch;
            return r;
        };
        const std::string hay = squeeze(out);
        if (c.said[0]) {
            const std::string needle = squeeze(c.said);
            size_t            count = 0;
            for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) count++;
            EXPECT_EQ(count, 1u) << out;
        } else {
            EXPECT_EQ(out.find("dozaduzor.cfg.bad"), std::string::npos) << out;
            EXPECT_EQ(out.find("could not be read"), std::string::npos) << out;
        }
        if (c.copied) {
            EXPECT_TRUE(readFileText(dir_.file("dozaduzor.cfg.bad")) == c.file);
        } else if (!c.oldCopy.empty()) {
            EXPECT_EQ(readFileText(dir_.file("dozaduzor.cfg.bad")), c.oldCopy);
        } else {
            EXPECT_FALSE(fileExists(dir_.file("dozaduzor.cfg.bad")));
        }
        const std::string now = readFileText(dir_.file("dozaduzor.cfg"));
        if (c.rewritten) {
            EXPECT_NE(now.find("ScreenWidth = " + std::to_string(c.width) + "\n"), std::string::npos) << now;
        } else {
            EXPECT_TRUE(now == c.file) << "the only copy of the user's file was written over";
        }
        std::vector<std::string> extra;
        for (const auto &e : std::filesystem::directory_iterator(dir_.path())) {
            const std::string name = e.path().filename().string();
            if (name != "dozaduzor.cfg" && name != "dozaduzor.cfg.bad") extra.push_back(name);
        }
        EXPECT_TRUE(extra.empty()) << "more than one copy: " << extra.front();
        chmod(dir_.file("dozaduzor.cfg.bad").c_str(), 0644);
    }
}

// The copy of a damaged file is open to no one the file was not: it has the file's mode, or
// less where an older copy had less, and never the wider mode a new file would get.
TEST_F(ConfigTest, TheDamagedCopyIsNoWiderThanTheFile)
{
    struct Case {
        mode_t fileMode, oldCopyMode;   // 0: no older copy
        mode_t want;
    };
    const Case kCases[] = {{0600, 0, 0600}, {0600, 0666, 0600}, {0640, 0, 0640}, {0644, 0600, 0600}};
    const mode_t mask = umask(022);
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.fileMode << " " << c.oldCopyMode);
        unlink("dozaduzor.cfg.bad");
        dir_.write("dozaduzor.cfg", "[Screen Setup\nScreenWidth = 640\n");
        ASSERT_EQ(chmod(dir_.file("dozaduzor.cfg").c_str(), c.fileMode), 0);
        if (c.oldCopyMode) {
            dir_.write("dozaduzor.cfg.bad", "older damage");
            ASSERT_EQ(chmod(dir_.file("dozaduzor.cfg.bad").c_str(), c.oldCopyMode), 0);
        }
        ReadConfigFile();
        struct stat st {};
        ASSERT_EQ(stat(dir_.file("dozaduzor.cfg.bad").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.want);
        EXPECT_EQ(readFileText(dir_.file("dozaduzor.cfg.bad")), "[Screen Setup\nScreenWidth = 640\n");
    }
    umask(mask);
}

// Another user swaps a link to the player's private file in and out of the settings file's
// name in a folder everyone may write, while the player's program reads its settings there
// again and again (as user 65534): the private file is never read, so nothing of it reaches a
// damaged-settings copy or the log. Checked by one look and read by another, it was copied
// within a few thousand reads.
TEST_F(ConfigTest, ALinkSwappedInAndOutNeverBringsAnotherFileIn)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act as two users";
    constexpr uid_t kUser = kPlayerUid, kOther = kOtherUid;
    const std::string shared = dir_.file("shared"), secret = dir_.file("home/secret.txt");
    ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    dir_.write("home/secret.txt", "[[[ THE PLAYERS SECRET\n");   // damaged as settings: it would be copied
    ASSERT_EQ(chown(dir_.file("home").c_str(), kUser, kUser), 0);
    ASSERT_EQ(chown(secret.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    // Their own damaged file, the link, or nothing, in turn, each put in place at once.
    dir_.write("theirs.txt", "[[[ theirs\n");
    ASSERT_EQ(chown(dir_.file("theirs.txt").c_str(), kOther, kOther), 0);
    const pid_t swapper = fork();
    if (swapper == 0) {
        const std::string name = shared + "/dozaduzor.cfg", next = shared + "/.next";
        for (uint32_t i = 0;; i++) {
            if (i % 3 == 0) {
                if (symlink(secret.c_str(), next.c_str()) != 0 || lchown(next.c_str(), kOther, kOther) != 0) _exit(1);
            } else if (i % 3 == 1) {
                if (link(dir_.file("theirs.txt").c_str(), next.c_str()) != 0) _exit(1);
            }
            if (i % 3 == 2 ? unlink(name.c_str()) != 0 && errno != ENOENT : rename(next.c_str(), name.c_str()) != 0)
                _exit(1);
        }
    }
    ASSERT_GT(swapper, 0);
    ASSERT_EQ(chdir(shared.c_str()), 0);
    std::string said;
    int32_t     leakedAt = -1;   // the read after which a copy held the private file
    {
        const bool dropped = setegid(kUser) == 0 && seteuid(kUser) == 0;
        said = captureLogText([&] {
            // Each copy replaces the one before: every one is looked at.
            for (int32_t i = 0; i < 10000 && leakedAt < 0; i++) {
                ReadConfigFile();
                if (readFileText(shared + "/dozaduzor.cfg.bad").find("SECRET") != std::string::npos) leakedAt = i;
            }
        });
        if (dropped && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
        EXPECT_TRUE(dropped);
    }
    kill(swapper, SIGKILL);
    int status = 0;
    waitpid(swapper, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the swapper stopped early";
    EXPECT_EQ(leakedAt, -1) << "the private file was copied beside the settings";
    EXPECT_EQ(said.find("SECRET"), std::string::npos) << said;
    EXPECT_EQ(consoleText().find("SECRET"), std::string::npos);
    for (const auto &e : std::filesystem::directory_iterator(shared)) {
        if (e.is_symlink() || !e.is_regular_file()) continue;
        EXPECT_EQ(readFileText(e.path().string()).find("SECRET"), std::string::npos) << e.path();
    }
    EXPECT_EQ(readFileText(secret), "[[[ THE PLAYERS SECRET\n");
}

namespace {

using ConfigDeathTest = ConfigTest;

std::vector<int> takenDescriptors;

// Every descriptor below a soft limit of 64 taken; given back at the exit, before the test
// program's own ending code needs one.
void takeEveryDescriptor(void)
{
    atexit([] {
        for (int fd : takenDescriptors) close(fd);
    });
    rlimit r;
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = 64;
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(2);
    takenDescriptors.reserve(64);
    for (int fd = dup(0); fd >= 0; fd = dup(0)) takenDescriptors.push_back(fd);
}

}  // namespace

// The open files run out as the settings are read at start-up: said as running out, with what
// helps, never as a file that could not be read, and the start ends there with the status of
// data that cannot be opened for want of descriptors.
TEST_F(ConfigDeathTest, RunningOutOfOpenFilesAsTheSettingsAreReadEndsTheStartSayingSo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteConfigFile(0);   // a file to read
    EXPECT_EXIT(
        {
            takeEveryDescriptor();
            ReadConfigFile();
            _exit(0);
        },
        testing::ExitedWithCode(3), "ran out of open files .* when it opened .*dozaduzor.cfg: the game does not start.*ulimit -n");
}
