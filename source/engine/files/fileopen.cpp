// fileopen.cpp: see fileopen.h.
#include "fileopen.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>
#include <vector>

#include "log.h"
#include "openread.h"
#include "saylimit.h"

namespace {

enum { kMaxHops = 40 };

// A folder everyone may write and only its entries' owners may remove from, as /tmp: what
// another user put there may lead anywhere and hold anything.
bool sharedFolder(const struct stat &folder)
{
    return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

bool playersOrRoots(uint32_t owner) { return owner == geteuid() || owner == 0; }


// The folder being walked: its descriptor and its name from the root.
struct Place {
    int         fd = -1;
    std::string name;
    ~Place()
    {
        if (fd >= 0) close(fd);
    }
    void take(int newFd, const std::string &newName)
    {
        if (fd >= 0) close(fd);
        fd   = newFd;
        name = newName;
    }
};

int refuse(FileReadRefusal *refused, int32_t kind, const std::string &entry, const std::string &folder, uint32_t owner,
           bool named)
{
    *refused = {kind, entry, folder, owner, named};
    errno    = EACCES;
    return -1;
}

}  // namespace

int32_t filePathPutBefore(std::vector<std::string> *rest, const std::string &path)
{
    std::vector<std::string> parts;
    for (size_t at = 0; at <= path.size();) {
        const size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    rest->insert(rest->end(), parts.rbegin(), parts.rend());
    return int32_t(parts.size());
}

std::string filePathJoined(const std::string &folder, const std::string &name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

int32_t fileReadJudge(int32_t rule, const struct stat &st, const struct stat &folder)
{
    const bool link = S_ISLNK(st.st_mode);
    if (!(S_ISREG(st.st_mode) || link) || playersOrRoots(st.st_uid)) return FILE_REFUSED_NONE;
    if (sharedFolder(folder)) return link ? FILE_REFUSED_LINK : FILE_REFUSED_SHARED;
    if (rule != FILE_READ_OWN) return FILE_REFUSED_NONE;
    // Another user's file (or link) is taken as the player's only where nobody but that user
    // and root could have put it: a game folder another user installed.
    const bool onlyTheirs =
        (folder.st_uid == st.st_uid || folder.st_uid == 0) && !(folder.st_mode & (S_IWGRP | S_IWOTH));
    return onlyTheirs ? FILE_REFUSED_NONE : link ? FILE_REFUSED_LINK_NOT_OWN : FILE_REFUSED_NOT_OWN;
}

int fileOpenChecked(const char *path, int32_t rule, struct stat *st, FileReadRefusal *refused)
{
    return fileOpenBelow(path, path ? strlen(path) : 0, rule, st, refused);
}

int fileOpenBelow(const char *path, size_t chosen, int32_t rule, struct stat *st, FileReadRefusal *refused)
{
    *refused = FileReadRefusal();
    if (!path || !path[0]) {
        errno = ENOENT;
        return -1;
    }
    Place here;
    if (path[0] == '/') {
        here.take(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), "/");
    } else {
        char *cwd = getcwd(nullptr, 0);
        if (!cwd) return -1;
        here.take(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC), cwd);
        free(cwd);
    }
    if (here.fd < 0) return -1;

    std::vector<std::string> rest;
    filePathPutBefore(&rest, path);
    // The parts still to walk that lead to the chosen folder (the next ones): a folder among
    // them is entered whoever's it is; a link among them stands for its target's parts.
    std::vector<std::string> chosenParts;
    int32_t unjudged = filePathPutBefore(&chosenParts, std::string(path, std::min(chosen, strlen(path))));
    int32_t hops = 0;
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        const bool last   = rest.empty();
        const bool judged = unjudged <= 0;
        if (!judged) unjudged--;
        if (part == "." || part == "..") {
            if (part == "..") {
                // The folder walked so far is a real one, so its parent is the one ".." names.
                const size_t slash = here.name.rfind('/');
                const int    up    = openat(here.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (up < 0) return -1;
                here.take(up, slash == 0 || slash == std::string::npos ? "/" : here.name.substr(0, slash));
            }
            continue;   // a path that ends here names the folder, opened below
        }
        const std::string entry = filePathJoined(here.name, part);
        int               fd;
        if (last) {
            fd = openat(here.fd, part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                struct stat folder;
                if (fstat(fd, st) != 0 || fstat(here.fd, &folder) != 0) {
                    const int error = errno;
                    close(fd);
                    errno = error;
                    return -1;
                }
                if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) {
                    close(fd);
                    errno = EINVAL;
                    return -1;
                }
                const int32_t kind = fileReadJudge(rule, *st, folder);
                if (kind != FILE_REFUSED_NONE) {
                    close(fd);
                    return refuse(refused, kind, entry, here.name, st->st_uid, true);
                }
                // Reads wait as usual from here on.
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return fd;
            }
            // Anything but a link at the name is the system's answer.
            if (errno != ELOOP) return -1;
        }
        // A folder on the way, or a link: looked at without following it, then used as seen.
        fd = openat(here.fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat seen;
        if (fstat(fd, &seen) != 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        if (S_ISDIR(seen.st_mode) && !last) {
            // Below the chosen folder, another user's folder is judged as their file would be.
            if (judged && !playersOrRoots(seen.st_uid)) {
                struct stat folder;
                if (fstat(here.fd, &folder) != 0) {
                    const int error = errno;
                    close(fd);
                    errno = error;
                    return -1;
                }
                if (sharedFolder(folder)) {
                    close(fd);
                    return refuse(refused, FILE_REFUSED_FOLDER, entry, here.name, seen.st_uid, false);
                }
            }
            here.take(fd, entry);
            continue;
        }
        if (!S_ISLNK(seen.st_mode)) {
            close(fd);
            // Changed since the open above: looked at again, as long as links are counted.
            if (last && ++hops <= kMaxHops) {
                rest.push_back(part);
                continue;
            }
            errno = last ? ELOOP : ENOTDIR;
            return -1;
        }
        struct stat folder;
        if (++hops > kMaxHops || fstat(here.fd, &folder) != 0) {
            close(fd);
            if (hops > kMaxHops) errno = ELOOP;
            return -1;
        }
        if (const int32_t kind = fileReadJudge(rule, seen, folder)) {
            close(fd);
            return refuse(refused, kind, entry, here.name, seen.st_uid, hops == 1 && last);
        }
        std::string target(size_t(seen.st_size > 0 ? seen.st_size : 255) + 1, '\0');
        ssize_t     n;
        // The size fstat reports may be 0 (some file systems): grow until it fits.
        while ((n = readlinkat(fd, "", target.data(), target.size())) >= ssize_t(target.size()))
            target.resize(target.size() * 2);
        const int error = errno;
        close(fd);
        if (n < 0) {
            errno = error;
            return -1;
        }
        if (n == 0) {
            errno = ENOENT;   // an empty link leads nowhere
            return -1;
        }
        target.resize(size_t(n));
        // A relative link is read from the folder that holds it.
        if (target[0] == '/') {
            const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (root < 0) return -1;
            here.take(root, "/");
        }
        const int32_t parts = filePathPutBefore(&rest, target);
        if (!judged) unjudged += parts;
    }
    // The path named a folder ("." or ".." last, the root, or a link to one of them).
    const int fd = openat(here.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int fileReadChecked(const char *path, int32_t rule, std::string *text, struct stat *st, FileReadRefusal *refused)
{
    text->clear();
    const int fd = fileOpenChecked(path, rule, st, refused);
    if (fd < 0) return errno;
    if (S_ISDIR(st->st_mode)) {
        close(fd);
        return EISDIR;
    }
    return readWholeDescriptor(fd, text);
}

std::string fileReadRefusalText(const FileReadRefusal &r)
{
    const std::string user = "user " + std::to_string(r.owner);
    switch (r.kind) {
    case FILE_REFUSED_LINK:
    case FILE_REFUSED_LINK_NOT_OWN: {
        const std::string where = r.kind == FILE_REFUSED_LINK ? ", a folder everyone may write"
                                                              : ", a folder others than " + user + " can write too";
        const std::string who   = user + " made in " + r.folder + where + ", so it is not followed";
        return r.named ? "it is a link that " + who : "the link " + r.entry + " on its way is one that " + who;
    }
    case FILE_REFUSED_SHARED:
        return "it is " + user + "'s file in " + r.folder + ", a folder everyone may write, where anyone could have put it";
    case FILE_REFUSED_FOLDER:
        return "the folder " + r.entry + " on its way is " + user + "'s, in " + r.folder +
               ", a folder everyone may write, where anyone could have put it, so nothing in it is read";
    case FILE_REFUSED_NOT_OWN:
        return "it is " + user + "'s file in " + r.folder + ", a folder others than " + user +
               " can write too, so it is not taken for yours";
    default: return "it is not a file of yours";
    }
}

namespace {

// Where a copy of a file not read would be read this run: as the player knows the folder,
// and as the walk names it (a refused file's folder), "" for none.
std::string copyFolderShown, copyFolderReal;

// What was said about files not read, whether one by one or among a folder's many.
std::mutex &saidLock = *new std::mutex;        // never torn down: any ending may still say
SayLimit   &saidRefusals = *new SayLimit;

std::string refusalKey(const char *path, const FileReadRefusal &refused, const std::string &why)
{
    // A folder not entered is said once, for the first file asked for below it.
    return refused.kind == FILE_REFUSED_FOLDER ? why : std::string(path ? path : "") + '\n' + why;
}

}  // namespace

std::string fileReadRefusalAdvice(const FileReadRefusal &r)
{
    const bool        link   = r.kind == FILE_REFUSED_LINK || r.kind == FILE_REFUSED_LINK_NOT_OWN;
    const bool        folder = r.kind == FILE_REFUSED_FOLDER;
    const std::string use    = link     ? "To use the file it leads to, "
                               : folder ? "To use what it holds, "
                                        : "To use it, ";
    const std::string what   = link ? "that file" : folder ? "that folder" : "it";
    // Already where a copy would be read: one of the player's own takes its place.
    if (!copyFolderReal.empty() && r.folder == copyFolderReal)
        return use + (link     ? "put a copy of that file in the link's place."
                      : folder ? "put a copy of that folder in its place."
                               : "put a copy of your own in its place.");
    // A copy is read only where the game looks: the profile folder, else the folder it starts in.
    if (!copyFolderShown.empty())
        return use + "copy " + what + " into " + copyFolderShown + ", where the game looks for it.";
    return use + "copy " + what + " into a folder of your own and start the game there.";
}

void fileReadSayRefusal(const char *path, const FileReadRefusal &refused, const char *consequence)
{
    const std::string why = fileReadRefusalText(refused);
    {
        std::lock_guard<std::mutex> hold(saidLock);
        if (!sayLimitOnce(&saidRefusals, refusalKey(path, refused, why))) return;
    }
    const std::string then = consequence && consequence[0] ? std::string(" ") + consequence : "";
    logPrintfStderr("%s is not read: %s.%s %s\n", path ? path : "", why.c_str(), then.c_str(),
                    fileReadRefusalAdvice(refused).c_str());
}

int32_t fileListingJudge(int32_t rule, const struct stat &st, const struct stat &folder)
{
    if (!S_ISDIR(st.st_mode)) {
        const int32_t kind = fileReadJudge(rule, st, folder);
        if (kind != FILE_REFUSED_NONE || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return kind;
    }
    // Their folder is not entered, nor their pipe or socket there read.
    if (playersOrRoots(st.st_uid) || !sharedFolder(folder)) return FILE_REFUSED_NONE;
    return S_ISDIR(st.st_mode) ? FILE_REFUSED_FOLDER : FILE_REFUSED_SHARED;
}

void fileReadSayRefusalAmong(const char *path, const FileReadRefusal &refused)
{
    const std::string why = fileReadRefusalText(refused);
    {
        std::lock_guard<std::mutex> hold(saidLock);
        if (sayLimitNote(&saidRefusals, refused.folder, refusalKey(path, refused, why)) != SAY_IN_FULL) return;
    }
    logPrintfStderr("%s is not read: %s. %s\n", path ? path : "", why.c_str(), fileReadRefusalAdvice(refused).c_str());
}

void fileReadSayRefusalCounts(void)
{
    std::vector<std::pair<std::string, int32_t>> counts;
    {
        std::lock_guard<std::mutex> hold(saidLock);
        sayLimitTake(&saidRefusals, &counts);
    }
    for (const auto &[folder, n] : counts)
        logPrintfStderr(n == 1 ? "... and %d more file of another user in %s is not read either.\n"
                               : "... and %d more files of other users in %s are not read either.\n",
                        n, folder.c_str());
}

void fileReadSetCopyFolder(const char *folder)
{
    copyFolderShown = folder ? folder : "";
    copyFolderReal.clear();
    if (copyFolderShown.empty()) return;
    // Named as a refusal names the folder that holds a file: the way there, links followed.
    if (char *real = realpath(copyFolderShown.c_str(), nullptr)) {
        copyFolderReal = real;
        free(real);
    } else {
        copyFolderReal = copyFolderShown;
    }
}
