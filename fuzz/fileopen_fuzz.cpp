// fileopen_fuzz.cpp: the checked opener's walk over folders of two users. The input lays out a
// few entries in a scratch folder (files everyone or only the player's group may read, folders
// 0755/0775/01777/0777/0700/0750, links kept inside it, pipes, sockets; under the superuser,
// owned by the player, root or two other users) and then looks names up as the player does, or
// as another user's script names them: walked below a chosen folder, from a folder entered,
// through a kept folder, through search folders (a data lookup and a group file's), and
// listed. Each answer is checked against a walk made here with lstat and readlink and the rule
// written out again (the player's own rights as the system judges them): a descriptor handed back is
// the entry the name leads to (same device and inode), a refusal happens exactly where the rule
// refuses and names the other user, a group mounted is the file found, and no descriptor is
// left open. Input layout (fuzz/seeds.cpp writes examples):
//   byte 0: the top folder's mode (bits 0-1: 0755, 0775, 01777, 0777), bits 2-5: entries to make
//   3 bytes an entry: [parent << 2 | kind] [owner << 3 | name] [a folder's mode, a file's
//           content (bit 2: only the player's group may read it), pipe or socket, or where a
//           link leads]
//   then queries: [script << 7 | count-1 << 5 | extra << 4 | own-rule << 3 | operation] and
//   count part bytes; with the script bit, another user's script names the path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "containers.h"
#include "containers_common.h"
#include "fileopen.h"
#include "filelist.h"
#include "fuzz_common.h"
#include "util.h"
#include "vfs.h"

namespace {

// As the tests do: the player is user 65534, the other user 1001; a third user, 1002, makes
// links on the way beside the other's (which leave only root's files to be read).
constexpr uid_t kPlayer = 65534, kOther = 1001, kThird = 1002;

constexpr const char *kNames[] = {"a", "A", "b", "sub", "Sub", "x.grp", "X.GRP"};
constexpr int32_t     kNameCount = int32_t(sizeof kNames / sizeof kNames[0]);
constexpr mode_t      kTopModes[] = {0755, 0775, 01777, 0777};
// 0750: the player's group may search it (a folder another user could not search, the player can).
constexpr mode_t      kFolderModes[] = {0755, 0775, 01777, 0777, 0700, 0750};
constexpr int32_t     kFolderModeCount = int32_t(sizeof kFolderModes / sizeof kFolderModes[0]);
enum { kFile, kFolder, kLink, kPipe };   // a pipe, or with the extra byte odd, a socket
enum { kEmpty, kText, kGroup, kZip };
constexpr int32_t kMaxEntries = 12, kMaxQueries = 24, kMaxSearchFolders = 2, kMaxGroups = 6;

bool asRoot() { return getuid() == 0; }

// Back to the superuser before anything is said, so libFuzzer can write the input out.
[[noreturn]] void fail(const std::string &what)
{
    if (asRoot()) {
        if (seteuid(0) != 0 || setegid(0) != 0) {}
    }
    fprintf(stderr, "fileopen_fuzz: %s\n", what.c_str());
    abort();
}

int32_t openDescriptors()
{
    DIR *d = opendir("/proc/self/fd");
    if (!d) fail("cannot list /proc/self/fd");
    int32_t n = 0;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

// The lookups run as the player: under the superuser the effective ids become the player's.
struct AsPlayer {
    AsPlayer()
    {
        if (asRoot() && (setegid(kPlayer) != 0 || seteuid(kPlayer) != 0)) fail("cannot become the player");
    }
    ~AsPlayer()
    {
        if (asRoot() && (seteuid(0) != 0 || setegid(0) != 0)) abort();
    }
};

std::string joined(const std::string &folder, const std::string &name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::vector<std::string> partsOf(const std::string &path)
{
    std::vector<std::string> parts;
    for (size_t at = 0; at <= path.size();) {
        const size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// --- the rule, written out again -----------------------------------------------------------

bool others(uid_t owner) { return owner != 0 && owner != geteuid(); }
// Everyone may write it, sticky or not.
bool sharedFolder(const struct stat &f) { return (f.st_mode & S_IWOTH) != 0; }

// Whether the entry (a file or link; a folder, pipe... at the end of a walk) is refused.
bool entryRefused(int32_t rule, const struct stat &st, const struct stat &folder)
{
    if (!others(st.st_uid)) return false;
    if (sharedFolder(folder)) return true;
    if (rule != FILE_READ_OWN || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return false;
    const bool onlyTheirs = (folder.st_uid == st.st_uid || folder.st_uid == 0) && !(folder.st_mode & (S_IWGRP | S_IWOTH));
    return !onlyTheirs;
}

// Another user's link or script leads only to what they could read: their own, or root's that
// everyone may read (a folder: read and search).
bool makerRefuses(int64_t maker, const struct stat &st)
{
    if (maker == FILE_NO_LINK_MAKER) return false;
    if (st.st_uid == 0) {
        const mode_t everyone = S_ISDIR(st.st_mode) ? S_IROTH | S_IXOTH : S_IROTH;
        return (st.st_mode & everyone) != everyone;
    }
    return maker == FILE_LINK_MAKERS || int64_t(st.st_uid) != maker;
}

// And through folders they could search: everyone's, or their own (groups are not looked up).
bool makerPasses(int64_t maker, const struct stat &folder)
{
    if (maker == FILE_NO_LINK_MAKER || (folder.st_mode & S_IXOTH)) return true;
    return maker >= 0 && int64_t(folder.st_uid) == maker && (folder.st_mode & S_IXUSR);
}

// The maker of a walk past another user's link (or script) of `uid`.
int64_t makerJoined(int64_t maker, int64_t uid)
{
    if (uid < 0 ? uid == FILE_NO_LINK_MAKER : !others(uid_t(uid))) return maker;
    return maker == FILE_NO_LINK_MAKER || maker == uid ? uid : FILE_LINK_MAKERS;
}

// Whether the maker could not search a folder from the root down to folder (a real path).
bool startBlocks(int64_t maker, const std::string &folder)
{
    const std::vector<std::string> parts = partsOf(folder);
    std::string                    at = "/";
    for (size_t i = 0;; i++) {
        struct stat st;
        if (stat(at.c_str(), &st) != 0) fail("cannot look at " + at);
        if (!makerPasses(maker, st)) return true;
        if (i == parts.size()) return false;
        at = joined(at, parts[i]);
    }
}

// The player's own rights, as the system judges them (the effective ids).
bool playerMay(const std::string &path, int how) { return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0; }

enum Outcome { kOpened, kRefused, kFailed, kEscaped };

struct Expected {
    Outcome     outcome = kFailed;
    int         error = ENOENT;
    struct stat end {};
    std::string path;                       // where it ended, links resolved
    int64_t     maker = FILE_NO_LINK_MAKER;
};

std::string layoutTop;   // the walk made here stays below it, or on the way to it

// Below the layout's top folder, or one of the folders on the way to it (only the next one of
// those is looked up there: the rest of the machine is not the input's).
bool belowTop(const std::string &path)
{
    return path == layoutTop || path.compare(0, layoutTop.size() + 1, layoutTop + "/") == 0;
}
bool withinReach(const std::string &path)
{
    return belowTop(path) || path == "/" || layoutTop.compare(0, path.size() + 1, path + "/") == 0;
}

// The walk of fileopen.cpp made with lstat and readlink on paths from the root: from folder
// `from` (a real folder), the parts of path, the first `unjudged` of them the chosen folder's.
// With `blocked`, the maker could not search where it starts or a folder above it.
Expected expectWalk(std::string from, const std::string &path, int32_t unjudged, int64_t maker, bool wantFolder,
                    int32_t rule, bool blocked = false)
{
    Expected e;
    e.maker = maker;
    std::vector<std::string> rest;
    const std::vector<std::string> first = partsOf(path);
    rest.assign(first.rbegin(), first.rend());
    std::string here = !path.empty() && path[0] == '/' ? "/" : from;
    int32_t     hops = 0;
    auto failed = [&e](int error) {
        e.outcome = kFailed;
        e.error = error;
        return e;
    };
    auto refused = [&e]() {
        e.outcome = kRefused;
        return e;
    };
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        const bool last = rest.empty();
        const bool judged = unjudged <= 0;
        if (!judged) unjudged--;
        if (part == ".") continue;
        if (part == "..") {
            if (!playerMay(here, X_OK)) return failed(EACCES);
            const size_t slash = here.rfind('/');
            here = slash == 0 || slash == std::string::npos ? "/" : here.substr(0, slash);
            if (!withinReach(here)) return e.outcome = kEscaped, e;
            continue;
        }
        const std::string entry = joined(here, part);
        if (!withinReach(entry)) return e.outcome = kEscaped, e;
        struct stat st, folder;
        if (lstat(entry.c_str(), &st) != 0) return failed(errno);
        if (stat(here.c_str(), &folder) != 0) fail("the walk's folder went away: " + here);
        if (S_ISLNK(st.st_mode)) {
            if (++hops > 40) return failed(ELOOP);
            if (entryRefused(rule, st, folder)) return refused();
            e.maker = makerJoined(e.maker, st.st_uid);
            char    target[4096];
            ssize_t n = readlink(entry.c_str(), target, sizeof target - 1);
            if (n < 0) fail("readlink " + entry);
            if (n == 0) return failed(ENOENT);
            target[n] = 0;
            if (target[0] == '/') here = "/";
            const std::vector<std::string> more = partsOf(target);
            rest.insert(rest.end(), more.rbegin(), more.rend());
            if (!judged) unjudged += int32_t(more.size());
            continue;
        }
        if (last && !wantFolder) {
            if (!belowTop(entry)) return e.outcome = kEscaped, e;
            if (entryRefused(rule, st, folder)) return refused();
            // A pipe opens (and is then refused), a socket does not open at all.
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return failed(S_ISSOCK(st.st_mode) ? ENXIO : EINVAL);
            if (!playerMay(entry, R_OK)) return failed(EACCES);
            // A folder at the end of their link is judged as a file is.
            if (makerRefuses(e.maker, st) || blocked) return refused();
            e.outcome = kOpened;
            e.end = st;
            e.path = entry;
            return e;
        }
        if (S_ISDIR(st.st_mode)) {
            if (judged && others(st.st_uid) && sharedFolder(folder)) return refused();
            if (!last && !makerPasses(e.maker, st)) blocked = true;
            here = entry;
            continue;
        }
        if (last && judged && entryRefused(rule, st, folder)) return refused();
        return failed(ENOTDIR);
    }
    // The path named a folder: the place the walk stands in.
    if (!belowTop(here)) return e.outcome = kEscaped, e;
    struct stat st;
    if (stat(here.c_str(), &st) != 0) fail("the walk's place went away: " + here);
    if (!wantFolder && !playerMay(here, R_OK | X_OK)) return failed(EACCES);
    if (makerRefuses(e.maker, st) || blocked) return refused();
    e.outcome = kOpened;
    e.end = st;
    e.path = here;
    return e;
}

bool sameEntry(int fd, const struct stat &want)
{
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino;
}

const char *outcomeWord(Outcome o)
{
    return o == kOpened ? "opened" : o == kRefused ? "refused" : o == kFailed ? "failed" : "escaped";
}

// One answer of the opener against what was expected of it.
void checkAnswer(const char *what, const std::string &name, const Expected &e, int fd, int error,
                 const FileReadRefusal &refused)
{
    if (e.outcome == kEscaped) {
        if (fd >= 0) close(fd);
        return;
    }
    const std::string said = std::string(what) + " \"" + name + "\": expected " + outcomeWord(e.outcome);
    if (e.outcome == kOpened) {
        if (fd < 0) fail(said + " " + e.path + ", got errno " + std::to_string(error) + " refusal " + std::to_string(refused.kind));
        if (!sameEntry(fd, e.end)) fail(said + " " + e.path + ", got another entry");
        close(fd);
        return;
    }
    if (fd >= 0) fail(said + ", got a descriptor");
    if (e.outcome == kRefused) {
        if (error != EACCES || refused.kind == FILE_REFUSED_NONE) fail(said + ", got errno " + std::to_string(error));
        if (refused.owner != kOther && refused.owner != kThird)
            fail(said + ", the refusal names user " + std::to_string(refused.owner));
    } else if (refused.kind != FILE_REFUSED_NONE) {
        fail(said + " (errno " + std::to_string(e.error) + "), got refusal " + std::to_string(refused.kind));
    }
}

// --- the layout ------------------------------------------------------------------------------

struct Layout {
    std::string top;                          // the chosen folder everything is below
    std::vector<std::string> folders;         // top first
    std::map<std::pair<dev_t, ino_t>, std::pair<int32_t, int32_t>> files;   // a file: its number and content
};

uid_t ownerOf(uint8_t pick)
{
    if (!asRoot()) return geteuid();
    const uid_t owners[] = {kPlayer, kOther, 0, kThird};
    return owners[pick % 4];
}

// The path from folder to target (both below top), as a relative link holds it.
std::string relativeLink(const Layout &l, const std::string &folder, const std::string &target)
{
    std::string up;
    for (size_t n = partsOf(folder.substr(l.top.size())).size(); n > 0; n--) up += "../";
    const std::string below = target.size() > l.top.size() ? target.substr(l.top.size() + 1) : ".";
    return up + below;
}

Bytes contentOf(int32_t kind, int32_t number)
{
    const std::string who = "entry " + std::to_string(number);
    switch (kind) {
    case kText: return bytesOf(who + "\n");
    case kGroup: return grpFile({{"G" + std::to_string(number) + ".TXT", bytesOf(who)}});
    case kZip: return ZipWriter().stored("z" + std::to_string(number) + ".txt", bytesOf(who)).finish();
    default: return {};
    }
}

// A socket's entry (the socket itself is closed at once: only the entry is looked up).
void makeSocket(const std::string &path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) fail("the socket's name is too long: " + path);
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0 || bind(s, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) fail("cannot make the socket " + path);
    close(s);
}

void makeLayout(Layout *l, const uint8_t *&data, size_t &size)
{
    const uint8_t head = fuzz::takeSelector(data, size);
    if (mkdir(l->top.c_str(), 0700) != 0 || chmod(l->top.c_str(), kTopModes[head & 3]) != 0)
        fail("cannot make " + l->top);
    l->folders.push_back(l->top);
    std::vector<std::string> made = {l->top};
    const int32_t count = std::min<int32_t>((head >> 2) & 15, kMaxEntries);
    for (int32_t i = 0; i < count && size >= 3; i++, data += 3, size -= 3) {
        const int32_t     kind = data[0] & 3;
        const std::string parent = l->folders[size_t(data[0] >> 2) % l->folders.size()];
        const std::string path = joined(parent, kNames[(data[1] & 7) % kNameCount]);
        const uid_t       owner = ownerOf(uint8_t(data[1] >> 3));
        const uint8_t     extra = data[2];
        struct stat       st;
        if (lstat(path.c_str(), &st) == 0) continue;   // the name is taken
        // Only the player's group may read such a file (or search such a folder): the player
        // may, another user may not.
        gid_t group = owner;
        if (kind == kFile) {
            const int32_t number = int32_t(made.size());
            const int32_t content = extra & 3;
            const mode_t  mode = extra & 4 ? 0640 : 0644;
            if (extra & 4) group = kPlayer;
            const Bytes   bytes = contentOf(content, number);
            const int     fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            // Modes set outright, whatever the umask: every file is one the player may read.
            if (fd < 0 || fchmod(fd, mode) != 0 ||
                (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())))
                fail("cannot write " + path);
            close(fd);
            if (lstat(path.c_str(), &st) != 0) fail("lost " + path);
            l->files[{st.st_dev, st.st_ino}] = {number, content};
        } else if (kind == kFolder) {
            const mode_t mode = kFolderModes[extra % kFolderModeCount];
            if (mkdir(path.c_str(), 0700) != 0 || chmod(path.c_str(), mode) != 0) fail("cannot make " + path);
            if (mode == 0750) group = kPlayer;
            l->folders.push_back(path);
        } else if (kind == kPipe && !(extra & 1)) {
            if (mkfifo(path.c_str(), 0644) != 0 || chmod(path.c_str(), 0644) != 0) fail("cannot make the pipe " + path);
        } else if (kind == kPipe) {
            makeSocket(path);
        } else {
            // Where the link leads: another entry (relative, absolute, as a folder, or a name
            // below it), or the folder above, the folder itself, nothing, or the link itself.
            const std::string &target = made[size_t(extra & 15) % made.size()];
            std::string        text;
            switch (extra >> 5) {
            case 4: text = target; break;
            case 5: text = relativeLink(*l, parent, target) + "/."; break;
            case 6: {
                const char *special[] = {"..", ".", "nowhere", ""};
                text = (extra & 3) == 3 ? kNames[(data[1] & 7) % kNameCount] : special[extra & 3];
                break;
            }
            case 7: text = relativeLink(*l, parent, target) + "/" + kNames[(extra >> 4 & 1) + 2 * (extra & 1)]; break;
            default: text = relativeLink(*l, parent, target); break;
            }
            if (symlink(text.c_str(), path.c_str()) != 0) fail("cannot make the link " + path);
        }
        if (asRoot() && lchown(path.c_str(), owner, group) != 0) fail("cannot give away " + path);
        made.push_back(path);
    }
}

// --- the lookups -----------------------------------------------------------------------------

struct KeptSearchFolder {
    std::string path;   // resolved
    int64_t     maker;
    std::string added;  // as it was added
};

struct Run {
    Layout                        layout;
    std::vector<KeptSearchFolder> searchFolders;   // newest first, as the filesystem keeps them
    int32_t                       groupsAdded = 0;
};

std::string pathOf(const uint8_t *parts, int32_t count)
{
    std::string path;
    for (int32_t i = 0; i < count; i++) {
        const int32_t p = parts[i] % (kNameCount + 2);
        if (!path.empty()) path += '/';
        path += p < kNameCount ? kNames[p] : p == kNameCount ? "." : "..";
    }
    return path;
}

// What the disk search finds for a name (vfs.cpp, visitDiskPlaces), for the player or for their
// script (writer): the places in order, the
// first one opened or a player's entry that is no file ends it, refusals and nothing go on.
Expected expectSearch(const Run &r, const std::string &name, int64_t writer = FILE_NO_LINK_MAKER)
{
    Expected none;
    std::string clean = name;
    while (!clean.empty() && clean[0] == '/') clean.erase(0, 1);
    std::vector<char> text(clean.begin(), clean.end());
    text.push_back(0);
    if (utilCanonicalizePath(text.data(), text.size(), 0) != 0) return none;
    clean = text.data();
    std::string lower = clean, upper = clean;
    utilStrLower(lower.data());
    utilStrUpper(upper.data());
    std::vector<std::pair<const KeptSearchFolder *, std::string>> places = {{nullptr, "./" + clean}};
    for (const KeptSearchFolder &sf : r.searchFolders) {
        places.push_back({&sf, clean});
        if (lower != clean) places.push_back({&sf, lower});
        if (upper != clean && upper != lower) places.push_back({&sf, upper});
    }
    for (const auto &[folder, relative] : places) {
        // A name their script gives is looked for only where they could look.
        const int64_t  both = makerJoined(folder ? folder->maker : FILE_NO_LINK_MAKER, writer);
        const bool     blocked = writer != FILE_NO_LINK_MAKER && startBlocks(both, folder ? folder->path : r.layout.top);
        const Expected e = expectWalk(folder ? folder->path : r.layout.top, relative, 0, both, false, FILE_READ_DATA,
                                      blocked);
        if (e.outcome == kOpened || e.outcome == kEscaped) return e;
        // A folder on the way the player may not search goes on as nothing there; a file there
        // the player may not read is the answer.
        struct stat there;
        if (e.outcome == kFailed && e.error == EACCES &&
            lstat((folder ? joined(folder->added, relative) : relative).c_str(), &there) != 0)
            continue;
        if (e.outcome == kFailed && e.error != ENOENT && e.error != ENOTDIR && e.error != ELOOP) return e;
    }
    return none;
}

std::string readMember(const std::string &name)
{
    const int32_t h = vfsOpen(name.c_str(), 2);
    if (h < 0) return "(not found)";
    char          buf[64];
    const int32_t n = vfsRead(h, buf, sizeof buf);
    vfsClose(h);
    return n > 0 ? std::string(buf, size_t(n)) : "";
}

void lookUpInSearch(Run &r, const std::string &name, const FileMaker *maker)
{
    const Expected e = expectSearch(r, name, maker ? maker->uid : FILE_NO_LINK_MAKER);
    if (maker) {
        // As their script's exec looks a plain name up.
        struct stat st;
        const int   fd = vfsFindOpen(name.c_str(), nullptr, &st, nullptr, maker);
        if (e.outcome == kEscaped) {
            if (fd >= 0) close(fd);
            return;
        }
        if (e.outcome != kOpened && fd >= 0) fail("vfsFindOpen \"" + name + "\" for their script: expected nothing, got " + std::to_string(st.st_ino));
        if (e.outcome == kOpened && (fd < 0 || !sameEntry(fd, e.end)))
            fail("vfsFindOpen \"" + name + "\" for their script: expected " + e.path + ", got " + (fd < 0 ? "nothing" : "another file"));
        if (fd >= 0) close(fd);
        return;
    }
    const int32_t  h = vfsOpen(name.c_str(), 0);
    if (e.outcome == kEscaped) {
        vfsClose(h);
        return;
    }
    if (e.outcome != kOpened) {
        if (h >= 0) fail("vfsOpen \"" + name + "\": expected nothing, got a handle");
        return;
    }
    if (h < 0) fail("vfsOpen \"" + name + "\": expected " + e.path + ", got nothing");
    if (openFiles.kinds[h] != VFS_KIND_DISK || !sameEntry(openFiles.values[h], e.end))
        fail("vfsOpen \"" + name + "\": expected " + e.path + ", got another file");
    vfsClose(h);
}

void addGroup(Run &r, const std::string &name)
{
    if (r.groupsAdded >= kMaxGroups) return;
    r.groupsAdded++;
    const Expected e = expectSearch(r, name);
    const int32_t  g = vfsAddGroupFile(name.c_str());
    if (e.outcome == kEscaped) return;
    const auto found = e.outcome == kOpened && S_ISREG(e.end.st_mode)
                           ? r.layout.files.find({e.end.st_dev, e.end.st_ino})
                           : r.layout.files.end();
    const int32_t content = found == r.layout.files.end() ? kEmpty : found->second.second;
    const std::string said = "vfsAddGroupFile \"" + name + "\" (" + (e.outcome == kOpened ? e.path : "nothing") + ")";
    if (content == kGroup) {
        if (g < 0 || g >= VFS_MAXGROUPFILES) fail(said + ": not mounted");
        const std::string member = "G" + std::to_string(found->second.first) + ".TXT";
        if (readMember(member) != "entry " + std::to_string(found->second.first)) fail(said + ": another group mounted");
    } else if (content == kZip) {
        if (g != VFS_MAXGROUPFILES) fail(said + ": not added as a container");
        const std::string member = "z" + std::to_string(found->second.first) + ".txt";
        if (readMember(member) != "entry " + std::to_string(found->second.first)) fail(said + ": another container added");
    } else if (g != -1) {
        fail(said + ": something was mounted");
    }
}

void addSearchFolder(Run &r, const std::string &below)
{
    if (r.searchFolders.size() >= kMaxSearchFolders) return;
    const std::string path = below.empty() ? r.layout.top : r.layout.top + "/" + below;
    const Expected    e = expectWalk("/", path, int32_t(partsOf(path).size()), FILE_NO_LINK_MAKER, true, FILE_READ_DATA);
    const int32_t     added = vfsAddSearchPath(path.c_str(), 1);
    if (e.outcome == kEscaped) {
        if (added == 0) vfsRemoveSearchPathsByUser(-1), r.searchFolders.clear();
        return;
    }
    if ((added == 0) != (e.outcome == kOpened))
        fail("vfsAddSearchPath \"" + path + "\": expected " + outcomeWord(e.outcome) + ", got " + std::to_string(added));
    if (added == 0) r.searchFolders.insert(r.searchFolders.begin(), {e.path, e.maker, path});
}

// A listing (filelist.cpp) holds, from each disk folder it reads, the regular files the rule
// lets be read there and no other, and none of a folder the lookup refuses.
void list(Run &r, const std::string &folder)
{
    std::string dir = folder;
    size_t      lead = 0;
    while (lead < dir.size() && (dir[lead] == '.' || dir[lead] == '/')) lead++;
    dir.erase(0, lead);
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    const std::string sub = dir.empty() ? "" : dir + "/";

    std::vector<Expected> sources = {expectWalk(r.layout.top, "./" + sub, 0, FILE_NO_LINK_MAKER, false, FILE_READ_DATA)};
    for (const KeptSearchFolder &sf : r.searchFolders)
        sources.push_back(expectWalk(sf.path, sub, 0, sf.maker, false, FILE_READ_DATA));
    for (const Expected &e : sources)
        if (e.outcome == kEscaped) return;

    auto listable = [](const Expected &e, const std::string &name) {
        struct stat own, followed;
        const std::string path = joined(e.path, name);
        return lstat(path.c_str(), &own) == 0 && !(others(own.st_uid) && sharedFolder(e.end)) &&
               stat(path.c_str(), &followed) == 0 && S_ISREG(followed.st_mode);
    };
    // Names are listed once whatever their case (the first one found stands for the others).
    auto folded = [](std::string name) {
        utilStrLower(name.data());
        return name;
    };
    std::set<std::string> listed;
    FileListEntry *head = vfsListPath(folder.c_str(), "*", FILELIST_FILE);
    for (FileListEntry *f = head; f; f = f->next) {
        listed.insert(folded(f->name));
        if (f->source < FILELIST_SOURCE_CWD || f->source >= FILELIST_SOURCE_CWD + int32_t(sources.size())) continue;
        const Expected &e = sources[size_t(f->source - FILELIST_SOURCE_CWD)];
        if (e.outcome != kOpened || !S_ISDIR(e.end.st_mode))
            fail("listing \"" + folder + "\": " + f->name + " listed from a folder the lookup does not open");
        if (!listable(e, f->name)) fail("listing \"" + folder + "\": " + f->name + " listed from " + e.path);
    }
    vfsListFree(head);
    for (const Expected &e : sources) {
        if (e.outcome != kOpened || !S_ISDIR(e.end.st_mode)) continue;
        DIR *d = opendir(e.path.c_str());
        if (!d) fail("cannot list " + e.path);
        while (struct dirent *de = readdir(d))
            if (de->d_name[0] != '.' && listable(e, de->d_name) && !listed.count(folded(de->d_name)))
                fail("listing \"" + folder + "\": " + de->d_name + " in " + e.path + " left out");
        closedir(d);
    }
}

void query(Run &r, uint8_t op, const uint8_t *parts, int32_t count)
{
    const int32_t     rule = op & 8 ? FILE_READ_OWN : FILE_READ_DATA;
    const bool        extra = op & 16;
    const std::string path = pathOf(parts, count);
    const std::string &top = r.layout.top;
    FileReadRefusal   refused;
    struct stat       st;
    // Another user's script names it (their level script's exec): only what they could read.
    FileMaker script;
    if (op & 0x80) {
        script.uid    = kOther;
        script.script = "/their/game/lev1.cfg";
    }
    const FileMaker *maker  = op & 0x80 ? &script : nullptr;
    const int64_t    writer = op & 0x80 ? int64_t(kOther) : FILE_NO_LINK_MAKER;
    switch (op & 7) {
    case 0: {
        // Walked below the chosen folder (the top, or the top and the first part).
        const std::string full = top + "/" + path;
        const size_t      chosen = extra ? top.size() + 1 + pathOf(parts, 1).size() : top.size();
        const Expected    e = expectWalk("/", full, int32_t(partsOf(full.substr(0, chosen)).size()), writer, false,
                                         rule, startBlocks(writer, "/"));
        const int fd = fileOpenBelow(full.c_str(), chosen, rule, &st, &refused, maker);
        checkAnswer("fileOpenBelow", full, e, fd, errno, refused);
        break;
    }
    case 6: {
        // Walked from the current folder: the top, or a folder entered (the first part), where
        // the walk starts is judged for their script as the folders after it.
        const std::string entered = extra ? pathOf(parts, 1) : "";
        const std::string relative = extra ? pathOf(parts + 1, count - 1) : path;
        if (relative.empty() || (!entered.empty() && chdir(entered.c_str()) != 0)) break;
        char here[4096];
        if (!getcwd(here, sizeof here)) fail("cannot name the folder entered");
        if (belowTop(here)) {
            const Expected e = expectWalk(here, relative, 0, writer, false, rule, startBlocks(writer, here));
            const int      fd = fileOpenBelow(relative.c_str(), 0, rule, &st, &refused, maker);
            checkAnswer("fileOpenBelow from the current folder", std::string(here) + " : " + relative, e, fd, errno,
                        refused);
        }
        if (chdir(top.c_str()) != 0) fail("cannot go back to " + top);
        break;
    }
    case 1:
    case 7: {
        // A kept folder (the first half of the parts), then a name below it.
        const int32_t     half = count / 2;
        const std::string below = pathOf(parts, half);
        const std::string folderPath = below.empty() ? top : top + "/" + below;
        const std::string relative = pathOf(parts + half, count - half);
        const size_t      chosen = extra ? folderPath.size() : top.size();
        const Expected    e = expectWalk("/", folderPath, int32_t(partsOf(folderPath.substr(0, chosen)).size()),
                                         FILE_NO_LINK_MAKER, true, rule);
        FileFolder        kept;
        const int         error = fileFolderOpen(folderPath.c_str(), chosen, rule, &kept, &refused);
        if (e.outcome == kOpened && error == 0) {
            if (kept.linkMaker != e.maker) fail("fileFolderOpen \"" + folderPath + "\": the maker of the link is lost");
            // Their script's lookup there: the way to the folder is judged for them too.
            const int64_t  both = makerJoined(e.maker, writer);
            const Expected in = expectWalk(e.path, relative, 0, both, false, rule, maker && startBlocks(both, e.path));
            const int      fd = fileOpenIn(kept, relative.c_str(), rule, &st, &refused, maker);
            checkAnswer("fileOpenIn", folderPath + " : " + relative, in, fd, errno, refused);
        }
        checkAnswer("fileFolderOpen", folderPath, e, error == 0 ? kept.fd : -1, error, refused);
        kept.fd = -1;   // closed by the check
        break;
    }
    case 2: addSearchFolder(r, extra ? "" : path); break;
    case 3: lookUpInSearch(r, path, maker); break;
    case 4: addGroup(r, path); break;
    case 5: list(r, extra ? "" : path); break;
    }
}

void resetFilesystem()
{
    fuzz::resetFilesystem();
    vfsRemoveSearchPathsByUser(-1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::DropMessageLog drop;
    fuzz::enterScratchFolder();
    const std::string scratch = fuzz::scratchFolder();
    // The player walks from the scratch folder down: it lets them through, and shows them nothing.
    if (asRoot() && chmod(scratch.c_str(), 0711) != 0) fail("cannot open the scratch folder to the player");
    Run r;
    r.layout.top = layoutTop = scratch + "/t";
    std::error_code ec;
    std::filesystem::remove_all(r.layout.top, ec);

    const int32_t before = openDescriptors();
    makeLayout(&r.layout, data, size);
    if (chdir(r.layout.top.c_str()) != 0) fail("cannot enter " + r.layout.top);
    {
        AsPlayer player;
        for (int32_t q = 0; q < kMaxQueries && size > 0; q++) {
            const uint8_t op = data[0];
            const int32_t count = std::min<int32_t>(1 + (op >> 5 & 3), int32_t(size - 1));
            if (count < 1) break;
            query(r, op, data + 1, count);
            data += 1 + count;
            size -= size_t(1 + count);
        }
        resetFilesystem();
    }
    if (chdir(scratch.c_str()) != 0) fail("cannot go back to the scratch folder");
    const int32_t after = openDescriptors();
    if (after != before) fail("descriptors left open: " + std::to_string(after - before));
    std::filesystem::remove_all(r.layout.top, ec);
    if (ec) fail("cannot remove " + r.layout.top + ": " + ec.message());
    return 0;
}
