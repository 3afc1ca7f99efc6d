// quitsignal_test.cpp: the signals that ask the program to end. The first of them is taken as
// a closed window (the quit flag, the process goes on to its own quit); a second one while
// quitting ends the process at once by that signal, and so does the first when the process
// does not act on it within the grace time.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sched.h>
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

// Writes one file of the quit by the checked writer; the process ends with `code` when it cannot.
void writeStep(const std::string &path, int code)
{
    FileSave s;
    if (fileSaveBegin(&s, path.c_str(), 0644) != 0 || fileSaveWrite(&s, "done\n", 5) != 0 || fileSaveCommit(&s) != 0)
        _exit(code);
}

}  // namespace

// A quit whose steps are slow (each nearly the grace time, all of them well over it) but done
// one after another is not cut: every file is written and the process ends by its own exit. A
// step that never ends is cut once the grace time has passed since the last step done: what
// the earlier steps wrote stays, the hung step's file is never made.
TEST(QuitSignalDeathTest, AQuitThatMakesProgressIsNotCutAHungStepIs)
{
    GTEST_FLAG_SET(death_test_style, "fast");   // the child writes in this test's folder
    constexpr int32_t kSteps = 3;
    struct Case {
        const char *name;
        int32_t     hungAt;   // the step that never ends, kSteps for none
    };
    const Case kCases[] = {{"slow steps", kSteps}, {"the second step hangs", 1}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir    dir;
        const auto stepFile = [&](int32_t i) { return dir.file("step" + std::to_string(i)); };
        const auto quit     = [&] {
            quitRequested = 0;
            quitSignalsInstall();
            raise(SIGTERM);
            quitSignalQuitStarted();
            for (int32_t i = 0; i < kSteps; i++) {
                // A hung step waits for good (until long after the grace time); a slow one
                // takes a second less than the grace time.
                const int32_t seconds = i == c.hungAt ? 20 * QUIT_SIGNAL_GRACE_SECONDS : QUIT_SIGNAL_GRACE_SECONDS - 1;
                for (int32_t s = 0; s < seconds; s++) sleep(1);   // a signal cuts a sleep short
                if (i == c.hungAt) _exit(12);   // still running long after the grace time
                writeStep(stepFile(i), 10);
                quitSignalQuitStep();
            }
            quitSignalQuitDone();
            _exit(0);
        };
        if (c.hungAt == kSteps)
            EXPECT_EXIT(quit(), testing::ExitedWithCode(0), "");
        else
            EXPECT_EXIT(quit(), testing::KilledBySignal(SIGTERM), "The quit did not come in time; ending now.\n");
        for (int32_t i = 0; i < kSteps; i++) EXPECT_EQ(fileExists(stepFile(i)), i < c.hungAt) << "step " << i;
    }
}

namespace {

// A made-up scheduler: since `busySince` the main thread has waited for a processor all the
// time (a machine too busy to run it), or, without it, never.
int64_t (*realNow)(void);
int64_t busySince = -1;

int64_t waitedAllTheTime(void) { return busySince < 0 ? 0 : realNow() - busySince; }

}  // namespace

// The grace time is the main thread's own: a quit held up only because it waits for a
// processor is not cut, however long that takes on the clock; one that had the processor (or
// waited for nothing else) and did not act is.
TEST(QuitSignalDeathTest, TimeWaitingForAProcessorIsNotTheQuitsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "waiting for a processor" : "not waiting for one");
        const auto quit = [&] {
            quitRequested = 0;
            quitSignalsInstall();
            realNow   = quitSignalSetClock({nullptr, waitedAllTheTime}).now;
            quitSignalSetClock({realNow, waitedAllTheTime});
            busySince = busy ? realNow() : -1;
            raise(SIGTERM);
            quitSignalQuitStarted();
            for (int32_t i = 0; i < 3 * QUIT_SIGNAL_GRACE_SECONDS; i++) sleep(1);
            quitSignalQuitDone();
            _exit(0);
        };
        if (busy)
            EXPECT_EXIT(quit(), testing::ExitedWithCode(0), "");
        else
            EXPECT_EXIT(quit(), testing::KilledBySignal(SIGTERM), "The quit did not come in time; ending now.\n");
    }
}

namespace {

// A process that only spins, until killed.
pid_t spinner(void)
{
    const pid_t pid = fork();
    if (pid == 0)
        for (;;) {
        }
    return pid;
}

// The calling thread's processor time, in nanoseconds.
int64_t threadTime(void)
{
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// In a process of its own: spins 0.6 s on one processor beside two spinners, then sleeps 0.4 s,
// reading the wait before and after each. 0 when the wait grew in the first by more than the
// time the thread ran (about twice that is waited) and while asleep by less than half as much.
int32_t waitWhileSharingAndAsleep(void)
{
    quitSignalsInstall();
    const QuitClock clock = quitSignalSetClock({nullptr, nullptr});
    quitSignalSetClock(clock);
    if (clock.waited() < 0) return 10;   // the system does not say it
    cpu_set_t allowed, one;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 11;
    CPU_ZERO(&one);
    for (int32_t cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
        }
    if (sched_setaffinity(0, sizeof one, &one) != 0) return 12;
    const pid_t others[2] = {spinner(), spinner()};
    if (others[0] < 0 || others[1] < 0) return 13;
    const int64_t before = clock.waited(), ranBefore = threadTime(), start = clock.now();
    while (clock.now() - start < 600000000) {
    }
    const int64_t shared = clock.waited() - before, ran = threadTime() - ranBefore;
    for (pid_t other : others) {
        kill(other, SIGKILL);
        waitpid(other, nullptr, 0);
    }
    const int64_t rested = clock.waited();
    usleep(400000);
    const int64_t whileAsleep = clock.waited() - rested;
    if (shared <= ran + ran / 4) return 14;
    if (whileAsleep >= shared / 2) return 15;
    return 0;
}

}  // namespace

// The wait read is the main thread's own wait for a processor: it grows while the thread shares
// one processor with others always ready to run (by more than the thread runs), and stands
// (nearly) still while the thread sleeps.
TEST(QuitSignalDeathTest, TheMainThreadsWaitForAProcessorIsRead)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(waitWhileSharingAndAsleep()), testing::ExitedWithCode(0), "");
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
