// quitsignal.h: the signals that ask the program to end (SIGTERM, SIGINT, SIGHUP) taken as a
// closed window. The first raises quitRequested, so the program leaves by its normal quit,
// which writes the user's settings; a message box up then closes, as if closed by its user.
// A second ends the process at once by that signal, and so does the first itself when the quit
// has not come within a few seconds (the program was in a wait that does not look at the flag:
// a display that no longer answers, a long load). A save that such an end cuts short leaves no
// new file beside its target.
#pragma once

// How long the program has to act on the first signal before it ends by it.
enum { QUIT_SIGNAL_GRACE_SECONDS = 3 };

// Installs quitSignalHandler for the three signals, and the end of the grace time.
void quitSignalsInstall(void);
// The quit has begun: after a quit signal it gets a grace time of its own, up to the end of
// the exit hook (quitSignalQuitDone). What the C library and its tools do after that (a
// leak check) is not timed.
void quitSignalQuitStarted(void);
void quitSignalQuitDone(void);

void quitSignalHandler(int signum);
