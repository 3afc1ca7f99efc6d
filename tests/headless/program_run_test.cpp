// program_run_test.cpp: the built program on the synthetic episode, headless (dummy display,
// sound into a file): it plays a recorded demo across a level change in real time. A dummy
// display has no keys, so the run is stopped from outside by a signal no program can take;
// the clean quit is the X display test's, the quit on a signal the platform suite's.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "headless_episode.h"
#include "headless_fixture.h"

namespace {

constexpr int32_t kDemoTics = 240;   // 8 seconds: playback keeps to real time

struct ProgramRun {
    int         status = -1;
    std::string output;
};

// Starts the program in `folder` (its home) and stops it after `seconds`.
ProgramRun runProgramFor(const std::string &folder, std::vector<std::string> args, double seconds, bool sound = true)
{
    args.insert(args.begin(), DZ_PROGRAM);
    std::vector<std::string> env = headless::runEnvironment(folder, sound);
    std::vector<char *>      a, e;
    for (std::string &s : args) a.push_back(s.data());
    a.push_back(nullptr);
    for (std::string &s : env) e.push_back(s.data());
    e.push_back(nullptr);
    const std::string          out = folder + "/program.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    ProgramRun run;
    const int err = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return run;
    int status = 0;
    for (int32_t waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 50) {
        if (waited == int32_t(seconds * 1000)) kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.status = status;
    run.output = readFileText(out);
    return run;
}

bool contains(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// The recorded game (held keys: forward into the exit, on through level 2) played by the
// program: level 1's music is asked for, then level 2's, which only the level change asks for.
TEST(ProgramRun, PlaysARecordedDemoAcrossALevelChange)
{
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    const std::string rec     = root.path() + "/record";
    const ChildRun    recorded = runGameChild(rec, "record", 30, false, episode, kDemoTics);
    ASSERT_TRUE(WIFEXITED(recorded.status) && WEXITSTATUS(recorded.status) == 0) << recorded.log;
    ASSERT_EQ(recorded.tics.back().level, 2) << recorded.log;

    const std::string play = root.path() + "/play";
    root.write("play/DATA.VCR", readFileText(rec + "/DATA.VCR"));
    headless::writeScreenSettings(play, 320, 200);
    const ProgramRun run = runProgramFor(play, {"-j", episode, "-playback"}, kDemoTics / 30.0 + 3);
    ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << "ended by itself\n" << run.output;
    EXPECT_FALSE(contains(run.output, "Sanitizer")) << run.output;
    EXPECT_FALSE(contains(run.output, "runtime error")) << run.output;
    // The log in the state folder is written line by line.
    const std::string log = readFileText(play + "/state/dozaduzor/dozaduzor.log");
    EXPECT_TRUE(contains(log, "Sarnoth ")) << log;
    EXPECT_FALSE(contains(log, "Can't open demo file")) << log;
    const size_t one = log.find("Error opening music track 11\n");
    const size_t two = log.find("Error opening music track 12\n");
    ASSERT_NE(one, std::string::npos) << log;
    ASSERT_NE(two, std::string::npos) << "level 2 never started\n" << log;
    EXPECT_LT(one, two) << log;
    // The sound went out through the disk driver: something other than silence was played.
    const std::string audio = readFileText(play + "/audio.raw");
    EXPECT_GT(audio.size(), 44100u) << "less than a quarter second of sound";
    EXPECT_NE(audio.find_first_not_of('\0'), std::string::npos) << "only silence";
}

}  // namespace
