// displaylost_test.cpp: the end when the display goes away. The game's quit runs when the game
// gave one (and nothing after it: the process ends there), else the process ends at once with
// its status; once the display is gone the exit hook leaves SDL alone, since every SDL call on
// a dead X connection would wait for good. (The whole program with its X server killed is the
// headless suite's.)
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "displaylost.h"
#include "log.h"
#include "sdlayer.h"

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

TEST_F(DisplayLostDeathTest, TheExitHookLeavesSdlAloneOnceTheDisplayIsGone)
{
    struct Case {
        bool lost;
        bool videoStaysUp;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.lost ? "display gone" : "display there");
        EXPECT_EXIT(
            {
                setenv("SDL_VIDEODRIVER", "dummy", 1);
                if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(3);
                displayLost = c.lost ? 1 : 0;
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
