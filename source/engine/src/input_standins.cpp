// input_standins.cpp: weak stand-ins (see the header). Values are the ones each module
// starts with; the filesystem opens plain files relative to the working folder.
#include "input_standins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define STANDIN __attribute__((weak))

STANDIN int32_t xres = -1, yres = -1;
STANDIN int32_t xdim, ydim;
STANDIN double  refreshRate = 59.0;
STANDIN uint8_t modeListBuilt;
STANDIN void    videoGetModes(void) { modeListBuilt = 1; }
STANDIN int32_t windowPosX = -1, windowPosY = -1;

STANDIN int32_t screenTileYXAspect = 65536, screenTileYOffset;

STANDIN void videoSetPalette(uint8_t, uint8_t, int32_t) {}

STANDIN int32_t vfsOpen(const char *name, int32_t)
{
    return name ? open(name, O_RDONLY) : -1;
}

STANDIN int32_t vfsRead(int32_t handle, void *buffer, int32_t count)
{
    return int32_t(read(handle, buffer, size_t(count)));
}

STANDIN int32_t vfsLength(int32_t handle)
{
    struct stat st;
    return fstat(handle, &st) ? -1 : int32_t(st.st_size);
}

STANDIN int32_t vfsClose(int32_t handle)
{
    return close(handle);
}
