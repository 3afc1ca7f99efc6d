// keptfiles.cpp: see keptfiles.h. Carrying over copies each file into the profile through the
// safe writer (so a link there is written through and a crash leaves whole files) and only
// then removes it from the kept folder; a file found in both places with the same bytes is
// simply dropped, so a carry cut short by a crash is finished by the next start. A run that
// uses the kept folder holds a shared lock on it for its whole run; a carry takes it alone or
// not at all, so no start empties or removes a folder another running start is using.
#include "keptfiles.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bindscript.h"
#include "config.h"
#include "fileopen.h"
#include "filesave.h"
#include "input.h"
#include "log.h"
#include "openread.h"
#include "saveslots.h"

namespace {

// Settings and the cache: the newer copy is the user's latest word. Saves: each holds games,
// so an older copy is kept aside when it holds a game the newer lacks. Anything else
// (screenshots, a damaged settings file kept aside) is a file of its own: never replaced.
enum class Kind { Settings, Save, Other };

Kind kindOf(const std::string &name)
{
    if (name == configFileName || name == bindingsScriptName || name == "grpfiles.cache") return Kind::Settings;
    if (name == kSlotFileName) return Kind::Save;
    if (name.size() == 9 && name.compare(0, 4, "save") == 0 && isdigit(uint8_t(name[4])) &&
        name.compare(5, 4, ".gam") == 0)
        return Kind::Save;
    return Kind::Other;
}

// The kept folder this run has taken: held with a shared lock until the process ends.
int usedFd = -1;

// Whether the open folder is still the one at the path (a carry may have removed it, and a
// start may have made another since).
bool sameFolder(int fd, const std::string &path)
{
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode) &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Takes the kept folder shared. Only a carry holds it alone, and a carry takes a moment, but a
// start that was stopped (or is stuck) in the middle of one must not hold every later start:
// the wait is said, once, and ends once the carry has moved no file for the bound, or at once
// when a quit is asked for. A carry that goes on, however slowly (a busy machine, many files),
// is waited for: a start that went on without it would use the folder it is about to remove.
// 0 when taken (or on a file system without locks, where it is used all the same);
// EWOULDBLOCK when the wait ended without it.
int lockShared(int fd, const std::string &kept)
{
    using Clock = std::chrono::steady_clock;
    auto        until = Clock::now() + std::chrono::seconds(kKeptFolderCarryWaitSeconds);
    struct stat seen {};
    fstat(fd, &seen);
    for (int32_t round = 0;; round++) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) return 0;
        if (round == 0)
            logPrintfStderr("Another start of the game is carrying the files kept in %s into the profile folder: "
                            "waiting for it while it moves files, and at most %d seconds after it last moved one (if "
                            "that start is stopped, let it go on or end it).\n",
                            kept.c_str(), int32_t(kKeptFolderCarryWaitSeconds));
        // Each file the carry moves out changes the folder: the bound counts from the last one.
        struct stat now {};
        if (fstat(fd, &now) == 0 && (now.st_ctim.tv_sec != seen.st_ctim.tv_sec || now.st_ctim.tv_nsec != seen.st_ctim.tv_nsec ||
                                     now.st_nlink != seen.st_nlink || now.st_size != seen.st_size)) {
            seen  = now;
            until = Clock::now() + std::chrono::seconds(kKeptFolderCarryWaitSeconds);
        }
        // The quit signal's flag, read on each round: the signal wakes the pause.
        if (__atomic_load_n(&quitRequested, __ATOMIC_RELAXED) || Clock::now() >= until) {
            errno = EWOULDBLOCK;
            return EWOULDBLOCK;
        }
        usleep(20000);
    }
}

int openFolder(const std::string &path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

std::string whoseKind(const struct stat &st)
{
    return std::string(st.st_uid == geteuid() ? "a " : "another user's ") + fileKindWord(st.st_mode);
}

// A line stays readable (and within one log line) however many files there are: past the
// budget the rest is counted, the entries that say where a copy went coming first.
constexpr size_t kListBudget = 1200;

enum Note { kCarried, kNoted, kKeptAside };   // what an entry of the line says beyond its name

std::string summarised(std::vector<std::pair<std::string, Note>> notes, const char *what)
{
    std::string whole;
    for (size_t i = 0; i < notes.size(); i++) whole += (i == 0 ? "" : ", ") + notes[i].first;
    if (whole.size() <= kListBudget) return whole;
    std::stable_partition(notes.begin(), notes.end(), [](const auto &n) { return n.second != kCarried; });
    std::string s;
    size_t      shown = 0, asideLeft = 0;
    for (; shown < notes.size() && s.size() + notes[shown].first.size() < kListBudget; shown++)
        s += (shown == 0 ? "" : ", ") + notes[shown].first;
    for (size_t i = shown; i < notes.size(); i++) asideLeft += notes[i].second == kKeptAside;
    s += ", and " + std::to_string(notes.size() - shown) + " more " + what;
    if (asideLeft) s += " (" + std::to_string(asideLeft) + " of them kept beside the profile's own under another name)";
    return s;
}

bool newer(const struct stat &a, const struct stat &b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// Whether the older copy of a save holds a game the newer one does not. Map snapshots hold
// one game each.
bool holdsOtherGames(const std::string &name, const std::string &older, const std::string &newerCopy)
{
    return name != kSlotFileName || SlotFileHoldsGameMissingFrom(older, newerCopy);
}

// A name beside `name` in the folder that nothing has: "savgamea-1.sav", "-2"... "" when the
// first 999 are all taken.
std::string freeNameBeside(const std::string &folder, const std::string &name)
{
    const size_t      dot  = name.rfind('.');
    const bool        ext  = dot != std::string::npos && dot > 0;
    const std::string stem = ext ? name.substr(0, dot) : name, tail = ext ? name.substr(dot) : "";
    for (int32_t n = 1; n < 1000; n++) {
        const std::string candidate = stem + "-" + std::to_string(n) + tail;
        struct stat st;
        if (lstat((folder + "/" + candidate).c_str(), &st) != 0 && errno == ENOENT) return candidate;
    }
    return "";
}

// Whether the safe writer would replace the file (a file made read-only is left as it is).
bool replaceable(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) &&
           faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

struct Carry {
    std::string kept, profile;
    std::string problem;   // the file that stopped the carry, and why
    int         error = 0;

    bool fail(const std::string &what, int e)
    {
        error   = e ? e : EIO;
        problem = what + ": " + strerror(error);
        return false;
    }
    bool put(const std::string &name, const std::string &bytes, uint32_t mode)
    {
        int  e      = 0;
        bool opened = false;
        if (fileWriteReplacing((profile + "/" + name).c_str(), bytes.data(), bytes.size(), mode, &e, &opened) == 0)
            return true;
        return fail(profile + "/" + name + " could not be written", e);
    }
    bool putAside(const std::string &name, const std::string &bytes, uint32_t mode, std::string *aside)
    {
        *aside = freeNameBeside(profile, name);
        if (aside->empty()) return fail("no free name for a copy of " + name + " in " + profile, EEXIST);
        return put(*aside, bytes, mode);
    }
    bool drop(const std::string &name)
    {
        if (unlink((kept + "/" + name).c_str()) == 0 || errno == ENOENT) return true;
        return fail(kept + "/" + name + " could not be removed", errno);
    }

    // Everything the kept folder holds, with the folder taken alone: 0 when all of it is
    // carried (what is no file of the user's is named in *said and stays).
    int all(std::string *said, std::string *stopped)
    {
        DIR *dir = opendir(kept.c_str());
        if (!dir) {
            const int e = errno ? errno : EIO;
            *stopped    = kept + " could not be read: " + strerror(e);
            return e;
        }
        std::vector<std::string> names, left;
        while (const dirent *e = readdir(dir)) {
            const std::string name = e->d_name, path = kept + "/" + name;
            struct stat       fs;
            if (name == "." || name == ".." || lstat(path.c_str(), &fs) != 0) continue;
            if (S_ISREG(fs.st_mode) && fs.st_uid == geteuid() && fileSaveIsNewFileName(name.c_str(), nullptr)) {
                // The new file of a save that never finished (the folder is this start's
                // alone, so no save is under way): its target holds what was kept.
                if (unlink(path.c_str()) != 0 && errno != ENOENT)
                    left.push_back(name + " (left by a save that never finished, which could not be removed: " +
                                   strerror(errno) + ")");
            } else if (S_ISREG(fs.st_mode)) {
                names.push_back(name);
            } else {
                left.push_back(name + " (" + whoseKind(fs) + ")");
            }
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        std::sort(left.begin(), left.end());
        std::vector<std::pair<std::string, Note>> notes;   // what became of each
        for (const std::string &name : names) {
            std::string note;
            if (!one(name, &note)) {
                *stopped = problem;
                break;
            }
            const bool aside = note.find("(as ") != std::string::npos || note.find("kept as ") != std::string::npos;
            notes.emplace_back(note, aside ? kKeptAside : note != name ? kNoted : kCarried);
        }
        if (!notes.empty())
            *said = "The files kept in " + kept + " while the profile folder could not be used are carried over into " +
                    profile + ": " + summarised(notes, "files") + ".\n";
        if (!left.empty() && !error) {
            std::vector<std::pair<std::string, Note>> rest;
            for (const std::string &l : left) rest.emplace_back(l, kNoted);
            const bool single = left.size() == 1;
            *said += kept + " still holds " + summarised(rest, "entries") + ", which " + (single ? "is" : "are") +
                     " not carried over into " + profile + ": the folder stays until " +
                     (single ? "it is" : "they are") + " moved out of it.\n";
        }
        return error;
    }

    // One file of the kept folder into the profile; *note says what became of it.
    bool one(const std::string &name, std::string *note)
    {
        const std::string from = kept + "/" + name, to = profile + "/" + name;
        std::string       mine, theirs;
        struct stat       ms, ts;
        if (stat(from.c_str(), &ms) != 0) return fail(from + " could not be read", errno);
        if (const int e = readWholeFile(from.c_str(), &mine)) return fail(from + " could not be read", e);
        const uint32_t mode = uint32_t(ms.st_mode & 0777);
        *note = name;
        if (lstat(to.c_str(), &ts) != 0) {
            if (errno != ENOENT) return fail(to + " could not be looked at", errno);
            return put(name, mine, mode) && drop(name);
        }
        const bool readable = stat(to.c_str(), &ts) == 0 && S_ISREG(ts.st_mode) && readWholeFile(to.c_str(), &theirs) == 0;
        if (readable && theirs == mine) return drop(name);
        const Kind  kind   = kindOf(name);
        const bool  mineIsNewer = readable && newer(ms, ts);
        std::string aside;
        if (!readable || kind == Kind::Other || !replaceable(to)) {
            if (!putAside(name, mine, mode, &aside)) return false;
            *note += " (as " + aside + ", beside the profile's own)";
            return drop(name);
        }
        if (kind == Kind::Settings) {
            if (mineIsNewer && !put(name, mine, mode)) return false;
            if (!mineIsNewer) *note += " (older than the profile's, which stays)";
            return drop(name);
        }
        // A save: the newer copy under its own name, the older beside it when it holds other games.
        if (mineIsNewer) {
            if (holdsOtherGames(name, theirs, mine)) {
                if (!putAside(name, theirs, uint32_t(ts.st_mode & 0777), &aside)) return false;
                *note += " (the profile's older copy is kept as " + aside + ")";
            }
            if (!put(name, mine, mode)) return false;
        } else if (holdsOtherGames(name, mine, theirs)) {
            if (!putAside(name, mine, mode, &aside)) return false;
            *note += " (older than the profile's: kept as " + aside + ")";
        } else {
            *note += " (older than the profile's, which holds its games)";
        }
        return drop(name);
    }
};

}  // namespace

std::string KeptFolderOf(const std::string &startFolder)
{
    return startFolder + (startFolder.empty() || startFolder.back() != '/' ? "/" : "") + kKeptFolderName;
}

void KeptFolderRelease(void)
{
    if (usedFd >= 0) close(usedFd);
    usedFd = -1;
}

int KeptFolderUse(const std::string &startFolder, std::string *blame, std::string *inTheWay)
{
    const std::string kept = KeptFolderOf(startFolder);
    *blame = kept;
    inTheWay->clear();
    if (usedFd >= 0 && sameFolder(usedFd, kept)) return fchdir(usedFd) == 0 ? 0 : errno;
    KeptFolderRelease();
    for (int32_t tries = 0; tries < 16; tries++) {
        struct stat st;
        if (lstat(kept.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            if (mkdir(kept.c_str(), 0700) != 0 && errno != EEXIST) {
                *blame = startFolder;
                return errno;
            }
            if (lstat(kept.c_str(), &st) != 0) continue;
        }
        // Another user's folder or file in a shared start folder is theirs: never written into.
        if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
            *inTheWay = whoseKind(st);
            return EEXIST;
        }
        if (faccessat(AT_FDCWD, kept.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
        const int fd = openFolder(kept);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;   // changed under us: looked at again
            return errno;
        }
        // Waits while another start carries the folder's files away (a moment); the folder
        // may be gone by then, and is made again. A carry that does not end in time is left
        // to itself: the folder is used as one in use (it is not this start's to carry).
        lockShared(fd, kept);
        if (!sameFolder(fd, kept)) {
            close(fd);
            continue;
        }
        if (fchdir(fd) != 0) {
            const int e = errno;
            close(fd);
            return e;
        }
        usedFd = fd;
        return 0;
    }
    return EAGAIN;
}

int KeptFolderCarryOver(const std::string &startFolder, const std::string &profile, std::string *said,
                        std::string *problem)
{
    said->clear();
    problem->clear();
    Carry c;
    c.kept    = KeptFolderOf(startFolder);
    c.profile = profile;
    while (c.profile.size() > 1 && c.profile.back() == '/') c.profile.pop_back();
    for (int32_t tries = 0; tries < 16; tries++) {
        struct stat st;
        // Only a folder this user made there is carried: anything else is not the profile's.
        if (lstat(c.kept.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return 0;
        const int fd = openFolder(c.kept);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
            const int e = errno ? errno : EIO;
            *problem    = c.kept + " could not be read: " + strerror(e);
            return e;
        }
        // (On a file system without locks it is carried as it is.)
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            // Taken: for a moment by a start carrying it (waited for, within the bound: the
            // folder is gone then, or left as it could not be carried), or by running starts
            // using it. A carry not over in time holds the folder as a start using it would.
            const bool stillCarried = lockShared(fd, c.kept) != 0;
            if (!stillCarried && !sameFolder(fd, c.kept)) {
                close(fd);
                continue;
            }
            if (stillCarried || flock(fd, LOCK_EX | LOCK_NB) != 0) {
                // A failed change of lock may have dropped the shared one: taken again.
                if (!stillCarried && lockShared(fd, c.kept) == 0 && !sameFolder(fd, c.kept)) {
                    close(fd);
                    continue;
                }
                usedFd   = fd;   // this run uses it too, and leaves it for a later start
                *problem = c.kept + " is in use by another running start of the game";
                return EBUSY;
            }
        }
        if (!sameFolder(fd, c.kept)) {
            close(fd);
            continue;
        }
        const int result = c.all(said, problem);
        if (result == 0) {
            rmdir(c.kept.c_str());   // stays when it holds what is not carried (said)
            close(fd);
            return 0;
        }
        // The run uses the folder, shared from here on.
        lockShared(fd, c.kept);
        if (sameFolder(fd, c.kept)) usedFd = fd;
        else close(fd);
        return result;
    }
    *problem = c.kept + " keeps changing";
    return EAGAIN;
}
