// filesave.cpp: whole-file writes that replace their target only when complete.
#include "filesave.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileSaveWriteFn fileSaveWriteCall = fwrite;

namespace {

// The file a chain of symbolic links leads to (it may not exist yet); false for a chain
// that does not end, which the system refuses to open as well.
bool followLinks(const char *path, std::string *out)
{
    enum { kMaxHops = 40 };
    std::string p = path;
    for (int32_t hops = 0; hops <= kMaxHops; hops++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = p;
            return true;
        }
        std::string target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t     n;
        // The size lstat reports may be stale or 0 (some filesystems): grow until it fits.
        while ((n = readlink(p.c_str(), target.data(), target.size())) >= ssize_t(target.size()))
            target.resize(target.size() * 2);
        if (n <= 0) {
            *out = p;
            return true;
        }
        target.resize(size_t(n));
        // A relative link is read from the folder that holds it.
        size_t slash = p.rfind('/');
        p = (target[0] == '/' || slash == std::string::npos) ? target : p.substr(0, slash + 1) + target;
    }
    return false;
}

// Why an existing target may not be replaced: 0 when it may.
int refusalOf(const std::string &target, const struct stat &st)
{
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // Renaming over a device, a pipe or a socket would only remove it.
    if (!S_ISREG(st.st_mode)) return EINVAL;
    // Made read-only by its owner: left alone, also for the superuser, who may write anything.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return EACCES;
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno == EROFS ? EROFS : EACCES;
    return 0;
}

void fail(FileSave *s, int error)
{
    if (!s->error) s->error = error ? error : EIO;
}

void syncFolderOf(const std::string &path)
{
    const size_t      slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int         fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);   // best effort: the rename itself has already happened
    close(fd);
}

}  // namespace

uint32_t fileModeForNew(uint32_t mode)
{
    // Reading the umask means setting it; it is put back at once, and only the main thread
    // makes files.
    const mode_t mask = umask(077);
    umask(mask);
    return mode & ~uint32_t(mask) & 07777;
}

int32_t fileSaveBegin(FileSave *s, const char *path, uint32_t newFileMode)
{
    *s = FileSave();
    if (!path || !path[0]) {
        s->error = ENOENT;
        return -1;
    }
    if (!followLinks(path, &s->target)) {
        s->error = ELOOP;
        return -1;
    }
    // The file lands where it was named when the save began, even if the current folder
    // changes before the commit (a recording spans the whole run).
    if (s->target[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) {
            s->error = errno;
            return -1;
        }
        s->target = std::string(cwd) + "/" + s->target;
    }

    struct stat st;
    mode_t      mode;
    if (stat(s->target.c_str(), &st) == 0) {
        if ((s->error = refusalOf(s->target, st)) != 0) return -1;
        mode = st.st_mode & 07777;
    } else {
        mode = mode_t(fileModeForNew(newFileMode));
    }

    // Made exclusively under a fresh name in the target's own folder, so the rename stays on
    // one file system and nothing already there (a planted link) is ever opened.
    s->temp = s->target + ".XXXXXX";
    const int fd = mkostemp(s->temp.data(), O_CLOEXEC);   // created with permission 0600
    if (fd < 0) {
        s->error = errno;
        s->temp.clear();
        return -1;
    }
    s->opened = true;
    s->mode   = mode;
    if (!(s->file = fdopen(fd, "wb"))) {
        s->error = errno ? errno : EIO;
        close(fd);
        unlink(s->temp.c_str());
        s->temp.clear();
        return -1;
    }
    return 0;
}

int32_t fileSaveWrite(FileSave *s, const void *data, size_t size)
{
    if (s->error || !s->file) return -1;
    errno = 0;
    if (size && fileSaveWriteCall(data, 1, size, s->file) != size) fail(s, errno);
    return s->error ? -1 : 0;
}

void fileSaveAbort(FileSave *s)
{
    if (s->file) fclose(s->file);
    s->file = nullptr;
    if (!s->temp.empty()) unlink(s->temp.c_str());
    s->temp.clear();
}

int32_t fileSaveCommit(FileSave *s)
{
    if (!s->file) {
        fail(s, EBADF);
        fileSaveAbort(s);
        return -1;
    }
    if (!s->error && fflush(s->file) != 0) fail(s, errno);
    if (!s->error && !s->published && fchmod(fileno(s->file), mode_t(s->mode)) != 0) fail(s, errno);
    if (!s->error && fsync(fileno(s->file)) != 0) fail(s, errno);
    const int closed = fclose(s->file);
    s->file = nullptr;
    if (closed != 0) fail(s, errno);
    if (!s->error && !s->published && rename(s->temp.c_str(), s->target.c_str()) != 0) fail(s, errno);
    if (s->error) {
        fileSaveAbort(s);
        return -1;
    }
    s->temp.clear();
    syncFolderOf(s->target);
    return 0;
}

int32_t fileSavePublish(FileSave *s)
{
    if (s->published) return 0;
    if (s->error || !s->file) {
        errno = s->error ? s->error : EBADF;
        return -1;
    }
    // Synced before the rename, so the target never names a file whose bytes are not on disk.
    if (fflush(s->file) != 0 || fchmod(fileno(s->file), mode_t(s->mode)) != 0 || fsync(fileno(s->file)) != 0 ||
        rename(s->temp.c_str(), s->target.c_str()) != 0)
        return -1;
    s->published = true;
    s->temp.clear();   // nothing beside the target is left to remove
    syncFolderOf(s->target);
    return 0;
}

int32_t fileWriteReplacing(const char *path, const void *data, size_t size, uint32_t newFileMode, int *error,
                           bool *opened)
{
    FileSave s;
    int32_t  r = fileSaveBegin(&s, path, newFileMode);
    if (r == 0) {
        fileSaveWrite(&s, data, size);
        r = fileSaveCommit(&s);
    }
    *error  = s.error;
    *opened = s.opened;
    return r;
}
