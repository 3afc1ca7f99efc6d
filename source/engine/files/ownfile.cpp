// ownfile.cpp: opening the user's own file to be written from its start.
#include "ownfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filesave.h"

int fileOpenOwnEmptied(const char *path, std::string *why)
{
    std::string     target;
    FileLinkRefusal refused;
    int             error = fileResolveLinksForWriting(path, &target, &refused);
    if (error) {
        *why  = error == EACCES ? fileLinkRefusalText(refused) : strerror(error);
        errno = error;
        return -1;
    }
    // Not emptied on opening: only once it is known to be the user's own. No link at the name
    // is followed (one made since the look above), and a pipe is not waited on.
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        struct stat st;
        *why  = error == ENXIO && lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? "it is not a regular file"
                                                                                          : strerror(error);
        errno = error;
        return -1;
    }
    struct stat st;
    const char *notOwn = nullptr;
    if (fstat(fd, &st) != 0) notOwn = strerror(errno);
    else if (!S_ISREG(st.st_mode)) notOwn = "it is not a regular file";
    else if (st.st_uid != geteuid()) notOwn = "it is another user's file";
    else if (st.st_nlink != 1) notOwn = "it has another name as well (a hard link), so it may be another file";
    if (notOwn) {
        close(fd);
        *why  = notOwn;
        errno = EPERM;
        return -1;
    }
    if (fcntl(fd, F_SETFL, 0) != 0 || ftruncate(fd, 0) != 0) {
        error = errno;
        close(fd);
        *why  = strerror(error);
        errno = error;
        return -1;
    }
    return fd;
}
