// crash.h: the handler of the crash signals (SIGSEGV, SIGILL, SIGABRT, SIGFPE).
#pragma once

// Installs crashSignalHandler for the four signals, in that order.
void crashHandlerInstall(void);

// Runs once per process: writes a backtrace of at most 32 frames to standard error,
// lets go of the mouse, then ends the process by the same signal. It writes no files:
// the state it would save may be what crashed.
void crashSignalHandler(int signum);

// Lets go of the mouse grab and relative mouse mode; the video layer's release by
// default. Tests put in their own.
typedef void (*CrashReleaseInput)(void);
CrashReleaseInput crashSetReleaseInput(CrashReleaseInput release);   // returns the previous one

// Async-signal-safe helpers for signal handlers. signalSafeWrite writes the text to standard
// error; dieBySignal takes the signal's default action at once, so the process ends by it.
void signalSafeWrite(const char *text);
[[noreturn]] void dieBySignal(int signum);
