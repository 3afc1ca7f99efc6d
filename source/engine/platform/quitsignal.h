// quitsignal.h: the signals that ask the program to end (SIGTERM, SIGINT, SIGHUP) taken as a
// closed window. The first raises quitRequested, so the program leaves by its normal quit,
// which writes the user's settings; a message box up then closes, as if closed by its user.
// A second ends the process at once by that signal, and so does the first itself when the quit
// makes no progress for a few seconds (the program was in a wait that does not look at the flag:
// a display that no longer answers, a long load). Those seconds are the main thread's own: the
// time it waits for a processor on a busy machine does not count, and each step of the quit
// starts them again. A save that such an end cuts short leaves no new file beside its target.
#pragma once
#include <cstdint>

// How long the program has to act on the first signal, or to take the quit's next step, before
// it ends by it.
enum { QUIT_SIGNAL_GRACE_SECONDS = 3 };

// Installs quitSignalHandler for the three signals, and the end of the grace time.
void quitSignalsInstall(void);
// The quit has begun: after a quit signal it gets a grace time of its own, up to the end of
// the exit hook (quitSignalQuitDone). What the C library and its tools do after that (a
// leak check) is not timed.
void quitSignalQuitStarted(void);
// A step of the quit is done (a file written, a device closed): the grace time starts again.
// Nothing before a quit signal.
void quitSignalQuitStep(void);
void quitSignalQuitDone(void);

// Where the grace time is read: the monotonic clock, and the time the main thread has waited
// for a processor (both in nanoseconds; the wait -1 when the system does not say it, and then
// all of the time counts). Both are called from the signal handler, so they must be
// async-signal-safe. Returns the clock it replaces.
struct QuitClock {
    int64_t (*now)(void);
    int64_t (*waited)(void);
};
QuitClock quitSignalSetClock(QuitClock clock);

void quitSignalHandler(int signum);
