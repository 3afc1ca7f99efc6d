// sysdisplaywatch.cpp: see sysdisplaywatch.h. The X library is looked up in the process, not
// linked: it is there only when SDL's video runs on X, and the program runs without it.
#include "sysdisplaywatch.h"

#include <dlfcn.h>
#include <unistd.h>

// The X library's I/O error handler and its setter, by their C signatures (the display
// pointer is opaque here).
typedef int (*XIoErrorHandler)(void *display);
typedef XIoErrorHandler (*XSetIoErrorHandler)(XIoErrorHandler handler);

static SysDisplayLostHandler lostHandler;

static int onIoError(void *)
{
    if (lostHandler) lostHandler();
    _exit(1);   // returning would let the X library exit through the exit hooks
}

int32_t sysDisplayWatchInstall(SysDisplayLostHandler handler)
{
    void *x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return -1;
    const auto set = reinterpret_cast<XSetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"));
    if (!set) return -1;   // the handle stays open: the library is in use for the whole run
    lostHandler = handler;
    set(onIoError);
    return 0;
}
