// sysdisplaywatch.h: noticing that the X display connection is gone (the server ended: a
// logout, a closed remote session, a crashed server). The X library's own answer is to end
// the process from inside the call that noticed, and every exit hook that touches the
// display after that waits on the dead connection for good; the watch runs the program's
// handler instead, which ends the process itself.
#pragma once
#include <cstdint>

// Ends the process; it must not return (if it does, the process ends with status 1).
typedef void (*SysDisplayLostHandler)(void);

// Installs the handler on the X library already loaded in the process (by SDL's video).
// 0 when installed, -1 when no X library is loaded.
int32_t sysDisplayWatchInstall(SysDisplayLostHandler handler);
