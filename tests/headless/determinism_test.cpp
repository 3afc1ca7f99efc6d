// determinism_test.cpp: a game of a few thousand tics on the synthetic episode, across a level
// change, recorded by the program's own start-up and main loop with the keys held down, then
// played back: the state hash of every tic is the same in two recordings, and in playback at
// 30, 60 and 144 frames a second with the sound on and off. Every run is a fresh process.
#include <gtest/gtest.h>

#include <SDL.h>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <unistd.h>
#include <set>
#include <string>
#include <vector>

#include "childtest.h"
#include "headless_episode.h"
#include "headless_fixture.h"

namespace {

constexpr const char *kChildTest = "GameRunChild.RunsTheGameItIsGiven";
constexpr int32_t     kGameTics  = 2400;   // 80 seconds of game time

// The keys of the recorded game besides the walk to the exit (gamerun.h): jumps and bursts
// of fire along the way.
std::vector<GameRunKey> recordedKeys()
{
    std::vector<GameRunKey> k;
    for (int32_t t = 60; t < kGameTics; t += 150) {
        k.push_back({t, SDL_SCANCODE_SPACE, true});
        k.push_back({t + 2, SDL_SCANCODE_SPACE, false});
        k.push_back({t + 40, SDL_SCANCODE_LCTRL, true});
        k.push_back({t + 70 + (t / 150) % 3 * 9, SDL_SCANCODE_LCTRL, false});
    }
    return k;
}

// The child side: runs the game as the parent asked and never returns.
class GameRunChild : public testing::Test {};

CHILD_TEST_F(GameRunChild, RunsTheGameItIsGiven, "DZ_GAMERUN")
{
    const char *spec = getenv("DZ_GAMERUN");
    // mode fps sound tics episode
    char mode[16] = {}, episode[1024] = {};
    int  fps = 30, sound = 1, gameTics = kGameTics;
    ASSERT_EQ(sscanf(spec, "%15s %d %d %d %1023s", mode, &fps, &sound, &gameTics, episode), 5) << spec;
    if (std::string(mode) == "episode") {   // only the episode, for a look by hand
        headless::writeTestEpisode(episode);
        return;
    }
    std::vector<std::string> args = {"-j", episode, "-quick"};
    if (!sound) args.push_back("-nosound");
    GameRunScript script;
    script.fps      = fps;
    char *here      = getcwd(nullptr, 0);
    script.hashFile = std::string(here ? here : ".") + "/tics.bin";   // the program changes folders
    free(here);
    if (std::string(mode) == "record" || std::string(mode) == "killed") {
        args.push_back("-record");
        args.push_back("-1");
        script.keys          = recordedKeys();
        script.walkToExit    = true;
        script.quitAfterTics = gameTics;
        // Killed after its last tic, as a crash or a power cut would end it: nothing of the
        // program's own ending runs.
        if (std::string(mode) == "killed")
            script.onTic = [gameTics](int32_t tic) {
                if (tic + 1 < gameTics) return;
                gameRunWriteTics();
                raise(SIGKILL);
            };
    } else {
        args.push_back("-playback");
        script.quitWhenDemoEnds = true;
    }
    runGameInThisProcess(args, script);
}

}  // namespace

ChildRun runGameChild(const std::string &folder, const std::string &mode, int32_t fps, bool sound,
                      const std::string &episode, int32_t tics)
{
    std::vector<std::string> env = headless::runEnvironment(folder, sound);
    env.push_back("DZ_GAMERUN=" + mode + " " + std::to_string(fps) + " " + (sound ? "1" : "0") + " " +
                  std::to_string(tics) + " " + episode);
    headless::writeScreenSettings(folder, 320, 200);
    ChildRun run;
    run.status = headless::spawnIn(folder, {"/proc/self/exe", std::string("--gtest_filter=") + kChildTest}, env,
                                   folder + "/run.log");
    run.tics = readGameRunTics(folder + "/tics.bin");
    run.log  = readFileText(folder + "/run.log");
    return run;
}

namespace {

std::string readAll(const std::string &path) { return readFileText(path); }

class Determinism : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root_    = new TempDir;
        episode_ = headless::writeTestEpisode(root_->path() + "/episode");
    }
    static void TearDownTestSuite()
    {
        delete root_;
        root_ = nullptr;
    }
    // A recording in a folder of its own; its demo file is kept in the folder.
    static ChildRun record(const std::string &name, int32_t fps, bool sound)
    {
        const std::string folder = root_->path() + "/" + name;
        root_->write(name + "/.keep", std::string());
        return runGameChild(folder, "record", fps, sound, episode_, kGameTics);
    }
    static ChildRun play(const std::string &name, const std::string &demo, int32_t fps, bool sound)
    {
        const std::string folder = root_->path() + "/" + name;
        root_->write(name + "/DATA.VCR", readAll(demo));
        return runGameChild(folder, "play", fps, sound, episode_, 0);
    }
    static inline TempDir    *root_ = nullptr;
    static inline std::string episode_;
};

void expectSameTics(const std::vector<GameRunTic> &want, const std::vector<GameRunTic> &got, const char *what)
{
    // Playback runs on live (without keys) for the rest of the pass in which its data ran out.
    ASSERT_GE(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); i++) {
        ASSERT_EQ(got[i].level, want[i].level) << what << ": tic " << i;
        ASSERT_EQ(got[i].hash, want[i].hash) << what << ": tic " << i;
    }
}

// Two recordings of the same keys give the same game and the same file; the game went from
// level 1 to level 2 and the world changed on every tic.
TEST_F(Determinism, TwoRecordingsOfTheSameKeysAgree)
{
    const ChildRun first = record("first", 30, true);
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.log;
    ASSERT_GE(first.tics.size(), size_t(kGameTics)) << first.log;
    EXPECT_EQ(first.tics.front().level, 1);
    EXPECT_GE(first.tics.back().level, 2) << "the recorded game went on to the next level";
    std::set<uint64_t> distinct;
    for (const GameRunTic &t : first.tics) distinct.insert(t.hash);
    EXPECT_GT(distinct.size(), first.tics.size() * 9 / 10) << "the world moves on every tic";
    const std::string bytes = readAll(root_->path() + "/first/DATA.VCR");
    ASSERT_GT(bytes.size(), 75u + 36u * 100u);

    const ChildRun second = record("second", 30, true);
    expectSameTics(first.tics, second.tics, "second recording");
    EXPECT_TRUE(readAll(root_->path() + "/second/DATA.VCR") == bytes) << "the two recordings' files differ";
}

// A recording killed part-way (a crash, a power cut) leaves what it recorded as the demo file,
// in whole records with nothing left beside it, and that plays back tic for tic. The demo the
// folder held before is replaced once the new one holds its game.
TEST_F(Determinism, ARecordingKilledPartWayLeavesADemoThatPlays)
{
    constexpr int32_t kKilledAt = 600;
    const std::string folder = root_->path() + "/killed";
    root_->write("killed/DATA.VCR", std::string("the demo recorded before"));
    const ChildRun killed = runGameChild(folder, "killed", 30, false, episode_, kKilledAt);
    ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL) << killed.log;
    ASSERT_EQ(killed.tics.size(), size_t(kKilledAt)) << killed.log;
    const std::string demo = readAll(folder + "/DATA.VCR");
    ASSERT_GT(demo.size(), 75u + 36u * 100u) << "the recording is not where the player looks for it";
    EXPECT_EQ((demo.size() - 75) % 36, 0u) << "not whole records";
    std::vector<std::string> beside;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (strncmp(e->d_name, "DATA.VCR.", 9) == 0) beside.push_back(e->d_name);
        closedir(d);
    }
    EXPECT_TRUE(beside.empty()) << beside.front();

    const ChildRun played = play("killedplayed", folder + "/DATA.VCR", 30, false);
    EXPECT_TRUE(WIFEXITED(played.status) && WEXITSTATUS(played.status) == 0) << played.log;
    expectSameTics(killed.tics, played.tics, "the killed recording");
}

// The recording played back on a display of another rate, with the sound on and off: the
// same state after every tic. (Frames drawn between tics must not change the game.)
class DeterminismAtRate : public Determinism, public testing::WithParamInterface<int32_t> {};

TEST_P(DeterminismAtRate, PlaybackAgreesWithTheRecordingWithAndWithoutSound)
{
    const int32_t  fps = GetParam();
    const ChildRun recorded = record("recorded", 30, fps != 60);
    ASSERT_TRUE(WIFEXITED(recorded.status) && WEXITSTATUS(recorded.status) == 0) << recorded.log;
    ASSERT_GE(recorded.tics.back().level, 2) << recorded.log;
    const std::string demo = root_->path() + "/recorded/DATA.VCR";
    for (const bool sound : {true, false}) {
        const std::string name = std::string("play") + (sound ? "sound" : "quiet");
        SCOPED_TRACE(name + " at " + std::to_string(fps));
        const ChildRun played = play(name, demo, fps, sound);
        EXPECT_TRUE(WIFEXITED(played.status) && WEXITSTATUS(played.status) == 0) << played.log;
        expectSameTics(recorded.tics, played.tics, name.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DeterminismAtRate, testing::Values(30, 60, 144),
                         [](const testing::TestParamInfo<int32_t> &info) { return std::to_string(info.param) + "fps"; });

}  // namespace
