// displaylost_test.cpp: the end when the display goes away. The game's quit runs when the game
// gave one (and nothing after it: the process ends there), else the process ends at once with
// its status, or with the status of an ending already under way (a fatal error's box); a
// helper forked from the program ends without a word. Once the display is gone the exit hook
// leaves SDL alone, since every SDL call on a dead X connection would wait for good. (The whole
// program with its X server killed is the headless suite's.)
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "displaylost.h"
#include "ending.h"
#include "log.h"
#include "msgbox.h"
#include "sdlayer.h"
#include "sysprocess.h"

namespace {

void logToStderr(const char *text, int32_t) { fputs(text, stderr); }

void quitOfTheGame(void)
{
    fputs("the game's quit ran\n", stderr);
    fflush(stderr);
    _exit(0);
}

class DisplayLostDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(DisplayLostDeathTest, RunsTheGamesQuitOrEndsAtOnce)
{
    EXPECT_EXIT(
        {
            logSetOutput(logToStderr);
            displayLostQuit = quitOfTheGame;
            displayLostEnd();
        },
        testing::ExitedWithCode(0), "The display went away; quitting.\nthe game's quit ran\n");
    EXPECT_EXIT(
        {
            logSetOutput(logToStderr);
            displayLostQuit = nullptr;
            displayLostEnd();
        },
        testing::ExitedWithCode(DISPLAY_LOST_STATUS), "The display went away; quitting.\n$");
    // Found gone again while quitting (the quit touched the display): the end comes at once,
    // the quit does not run twice.
    EXPECT_EXIT(
        {
            logSetOutput(logToStderr);
            displayLostQuit = [] {
                fputs("quit\n", stderr);
                displayLostEnd();
            };
            displayLostEnd();
        },
        testing::ExitedWithCode(DISPLAY_LOST_STATUS), "went away; quitting.\nquit\n$");
}

// A helper forked from the program (SDL's X message box) has the program's watch and hooks,
// and its own connection dies with the display too: it ends, and neither logs nor quits.
TEST_F(DisplayLostDeathTest, AHelperForkedFromTheProgramLeavesTheLogAndTheQuitAlone)
{
    EXPECT_EXIT(
        {
            logSetOutput(logToStderr);
            displayLostQuit = quitOfTheGame;
            sysProcessClaim();
            const pid_t helper = fork();
            if (helper == 0) displayLostEnd();
            int status = 0;
            waitpid(helper, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) + 100 : 99);
        },
        testing::ExitedWithCode(100 + DISPLAY_LOST_STATUS), "^$");
}

// An ending under way (the quit, a fatal error showing its box) ends with its own status when
// the display goes away, and the game's quit does not start.
TEST_F(DisplayLostDeathTest, AnEndingUnderWayKeepsItsStatus)
{
    for (const int32_t status : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(status);
        EXPECT_EXIT(
            {
                logSetOutput(logToStderr);
                displayLostQuit = quitOfTheGame;
                endingBegin(status);
                displayLostEnd();
            },
            testing::ExitedWithCode(status), "^The display went away; quitting.\n$");
    }
}

int32_t withDisplay(void) { return 1; }
// The display goes away while the box is up: the box's own connection finds it first.
int boxLosingTheDisplay(const SDL_MessageBoxData *, int *)
{
    displayLostEnd();
    return -1;
}
// The box could not be shown; the display is found gone by the exit hook.
int boxFailing(const SDL_MessageBoxData *, int *) { return -1; }

// The engine's fatal report saves nothing and ends with status 1 whenever the display goes
// away: under its box, or in the exit hook after it.
TEST_F(DisplayLostDeathTest, TheEnginesFatalReportEndsWithItsStatus)
{
    for (const bool underTheBox : {true, false}) {
        SCOPED_TRACE(underTheBox ? "under the box" : "in the exit hook");
        EXPECT_EXIT(
            {
                logSetOutput(logToStderr);
                displayLostQuit = quitOfTheGame;
                msgboxSetBackend({withDisplay, underTheBox ? boxLosingTheDisplay : boxFailing});
                atexit([] { displayLostEnd(); });
                fatal_exit("CACHE SPACE ALL LOCKED UP!", "source/zelko/src/cache1d");
            },
            testing::ExitedWithCode(1), "fatal_exit\\(CACHE SPACE ALL LOCKED UP!\\)[^\n]*\n"
                                        "(Fatal Error: CACHE SPACE ALL LOCKED UP!\n)?The display went away; quitting.\n$");
    }
}

// A helper forked from the program that leaves by exit() runs the program's exit hook too; it
// must not close the devices, whose connections it shares with the program.
TEST_F(DisplayLostDeathTest, TheExitHookLeavesSdlAloneOnceTheDisplayIsGone)
{
    struct Case {
        const char *name;
        bool        lost;
        bool        inAHelper;
        bool        videoStaysUp;
    };
    const Case kCases[] = {
        {"display there", false, false, false},
        {"display gone", true, false, true},
        {"in a helper forked from the program", false, true, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                setenv("SDL_VIDEODRIVER", "dummy", 1);
                if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(3);
                displayLost = c.lost ? 1 : 0;
                sysProcessClaim();
                const pid_t helper = c.inAHelper ? fork() : 0;
                if (helper > 0) {
                    int status = 0;
                    waitpid(helper, &status, 0);
                    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
                }
                systemShutdown();
                _exit(SDL_WasInit(SDL_INIT_VIDEO) ? 10 : 11);
            },
            testing::ExitedWithCode(c.videoStaysUp ? 10 : 11), "");
    }
}

// Only SDL's X11 video has a connection to watch.
TEST_F(DisplayLostDeathTest, WatchesOnlyAnXDisplay)
{
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(3);
            _exit(displayLostWatch() == -1 ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT({ _exit(displayLostWatch() == -1 ? 0 : 4); }, testing::ExitedWithCode(0), "");
}

}  // namespace
