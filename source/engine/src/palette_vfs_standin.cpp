// palette_vfs_standin.cpp: PRIVATE STAND-IN for the game filesystem (see the header);
// handles are plain descriptors.
#include "palette_vfs_standin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int32_t vfsOpen(const char *name, int32_t)
{
    if (!name) return -1;
    return open(name, O_RDONLY);
}

int32_t vfsRead(int32_t handle, void *buffer, int32_t count)
{
    return int32_t(read(handle, buffer, size_t(count)));
}

int32_t vfsLength(int32_t handle)
{
    struct stat st;
    return fstat(handle, &st) == 0 ? int32_t(st.st_size) : -1;
}

int32_t vfsClose(int32_t handle)
{
    if (handle < 0) return handle;
    close(handle);
    return 0;
}
