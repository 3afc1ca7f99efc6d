// quitsignal_test.cpp: the signals that ask the program to end. The first of them is taken as
// a closed window (the quit flag, the process goes on to its own quit); a second one while
// quitting ends the process at once by that signal, and so does the first when the process
// does not act on it within the grace time.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "filesave.h"
#include "input.h"
#include "quitsignal.h"
#include "sysprocess.h"
#include "tempdir.h"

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

namespace {

std::vector<std::string> entriesOf(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The quit writes the settings; a second signal in the middle of that, or the end of the grace
// time, ends the process there. The save it cut short leaves no new file beside the settings,
// which are as they were.
TEST(QuitSignalDeathTest, AnEndAtOnceLeavesNoNewFileOfASaveItCutShort)
{
    GTEST_FLAG_SET(death_test_style, "fast");   // the child writes in this test's folder
    TempDir           dir;
    const std::string target = dir.write("dozaduzor.cfg", "[Setup]\nthe old settings\n");
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second ? "a second signal" : "the grace time ends");
        EXPECT_EXIT(
            {
                quitRequested = 0;
                quitSignalsInstall();
                raise(SIGTERM);
                FileSave s;
                if (fileSaveBegin(&s, target.c_str(), 0644) != 0) _exit(10);
                if (fileSaveWrite(&s, "[Setup]\n", 8) != 0) _exit(11);
                if (second) raise(SIGTERM);
                for (int32_t i = 0; i < 4 * QUIT_SIGNAL_GRACE_SECONDS; i++) sleep(1);
                _exit(12);
            },
            testing::KilledBySignal(SIGTERM), "");
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"dozaduzor.cfg"});
        EXPECT_EQ(readFileText(target), "[Setup]\nthe old settings\n");
    }
}

// A helper that a library makes with a clone of its own (no fork handlers run, so it keeps the
// program's handlers) takes a quit signal as its own end: it does not ask the program's quit,
// says nothing, and leaves the program's save under way alone.
TEST(QuitSignalDeathTest, AHelperOfTheProgramEndsByTheSignalAndLeavesTheProgramsSave)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempDir dir;
            quitRequested = 0;
            quitSignalsInstall();
            sysProcessClaim();
            FileSave s;
            if (fileSaveBegin(&s, dir.file("dozaduzor.cfg").c_str(), 0644) != 0) _exit(10);
            const pid_t helper = pid_t(syscall(SYS_fork));
            if (helper == 0) {
                raise(SIGTERM);
                raise(SIGTERM);
                _exit(11);
            }
            int status = 0;
            waitpid(helper, &status, 0);
            if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) _exit(12);
            if (access(s.temp.c_str(), F_OK) != 0) _exit(13);
            _exit(quitRequested ? 14 : 0);
        },
        testing::ExitedWithCode(0), "^$");
}
