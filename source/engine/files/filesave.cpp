// filesave.cpp: whole-file writes that replace their target only when complete.
#include "filesave.h"

#include "log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fileopen.h"
#include "userfiles.h"

FileSaveWriteFn fileSaveWriteCall = fwrite;

namespace {

// What a new file's name adds to its target's: the mark, then mkostemp's six letters or digits.
constexpr char    kNewMark[]    = ".new-";
constexpr size_t  kRandomLength = 6;

// The new files of the saves under way, in plain storage a signal handler can read. A name
// is listed before its file exists: the file is made under the listed name itself, so an end
// at any moment after finds it. A save whose path does not fit, or that finds every entry
// taken, is not listed: if it is cut short its file waits for the next save of its target.
enum { kUnfinishedEntries = 8, kUnfinishedPathSize = 4096 };
struct Unfinished {
    volatile sig_atomic_t listed;
    char                  path[kUnfinishedPathSize];
};
Unfinished unfinished[kUnfinishedEntries];

// Makes the new file (created with permission 0600) under a fresh name from the template in
// s->temp, which then holds the name made. The descriptor, or -1 with errno set.
int makeListedFile(FileSave *s)
{
    int32_t entry = -1;
    for (int32_t i = 0; i < kUnfinishedEntries && entry < 0 && s->temp.size() < kUnfinishedPathSize; i++)
        if (!__atomic_load_n(&unfinished[i].listed, __ATOMIC_ACQUIRE)) entry = i;
    if (entry < 0) return mkostemp(s->temp.data(), O_CLOEXEC);
    char *name = unfinished[entry].path;
    memcpy(name, s->temp.c_str(), s->temp.size() + 1);
    __atomic_store_n(&unfinished[entry].listed, 1, __ATOMIC_RELEASE);
    const int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        __atomic_store_n(&unfinished[entry].listed, 0, __ATOMIC_RELEASE);
        errno = error;
        return -1;
    }
    s->temp       = name;
    s->unfinished = entry;
    return fd;
}

// Once the new file is renamed or removed (a signal that still removes the name by then finds
// nothing there).
void unlistUnfinished(FileSave *s)
{
    if (s->unfinished >= 0) __atomic_store_n(&unfinished[s->unfinished].listed, 0, __ATOMIC_RELEASE);
    s->unfinished = -1;
}

void releaseHold(FileSave *s)
{
    if (s->holdFd >= 0) close(s->holdFd);
    s->holdFd = -1;
}

bool isNewFileName(const char *entry, const std::string &base) { return fileSaveIsNewFileName(entry, base.c_str()); }

// New files of the target that earlier runs left behind (killed mid-save, a power cut): the
// user's own regular files of the shape, which no save under way holds. Nothing else is
// touched: not a link, not another user's file, not a save of another process running now.
void removeLeftNewFiles(const std::string &target)
{
    const size_t      slash  = target.rfind('/');   // the target is absolute here
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    const std::string base   = target.substr(slash + 1);
    DIR              *d      = opendir(folder.c_str());
    if (!d) return;
    const int dfd = dirfd(d);
    while (const dirent *e = readdir(d)) {
        if (!isNewFileName(e->d_name, base)) continue;
        struct stat named;
        if (fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != geteuid())
            continue;
        const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, still;
        // Held while this lock is: a save that made the file just now waits for it, then sees
        // the file gone and makes another.
        if (fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dfd, e->d_name, &still, AT_SYMLINK_NOFOLLOW) == 0 &&
            still.st_dev == opened.st_dev && still.st_ino == opened.st_ino)
            unlinkat(dfd, e->d_name, 0);
        close(fd);
    }
    closedir(d);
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


// A refusal is said once for each file and reason, however often the file is saved (the
// settings at start-up and again at the quit), and the save is marked told each time, so its
// caller adds no line of its own.
void tellOnce(FileSave *s, int32_t tell, const std::string &shown, const std::string &why, const std::string &line)
{
    static std::mutex             lock;
    static std::set<std::string> &said = *new std::set<std::string>;   // never torn down: any ending may still save
    s->told = true;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!said.insert(shown + '\n' + why).second) return;
    }
    if (tell == FILE_SAVE_TELL_LOG) logPrintf("%s\n", line.c_str());
    else logPrintfStderr("%s\n", line.c_str());
}

// No file stands at the target's name (a folder, a pipe, a socket), which a rename would
// remove or fail on: said with whose it is and what helps. What the player may take away
// (theirs, or anything in a folder of theirs) is to be moved; in a folder where only its
// owner may remove it (sticky, as /tmp), a folder of the player's own is the way.
void tellNoFile(FileSave *s, int32_t tell, const char *path, const struct stat &st)
{
    const uid_t       self = geteuid();
    const std::string kind = fileKindWord(st.st_mode);
    const std::string what =
        st.st_uid == self ? "a " + kind + " of yours" : "user " + std::to_string(st.st_uid) + "'s " + kind;
    const size_t      slash = s->target.rfind('/');
    const std::string folderName = slash ? s->target.substr(0, slash) : "/";
    struct stat       folder;
    const bool        removable = st.st_uid == self || self == 0 ||
                           (stat(folderName.c_str(), &folder) == 0 &&
                            faccessat(AT_FDCWD, folderName.c_str(), W_OK | X_OK, AT_EACCESS) == 0 &&
                            (!(folder.st_mode & S_ISVTX) || folder.st_uid == self));
    const std::string help = removable ? "to have the file written, move the " + kind + " away"
                                       : "to have yours written, start the game in a folder of your own";
    const std::string shown = filePathShown(path);
    tellOnce(s, tell, shown, what,
             shown + " is not written: " + what + " stands at that name. It is left as it is; " + help + ".");
}

}  // namespace

bool fileLinkMayBeFollowed(uint32_t linkOwner, uint32_t folderOwner, uint32_t folderMode, uint32_t follower)
{
    return linkOwner == follower || !fileFolderEveryoneMayWrite(folderMode) || linkOwner == folderOwner;
}

bool fileLinkMayBeFollowedForWriting(uint32_t linkOwner, uint32_t follower)
{
    return linkOwner == follower || linkOwner == 0;
}

// Both rules walk the path alike; `writing` picks the writers' stricter one.
static int resolveLinks(const char *path, std::string *out, FileLinkRefusal *refused, bool writing)
{
    enum { kMaxHops = 40 };
    std::string current = "/";
    if (path[0] != '/') {
        char *cwd = getcwd(nullptr, 0);
        if (!cwd) return errno;
        current = cwd;
        free(cwd);
    }
    std::vector<std::string> rest;
    filePathPutBefore(&rest, path);
    const uid_t follower = geteuid();
    int32_t     hops     = 0;
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            // The folder walked so far is a real one, so its parent is the one ".." names.
            const size_t slash = current.rfind('/');
            current = slash == 0 ? "/" : current.substr(0, slash);
            continue;
        }
        const std::string next = filePathJoined(current, part);
        struct stat       st;
        if (lstat(next.c_str(), &st) != 0) {
            current = next;
            while (!rest.empty()) {
                current += "/" + rest.back();
                rest.pop_back();
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            current = next;
            continue;
        }
        if (++hops > kMaxHops) return ELOOP;
        struct stat folder;
        if (writing ? !fileLinkMayBeFollowedForWriting(st.st_uid, follower)
                    : stat(current.c_str(), &folder) != 0 ||
                          !fileLinkMayBeFollowed(st.st_uid, folder.st_uid, folder.st_mode, follower)) {
            *refused = {next, current, uint32_t(st.st_uid), hops == 1 && rest.empty(), writing};
            return EACCES;
        }
        std::string target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t     n;
        // The size lstat reports may be stale or 0 (some filesystems): grow until it fits.
        while ((n = readlink(next.c_str(), target.data(), target.size())) >= ssize_t(target.size()))
            target.resize(target.size() * 2);
        if (n < 0) return errno;
        if (n == 0) return ENOENT;   // an empty link leads nowhere
        target.resize(size_t(n));
        // A relative link is read from the folder that holds it.
        if (target[0] == '/') current = "/";
        filePathPutBefore(&rest, target);
    }
    *out = current;
    return 0;
}

int fileResolveLinks(const char *path, std::string *out, FileLinkRefusal *refused)
{
    return resolveLinks(path, out, refused, false);
}

int fileResolveLinksForWriting(const char *path, std::string *out, FileLinkRefusal *refused)
{
    return resolveLinks(path, out, refused, true);
}

std::string fileLinkRefusalText(const FileLinkRefusal &r)
{
    const std::string who = "user " + std::to_string(r.owner) + " made in " + r.folder +
                            (r.writing ? ", and files are written only through links of your own or root's"
                                       : ", a folder everyone may write, so it is not followed");
    return r.named ? "it is a link that " + who : "the link " + r.link + " on its way is one that " + who;
}

bool fileSaveIsNewFileName(const char *entry, const char *base)
{
    const size_t markLength = sizeof kNewMark - 1, length = entry ? strlen(entry) : 0;
    if (length < 1 + markLength + kRandomLength) return false;
    const size_t baseLength = length - markLength - kRandomLength;
    if (strncmp(entry + baseLength, kNewMark, markLength) != 0) return false;
    if (base && (strlen(base) != baseLength || strncmp(entry, base, baseLength) != 0)) return false;
    for (const char *c = entry + baseLength + markLength; *c; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))) return false;
    return true;
}

uint32_t fileModeForNew(uint32_t mode)
{
    // Reading the umask means setting it; it is put back at once, and only the main thread
    // makes files.
    const mode_t mask = umask(077);
    umask(mask);
    return mode & ~uint32_t(mask) & 07777;
}

int32_t fileSaveBegin(FileSave *s, const char *path, uint32_t newFileMode, int32_t tell)
{
    *s = FileSave();
    // A run told that it keeps none of the user's files writes none, wherever it is.
    if (userfileNothingKept()) {
        s->error = EPERM;
        s->told  = true;
        return -1;
    }
    if (!path || !path[0]) {
        s->error = ENOENT;
        return -1;
    }
    // The file lands where it was named when the save began, even if the current folder
    // changes before the commit (a recording spans the whole run).
    FileLinkRefusal refused;
    if ((s->error = fileResolveLinksForWriting(path, &s->target, &refused)) != 0) {
        // Said here, where the link is known; the caller says the save failed.
        if (s->error == EACCES) {
            const std::string why = fileLinkRefusalText(refused), shown = filePathShown(path);
            tellOnce(s, tell, shown, why,
                     shown + " is not written: " + why + ". The link and the file it leads to are left as they are; "
                     "to keep this file, remove the link or start the game in a folder of your own.");
        }
        s->target.clear();
        return -1;
    }

    struct stat st;
    mode_t      mode;
    if (stat(s->target.c_str(), &st) == 0) {
        // Another user's file that is not read as the user's own (fileopen.h) is not replaced
        // either: what it holds is theirs, and the user was told it is not taken for theirs.
        const size_t slash = s->target.rfind('/');
        struct stat  folder;
        if (slash != std::string::npos && stat(slash ? s->target.substr(0, slash).c_str() : "/", &folder) == 0) {
            FileReadRefusal theirs{fileReadJudge(FILE_READ_OWN, st, folder), s->target,
                                   slash ? s->target.substr(0, slash) : "/", uint32_t(st.st_uid), true};
            theirs.mode = st.st_mode & S_IFMT;   // their folder, pipe or socket is named for what it is
            if (theirs.kind != FILE_REFUSED_NONE) {
                const std::string why = fileReadRefusalText(theirs), shown = filePathShown(path);
                tellOnce(s, tell, shown, why,
                         shown + " is not written: " + why + ". It is left as it is; to have yours written, start "
                         "the game in a folder of your own.");
                s->error = EACCES;
                return -1;
            }
        }
        if ((s->error = refusalOf(s->target, st)) != 0) {
            if (!S_ISREG(st.st_mode)) tellNoFile(s, tell, path, st);
            return -1;
        }
        mode = st.st_mode & 07777;
    } else {
        mode = mode_t(fileModeForNew(newFileMode));
    }

    removeLeftNewFiles(s->target);
    // Made exclusively under a fresh name in the target's own folder, so the rename stays on
    // one file system and nothing already there (a planted link) is ever opened. It stays
    // locked until it is renamed, so no other save takes it for one left behind.
    int fd = -1;
    for (int32_t tries = 0; tries < 4 && fd < 0; tries++) {
        s->temp = s->target + kNewMark + std::string(kRandomLength, 'X');
        if ((fd = makeListedFile(s)) < 0) {
            s->error = errno;
            s->temp.clear();
            return -1;
        }
        struct stat st;
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink == 0) {
            close(fd);   // removed as left behind before the lock was taken
            fd = -1;
            unlistUnfinished(s);
        }
    }
    if (fd < 0) {
        s->error = EAGAIN;
        s->temp.clear();
        return -1;
    }
    s->opened = true;
    s->mode   = mode;
    s->holdFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (s->holdFd < 0 || !(s->file = fdopen(fd, "wb"))) {
        s->error = errno ? errno : EIO;
        close(fd);
        fileSaveAbort(s);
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
    unlistUnfinished(s);
    releaseHold(s);
}

void fileSaveRemoveUnfinished(void)
{
    for (Unfinished &u : unfinished)
        if (__atomic_load_n(&u.listed, __ATOMIC_ACQUIRE)) unlink(u.path);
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
    unlistUnfinished(s);
    releaseHold(s);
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
    unlistUnfinished(s);
    releaseHold(s);
    syncFolderOf(s->target);
    return 0;
}

int32_t fileWriteWhole(FileSave *s, const char *path, const void *data, size_t size, uint32_t newFileMode,
                       int32_t tell)
{
    if (fileSaveBegin(s, path, newFileMode, tell) != 0) return -1;
    fileSaveWrite(s, data, size);
    return fileSaveCommit(s);
}

int32_t fileWriteReplacing(const char *path, const void *data, size_t size, uint32_t newFileMode, int *error,
                           bool *opened)
{
    FileSave s;
    const int32_t r = fileWriteWhole(&s, path, data, size, newFileMode);
    *error  = s.error;
    *opened = s.opened;
    return r;
}
