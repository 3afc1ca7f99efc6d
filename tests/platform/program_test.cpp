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

// Runs the program in a folder of its own with the given environment prefix. The program
// runs until its console is told to quit, so the folder gets a start-up script that does.
ProgramRun runProgram(const TempDir &dir, const std::string &env, const std::string &autoexec = "quit\n")
{
    dir.write("dozaduzor_autoexec.cfg", autoexec);
    const std::string &folder = dir.path();
    std::string cmd = "cd '" + folder + "' && env -u KORVAX_LOGSTDOUT SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                      env + " '" DZ_PROGRAM "' 2>&1";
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
