// sysbacktrace.cpp: stack traces through the C library's backtrace functions.
#include "sysbacktrace.h"

#include <execinfo.h>

enum { MAX_FRAMES = 64 };

void sysBacktracePrepare(void)
{
    // The first call loads the unwinder library, which allocates; do it now.
    void *frames[1];
    backtrace(frames, 1);
}

void sysBacktraceWrite(int fd, int32_t maxFrames)
{
    void *frames[MAX_FRAMES];
    if (maxFrames > MAX_FRAMES) maxFrames = MAX_FRAMES;
    if (maxFrames <= 0) return;
    int n = backtrace(frames, maxFrames);
    backtrace_symbols_fd(frames, n, fd);
}
