// log.h: the general printer every subsystem logs through, and the fatal exits.
#pragma once
#include <cstdint>

int32_t logPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void    logPuts(const char *text);

// Ends the process with status 1 after a failed allocation. Never returns.
[[noreturn]] void utilOutOfMemory(void);

// The engine's fatal report: "fatal_exit(%s) at %s:%d in %s()\n", a "Fatal Error" box,
// exit status 1. Written at each place of use through the macro, which adds the
// place's line and function to the module path the caller names.
[[noreturn]] void fatalExitAt(const char *message, const char *path, int32_t line, const char *function);
#define fatal_exit(message, path) fatalExitAt((message), (path), __LINE__, __func__)
