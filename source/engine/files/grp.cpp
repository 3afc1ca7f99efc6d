// grp.cpp: mounting GRP and SSI group containers and reading their members. A group may lie
// inside a group mounted earlier; members are read through the chain of holding groups with
// one cached descriptor position per group file on disk.
#include "grp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "descriptors.h"
#include "log.h"
#include "zip.h"

static GroupDirEntry *groupDirs[VFS_MAXGROUPFILES];
static int32_t       *groupOffsets[VFS_MAXGROUPFILES];   // n + 1 starts; the last is the data's end
static int32_t        groupEntryCounts[VFS_MAXGROUPFILES];
// Where the bytes a group can really read end: its file's length, or for a group inside a
// group what its entry there really holds. Entries that end past it are cut short.
static int64_t        groupReadableEnd[VFS_MAXGROUPFILES];
static char          *groupNames[VFS_MAXGROUPFILES];
int32_t               numGroupFiles;

static char refusal[128];   // why the last mount failed
const char  vfsGroupNoDescriptors[] = "the open files ran out";

static int32_t refuse(const char *why)
{
    snprintf(refusal, sizeof refusal, "%s", why);
    return -1;
}

const char *vfsGroupFileRefusal(void) { return refusal; }

static const char grpMagic[12] = {'Q', 'u', 'e', 'n', 'n', 'a', 'd', 'r', 'o', 'v', 'i', 'x'};

enum { SSI_HEADER_V1 = 254, SSI_HEADER_V2 = 267, SSI_ENTRY = 121 };

static int32_t le32(const uint8_t *p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

static bool groupMounted(int32_t g)
{
    return g >= 0 && g < VFS_MAXGROUPFILES && groupFiles.values[g] >= 0 && groupOffsets[g];
}

static bool readExact(int32_t slot, void *buf, int32_t count)
{
    return vfsReadSlot(&groupFiles, slot, buf, count) == count;
}

static void forgetGroup(int32_t g)
{
    free(groupDirs[g]);
    free(groupOffsets[g]);
    free(groupNames[g]);
    groupDirs[g] = nullptr;
    groupOffsets[g] = nullptr;
    groupNames[g] = nullptr;
    groupEntryCounts[g] = 0;
    groupReadableEnd[g] = 0;
}

static const char kDirectoryCut[] = "its directory does not fit the file";

// Releases a half-mounted group; with a name, says why it is damaged (by default, that its
// directory does not fit the file).
static int32_t refuseGroup(int32_t g, const char *name, const char *why = kDirectoryCut)
{
    if (name) logPrintf("Group file \"%s\" is damaged: %s.\n", name, why);
    forgetGroup(g);
    vfsCloseSlot(g, groupFiles.kinds, groupFiles.values);
    if (!name) return refuse("not a group file");
    char text[sizeof refusal];
    snprintf(text, sizeof text, "damaged: %s", why);
    return refuse(text);
}

// Why a member's size makes the directory unusable.
static const char *sizeRefusal(int32_t size)
{
    return size < 0 ? "a member's size is negative" : "its members' sizes add up to more than 2 GiB";
}

// Offsets from the sizes. A negative size, or offsets that would overflow, make the directory
// unusable; an entry that merely runs past the end of the file is kept (it reads short) and
// counted, so that the group's intact members stay readable.
struct Placement {
    int64_t running, length;
    int32_t firstCut = -1, cutCount = 0;
};

static bool placeEntry(int32_t g, int32_t i, int32_t size, Placement *p)
{
    if (size < 0 || p->running + size > INT32_MAX) return false;
    if (p->running + size > p->length && p->cutCount++ == 0) p->firstCut = i;
    groupOffsets[g][i] = int32_t(p->running);
    p->running += size;
    return true;
}

// One line for a mounted group whose directory runs past the end of the file.
static void reportCut(int32_t g, const char *name, const Placement &p)
{
    if (p.cutCount == 0) return;
    const char *entry = groupDirs[g][p.firstCut].name;
    if (p.cutCount == 1)
        logPrintf("Group file \"%s\" is damaged: \"%s\" runs past the end of the file.\n", name, entry);
    else
        logPrintf("Group file \"%s\" is damaged: \"%s\" and %d more run past the end of the file.\n", name, entry,
                  p.cutCount - 1);
}

static int32_t mountGrp(int32_t g, const char *name, int32_t n, int64_t length)
{
    if (n < 0 || 16 * (int64_t(n) + 1) > length) return refuseGroup(g, name);
    groupDirs[g] = static_cast<GroupDirEntry *>(xmalloc(sizeof(GroupDirEntry) * size_t(n)));
    groupOffsets[g] = static_cast<int32_t *>(xmalloc(sizeof(int32_t) * (size_t(n) + 1)));
    if (!readExact(g, groupDirs[g], 16 * n)) return refuseGroup(g, name);
    Placement place{16 * (int64_t(n) + 1), length};
    for (int32_t i = 0; i < n; i++) {
        GroupDirEntry &e = groupDirs[g][i];
        int32_t size = le32(e.size);
        e.size[0] = 0;
        if (!placeEntry(g, i, size, &place)) return refuseGroup(g, name, sizeRefusal(size));
    }
    groupOffsets[g][n] = int32_t(place.running);
    groupEntryCounts[g] = n;
    reportCut(g, name, place);
    return g;
}

// The SSI checks: any failure means this is not an SSI file (refused without a message).
// A text field is a length of at most maxLength, then the field's bytes; *clean is cleared
// when a byte after the length is not zero.
static bool ssiTextField(int32_t g, int32_t fieldBytes, int32_t maxLength, bool *clean)
{
    uint8_t len, text[70];
    if (!readExact(g, &len, 1) || len > maxLength || !readExact(g, text, fieldBytes)) return false;
    for (int32_t i = len; i < fieldBytes; i++)
        if (text[i]) *clean = false;
    return true;
}

static int32_t mountSsi(int32_t g, const char *name, int64_t length)
{
    vfsSeekSlot(&groupFiles, g, 0, SEEK_SET);
    uint8_t head[8];
    if (!readExact(g, head, 8)) return refuseGroup(g, nullptr);
    const int32_t version = le32(head), n = le32(head + 4);
    if (version != 1 && version != 2) return refuseGroup(g, nullptr);

    bool clean = true;
    if (!ssiTextField(g, 32, 31, &clean) || !clean) return refuseGroup(g, nullptr);
    if (version == 2 && (!ssiTextField(g, 12, 11, &clean) || !clean)) return refuseGroup(g, nullptr);
    for (int32_t k = 0; k < 3; k++)
        if (!ssiTextField(g, 70, 70, &clean)) return refuseGroup(g, nullptr);
    if (!clean) return refuseGroup(g, nullptr);

    const int64_t header = version == 1 ? SSI_HEADER_V1 : SSI_HEADER_V2;
    if (n < 0 || header + int64_t(SSI_ENTRY) * n > length) return refuseGroup(g, name);
    groupDirs[g] = static_cast<GroupDirEntry *>(xcalloc(size_t(n) ? size_t(n) : 1, sizeof(GroupDirEntry)));
    groupOffsets[g] = static_cast<int32_t *>(xmalloc(sizeof(int32_t) * (size_t(n) + 1)));
    Placement place{header + int64_t(SSI_ENTRY) * n, length};
    for (int32_t i = 0; i < n; i++) {
        uint8_t rec[SSI_ENTRY];
        if (!readExact(g, rec, SSI_ENTRY)) return refuseGroup(g, name);
        int32_t nameLen = rec[0] > 12 ? 12 : rec[0];
        GroupDirEntry &e = groupDirs[g][i];
        memset(&e, 0, sizeof e);
        memcpy(e.name, rec + 1, size_t(nameLen));
        if (!placeEntry(g, i, le32(rec + 13), &place)) return refuseGroup(g, name, sizeRefusal(le32(rec + 13)));
    }
    groupOffsets[g][n] = int32_t(place.running);
    groupEntryCounts[g] = n;
    reportCut(g, name, place);
    return g;
}

// The bytes of a group's entry that can really be read: its length, cut where the bytes its
// holding group can really read end, up the chain to the group file on disk. A member may claim
// more than its holder has (such members are kept and read short), so a nested group is
// measured by this, not by its claim, before its directory is allocated.
static int64_t readableEntryBytes(int32_t g, int32_t e)
{
    if (!groupMounted(g) || e < 0 || e >= groupEntryCounts[g]) return 0;
    const int64_t start = groupOffsets[g][e];
    int64_t       length = int64_t(groupOffsets[g][e + 1]) - start, room;
    if (groupFiles.kinds[g] == VFS_KIND_DISK) {
        struct stat st;
        room = fstat(groupFiles.values[g], &st) == 0 ? int64_t(st.st_size) : 0;
    } else {
        const int32_t holder = groupFiles.kinds[g];
        room = holder < g ? readableEntryBytes(holder, groupFiles.values[g]) : 0;
    }
    if (length > room - start) length = room - start;
    return length > 0 ? length : 0;
}

int32_t vfsAddGroupFile(const char *name, const FileMaker *maker)
{
    fileNameFold['\\'] = '/';
    refusal[0] = 0;
    if (!name) return refuse("not found");
    if (numGroupFiles >= VFS_MAXGROUPFILES) return refuse("too many group files");
    const int32_t g = numGroupFiles;

    char *path = nullptr;
    bool  onDisk = false;
    char  diskRefusal[96] = "not found";
    // The file the search opened and judged is the one read: its name is not opened again.
    struct stat st;
    VfsPlace    place;
    int         fd = vfsFindOpenPlace(name, &path, &st, nullptr, &place, maker);
    if (fd < 0 && fileDescriptorsRanOut(errno)) {
        // The containers' open descriptors are only kept to be quick: let them go and try again.
        free(path);
        path = nullptr;
        zipDropOpenContainers();
        fd = vfsFindOpenPlace(name, &path, &st, nullptr, &place, maker);
    }
    if (fd < 0 && fileDescriptorsRanOut(errno)) {
        // A name is said only when a file stands there: the lookup of a group the game merely
        // looks for (one the player never named) ran out in a folder, not at a file of theirs.
        struct stat there;
        if (path && lstat(path, &there) == 0) fileDescriptorsSayRanOut(path);
        else fileDescriptorsSayRanOut("the folders searched for game data", "a group file there is not used");
        free(path);
        return refuse(vfsGroupNoDescriptors);
    }
    if (fd >= 0 && S_ISREG(st.st_mode)) {
        groupFiles.kinds[g] = VFS_KIND_DISK;
        groupFiles.values[g] = fd;
        groupFiles.positions[g] = 0;
        onDisk = true;
    } else if (fd >= 0) {
        snprintf(diskRefusal, sizeof diskRefusal, "not a regular file");
        close(fd);
    } else if (path) {
        // A pipe or a device under the name is refused instead of blocking the start.
        snprintf(diskRefusal, sizeof diskRefusal, "%s", errno == EINVAL ? "not a regular file" : strerror(errno));
    }
    if (!onDisk) {
        free(path);
        if (vfsOpenInGroups(name, 0, 0, g, &groupFiles) < 0) return refuse(diskRefusal);
    } else {
        uint8_t sig[4];
        bool    isZip = readExact(g, sig, 4) && sig[0] == 'P' && sig[1] == 'K' && sig[2] == 3 && sig[3] == 4;
        if (isZip) {
            // The zip reader keeps the descriptor; the group slot lets it go.
            groupFiles.values[g] = -1;
            zipAddContainerFound(fd, path, place);
            free(path);
            return VFS_MAXGROUPFILES;
        }
        free(path);
        vfsSeekSlot(&groupFiles, g, 0, SEEK_SET);
    }

    const int64_t length =
        onDisk ? vfsLengthSlot(&groupFiles, g) : readableEntryBytes(groupFiles.kinds[g], groupFiles.values[g]);
    uint8_t       head[16];
    int32_t       r;
    if (readExact(g, head, 16) && memcmp(head, grpMagic, 12) == 0)
        r = mountGrp(g, name, le32(head + 12), length);
    else
        r = mountSsi(g, name, length);
    if (r < 0) return -1;

    groupReadableEnd[g] = length;
    groupNames[g] = xstrdup(name);
    numGroupFiles++;
    return g;
}

void vfsCloseGroupFiles(void)
{
    for (int32_t g = VFS_MAXGROUPFILES - 1; g >= 0; g--) {
        if (groupFiles.values[g] < 0) continue;
        forgetGroup(g);
        vfsCloseSlot(g, groupFiles.kinds, groupFiles.values);
    }
    numGroupFiles = 0;
    for (int32_t h = 0; h < openFiles.size; h++)
        if (openFiles.kinds[h] < VFS_MAXGROUPFILES) openFiles.values[h] = -1;
}

const char *vfsGetGroupName(int32_t handle)
{
    if (handle < 0 || handle >= openFiles.size || openFiles.values[handle] < 0) return nullptr;
    const uint8_t g = openFiles.kinds[handle];
    return groupMounted(g) ? groupNames[g] : nullptr;
}

const char *vfsGroupFileName(int32_t group) { return groupMounted(group) ? groupNames[group] : nullptr; }

int32_t vfsRenameGroupEntry(int32_t group, int32_t entry, const char *name)
{
    if (!groupMounted(group) || entry < 0 || entry >= groupEntryCounts[group] || !name) return -1;
    // A bounded copy: zero padded, no terminator of its own at 12 characters (the byte after
    // the name field always holds one).
    const size_t n = strnlen(name, 12);
    memcpy(groupDirs[group][entry].name, name, n);
    memset(groupDirs[group][entry].name + n, 0, 12 - n);
    return 0;
}

int32_t vfsGroupEntryCount(int32_t group) { return groupMounted(group) ? groupEntryCounts[group] : -1; }

const char *vfsGroupEntryName(int32_t group, int32_t entry)
{
    if (!groupMounted(group) || entry < 0 || entry >= groupEntryCounts[group]) return nullptr;
    return groupDirs[group][entry].name;
}

// Names match through the fold, at most 12 characters, ending where the entry's name ends.
static bool groupNameMatches(const char *entry, const char *name)
{
    for (int32_t i = 0; i < 12; i++) {
        if (fileNameFold[uint8_t(name[i])] != fileNameFold[uint8_t(entry[i])]) return false;
        if (!name[i]) return true;
    }
    return name[12] == 0;
}

int32_t vfsGroupFindEntry(int32_t group, const char *name)
{
    if (!groupMounted(group) || !name) return -1;
    for (int32_t e = groupEntryCounts[group] - 1; e >= 0; e--)
        if (groupNameMatches(groupDirs[group][e].name, name)) return e;
    return -1;
}

int32_t vfsGroupFindWholeEntry(int32_t group, const char *name, int32_t *cut)
{
    if (cut) *cut = -1;
    if (!groupMounted(group) || !name) return -1;
    for (int32_t e = groupEntryCounts[group] - 1; e >= 0; e--) {
        if (!groupNameMatches(groupDirs[group][e].name, name)) continue;
        if (!vfsGroupEntryCut(group, e)) return e;
        if (cut && *cut < 0) *cut = e;
    }
    return -1;
}

int32_t vfsGroupEntryCut(int32_t group, int32_t entry)
{
    if (!groupMounted(group) || entry < 0 || entry >= groupEntryCounts[group]) return 0;
    const int32_t start = groupOffsets[group][entry], end = groupOffsets[group][entry + 1];
    return end > start && end > groupReadableEnd[group] ? 1 : 0;
}

int32_t vfsGroupEntryLength(int32_t group, int32_t entry)
{
    if (!groupMounted(group) || entry < 0 || entry >= groupEntryCounts[group]) return -1;
    return groupOffsets[group][entry + 1] - groupOffsets[group][entry];
}

int32_t vfsGroupReadSlot(VfsHandleTable *table, int32_t slot, void *buffer, int32_t count)
{
    const int32_t g = table->kinds[slot], e = table->values[slot], p = table->positions[slot];
    if (!groupMounted(g) || e < 0 || e >= groupEntryCounts[g]) return 0;

    // A position before the member's start (seeks are not clamped) reads nothing.
    const int64_t left = int64_t(groupOffsets[g][e + 1]) - groupOffsets[g][e] - p;
    if (p < 0 || count <= 0 || left <= 0) return 0;
    int64_t want = count < left ? count : left;

    // Up the chain of holding groups to the one on disk. A nested group's directory may claim
    // more than its entry in the holder has: the read stops at that entry's end, so it never
    // returns the bytes of the holder's next member.
    int64_t at = int64_t(groupOffsets[g][e]) + p;
    int32_t root = g;
    while (groupFiles.kinds[root] != VFS_KIND_DISK) {
        const int32_t holder = groupFiles.kinds[root], he = groupFiles.values[root];
        if (holder >= root || !groupMounted(holder) || he < 0 || he >= groupEntryCounts[holder]) return 0;
        const int64_t room = int64_t(groupOffsets[holder][he + 1]) - groupOffsets[holder][he] - at;
        if (room <= 0) return 0;
        if (want > room) want = room;
        at += groupOffsets[holder][he];
        root = holder;
    }
    if (groupFiles.values[root] < 0) return 0;

    const int     fd = groupFiles.values[root];
    if (at != groupFiles.positions[root]) {
        if (lseek(fd, off_t(at), SEEK_SET) != off_t(at)) {
            groupFiles.positions[root] = -1;
            return -1;
        }
        groupFiles.positions[root] = int32_t(at);
    }
    const ssize_t got = read(fd, buffer, size_t(want));
    if (got < 0) {
        groupFiles.positions[root] = -1;
        return -1;
    }
    table->positions[slot] += int32_t(got);
    groupFiles.positions[root] += int32_t(got);
    return int32_t(got);
}
