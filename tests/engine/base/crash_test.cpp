/*
 * Death tests run the crash handler in a child process. After a signal, the handler must print
 * "Caught signal N, backtrace:" and the frames, then call the release-input callback, whose marker
 * must end stderr. The child must then die by that same signal.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "crash.h"
#include "tempdir.h"

namespace {

void releaseMarker(void)
{
    static const char text[] = "input released\n";
    // Uses plain write and _exit so that it can run inside a signal handler; a failed write ends
    // the child with status 4.
    if (write(STDERR_FILENO, text, sizeof text - 1) < 0) _exit(4);
}

void crashAgain(void)
{
    releaseMarker();
    raise(SIGILL);
}

bool isEmptyDir(const std::string &path) { return std::filesystem::is_empty(path); }

}  // namespace

TEST(CrashDeathTest, ReportsBacktraceWritesNothingAndDiesBySignal)
{
    TempDir dir;
    EXPECT_EXIT(
        {
            if (chdir(dir.path().c_str())) _exit(2);
            crashSetReleaseInput(releaseMarker);
            crashHandlerInstall();
            raise(SIGSEGV);
            _exit(0);   // not reached: the handler does not return to the crash
        },
        testing::KilledBySignal(SIGSEGV),
        // frames name the module they are in
        "^Caught signal 11, backtrace:\n([^\n]*\n)*[^\n]*test_engine[^\n]*\n([^\n]*\n)*input released\n$");
    EXPECT_TRUE(isEmptyDir(dir.path()));
}

TEST(CrashDeathTest, ASecondCrashWhileReportingIsNotReportedAgain)
{
    // The callback raises SIGILL in the middle of the report. The child must die by SIGILL, and
    // the regex's [^C] lines rule out a second "Caught" line.
    EXPECT_EXIT(
        {
            crashSetReleaseInput(crashAgain);
            crashHandlerInstall();
            raise(SIGFPE);
        },
        testing::KilledBySignal(SIGILL), "^Caught signal 8, backtrace:\n([^C][^\n]*\n)*input released\n$");
}

TEST(CrashDeathTest, AbortIsCaughtToo)
{
    EXPECT_EXIT(
        {
            crashSetReleaseInput(releaseMarker);
            crashHandlerInstall();
            abort();
        },
        testing::KilledBySignal(SIGABRT), "^Caught signal 6, backtrace:\n([^\n]*\n)+input released\n$");
}
