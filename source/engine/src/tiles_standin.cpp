// tiles_standin.cpp: STAND-IN least forms of services owned by modules still being written
// (see tiles_standin.h). Plain files only; each goes as soon as its own module is in.
#include "tiles_standin.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log.h"

static int32_t                  standinFds[64] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
static std::vector<std::string> standinPaths;

int32_t vfsAddSearchPath(const char *folder, int32_t)
{
    standinPaths.insert(standinPaths.begin(), std::string(folder) + "/");
    return 0;
}

int32_t vfsOpen(const char *name, int32_t)
{
    if (!name) return -1;
    int32_t slot = 63;
    while (slot >= 0 && standinFds[slot] != -1) slot--;
    if (slot < 0) exit(0);
    int fd = open(name, O_RDONLY);
    for (size_t i = 0; fd < 0 && i < standinPaths.size(); i++) fd = open((standinPaths[i] + name).c_str(), O_RDONLY);
    if (fd < 0) return -1;
    standinFds[slot] = fd;
    return slot;
}
int32_t vfsOpenInGameDir(const char *name, int32_t searchMode) { return vfsOpen(name, searchMode); }
int32_t vfsRead(int32_t h, void *buffer, int32_t count) { return int32_t(read(standinFds[h], buffer, size_t(count))); }
int32_t vfsSeek(int32_t h, int32_t offset, int32_t whence) { return int32_t(lseek(standinFds[h], offset, whence)); }
int32_t vfsLength(int32_t h)
{
    struct stat st;
    return fstat(standinFds[h], &st) ? -1 : int32_t(st.st_size);
}
int32_t vfsClose(int32_t h)
{
    if (h < 0) return h;
    close(standinFds[h]);
    standinFds[h] = -1;
    return 0;
}
int32_t vfsIsZipHandle(int32_t) { return 0; }

int32_t OSD_RegisterFunction(const char *, const char *, OsdFunction) { return 0; }

int32_t utilGetPageSize(void)
{
    long n = sysconf(_SC_PAGESIZE);
    return (n <= 0 || n > 16383) ? 16384 : int32_t(n);
}
UtilMapping utilMapAnonymous(void *hint, size_t size)
{
    void *p = mmap(hint, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return {p == MAP_FAILED ? nullptr : p, size};
}
int32_t utilUnmap(void *address, size_t size)
{
    munmap(address, size);
    return 1;
}

static uint8_t standinPalette0[768];
uint8_t       *basePalettes[256] = {standinPalette0};
