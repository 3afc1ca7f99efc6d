// quitsignal.cpp: see quitsignal.h. The handlers only set flags, write one line, arm the alarm
// and close a message box with async-signal-safe calls; the quit itself runs on the main thread
// at its next check.
#include "quitsignal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "crash.h"
#include "filesave.h"
#include "input.h"
#include "sysprocess.h"

static volatile sig_atomic_t quitSignal;   // the first quit signal taken, 0 before

static const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Ends the process by the signal at once. A save it cuts short leaves no new file beside its
// target.
[[noreturn]] static void endNow(int signum)
{
    fileSaveRemoveUnfinished();
    dieBySignal(signum);
}

void quitSignalHandler(int signum)
{
    const int saved = errno;
    // A child forked from the program (a message box) ends by the signal: the quit, the line
    // and the program's files are the program's.
    if (!sysProcessIsOwn()) dieBySignal(signum);
    if (quitSignal != 0) endNow(signum);   // asked again while quitting: the default action, now
    quitSignal = signum;
    __atomic_store_n(&quitRequested, uint8_t(1), __ATOMIC_RELAXED);
    signalSafeWrite("Quitting on a signal; a second one ends at once.\n");
    alarm(QUIT_SIGNAL_GRACE_SECONDS);
    // A message box up now waits for its user, not for the flag: its helper process ends, so
    // the box closes and the program goes on to its quit.
    sysProcessEndHelpers();
    errno = saved;
}

// The quit did not come in time: the process ends by the signal that asked for it.
static void graceEnded(int)
{
    signalSafeWrite("The quit did not come in time; ending now.\n");
    endNow(quitSignal ? int(quitSignal) : SIGTERM);
}

void quitSignalQuitStarted(void)
{
    if (quitSignal != 0) alarm(QUIT_SIGNAL_GRACE_SECONDS);
}

void quitSignalQuitDone(void) { alarm(0); }

void quitSignalsInstall(void)
{
    for (int signum : kQuitSignals) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = quitSignalHandler;
        sigemptyset(&sa.sa_mask);
        for (int other : kQuitSignals) sigaddset(&sa.sa_mask, other);   // one at a time
        sigaddset(&sa.sa_mask, SIGALRM);
        sa.sa_flags = SA_RESTART;   // a file being written is not cut short by the signal
        sigaction(signum, &sa, nullptr);
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = graceEnded;
    sigemptyset(&sa.sa_mask);
    for (int other : kQuitSignals) sigaddset(&sa.sa_mask, other);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &sa, nullptr);
}
