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

static uint32_t standinHash(int32_t key)
{
    uint32_t h = 5381;
    for (int i = 0; i < 4; i++) h = (h * 33) ^ uint8_t(uint32_t(key) >> (8 * i));
    return h;
}
void inthash_init(IntHashTable *t)
{
    free(t->items);
    t->items = static_cast<IntHashEntry *>(xcalloc(size_t(t->size), sizeof(IntHashEntry)));
}
void inthash_add(IntHashTable *t, int32_t key, int32_t value, int32_t replace)
{
    IntHashEntry *e = &t->items[standinHash(key) % uint32_t(t->size)];
    if (!e->next) { *e = {key, value, e}; return; }
    for (;;) {
        if (e->key == key) { if (replace) e->value = value; return; }
        if (e->next == e) break;
        e = e->next;
    }
    IntHashEntry *f = e;
    do {
        f = (f == &t->items[t->size - 1]) ? t->items : f + 1;
        if (f == e) fatal_exit("inthash_add(): table full!\n", "source/engine/src/hash");
    } while (f->next);
    *f = {key, value, f};
    e->next = f;
}
int32_t inthash_find(const IntHashTable *t, int32_t key)
{
    const IntHashEntry *e = &t->items[standinHash(key) % uint32_t(t->size)];
    if (!e->next) return -1;
    for (;;) {
        if (e->key == key) return e->value;
        if (e->next == e) return -1;
        e = e->next;
    }
}
void inthash_free(IntHashTable *t)
{
    free(t->items);
    t->items = nullptr;
}

uint32_t crc32Update(const void *data, uint32_t length, uint32_t crc)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint32_t c = ~crc;
    for (uint32_t i = 0; i < length; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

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
