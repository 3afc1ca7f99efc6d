// ownfile.cpp: opening the user's own file to be written from its start.
#include "ownfile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filesave.h"

namespace {

// What stands at the name, when it is another user's: whose and what, so that the player
// knows it is not theirs to move.
bool sayWhose(const std::string &target, std::string *why)
{
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || st.st_uid == geteuid()) return false;
    const char *kind = S_ISREG(st.st_mode)    ? "file"
                       : S_ISDIR(st.st_mode)  ? "folder"
                       : S_ISFIFO(st.st_mode) ? "pipe"
                       : S_ISSOCK(st.st_mode) ? "socket"
                       : S_ISLNK(st.st_mode)  ? "link"
                                              : "device";
    *why = "it is user " + std::to_string(st.st_uid) + "'s " + kind;
    return true;
}

}  // namespace

bool fileOwnEntryInTheWay(const char *path, int error)
{
    struct stat st;
    return error != EACCES && path && lstat(path, &st) == 0 && st.st_uid == geteuid();
}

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
        if (!sayWhose(target, why))
            *why = error == ENXIO && lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? "it is not a regular file"
                                                                                             : strerror(error);
        errno = error;
        return -1;
    }
    struct stat st;
    const char *notOwn = nullptr;
    std::string theirs;
    if (fstat(fd, &st) != 0) notOwn = strerror(errno);
    else if (st.st_uid != geteuid() && sayWhose(target, &theirs)) notOwn = theirs.c_str();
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
