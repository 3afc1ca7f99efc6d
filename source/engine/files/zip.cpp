// zip.cpp: the zip reader. Containers are indexed into one hashed directory without touching
// the disk again; one member is open at a time. Deflated members are inflated as a stream
// through a 32 KiB window, so sequential and slightly backward reads never restart.
#include "zip.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "crc32.h"
#include "descriptors.h"
#include "fileopen.h"
#include "log.h"
#include "saylimit.h"
#include "vfs.h"

enum : uint32_t {
    SIG_LOCAL = 0x04034b50,
    SIG_CENTRAL = 0x02014b50,
    SIG_END = 0x06054b50,
    SIG_END64 = 0x06064b50,
    SIG_LOCATOR64 = 0x07064b50,
};
enum { LOCAL_SIZE = 30, CENTRAL_SIZE = 46, END_SIZE = 22, END64_SIZE = 56, LOCATOR64_SIZE = 20 };
enum { MAX_COMMENT = 65535, ZIP64_EXTRA = 0x0001, FLAG_DESCRIPTOR = 0x0008 };
constexpr uint32_t SATURATED32 = 0xFFFFFFFFu;

static uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
static uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
static uint64_t le64(const uint8_t *p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

static uint8_t fold(char c) { return fileNameFold[uint8_t(c)]; }

// --- the directory -------------------------------------------------------------------

static uint8_t *dirBuf;
static int32_t  dirSize, dirCapacity;
static int32_t  hashHeads[256];
static int32_t  lastMember = -1, lastFolder = -1;
// Every container mounted: how it was found and which file it was (device and inode). No
// descriptor is kept for each: a member is read through the container opened again the way it
// was found, and only when that is the same file as the one judged and mounted, unchanged.
struct KeptContainer {
    VfsPlace    place;
    std::string shown;   // its full path as mounted, for the player
    dev_t       device;
    ino_t       inode;
    bool        replacedSaid;
    // What its directory was read from: a write changes the size or the modification time; a
    // rename, removal or replacement changes the status time (see containerUnchanged).
    off_t       size;
    timespec    modified, statusChanged;
};
static std::vector<KeptContainer> containers;
static SayLimit                   memberLines;   // lines about one member of a container: once each
// The few opened last, kept open so that reading many members of one stays quick; their
// descriptors count among those the run keeps (descriptors.h).
enum { OPEN_CONTAINERS = 8 };
struct OpenContainer {
    int32_t  index = -1;
    int      fd = -1;
    uint64_t used = 0;
};
static OpenContainer openContainers[OPEN_CONTAINERS];
static uint64_t      openUses;

static int32_t getI32(int32_t at)
{
    int32_t v;
    memcpy(&v, dirBuf + at, 4);
    return v;
}
static void putI32(int32_t at, int32_t v) { memcpy(dirBuf + at, &v, 4); }

// The stored ZipDirEntry fields, packed.
enum { DE_NEXT = 0, DE_PREVIOUS = 4, DE_CONTAINER = 8, DE_DATA = 12, DE_COMPRESSED = 20, DE_LENGTH = 28,
       DE_FLAGS = 36, DE_KIND = 38, DE_METHOD = 39, DE_CRC = 41 };
static_assert(DE_CRC + 4 == ZIP_DIRENTRY_SIZE, "the stored fields fill the record");

static void dirCreate(void)
{
    if (dirBuf) return;
    dirCapacity = 8192;
    dirBuf = static_cast<uint8_t *>(xmalloc(size_t(dirCapacity)));
    dirSize = 0;
    for (int32_t &h : hashHeads) h = -1;
    lastMember = lastFolder = -1;
}

// Room for one record; records refer to each other by offset, so growing moves nothing that matters.
static int32_t dirAppend(int32_t size)
{
    if (dirSize + size > dirCapacity) {
        while (dirSize + size > dirCapacity) dirCapacity *= 2;
        dirBuf = static_cast<uint8_t *>(xrealloc(dirBuf, size_t(dirCapacity)));
    }
    int32_t at = dirSize;
    dirSize += size;
    return at;
}

// A container's record: its index among the kept containers, then its path text. The offset
// of the text is the container's.
static int32_t dirAppendContainer(int32_t index, const char *text)
{
    int32_t n = int32_t(strlen(text)) + 1;
    int32_t at = dirAppend(4 + n);
    putI32(at, index);
    memcpy(dirBuf + at + 4, text, size_t(n));
    return at + 4;
}

static int32_t containerIndex(int32_t container) { return getI32(container - 4); }

// Keeps fd open for the container, in place of the one used longest ago; false when none may
// be kept (the caller then closes it after use).
static bool keepOpen(int32_t index, int fd)
{
    OpenContainer *slot = nullptr;
    for (OpenContainer &o : openContainers)
        if (o.fd < 0 && fileDescriptorKeep()) {
            slot = &o;
            break;
        }
    if (!slot)
        for (OpenContainer &o : openContainers)
            if (o.fd >= 0 && (!slot || o.used < slot->used)) slot = &o;
    if (!slot) return false;
    if (slot->fd >= 0) close(slot->fd);
    slot->index = index;
    slot->fd    = fd;
    slot->used  = ++openUses;
    return true;
}

// Lets go of the container's kept descriptor, if it has one.
static void dropOpen(int32_t index)
{
    for (OpenContainer &o : openContainers)
        if (o.fd >= 0 && o.index == index) {
            close(o.fd);
            fileDescriptorRelease();
            o = OpenContainer();
        }
}

// Once for each container: its members are no longer read, and a new start reads what is there.
static void sayContainerGone(KeptContainer &c, const char *what)
{
    if (!c.replacedSaid)
        logPrintf("Zip file \"%s\" %s: its members are not read; starting the game again reads the zip there now.\n",
                  c.shown.c_str(), what);
    c.replacedSaid = true;
}

void zipDropOpenContainers(void)
{
    for (OpenContainer &o : openContainers) {
        if (o.fd < 0) continue;
        close(o.fd);
        fileDescriptorRelease();
        o = OpenContainer();
    }
}

// The container's descriptor to read through: a kept one, or the container opened again the
// way it was found, taken only when it is the file mounted (else its members are not read,
// said once). *transient when the caller owns it (nothing could be kept); -1 when none.
static int containerFile(int32_t index, bool *transient)
{
    *transient = false;
    if (index < 0 || size_t(index) >= containers.size()) return -1;
    for (OpenContainer &o : openContainers)
        if (o.fd >= 0 && o.index == index) {
            o.used = ++openUses;
            return o.fd;
        }
    KeptContainer &c = containers[size_t(index)];
    struct stat    st;
    const int      fd = vfsOpenPlace(c.place, &st);
    if (fd < 0 && fileDescriptorsRanOut(errno)) {
        fileDescriptorsSayRanOut(c.shown.c_str());
        return -1;
    }
    if (fd < 0 || !S_ISREG(st.st_mode) || st.st_dev != c.device || st.st_ino != c.inode) {
        if (fd >= 0) close(fd);
        sayContainerGone(c, "is no longer the file that was mounted (it was removed or replaced)");
        return -1;
    }
    if (!keepOpen(index, fd)) *transient = true;
    return fd;
}

static bool sameTime(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the container's descriptor (st: its status now) still reads the zip mounted, as it
// was. Written over in place, its directory no longer says where its members are. A kept
// descriptor still reads a zip renamed, removed or replaced at its name, which changes the
// status time; only then is the name looked at again, so a kept zip replaced is given up as
// one opened again would be, and no read pays for a walk.
static bool containerUnchanged(int32_t index, const struct stat &st)
{
    KeptContainer &c = containers[size_t(index)];
    if (st.st_size != c.size || !sameTime(st.st_mtim, c.modified)) {
        sayContainerGone(c, "changed after it was mounted");
        return false;
    }
    if (sameTime(st.st_ctim, c.statusChanged)) return true;
    struct stat now;
    const int   fd = vfsOpenPlace(c.place, &now);
    if (fd >= 0) close(fd);
    else if (fileDescriptorsRanOut(errno)) return true;   // looked at again at the next read
    if (fd < 0 || now.st_dev != c.device || now.st_ino != c.inode) {
        dropOpen(index);
        sayContainerGone(c, "is no longer the file that was mounted (it was removed or replaced)");
        return false;
    }
    c.statusChanged = st.st_ctim;   // its mode or its links changed, not what it holds
    return true;
}

static uint8_t nameHash(const char *name)
{
    uint32_t h = 0;
    for (; *name; name++) h = (fold(*name) - 3 * h) & 255;
    return uint8_t(h);
}

static const char *entryName(int32_t at) { return reinterpret_cast<const char *>(dirBuf + at + ZIP_DIRENTRY_SIZE); }

static ZipDirEntry readEntry(int32_t at)
{
    ZipDirEntry e{};
    memcpy(&e.nextInBucket, dirBuf + at + DE_NEXT, 4);
    memcpy(&e.previousMember, dirBuf + at + DE_PREVIOUS, 4);
    memcpy(&e.containerName, dirBuf + at + DE_CONTAINER, 4);
    memcpy(&e.dataOffset, dirBuf + at + DE_DATA, 8);
    memcpy(&e.compressedSize, dirBuf + at + DE_COMPRESSED, 8);
    memcpy(&e.length, dirBuf + at + DE_LENGTH, 8);
    memcpy(&e.flags, dirBuf + at + DE_FLAGS, 2);
    e.kind = dirBuf[at + DE_KIND];
    memcpy(&e.method, dirBuf + at + DE_METHOD, 2);
    memcpy(&e.crc, dirBuf + at + DE_CRC, 4);
    return e;
}

// What a container's reading found of one member, before it goes into the directory.
struct PendingMember {
    std::string name;
    int64_t     dataOffset, compressedSize, length;
    uint16_t    flags;
    uint16_t    method = 0;
    uint32_t    crc = 0;
};

static void appendMember(int32_t container, const PendingMember &m, uint8_t kind)
{
    // A stored name that starts at the root opens under its name without the separators.
    const char *name = m.name.c_str();
    while (*name == '/' || *name == '\\') name++;
    if (!*name) return;
    const int32_t nameLen = int32_t(strlen(name));
    const int32_t at = dirAppend(ZIP_DIRENTRY_SIZE + nameLen + 1);
    const uint8_t h = nameHash(name);
    putI32(at + DE_NEXT, hashHeads[h]);
    putI32(at + DE_PREVIOUS, lastMember);
    putI32(at + DE_CONTAINER, container);
    memcpy(dirBuf + at + DE_DATA, &m.dataOffset, 8);
    memcpy(dirBuf + at + DE_COMPRESSED, &m.compressedSize, 8);
    memcpy(dirBuf + at + DE_LENGTH, &m.length, 8);
    memcpy(dirBuf + at + DE_FLAGS, &m.flags, 2);
    dirBuf[at + DE_KIND] = kind;
    memcpy(dirBuf + at + DE_METHOD, &m.method, 2);
    memcpy(dirBuf + at + DE_CRC, &m.crc, 4);
    memcpy(dirBuf + at + ZIP_DIRENTRY_SIZE, name, size_t(nameLen) + 1);
    hashHeads[h] = at;
    lastMember = at;
}

static void rememberFolder(const char *path)
{
    const int32_t at = dirAppend(4 + int32_t(strlen(path)) + 1);
    putI32(at, lastFolder);
    strcpy(reinterpret_cast<char *>(dirBuf + at + 4), path);
    lastFolder = at;
}

// A regular file opened by fileopen.h's rule for game data, as a stream; a refusal is said.
static FILE *openChecked(const char *path, size_t chosen)
{
    struct stat     st;
    FileReadRefusal refused;
    const int       fd = fileOpenBelow(path, chosen, FILE_READ_DATA, &st, &refused);
    if (fd < 0) {
        if (refused.kind != FILE_REFUSED_NONE) fileReadSayRefusal(path, refused, "");
        return nullptr;
    }
    FILE *f = S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!f) close(fd);
    return f;
}

static int64_t streamSize(FILE *f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? int64_t(st.st_size) : -1;
}

static bool readAt(FILE *f, int64_t at, void *buf, size_t n)
{
    return at >= 0 && fseeko(f, off_t(at), SEEK_SET) == 0 && fread(buf, 1, n, f) == n;
}

static int32_t refuseContainer(FILE *f, const char *path)
{
    logPrintf("Zip file \"%s\" is damaged: its directory does not fit the file.\n", path);
    fclose(f);
    return -1;
}

// One line for the first member that runs past the end of a damaged container; the container
// stays mounted, that member reads short (or fails to open) and every other one reads normally.
static void reportCutMember(const char *path, const char *member, int32_t count)
{
    if (count == 1)
        logPrintf("Zip file \"%s\" is damaged: \"%s\" runs past the end of the file.\n", path, member);
    else
        logPrintf("Zip file \"%s\" is damaged: \"%s\" and %d more run past the end of the file.\n", path, member,
                  count - 1);
}

// The Zip64 extended-information extra field holds, in this order, the uncompressed size, the
// compressed size and the local header offset, each only when its 32-bit field is saturated.
// False when a saturated field has no 64-bit value.
static bool applyZip64(const uint8_t *extra, size_t extraLen, int64_t *length, int64_t *compressed,
                       int64_t *localOffset)
{
    int64_t *const fields[3] = {length, compressed, localOffset};
    bool           want[3];
    for (int32_t i = 0; i < 3; i++) want[i] = fields[i] && uint64_t(*fields[i]) == SATURATED32;
    if (!want[0] && !want[1] && !want[2]) return true;
    for (size_t at = 0; at + 4 <= extraLen;) {
        const uint16_t id = le16(extra + at), len = le16(extra + at + 2);
        const uint8_t *p = extra + at + 4, *end = p + (at + 4 + len <= extraLen ? len : extraLen - at - 4);
        at += 4 + size_t(len);
        if (id != ZIP64_EXTRA) continue;
        // A local header's field always holds both sizes, whichever of them is saturated.
        if (!localOffset && end - p >= 16) want[0] = want[1] = true;
        for (int32_t i = 0; i < 3; i++) {
            if (!want[i]) continue;
            if (p + 8 > end) return false;
            const uint64_t v = le64(p);
            if (v > uint64_t(INT64_MAX / 2)) return false;
            *fields[i] = int64_t(v);
            want[i] = false;
            p += 8;
        }
        return true;
    }
    return false;
}

// The end record: at the very end, or before an archive comment that reaches the end.
static int64_t findEndRecord(FILE *f, int64_t size, uint8_t *end)
{
    if (size < END_SIZE) return -1;
    if (readAt(f, size - END_SIZE, end, END_SIZE) && le32(end) == SIG_END && le16(end + 20) == 0)
        return size - END_SIZE;
    constexpr int64_t longest = int64_t(END_SIZE) + int64_t(MAX_COMMENT);
    const int64_t     span = size < longest ? size : longest;
    std::vector<uint8_t> tail(static_cast<size_t>(span));
    if (!readAt(f, size - span, tail.data(), tail.size())) return -1;
    for (int64_t at = span - END_SIZE; at >= 0; at--) {
        const uint8_t *p = tail.data() + at;
        if (le32(p) == SIG_END && at + END_SIZE + le16(p + 20) == span) {
            memcpy(end, p, END_SIZE);
            return size - span + at;
        }
    }
    return -1;
}

// The directory's place and size from the end record, or from the Zip64 end record when the
// ordinary one saturates its fields. False when what is claimed cannot fit the file.
static bool locateCentral(FILE *f, int64_t endAt, const uint8_t *end, int64_t *count, int64_t *cd, int64_t *cdEnd)
{
    *count = le16(end + 10);
    *cd = le32(end + 16);
    *cdEnd = endAt;
    const bool saturated = *count == 0xFFFF || le32(end + 12) == SATURATED32 || uint32_t(*cd) == SATURATED32;
    uint8_t loc[LOCATOR64_SIZE], rec[END64_SIZE];
    if (saturated && endAt >= LOCATOR64_SIZE && readAt(f, endAt - LOCATOR64_SIZE, loc, LOCATOR64_SIZE) &&
        le32(loc) == SIG_LOCATOR64) {
        const uint64_t recAt = le64(loc + 8);
        if (recAt > uint64_t(endAt - LOCATOR64_SIZE - END64_SIZE) || !readAt(f, int64_t(recAt), rec, END64_SIZE) ||
            le32(rec) != SIG_END64)
            return false;
        const uint64_t n = le64(rec + 32), at = le64(rec + 48);
        if (n > uint64_t(INT32_MAX) || at > recAt) return false;
        *count = int64_t(n);
        *cd = int64_t(at);
        *cdEnd = int64_t(recAt);
    } else if (uint32_t(*cd) == SATURATED32 && le32(end + 12) != SATURATED32) {
        // Some streaming writers saturate the offset without writing the Zip64 records; the
        // directory then ends where the end record starts.
        *cd = endAt - int64_t(le32(end + 12));
    }
    return *cd >= 0 && *cd + *count * CENTRAL_SIZE <= *cdEnd;
}

// Reads one local header at `at`: the member's name, sizes (Zip64 applied) and the offset just
// past its data. False at anything but a local header, or when the sizes are deferred to a
// data descriptor (a walk cannot know where such a member ends).
static bool readLocal(FILE *f, int64_t at, int64_t size, PendingMember *m, int64_t *next)
{
    uint8_t h[LOCAL_SIZE];
    if (at + LOCAL_SIZE > size || !readAt(f, at, h, LOCAL_SIZE) || le32(h) != SIG_LOCAL) return false;
    const uint16_t flags = le16(h + 6), nameLen = le16(h + 26), extraLen = le16(h + 28);
    if (flags & FLAG_DESCRIPTOR) return false;
    std::vector<uint8_t> text(size_t(nameLen) + extraLen);
    if (fread(text.data(), 1, text.size(), f) != text.size()) return false;
    m->name.assign(reinterpret_cast<const char *>(text.data()), nameLen);
    m->dataOffset = at;
    m->flags = flags;
    m->method = le16(h + 8);
    m->crc = le32(h + 14);
    m->compressedSize = le32(h + 18);
    m->length = le32(h + 22);
    if (!applyZip64(text.data() + nameLen, extraLen, &m->length, &m->compressedSize, nullptr)) return false;
    *next = at + LOCAL_SIZE + nameLen + extraLen + m->compressedSize;
    return true;
}

// Without an end record the members are found by walking the local headers. The walk normally
// ends at the central directory (its position is returned); a file cut short ends it early,
// and then the members walked so far (the last one perhaps cut) are all there is (-1).
static int64_t walkLocalHeaders(FILE *f, int64_t size, std::vector<PendingMember> *walked)
{
    for (int64_t at = 0;;) {
        uint8_t sig[4];
        if (at + 4 <= size && readAt(f, at, sig, 4) && le32(sig) == SIG_CENTRAL) return at;
        PendingMember m;
        int64_t       next;
        if (!readLocal(f, at, size, &m, &next)) return -1;
        walked->push_back(m);
        if (next > size) return -1;
        at = next;
    }
}

static bool nameUsable(const std::string &name)
{
    // Names with a zero byte inside, or longer than the name buffer, cannot be asked for.
    return !name.empty() && name.size() <= ZIP_MAXNAME && strlen(name.c_str()) == name.size();
}

// Mounts what a walk of a damaged file (no central directory) found.
static int32_t addWalked(FILE *f, const char *path, int32_t container, int64_t size,
                         const std::vector<PendingMember> &walked)
{
    if (walked.empty()) return refuseContainer(f, path);
    fclose(f);
    const PendingMember &last = walked.back();
    const bool cut = last.dataOffset + LOCAL_SIZE + int64_t(last.name.size()) + last.compressedSize > size;
    logPrintf("Zip file \"%s\" is damaged: its central directory is missing or cut; %d members were found by "
              "their local headers%s%s%s.\n", path, int32_t(walked.size()), cut ? ", \"" : "",
              cut ? last.name.c_str() : "", cut ? "\" runs past the end of the file" : "");
    for (const PendingMember &m : walked)
        if (nameUsable(m.name)) appendMember(container, m, 1);
    return 0;
}

static int32_t addZip(FILE *f, const char *path, int32_t container, int64_t size)
{
    int64_t count = -1, cd = 0, cdEnd = size;
    uint8_t end[END_SIZE];
    std::vector<PendingMember> walked;
    const int64_t endAt = findEndRecord(f, size, end);
    if (endAt >= 0) {
        if (!locateCentral(f, endAt, end, &count, &cd, &cdEnd)) return refuseContainer(f, path);
    } else {
        cd = walkLocalHeaders(f, size, &walked);
        if (cd < 0) return addWalked(f, path, container, size, walked);
        count = int64_t(walked.size());
    }
    // A central directory cut short loses nothing the walk already found.
    auto refuse = [&] { return endAt < 0 ? addWalked(f, path, container, size, walked) : refuseContainer(f, path); };

    std::vector<PendingMember> members;
    std::vector<uint8_t>       text;
    std::string                firstCut;
    int32_t                    cutCount = 0;
    int64_t                    at = cd;
    for (int64_t i = 0; i < count; i++) {
        uint8_t h[CENTRAL_SIZE];
        if (at + CENTRAL_SIZE > cdEnd || !readAt(f, at, h, CENTRAL_SIZE)) return refuse();
        if (le32(h) != SIG_CENTRAL) break;
        const int32_t nameLen = le16(h + 28), extraLen = le16(h + 30), skip = le16(h + 32);
        if (at + CENTRAL_SIZE + nameLen + extraLen + skip > cdEnd) return refuse();
        text.resize(size_t(nameLen) + extraLen);
        if (fread(text.data(), 1, text.size(), f) != text.size()) return refuse();
        at += CENTRAL_SIZE + nameLen + extraLen + skip;

        PendingMember m;
        m.name.assign(reinterpret_cast<const char *>(text.data()), size_t(nameLen));
        m.flags = le16(h + 8);
        m.method = le16(h + 10);
        m.crc = le32(h + 16);
        m.compressedSize = le32(h + 20);
        m.length = le32(h + 24);
        m.dataOffset = le32(h + 42);
        if (!nameUsable(m.name)) continue;
        if (!applyZip64(text.data() + nameLen, extraLen, &m.length, &m.compressedSize, &m.dataOffset)) {
            logPrintf("Zip file \"%s\" is damaged: \"%s\" lacks its Zip64 sizes.\n", path, m.name.c_str());
            continue;
        }
        // A member whose header or data would leave the file stays listed: it reads short or
        // fails to open, with this one line, and the intact members are not lost with it.
        if (m.dataOffset + LOCAL_SIZE + nameLen + m.compressedSize > size && cutCount++ == 0) firstCut = m.name;
        members.push_back(m);
    }
    fclose(f);
    if (cutCount) reportCutMember(path, firstCut.c_str(), cutCount);
    for (const PendingMember &m : members) appendMember(container, m, 1);
    return 0;
}

static int32_t addGrp(FILE *f, const char *path, int32_t container, int64_t size)
{
    uint8_t head[12];
    if (fread(head, 1, 12, f) != 12 || memcmp(head, "nadrovix", 8) != 0) {
        fclose(f);
        return 0;
    }
    const int32_t n = int32_t(le32(head + 8));
    if (n < 0 || 16 * (int64_t(n) + 1) > size) return refuseContainer(f, path);
    std::vector<PendingMember> members;
    std::string                firstCut;
    int32_t                    cutCount = 0;
    int64_t                    running = 16 * (int64_t(n) + 1);
    for (int32_t i = 0; i < n; i++) {
        uint8_t e[16];
        if (fread(e, 1, 16, f) != 16) return refuseContainer(f, path);
        const int32_t len = int32_t(le32(e + 12));
        if (len < 0 || running + len > INT32_MAX) return refuseContainer(f, path);
        PendingMember m{std::string(reinterpret_cast<char *>(e), strnlen(reinterpret_cast<char *>(e), 12)), running,
                        len, len, 0};
        if (running + len > size && cutCount++ == 0) firstCut = m.name;
        members.push_back(m);
        running += len;
    }
    fclose(f);
    if (cutCount) reportCutMember(path, firstCut.c_str(), cutCount);
    for (const PendingMember &m : members) appendMember(container, m, 0);
    return 0;
}

int32_t zipAddContainer(const char *path)
{
    if (!path) return -1;
    dirCreate();
    struct stat     st;
    FileReadRefusal refused;
    const int       fd = fileOpenChecked(path, FILE_READ_DATA, &st, &refused);
    if (fd < 0) {
        // A pipe or a device is neither a container nor a folder; another user's file where
        // anyone could have put it is not read, and no folder of that name is looked in either.
        if (refused.kind != FILE_REFUSED_NONE) fileReadSayRefusal(path, refused, "");
        if (errno == EINVAL || refused.kind != FILE_REFUSED_NONE) return -1;
        rememberFolder(path);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return 0;   // opened, and nothing in it reads as a container
    }
    return zipAddContainerFrom(fd, path);
}

int32_t zipAddContainerFrom(int fd, const char *path)
{
    if (!path) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return zipAddContainerFound(fd, path, vfsPlaceOfPath(path));
}

int32_t zipAddContainerFound(int fd, const char *path, const VfsPlace &place)
{
    if (fd < 0 || !path) return -1;
    dirCreate();
    struct stat st;
    const int copy = fstat(fd, &st) == 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    FILE     *f    = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (!f || fseeko(f, 0, SEEK_SET) != 0) {
        if (f) fclose(f);
        else if (copy >= 0) close(copy);
        close(fd);
        return -1;
    }
    const int32_t index = int32_t(containers.size());
    containers.push_back({place, filePathShown(path), st.st_dev, st.st_ino, false, st.st_size, st.st_mtim, st.st_ctim});
    // Its members are likely read soon: kept open among the few, not for the whole run.
    if (!keepOpen(index, fd)) close(fd);
    const int32_t container = dirAppendContainer(index, path);
    uint8_t sig[4];
    const int64_t size = streamSize(f);
    if (size < 0 || fread(sig, 1, 4, f) != 4) {
        fclose(f);
        return 0;
    }
    if (le32(sig) == SIG_LOCAL) return addZip(f, path, container, size);
    if (memcmp(sig, "Quen", 4) == 0) return addGrp(f, path, container, size);
    fclose(f);
    return 0;
}

void zipForgetContainers(void)
{
    zipClose();
    zipDropOpenContainers();
    containers.clear();
    memberLines = SayLimit();
    free(dirBuf);
    dirBuf = nullptr;
    dirSize = dirCapacity = 0;
    for (int32_t &h : hashHeads) h = -1;
    lastMember = lastFolder = -1;
    zipFindStart(nullptr);
}

// --- the reader ----------------------------------------------------------------------

enum { PHASE_ACTIVE, PHASE_FINISHED, PHASE_FAILED };

struct ZipReader {
    FILE   *file;
    int32_t method;        // 0 stored, 8 deflate
    int64_t dataOffset;
    int32_t compressedSize;
    int32_t length;
    int32_t position;
    int32_t filePosition;  // member position the file is at after the last stored read, -1 unknown

    // A zip member read whole is checked against its CRC-32: its bytes from the start, as far
    // as read in order (stored) or decoded (deflated); failed, every read of it fails.
    bool     crcCheck;
    bool     crcFailed;
    uint32_t crcWanted, crcSoFar;
    int64_t  crcCovered;
    int32_t  container;
    char     name[ZIP_MAXJOINED];

    // deflate
    bool     started;      // false until the first read decodes from the member's start
    int64_t  decoded;
    int64_t  goal;
    int32_t  phase;
    int32_t  compressedRead;
    bool     streamReady;
    z_stream stream;
    uint8_t  window[ZIP_WINDOW];
    uint8_t  input[ZIP_INPUT];
};
static ZipReader reader;

FILE   *zipReaderFile(void) { return reader.file; }
int32_t zipLength(void) { return reader.file ? reader.length : 0; }

void zipClose(void)
{
    if (reader.file) fclose(reader.file);
    reader.file = nullptr;
}

static FILE *startStored(FILE *f, int64_t dataOffset, int32_t length)
{
    if (reader.file != f) zipClose();
    reader.file = f;
    reader.method = 0;
    reader.dataOffset = dataOffset;
    reader.compressedSize = length;
    reader.length = length;
    reader.position = 0;
    reader.filePosition = -1;
    reader.crcCheck = reader.crcFailed = false;
    return f;
}

void zipReaderAttach(FILE *stream)
{
    if (!stream) return;
    int64_t size = streamSize(stream);
    startStored(stream, 0, size < 0 || size > INT32_MAX ? 0 : int32_t(size));
}

static FILE *memberDamaged(FILE *f, const char *name)
{
    logPrintf("Zip member \"%s\" is damaged: it does not fit its container.\n", name);
    fclose(f);
    return nullptr;
}

static FILE *memberRefused(FILE *f, const char *name, const char *why, int64_t value)
{
    logPrintf("Zip member \"%s\" cannot be read: %s %lld.\n", name, why, static_cast<long long>(value));
    fclose(f);
    return nullptr;
}

// A member whose local header is not what its directory entry says: another member's bytes,
// or none, stand where the entry points.
static FILE *memberNotMounted(FILE *f, int32_t index, const char *name)
{
    const std::string &zip = containers[size_t(index)].shown;
    if (sayLimitOnce(&memberLines, zip + '\n' + name))
        logPrintf("Zip file \"%s\" is damaged: \"%s\" is not the member its directory lists (its local header "
                  "differs); it is not read.\n", zip.c_str(), name);
    fclose(f);
    return nullptr;
}

static void memberCrcFailed(void)
{
    reader.crcFailed = true;
    const std::string &zip = containers[size_t(reader.container)].shown;
    if (sayLimitOnce(&memberLines, zip + '\n' + reader.name))
        logPrintf("Zip file \"%s\" is damaged: \"%s\" does not match its CRC-32; what was read of it is refused.\n",
                  zip.c_str(), reader.name);
}

// Whether the local header agrees with the entry: the same name and method and, unless the
// header defers them to a data descriptor, the same sizes and CRC-32.
static bool localAgrees(FILE *f, const uint8_t *h, int32_t at, const ZipDirEntry &e, bool sizesKnown, int64_t compressed,
                        int64_t length)
{
    const uint16_t flags = le16(h + 6), nameLen = le16(h + 26);
    if (le16(h + 8) != e.method) return false;
    if (!(flags & FLAG_DESCRIPTOR) && le32(h + 14) != e.crc) return false;
    if (sizesKnown && (compressed != e.compressedSize || length != e.length)) return false;
    std::vector<char> local(nameLen);
    if (!readAt(f, e.dataOffset + LOCAL_SIZE, local.data(), local.size())) return false;
    size_t skip = 0;
    while (skip < local.size() && (local[skip] == '/' || local[skip] == '\\')) skip++;
    const char *listed = entryName(at);
    return local.size() - skip == strlen(listed) && memcmp(local.data() + skip, listed, local.size() - skip) == 0;
}

static FILE *openDirEntry(int32_t at, const char *name)
{
    const ZipDirEntry e = readEntry(at);
    const int32_t     index = containerIndex(e.containerName);
    // A copy of the container's descriptor (the file judged and mounted); every read seeks first.
    bool      transient = false;
    const int file = containerFile(index, &transient);
    if (file < 0) return nullptr;
    const int copy = transient ? file : fcntl(file, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    FILE *f = fdopen(copy, "rb");
    if (!f) {
        close(copy);
        return nullptr;
    }
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !containerUnchanged(index, st)) {
        fclose(f);
        return nullptr;
    }
    const int64_t size = st.st_size;
    if (e.kind == 0) {
        // A GRP member cut by the end of its file reads short.
        if (fseeko(f, off_t(e.dataOffset), SEEK_SET) != 0) return memberDamaged(f, name);
        return startStored(f, e.dataOffset, int32_t(e.length));
    }

    uint8_t h[LOCAL_SIZE];
    if (e.dataOffset + LOCAL_SIZE > size || !readAt(f, e.dataOffset, h, LOCAL_SIZE)) {
        fclose(f);   // cut by the end of the file, said when it was mounted
        return nullptr;
    }
    if (le32(h) != SIG_LOCAL) return memberNotMounted(f, index, entryName(at));
    const uint16_t flags = le16(h + 6), method = le16(h + 8), nameLen = le16(h + 26), extraLen = le16(h + 28);
    const int64_t  data = e.dataOffset + LOCAL_SIZE + nameLen + extraLen;
    int64_t        compressed = le32(h + 18), length = le32(h + 22);
    // The local header is where the data starts; its sizes hold only when it does not defer
    // them to a data descriptor (streamed writers) and, when saturated, have a Zip64 field.
    bool useCentral = ((flags | e.flags) & FLAG_DESCRIPTOR) != 0;
    if (!useCentral && (uint64_t(compressed) == SATURATED32 || uint64_t(length) == SATURATED32)) {
        std::vector<uint8_t> extra(extraLen);
        useCentral = !readAt(f, e.dataOffset + LOCAL_SIZE + nameLen, extra.data(), extra.size()) ||
                     !applyZip64(extra.data(), extra.size(), &length, &compressed, nullptr);
    }
    if (!localAgrees(f, h, at, e, !useCentral, compressed, length)) return memberNotMounted(f, index, entryName(at));
    compressed = e.compressedSize;
    length = e.length;
    if (method != 0 && method != 8) return memberRefused(f, name, "it is compressed with the unsupported method", method);
    if (length > INT32_MAX) return memberRefused(f, name, "it is larger than the game filesystem can address, bytes:", length);
    if (compressed > INT32_MAX && method == 8)
        return memberRefused(f, name, "its data is larger than the game filesystem can address, bytes:", compressed);
    // A stored member is exactly its data.
    if ((method == 0 && compressed != length) || fseeko(f, off_t(data), SEEK_SET) != 0) return memberDamaged(f, name);
    // Data cut by the end of the file: a stored member reads short, a deflated one decodes
    // what is there and then fails.
    startStored(f, data, int32_t(length));
    reader.crcCheck = length > 0;
    reader.crcWanted = e.crc;
    reader.crcSoFar = 0;
    reader.crcCovered = 0;
    reader.container = index;
    snprintf(reader.name, sizeof reader.name, "%s", entryName(at));
    if (method == 0) return f;

    const int64_t present = size - data < 0 ? 0 : size - data;
    reader.method = 8;
    reader.compressedSize = int32_t(compressed < present ? compressed : present);
    reader.started = false;
    reader.phase = PHASE_ACTIVE;
    return f;
}

// Member names are looked up the way the disk resolves them: empty and "." parts dropped,
// ".." removing the part before it, leading separators ignored. False for a name that climbs
// above the container's root or does not fit.
static bool foldMemberName(const char *name, char *out, size_t size)
{
    size_t o = 0;
    bool   trailing = false;
    for (const char *p = name; *p;) {
        const char *q = p;
        while (*q && fold(*q) != '/') q++;
        const size_t n = size_t(q - p);
        trailing = *q != 0;
        if (n == 2 && p[0] == '.' && p[1] == '.') {
            if (o == 0) return false;
            while (o > 0 && out[o - 1] != '/') o--;
            if (o > 0) o--;   // the separator before the removed part
        } else if (n > 0 && !(n == 1 && p[0] == '.')) {
            if (o + (o > 0) + n >= size) return false;
            if (o > 0) out[o++] = '/';
            memcpy(out + o, p, n);
            o += n;
        }
        p = *q ? q + 1 : q;
    }
    if (trailing && o > 0) {
        if (o + 1 >= size) return false;
        out[o++] = '/';
    }
    out[o] = 0;
    return true;
}

// A name joined to a folder must stay inside it: no absolute names, no ".." parts.
static bool nameStaysInFolder(const char *name)
{
    if (name[0] == '/' || name[0] == '\\') return false;
    for (const char *p = name; *p;) {
        size_t n = strcspn(p, "/\\");
        if (n == 2 && p[0] == '.' && p[1] == '.') return false;
        p += n;
        if (*p) p++;
    }
    return true;
}

// The folder, a '/' unless one side already has a separator, and the name.
static bool joinFolder(char *out, size_t size, const char *folder, const char *name)
{
    size_t fl = strlen(folder);
    bool   sep = (fl > 0 && (folder[fl - 1] == '/' || folder[fl - 1] == '\\')) || name[0] == '/' || name[0] == '\\';
    int    n = snprintf(out, size, "%s%s%s", folder, sep ? "" : "/", name);
    return n >= 0 && size_t(n) < size;
}

FILE *zipOpenMember(const char *name)
{
    zipClose();
    if (!name) return nullptr;
    if (*name == '|') name++;
    if (!dirBuf) return nullptr;
    const char *given = name;
    char        folded[ZIP_MAXJOINED];
    if (!foldMemberName(given, folded, sizeof folded) || !folded[0]) return nullptr;
    name = folded;

    for (int32_t at = hashHeads[nameHash(name)]; at != -1; at = getI32(at)) {
        const char *a = entryName(at), *b = name;
        while (*a && fold(*a) == fold(*b)) a++, b++;
        if (*a == 0 && *b == 0) return openDirEntry(at, name);
    }

    if (!nameStaysInFolder(given)) return nullptr;
    for (int32_t at = lastFolder; at != -1; at = getI32(at)) {
        char        path[ZIP_MAXJOINED];
        const char *folder = reinterpret_cast<const char *>(dirBuf + at + 4);
        if (!joinFolder(path, sizeof path, folder, name)) continue;
        // The folder is read as it was named; what is below it is judged on the way.
        FILE *f = openChecked(path, strlen(folder));
        if (!f) continue;
        int64_t size = streamSize(f);
        if (size < 0 || size > INT32_MAX) {
            fclose(f);
            continue;
        }
        return startStored(f, 0, int32_t(size));
    }
    return nullptr;
}

FILE *zipOpen(const char *name)
{
    if (!name) return nullptr;
    if (name[0] == '|') return zipOpenMember(name + 1);
    FILE *f = openChecked(name, strlen(name));
    if (f) {
        int64_t size = streamSize(f);
        return startStored(f, 0, size < 0 || size > INT32_MAX ? 0 : int32_t(size));
    }
    return zipOpenMember(name);
}

static int32_t readStored(uint8_t *out, int32_t count)
{
    if (reader.crcFailed) return -1;
    const int64_t left = int64_t(reader.length) - reader.position;
    if (left <= 0) {
        reader.position = reader.length;
        return 0;
    }
    const int32_t want = count < left ? count : int32_t(left);
    if (reader.position != reader.filePosition &&
        fseeko(reader.file, off_t(reader.dataOffset + reader.position), SEEK_SET) != 0)
        return -1;
    const int32_t got = int32_t(fread(out, 1, size_t(want), reader.file));
    if (reader.crcCheck && reader.position == reader.crcCovered && got > 0) {
        reader.crcSoFar = crc32Update(out, size_t(got), reader.crcSoFar);
        reader.crcCovered += got;
        if (reader.crcCovered == reader.length && reader.crcSoFar != reader.crcWanted) memberCrcFailed();
    }
    reader.position += got;
    reader.filePosition = reader.position;
    return reader.crcFailed ? -1 : got;
}

static bool fillInput(void)
{
    const int32_t want = reader.compressedSize - reader.compressedRead < ZIP_INPUT
                             ? reader.compressedSize - reader.compressedRead
                             : ZIP_INPUT;
    if (want <= 0) return false;
    if (fread(reader.input, 1, size_t(want), reader.file) != size_t(want)) return false;
    reader.compressedRead += want;
    reader.stream.next_in = reader.input;
    reader.stream.avail_in = uInt(want);
    return true;
}

// Back to the member's first byte: the first input block and a fresh decoder.
static bool restartInflate(void)
{
    reader.decoded = 0;
    reader.crcSoFar = 0;
    reader.goal = ZIP_STEP;
    reader.compressedRead = 0;
    reader.started = true;
    reader.phase = PHASE_FAILED;
    if (!reader.streamReady) {
        memset(&reader.stream, 0, sizeof reader.stream);
        if (inflateInit2(&reader.stream, -MAX_WBITS) != Z_OK) return false;
        reader.streamReady = true;
    } else if (inflateReset(&reader.stream) != Z_OK) {
        return false;
    }
    reader.stream.avail_in = 0;
    if (fseeko(reader.file, off_t(reader.dataOffset), SEEK_SET) != 0) return false;
    if (reader.compressedSize > 0 && !fillInput()) return false;
    reader.phase = PHASE_ACTIVE;
    return true;
}

// Decodes the next step of at most ZIP_STEP bytes into the window. The stream must deliver
// exactly the member's length: ending early, running out of input or bad data all fail, and
// what was decoded before the failure still counts.
static bool inflateStep(void)
{
    const int64_t stepStart = reader.decoded;
    const int64_t stepEnd = reader.goal < reader.length ? reader.goal : reader.length;
    z_stream &s = reader.stream;
    s.next_out = reader.window + reader.decoded % ZIP_WINDOW;
    s.avail_out = uInt(stepEnd - reader.decoded);
    bool ok = true;
    while (s.avail_out > 0) {
        if (s.avail_in == 0 && reader.compressedRead < reader.compressedSize && !fillInput()) {
            ok = false;
            break;
        }
        const int r = inflate(&s, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
            ok = s.avail_out == 0;
            break;
        }
        if (r != Z_OK) {
            ok = false;
            break;
        }
    }
    reader.decoded = stepEnd - s.avail_out;
    if (reader.decoded == reader.goal) reader.goal += ZIP_STEP;
    // A step never wraps around the window: steps start at multiples of its half.
    if (reader.crcCheck && reader.decoded > stepStart) {
        reader.crcSoFar = crc32Update(reader.window + stepStart % ZIP_WINDOW, size_t(reader.decoded - stepStart),
                                      reader.crcSoFar);
        if (ok && reader.decoded == reader.length && reader.crcSoFar != reader.crcWanted) {
            memberCrcFailed();
            ok = false;
        }
    }
    return ok;
}

// Copies the part of [from, to) that the window holds and the range wants.
static void copyFromWindow(uint8_t *out, int64_t rangeStart, int64_t from, int64_t to)
{
    for (int64_t p = from; p < to;) {
        const int64_t at = p % ZIP_WINDOW;
        int64_t n = ZIP_WINDOW - at;
        if (n > to - p) n = to - p;
        memcpy(out + (p - rangeStart), reader.window + at, size_t(n));
        p += n;
    }
}

// Delivers the bytes up to a damaged spot first; the read after them fails.
static int32_t readDeflated(uint8_t *out, int32_t count)
{
    if (reader.crcFailed) return -1;
    const int64_t start = reader.position;
    const int64_t end = start + count < reader.length ? start + count : reader.length;
    if (end <= start) return 0;

    if (!reader.started || start < reader.decoded - ZIP_WINDOW) {
        if (!restartInflate()) return -1;
    } else {
        const int64_t held = end < reader.decoded ? end : reader.decoded;
        if (start < held) copyFromWindow(out, start, start, held);
    }

    while (reader.decoded < end && reader.phase == PHASE_ACTIVE) {
        const int64_t stepStart = reader.decoded;
        const bool    ok = inflateStep();
        const int64_t from = stepStart > start ? stepStart : start;
        const int64_t to = reader.decoded < end ? reader.decoded : end;
        if (from < to) copyFromWindow(out, start, from, to);
        if (!ok) reader.phase = PHASE_FAILED;
        else if (reader.decoded == reader.length) reader.phase = PHASE_FINISHED;
    }
    const int64_t reached = reader.decoded < end ? reader.decoded : end;
    if (reached <= start || reader.crcFailed) return -1;
    reader.position = int32_t(reached);
    return int32_t(reached - start);
}

int32_t zipRead(void *buffer, int32_t count)
{
    if (!reader.file || count < 1) return 0;
    if (reader.method == 0) return readStored(static_cast<uint8_t *>(buffer), count);
    return readDeflated(static_cast<uint8_t *>(buffer), count);
}

int32_t zipSeek(int32_t offset, int32_t whence)
{
    if (!reader.file) return -1;
    int64_t base;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = reader.position; break;
    case SEEK_END: base = reader.length; break;
    default: return reader.position;
    }
    int64_t p = base + offset;
    if (p < 0) p = 0;
    if (p > reader.length) p = reader.length;
    reader.position = int32_t(p);
    return reader.position;
}

// --- enumeration ---------------------------------------------------------------------

enum { FIND_FINISHED = -1, FIND_FOLDER = 0, FIND_LISTING = 1, FIND_MEMBERS = 2, FIND_NEXTFOLDER = 3 };

struct ZipFindState {
    char    working[ZIP_MAXJOINED * 2];
    char    given[ZIP_MAXJOINED];
    int32_t phase;
    DIR    *listing;
    int32_t folderLength;
    int32_t memberCursor;
    int32_t folderCursor;
};
static ZipFindState finder = {{}, {}, FIND_FINISHED, nullptr, 0, -1, -1};

void zipFindStart(const char *pattern)
{
    if (finder.listing) closedir(finder.listing);
    finder.listing = nullptr;
    finder.phase = FIND_FINISHED;
    if (!pattern || strlen(pattern) >= sizeof finder.given) return;
    strcpy(finder.given, pattern);
    strcpy(finder.working, pattern);
    finder.phase = FIND_FOLDER;
    finder.memberCursor = dirBuf ? lastMember : -1;
    finder.folderCursor = dirBuf ? lastFolder : -1;
}

static bool putName(char *out, int32_t size, const char *a, int32_t aLen, const char *b, const char *c)
{
    int n = snprintf(out, size_t(size), "%.*s%s%s", aLen, a, b, c);
    return n >= 0 && n < size;
}

int32_t zipFindNext(char *outName, int32_t outSize)
{
    if (!outName || outSize < 1) return 0;
    for (;;) {
        switch (finder.phase) {
        case FIND_FOLDER: {
            const char *w = finder.working;
            const char *cut = nullptr;
            for (const char *p = w; *p; p++)
                if (*p == '/' || *p == '\\') cut = p + 1;
            finder.folderLength = cut ? int32_t(cut - w) : 0;
            std::string folder = cut ? std::string(w, size_t(finder.folderLength)) : std::string(".");
            finder.listing = opendir(folder.c_str());
            finder.phase = finder.listing ? FIND_LISTING : dirBuf ? FIND_MEMBERS : FIND_FINISHED;
            break;
        }
        case FIND_LISTING: {
            dirent *d = readdir(finder.listing);
            if (!d) {
                closedir(finder.listing);
                finder.listing = nullptr;
                finder.phase = dirBuf ? FIND_MEMBERS : FIND_FINISHED;
                break;
            }
            const char *name = d->d_name;
            std::string full = std::string(finder.working, size_t(finder.folderLength)) + name;
            struct stat st;
            if (lstat(full.c_str(), &st) != 0) break;
            const bool folder = S_ISDIR(st.st_mode);
            const bool offered = folder ? strcmp(name, ".") != 0
                                        : (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && name[0] != '.';
            if (offered && zipWildcardMatch(name, finder.working + finder.folderLength) &&
                putName(outName, outSize, finder.working, finder.folderLength, name, folder ? "/" : ""))
                return 1;
            break;
        }
        case FIND_MEMBERS:
            while (finder.memberCursor != -1) {
                const int32_t at = finder.memberCursor;
                finder.memberCursor = getI32(at + 4);
                if (zipWildcardMatch(entryName(at), finder.working) &&
                    putName(outName, outSize, "|", 1, entryName(at), ""))
                    return 1;
            }
            finder.phase = FIND_NEXTFOLDER;
            break;
        case FIND_NEXTFOLDER:
            if (finder.folderCursor == -1) {
                finder.phase = FIND_FINISHED;
                break;
            }
            {
                const char *folder = reinterpret_cast<const char *>(dirBuf + finder.folderCursor + 4);
                finder.folderCursor = getI32(finder.folderCursor);
                if (joinFolder(finder.working, sizeof finder.working, folder, finder.given))
                    finder.phase = FIND_FOLDER;
            }
            break;
        default:
            return 0;
        }
    }
}

// Wildcards: '?' any one character, '*' any run. After a '*' the text is scanned once for the
// next pattern character followed by the one after it; there is no backtracking.
static bool wildEqual(char textChar, char patternChar)
{
    return patternChar == '?' || patternChar == '*' || fold(textChar) == fold(patternChar);
}

int32_t zipWildcardMatch(const char *text, const char *pattern)
{
    if (!text || !pattern) return 0;
    for (;;) {
        while (*text && *pattern && (*pattern == '?' || fold(*text) == fold(*pattern))) text++, pattern++;
        if (!*text && !*pattern) return 1;
        if (*pattern != '*') return 0;
        while (*pattern == '*') pattern++;
        if (!*pattern) return 1;
        const char c = pattern[0], d = pattern[1];
        while (*text && !(wildEqual(text[0], c) && (!text[1] || wildEqual(text[1], d)))) text++;
        if (!*text) return 0;
    }
}
