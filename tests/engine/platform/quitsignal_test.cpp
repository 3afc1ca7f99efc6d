// quitsignal_test.cpp: the signals that ask the program to end. The first of them is taken as
// a closed window (the quit flag, the process goes on to its own quit); a second one while
// quitting ends the process at once by that signal, and so does the first when the process
// does not act on it within the grace time.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "input.h"
#include "quitsignal.h"

namespace {

TEST(QuitSignalDeathTest, TheFirstAsksToQuitTheSecondEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int first, second;
    };
    const Case cases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGHUP, SIGHUP}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.first)) + ", then " + strsignal(c.second));
        EXPECT_EXIT(
            {
                quitRequested = 0;
                quitSignalsInstall();
                raise(c.first);
                if (quitRequested != 1) _exit(10);   // not taken as a quit
                raise(c.second);
                _exit(11);   // the second let the process run on
            },
            testing::KilledBySignal(c.second), "Quitting on a signal");
    }
}

// Without a second signal the process goes on and ends by its own quit.
TEST(QuitSignalDeathTest, OneSignalLetsTheProgramQuitByItself)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            quitRequested = 0;
            quitSignalsInstall();
            kill(getpid(), SIGTERM);
            for (int32_t i = 0; i < 1000 && !quitRequested; i++) usleep(1000);
            _exit(quitRequested ? 0 : 10);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

// A process that never looks at the flag (a wait that does not check it) ends by the signal
// once the grace time is over; one that acts on it in time ends by its own quit.
TEST(QuitSignalDeathTest, AQuitNotActedOnInTimeEndsByTheSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            quitRequested = 0;
            quitSignalsInstall();
            raise(SIGTERM);
            for (int32_t i = 0; i < 4 * QUIT_SIGNAL_GRACE_SECONDS; i++) sleep(1);   // a signal cuts a sleep short
            _exit(12);   // still running long after the grace time
        },
        testing::KilledBySignal(SIGTERM), "Quitting on a signal(.|\n)*The quit did not come in time; ending now.\n");
    EXPECT_EXIT(
        {
            quitRequested = 0;
            quitSignalsInstall();
            raise(SIGINT);
            usleep(useconds_t(QUIT_SIGNAL_GRACE_SECONDS) * 1000000 / 2);
            _exit(quitRequested ? 0 : 10);
        },
        testing::ExitedWithCode(0), "");
}

// Once the quit has begun and its exit hook is done, what follows (the C library's own exit
// work) is not timed: the process ends by its own exit even long after the grace time.
TEST(QuitSignalDeathTest, TheEndOfTheExitHookStopsTheClock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            quitRequested = 0;
            quitSignalsInstall();
            raise(SIGTERM);
            quitSignalQuitStarted();
            quitSignalQuitDone();
            for (int32_t i = 0; i < 2 * QUIT_SIGNAL_GRACE_SECONDS; i++) sleep(1);
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}
