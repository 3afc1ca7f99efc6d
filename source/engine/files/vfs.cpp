// vfs.cpp: the game filesystem's handles, search folders and opening. A name is looked up on
// disk, then in the zip containers, then in the group files; whatever holds it, the handle is
// read, positioned, measured and closed through the same operations.
#include "vfs.h"
#include "openread.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "descriptors.h"
#include "fileopen.h"
#include "grp.h"
#include "log.h"
#include "saylimit.h"
#include "util.h"
#include "zip.h"

template <size_t N>
static constexpr std::array<int32_t, N> freeValues()
{
    std::array<int32_t, N> a{};
    for (auto &v : a) v = -1;
    return a;
}

static uint8_t                                   openKinds[VFS_MAXOPENFILES];
static std::array<int32_t, VFS_MAXOPENFILES>     openValues = freeValues<VFS_MAXOPENFILES>();
static int32_t                                   openPositions[VFS_MAXOPENFILES];
static uint8_t                                   groupKinds[VFS_MAXGROUPFILES];
static std::array<int32_t, VFS_MAXGROUPFILES>    groupValues = freeValues<VFS_MAXGROUPFILES>();
static int32_t                                   groupPositions[VFS_MAXGROUPFILES];

VfsHandleTable openFiles = {openKinds, openValues.data(), openPositions, VFS_MAXOPENFILES};
VfsHandleTable groupFiles = {groupKinds, groupValues.data(), groupPositions, VFS_MAXGROUPFILES};

// The name each zip-member handle was opened under, to reopen it when it regains the reader.
static char    zipMemberNames[VFS_MAXOPENFILES][VFS_ZIPNAMELEN];
static int32_t zipReaderOwner = -1;

static constexpr std::array<uint8_t, 256> makeFold()
{
    std::array<uint8_t, 256> f{};
    for (int32_t i = 0; i < 256; i++) f[i] = uint8_t(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
    return f;
}
std::array<uint8_t, 256> fileNameFold = makeFold();

int32_t     pathSearchMode;
const char *gameModDir = "/";

SearchPath *searchPaths;
int32_t     searchPathMaxLength;
static SearchPath *searchPathCursor;
static bool        searchPathIterating;

static bool isFolded(uint8_t c, uint8_t want) { return fileNameFold[c] == want; }

static bool slotInTable(const VfsHandleTable *table, int32_t slot)
{
    return table && slot >= 0 && slot < table->size;
}

// --- the shared zip reader -------------------------------------------------------------

// Saves the owner's place and closes the reader's file so another handle can use it.
static void zipReleaseReader(void)
{
    if (!zipReaderFile()) {
        zipReaderOwner = -1;
        return;
    }
    if (zipReaderOwner >= 0 && zipReaderOwner < VFS_MAXOPENFILES) {
        int32_t pos = zipSeek(0, SEEK_CUR);
        if (pos >= 0) openFiles.positions[zipReaderOwner] = pos;
    }
    zipClose();
    zipReaderOwner = -1;
}

static FILE *zipOpenByName(const char *name)
{
    char key[VFS_ZIPNAMELEN + 1];
    snprintf(key, sizeof key, "|%s", name);
    return zipOpen(key);
}

// Gives the reader to a zip-member handle, reopening its member where it left off.
static void zipTakeReader(int32_t handle)
{
    if (zipReaderOwner == handle) return;
    zipReleaseReader();
    zipReaderOwner = handle;
    if (zipOpenByName(zipMemberNames[handle])) zipSeek(openFiles.positions[handle], SEEK_SET);
}

// --- opening ---------------------------------------------------------------------------

int32_t vfsOpenInGroups(const char *name, int32_t searchMode, int32_t allowZip, int32_t slot,
                        VfsHandleTable *table)
{
    if (!name || !slotInTable(table, slot)) return -1;
    while (*name && isFolded(uint8_t(*name), '/')) name++;
    const uint8_t mode = uint8_t(searchMode);

    if (allowZip && table == &openFiles) {
        if (zipReaderFile() && zipReaderOwner != slot) zipReleaseReader();
        // The handle's name buffer holds 259 characters; longer names are never zip members.
        if (mode != 1 && strlen(name) < VFS_ZIPNAMELEN) {
            FILE *f = zipOpenByName(name);
            if (f) {
                zipReaderOwner = slot;
                table->kinds[slot] = VFS_KIND_ZIP;
                table->values[slot] = fileno(f);
                table->positions[slot] = 0;
                strcpy(zipMemberNames[slot], name);
                return slot;
            }
        }
    }

    int32_t first = mode == 1 ? 0 : numGroupFiles - 1;
    int32_t last = 0;
    if (first < 0) return -1;
    // An entry that runs past the end of a damaged group file does not hide a whole one of the
    // same name in an older group; it is opened only when no whole one exists (and reads short).
    int32_t foundGroup = -1, foundEntry = -1;
    for (int32_t g = first; g >= last; g--) {
        if (groupFiles.values[g] < 0) continue;
        int32_t cut = -1;
        const int32_t e = vfsGroupFindWholeEntry(g, name, &cut);
        if (e >= 0) {
            foundGroup = g, foundEntry = e;
            break;
        }
        if (cut >= 0 && foundGroup < 0) foundGroup = g, foundEntry = cut;   // kept until a whole one turns up
    }
    if (foundGroup < 0) return -1;
    table->kinds[slot] = uint8_t(foundGroup);
    table->values[slot] = foundEntry;
    table->positions[slot] = 0;
    return slot;
}

// What was said of entries that are not regular files, by the opener and by the listings alike.
static std::mutex &notRegularLock = *new std::mutex;   // never torn down: any ending may still open or list
static SayLimit   &notRegular     = *new SayLimit;

void vfsSayNotRegular(const char *path, const char *folder)
{
    const std::string key = filePathShown(path);
    bool              say;
    {
        std::lock_guard<std::mutex> hold(notRegularLock);
        say = !folder || !folder[0] ? sayLimitOnce(&notRegular, key)
                                    : sayLimitNote(&notRegular, folder, key) == SAY_IN_FULL;
    }
    if (say) logPrintf("Skipping \"%s\": not a regular file\n", path);
}

void vfsSayNotRegularCounts(void)
{
    std::vector<std::pair<std::string, int32_t>> counts;
    {
        std::lock_guard<std::mutex> hold(notRegularLock);
        sayLimitTake(&notRegular, &counts);
    }
    for (const auto &[folder, n] : counts)
        logPrintf("Skipping %d more in \"%s\": not regular files either\n", n, folder.c_str());
}

// The opener that opens once and never waits, with a log line naming what it refused (a pipe,
// a device; another user's file where it is not read): once per name, however often the file
// is asked for.
static int openRegularFile(const char *path, size_t chosen, int32_t rule, const FileMaker *maker)
{
    struct stat     st;
    FileReadRefusal why;
    const int       fd = fileOpenBelow(path, chosen, rule, &st, &why, maker);
    if (fd < 0 && errno == EINVAL) {
        vfsSayNotRegular(path);
        errno = EINVAL;
    } else if (fd < 0 && why.kind != FILE_REFUSED_NONE) {
        // A copy where the game looks is found by its name alone: named by this path again,
        // the same file would be refused again.
        const char       *base   = strrchr(path, '/');
        const bool        copied = why.named && why.kind != FILE_REFUSED_FOLDER && why.kind != FILE_REFUSED_LINK_TARGET &&
                            base && base[1] && (!why.mode || S_ISREG(why.mode) || S_ISLNK(why.mode));
        std::string advice = fileReadRefusalAdvice(why);
        if (copied && advice.find(" into ") != std::string::npos)
            advice += std::string(" Then name it by its name alone, ") + (base + 1) + ".";
        fileReadSayRefusal(filePathShown(path).c_str(), why, "", advice.c_str());
        errno = EACCES;
    }
    return fd;
}

// What the disk search found for a name: the descriptor it opened and judged, or why not.
struct DiskFind {
    int         fd = -1;
    std::string path;          // where it was found (or where the search stopped)
    struct stat st {};
    bool        passedOver = false;   // another user's entry was passed over on the way
    int         error = ENOENT;
    VfsPlace   *place = nullptr;      // filled when wanted, with how it was found
};
static void findOnDisk(const char *name, int32_t rule, const FileMaker *maker, DiskFind *found);

// The part of a path the player chose, not judged below (fileopen.h): all of an absolute path
// the player gave, none of a relative one (it starts in the current folder).
static size_t chosenOf(const char *path) { return path[0] == '/' ? strlen(path) : 0; }

static int32_t openAs(const char *name, int32_t searchMode, int32_t rule, const FileMaker *maker = nullptr)
{
    if (!name) return -1;
    int32_t slot = VFS_MAXOPENFILES - 1;
    while (slot >= 0 && openFiles.values[slot] != -1) slot--;
    if (slot < 0) {
        logPrintf("TOO MANY FILES OPEN IN FILE GROUPING SYSTEM!\n");
        return -1;
    }

    if (uint8_t(searchMode) == 0) {
        DiskFind found;
        findOnDisk(name, rule, maker, &found);
        if (found.fd >= 0) {
            openFiles.kinds[slot] = VFS_KIND_DISK;
            openFiles.values[slot] = found.fd;
            openFiles.positions[slot] = 0;
            return slot;
        }
        if (found.error == EINVAL) vfsSayNotRegular(found.path.c_str());
    }
    return vfsOpenInGroups(name, searchMode, 1, slot, &openFiles);
}

int32_t vfsOpen(const char *name, int32_t searchMode) { return openAs(name, searchMode, FILE_READ_DATA); }

static int32_t openDiskPathAs(const char *path, int32_t rule, const FileMaker *maker = nullptr)
{
    if (!path) return -1;
    int32_t slot = VFS_MAXOPENFILES - 1;
    while (slot >= 0 && openFiles.values[slot] != -1) slot--;
    if (slot < 0) {
        logPrintf("TOO MANY FILES OPEN IN FILE GROUPING SYSTEM!\n");
        return -1;
    }
    const int fd = openRegularFile(path, chosenOf(path), rule, maker);
    if (fd < 0) return -1;
    openFiles.kinds[slot] = VFS_KIND_DISK;
    openFiles.values[slot] = fd;
    openFiles.positions[slot] = 0;
    return slot;
}

int32_t vfsOpenDiskPath(const char *path) { return openDiskPathAs(path, FILE_READ_DATA); }

int32_t vfsOpenInGameDir(const char *name, int32_t searchMode)
{
    if (gameModDir && strcmp(gameModDir, "/") != 0 && name) {
        char buf[256];
        snprintf(buf, sizeof buf, "%s/%s", gameModDir, name);
        int32_t h = vfsOpen(buf, searchMode);
        if (h >= 0) return h;
    }
    return vfsOpen(name, searchMode);
}

// --- the handle operations -------------------------------------------------------------

int32_t vfsReadSlot(VfsHandleTable *table, int32_t slot, void *buffer, int32_t count)
{
    if (!slotInTable(table, slot)) return -1;
    const uint8_t kind = table->kinds[slot];
    if (kind == VFS_KIND_DISK) {
        ssize_t n = read(table->values[slot], buffer, size_t(count));
        // The position entry tracks the descriptor, which is what the group reads rely on.
        if (n > 0) table->positions[slot] += int32_t(n);
        return int32_t(n);
    }
    if (kind == VFS_KIND_ZIP) {
        if (table != &openFiles || table->values[slot] < 0) return -1;
        zipTakeReader(slot);
        return zipRead(buffer, count);
    }
    return vfsGroupReadSlot(table, slot, buffer, count);
}

int32_t vfsSeekSlot(VfsHandleTable *table, int32_t slot, int32_t offset, int32_t whence)
{
    if (!slotInTable(table, slot)) return -1;
    const uint8_t kind = table->kinds[slot];
    if (kind == VFS_KIND_DISK) {
        off_t r = lseek(table->values[slot], offset, whence);
        if (r >= 0) table->positions[slot] = int32_t(r);
        return int32_t(r);
    }
    if (kind == VFS_KIND_ZIP) {
        if (table != &openFiles || table->values[slot] < 0) return -1;
        zipTakeReader(slot);
        return zipSeek(offset, whence);
    }
    if (kind >= VFS_MAXGROUPFILES || table->values[slot] < 0 || groupFiles.values[kind] < 0) return -1;
    int32_t &pos = table->positions[slot];
    switch (whence) {
    case SEEK_SET: pos = offset; break;
    case SEEK_CUR: pos += offset; break;
    case SEEK_END: pos = vfsGroupEntryLength(kind, table->values[slot]) + offset; break;
    default: break;
    }
    return pos;
}

int32_t vfsTellSlot(VfsHandleTable *table, int32_t slot)
{
    if (!slotInTable(table, slot)) return -1;
    const uint8_t kind = table->kinds[slot];
    if (kind == VFS_KIND_DISK) return int32_t(lseek(table->values[slot], 0, SEEK_CUR));
    if (kind == VFS_KIND_ZIP) {
        if (table != &openFiles || table->values[slot] < 0) return -1;
        zipTakeReader(slot);
        return zipReaderFile() ? zipSeek(0, SEEK_CUR) : -1;
    }
    if (kind >= VFS_MAXGROUPFILES || table->values[slot] < 0 || groupFiles.values[kind] < 0) return -1;
    return table->positions[slot];
}

int32_t vfsLengthSlot(VfsHandleTable *table, int32_t slot)
{
    if (!slotInTable(table, slot)) return -1;
    const uint8_t kind = table->kinds[slot];
    if (kind == VFS_KIND_DISK) {
        struct stat st;
        if (fstat(table->values[slot], &st) != 0) return -1;
        return int32_t(st.st_size);
    }
    if (kind == VFS_KIND_ZIP) {
        if (table != &openFiles || table->values[slot] < 0) return -1;
        zipTakeReader(slot);
        return zipLength();
    }
    if (table->values[slot] < 0) return -1;
    return vfsGroupEntryLength(kind, table->values[slot]);
}

void vfsCloseSlot(int32_t slot, uint8_t *kinds, int32_t *values)
{
    if (values[slot] == -1) return;
    if (kinds[slot] == VFS_KIND_DISK) {
        close(values[slot]);
    } else if (kinds[slot] == VFS_KIND_ZIP && kinds == openFiles.kinds && zipReaderOwner == slot) {
        zipClose();
        zipReaderOwner = -1;
    }
    values[slot] = -1;
}

void vfsCloseInTable(int32_t handle, uint8_t *kinds, int32_t *values)
{
    if (handle < 0) return;
    vfsCloseSlot(handle, kinds, values);
}

int32_t vfsRead(int32_t handle, void *buffer, int32_t count)
{
    return vfsReadSlot(&openFiles, handle, buffer, count);
}
int32_t vfsReadAlias(int32_t handle, void *buffer, int32_t count) { return vfsRead(handle, buffer, count); }
int32_t vfsSeek(int32_t handle, int32_t offset, int32_t whence)
{
    return vfsSeekSlot(&openFiles, handle, offset, whence);
}
int32_t vfsTell(int32_t handle) { return vfsTellSlot(&openFiles, handle); }
int32_t vfsLength(int32_t handle) { return vfsLengthSlot(&openFiles, handle); }

int32_t vfsDescribeDamage(int32_t handle, const char *name, char *out, size_t size)
{
    if (size) out[0] = 0;
    const char *group = vfsGetGroupName(handle);
    if (!group || !vfsGroupEntryCut(openFiles.kinds[handle], openFiles.values[handle])) return 0;
    snprintf(out, size, "Group file \"%s\" is damaged: \"%s\" runs past the end of the file.", group, name);
    return 1;
}

int32_t vfsDescribeDamagedFile(const char *name, int32_t searchMode, char *out, size_t size)
{
    if (size) out[0] = 0;
    const int32_t handle = vfsOpen(name, searchMode);
    if (handle < 0) return 0;
    const int32_t damaged = vfsDescribeDamage(handle, name, out, size);
    vfsClose(handle);
    return damaged;
}

void vfsDescribeShortRead(int32_t handle, const char *name, const char *part, char *out, size_t size)
{
    // Less than the container claims for the file: the container itself ends early.
    const int32_t length = vfsLength(handle), read = vfsTell(handle);
    if (vfsDescribeDamage(handle, name, out, size)) return;
    const char *group = vfsGetGroupName(handle);
    if (group && read >= 0 && read < length)
        snprintf(out, size, "Group file \"%s\" is damaged: \"%s\" runs past the end of the file.", group, name);
    else
        snprintf(out, size, "\"%s\" is cut short: its %d bytes end inside %s.", name, length < 0 ? 0 : length, part);
}

int32_t vfsClose(int32_t handle)
{
    if (handle < 0) return handle;
    if (handle >= VFS_MAXOPENFILES) return -1;
    vfsCloseSlot(handle, openFiles.kinds, openFiles.values);
    return 0;
}

int32_t vfsIsZipHandle(int32_t handle)
{
    return slotInTable(&openFiles, handle) && openFiles.kinds[handle] == VFS_KIND_ZIP;
}

// --- the disk --------------------------------------------------------------------------


// The places on disk a name is looked for, in order, each handed to visit until it returns
// true: the name as given (in the path search mode, also lower- and upper-cased; with the
// length of the folder the player chose, see fileOpenBelow), then the current folder and every
// search folder, each with the name as given, lower- and upper-cased. A search folder's places
// come with the folder, kept open, and the name relative to it. True when a visit stopped the walk.
// The folder entered (vfsSetCurrentFolder), below which the current folder's names are looked up.
static const FileFolder *currentFolder;

void vfsSetCurrentFolder(const FileFolder *folder) { currentFolder = folder; }

// Whether any of the names may be in the folder: false only when the system says each is not
// there.
static bool mayHoldAny(const std::string &folder, std::initializer_list<const std::string *> names)
{
    for (const std::string *const *n = names.begin(); n != names.end(); n++) {
        // The same name twice (no letters to fold) is the same place, asked once.
        if (std::any_of(names.begin(), n, [n](const std::string *earlier) { return *earlier == **n; })) continue;
        struct stat st;
        if (lstat(filePathJoined(folder, **n).c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return true;
    }
    return false;
}

// Whether the first part of a name looked up below a folder may stand there: false only when
// the system says it does not, where the walk's first step would find nothing either. Most
// places asked for a name hold not even its first folder; this spares them the walk.
static bool holdsFirstPart(int folder, const char *name, bool relative)
{
    if (!relative || !name || name[0] == '/') return true;
    while (strncmp(name, "./", 2) == 0) name += 2;
    const char *slash = strchr(name, '/');
    const std::string first(name, slash ? size_t(slash - name) : strlen(name));
    if (first.empty() || first == "." || first == "..") return true;
    return faccessat(folder, first.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

template <class Visit>
static bool visitDiskPlaces(const char *name, Visit visitPlace)
{
    // A place already tried is the same walk again (a name without letters to fold, or the
    // current folder's "./name" after the name as given): it is looked at once. Only the start
    // and the current folder are compared: a search folder opened again lives for its own visits.
    struct Tried {
        std::string       path;
        size_t            chosen;
        const FileFolder *in;
    };
    std::vector<Tried> tried;
    auto visit = [&tried, &visitPlace](const char *path, size_t chosen, const FileFolder *in, const char *relative) {
        const bool  remembered = !in || in == currentFolder;
        const char *same       = in ? relative : path;
        while (!in && strncmp(same, "./", 2) == 0) same += 2;
        if (remembered)
            for (const Tried &t : tried)
                if (t.in == in && t.chosen == chosen && t.path == same) return false;
        if (holdsFirstPart(in ? in->fd : AT_FDCWD, same, in || chosen == 0) && visitPlace(path, chosen, in, relative))
            return true;
        if (remembered) tried.push_back({same, chosen, in});
        return false;
    };
    if (pathSearchMode) {
        std::string       tryName = name;
        const size_t      chosen  = chosenOf(name);
        const FileFolder *here    = name[0] != '/' ? currentFolder : nullptr;
        for (int32_t fold = 0; fold < 3; fold++) {
            if (fold == 1) utilStrLower(tryName.data());
            if (fold == 2) utilStrUpper(tryName.data());
            if (visit(tryName.c_str(), chosen, here, here ? tryName.c_str() : nullptr)) return true;
        }
    }

    while (*name && isFolded(uint8_t(*name), '/')) name++;
    std::string clean = name;
    // A name that cannot be made canonical keeps its ".." parts, which could climb out of
    // the search folders: such a name is not looked for.
    if (utilCanonicalizePath(clean.data(), clean.size() + 1, 0) != 0) return false;
    clean.resize(strlen(clean.c_str()));
    if (visit(("./" + clean).c_str(), 0, currentFolder, currentFolder ? clean.c_str() : nullptr)) return true;

    std::string lower = clean, upper = clean;
    utilStrLower(lower.data());
    utilStrUpper(upper.data());
    for (SearchPath *sp = searchPaths; sp; sp = sp->next) {
        // A folder without its descriptor is opened again only when the name may be there:
        // most lookups ask every folder for a name few of them hold. What is read is still
        // looked up below the folder opened again and checked.
        if (sp->folder->fd < 0 && !mayHoldAny(sp->folder->name, {&clean, &lower, &upper})) continue;
        SearchFolderUse   use;
        const FileFolder *in = vfsSearchFolder(sp, &use);
        if (!in) continue;
        for (const std::string *t : {&clean, &lower, &upper}) {
            // The same name twice (no letters to fold) is the same place.
            if ((t == &lower && lower == clean) || (t == &upper && (upper == clean || upper == lower))) continue;
            if (visit((sp->path + *t).c_str(), strlen(sp->path), in, t->c_str())) return true;
        }
    }
    return false;
}

// Opens a place a visit names: below its kept search folder, or walked from the start.
static int openPlace(const char *path, size_t chosen, const FileFolder *in, const char *relative, int32_t rule,
                     struct stat *st, FileReadRefusal *why, const FileMaker *maker)
{
    return in ? fileOpenIn(*in, relative, rule, st, why, maker) : fileOpenBelow(path, chosen, rule, st, why, maker);
}

// Keeps the folder holding a file found below the current folder (its place's relative name
// has more than one part) for opening it again: opened as the search's walk opened it, once for
// all the places found in it, and taken only when the file found is the one at its name there.
static void keepHolder(VfsPlace *p, const struct stat &file)
{
    const size_t slash = p->relative.rfind('/');
    if (!p->current || slash == std::string::npos || slash == 0) return;
    const std::string folder = p->relative.substr(0, slash), name = p->relative.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return;
    const std::string key = std::to_string(p->device) + ':' + std::to_string(p->inode) + ':' +
                            std::to_string(p->maker.uid) + ':' + folder;
    static std::map<std::string, std::weak_ptr<FileFolder>> &holders = *new std::map<std::string, std::weak_ptr<FileFolder>>;
    std::shared_ptr<FileFolder> holder = holders[key].lock();
    if (!holder) {
        FileFolder      opened;
        FileReadRefusal refused;
        if (fileFolderOpen(folder.c_str(), 0, FILE_READ_DATA, &opened, &refused,
                           p->maker.uid != FILE_NO_LINK_MAKER ? &p->maker : nullptr) != 0)
            return;
        if (!fileDescriptorKeep()) {
            fileFolderClose(&opened);
            return;
        }
        holder.reset(new FileFolder(std::move(opened)), [](FileFolder *f) {
            fileFolderClose(f);
            fileDescriptorRelease();
            delete f;
        });
        holders[key] = holder;
    }
    struct stat there;
    if (fstatat(holder->fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != file.st_dev ||
        there.st_ino != file.st_ino)
        return;
    p->holder   = holder;
    p->inHolder = name;
}

static void findOnDisk(const char *name, int32_t rule, const FileMaker *maker, DiskFind *found)
{
    if (!name) return;
    visitDiskPlaces(name, [rule, maker, found](const char *path, size_t chosen, const FileFolder *in, const char *relative) {
        FileReadRefusal why;
        const int       fd = openPlace(path, chosen, in, relative, rule, &found->st, &why, maker);
        if (fd >= 0) {
            found->fd   = fd;
            found->path = path;
            if (found->place) {
                VfsPlace   &p = *found->place;
                struct stat folder;
                p.maker   = maker ? *maker : FileMaker();
                p.current = false;
                p.holder.reset();
                p.inHolder.clear();
                if (in && fstat(in->fd, &folder) == 0) {
                    p.folder    = *in;   // judged as it was: its makers, not its descriptor
                    p.folder.fd = -1;
                    p.device    = folder.st_dev;
                    p.inode     = folder.st_ino;
                    p.relative  = relative;
                    p.chosen    = 0;
                } else if (!in && path[0] != '/' && stat(".", &folder) == 0) {
                    // Below the current folder the walk started in, nothing of which was judged.
                    p.folder      = FileFolder();
                    p.folder.name = filePathShown(".");
                    p.device      = folder.st_dev;
                    p.inode       = folder.st_ino;
                    p.current     = true;
                    p.relative    = path;
                    while (p.relative.compare(0, 2, "./") == 0) p.relative.erase(0, 2);
                    p.chosen = 0;
                    keepHolder(&p, found->st);
                } else {
                    // From the root, as the current folder is now: the start of a relative walk.
                    p.relative = filePathShown(path);
                    const size_t tail = strlen(path) - (strncmp(path, "./", 2) == 0 ? 2 : 0);
                    p.chosen = path[0] == '/' ? chosen : p.relative.size() > tail ? p.relative.size() - tail - 1 : 0;
                }
            }
            return true;
        }
        if (why.kind != FILE_REFUSED_NONE) {
            // Named as the player finds it, so that the current folder's copy, also reached as
            // a search folder's, is said once.
            fileReadSayRefusal(filePathShown(path).c_str(), why, "");
            found->passedOver = true;
            return false;
        }
        // Nothing there (or a folder on the way that may not be looked into): the search goes
        // on. A file there that may not be read is the answer (only named, not read, here).
        struct stat there;
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG ||
            (errno == EACCES && lstat(path, &there) != 0))
            return false;
        // Something of the player's that is not to be read (a pipe, a socket): the answer.
        found->error = errno;
        found->path  = path;
        return true;
    });
}

int vfsFindOpen(const char *name, char **outPath, struct stat *st, int32_t *passedOver, const FileMaker *maker)
{
    return vfsFindOpenPlace(name, outPath, st, passedOver, nullptr, maker);
}

int vfsFindOpenPlace(const char *name, char **outPath, struct stat *st, int32_t *passedOver, VfsPlace *place,
                     const FileMaker *maker)
{
    DiskFind found;
    found.place = place;
    findOnDisk(name, FILE_READ_DATA, maker, &found);
    if (passedOver) *passedOver = found.passedOver;
    if (outPath) *outPath = found.fd >= 0 || found.error != ENOENT ? xstrdup(found.path.c_str()) : nullptr;
    if (found.fd >= 0) {
        if (st) *st = found.st;
        return found.fd;
    }
    errno = found.error != ENOENT ? found.error : found.passedOver ? EACCES : ENOENT;
    return -1;
}

VfsPlace vfsPlaceOfPath(const char *path)
{
    VfsPlace p;
    if (!path) return p;
    p.relative = filePathShown(path);
    p.chosen   = p.relative.size();
    return p;
}

// The makers of the way to a folder now joined to those it was judged with: what is read below
// it is read only when each of them could read it.
static void joinMakers(FileFolder *judged, const FileFolder &now)
{
    if (now.linkMaker == FILE_NO_LINK_MAKER || now.linkMaker == judged->linkMaker) return;
    if (judged->linkMaker != FILE_NO_LINK_MAKER) {
        judged->linkMaker = FILE_LINK_MAKERS;
        return;
    }
    judged->linkMaker = now.linkMaker;
    judged->link      = now.link;
    judged->linkOwner = now.linkOwner;
    judged->script    = now.script;
}

enum { REOPENED = 0, REOPEN_FAILED = -1, REOPEN_OTHER_FOLDER = 1 };

// A folder judged earlier, opened again by its name: REOPENED with *out (its descriptor the
// caller's to close) when it is the same folder (device and inode), judged by its makers then
// and the way there now; REOPEN_OTHER_FOLDER (errno ENOENT) when another stands at its name.
static int32_t reopenFolder(const FileFolder &judged, dev_t device, ino_t inode, FileFolder *out)
{
    FileFolder      again;
    FileReadRefusal refused;
    if (const int error = fileFolderOpen(judged.name.c_str(), judged.name.size(), FILE_READ_DATA, &again, &refused)) {
        errno = error;
        return REOPEN_FAILED;
    }
    struct stat st;
    if (fstat(again.fd, &st) != 0 || st.st_dev != device || st.st_ino != inode) {
        fileFolderClose(&again);
        errno = ENOENT;
        return REOPEN_OTHER_FOLDER;
    }
    *out = judged;
    out->fd = again.fd;
    joinMakers(out, again);
    // A script's walk from it must get through the way there now as well as the way then.
    for (FileWayFolder &f : again.closed) {
        const bool known = std::any_of(out->closed.begin(), out->closed.end(),
                                       [&f](const FileWayFolder &k) { return k.name == f.name; });
        if (!known) out->closed.push_back(std::move(f));
    }
    return REOPENED;
}

static bool sameFolder(const struct stat &st, const VfsPlace &place)
{
    return st.st_dev == place.device && st.st_ino == place.inode;
}

int vfsOpenPlace(const VfsPlace &place, struct stat *st)
{
    FileReadRefusal  refused;
    const FileMaker *maker = place.maker.uid != FILE_NO_LINK_MAKER ? &place.maker : nullptr;
    if (place.folder.name.empty())
        return fileOpenBelow(place.relative.c_str(), place.chosen, FILE_READ_DATA, st, &refused, maker);
    // Below a descriptor of the folder itself, the same folder judged the same way: only the
    // name's own parts are walked.
    if (place.holder) return fileOpenIn(*place.holder, place.inHolder.c_str(), FILE_READ_DATA, st, &refused, maker);
    struct stat here;
    if (place.current && stat(".", &here) == 0 && sameFolder(here, place))
        return fileOpenBelow(place.relative.c_str(), 0, FILE_READ_DATA, st, &refused, maker);
    for (const SearchPath *sp = searchPaths; sp; sp = sp->next)
        if (sp->folder->fd >= 0 && sp->device == place.device && sp->inode == place.inode &&
            sp->folder->linkMaker == place.folder.linkMaker)
            return fileOpenIn(*sp->folder, place.relative.c_str(), FILE_READ_DATA, st, &refused, maker);
    if (currentFolder && currentFolder->linkMaker == place.folder.linkMaker && fstat(currentFolder->fd, &here) == 0 &&
        sameFolder(here, place))
        return fileOpenIn(*currentFolder, place.relative.c_str(), FILE_READ_DATA, st, &refused, maker);
    FileFolder again;
    if (reopenFolder(place.folder, place.device, place.inode, &again) != REOPENED) return -1;
    const int fd    = fileOpenIn(again, place.relative.c_str(), FILE_READ_DATA, st, &refused, maker);
    const int error = errno;
    fileFolderClose(&again);
    errno = error;
    return fd;
}

int32_t vfsFindFromPath(const char *name, char **outPath)
{
    if (!outPath) return -1;
    const int fd = vfsFindOpen(name, outPath, nullptr, nullptr);
    if (fd >= 0) close(fd);
    return *outPath ? 0 : -1;
}

int32_t vfsIsOutrightPath(const char *path)
{
    if (!path) return 0;
    if (path[0] == '/') return 1;
    for (const char *p = path; *p;) {
        size_t n = strcspn(p, "/");
        if (n == 2 && p[0] == '.' && p[1] == '.') return 1;
        p += n;
        if (*p) p++;
    }
    return 0;
}

int32_t vfsOpenUserName(const char *name) { return vfsOpenUserNameAs(name, FILE_READ_DATA); }

int32_t vfsOpenUserNameAs(const char *name, int32_t rule) { return vfsOpenUserNameFor(name, rule, nullptr); }

int32_t vfsOpenUserNameFor(const char *name, int32_t rule, const FileMaker *maker)
{
    return vfsIsOutrightPath(name) ? openDiskPathAs(name, rule, maker) : openAs(name, 0, rule, maker);
}

int64_t vfsHandleOwner(int32_t handle, char *file, size_t size, int32_t *member)
{
    if (size) file[0] = 0;
    if (member) *member = 0;
    if (!slotInTable(&openFiles, handle) || openFiles.values[handle] < 0) return -1;
    int fd = -1;
    const uint8_t kind = openFiles.kinds[handle];
    if (kind == VFS_KIND_DISK) {
        fd = openFiles.values[handle];
    } else if (kind == VFS_KIND_ZIP) {
        zipTakeReader(handle);
        if (FILE *f = zipReaderFile()) fd = fileno(f);
    } else {
        // A group file held in another one is that one's.
        int32_t g = kind;
        for (int32_t hops = 0; g < VFS_MAXGROUPFILES && groupFiles.values[g] >= 0 && hops < VFS_MAXGROUPFILES; hops++) {
            if (groupFiles.kinds[g] == VFS_KIND_DISK) {
                fd = groupFiles.values[g];
                break;
            }
            g = groupFiles.kinds[g];
        }
    }
    if (member) *member = kind != VFS_KIND_DISK;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return -1;
    // Named as the system has it: the descriptor's own path.
    if (size) {
        char    link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, file, size - 1);
        file[n > 0 ? n : 0] = 0;
    }
    return st.st_uid;
}

int32_t vfsIsFolderHandle(int32_t handle)
{
    if (!slotInTable(&openFiles, handle) || openFiles.values[handle] < 0 || openFiles.kinds[handle] != VFS_KIND_DISK)
        return 0;
    struct stat st;
    return fstat(openFiles.values[handle], &st) == 0 && S_ISDIR(st.st_mode);
}

void vfsDescribeUnopened(const char *name, char *out, size_t size)
{
    if (!size) return;
    snprintf(out, size, "was not found");
    if (!name) return;
    // The first place that exists is the one the opener took; without one, the first place
    // the system refused to look into (a link loop, a folder that may not be entered).
    std::string place, failure;
    size_t      chosen     = 0;
    int         failedWith = 0;
    struct stat st {};
    const auto look = [&](const char *path, size_t below, const FileFolder *, const char *) {
        if (stat(path, &st) == 0) {
            place  = path;
            chosen = below;
            return true;
        }
        if (errno != ENOENT && errno != ENOTDIR && failure.empty()) {
            failure    = path;
            failedWith = errno;
        }
        return false;
    };
    const bool found =
        vfsIsOutrightPath(name) ? look(name, chosenOf(name), nullptr, nullptr) : visitDiskPlaces(name, look);
    const std::string shown = filePathShown(found ? place : failure);
    const std::string where = shown == name ? "" : " (" + shown + ")";
    if (!found) {
        if (!failure.empty()) snprintf(out, size, "cannot be read: %s%s", strerror(failedWith), where.c_str());
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        snprintf(out, size, "is not a regular file: it is a %s%s", fileKindWord(st.st_mode), where.c_str());
        return;
    }
    // Refused by the rule for another user's files (said where it was refused): why.
    FileReadRefusal refused;
    struct stat     opened;
    const int       checked = fileOpenBelow(place.c_str(), chosen, FILE_READ_DATA, &opened, &refused);
    if (checked >= 0) close(checked);
    if (refused.kind != FILE_REFUSED_NONE) {
        snprintf(out, size, "is not read%s: %s", where.c_str(), fileReadRefusalText(refused).c_str());
        return;
    }
    const int fd = openForReading(place.c_str());
    if (fd < 0) {
        snprintf(out, size, "cannot be read: %s%s", strerror(errno), where.c_str());
        return;
    }
    close(fd);
    snprintf(out, size, "cannot be read%s", where.c_str());
}

// Whether a folder steps up with "..", and whether it climbs above the folder a relative one
// starts from ("../data"): making such a folder canonical as text would drop the climb, or
// step back through a symbolic link, and name another folder than the one the system checked.
static bool climbsAboveStart(const char *folder, bool *stepsUp)
{
    *stepsUp = false;
    int32_t depth = 0;
    bool    above = false;
    for (const char *p = folder; *p;) {
        size_t n = strcspn(p, "/");
        if (n == 2 && p[0] == '.' && p[1] == '.') {
            *stepsUp = true;
            if (--depth < 0) above = true;
        } else if (n > 0 && !(n == 1 && p[0] == '.')) {
            depth++;
        }
        p += n;
        while (*p == '/') p++;
    }
    return above && folder[0] != '/';
}

// Drops one trailing '\\', appends '/' when missing and canonicalises. A folder that steps up
// is taken as the system resolves it when it exists (its real path); one that no longer exists
// and climbs above the current one is made absolute first, so the folder kept is the one checked.
static char *normaliseFolder(const char *folder, int32_t *storedLength)
{
    char *absolute = nullptr;
    bool  stepsUp  = false;
    const bool above = climbsAboveStart(folder, &stepsUp);
    if (stepsUp) absolute = realpath(folder, nullptr);
    if (absolute) {
        folder = absolute;
    } else if (above) {
        char *here = getcwd(nullptr, 0);
        if (here) {
            const size_t room = strlen(here) + strlen(folder) + 2;
            absolute = static_cast<char *>(xmalloc(room));
            snprintf(absolute, room, "%s/%s", here, folder);
            free(here);
            folder = absolute;
        }
    }
    size_t len = strlen(folder);
    char  *text = static_cast<char *>(xmalloc(len + 2));
    memcpy(text, folder, len + 1);
    free(absolute);
    if (len > 0 && text[len - 1] == '\\') text[--len] = 0;
    if (storedLength) *storedLength = int32_t(len + 1);
    if (len == 0 || !isFolded(uint8_t(text[len - 1]), '/')) {
        text[len] = '/';
        text[len + 1] = 0;
    }
    utilCanonicalizePath(text, len + 2, 0);
    return text;
}

int32_t vfsAddSearchPath(const char *folder, int32_t userTag)
{
    return vfsAddSearchPathBelow(folder, SIZE_MAX, userTag);
}

int32_t vfsAddSearchPathBelow(const char *folder, size_t chosen, int32_t userTag, FileReadRefusal *refusedOut)
{
    return vfsAddSearchPathFor(folder, chosen, userTag, nullptr, refusedOut);
}

int32_t vfsAddSearchPathFor(const char *folder, size_t chosen, int32_t userTag, const FileMaker *maker,
                            FileReadRefusal *refusedOut)
{
    if (!folder) return -1;
    char *copy = xstrdup(folder);
    size_t len = strlen(copy);
    if (len > 0 && copy[len - 1] == '\\') copy[len - 1] = 0;
    // Opened once and kept: every name is then looked up below what was judged here.
    FileFolder      opened;
    FileReadRefusal refused;
    const size_t    below = std::min(chosen, strlen(copy));
    int             error = fileFolderOpen(copy, below, FILE_READ_DATA, &opened, &refused, maker);
    if (fileDescriptorsRanOut(error)) {
        // The containers' open descriptors are only kept to be quick: let them go and try again.
        zipDropOpenContainers();
        error = fileFolderOpen(copy, below, FILE_READ_DATA, &opened, &refused, maker);
    }
    if (error) {
        if (refusedOut) *refusedOut = refused;
        else if (refused.kind != FILE_REFUSED_NONE)
            fileReadSayRefusal(filePathShown(copy).c_str(), refused, "It is not searched for game data.");
        if (fileDescriptorsRanOut(error)) fileDescriptorsSayRanOut(filePathShown(copy).c_str());
        free(copy);
        return fileDescriptorsRanOut(error) ? VFS_NO_DESCRIPTORS : error == ENOENT ? -2 : -1;
    }
    free(copy);

    // The same folder added again (another name for it, or a script that adds it at every
    // level) is the one already searched: nothing more is kept or said for it. Reached through
    // another user's link, it is judged by that link's maker, so it is only the same with the same one.
    struct stat st;
    if (fstat(opened.fd, &st) != 0) {
        fileFolderClose(&opened);
        return -1;
    }
    for (SearchPath *sp = searchPaths; sp; sp = sp->next)
        if (sp->device == st.st_dev && sp->inode == st.st_ino && sp->folder->linkMaker == opened.linkMaker) {
            fileFolderClose(&opened);
            return 0;
        }
    // Past the run's kept descriptors the folder is opened again for each lookup instead.
    if (!fileDescriptorKeep()) fileFolderClose(&opened);

    SearchPath *sp = static_cast<SearchPath *>(xmalloc(sizeof(SearchPath)));
    sp->path = normaliseFolder(folder, &sp->length);
    if (sp->length > searchPathMaxLength) searchPathMaxLength = sp->length;
    sp->user = userTag;
    sp->folder = new FileFolder(std::move(opened));
    sp->device = st.st_dev;
    sp->inode  = st.st_ino;
    sp->next = searchPaths;
    searchPaths = sp;
    logPrintf("Using %s for game data\n", sp->path);
    return 0;
}

SearchFolderUse::~SearchFolderUse()
{
    if (!opened) return;
    fileFolderClose(opened);
    delete opened;
}

const FileFolder *vfsSearchFolder(const SearchPath *sp, SearchFolderUse *use)
{
    if (!sp || !sp->folder) return nullptr;
    if (sp->folder->fd >= 0) return sp->folder;
    FileFolder    again;
    const int32_t reopened = reopenFolder(*sp->folder, sp->device, sp->inode, &again);
    if (reopened == REOPEN_OTHER_FOLDER) {
        static std::set<std::string> &said = *new std::set<std::string>;
        if (said.insert(sp->folder->name).second)
            logPrintf("%s is no longer the folder that was added for game data: it is not searched.\n",
                      sp->folder->name.c_str());
    }
    if (reopened != REOPENED) return nullptr;
    use->opened = new FileFolder(std::move(again));
    return use->opened;
}

static void freeSearchPath(SearchPath *sp)
{
    if (sp->folder->fd >= 0) fileDescriptorRelease();
    fileFolderClose(sp->folder);
    delete sp->folder;
    free(sp->path);
    free(sp);
}

int32_t vfsRemoveSearchPath(const char *folder)
{
    if (!folder) return 0;
    char *want = normaliseFolder(folder, nullptr);
    for (SearchPath **link = &searchPaths; *link; link = &(*link)->next) {
        SearchPath *sp = *link;
        if (strncmp(sp->path, want, size_t(sp->length)) == 0) {
            *link = sp->next;
            if (searchPathCursor == sp) searchPathCursor = sp->next;
            freeSearchPath(sp);
            break;
        }
    }
    free(want);
    return 0;
}

void vfsRemoveSearchPathsByUser(int32_t mask)
{
    for (SearchPath **link = &searchPaths; *link;) {
        SearchPath *sp = *link;
        if (sp->user & mask) {
            *link = sp->next;
            if (searchPathCursor == sp) searchPathCursor = sp->next;
            freeSearchPath(sp);
        } else {
            link = &sp->next;
        }
    }
}

const char *vfsNextSearchPath(int32_t restart)
{
    if (restart) {
        searchPathCursor = searchPaths;
        searchPathIterating = true;
    }
    if (!searchPathIterating || !searchPathCursor) {
        searchPathIterating = false;
        return nullptr;
    }
    const char *path = searchPathCursor->path;
    searchPathCursor = searchPathCursor->next;
    return path;
}
