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
    // O_NONBLOCK keeps the open of a pipe with no writer from waiting.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Blocking is restored, so later reads wait as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int readWholeDescriptor(int fd, std::string *text)
{
    char    chunk[4096];
    ssize_t n;
    // Retries on EINTR. Stops at end of file or any other error, keeping what was appended before
    // it.
    while ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text->append(chunk, size_t(n));
    // errno is taken before close can change it.
    const int error = n < 0 ? errno : 0;
    close(fd);
    return error;
}

int readWholeFile(const char *path, std::string *text)
{
    // Cleared first, so a failed open leaves text empty.
    text->clear();
    const int fd = openForReading(path);
    if (fd < 0) return errno;
    return readWholeDescriptor(fd, text);
}

FILE *fopenForReading(const char *path)
{
    const int fd = openForReading(path);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        // fdopen's errno survives the close for the caller.
        const int error = errno;
        close(fd);
        errno = error;
    }
    return f;
}
