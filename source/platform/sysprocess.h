// sysprocess.h: the program's own process, told apart from the children that libraries fork
// from it (SDL shows an X message box from a forked child). Such a child shares the program's
// memory, hooks and open files; it must not outlive the program, and it must never act as the
// program: log, save, quit or run the program's signal handlers.
#pragma once
#include <cstdint>

// Records the calling process as the program's; called once at start, before any thread. From
// then on every child forked from it is killed when the thread that forked it ends (the
// program's end), and starts with the default action for every signal the program handles.
void sysProcessClaim(void);
// Whether the caller runs in the program's own process: in every process until
// sysProcessClaim, then only in the one that called it. Async-signal-safe.
bool sysProcessIsOwn(void);

// A helper is the child forked while the program waits on it (the process that shows a
// message box). Between sysProcessHelperBegin and sysProcessHelperEnd (on the thread that
// forks it) the child forked is the helper; the wait must reap it before the end.
void sysProcessHelperBegin(void);
// 1 when the helpers have been ended (the wait may have been cut short by it), else 0.
int32_t sysProcessHelperEnd(void);
// The program is quitting: the helper it waits on now is killed, one forked from now on ends
// as it starts, and sysProcessHelpersEnded says so. Async-signal-safe.
void sysProcessEndHelpers(void);
bool sysProcessHelpersEnded(void);
