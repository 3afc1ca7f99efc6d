// program_descriptors_test.cpp: the built program and the player's limit of open files. Many
// containers in the player's autoload folder and many search folders are all used under a low
// limit, and the settings are still written at the quit; a folder added again (by many addpath
// lines, or by a level script at every level) holds no more descriptors than one. At the
// smallest limits a start either plays and writes its settings or ends before play saying the
// open files ran out, with and without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "childtest.h"
#include "cinema.h"
#include "containers.h"
#include "gameglobals.h"
#include "headless_episode.h"
#include "headless_fixture.h"
#include "shellrun.h"
#include "tempdir.h"
#include "xserver.h"

namespace fs = std::filesystem;

namespace {

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

void writeFileText(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// Descriptors a process holds now.
int32_t openDescriptors(const std::string &process)
{
    int32_t n = 0;
    if (DIR *d = opendir(("/proc/" + process + "/fd").c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
    }
    return n;
}

struct LimitedRun {
    int         status = -1;
    std::string out, err;
    int32_t     held = -1;   // descriptors the program held when its log said `until`
    std::string limits;      // its /proc limits then
};

// The built program in root/start with home and the XDG folders in root and the episode in
// root/data, level 1 at once, under a limit of open files (soft, hard; 0 leaves it); ended with
// a quit signal once its log holds `until`, or killed after two minutes. On `display` when one
// is given, else with no display at all.
LimitedRun runLimited(const std::string &root, std::vector<std::string> args, rlim_t soft, rlim_t hard,
                      const std::string &until, const std::string &display = "")
{
    const std::string        logName = root + "/state/dozaduzor/dozaduzor.log";
    unlink(logName.c_str());   // an earlier run's, which already holds `until`
    std::vector<std::string> env;
    for (const std::string &e : headless::runEnvironment(root, false))
        if (display.empty() || (e.rfind("SDL_VIDEODRIVER=", 0) != 0 && e.rfind("DISPLAY=", 0) != 0 &&
                                e.rfind("LSAN_OPTIONS=", 0) != 0))
            env.push_back(e);
    if (!display.empty()) {
        env.push_back("DISPLAY=" + display);
        // The display's libraries keep a few allocations to the end of the program.
        writeFileText(root + "/lsan.supp", "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb\n");
        env.push_back("LSAN_OPTIONS=suppressions=" + root + "/lsan.supp");
    }
    args.insert(args.begin(), {DZ_PROGRAM, "-j", root + "/data", "-quick", "-1"});
    std::vector<char *> a, e;
    for (std::string &s : args) a.push_back(s.data());
    a.push_back(nullptr);
    for (std::string &s : env) e.push_back(s.data());
    e.push_back(nullptr);
    const std::string outName = root + "/run.out", errName = root + "/run.err", start = root + "/start";
    const int         out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int         err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    LimitedRun        run;
    const pid_t       pid = out >= 0 && err >= 0 ? fork() : -1;
    if (pid == 0) {
        rlimit r;
        getrlimit(RLIMIT_NOFILE, &r);
        if (hard) r.rlim_max = hard;
        if (soft) r.rlim_cur = soft;
        if (r.rlim_cur > r.rlim_max) r.rlim_cur = r.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &r) != 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(start.c_str()) != 0)
            _exit(126);
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    if (pid < 0) return run;
    bool signalled = false;
    int  status    = 0;
    for (int32_t waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 20) {
        if (!signalled && readFileText(logName).find(until) != std::string::npos) {
            run.held   = openDescriptors(std::to_string(pid));
            run.limits = readFileText("/proc/" + std::to_string(pid) + "/limits");
            kill(pid, SIGTERM);
            signalled = true;
        }
        if (waited == 120000) kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.status = status;
    run.out    = readFileText(outName);
    run.err    = readFileText(errName);
    return run;
}

// What the log says once level 1 has started (the synthetic episode has no music).
constexpr const char *kLevelStarted = "Error opening music track";

// The episode in root/data, the home and XDG folders and an empty start folder, and the
// settings file (a small window, any more lines).
void writeMachine(const TempDir &root, const std::string &moreSettings)
{
    headless::writeTestEpisode(root.file("data"));
    for (const char *f : {"home", "config", "state", "share", "start"}) fs::create_directories(root.file(f));
    headless::writeScreenSettings(root.path(), 320, 200, moreSettings);
}

// What every run that must go well shows: ended by the quit with status 0, level 1 played,
// the settings written, nothing said about open files, data or the profile, and nothing made
// in the start folder.
void expectAWholeRun(const TempDir &root, const LimitedRun &run)
{
    ASSERT_TRUE(WIFEXITED(run.status)) << "signal " << WTERMSIG(run.status) << "\n" << run.out << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out.substr(run.out.size() > 6000 ? run.out.size() - 6000 : 0) << run.err;
    EXPECT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << run.err;
    const std::string profile = headless::profileFolder(root.path());
    EXPECT_EQ(countOf(run.out, "Wrote " + profile + "/dozaduzor.cfg\n"), 1u) << run.err;
    for (const char *never : {"Too many open files", "ran out of open files", "The profile folder", "Failed adding",
                              "Could not use group file", "No usable game data"})
        EXPECT_EQ(countOf(run.out + run.err, never), 0u) << never << "\n" << run.err;
    EXPECT_TRUE(fs::is_empty(root.file("start"))) << "made in the start folder";
}

}  // namespace

// 2,000 zips in the player's own autoload folder, under the common soft limit and under a
// hard limit of 256: every one is used, the level scripts that three of them hold (one that
// runs the others') run, and the settings are written at the quit.
TEST(ProgramDescriptors, ThousandsOfAutoloadZipsAreAllUsedUnderALowLimit)
{
    struct Case {
        const char *name;
        rlim_t      soft, hard;
    };
    const Case kCases[] = {{"a soft limit of 1024", 1024, 0}, {"a hard limit of 256", 256, 256}};
    TempDir root;
    writeMachine(root, "[Setup]\nNoAutoLoad = 0\n");
    const std::string autoload = headless::profileFolder(root.path()) + "/autoload";
    fs::create_directories(autoload);
    constexpr int32_t kZips = 2000;
    for (int32_t i = 0; i < kZips; i++) {
        char name[32];
        snprintf(name, sizeof name, "mod%04d", i);
        ZipWriter z;
        z.stored(std::string(name) + ".txt", bytesOf(name));
        if (i == 7) z.deflated("lev1.cfg", bytesOf("echo ZIP-ONE-RAN\nexec fromtwo.cfg\nexec fromthree.cfg\n"));
        if (i == 1000) z.stored("fromtwo.cfg", bytesOf("echo ZIP-TWO-RAN\n"));
        if (i == kZips - 1) z.deflated("fromthree.cfg", bytesOf("echo ZIP-THREE-RAN\n"));
        root.write("config/dozaduzor/autoload/" + std::string(name) + ".zip", z.finish());
    }
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const LimitedRun run = runLimited(root.path(), {}, c.soft, c.hard, kLevelStarted);
        expectAWholeRun(root, run);
        EXPECT_EQ(countOf(run.out, "Using group file \"autoload/mod"), size_t(kZips));
        for (const char *mark : {"ZIP-ONE-RAN\n", "ZIP-TWO-RAN\n", "ZIP-THREE-RAN\n"})
            EXPECT_EQ(countOf(run.out, mark), 1u) << mark;
    }
}

// 2,000 group files in the autoload folder, far more than the game mounts: the first few
// refused are named, the rest counted in one line.
TEST(ProgramDescriptors, GroupFilesBeyondTheCapAreAFewLinesAndACount)
{
    TempDir root;
    writeMachine(root, "[Setup]\nNoAutoLoad = 0\n");
    constexpr int32_t kGroups = 2000;
    for (int32_t i = 0; i < kGroups; i++) {
        char name[32];
        snprintf(name, sizeof name, "g%04d", i);
        root.write("config/dozaduzor/autoload/" + std::string(name) + ".grp",
                   grpFile({{std::string(name) + ".TXT", bytesOf(name)}}));
    }
    const LimitedRun run = runLimited(root.path(), {}, 0, 0, kLevelStarted);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    // The main data file holds one of the eight groups; seven of these are mounted.
    const size_t refused = kGroups - 7;
    EXPECT_EQ(countOf(run.out, "\": too many group files\n"), 3u);
    EXPECT_EQ(countOf(run.out, "... and " + std::to_string(refused - 3) +
                                   " more group files in \"autoload\" could not be used either: too many group "
                                   "files (at most 8 are used).\n"),
              1u);
}

namespace {

// kSearchFolders folders of the player's to search (-j), the last one's level script running a
// script of the first's by its name: their arguments.
constexpr int32_t kSearchFolders = 300;
std::vector<std::string> searchFolders(const TempDir &root)
{
    std::vector<std::string> args;
    for (int32_t i = 0; i < kSearchFolders; i++) {
        const std::string folder = root.file("j/d" + std::to_string(i));
        fs::create_directories(folder);
        args.insert(args.end(), {"-j", folder});
    }
    root.write("j/d" + std::to_string(kSearchFolders - 1) + "/lev1.cfg", "echo LAST-FOLDER-RAN\nexec fromfirst.cfg\n");
    root.write("j/d0/fromfirst.cfg", "echo FIRST-FOLDER-RAN\n");
    return args;
}

void expectFirstAndLastFolderSearched(const LimitedRun &run)
{
    for (const char *mark : {"LAST-FOLDER-RAN\n", "FIRST-FOLDER-RAN\n"}) EXPECT_EQ(countOf(run.out, mark), 1u) << mark;
}

}  // namespace

// 300 search folders of the player's own (-j) under a hard limit of 256: the game plays, the
// profile is used, and the first and the last folder given are both searched.
TEST(ProgramDescriptors, ThreeHundredSearchFoldersPlayUnderAHardLimitOf256)
{
    TempDir root;
    writeMachine(root, "");
    const std::vector<std::string> args = searchFolders(root);
    const LimitedRun run = runLimited(root.path(), args, 256, 256, kLevelStarted);
    expectAWholeRun(root, run);
    expectFirstAndLastFolderSearched(run);
}

// Start-up raises the soft limit of open files to the hard one: under a soft limit of 64 and a
// hard one of 4,096, 300 search folders of the player's are all kept open (more than the soft
// limit would allow) and all used, and the settings are written.
TEST(ProgramDescriptors, StartUpRaisesTheSoftLimitAsFarAsTheHardOneAllows)
{
    TempDir root;
    writeMachine(root, "");
    const std::vector<std::string> args = searchFolders(root);
    const LimitedRun run = runLimited(root.path(), args, 64, 4096, kLevelStarted);
    expectAWholeRun(root, run);
    expectFirstAndLastFolderSearched(run);
    EXPECT_NE(run.limits.find("Max open files            4096                 4096"), std::string::npos) << run.limits;
    EXPECT_GT(run.held, kSearchFolders) << "the search folders were not kept open";
}

namespace {

// A run under a small limit either played (level 1 started, the settings written, status 0,
// nothing said of open files) or ended before play: the ran-out line once, with the limit and
// what helps, the status of data that cannot be opened for want of descriptors, no level
// started and the player's settings as they were. Either way running out is never said as
// something else: a settings file that could not be read or written, a missing display, or a
// file the player never named. Whether it played, in *played.
void expectPlayedOrEndedBeforePlay(const TempDir &root, const LimitedRun &run, rlim_t limit, bool *played)
{
    ASSERT_TRUE(WIFEXITED(run.status)) << "signal " << WTERMSIG(run.status) << "\n" << run.out << run.err;
    const std::string all = run.out + run.err, tail = all.substr(all.size() > 4000 ? all.size() - 4000 : 0);
    for (const char *never : {"Error writing", "could not be read", "Could not write", "is not written",
                              "no display is available", "zodorarid", "Too many open files"})
        EXPECT_EQ(countOf(all, never), 0u) << never << "\n" << tail;
    const std::string profile = headless::profileFolder(root.path());
    *played                   = WEXITSTATUS(run.status) == 0;
    if (*played) {
        EXPECT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << tail;
        EXPECT_EQ(countOf(run.out, "Wrote " + profile + "/dozaduzor.cfg\n"), 1u) << tail;
        EXPECT_EQ(countOf(all, "ran out of open files"), 0u) << tail;
        return;
    }
    EXPECT_EQ(WEXITSTATUS(run.status), 3) << tail;
    EXPECT_EQ(countOf(all, "The game ran out of open files (the limit is " + std::to_string(limit) + ")"), 1u) << tail;
    EXPECT_EQ(countOf(all, "Raising the limit of open files (ulimit -n) before starting the game helps."), 1u) << tail;
    EXPECT_EQ(run.out.find(kLevelStarted), std::string::npos) << "it played";
    EXPECT_NE(readFileText(profile + "/dozaduzor.cfg").find("ScreenWidth = 320\n"), std::string::npos)
        << "the player's settings were lost";
}

// The limits tried, soft and hard alike: below the least a start needs, at it, and above.
constexpr rlim_t kSmallLimits[] = {9, 10, 11, 12, 13, 14, 15, 16, 20};

}  // namespace

// At the smallest limits, with no display: every start plays and writes its settings or ends
// before play saying the open files ran out; the smallest ends, a limit of 20 plays.
TEST(ProgramDescriptors, AtTheSmallestLimitsAStartPlaysAndKeepsItsSettingsOrEndsBeforePlay)
{
    TempDir root;
    writeMachine(root, "");
    for (rlim_t limit : kSmallLimits) {
        SCOPED_TRACE("a limit of " + std::to_string(limit));
        headless::writeScreenSettings(root.path(), 320, 200);
        const LimitedRun run    = runLimited(root.path(), {}, limit, limit, kLevelStarted);
        bool             played = false;
        expectPlayedOrEndedBeforePlay(root, run, limit, &played);
        if (limit == kSmallLimits[0]) {
            EXPECT_FALSE(played) << "too few to play and write";
        }
        if (limit == 20) {
            EXPECT_TRUE(played);
        }
    }
}

// The same under an X server: the display's libraries take several descriptors, and a start
// whose limit leaves too few for them never says that no display is available.
TEST(ProgramDescriptors, UnderADisplayTheSmallestLimitsAreNeverAMissingDisplay)
{
    SKIP_WITHOUT(haveTool("Xvfb"), "no X server (Xvfb)");
    XServer x("640x480");
    ASSERT_FALSE(x.name().empty()) << "the X server did not start";
    TempDir root;
    writeMachine(root, "");
    for (rlim_t limit : kSmallLimits) {
        SCOPED_TRACE("a limit of " + std::to_string(limit));
        headless::writeScreenSettings(root.path(), 320, 200);
        const LimitedRun run    = runLimited(root.path(), {}, limit, limit, kLevelStarted, x.name());
        bool             played = false;
        expectPlayedOrEndedBeforePlay(root, run, limit, &played);
        if (limit == 20) {
            EXPECT_TRUE(played);
        }
    }
}

namespace {

constexpr const char *kAddpathChild = "ProgramDescriptorsChild.CountsDescriptorsAtEachLevel";

// The child: the descriptors it holds at the first tic of each level started; levels 1 and 2
// in turn, as finished levels lead from one to the other, until seven have started.
class ProgramDescriptorsChild : public testing::Test {};

CHILD_TEST_F(ProgramDescriptorsChild, CountsDescriptorsAtEachLevel, "DZ_GAMEPROBE")
{
    static headless::ProbeLog log;
    static int32_t            started = 0, level = -1;
    GameRunScript             script;
    script.quitAfterPumps = 20000;
    script.onTic = [](int32_t) {
        if (nCurrentLevel == level) return;
        level = nCurrentLevel;
        log.note("level" + std::to_string(started), nCurrentLevel);
        log.note("fds" + std::to_string(started), openDescriptors("self"));
        if (++started == 7) {
            gameRunQuit();
            return;
        }
        FinishLevel();
        nNextLevel = int16_t(nCurrentLevel == 1 ? 2 : 1);
    };
    runGameInThisProcess({"-j", headless::probeSpec(), "-quick", "-1"}, script);
}

}  // namespace

// A folder added again and again is the folder already searched: 200 addpath lines of one
// folder in the player's start-up script hold the descriptors of one and say it once, and a
// level script that adds it at every level start keeps the count flat.
TEST(ProgramDescriptors, AFolderAddedAgainHoldsNoMoreDescriptors)
{
    struct Case {
        const char *name;
        int32_t     autoexecLines;   // addpath lines in the start-up script
        bool        levelScripts;    // lev1.cfg and lev2.cfg add it too
    };
    const Case kCases[] = {{"once", 1, false}, {"200 times", 200, false}, {"at every level", 1, true}};
    TempDir    root;
    const std::string episode = headless::writeTestEpisode(root.file("episode"));
    const std::string extra   = root.file("extra");
    fs::create_directories(extra);
    std::vector<int32_t> atFirstLevel;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string home = root.file(std::string("home-") + std::to_string(&c - kCases));
        fs::create_directories(headless::profileFolder(home));
        std::string autoexec;
        for (int32_t i = 0; i < c.autoexecLines; i++) autoexec += "addpath " + extra + "\n";
        writeFileText(headless::profileFolder(home) + "/dozaduzor_autoexec.cfg", autoexec);
        for (const char *level : {"lev1.cfg", "lev2.cfg"}) {
            const std::string path = episode + "/" + level;
            if (c.levelScripts) writeFileText(path, "addpath " + extra + "\n");
            else fs::remove(path);
        }
        const headless::ProbeRun run = headless::runProbe(home, kAddpathChild, episode, false);
        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.log;
        ASSERT_TRUE(run.seen.count("fds6")) << "seven levels did not start\n" << run.log;
        EXPECT_EQ(run.seen.at("level1"), "2") << "a finished level led to the next";
        EXPECT_EQ(countOf(run.log, "Using " + extra + "/ for game data"), 1u);
        atFirstLevel.push_back(std::stoi(run.seen.at("fds1")));
        // From the second level on the game holds what it holds for the run.
        EXPECT_EQ(run.seen.at("fds6"), run.seen.at("fds1")) << "descriptors grew over the level changes";
    }
    EXPECT_EQ(atFirstLevel.at(1), atFirstLevel.at(0)) << "200 addpath lines against one";
    EXPECT_EQ(atFirstLevel.at(2), atFirstLevel.at(0)) << "the level scripts' addpath against none";
}
