// filesave.cpp: whole-file writes that replace their target only when complete.
#include "filesave.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
        if (n < 0) {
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

bool writeAll(int fd, const uint8_t *data, size_t size, int *error)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace

int32_t fileWriteReplacing(const char *path, const void *data, size_t size, uint32_t newFileMode, int *error,
                           bool *opened)
{
    *opened = false;
    *error = 0;
    std::string target;
    if (!followLinks(path, &target)) {
        *error = ELOOP;
        return -1;
    }

    struct stat st;
    const mode_t mode = stat(target.c_str(), &st) == 0 ? mode_t(st.st_mode & 07777) : mode_t(newFileMode);

    std::string tmp = target + ".XXXXXX";
    int         fd = mkstemp(tmp.data());   // created with permission 0600
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    *opened = true;
    bool ok = true;
    if (fchmod(fd, mode) != 0) ok = false, *error = errno;
    if (ok) ok = writeAll(fd, static_cast<const uint8_t *>(data), size, error);
    if (ok && fsync(fd) != 0) ok = false, *error = errno;
    if (close(fd) != 0 && ok) ok = false, *error = errno;
    if (ok && rename(tmp.c_str(), target.c_str()) != 0) ok = false, *error = errno;
    if (!ok) unlink(tmp.c_str());
    return ok ? 0 : -1;
}
