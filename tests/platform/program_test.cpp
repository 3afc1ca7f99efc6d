#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "tempdir.h"

namespace {

struct ProgramRun {
    int         status;
    std::string output;
};

const char kHeadless[] = "SDL_VIDEODRIVER=dummy";

// Runs the program in a folder of its own with the given environment prefix. The program
// runs until its console is told to quit, so the folder gets a start-up script that does;
// a program that never ends is stopped after a while and shows as killed.
ProgramRun runProgram(const TempDir &dir, const std::string &env, const std::string &autoexec = "quit\n",
                      const std::string &video = kHeadless)
{
    dir.write("dozaduzor_autoexec.cfg", autoexec);
    const std::string &folder = dir.path();
    std::string cmd = "cd '" + folder + "' && env -u KORVAX_LOGSTDOUT -u SDL_VIDEODRIVER " + video +
                      " SDL_AUDIODRIVER=dummy " + env + " timeout -s KILL 60 '" DZ_PROGRAM "' 2>&1";
    ProgramRun run{-1, {}};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
    run.status = pclose(p);
    return run;
}

}  // namespace

TEST(Program, StartsHeadlessLogsItsVersionAndQuits)
{
    TempDir dir;
    ProgramRun run = runProgram(dir, "", "echo from the script\nquit\necho not reached\n");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("Sarnoth 0.1.0\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Executing \"dozaduzor_autoexec.cfg\"\nfrom the script\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("not reached"), std::string::npos) << run.output;
    EXPECT_FALSE(fileExists(dir.file("stdout.txt")));
}

TEST(Program, LogsIntoStdoutTxtWhenAsked)
{
    TempDir dir;
    ProgramRun run = runProgram(dir, "KORVAX_LOGSTDOUT=True");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.output.find("Sarnoth"), std::string::npos) << run.output;
    EXPECT_NE(readFileText(dir.file("stdout.txt")).find("Sarnoth 0.1.0\n"), std::string::npos);
}

// The engine starts the way the game starts it: its cvars exist and fileinfo's checksum
// tables are made, with nothing set up by hand.
TEST(Program, StartsTheEngineWithItsCvarsAndChecksumTables)
{
    TempDir dir;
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
    ProgramRun run = runProgram(dir, "", "echo started\n", "-u DISPLAY -u WAYLAND_DISPLAY");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_NE(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("Could not open a window: no display is available.\n"), std::string::npos)
        << run.output;
}
