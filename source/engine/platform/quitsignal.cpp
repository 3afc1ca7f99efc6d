// quitsignal.cpp: see quitsignal.h. The handler only sets flags and writes one line with
// async-signal-safe calls; the quit itself runs on the main thread at its next check.
#include "quitsignal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "input.h"

static volatile sig_atomic_t quitSignals;

static const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

static void writeText(const char *text)
{
    size_t len = strlen(text);
    while (len) {
        const ssize_t n = write(STDERR_FILENO, text, len);
        if (n <= 0) return;
        text += n;
        len -= size_t(n);
    }
}

void quitSignalHandler(int signum)
{
    const int saved = errno;
    const bool again = quitSignals != 0;
    quitSignals = 1;
    if (again) {
        // Asked again while quitting: the default action, now.
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        sigaction(signum, &sa, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signum);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(signum);
        _exit(128 + signum);   // only when the signal was ignored after all
    }
    __atomic_store_n(&quitRequested, uint8_t(1), __ATOMIC_RELAXED);
    writeText("Quitting on a signal; a second one ends at once.\n");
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
