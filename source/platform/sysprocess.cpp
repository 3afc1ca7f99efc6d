// sysprocess.cpp: see sysprocess.h. The fork handlers of the C library run in every child,
// whoever forks it, so the child sets its own end to the program's before it does anything.
#include "sysprocess.h"

#include <csignal>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

static volatile pid_t ownPid;       // 0 until claimed
static volatile pid_t forkingPid;   // the process a fork is under way in

// Shared with the children, so that the program learns its helper's id from the helper itself
// and a helper sees an end that came after its fork. The order of the stores and loads on
// both sides makes sure that one of them sees the other: the helper is never missed.
struct HelperState {
    pid_t helper;   // the helper up now, 0 for none
    int   ended;    // the helpers were ended
};
static HelperState *shared;          // null until claimed (or when no shared page could be had)
static volatile bool helperWanted;   // a fork now makes the helper (copied into the child)

static void beforeFork(void) { forkingPid = getpid(); }

// In the new child: only async-signal-safe calls (the parent may have other threads).
static void inChild(void)
{
    // Killed, not asked: a box has nothing to keep, and a child that ends by itself runs code
    // that is the program's.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != forkingPid) _exit(127);   // the parent ended before that took hold
    if (helperWanted && shared) {
        __atomic_store_n(&shared->helper, getpid(), __ATOMIC_SEQ_CST);
        if (__atomic_load_n(&shared->ended, __ATOMIC_SEQ_CST)) _exit(127);   // ended before it could be killed
    }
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
    if (!shared) {
        void *page = mmap(nullptr, sizeof(HelperState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) shared = static_cast<HelperState *>(page);
    }
    ownPid = getpid();
}

bool sysProcessIsOwn(void) { return ownPid == 0 || getpid() == ownPid; }

void sysProcessHelperBegin(void)
{
    if (shared) __atomic_store_n(&shared->helper, 0, __ATOMIC_SEQ_CST);
    helperWanted = true;
}

int32_t sysProcessHelperEnd(void)
{
    helperWanted = false;
    if (!shared) return 0;
    // Reaped by now: its id may be another process's soon.
    __atomic_store_n(&shared->helper, 0, __ATOMIC_SEQ_CST);
    return __atomic_load_n(&shared->ended, __ATOMIC_SEQ_CST) ? 1 : 0;
}

void sysProcessEndHelpers(void)
{
    if (!shared || !sysProcessIsOwn()) return;
    __atomic_store_n(&shared->ended, 1, __ATOMIC_SEQ_CST);
    const pid_t helper = __atomic_load_n(&shared->helper, __ATOMIC_SEQ_CST);
    if (helper > 0) kill(helper, SIGKILL);
}

bool sysProcessHelpersEnded(void) { return shared && __atomic_load_n(&shared->ended, __ATOMIC_SEQ_CST); }
