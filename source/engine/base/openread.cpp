// openread.cpp: see openread.h.
#include "openread.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openForReading(const char *path)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE *fopenForReading(const char *path)
{
    const int fd = openForReading(path);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return f;
}
