// keptfiles.cpp: see keptfiles.h. Carrying over copies each file into the profile through the
// safe writer (so a link there is written through and a crash leaves whole files) and only
// then removes it from the kept folder; a file found in both places with the same bytes is
// simply dropped, so a carry cut short by a crash is finished by the next start.
#include "keptfiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bindscript.h"
#include "config.h"
#include "filesave.h"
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

// The new file of a write that never finished: a file's name, a dot and six more characters.
bool unfinishedWrite(const std::string &name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot != 7 || name.find('.') == dot) return false;
    return std::all_of(name.begin() + long(dot) + 1, name.end(), [](char c) { return isalnum(uint8_t(c)) != 0; });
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

int KeptFolderPrepare(const std::string &startFolder, std::string *blame)
{
    const std::string kept = KeptFolderOf(startFolder);
    *blame = kept;
    struct stat st;
    if (lstat(kept.c_str(), &st) != 0) {
        if (errno != ENOENT) return errno;
        if (mkdir(kept.c_str(), 0700) != 0 && errno != EEXIST) {
            *blame = startFolder;
            return errno;
        }
        if (lstat(kept.c_str(), &st) != 0) return errno;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // Another user's folder in a shared start folder is theirs: never written into.
    if (st.st_uid != geteuid()) return EACCES;
    return faccessat(AT_FDCWD, kept.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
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
    struct stat st;
    // Only a folder this user made there is carried: anything else is not the profile's.
    if (lstat(c.kept.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return 0;
    DIR *dir = opendir(c.kept.c_str());
    if (!dir) {
        const int e = errno ? errno : EIO;
        *problem    = c.kept + " could not be read: " + strerror(e);
        return e;
    }
    std::vector<std::string> names;
    while (const dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        struct stat       fs;
        if (name == "." || name == ".." || unfinishedWrite(name)) continue;
        if (lstat((c.kept + "/" + name).c_str(), &fs) == 0 && S_ISREG(fs.st_mode)) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    std::string notes;
    for (const std::string &name : names) {
        std::string note;
        const bool  done = c.one(name, &note);
        if (done) notes += (notes.empty() ? "" : ", ") + note;
        if (!done) {
            *problem = c.problem;
            break;
        }
    }
    if (!notes.empty())
        *said = "The files kept in " + c.kept + " while the profile folder could not be used are carried over into " +
                c.profile + ": " + notes + ".\n";
    if (c.error) return c.error;
    rmdir(c.kept.c_str());   // left when something else is in it, which is not carried
    return 0;
}
