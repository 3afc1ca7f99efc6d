// sysprocess_test.cpp: the program's own process and the children forked from it. A stand-in
// program claims its process and forks a helper, as SDL forks the child that shows an X message
// box; the helper must end when the program ends, and must run none of the program's signal
// handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "sysprocess.h"

namespace {

// While it lives, orphans of this test's children come to this test, which can wait for them.
class Collector {
public:
    Collector() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Collector() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// Waits up to `seconds` for the child to end; its wait status, or -1 when it still runs (then it
// is killed, so nothing of the test stays behind).
int waitEnd(pid_t pid, int32_t seconds)
{
    int status = 0;
    for (int32_t waited = 0; waited < seconds * 1000; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

void onTerm(int)
{
    static const char ran[] = "the program's handler ran\n";
    (void)!write(STDERR_FILENO, ran, sizeof ran - 1);
}

// A child that says when it runs (its fork handler has passed) and then waits for ever.
pid_t startWaitingChild(void)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        (void)!write(fds[1], "r", 1);
        for (;;) pause();
    }
    close(fds[1]);
    char c = 0;
    if (child > 0 && read(fds[0], &c, 1) != 1) c = 0;
    close(fds[0]);
    return c == 'r' ? child : -1;
}

}  // namespace

// The program ends while its helper waits (a box waiting for its user): the helper ends too,
// killed; or, when the program had already ended before the helper's fork handler ran (a
// loaded machine may schedule it so), by its own _exit(127) there. Either way it never runs
// on. (Each case runs in a fresh process of its own, which collects the orphans.)
TEST(SysProcessDeathTest, AForkedHelperEndsWithTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Collector collector;
            int       fds[2];
            if (pipe(fds) != 0) _exit(2);
            const pid_t program = fork();
            if (program == 0) {
                close(fds[0]);
                sysProcessClaim();
                const pid_t helper = fork();
                if (helper == 0) {
                    for (;;) pause();
                }
                (void)!write(fds[1], &helper, sizeof helper);
                _exit(0);
            }
            close(fds[1]);
            pid_t helper = -1;
            if (read(fds[0], &helper, sizeof helper) != ssize_t(sizeof helper) || helper <= 0) _exit(3);
            waitpid(program, nullptr, 0);
            const int status = waitEnd(helper, 5);
            if (status == -1) _exit(4);   // the helper outlived the program
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            const bool early  = WIFEXITED(status) && WEXITSTATUS(status) == 127;
            _exit(killed || early ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
}

// Only the process that claimed is the program: before the claim every process is, after it a
// forked helper is not. The helper starts with the default action where the program has a
// handler (a quit signal ends it at once, with no word from the program's handler) and keeps
// what the program ignores.
TEST(SysProcessDeathTest, AForkedHelperIsNotTheProgramAndRunsNoneOfItsHandlers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!sysProcessIsOwn()) _exit(10);
            struct sigaction sa = {};
            sa.sa_handler       = onTerm;
            sigaction(SIGTERM, &sa, nullptr);
            signal(SIGPIPE, SIG_IGN);
            sysProcessClaim();
            if (!sysProcessIsOwn()) _exit(11);
            const pid_t helper = fork();
            if (helper == 0) {
                if (sysProcessIsOwn()) _exit(20);
                struct sigaction now = {};
                sigaction(SIGPIPE, nullptr, &now);
                if (now.sa_handler != SIG_IGN) _exit(21);
                raise(SIGTERM);
                _exit(22);   // the program's handler took the signal
            }
            int status = 0;
            waitpid(helper, &status, 0);
            if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
            _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? 0 : 30);
        },
        testing::ExitedWithCode(0), "^$");
}

// The program ends its helpers (a quit while a box is up): the helper it waits on is killed,
// and the wait learns that it was; a helper forked after that ends as it starts, before it can
// show anything. A child forked outside a helper's wait is no helper and runs on.
TEST(SysProcessDeathTest, EndingTheHelpersKillsTheOneUpAndEveryLaterOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sysProcessClaim();
            if (sysProcessHelpersEnded()) _exit(10);
            sysProcessHelperBegin();
            const pid_t helper = startWaitingChild();
            if (helper <= 0) _exit(11);
            sysProcessEndHelpers();
            int status = waitEnd(helper, 5);
            if (status == -1 || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) _exit(12);
            if (sysProcessHelperEnd() != 1 || !sysProcessHelpersEnded()) _exit(13);

            sysProcessHelperBegin();
            const pid_t late = fork();
            if (late == 0) _exit(0);   // would show a box
            waitpid(late, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 127) _exit(14);
            sysProcessHelperEnd();

            const pid_t other = fork();   // no helper: nothing waits on it as a box
            if (other == 0) _exit(7);
            waitpid(other, &status, 0);
            _exit(WIFEXITED(status) && WEXITSTATUS(status) == 7 ? 0 : 15);
        },
        testing::ExitedWithCode(0), "");
}
