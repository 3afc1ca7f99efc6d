// fileopen.cpp: see fileopen.h.
#include "fileopen.h"

#include <algorithm>
#include <atomic>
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

bool sharedFolder(const struct stat &folder) { return fileFolderEveryoneMayWrite(folder.st_mode); }

// The player: the program never changes its effective user, so it is asked once, not at
// every check (fileUserChanged forgets it).
std::atomic<int64_t> self {-1};

uid_t player(void)
{
    int64_t uid = self.load(std::memory_order_relaxed);
    if (uid < 0) self.store(uid = geteuid(), std::memory_order_relaxed);
    return uid_t(uid);
}

bool playersOrRoots(uint32_t owner) { return owner == 0 || owner == player(); }

// The names the walks open, counted so that a test can check what a lookup costs.
std::atomic<int64_t> walkOpens {0};

int opened(int fd)
{
    walkOpens.fetch_add(1, std::memory_order_relaxed);
    return fd;
}


// The folder being walked: its descriptor and its name, from the root or (not starting with
// '/') from the current folder, named only when a name is wanted: most walks want none.
struct Place {
    int         fd = -1;
    std::string name;
    bool        borrowed = false;   // a kept folder's (or AT_FDCWD), not this walk's to close
    bool        known    = false;   // st holds the folder's status
    struct stat st {};
    ~Place()
    {
        if (fd >= 0 && !borrowed) close(fd);
    }
    void take(int newFd, const std::string &newName, const struct stat *seen = nullptr)
    {
        if (fd >= 0 && !borrowed) close(fd);
        fd       = newFd;
        name     = newName;
        borrowed = false;
        known    = seen != nullptr;
        if (seen) st = *seen;
    }
    // The folder's status, looked at once.
    int status(struct stat *out)
    {
        if (!known) {
            if (fstatat(fd, "", &st, AT_EMPTY_PATH) != 0) return -1;
            known = true;
        }
        *out = st;
        return 0;
    }
};

int refuse(FileReadRefusal *refused, int32_t kind, const std::string &entry, const std::string &folder, uint32_t owner,
           bool named, uint32_t mode = 0)
{
    *refused = {kind, filePathShown(entry), filePathShown(folder), owner, named, mode & S_IFMT};
    errno    = EACCES;
    return -1;
}

}  // namespace

int32_t filePathPutBefore(std::vector<std::string> *rest, const std::string &path)
{
    // The last part first, so that the first is at the back.
    int32_t count = 0;
    for (size_t end = path.size(); end > 0;) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t from  = slash == std::string::npos ? 0 : slash + 1;
        if (end > from) {
            rest->emplace_back(path, from, end - from);
            count++;
        }
        if (slash == std::string::npos) break;
        end = slash;
    }
    return count;
}

std::string filePathJoined(const std::string &folder, const std::string &name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string filePathShown(const std::string &path)
{
    if (!path.empty() && path[0] == '/') return path;
    char *here = getcwd(nullptr, 0);
    if (!here) return path;
    const std::string folder = here;
    free(here);
    size_t from = 0;
    while (path.compare(from, 2, "./") == 0) from += 2;
    const std::string rest = path.substr(from);
    return rest.empty() || rest == "." ? folder : filePathJoined(folder, rest);
}

bool fileFolderEveryoneMayWrite(uint32_t mode)
{
    // What another user put there may lead anywhere and hold anything. The sticky bit (as on
    // /tmp) only keeps them from removing the player's entries; without it anyone may also
    // remove and replace those, which makes what stands there even less the player's.
    return (mode & S_IWOTH) != 0;
}

int32_t fileReadJudge(int32_t rule, const struct stat &st, const struct stat &folder)
{
    if (playersOrRoots(st.st_uid)) return FILE_REFUSED_NONE;
    const bool link = S_ISLNK(st.st_mode);
    // In a folder everyone may write, whatever another user put there is passed over, whatever
    // it is: their folder, pipe or socket at a data name must not stop a search either.
    if (sharedFolder(folder)) return link ? FILE_REFUSED_LINK : FILE_REFUSED_SHARED;
    if (rule != FILE_READ_OWN || !(S_ISREG(st.st_mode) || link)) return FILE_REFUSED_NONE;
    // Another user's file (or link) is taken as the player's only where nobody but that user
    // and root could have put it: a game folder another user installed.
    const bool onlyTheirs =
        (folder.st_uid == st.st_uid || folder.st_uid == 0) && !(folder.st_mode & (S_IWGRP | S_IWOTH));
    return onlyTheirs ? FILE_REFUSED_NONE : link ? FILE_REFUSED_LINK_NOT_OWN : FILE_REFUSED_NOT_OWN;
}

namespace {

int failWith(int fd, int error)
{
    if (fd >= 0) close(fd);
    errno = error;
    return -1;
}

// A walk from a folder down the parts still to go (the next one at the back of rest). The
// first `unjudged` of them lead to the folder the player chose: a folder among them is entered
// whoever's it is; a link among them stands for its target's parts.
struct Walk {
    Place                    here;
    std::vector<std::string> rest;
    int32_t                  unjudged = 0;
    int64_t                  maker = FILE_NO_LINK_MAKER;   // another user's link followed on the way
    std::string              makerLink;                    // the first such link (or their script)
    uint32_t                 makerOwner = 0;
    bool                     makerNamed = false;           // that link is the path's own name
    bool                     makerScript = false;          // makerLink is a script of theirs, not a link
    std::string              blocked;   // the first folder on the way after it that its maker could not search
    bool                       keepWay = false;   // a folder to keep: the way to it is kept with it
    std::vector<FileWayFolder> way;               // the folders from the root to here
};

// Another user's link followed (or their script that names the path): from here on only what
// they could read themselves is read.
void noteMaker(Walk *w, int64_t uid, const std::string &by, bool named, bool script)
{
    if (uid == FILE_NO_LINK_MAKER || (uid >= 0 && playersOrRoots(uint32_t(uid)))) return;
    if (w->maker == FILE_NO_LINK_MAKER) {
        w->maker       = uid;
        w->makerLink   = by;
        w->makerOwner  = uid >= 0 ? uint32_t(uid) : 0;
        w->makerNamed  = named;
        w->makerScript = script;
    } else if (w->maker != uid) {
        w->maker = FILE_LINK_MAKERS;
    }
}

void noteLinkMaker(Walk *w, uint32_t owner, const std::string &link, bool named)
{
    noteMaker(w, owner, link, named, false);
}

void noteStartMaker(Walk *w, const FileMaker *maker)
{
    if (maker) noteMaker(w, maker->uid, maker->script, false, true);
}

// Whether what the walk ends at is beyond what the maker of a link (or script) on the way could
// read: anything but their own, or root's that everyone may read (a folder: read and search).
bool makerRefuses(const Walk &w, const struct stat &st)
{
    if (w.maker == FILE_NO_LINK_MAKER) return false;
    if (st.st_uid == 0) {
        const mode_t everyone = S_ISDIR(st.st_mode) ? S_IROTH | S_IXOTH : S_IROTH;
        return (st.st_mode & everyone) != everyone;
    }
    return w.maker == FILE_LINK_MAKERS || int64_t(st.st_uid) != w.maker;
}

// Whether the maker could go through the folder (on the way, not the end): one everyone may
// search, or their own they may search. Their groups are not looked up: a folder only a group
// may search is taken as one they could not.
bool makerPasses(const Walk &w, uint32_t owner, uint32_t mode)
{
    if (w.maker == FILE_NO_LINK_MAKER || (mode & S_IXOTH)) return true;
    return w.maker >= 0 && int64_t(owner) == w.maker && (mode & S_IXUSR);
}

bool makerPasses(const Walk &w, const struct stat &folder) { return makerPasses(w, folder.st_uid, folder.st_mode); }

// The root, where a walk from it starts.
bool rootWay(int root, std::vector<FileWayFolder> *way)
{
    struct stat st;
    if (fstat(root, &st) != 0) return false;
    *way = {{"/", st.st_uid, st.st_mode}};
    return true;
}

// The current folder and those above it, from the root down: where a relative walk starts.
bool currentWay(std::vector<FileWayFolder> *way)
{
    std::string name = filePathShown(".");
    int         fd   = opened(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        failWith(fd, errno);
        return false;
    }
    std::vector<FileWayFolder> up;
    for (;;) {
        up.push_back({name, st.st_uid, st.st_mode});
        const int   parent = opened(openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above;
        close(fd);
        if (parent < 0 || fstat(parent, &above) != 0) {
            failWith(parent, errno);
            return false;
        }
        fd = parent;
        if (above.st_dev == st.st_dev && above.st_ino == st.st_ino) break;   // the root is its own parent
        st                 = above;
        const size_t slash = name.rfind('/');
        name               = slash == 0 || slash == std::string::npos ? "/" : name.substr(0, slash);
    }
    close(fd);
    way->assign(up.rbegin(), up.rend());
    return true;
}

// Another user's script reads only below folders they could search: where its walk starts and
// every folder above it, as any folder on the way. The first they could not is named.
void judgeStart(Walk *w, const std::vector<FileWayFolder> &way)
{
    if (w->maker == FILE_NO_LINK_MAKER || !w->blocked.empty()) return;
    for (const FileWayFolder &f : way)
        if (!makerPasses(*w, f.owner, f.mode)) {
            w->blocked = f.name;
            return;
        }
}

int refuseTarget(const Walk &w, FileReadRefusal *refused, const struct stat &st, const std::string &through = "")
{
    const std::string link   = filePathShown(w.makerLink);
    const size_t      slash  = link.rfind('/');
    const std::string folder = slash == 0 ? "/" : slash == std::string::npos ? "" : link.substr(0, slash);
    refuse(refused, FILE_REFUSED_LINK_TARGET, link, folder, w.makerOwner, w.makerNamed, st.st_mode);
    refused->target  = st.st_uid;
    refused->through = through.empty() ? "" : filePathShown(through);
    if (w.makerScript) {
        // A script is named as the console found it (a member of a group file has no folder).
        refused->entry  = w.makerLink;
        refused->folder = "";
        refused->script = true;
    }
    return -1;
}

// Walks to the end; the descriptor of a regular file or a folder, as fileOpenBelow says. With
// wantFolder, the end must be a folder, opened to look names up in (O_PATH).
int walk(Walk &w, int32_t rule, struct stat *st, FileReadRefusal *refused, bool wantFolder)
{
    int32_t hops = 0;
    while (!w.rest.empty()) {
        const std::string part = std::move(w.rest.back());
        w.rest.pop_back();
        const bool last   = w.rest.empty();
        const bool judged = w.unjudged <= 0;
        if (!judged) w.unjudged--;
        if (part == "." || part == "..") {
            if (part == "..") {
                // The folder walked so far is a real one, so its parent is the one ".." names.
                w.here.name        = filePathShown(w.here.name);
                const size_t slash = w.here.name.rfind('/');
                const int    up    = opened(openat(w.here.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (up < 0) return -1;
                if (w.keepWay && w.way.size() > 1) w.way.pop_back();
                w.here.take(up, slash == 0 || slash == std::string::npos ? "/" : w.here.name.substr(0, slash));
            }
            continue;   // a path that ends here names the folder, opened below
        }
        // The entry's name, made only where it is said or kept: most parts need none.
        const auto entry = [&w, &part] { return w.here.name.empty() ? part : filePathJoined(w.here.name, part); };
        int               fd;
        if (last && !wantFolder) {
            fd = opened(openat(w.here.fd, part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (fd >= 0) {
                struct stat folder;
                if (fstat(fd, st) != 0 || w.here.status(&folder) != 0) return failWith(fd, errno);
                // A file is asked for: another user's folder there is passed over as their file
                // would be (a folder to keep, as the player named it, is opened as wanted).
                const int32_t kind = fileReadJudge(rule, *st, folder);
                if (kind != FILE_REFUSED_NONE) {
                    close(fd);
                    refuse(refused, kind, entry(), w.here.name, st->st_uid, true, st->st_mode);
                    return -1;
                }
                if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) return failWith(fd, EINVAL);
                // A folder at the end of their link is judged as a file is: not listed otherwise.
                const bool beyond = makerRefuses(w, *st);
                if (beyond || !w.blocked.empty()) {
                    close(fd);
                    return refuseTarget(w, refused, *st, beyond ? "" : w.blocked);
                }
                // Reads wait as usual from here on (no other status flag was asked for).
                fcntl(fd, F_SETFL, O_RDONLY | O_NOFOLLOW | O_NOCTTY);
                return fd;
            }
            if (errno == ENOENT || errno == ENOTDIR) return -1;
            if (errno != ELOOP) {
                // Something that cannot be opened (a socket): another user's in a folder
                // everyone may write is passed over as their file is.
                const int   error = errno;
                struct stat seen, folder;
                if (fstatat(w.here.fd, part.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && w.here.status(&folder) == 0 &&
                    !S_ISLNK(seen.st_mode)) {
                    if (const int32_t kind = fileReadJudge(rule, seen, folder)) {
                        refuse(refused, kind, entry(), w.here.name, seen.st_uid, true, seen.st_mode);
                        return -1;
                    }
                }
                errno = error;
                return -1;
            }
        }
        // A folder on the way, or a link: looked at without following it, then used as seen.
        fd = opened(openat(w.here.fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (fd < 0) return -1;
        struct stat seen;
        if (fstat(fd, &seen) != 0) return failWith(fd, errno);
        if (S_ISDIR(seen.st_mode)) {
            // Below the chosen folder, another user's folder is judged as their file would be.
            if (judged && !playersOrRoots(seen.st_uid)) {
                struct stat folder;
                if (w.here.status(&folder) != 0) return failWith(fd, errno);
                if (sharedFolder(folder)) {
                    close(fd);
                    // Not entered, whether a file below it was asked for or the folder itself.
                    refuse(refused, last && !wantFolder ? FILE_REFUSED_SHARED : FILE_REFUSED_FOLDER, entry(), w.here.name,
                           seen.st_uid, last, S_IFDIR);
                    return -1;
                }
            }
            // Another user's link (or script) leads only where they could go themselves: judged
            // at the end, so that a file of the player's there is said to be one.
            if (!last && w.blocked.empty() && !makerPasses(w, seen)) w.blocked = entry();
            if (w.keepWay) w.way.push_back({entry(), seen.st_uid, seen.st_mode});
            w.here.take(fd, entry(), &seen);
            continue;
        }
        if (!S_ISLNK(seen.st_mode)) {
            if (last && wantFolder) {
                struct stat folder;
                if (w.here.status(&folder) == 0 && judged)
                    if (const int32_t kind = fileReadJudge(rule, seen, folder)) {
                        close(fd);
                        refuse(refused, kind, entry(), w.here.name, seen.st_uid, true, seen.st_mode);
                        return -1;
                    }
                return failWith(fd, ENOTDIR);
            }
            close(fd);
            // Changed since the open above: looked at again, as long as links are counted.
            if (last && ++hops <= kMaxHops) {
                w.rest.push_back(part);
                continue;
            }
            errno = last ? ELOOP : ENOTDIR;
            return -1;
        }
        struct stat folder;
        if (++hops > kMaxHops || w.here.status(&folder) != 0) {
            const int error = hops > kMaxHops ? ELOOP : errno;
            return failWith(fd, error);
        }
        if (const int32_t kind = fileReadJudge(rule, seen, folder)) {
            close(fd);
            refuse(refused, kind, entry(), w.here.name, seen.st_uid, hops == 1 && last, S_IFLNK);
            return -1;
        }
        noteLinkMaker(&w, seen.st_uid, entry(), hops == 1 && last);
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
            const int root = opened(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (root < 0) return -1;
            w.here.take(root, "/");
            if (w.keepWay && !rootWay(root, &w.way)) return -1;
        }
        const int32_t parts = filePathPutBefore(&w.rest, target);
        if (!judged) w.unjudged += parts;
    }
    // The path named a folder ("." or ".." last, the root, a link to one of them, or the end
    // of a walk to a folder to keep).
    const int fd = !wantFolder             ? opened(openat(w.here.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
                   : w.here.fd == AT_FDCWD ? opened(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC))
                                           : fcntl(w.here.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0) return failWith(fd, errno);
    // Another user's link leads only into their own or root's folders, as to their files: what
    // a folder of the player's holds is not listed or looked up through their link.
    const bool beyond = makerRefuses(w, *st);
    if (beyond || !w.blocked.empty()) {
        close(fd);
        return refuseTarget(w, refused, *st, beyond ? "" : w.blocked);
    }
    return fd;
}

// A walk that starts at the root or the current folder, for a path the first `chosen`
// characters of which name the folder the player chose.
bool startWalk(Walk *w, const char *path, size_t chosen, const FileMaker *maker = nullptr)
{
    if (path[0] == '/') {
        w->here.take(opened(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), "/");
    } else {
        // The current folder, as it is when each part is opened; named only when a name is wanted.
        w->here.fd       = AT_FDCWD;
        w->here.borrowed = true;
    }
    if (w->here.fd < 0 && w->here.fd != AT_FDCWD) return false;
    noteStartMaker(w, maker);
    // Where it starts is judged for another user's script as the folders after it are.
    if (w->keepWay || w->maker != FILE_NO_LINK_MAKER) {
        std::vector<FileWayFolder> start;
        if (!(path[0] == '/' ? rootWay(w->here.fd, &start) : currentWay(&start))) return false;
        judgeStart(w, start);
        if (w->keepWay) w->way = std::move(start);
    }
    filePathPutBefore(&w->rest, path);
    std::vector<std::string> chosenParts;
    w->unjudged = filePathPutBefore(&chosenParts, std::string(path, std::min(chosen, strlen(path))));
    return true;
}

}  // namespace

int64_t fileWalkOpens(void) { return walkOpens.load(std::memory_order_relaxed); }

void fileUserChanged(void) { self.store(-1, std::memory_order_relaxed); }

int fileOpenChecked(const char *path, int32_t rule, struct stat *st, FileReadRefusal *refused)
{
    return fileOpenBelow(path, path ? strlen(path) : 0, rule, st, refused);
}

int fileOpenBelow(const char *path, size_t chosen, int32_t rule, struct stat *st, FileReadRefusal *refused,
                  const FileMaker *maker)
{
    *refused = FileReadRefusal();
    if (!path || !path[0]) {
        errno = ENOENT;
        return -1;
    }
    Walk w;
    if (!startWalk(&w, path, chosen, maker)) return -1;
    return walk(w, rule, st, refused, false);
}

int fileOpenIn(const FileFolder &folder, const char *relative, int32_t rule, struct stat *st, FileReadRefusal *refused,
               const FileMaker *maker)
{
    *refused = FileReadRefusal();
    if (!relative || folder.fd < 0) {
        errno = ENOENT;
        return -1;
    }
    // An outright path leaves the folder, and the maker it was kept with stays with it.
    if (relative[0] == '/') {
        FileMaker both = maker ? *maker : FileMaker();
        if (folder.linkMaker != FILE_NO_LINK_MAKER) both = fileMakerJoined({folder.linkMaker, folder.link}, both.uid, both.script);
        return fileOpenBelow(relative, 0, rule, st, refused, &both);
    }
    Walk w;
    w.here.fd       = folder.fd;
    w.here.borrowed = true;
    w.here.name     = folder.name;
    noteMaker(&w, folder.linkMaker, folder.link, false, folder.script);
    if (folder.linkMaker != FILE_NO_LINK_MAKER) w.makerOwner = folder.linkOwner;   // kept past several makers
    noteStartMaker(&w, maker);
    // Their script looks names up here only if they could: the way to the folder is judged.
    if (maker) judgeStart(&w, folder.closed);
    if (w.here.fd < 0) return -1;
    filePathPutBefore(&w.rest, relative);
    return walk(w, rule, st, refused, false);
}

int fileFolderOpen(const char *path, size_t chosen, int32_t rule, FileFolder *out, FileReadRefusal *refused,
                   const FileMaker *maker)
{
    *refused = FileReadRefusal();
    if (!path || !path[0]) return ENOENT;
    Walk w;
    w.keepWay = true;
    if (!startWalk(&w, path, chosen, maker)) return errno;
    struct stat st;
    const int   fd = walk(w, rule, &st, refused, true);
    if (fd < 0) return errno;
    out->fd        = fd;
    out->name      = filePathShown(w.here.name);
    out->linkMaker = w.maker;
    out->link      = w.makerScript ? w.makerLink : filePathShown(w.makerLink);
    out->linkOwner = w.makerOwner;
    out->script    = w.makerScript;
    out->closed.clear();
    for (const FileWayFolder &f : w.way)
        if (!(f.mode & S_IXOTH)) out->closed.push_back({filePathShown(f.name), f.owner, f.mode});
    return 0;
}

FileMaker fileMakerJoined(const FileMaker &outer, int64_t uid, const std::string &script)
{
    if (uid == FILE_NO_LINK_MAKER || (uid >= 0 && playersOrRoots(uint32_t(uid))) || uid == outer.uid) return outer;
    if (outer.uid == FILE_NO_LINK_MAKER) return {uid, script};
    return {FILE_LINK_MAKERS, outer.script};
}

void fileFolderClose(FileFolder *folder)
{
    if (folder->fd >= 0) close(folder->fd);
    folder->fd = -1;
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

const char *fileKindWord(uint32_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return "folder";
    case S_IFLNK: return "link";
    case S_IFIFO: return "pipe";
    case S_IFSOCK: return "socket";
    case S_IFCHR:
    case S_IFBLK: return "device";
    default: return "file";
    }
}

std::string fileReadRefusalText(const FileReadRefusal &r)
{
    const std::string user = "user " + std::to_string(r.owner);
    switch (r.kind) {
    case FILE_REFUSED_LINK_TARGET: {
        // Several users' links (or scripts) on the way leave root's files alone.
        const std::string maker = r.owner ? user : "other users";
        const std::string how   = r.script  ? "it is named by " + r.entry + ", a script " + maker + " wrote"
                                  : r.named ? "it is a link that " + maker + " made in " + r.folder
                                            : "it is reached through " + r.entry + ", a link that " + maker + " made";
        const std::string whose = r.target == 0           ? "root's that not everyone may read"
                                  : r.target == player()  ? "yours"
                                                          : "user " + std::to_string(r.target) + "'s";
        const std::string leads = !r.through.empty() ? ", and its way goes through " + r.through + ", a folder " +
                                                           (r.owner ? user : "they") + " could not search"
                                                     : ", and leads to a " + std::string(fileKindWord(r.mode)) + " of " + whose;
        return how + leads + ": another user's " + (r.script ? "script reads" : "link is followed to") +
               " only what that user could read, their own files and root's that everyone may read";
    }
    case FILE_REFUSED_LINK:
    case FILE_REFUSED_LINK_NOT_OWN: {
        const std::string where = r.kind == FILE_REFUSED_LINK ? ", a folder everyone may write"
                                                              : ", a folder others than " + user + " can write too";
        const std::string who   = user + " made in " + r.folder + where + ", so it is not followed";
        return r.named ? "it is a link that " + who : "the link " + r.entry + " on its way is one that " + who;
    }
    case FILE_REFUSED_SHARED:
        return "it is " + user + "'s " + fileKindWord(r.mode) + " in " + r.folder +
               ", a folder everyone may write, where anyone could have put it";
    case FILE_REFUSED_FOLDER:
        if (r.named)
            return "it is " + user + "'s folder in " + r.folder +
                   ", a folder everyone may write, where anyone could have put it, so nothing in it is read";
        return "the folder " + r.entry + " on its way is " + user + "'s, in " + r.folder +
               ", a folder everyone may write, where anyone could have put it, so nothing in it is read";
    case FILE_REFUSED_NOT_OWN:
        return "it is " + user + "'s file in " + r.folder + ", a folder others than " + user +
               " can write too, so it is not taken for yours";
    default: return "it is not a file of yours";
    }
}

namespace {

// Whether the player could copy the entry: read a file, or read and go through a folder. Asked
// only for the advice's words, as the entry stands when it is said.
bool playerMayCopy(const std::string &entry, bool folder)
{
    const int need = folder ? R_OK | X_OK : R_OK;
    return faccessat(AT_FDCWD, entry.c_str(), need, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 || errno != EACCES;
}

// Where a copy of a file not read would be read this run: as the player knows the folder,
// and as the walk names it (a refused file's folder), "" for none.
std::string copyFolderShown, copyFolderReal;

// What was said about files not read, whether one by one or among a folder's many.
std::mutex &saidLock = *new std::mutex;        // never torn down: any ending may still say
SayLimit   &saidRefusals = *new SayLimit;

std::string refusalKey(const char *path, const FileReadRefusal &refused, const std::string &why)
{
    // A folder not entered is said once, for the folder itself or the first file asked for below it.
    // So is a link on the way: once for the link, not for each file asked for through it; and
    // another user's link that leads where they could not read, whatever is asked through it.
    // A script of theirs names many files: each is said.
    const bool target   = refused.kind == FILE_REFUSED_LINK_TARGET;
    const bool onTheWay = refused.kind == FILE_REFUSED_FOLDER || (target && !refused.script) ||
                          (!refused.named && !target && refused.kind != FILE_REFUSED_NONE &&
                           refused.kind != FILE_REFUSED_SHARED && refused.kind != FILE_REFUSED_NOT_OWN);
    return onTheWay ? "\n" + refused.entry : std::string(path ? path : "") + '\n' + why;
}

bool isLink(const FileReadRefusal &r) { return r.kind == FILE_REFUSED_LINK || r.kind == FILE_REFUSED_LINK_NOT_OWN; }

// A pipe, a socket or a device holds no file: a copy of it would fail or wait forever. Nor
// does a folder where a file is looked for: a copy of it would stand at the file's name.
bool holdsNoFile(const FileReadRefusal &r)
{
    return !isLink(r) && r.kind != FILE_REFUSED_FOLDER && r.mode && !S_ISREG(r.mode);
}

// Whether the advice's copy already stands where the game looks, the player's own, and so is
// what the game reads: the refusal then tells the player nothing they need. A copy that could
// not be made (a folder cp left empty) is none.
bool copyStands(const FileReadRefusal &r)
{
    const bool copied = r.kind == FILE_REFUSED_SHARED || r.kind == FILE_REFUSED_NOT_OWN || r.kind == FILE_REFUSED_FOLDER ||
                        isLink(r);
    if (!copied || holdsNoFile(r) || copyFolderReal.empty() || r.folder == copyFolderReal) return false;
    const size_t slash = r.entry.rfind('/');
    const std::string name = slash == std::string::npos ? r.entry : r.entry.substr(slash + 1);
    struct stat       st;
    if (name.empty() || lstat(filePathJoined(copyFolderReal, name).c_str(), &st) != 0 || st.st_uid != player())
        return false;
    if (!S_ISLNK(st.st_mode) && S_ISDIR(st.st_mode) != (r.kind == FILE_REFUSED_FOLDER)) return false;
    if (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return false;
    return isLink(r) || playerMayCopy(r.entry, r.kind == FILE_REFUSED_FOLDER);
}

}  // namespace

std::string fileReadRefusalAdvice(const FileReadRefusal &r)
{
    if (r.kind == FILE_REFUSED_LINK_TARGET)
        return std::string(r.script ? "The script" : "The link") + " and the " + fileKindWord(r.mode) + " are left as they are.";
    const bool link = isLink(r);
    if (holdsNoFile(r)) return std::string("It is passed over: a ") + fileKindWord(r.mode) + " is no file to copy.";
    const bool folder = r.kind == FILE_REFUSED_FOLDER;
    // What the player may not read cannot be copied either: only its owner can give a copy.
    if (!link && !playerMayCopy(r.entry, folder))
        return "You may not read it, so no copy can be made of it: ask user " + std::to_string(r.owner) + " for one.";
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

void fileReadSayRefusal(const char *path, const FileReadRefusal &refused, const char *consequence, const char *advice)
{
    // A copy the player made as the advice said is read in its place: not said at every start.
    if (!advice && copyStands(refused)) return;
    const std::string why = fileReadRefusalText(refused);
    {
        std::lock_guard<std::mutex> hold(saidLock);
        if (!sayLimitOnce(&saidRefusals, refusalKey(path, refused, why))) return;
    }
    const std::string then = consequence && consequence[0] ? std::string(" ") + consequence : "";
    logPrintfStderr("%s is not read: %s.%s %s\n", path ? path : "", why.c_str(), then.c_str(),
                    advice ? advice : fileReadRefusalAdvice(refused).c_str());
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
    // Looked at only for the few said in full: thousands of them cost a listing no more.
    if (copyStands(refused)) return;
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
