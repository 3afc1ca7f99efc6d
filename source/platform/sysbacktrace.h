// sysbacktrace.h: the call stack of the running thread, written for crash reports.
#pragma once
#include <cstdint>

// Loads what the unwinder needs ahead of time, so that a later write from a signal
// handler allocates nothing.
void sysBacktracePrepare(void);
// Writes up to maxFrames frames to the descriptor, symbolised, one frame a line.
// Uses no heap and no stdio, so a crash handler may call it.
void sysBacktraceWrite(int fd, int32_t maxFrames);
