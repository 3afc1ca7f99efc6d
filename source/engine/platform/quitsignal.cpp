// quitsignal.cpp: see quitsignal.h. The handler only sets flags and writes one line with
// async-signal-safe calls; the quit itself runs on the main thread at its next check.
#include "quitsignal.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "crash.h"
#include "input.h"

static volatile sig_atomic_t quitSignals;

static const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void quitSignalHandler(int signum)
{
    const int saved = errno;
    const bool again = quitSignals != 0;
    quitSignals = 1;
    if (again) dieBySignal(signum);   // asked again while quitting: the default action, now
    __atomic_store_n(&quitRequested, uint8_t(1), __ATOMIC_RELAXED);
    signalSafeWrite("Quitting on a signal; a second one ends at once.\n");
    errno = saved;
}

void quitSignalsInstall(void)
{
    for (int signum : kQuitSignals) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = quitSignalHandler;
        sigemptyset(&sa.sa_mask);
        for (int other : kQuitSignals) sigaddset(&sa.sa_mask, other);   // one at a time
        sa.sa_flags = SA_RESTART;   // a file being written is not cut short by the signal
        sigaction(signum, &sa, nullptr);
    }
}
