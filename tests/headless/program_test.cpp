#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "containers.h"
#include "gamefiles.h"
#include "tempdir.h"

#include <zlib.h>

namespace {

struct ProgramRun {
    int         status;
    std::string output;
};

const char kHeadless[] = "SDL_VIDEODRIVER=dummy";

// Runs the program in a folder of its own with the given environment prefix. The program
// runs until its console is told to quit, so the folder gets a start-up script that does;
// a program that never ends is stopped after a while and shows as killed.
// It starts in the folder below the test's named by startIn, when one is.
ProgramRun runProgram(const TempDir &dir, const std::string &env, const std::string &autoexec = "quit\n",
                      const std::string &args = "", const std::string &video = kHeadless,
                      const std::string &startIn = "")
{
    const std::string start = startIn.empty() ? "" : startIn + "/";
    dir.write(start + "dozaduzor_autoexec.cfg", autoexec);
    const std::string &folder = dir.path();
    // Home and the XDG folders inside the test's folder: nothing touches the real home.
    const std::string home = " HOME='" + folder + "/home' XDG_CONFIG_HOME='" + folder + "/config' XDG_STATE_HOME='" +
                             folder + "/state' XDG_DATA_HOME='" + folder + "/share' ";
    std::string cmd = "cd '" + folder + "/" + start + "' && env -u KORVAX_LOGSTDOUT -u SDL_VIDEODRIVER " + video +
                      " SDL_AUDIODRIVER=dummy " + home + env + " timeout -s KILL 60 '" DZ_PROGRAM "'" + args + " 2>&1";
    ProgramRun run{-1, {}};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
    run.status = pclose(p);
    return run;
}

// A group file holding tiles and palettes, and a description that recognises it by CRC and size.
void writeGameData(const TempDir &dir, const std::string &name, const std::string &dependency = "0",
                   const GameFilesLayout &layout = {})
{
    const Bytes grp = grpFile(startupGameFiles(layout));
    dir.write(name, grp);
    char block[256];
    snprintf(block, sizeof block, "grpinfo { name \"Synthetic\" crc 0x%08lX size %zu flags 2 dependency %s }\n",
             crc32(0, grp.data(), uInt(grp.size())), grp.size(), dependency.c_str());
    dir.write(name + "info", std::string(block));
}

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

}  // namespace

TEST(Program, RefusesAFolderWithoutGameData)
{
    TempDir dir;
    ProgramRun run = runProgram(dir, "");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 3) << run.output;
    EXPECT_NE(run.output.find("No game data was found."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(dir.path() + "/share/dozaduzor"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("-g file.grp"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("scripts/run.sh --synthetic"), std::string::npos) << run.output;
    // The main file's warning says what it means.
    EXPECT_NE(run.output.find("Warning: could not find main data file \"STUFF.DAT\"!\nNo data of a known edition was "
                              "found, nor a file of that name"),
              std::string::npos)
        << run.output;
    // Said once in the terminal (the box's text on standard error), and kept in the log.
    for (const char *line : {"No game data was found.\n", "Put the game's group files", "  -j folder     (a folder to search)\n",
                             "which writes a small made-up episode"})
        EXPECT_EQ(countOf(run.output, line), 1u) << line << "\n" << run.output;
    EXPECT_EQ(countOf(readFileText(dir.file("state/dozaduzor/dozaduzor.log")), "No game data was found.\n"), 1u);
    EXPECT_FALSE(fileExists(dir.file("config/dozaduzor/grpfiles.cache")));
    EXPECT_FALSE(fileExists(dir.file("config/dozaduzor/dozaduzor.cfg")));
    EXPECT_FALSE(fileExists(dir.file("config/dozaduzor/dozaduzor_cvars.cfg")));
}

TEST(Program, FindsSyntheticGameDataAndKeepsItsChecksums)
{
    TempDir dir;
    writeGameData(dir, "synthetic.grp");
    ProgramRun run = runProgram(dir, "");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("Using \"synthetic.grp\" as main game data file.\n"), std::string::npos) << run.output;
    EXPECT_EQ(countOf(run.output, " Checksumming synthetic.grp..."), 1u) << run.output;
    EXPECT_NE(readFileText(dir.file("config/dozaduzor/grpfiles.cache")).find("\"synthetic.grp\""), std::string::npos);
    // The quit wrote the whole configuration and the cvars and binds into the profile.
    EXPECT_NE(readFileText(dir.file("config/dozaduzor/dozaduzor.cfg")).find("[Controls]"), std::string::npos);
    EXPECT_NE(readFileText(dir.file("config/dozaduzor/dozaduzor_cvars.cfg")).find("unbindall\n"), std::string::npos);

    run = runProgram(dir, "");
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(countOf(run.output, " Checksumming"), 0u) << run.output;

    writeGameData(dir, "synthetic.grp", "0");   // same bytes, new time stamp
    ASSERT_EQ(system(("touch -d '2001-01-01' '" + dir.file("synthetic.grp") + "'").c_str()), 0);
    run = runProgram(dir, "");
    EXPECT_EQ(countOf(run.output, " Checksumming synthetic.grp..."), 1u) << run.output;
}

// The file a plain word names is ignored, and the line says to name it with -g: done to the
// letter, from the same folder, the game data is used. A relative path that climbs with ".."
// is taken from the folder the player typed it in, not the profile folder the game moves to.
TEST(Program, TheAdviceForAPlainWordFollowedUsesTheGameData)
{
    TempDir dir;
    writeGameData(dir, "g/synthetic.grp");
    ProgramRun run = runProgram(dir, "", "quit\n", " ../g/synthetic.grp", kHeadless, "start");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 3) << run.output;
    const std::string advice = "\"../g/synthetic.grp\" is ignored: to add game data, name it with -g";
    ASSERT_EQ(countOf(run.output, advice), 1u) << run.output;
    run = runProgram(dir, "", "quit\n", " -g ../g/synthetic.grp", kHeadless, "start");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(countOf(run.output, "Could not find file"), 0u) << run.output;
    EXPECT_EQ(countOf(run.output, "No game data was found."), 0u) << run.output;
}

TEST(Program, DependencyCycleEnds)
{
    TempDir dir;
    // Depends on itself through its own CRC: mounted once, and the start-up goes on.
    writeGameData(dir, "loop.grp");
    const std::string info = readFileText(dir.file("loop.grpinfo"));
    const size_t      crcAt = info.find("crc ") + 4;
    const std::string crc = info.substr(crcAt, 10);
    dir.write("loop.grpinfo", info.substr(0, info.find("dependency")) + "dependency " + crc + " }\n");
    ProgramRun run = runProgram(dir, "");
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(countOf(run.output, "Using \"loop.grp\" as main game data file."), 1u) << run.output;
}

TEST(Program, UseCwdAndRecordStayInTheStartFolder)
{
    TempDir dir;
    writeGameData(dir, "synthetic.grp");
    ProgramRun run = runProgram(dir, "", "quit\n", " -USECWD -record");
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_TRUE(fileExists(dir.file("grpfiles.cache")));
    EXPECT_TRUE(fileExists(dir.file("DATA.VCR")));
    EXPECT_TRUE(fileExists(dir.file("dozaduzor.cfg")));
    EXPECT_NE(readFileText(dir.file("dozaduzor.log")).find("Sarnoth 0.1.0\n"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("config/dozaduzor")));
    EXPECT_FALSE(fileExists(dir.file("state/dozaduzor/dozaduzor.log")));
}

TEST(Program, StartsHeadlessLogsItsVersionAndQuits)
{
    TempDir dir;
    writeGameData(dir, "synthetic.grp");
    ProgramRun run = runProgram(dir, "", "echo from the script\nquit\necho not reached\n");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("Sarnoth 0.1.0\nBuilt "), std::string::npos) << run.output;
    // The compiler line ends with its word size, without a trailing blank.
    const size_t built = run.output.find("Built ");
    const std::string builtLine = run.output.substr(built, run.output.find('\n', built) - built);
    EXPECT_NE(builtLine.rfind("-bit"), std::string::npos) << builtLine;
    EXPECT_EQ(builtLine.substr(builtLine.size() - 4), "-bit") << "[" << builtLine << "]";
    EXPECT_NE(run.output.find("Executing \"dozaduzor_autoexec.cfg\"\nfrom the script\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("not reached"), std::string::npos) << run.output;
    EXPECT_FALSE(fileExists(dir.file("stdout.txt")));
}

TEST(Program, LogsIntoStdoutTxtWhenAsked)
{
    TempDir dir;
    writeGameData(dir, "synthetic.grp");
    ProgramRun run = runProgram(dir, "KORVAX_LOGSTDOUT=True", "echo from the script\nquit\n");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    // Standard output moves once it is known whether anything is kept this run: the lines
    // printed before stay where they were, and the file begins with them too, once.
    EXPECT_EQ(run.output.find("from the script"), std::string::npos) << run.output;
    const std::string file = readFileText(dir.file("stdout.txt"));
    EXPECT_EQ(countOf(file, "Sarnoth 0.1.0\n"), 1u) << file;
    EXPECT_EQ(file.find("Sarnoth 0.1.0\n"), 0u) << file;
    EXPECT_NE(file.find("from the script\n"), std::string::npos) << file;
}

// The engine starts the way the game starts it: its cvars exist and fileinfo's checksum
// tables are made, with nothing set up by hand.
TEST(Program, StartsTheEngineWithItsCvarsAndChecksumTables)
{
    TempDir dir;
    writeGameData(dir, "synthetic.grp");
    dir.write("check.txt", "123456789");
    ProgramRun run = runProgram(dir, "", "fileinfo check.txt\nr_maxfps\nquit\n");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("fileinfo: check.txt\n  File size: 9 bytes\n  CRC-32:    CBF43926 ("), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\"r_maxfps\" is \""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("is not a valid command or cvar"), std::string::npos) << run.output;
}

// No display and no driver asked for: the program says why it cannot show anything and
// ends with a failure status instead of running where nobody sees it.
TEST(Program, EndsWithAMessageWhenNoWindowCanBeShown)
{
    TempDir dir;
    writeGameData(dir, "synthetic.grp");
    ProgramRun run = runProgram(dir, "", "echo started\n", "", "-u DISPLAY -u WAYLAND_DISPLAY");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_NE(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(countOf(run.output, "Could not open a window: no display is available.\n"), 1u) << run.output;
    EXPECT_EQ(countOf(readFileText(dir.file("state/dozaduzor/dozaduzor.log")), "Could not open a window"), 1u);
}

// Settings changed at the console and binds made there are written at quit and are back
// after the program starts again.
TEST(Program, SettingsAndBindsSurviveARestart)
{
    TempDir dir;
    writeGameData(dir, "synthetic.grp");
    ProgramRun run = runProgram(dir, "",
                                "crosshair 1\nsensitivity 6.5\nbind x norepeat \"echo \\\"hi\\\" there\"\n"
                                "bind g \"gamefunc_Fire; gamefunc_Jump\"\nvidmode 800 600 8 0\nquit\n");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    const std::string config = dir.file("config/dozaduzor/dozaduzor.cfg");
    EXPECT_NE(run.output.find("Wrote " + config + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Wrote " + dir.file("config/dozaduzor/dozaduzor_cvars.cfg") + "\n"), std::string::npos)
        << run.output;
    const std::string screen = "ScreenHeight = 600\nScreenMode = 0\nScreenWidth = 800\n";
    EXPECT_NE(readFileText(config).find(screen), std::string::npos) << readFileText(config);

    run = runProgram(dir, "", "crosshair\nsensitivity\nbind x\nbind g\nquit\n");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("Executing \"dozaduzor_cvars.cfg\"\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"crosshair\" is \"1\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"sensitivity\" is \"6.500000\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("X         norepeat \"echo \"hi\" there\"\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("G         \"gamefunc_Fire; gamefunc_Jump\"\n"), std::string::npos) << run.output;
    // The second run read the screen settings and wrote them back.
    EXPECT_NE(readFileText(config).find(screen), std::string::npos) << readFileText(config);
    EXPECT_NE(readFileText(config).find("[Controls]\nMouseButton0 = \"Fire\"\n"), std::string::npos);
}

// The configured depth survives a run at the renderer's 8 bits: a file's 4 (read as 32) and
// its 32 are written back as 32, after the start-up's mode and the console's mode changes.
TEST(Program, TheConfiguredDepthIsKeptThroughARun)
{
    struct Case {
        const char *value;
        const char *written;
    };
    for (const Case &c : {Case{"4", "32"}, Case{"32", "32"}, Case{"8", "8"}}) {
        SCOPED_TRACE(std::string("ScreenBPP = ") + c.value);
        TempDir dir;
        writeGameData(dir, "synthetic.grp");
        dir.write("config/dozaduzor/dozaduzor.cfg", std::string("[Screen Setup]\nScreenBPP = ") + c.value +
                                                        "\nScreenHeight = 480\nScreenMode = 0\nScreenWidth = 640\n");
        ProgramRun run = runProgram(dir, "", "restartvid\nvidmode 800 600\nquit\n");
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
        EXPECT_NE(run.output.find("Setting video mode 640x480 (8-bpp windowed)\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Setting video mode 800x600 (8-bpp windowed)\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Failure setting video mode"), std::string::npos) << run.output;
        const std::string config = readFileText(dir.file("config/dozaduzor/dozaduzor.cfg"));
        EXPECT_NE(config.find(std::string("ScreenBPP = ") + c.written + "\nScreenHeight = 600\n"), std::string::npos)
            << config;
    }
}

// Start-up failures after the scripts ran: each ends with its own status and names the cause
// on the output and in the log in the state folder.
TEST(Program, StartupFailuresEndWithTheirStatus)
{
    struct Case {
        const char     *name;
        GameFilesLayout layout;
        std::string     args;
        int             status;
        const char     *message;
        const char     *cause;   // what is wrong with which file, on the next line ("" none)
    };
    GameFilesLayout brokenArt, noSounds, noBlend;
    brokenArt.brokenArt  = true;
    noSounds.withSounds  = false;
    noBlend.noBlendTable = true;
    const Case kCases[] = {
        {"tiles that no reader accepts", brokenArt, "", 4, "Failed loading art.",
         "\n\"tiles000.art\" is not a tile file: its version is 7, not 1."},
        {"static sounds missing", noSounds, "", 4, "Unable to open sound 'spl_big.voc'!", ""},
        {"no translucency table", noBlend, "", 6,
         "app_main: There was a problem initializing the engine: No translucency table found.\n",
         "\"palette.dat\" is cut short: its 8962 bytes end inside its translucency table.\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeGameData(dir, "synthetic.grp", "0", c.layout);
        ProgramRun run = runProgram(dir, "", "echo started\n", c.args);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), c.status) << run.output;
        EXPECT_NE(run.output.find("started\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(std::string(c.message) + c.cause), std::string::npos) << run.output;
        const std::string log = readFileText(dir.file("state/dozaduzor/dozaduzor.log"));
        if (c.status == 4) {
            EXPECT_NE(log.find(std::string("bailed to dos\n") + c.message), std::string::npos) << log;
            // The box's text on standard error is the terminal's one copy.
            EXPECT_EQ(countOf(run.output, c.message), 1u) << run.output;
        }
        // A fatal error saves nothing: only the setup keys written early in start-up are there.
        EXPECT_FALSE(fileExists(dir.file("config/dozaduzor/dozaduzor_cvars.cfg")));
        const std::string config = readFileText(dir.file("config/dozaduzor/dozaduzor.cfg"));
        EXPECT_NE(config.find("[Setup]"), std::string::npos) << config;
        EXPECT_EQ(config.find("[Controls]"), std::string::npos) << config;
    }
}
