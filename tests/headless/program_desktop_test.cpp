// program_desktop_test.cpp: the built program on the synthetic episode under an X server of the
// test's own, at the edges of a player's desktop. The server is killed mid-game: the program
// ends by its normal quit and keeps the run's settings. One quit signal ends it at every moment:
// starting, in the intro, in the menu, in a game, and stuck on a display that no longer answers.
// Desktops of every shape, portrait ones too, start the game, and start it again with the
// configuration the first start wrote. Skipped where the X server is not installed; failed
// instead where CI is set. The wait limits only catch a program that hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "headless_episode.h"
#include "headless_fixture.h"
#include "shellrun.h"
#include "xserver.h"

extern char **environ;

namespace {

constexpr int32_t kStartLimit = 90;   // seconds to the line a run waits for (a sanitized build is slow)
constexpr int32_t kEndLimit   = 20;   // seconds for the program to end once it is told to

bool contains(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

void writeFileText(const std::string &path, const std::string &text)
{
    headless::writeFileAt(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(s * 1000))); }

// The program started in `folder` (its home) on the display, sound off; its output in
// folder/program.log, its log in the state folder.
class Program {
public:
    Program(const std::string &folder, const std::string &display, std::vector<std::string> args)
        : out_(folder + "/program.log"), log_(folder + "/state/dozaduzor/dozaduzor.log")
    {
        std::filesystem::remove(log_);   // the last run's, until the program starts its own
        std::vector<std::string> env;
        for (const std::string &e : headless::runEnvironment(folder, false))
            if (e.rfind("SDL_VIDEODRIVER=", 0) != 0 && e.rfind("DISPLAY=", 0) != 0 && e.rfind("LSAN_OPTIONS=", 0) != 0)
                env.push_back(e);
        env.push_back("DISPLAY=" + display);
        // The display's libraries keep a few allocations to the end of the program.
        writeFileText(folder + "/lsan.supp", "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb\n");
        env.push_back("LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp");
        args.insert(args.begin(), DZ_PROGRAM);
        std::filesystem::create_directories(folder);
        pid_ = headless::spawnStart(folder, std::move(args), std::move(env), out_);
    }
    ~Program()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Standard output and error (whole once the program has ended), and the log, written line
    // by line.
    std::string output() const { return readFileText(out_); }
    std::string log() const { return readFileText(log_); }
    // Waits for a text in the log; false when the program ended or the time ran out first.
    bool waitFor(const std::string &text, int32_t seconds = kStartLimit)
    {
        for (int32_t waited = 0; waited < seconds * 1000; waited += 50) {
            if (contains(log(), text)) return true;
            if (ended(0)) return contains(log(), text);
            sleepSeconds(0.05);
        }
        return false;
    }
    // Never a process id of 0 or below (no program started): that would signal a whole group
    // or every process.
    void signal(int signum)
    {
        if (pid_ > 0 && !ended_) kill(pid_, signum);
    }
    // Whether the program ended within the time; its wait status in status(). False when it
    // never started.
    bool ended(int32_t seconds = kEndLimit)
    {
        for (int32_t waited = 0; !ended_ && pid_ > 0; waited += 50) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
            else if (waited >= seconds * 1000) break;
            else sleepSeconds(0.05);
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

bool quitNormally(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

#define SKIP_WITHOUT_X() SKIP_WITHOUT(haveTool("Xvfb"), "no X server (Xvfb)")

// A setting changed during the run (by the start-up script) is one the quit must keep.
void writeAutoexec(const std::string &folder)
{
    writeFileText(headless::profileFolder(folder) + "/dozaduzor_autoexec.cfg", "crosshair 1\n");
}

void expectSettingsKept(const std::string &folder, const std::string &output)
{
    EXPECT_TRUE(contains(output, "Wrote " + headless::profileFolder(folder) + "/dozaduzor.cfg\n")) << output;
    const std::string cvars = readFileText(headless::profileFolder(folder) + "/dozaduzor_cvars.cfg");
    EXPECT_TRUE(contains(cvars, "crosshair \"1\"\n")) << cvars;
    EXPECT_TRUE(contains(readFileText(headless::profileFolder(folder) + "/dozaduzor.cfg"), "[Controls]"));
}

// The X server goes away mid-game: the program ends promptly by its normal quit (status 0, the
// settings written), instead of spinning in its exit on the dead connection.
TEST(ProgramDesktop, EndsByItsQuitWhenTheDisplayGoesAway)
{
    SKIP_WITHOUT_X();
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    const std::string folder  = root.path() + "/run";
    headless::writeScreenSettings(folder, 320, 200);
    writeAutoexec(folder);
    XServer x("640x480");
    ASSERT_FALSE(x.name().empty()) << "the X server did not start";
    Program program(folder, x.name(), {"-j", episode, "-quick", "-1"});
    ASSERT_TRUE(program.waitFor("Error opening music track 11\n")) << "no game started\n" << program.log();
    sleepSeconds(1);
    x.kill9();
    ASSERT_TRUE(program.ended()) << "still running after its display went away\n" << program.output();
    const std::string output = program.output();
    EXPECT_TRUE(quitNormally(program.status())) << "status " << program.status() << "\n" << output;
    EXPECT_TRUE(contains(program.log(), "The display went away; quitting.\n")) << program.log();
    expectSettingsKept(folder, output);
    EXPECT_FALSE(contains(output, "Sanitizer")) << output;
}

// One quit signal ends the program at every moment. Where the program looks at its quit flag it
// leaves by its normal quit and keeps the settings; stuck in a wait on a display that no longer
// answers (a frozen server, a remote session whose network is gone) it ends by the signal.
TEST(ProgramDesktop, OneQuitSignalEndsItAtAnyMoment)
{
    SKIP_WITHOUT_X();
    struct Case {
        const char              *name;
        std::vector<std::string> args;
        const char              *waitFor;   // the signal follows this line of the output...
        double                   after;     // ...by this many seconds
        bool                     freeze;    // the X server stops answering first
        bool                     byItsQuit;
    };
    const char  *started = "Initializing sound";   // the last line of the start-up
    const Case   kCases[] = {
        {"starting up", {"-quick"}, "Searching for game data", 0, false, true},
        {"in the intro", {}, started, 1, false, true},
        {"in the menu", {"-quick"}, started, 2, false, true},
        {"in a game", {"-quick", "-1"}, "Error opening music track 11\n", 1, false, true},
        {"waiting on a display that does not answer", {"-quick", "-1"}, "Error opening music track 11\n", 1, true, false},
    };
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string folder = root.path() + "/" + std::to_string(&c - kCases);
        headless::writeScreenSettings(folder, 320, 200);
        writeAutoexec(folder);
        XServer x("640x480");
        ASSERT_FALSE(x.name().empty()) << "the X server did not start";
        std::vector<std::string> args = {"-j", episode};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Program program(folder, x.name(), args);
        ASSERT_TRUE(program.waitFor(c.waitFor)) << program.log();
        sleepSeconds(c.after);
        if (c.freeze) {
            x.freeze();
            sleepSeconds(1);   // the program's next frame waits on the server
        }
        program.signal(SIGTERM);
        ASSERT_TRUE(program.ended()) << "still running after one quit signal\n" << program.output();
        const std::string output = program.output();
        if (c.byItsQuit) {
            EXPECT_TRUE(quitNormally(program.status())) << "status " << program.status() << "\n" << output;
            expectSettingsKept(folder, output);
            EXPECT_FALSE(contains(output, "Sanitizer")) << output;
        } else {
            EXPECT_TRUE(WIFSIGNALED(program.status()) && WTERMSIG(program.status()) == SIGTERM)
                << "status " << program.status() << "\n" << output;
            EXPECT_TRUE(contains(output, "The quit did not come in time; ending now.\n")) << output;
        }
    }
}

// A first start on a desktop of any shape starts the game, and so does the next start with the
// configuration the first one wrote. The modes offered are landscape ones no narrower than 6:5,
// at most the desktop's size: a landscape desktop gets full screen at its size; a square one has
// no full-screen mode and walks to the largest window listed (800x600); a portrait desktop that
// fits a listed window (768x1366: 640x480, 1080x1920: 1024x768) walks to it, and one that fits
// none gets a window of its own size. The window a start fell back to is kept as the configured
// mode, windowed, so the next start opens it at once.
TEST(ProgramDesktop, StartsOnEveryShapeOfDesktopAndAgain)
{
    SKIP_WITHOUT_X();
    struct Case {
        const char *desktop;
        const char *firstFailure;   // the configured mode refused at the first start ("" none)
        const char *firstMode;      // the mode it set
        const char *config;         // the screen keys written
        const char *secondFailure;  // as above at the second start
        const char *secondMode;
    };
    const Case kCases[] = {
        {"800x600", "", "800x600 (8-bpp fullscreen)", "ScreenHeight = 600\nScreenMode = 1\nScreenWidth = 800\n", "",
         "800x600 (8-bpp fullscreen)"},
        {"1280x720", "", "1280x720 (8-bpp fullscreen)", "ScreenHeight = 720\nScreenMode = 1\nScreenWidth = 1280\n", "",
         "1280x720 (8-bpp fullscreen)"},
        {"1280x1024", "", "1280x1024 (8-bpp fullscreen)", "ScreenHeight = 1024\nScreenMode = 1\nScreenWidth = 1280\n",
         "", "1280x1024 (8-bpp fullscreen)"},
        {"800x800", "800x800x8 fullscreen", "800x600 (8-bpp windowed)",
         "ScreenHeight = 600\nScreenMode = 0\nScreenWidth = 800\n", "", "800x600 (8-bpp windowed)"},
        {"768x1366", "768x1366x8 fullscreen", "640x480 (8-bpp windowed)",
         "ScreenHeight = 480\nScreenMode = 0\nScreenWidth = 640\n", "", "640x480 (8-bpp windowed)"},
        {"1080x1920", "1080x1920x8 fullscreen", "1024x768 (8-bpp windowed)",
         "ScreenHeight = 768\nScreenMode = 0\nScreenWidth = 1024\n", "", "1024x768 (8-bpp windowed)"},
        {"600x800", "600x800x8 fullscreen", "600x800 (8-bpp windowed)",
         "ScreenHeight = 800\nScreenMode = 0\nScreenWidth = 600\n", "", "600x800 (8-bpp windowed)"},
        {"480x640", "480x640x8 fullscreen", "480x640 (8-bpp windowed)",
         "ScreenHeight = 640\nScreenMode = 0\nScreenWidth = 480\n", "", "480x640 (8-bpp windowed)"},
    };
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string("desktop ") + c.desktop);
        const std::string folder = root.path() + "/" + c.desktop;
        XServer x(c.desktop);
        ASSERT_FALSE(x.name().empty()) << "the X server did not start";
        struct Start {
            const char *failure, *mode;
        };
        for (const Start &s : {Start{c.firstFailure, c.firstMode}, Start{c.secondFailure, c.secondMode}}) {
            SCOPED_TRACE(s.mode);
            Program program(folder, x.name(), {"-j", episode, "-quick"});
            const bool up = program.waitFor("Initializing sound");
            program.signal(SIGTERM);
            ASSERT_TRUE(program.ended()) << program.output();
            const std::string output = program.output();
            ASSERT_TRUE(up) << "did not start\n" << output;
            EXPECT_TRUE(quitNormally(program.status())) << "status " << program.status() << "\n" << output << "\nLOG:\n" << program.log();
            EXPECT_FALSE(contains(output, "unable to set any video mode")) << output;
            if (s.failure[0]) {
                EXPECT_TRUE(contains(output, std::string("Failure setting video mode ") + s.failure + "! Trying next mode...\n"))
                    << output;
            } else {
                EXPECT_FALSE(contains(output, "Failure setting video mode")) << output;
            }
            EXPECT_TRUE(contains(output, std::string("Setting video mode ") + s.mode + "\n")) << output;
            const std::string config = readFileText(headless::profileFolder(folder) + "/dozaduzor.cfg");
            EXPECT_TRUE(contains(config, std::string("ScreenBPP = 8\n") + c.config)) << config;
        }
    }
}

}  // namespace
