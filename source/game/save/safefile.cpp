// safefile.cpp: whole-file reads and write-temporary-then-rename writes.
#include "safefile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SafeFileWriteFn safeFileWrite = fwrite;

int32_t SafeReadFile(const char *path, void *buffer, int32_t maxSize)
{
    if (!path || !buffer || maxSize < 0) return kSafeBroken;
    FILE *f = fopen(path, "rb");
    if (!f) return kSafeMissing;
    const size_t n = fread(buffer, 1, size_t(maxSize), f);
    // One byte more than the buffer holds means the file is too long to take whole.
    uint8_t extra;
    const bool longer = fread(&extra, 1, 1, f) == 1;
    const bool error  = ferror(f) != 0;
    fclose(f);
    if (error || longer) return kSafeBroken;
    return int32_t(n);
}

int32_t SafeWriteBegin(SafeWriter *w, const char *path)
{
    memset(w, 0, sizeof *w);
    if (!path || snprintf(w->path, sizeof w->path, "%s", path) >= int32_t(sizeof w->path) ||
        snprintf(w->temp, sizeof w->temp, "%s.XXXXXX", path) >= int32_t(sizeof w->temp)) {
        w->failed = 1;
        return -1;
    }
    // A fresh, unpredictable name in the destination's own folder, so the rename stays on one
    // file system and never follows someone else's link.
    const int fd = mkstemp(w->temp);
    if (fd < 0) {
        w->temp[0] = 0;
        w->failed  = 1;
        return -1;
    }
    // A file that is replaced keeps its permissions; a new one stays private to the user.
    struct stat old;
    if (stat(path, &old) == 0) fchmod(fd, old.st_mode & 07777);
    w->file = fdopen(fd, "wb");
    if (!w->file) {
        close(fd);
        unlink(w->temp);
        w->temp[0] = 0;
        w->failed  = 1;
        return -1;
    }
    return 0;
}

int32_t SafeWriteBytes(SafeWriter *w, const void *data, size_t size)
{
    if (w->failed || !w->file) return -1;
    if (size && safeFileWrite(data, 1, size, w->file) != size) w->failed = 1;
    return w->failed ? -1 : 0;
}

void SafeWriteAbort(SafeWriter *w)
{
    if (w->file) fclose(w->file);
    w->file = nullptr;
    if (w->temp[0]) unlink(w->temp);
    w->temp[0] = 0;
    w->failed  = 1;
}

static void syncFolderOf(const char *path)
{
    char folder[kSafePathMax];
    snprintf(folder, sizeof folder, "%s", path);
    char *slash = strrchr(folder, '/');
    if (!slash) strcpy(folder, ".");
    else if (slash == folder) folder[1] = 0;
    else *slash = 0;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);   // best effort: the rename itself has already happened
    close(fd);
}

int32_t SafeWriteCommit(SafeWriter *w)
{
    if (w->failed || !w->file) {
        SafeWriteAbort(w);
        return -1;
    }
    const bool ok = fflush(w->file) == 0 && fsync(fileno(w->file)) == 0;
    const bool closed = fclose(w->file) == 0;
    w->file = nullptr;
    if (!ok || !closed || rename(w->temp, w->path) != 0) {
        SafeWriteAbort(w);
        return -1;
    }
    w->temp[0] = 0;
    syncFolderOf(w->path);
    return 0;
}

int32_t SafeWriteFile(const char *path, const void *data, size_t size)
{
    SafeWriter w;
    if (SafeWriteBegin(&w, path) != 0) return -1;
    SafeWriteBytes(&w, data, size);
    return SafeWriteCommit(&w);
}
