// program_endings_test.cpp: how the built program ends while something of it is still under
// way. A message box is up under an X server of the test's own (on X, SDL shows it from a
// forked child of the program): a quit signal closes it and the program quits as usual at once,
// with the status of the ending that showed it, and no box and no process of it stays behind,
// and nothing of it writes to the log afterwards; the X server dies under a
// fatal error's box, and the program ends with that error's status, saving nothing. Two quit
// signals in quick succession cut the quit's save short, and no new file of that save stays in
// the profile. This test collects the program's orphans itself, so it sees every process of it.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "headless_episode.h"
#include "headless_fixture.h"
#include "palette_files.h"
#include "shellrun.h"
#include "xserver.h"

extern char **environ;

namespace {

constexpr int32_t kStartLimit = 90;   // seconds to a box or a line (a sanitized build is slow)
constexpr int32_t kEndLimit   = 60;   // seconds for the program to end once it is told to (a hang, not slowness)

bool contains(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::microseconds(int64_t(s * 1e6))); }

void writeText(const std::string &path, const std::string &text)
{
    headless::writeFileAt(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// While it lives, the orphans of the test's children come to the test, which waits for them.
class Collector {
public:
    Collector() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Collector() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> pids;
    DIR               *d = opendir("/proc");
    if (!d) return pids;
    while (const dirent *e = readdir(d)) {
        const pid_t pid = pid_t(atoi(e->d_name));
        if (pid <= 0) continue;
        const std::string stat = readFileText("/proc/" + std::string(e->d_name) + "/stat");
        const size_t      close = stat.rfind(')');   // the name may hold spaces and brackets
        int               ppid = 0;
        char              state = 0;
        if (close != std::string::npos && sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == parent)
            pids.push_back(pid);
    }
    closedir(d);
    return pids;
}

std::string exeOf(pid_t pid)
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// The test's own X server (killed under the program in some rows), with what the box rows ask
// of the screen.
class BoxServer : public XServer {
public:
    BoxServer() : XServer("800x600") {}
    // Whether a top-level window with this title is on the screen.
    bool shows(const std::string &title) const
    {
        return contains(runCommand("xwininfo -display " + name() + " -root -children 2>/dev/null"), "\"" + title + "\"");
    }
    // Whether the window is gone within a few seconds (the server notices a closed client soon;
    // by the clock, generous for a loaded machine).
    bool stopsShowing(const std::string &title) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            if (!shows(title)) return true;
            sleepSeconds(0.1);
        }
        return false;
    }
    // Whether the server has fonts that SDL's X message boxes can use.
    bool hasBoxFonts() const
    {
        return !runCommand("xlsfonts -display " + name() + " -fn '-*-*-medium-r-normal--*-120-*-*-*-*-*-*' 2>/dev/null")
                    .empty();
    }
};

// The program started in `folder` (its home) on the display, or headless when there is none;
// its output in folder/program.log, its log in the state folder.
class Program {
public:
    Program(const std::string &folder, const std::string &display, std::vector<std::string> args)
        : out_(folder + "/program.log"), log_(folder + "/state/dozaduzor/dozaduzor.log")
    {
        std::filesystem::create_directories(folder);
        std::filesystem::remove(log_);
        std::vector<std::string> env;
        for (const std::string &e : headless::runEnvironment(folder, false))
            if (display.empty() ||
                (e.rfind("SDL_VIDEODRIVER=", 0) != 0 && e.rfind("DISPLAY=", 0) != 0 && e.rfind("LSAN_OPTIONS=", 0) != 0))
                env.push_back(e);
        if (!display.empty()) {
            env.push_back("DISPLAY=" + display);
            // The display's libraries keep a few allocations to the end of the program.
            writeText(folder + "/lsan.supp", "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb\n");
            env.push_back("LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp");
        }
        args.insert(args.begin(), DZ_PROGRAM);
        pid_ = headless::spawnStart(folder, std::move(args), std::move(env), out_);
    }
    ~Program()
    {
        if (pid_ > 0 && !ended_) {
            for (pid_t child : childrenOf(pid_)) kill(child, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t       pid() const { return pid_; }
    std::string output() const { return readFileText(out_); }
    std::string log() const { return readFileText(log_); }
    bool        waitFor(const std::string &text, int32_t seconds = kStartLimit)
    {
        for (int32_t waited = 0; waited < seconds * 1000; waited += 20) {
            if (contains(log(), text)) return true;
            if (ended(0)) return contains(log(), text);
            sleepSeconds(0.02);
        }
        return false;
    }
    // The child that shows a box with this title, once the box is on the screen; -1 when none
    // came (or the program ended first). By the clock: on a loaded machine each look (every
    // process read, a tool run) takes longer than the pause between them; the bound only tells
    // a box that never comes from a slow one.
    pid_t waitForBox(const BoxServer &x, const std::string &title)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2 * kStartLimit);
        while (std::chrono::steady_clock::now() < end && !ended(0)) {
            for (pid_t child : childrenOf(pid_))
                if (exeOf(child) == DZ_PROGRAM && x.shows(title)) return child;
            sleepSeconds(0.1);
        }
        return -1;
    }
    // What the program and its children are doing (for a box that did not come up).
    std::string processes() const
    {
        std::string text;
        std::vector<pid_t> pids = childrenOf(pid_);
        pids.insert(pids.begin(), pid_);
        for (pid_t pid : pids) {
            const std::string proc = "/proc/" + std::to_string(pid);
            text += std::to_string(pid) + " " + readFileText(proc + "/stat") + " wchan " + readFileText(proc + "/wchan") + "\n";
        }
        return text;
    }
    // Never a process id of 0 or below: that would signal a whole group or every process.
    void signal(int signum)
    {
        if (pid_ > 0 && !ended_) kill(pid_, signum);
    }
    bool ended(int32_t seconds = kEndLimit)
    {
        for (int32_t waited = 0; !ended_ && pid_ > 0; waited += 20) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_)
                ended_ = true;
            else if (waited >= seconds * 1000)
                break;
            else
                sleepSeconds(0.02);
        }
        return ended_;
    }
    int status() const { return status_; }

private:
    std::string out_, log_;
    pid_t       pid_    = -1;
    bool        ended_  = false;
    int         status_ = -1;
};

// After the program has ended: whether its box's child has ended too, within a few seconds.
// One that outlived the program is this test's child by then (leftOver ends it); one the
// program collected itself is no child of the test's.
bool boxEnded(pid_t box)
{
    for (int32_t waited = 0; waited < 5000; waited += 20) {
        const pid_t r = waitpid(box, nullptr, WNOHANG);
        if (r == box || (r < 0 && errno == ECHILD)) return true;
        sleepSeconds(0.02);
    }
    return false;
}

// The processes running the program that are left among the test's children (orphans come to
// the test); they are ended, so no box stays on screen.
std::vector<pid_t> leftOver(void)
{
    std::vector<pid_t> left;
    for (pid_t pid : childrenOf(getpid())) {
        if (exeOf(pid) != DZ_PROGRAM) continue;
        if (waitpid(pid, nullptr, WNOHANG) == pid) continue;   // ended, just not collected yet
        left.push_back(pid);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return left;
}

// The episode split in `folder`: data/ holds the group without `member`, and its description.
void writeEpisodeWithout(const std::string &folder, const std::string &member)
{
    std::vector<ContainerMember> rest;
    for (ContainerMember &m : episodeMembers())
        if (m.name != member) rest.push_back(m);
    const Bytes       group = grpFile(rest);
    const std::string info  = episodeDescription(group);
    headless::writeFileAt(folder + "/data/" + kEpisodeGroupName, group);
    headless::writeFileAt(folder + "/data/" + kEpisodeInfoName, std::vector<uint8_t>(info.begin(), info.end()));
}

// A palette file cut inside its shade tables, in the folder the program starts from (searched
// before the episode): the engine cannot start.
void writeCutPalette(const std::string &folder)
{
    const Bytes palette = writePaletteDat(makePaletteDatContents(32, 5)).bytes;
    headless::writeFileAt(folder + "/palette.dat", Bytes(palette.begin(), palette.begin() + 1770));
}

// The boxes: the usage box, and the fatal boxes of a damaged palette (the engine cannot start)
// and of a missing sound (the game's fatal error).
struct BoxCase {
    const char              *name;
    std::vector<std::string> args;   // after the episode's folder
    const char              *title;
    int                      status;   // the exit status of the ending that shows it (the usage box is none)
    void (*prepare)(const std::string &folder);
    bool                     episode;   // -j the whole episode (else data/, as prepared)
};

const BoxCase kUsage = {"the usage box", {"-?"}, "DOZaduzor 0.1.0", 0, nullptr, true};
const BoxCase kPalette = {"the box of a damaged palette", {"-quick"}, "Fatal Engine Initialization Error", 6,
                          writeCutPalette, true};
const BoxCase kSound = {"the box of a missing sound", {"-quick", "-j", "data"}, "DOZaduzor 0.1.0", 4,
                        [](const std::string &folder) { writeEpisodeWithout(folder, "spl_big.voc"); }, false};
const BoxCase kNoData = {"the box of no game data", {}, "DOZaduzor 0.1.0", 3, nullptr, false};

class ProgramEndings : public testing::Test {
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
    std::vector<std::string> argsOf(const BoxCase &c)
    {
        std::vector<std::string> args;
        if (c.episode) args = {"-j", episode_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        return args;
    }
    // A folder of its own for each run (no blanks: the sanitizer's options name a file in it).
    std::string folderOf(const char *name)
    {
        std::string folder = root_->path() + "/" + std::to_string(runs_++) + "-" + name;
        for (char &c : folder) c = c == ' ' ? '-' : c;
        return folder;
    }

    static inline TempDir    *root_ = nullptr;
    static inline std::string episode_;
    int32_t                   runs_ = 0;
};

#define SKIP_WITHOUT_X()                                                       \
    SKIP_WITHOUT(haveTool("Xvfb") && haveTool("xwininfo") && haveTool("xlsfonts"), \
                 "no X server (Xvfb) or its tools (xwininfo, xlsfonts)")

// A quit signal while a box is up closes the box, as its user would, and the program quits as
// usual at once: after the usage box it keeps the settings and ends with status 0; under the box
// of an ending it ends with that ending's status and saves nothing. It never waits for the end of
// the grace time that is there for a display that does not answer: a box left up would hold
// it, saying nothing, until that end came as the signal itself, with its line. A quit slowed
// by a busy machine is not cut either. Nothing of it stays: no process, and no line in the log
// when the display goes away later.
TEST_F(ProgramEndings, AQuitSignalUnderABoxClosesItAndLeavesNothingOfTheProgram)
{
    SKIP_WITHOUT_X();
    Collector collector;
    for (const BoxCase *c : {&kUsage, &kPalette, &kSound, &kNoData}) {
        SCOPED_TRACE(c->name);
        const std::string folder  = folderOf(c->name);
        const std::string profile = headless::profileFolder(folder);
        headless::writeScreenSettings(folder, 320, 200);
        writeText(profile + "/dozaduzor_autoexec.cfg", "fov 70\n");   // a setting a quit keeps
        if (c->prepare) c->prepare(folder);
        BoxServer x;
        ASSERT_FALSE(x.name().empty()) << "the X server did not start";
        SKIP_WITHOUT(x.hasBoxFonts(), "the X server has no fonts for message boxes (xfonts-base)");
        Program     program(folder, x.name(), argsOf(*c));
        const pid_t box = program.waitForBox(x, c->title);
        ASSERT_GT(box, 0) << "no box came up\n" << program.processes() << program.output()
                          << runCommand("xwininfo -display " + x.name() + " -root -children 2>&1");
        const std::string config = readFileText(profile + "/dozaduzor.cfg");
        program.signal(SIGTERM);
        ASSERT_TRUE(program.ended()) << "still running after a quit signal\n" << program.output();
        const std::string output = program.output();
        EXPECT_TRUE(contains(output, "Quitting on a signal; a second one ends at once.\n")) << output;
        // A quit that goes on is never cut, however busy the machine: the grace time is there
        // for a display that does not answer, and a box left up would hold the program until
        // that end came as the signal itself, with its line.
        EXPECT_FALSE(contains(output, "The quit did not come in time")) << output;
        EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == c->status)
            << "status " << program.status() << "\n" << output;
        if (c->status == 0) {
            EXPECT_TRUE(contains(output, "Wrote " + profile + "/dozaduzor.cfg\n")) << output;
            EXPECT_TRUE(contains(readFileText(profile + "/dozaduzor_cvars.cfg"), "fov \"70\"\n")) << output;
        } else {
            EXPECT_FALSE(contains(output, "Wrote ")) << output;
            EXPECT_EQ(readFileText(profile + "/dozaduzor.cfg"), config) << "the settings were written";
            EXPECT_FALSE(fileExists(profile + "/dozaduzor_cvars.cfg")) << "the settings were written";
        }
        EXPECT_TRUE(boxEnded(box)) << "the box's process outlived the program";
        EXPECT_TRUE(x.stopsShowing(c->title)) << "the box is still on the screen";
        // The display goes away later (a logout): nothing of the program is there to notice.
        const std::string logAtEnd = program.log();
        x.kill9();
        sleepSeconds(1);
        EXPECT_EQ(program.log(), logAtEnd) << "something wrote to the ended program's log";
        EXPECT_EQ(leftOver(), std::vector<pid_t>{}) << "processes of the program are still running";
        EXPECT_FALSE(contains(program.log(), "The display went away")) << program.log();
    }
}

// The X server dies while a fatal error's box is up: the program ends with that error's own
// status, as it would have once the box was closed, and saves nothing on the way; its box's
// process neither logs for it nor quits it.
TEST_F(ProgramEndings, AFatalBoxEndsWithItsOwnStatusWhenTheDisplayGoesAway)
{
    SKIP_WITHOUT_X();
    Collector collector;
    for (const BoxCase *c : {&kPalette, &kSound}) {
        SCOPED_TRACE(c->name);
        const std::string folder = folderOf(c->name);
        headless::writeScreenSettings(folder, 320, 200);
        writeText(headless::profileFolder(folder) + "/dozaduzor_autoexec.cfg", "fov 70\n");   // a setting a quit keeps
        if (c->prepare) c->prepare(folder);
        BoxServer x;
        ASSERT_FALSE(x.name().empty()) << "the X server did not start";
        SKIP_WITHOUT(x.hasBoxFonts(), "the X server has no fonts for message boxes (xfonts-base)");
        Program     program(folder, x.name(), argsOf(*c));
        const pid_t box = program.waitForBox(x, c->title);
        ASSERT_GT(box, 0) << "no box came up\n" << program.output();
        const std::string config = readFileText(headless::profileFolder(folder) + "/dozaduzor.cfg");
        x.kill9();
        ASSERT_TRUE(program.ended()) << "still running after its display went away\n" << program.output();
        const std::string output = program.output();
        EXPECT_TRUE(WIFEXITED(program.status()) && WEXITSTATUS(program.status()) == c->status)
            << "status " << program.status() << "\n" << output;
        EXPECT_TRUE(boxEnded(box)) << "the box's process outlived the program";
        EXPECT_EQ(leftOver(), std::vector<pid_t>{}) << "processes of the program are still running";
        EXPECT_LE(countOf(program.log(), "The display went away; quitting.\n"), 1u)
            << "the box's process wrote to the program's log\n" << program.log();
        EXPECT_FALSE(contains(output, "Wrote ")) << output;
        EXPECT_EQ(readFileText(headless::profileFolder(folder) + "/dozaduzor.cfg"), config) << "the settings were written";
        EXPECT_FALSE(fileExists(headless::profileFolder(folder) + "/dozaduzor_cvars.cfg")) << "the settings were written";
    }
}

// Two quit signals a moment apart: the first starts the quit, which writes the settings, and
// the second ends the program at once, whatever it was writing. The profile holds no new file
// of a cut save afterwards (looked at before the next start, which would clean it away), and
// its settings file is whole. The moments vary, so that some runs fall inside the writes.
TEST_F(ProgramEndings, TwoQuitSignalsLeaveNoNewFileInTheProfile)
{
    const std::string folder  = folderOf("two signals");
    const std::string profile = headless::profileFolder(folder);
    headless::writeScreenSettings(folder, 320, 200);
    auto entries = [&] {
        std::set<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(profile)) names.insert(e.path().filename().string());
        return names;
    };
    {
        Program first(folder, "", {"-j", episode_, "-quick"});
        ASSERT_TRUE(first.waitFor("Initializing sound")) << first.output();
        first.signal(SIGTERM);
        ASSERT_TRUE(first.ended()) << first.output();
        ASSERT_TRUE(WIFEXITED(first.status()) && WEXITSTATUS(first.status()) == 0) << first.output();
    }
    const std::set<std::string> kept = entries();
    ASSERT_TRUE(kept.count("dozaduzor_cvars.cfg")) << "the quit wrote no settings";

    const double kGaps[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005};   // seconds between the two
    int32_t      cut = 0;
    for (int32_t run = 0; run < 24; run++) {
        const double gap = kGaps[run % (sizeof kGaps / sizeof kGaps[0])];
        SCOPED_TRACE("run " + std::to_string(run) + ", " + std::to_string(gap * 1000) + " ms apart");
        Program program(folder, "", {"-j", episode_, "-quick"});
        ASSERT_TRUE(program.waitFor("Initializing sound")) << program.output();
        sleepSeconds(0.2);
        program.signal(SIGTERM);
        sleepSeconds(gap);
        program.signal(SIGTERM);
        ASSERT_TRUE(program.ended()) << program.output();
        const int status = program.status();
        ASSERT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                    (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
            << "status " << status << "\n" << program.output();
        if (WIFSIGNALED(status)) cut++;
        EXPECT_EQ(entries(), kept) << "a file was left in the profile";
        EXPECT_TRUE(contains(readFileText(profile + "/dozaduzor.cfg"), "[Screen Setup]"));
    }
    EXPECT_GT(cut, 0) << "no run was ended by its second signal";
}

}  // namespace
