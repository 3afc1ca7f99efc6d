// sysprocess.cpp: see sysprocess.h. The fork handlers of the C library run in every child,
// whoever forks it, so the child sets its own end to the program's before it does anything.
#include "sysprocess.h"

#include <csignal>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

static volatile pid_t ownPid;       // 0 until claimed
static volatile pid_t forkingPid;   // the process a fork is under way in

static void beforeFork(void) { forkingPid = getpid(); }

// In the new child: only async-signal-safe calls (the parent may have other threads).
static void inChild(void)
{
    // Killed, not asked: a box has nothing to keep, and a child that ends by itself runs code
    // that is the program's.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != forkingPid) _exit(127);   // the parent ended before that took hold
    // The program's handlers quit the program, write its files or report its crashes.
    for (int signum = 1; signum < NSIG; signum++) {
        struct sigaction sa;
        if (signum == SIGKILL || signum == SIGSTOP || sigaction(signum, nullptr, &sa) != 0) continue;
        if (sa.sa_handler == SIG_DFL || sa.sa_handler == SIG_IGN) continue;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags   = 0;
        sa.sa_handler = SIG_DFL;
        sigaction(signum, &sa, nullptr);
    }
}

void sysProcessClaim(void)
{
    static bool registered = pthread_atfork(beforeFork, nullptr, inChild) == 0;
    (void)registered;
    ownPid = getpid();
}

bool sysProcessIsOwn(void) { return ownPid == 0 || getpid() == ownPid; }
