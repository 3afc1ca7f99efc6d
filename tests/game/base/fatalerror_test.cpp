// fatalerror_test.cpp: the game's endings when the display goes away while their box is up, or
// after it in the exit hook: each fatal ending saves nothing (the game's quit does not run),
// and each ending, the normal quit too, ends with its own status, not the status of a display
// that went away.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

#include "displaylost.h"
#include "fatalerror.h"
#include "log.h"
#include "msgbox.h"
#include "startup.h"

namespace {

void logToStderr(const char *text, int32_t) { fputs(text, stderr); }

void quitOfTheGame(void)
{
    fputs("the game's quit ran\n", stderr);
    fflush(stderr);
    _exit(0);
}

int32_t withDisplay(void) { return 1; }
int     boxLosingTheDisplay(const SDL_MessageBoxData *, int *)
{
    displayLostEnd();
    return -1;
}
int boxFailing(const SDL_MessageBoxData *, int *) { return -1; }

TEST(FatalErrorDeathTest, EachEndingKeepsItsStatusWhenTheDisplayGoesAway)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char           *name;
        int                   status;
        bool                  box;
        std::function<void()> end;
    };
    const Case kCases[] = {
        {"game error", EXIT_STATUS_GAME_ERROR, true, [] { ExitWithError("Error reading 'spl_big.voc'!"); }},
        {"no game data", EXIT_STATUS_NO_DATA, true, [] { ExitNoGameData("/data/here"); }},
        {"start-up error", EXIT_STATUS_FATAL, true, [] { ExitOnStartupError("Could not open a window.\n"); }},
        {"the normal quit", EXIT_STATUS_QUIT, false, [] { ShutdownAndExit(); }},
    };
    for (const Case &c : kCases) {
        for (const bool underTheBox : {true, false}) {
            if (underTheBox && !c.box) continue;
            SCOPED_TRACE(std::string(c.name) + (underTheBox ? ", under the box" : ", in the exit hook"));
            EXPECT_EXIT(
                {
                    logSetOutput(logToStderr);
                    displayLostQuit = quitOfTheGame;
                    msgboxSetBackend({withDisplay, underTheBox ? boxLosingTheDisplay : boxFailing});
                    atexit([] { displayLostEnd(); });
                    c.end();
                },
                testing::ExitedWithCode(c.status), "The display went away; quitting.\n$");
        }
    }
}

}  // namespace
