// safefile.cpp: whole-file reads, and the game's files written through the safe writer.
#include "safefile.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "fileopen.h"
#include "userfiles.h"

int32_t SafeReadFile(const char *path, void *buffer, int32_t maxSize)
{
    if (!path || !buffer || maxSize < 0) return kSafeBroken;
    // The player's own file, opened once: another user's where others could have put it, or
    // reached through their link in a shared folder, is said and not read.
    struct stat     st;
    FileReadRefusal refused;
    const int       fd = fileOpenChecked(path, FILE_READ_OWN, &st, &refused);
    if (fd < 0 && refused.kind != FILE_REFUSED_NONE) {
        fileReadSayRefusal(filePathShown(path).c_str(), refused, "");
        errno = EACCES;
        return kSafeBroken;
    }
    if (fd < 0) return errno == EINVAL ? kSafeBroken : kSafeMissing;
    FILE *f = S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        const int error = S_ISREG(st.st_mode) ? errno : EISDIR;
        close(fd);
        errno = error;
        return kSafeBroken;
    }
    const size_t n = fread(buffer, 1, size_t(maxSize), f);
    // One byte more than the buffer holds means the file is too long to take whole.
    uint8_t extra;
    const bool longer = fread(&extra, 1, 1, f) == 1;
    const bool error  = ferror(f) != 0;
    fclose(f);
    if (error || longer) return kSafeBroken;
    return int32_t(n);
}

// A new save stays private to the user (the umask may only narrow it further); a replaced
// file keeps its mode.
constexpr uint32_t kNewFileMode = 0600;

int32_t SafeWriteBegin(SafeWriter *w, const char *path)
{
    if (fileSaveBegin(w, path, kNewFileMode) == 0) return 0;
    errno = w->error;
    return -1;
}

int32_t SafeWriteBytes(SafeWriter *w, const void *data, size_t size)
{
    if (fileSaveWrite(w, data, size) == 0) return 0;
    errno = w->error;
    return -1;
}

void SafeWriteAbort(SafeWriter *w) { fileSaveAbort(w); }

int32_t SafeWriteCommit(SafeWriter *w)
{
    if (fileSaveCommit(w) == 0) return 0;
    errno = w->error;
    return -1;
}

int32_t SafeWriteFile(const char *path, const void *data, size_t size)
{
    SafeWriter w;
    if (SafeWriteBegin(&w, path) != 0) return -1;
    SafeWriteBytes(&w, data, size);
    return SafeWriteCommit(&w);
}
