// quitsignal.cpp: see quitsignal.h. The handlers only set flags, write one line, arm the alarm
// and close a message box with async-signal-safe calls; the quit itself runs on the main thread
// at its next check.
#include "quitsignal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "crash.h"
#include "filesave.h"
#include "input.h"
#include "sysprocess.h"

static volatile sig_atomic_t quitSignal;   // the first quit signal taken, 0 before

static const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

static const int64_t kGraceNs = int64_t(QUIT_SIGNAL_GRACE_SECONDS) * 1000000000;

static int64_t monotonicNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The scheduler's figures for the thread that installed the handlers (the main thread, which
// runs the quit): time run, time waited on the run queue, times run.
static char schedstatPath[64];

static int64_t mainThreadWaited(void)
{
    if (!schedstatPath[0]) return -1;
    const int fd = open(schedstatPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char          text[96];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = 0;
    const char *p = text;
    while (*p >= '0' && *p <= '9') p++;   // the time run
    if (*p != ' ') return -1;
    p++;
    if (*p < '0' || *p > '9') return -1;
    int64_t waited = 0;
    for (; *p >= '0' && *p <= '9'; p++) waited = waited * 10 + (*p - '0');
    return waited;
}

static QuitClock quitClock = {monotonicNow, mainThreadWaited};

QuitClock quitSignalSetClock(QuitClock clock)
{
    const QuitClock prev = quitClock;
    quitClock = clock;
    return prev;
}

// The last sign of progress: the signal, the start of the quit or its last step.
static volatile int64_t markedAt, waitedAt;

// The main thread's own time since the last mark: what it ran and what it waited on other than
// a processor.
static int64_t ownTimeSinceMark(void)
{
    const int64_t now = quitClock.now(), waited = quitClock.waited();
    int64_t       own = now - markedAt;
    if (waited >= 0 && waitedAt >= 0 && waited > waitedAt) own -= waited - waitedAt;
    return own;
}

// The grace time starts again from now. The mark is stored before the wait: a check between
// the two stores takes off all the wait since the last mark from the time since this one, so it
// sees less of the thread's own time, never more.
static void markProgress(void)
{
    const int64_t waited = quitClock.waited();
    markedAt             = quitClock.now();
    waitedAt             = waited;
    alarm(QUIT_SIGNAL_GRACE_SECONDS);
}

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
    markProgress();
    // A message box up now waits for its user, not for the flag: its helper process ends, so
    // the box closes and the program goes on to its quit.
    sysProcessEndHelpers();
    errno = saved;
}

// The alarm came: when the main thread has had the grace time of its own since the last mark,
// the quit did not come in time and the process ends by the signal that asked for it. Time
// spent waiting for a busy processor is no sign of a hang: the alarm is set for the rest.
static void graceEnded(int)
{
    const int     saved = errno;
    const int64_t own   = ownTimeSinceMark();
    if (own < kGraceNs) {
        alarm(unsigned((kGraceNs - own + 999999999) / 1000000000));
        errno = saved;
        return;
    }
    signalSafeWrite("The quit did not come in time; ending now.\n");
    endNow(quitSignal ? int(quitSignal) : SIGTERM);
}

void quitSignalQuitStarted(void) { quitSignalQuitStep(); }

void quitSignalQuitStep(void)
{
    if (quitSignal != 0) markProgress();
}

void quitSignalQuitDone(void) { alarm(0); }

void quitSignalsInstall(void)
{
    const long tid = syscall(SYS_gettid);
    snprintf(schedstatPath, sizeof schedstatPath, "/proc/%ld/task/%ld/schedstat", long(getpid()), tid);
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
