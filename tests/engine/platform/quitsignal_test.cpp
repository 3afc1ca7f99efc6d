// quitsignal_test.cpp: the signals that ask the program to end. The first of them is taken as
// a closed window (the quit flag, the process goes on to its own quit); a second one while
// quitting ends the process at once by that signal.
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
