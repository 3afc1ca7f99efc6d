// crash.cpp: the crash signal handler. It only reports and gets out of the way: the
// backtrace is written with async-signal-safe calls, nothing is saved, and the signal
// is raised again with its default action so the exit status tells what happened.
#include "crash.h"

#include <SDL.h>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "sysbacktrace.h"

static const int kCrashSignals[] = {SIGSEGV, SIGILL, SIGABRT, SIGFPE};

static std::atomic<int> crashing;
static_assert(std::atomic<int>::is_always_lock_free, "the handler's guard must be usable in a signal handler");

static void releaseSdlInput(void)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (SDL_Window *w = SDL_GetGrabbedWindow()) SDL_SetWindowGrab(w, SDL_FALSE);
    SDL_SetRelativeMouseMode(SDL_FALSE);
}

static CrashReleaseInput releaseInput = releaseSdlInput;

CrashReleaseInput crashSetReleaseInput(CrashReleaseInput next)
{
    CrashReleaseInput prev = releaseInput;
    releaseInput = next ? next : releaseSdlInput;
    return prev;
}

void signalSafeWrite(const char *text)
{
    size_t len = strlen(text);
    while (len) {
        ssize_t n = write(STDERR_FILENO, text, len);
        if (n <= 0) return;
        text += n;
        len -= size_t(n);
    }
}

void dieBySignal(int signum)
{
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

void crashSignalHandler(int signum)
{
    // A second crash while reporting (or in another thread) must not report again.
    if (crashing.exchange(1)) dieBySignal(signum);

    char num[12];
    char *p = num + sizeof num - 1;
    *p = '\0';
    uint32_t v = uint32_t(signum);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    signalSafeWrite("Caught signal ");
    signalSafeWrite(p);
    signalSafeWrite(", backtrace:\n");
    sysBacktraceWrite(STDERR_FILENO, 32);

    // Not async-signal-safe, so it comes after the report: if it hangs, the
    // backtrace is already out.
    releaseInput();
    dieBySignal(signum);
}

void crashHandlerInstall(void)
{
    sysBacktracePrepare();
    for (int signum : kCrashSignals) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = crashSignalHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;   // a fault inside the handler takes the default action
        sigaction(signum, &sa, nullptr);
    }
}
