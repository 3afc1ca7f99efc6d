// zip.cpp: the zip reader. Containers are indexed into one hashed directory without touching
// the disk again; one member is open at a time. Deflated members are inflated as a stream
// through a 32 KiB window, so sequential and slightly backward reads never restart.
#include "zip.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "log.h"
#include "vfs.h"

// The fixed zip signatures, read little-endian: local file header, central directory header and
// end-of-central-directory record. The sizes are each record's fixed part, before its variable
// name, extra and comment fields.
enum : uint32_t { SIG_LOCAL = 0x04034b50, SIG_CENTRAL = 0x02014b50, SIG_END = 0x06054b50 };
enum { LOCAL_SIZE = 30, CENTRAL_SIZE = 46, END_SIZE = 22 };

// le32 of the bytes 50 4B 03 04 gives 0x04034b50, the local header signature; le16 works the same
// way on two bytes.
static uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
static uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Every name comparison and hash goes through fileNameFold, so two names whose bytes fold alike
// count as the same member.
static uint8_t fold(char c) { return fileNameFold[uint8_t(c)]; }

// --- the directory -------------------------------------------------------------------

static uint8_t *dirBuf;
// dirBuf holds every record as raw bytes, with dirSize bytes in use out of dirCapacity.
// hashHeads[h] is the offset of the newest member whose name hashes to h. lastMember and
// lastFolder are the newest record of each kind. Every chain ends at -1.
static int32_t  dirSize, dirCapacity;
static int32_t  hashHeads[256];
static int32_t  lastMember = -1, lastFolder = -1;

// Records sit at arbitrary byte offsets, so fields are read and written through memcpy rather than
// through int32_t pointers.
static int32_t getI32(int32_t at)
{
    int32_t v;
    memcpy(&v, dirBuf + at, 4);
    return v;
}
static void putI32(int32_t at, int32_t v) { memcpy(dirBuf + at, &v, 4); }

// Only the first call after start or after zipForgetContainers allocates the buffer; later calls
// keep the existing directory.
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
    // Capacity doubles until the record fits: with 8192 allocated and 8000 used, a 500-byte record
    // grows it to 16384. xrealloc may move the buffer, so callers must hold offsets, never
    // pointers, across an append.
    if (dirSize + size > dirCapacity) {
        while (dirSize + size > dirCapacity) dirCapacity *= 2;
        dirBuf = static_cast<uint8_t *>(xrealloc(dirBuf, size_t(dirCapacity)));
    }
    int32_t at = dirSize;
    dirSize += size;
    return at;
}

// The container path is stored once, with its terminator. Its offset is what member records keep
// at +8, and openDirEntry reopens the container by that path.
static int32_t dirAppendText(const char *text)
{
    int32_t n = int32_t(strlen(text)) + 1;
    int32_t at = dirAppend(n);
    memcpy(dirBuf + at, text, size_t(n));
    return at;
}

// With folded values 65 and then 66, h becomes 65 and then (66 - 195) & 255 = 127. The result
// selects one of the 256 chains.
static uint8_t nameHash(const char *name)
{
    uint32_t h = 0;
    for (; *name; name++) h = (fold(*name) - 3 * h) & 255;
    return uint8_t(h);
}

static const char *entryName(int32_t at) { return reinterpret_cast<const char *>(dirBuf + at + ZIP_DIRENTRY_SIZE); }

// Member record layout: +0 next in the hash chain, +4 the previously added member (the enumeration
// chain), +8 container path offset, +12 data or local header offset, +16 length, +20 kind, then
// the name. Kind 0 means the offset and length are the data itself; kind 1 means the local header
// is read at open time. New records go to the chain's head, so a later container's member of the
// same name is found first.
static void appendMember(int32_t container, int32_t dataOffset, int32_t length, uint8_t kind, const char *name)
{
    const int32_t nameLen = int32_t(strlen(name));
    const int32_t at = dirAppend(ZIP_DIRENTRY_SIZE + nameLen + 1);
    const uint8_t h = nameHash(name);
    putI32(at + 0, hashHeads[h]);
    putI32(at + 4, lastMember);
    putI32(at + 8, container);
    putI32(at + 12, dataOffset);
    putI32(at + 16, length);
    dirBuf[at + 20] = kind;
    memcpy(dirBuf + at + ZIP_DIRENTRY_SIZE, name, size_t(nameLen) + 1);
    hashHeads[h] = at;
    lastMember = at;
}

// Folder record: +0 the previously remembered folder, +4 the path. The lastFolder chain therefore
// runs newest first.
static void rememberFolder(const char *path)
{
    const int32_t at = dirAppend(4 + int32_t(strlen(path)) + 1);
    putI32(at, lastFolder);
    strcpy(reinterpret_cast<char *>(dirBuf + at + 4), path);
    lastFolder = at;
}

static int64_t streamSize(FILE *f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? int64_t(st.st_size) : -1;
}

// Returns false on a failed seek or a short read. After success the file sits just past the bytes
// read, which callers rely on to read on.
static bool readAt(FILE *f, int64_t at, void *buf, size_t n)
{
    return fseeko(f, off_t(at), SEEK_SET) == 0 && fread(buf, 1, n, f) == n;
}

// Members are gathered here and appended only after the whole directory has been read, so a
// refused container adds no member records.
struct PendingMember {
    std::string name;
    int32_t     dataOffset, length;
};

static int32_t refuseContainer(FILE *f, const char *path)
{
    logPrintf("Zip file \"%s\" is damaged: its directory does not fit the file.\n", path);
    fclose(f);
    return -1;
}

// Counts the members by walking the local headers, for archives whose end record is not the
// last 22 bytes (an archive comment follows it). Leaves the file at the central directory.
static int64_t walkLocalHeaders(FILE *f, int64_t size)
{
    int64_t count = 0, at = 0;
    for (;;) {
        uint8_t h[LOCAL_SIZE];
        if (at + 4 > size || !readAt(f, at, h, 4)) return -1;
        const uint32_t sig = le32(h);
        if (sig == SIG_CENTRAL) break;
        if (sig != SIG_LOCAL || at + LOCAL_SIZE > size || fread(h + 4, 1, LOCAL_SIZE - 4, f) != LOCAL_SIZE - 4)
            return -1;
        // The next header lies 30 bytes on, plus the name length (+26), the extra length (+28) and
        // the compressed size (+18). A name of 8 bytes, no extra and 100 compressed bytes put it
        // 138 bytes further on.
        at += int64_t(LOCAL_SIZE) + le16(h + 26) + le16(h + 28) + le32(h + 18);
        if (at > size) return -1;
        count++;
    }
    return fseeko(f, off_t(at), SEEK_SET) == 0 ? count : -1;
}

static int32_t addZip(FILE *f, const char *path, int32_t container, int64_t size)
{
    int64_t count = -1;
    uint8_t end[END_SIZE];
    // The entry count is at +10 and the directory offset at +16. The container is refused when
    // that many fixed-size entries would not fit before the end record. With size 10000, offset
    // 9000 and count 20, 9920 ≤ 9978, so it is accepted.
    if (size >= END_SIZE && readAt(f, size - END_SIZE, end, END_SIZE) && le32(end) == SIG_END) {
        count = le16(end + 10);
        const int64_t cd = le32(end + 16);
        if (cd + count * CENTRAL_SIZE > size - END_SIZE || fseeko(f, off_t(cd), SEEK_SET) != 0)
            return refuseContainer(f, path);
    } else {
        count = walkLocalHeaders(f, size);
        if (count < 0) return refuseContainer(f, path);
    }

    std::vector<PendingMember> members;
    // Each entry gives its name length at +28, the extra and comment lengths skipped at +30 and
    // +32, and the local header offset at +42. A non-central signature ends the walk early and
    // keeps what was gathered. An entry running past the file refuses the whole container.
    for (int64_t i = 0; i < count; i++) {
        const int64_t at = ftello(f);
        uint8_t h[CENTRAL_SIZE];
        if (at + CENTRAL_SIZE > size) return refuseContainer(f, path);
        if (fread(h, 1, CENTRAL_SIZE, f) != CENTRAL_SIZE) return refuseContainer(f, path);
        if (le32(h) != SIG_CENTRAL) break;
        const int32_t nameLen = le16(h + 28), skip = le16(h + 30) + le16(h + 32);
        const uint32_t local = le32(h + 42);
        if (at + CENTRAL_SIZE + nameLen + skip > size || int64_t(local) + LOCAL_SIZE > size)
            return refuseContainer(f, path);
        char name[ZIP_MAXNAME + 1];
        if (nameLen <= ZIP_MAXNAME) {
            if (fread(name, 1, size_t(nameLen), f) != size_t(nameLen)) return refuseContainer(f, path);
            name[nameLen] = 0;
            // Names with a zero byte inside, or longer than the name buffer, cannot be asked for.
            if (strlen(name) == size_t(nameLen) && nameLen > 0)
                members.push_back({name, int32_t(local), 0});
            fseeko(f, skip, SEEK_CUR);
        } else {
            fseeko(f, nameLen + skip, SEEK_CUR);
        }
    }
    fclose(f);
    // Zip members are recorded with length 0 and kind 1: their size and method come from the local
    // header when they are opened.
    for (const PendingMember &m : members) appendMember(container, m.dataOffset, 0, 1, m.name.c_str());
    return 0;
}

static int32_t addGrp(FILE *f, const char *path, int32_t container, int64_t size)
{
    // The four signature bytes are already consumed, so head holds bytes 4–15: eight more
    // signature bytes and a 32-bit member count. A mismatch returns 0 and adds nothing.
    uint8_t head[12];
    if (fread(head, 1, 12, f) != 12 || memcmp(head, "nadrovix", 8) != 0) {
        fclose(f);
        return 0;
    }
    const int32_t n = int32_t(le32(head + 8));
    // The header and each directory entry are 16 bytes, and data follows the directory, so the
    // first member starts at 16*(n+1): 64 when n is 3. Each entry holds a 12-byte name that may
    // lack a terminator and a length at +12. Each member's data follows the previous one's.
    if (n < 0 || 16 * (int64_t(n) + 1) > size) return refuseContainer(f, path);
    std::vector<PendingMember> members;
    int64_t running = 16 * (int64_t(n) + 1);
    for (int32_t i = 0; i < n; i++) {
        uint8_t e[16];
        if (fread(e, 1, 16, f) != 16) return refuseContainer(f, path);
        const int32_t len = int32_t(le32(e + 12));
        if (len < 0 || running + len > size) return refuseContainer(f, path);
        members.push_back({std::string(reinterpret_cast<char *>(e), strnlen(reinterpret_cast<char *>(e), 12)),
                           int32_t(running), len});
        running += len;
    }
    fclose(f);
    for (const PendingMember &m : members) appendMember(container, m.dataOffset, m.length, 0, m.name.c_str());
    return 0;
}

// Returns -1 for a null path, or for a path that cannot be opened as a file; that path is then
// kept as a folder searched by name. Otherwise returns 0, including for files of unknown kind,
// which add only their path text.
int32_t zipAddContainer(const char *path)
{
    if (!path) return -1;
    dirCreate();
    FILE *f = fopen(path, "rb");
    if (!f) {
        rememberFolder(path);
        return -1;
    }
    const int32_t container = dirAppendText(path);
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
    // zipFindStart(nullptr) closes any listing and stops enumeration, whose cursors are offsets
    // into the buffer just freed; the open member reader is left as it is.
    free(dirBuf);
    dirBuf = nullptr;
    dirSize = dirCapacity = 0;
    for (int32_t &h : hashHeads) h = -1;
    lastMember = lastFolder = -1;
    zipFindStart(nullptr);
}

// --- the reader ----------------------------------------------------------------------

enum { PHASE_ACTIVE, PHASE_FINISHED, PHASE_FAILED };

// Only one member is open at a time, and every open goes through startStored, which closes the
// previous file. position is the read offset within the member's uncompressed bytes, length their
// count.
struct ZipReader {
    FILE   *file;
    int32_t method;        // 0 stored, 8 deflate
    int64_t dataOffset;
    int32_t compressedSize;
    int32_t length;
    int32_t position;
    int32_t filePosition;  // member position the file is at after the last stored read, -1 unknown

    // deflate
    bool     started;      // false until the first read decodes from the member's start
    // decoded counts bytes inflated since the last restart, and the window keeps the newest
    // ZIP_WINDOW of them, byte p at p % ZIP_WINDOW. goal is where the current step ends.
    // compressedRead counts input taken from the file. streamReady outlives members, so the
    // decoder is reset rather than rebuilt.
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

// Makes f the open member, read as stored from dataOffset. filePosition -1 forces the first read
// to seek. Deflate callers then overwrite method and compressedSize.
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
    return f;
}

// Takes over the stream, so a later zipClose closes it. A size that cannot be read, or exceeds
// INT32_MAX, gives length 0, so reads return nothing.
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

// For kind 0 the data offset and length come from the directory. For kind 1 the local header gives
// method (+8), compressed size (+18) and size (+22), and its own name and extra lengths (+26, +28)
// place the data. A bad local header or an unknown method closes quietly; sizes that do not fit
// the file are logged as damaged.
static FILE *openDirEntry(int32_t at, const char *name)
{
    const char *container = reinterpret_cast<const char *>(dirBuf + getI32(at + 8));
    FILE *f = fopen(container, "rb");
    if (!f) return nullptr;
    const int64_t size = streamSize(f);
    const int64_t offset = getI32(at + 12);
    if (dirBuf[at + 20] == 0) {
        const int32_t length = getI32(at + 16);
        if (offset + length > size || fseeko(f, off_t(offset), SEEK_SET) != 0) return memberDamaged(f, name);
        return startStored(f, offset, length);
    }

    uint8_t h[LOCAL_SIZE];
    if (offset + LOCAL_SIZE > size || !readAt(f, offset, h, LOCAL_SIZE) || le32(h) != SIG_LOCAL) {
        fclose(f);
        return nullptr;
    }
    const uint32_t method = le16(h + 8), compressed = le32(h + 18), length = le32(h + 22);
    const int64_t  data = offset + LOCAL_SIZE + le16(h + 26) + le16(h + 28);
    if (method != 0 && method != 8) {
        fclose(f);
        return nullptr;
    }
    // A stored member is exactly its data; a deflated one reads no input past its own.
    if (compressed > INT32_MAX || length > INT32_MAX || data + compressed > size ||
        (method == 0 && compressed != length) || fseeko(f, off_t(data), SEEK_SET) != 0)
        return memberDamaged(f, name);
    if (method == 0) return startStored(f, data, int32_t(length));

    // For deflate, length is the uncompressed size and compressedSize bounds the input read.
    // started false makes the first read restart the decoder at the data.
    startStored(f, data, int32_t(length));
    reader.method = 8;
    reader.compressedSize = int32_t(compressed);
    reader.started = false;
    reader.phase = PHASE_ACTIVE;
    return f;
}

// A name joined to a folder must stay inside it: no absolute names, no ".." parts.
static bool nameStaysInFolder(const char *name)
{
    // "a/../b" and "a/.." are rejected, while "..a" and "a/b" pass: only a part that is exactly
    // ".." counts.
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
    // Folder "data" and name "x.grp" give "data/x.grp", and "data/" gives the same without a
    // doubled separator. Returns false when the result would be cut short.
    size_t fl = strlen(folder);
    bool   sep = (fl > 0 && (folder[fl - 1] == '/' || folder[fl - 1] == '\\')) || name[0] == '/' || name[0] == '\\';
    int    n = snprintf(out, size, "%s%s%s", folder, sep ? "" : "/", name);
    return n >= 0 && size_t(n) < size;
}

FILE *zipOpenMember(const char *name)
{
    // Any open member is closed first, even when the lookup then fails.
    zipClose();
    if (!name) return nullptr;
    if (*name == '|') name++;
    if (!dirBuf) return nullptr;

    // Names are equal only when both end together after every byte folded alike.
    for (int32_t at = hashHeads[nameHash(name)]; at != -1; at = getI32(at)) {
        const char *a = entryName(at), *b = name;
        while (*a && fold(*a) == fold(*b)) a++, b++;
        if (*a == 0 && *b == 0) return openDirEntry(at, name);
    }

    if (!nameStaysInFolder(name)) return nullptr;
    // Folders are tried newest first, and a file found there is opened whole as a stored member.
    for (int32_t at = lastFolder; at != -1; at = getI32(at)) {
        char path[ZIP_MAXJOINED];
        if (!joinFolder(path, sizeof path, reinterpret_cast<const char *>(dirBuf + at + 4), name)) continue;
        FILE *f = fopen(path, "rb");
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

// A leading '|' skips the plain path and goes straight to containers and folders. Otherwise an
// existing file at the path wins.
FILE *zipOpen(const char *name)
{
    if (!name) return nullptr;
    if (name[0] == '|') return zipOpenMember(name + 1);
    FILE *f = fopen(name, "rb");
    if (f) {
        int64_t size = streamSize(f);
        return startStored(f, 0, size < 0 || size > INT32_MAX ? 0 : int32_t(size));
    }
    return zipOpenMember(name);
}

// Returns the bytes read, 0 at the end, or -1 on a failed seek. It seeks only when position moved
// since the last read: after 100 bytes from 0, filePosition is 100 and the next read continues in
// place.
static int32_t readStored(uint8_t *out, int32_t count)
{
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
    reader.position += got;
    reader.filePosition = reader.position;
    return got;
}

// Takes the smaller of the compressed bytes left and ZIP_INPUT, never reading past the member's
// data. Returns false when nothing is left or the read is short.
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
    // The phase is set to failed first, so any early return leaves reads failing until a restart
    // succeeds. The decoder is raw deflate (negative window bits), since zip members carry no zlib
    // header.
    reader.decoded = 0;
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
// exactly the member's length: ending early, running out of input or bad data all fail.
static bool inflateStep(void)
{
    // A step ends at goal or at the member's end. goal advances only when reached, so a final
    // short step leaves it alone. Output goes straight into the window at decoded's slot.
    const int64_t stepEnd = reader.goal < reader.length ? reader.goal : reader.length;
    z_stream &s = reader.stream;
    s.next_out = reader.window + reader.decoded % ZIP_WINDOW;
    s.avail_out = uInt(stepEnd - reader.decoded);
    while (s.avail_out > 0) {
        if (s.avail_in == 0 && reader.compressedRead < reader.compressedSize && !fillInput()) return false;
        // Running out of input makes inflate return an error status and the step fails.
        // Z_STREAM_END with output still wanted means the data is shorter than declared.
        const int r = inflate(&s, Z_NO_FLUSH);
        if (r == Z_STREAM_END) {
            if (s.avail_out > 0) return false;
            break;
        }
        if (r != Z_OK) return false;
    }
    reader.decoded = stepEnd;
    if (stepEnd == reader.goal) reader.goal += ZIP_STEP;
    return true;
}

// Copies the part of [from, to) that the window holds and the range wants.
static void copyFromWindow(uint8_t *out, int64_t rangeStart, int64_t from, int64_t to)
{
    // Copying from W-10 to W+5, with W the window size, takes two copies: 10 bytes from the
    // window's tail and 5 from its start, each landing at index p - rangeStart of out.
    for (int64_t p = from; p < to;) {
        const int64_t at = p % ZIP_WINDOW;
        int64_t n = ZIP_WINDOW - at;
        if (n > to - p) n = to - p;
        memcpy(out + (p - rangeStart), reader.window + at, size_t(n));
        p += n;
    }
}

static int32_t readDeflated(uint8_t *out, int32_t count)
{
    // The range is clamped to the member: position 90, length 100 and count 50 give end 100, so 10
    // bytes are returned.
    const int64_t start = reader.position;
    const int64_t end = start + count < reader.length ? start + count : reader.length;
    if (end <= start) return 0;

    // The decoder restarts when nothing is decoded yet or start is older than the window keeps.
    // Otherwise decoded bytes in range come from the window: with decoded 5000, reading 4000..6000
    // copies 4000..5000 and then decodes on.
    if (!reader.started || start < reader.decoded - ZIP_WINDOW) {
        if (!restartInflate()) return -1;
    } else {
        const int64_t held = end < reader.decoded ? end : reader.decoded;
        if (start < held) copyFromWindow(out, start, start, held);
    }

    // Each step's overlap with the range is copied, and steps before start are decoded and
    // dropped, so a forward seek costs decoding up to it. After a failure, any read needing new
    // bytes returns -1 unless it restarts.
    while (reader.decoded < end) {
        if (reader.phase != PHASE_ACTIVE) return -1;
        const int64_t stepStart = reader.decoded;
        if (!inflateStep()) {
            reader.phase = PHASE_FAILED;
            return -1;
        }
        const int64_t from = stepStart > start ? stepStart : start;
        const int64_t to = reader.decoded < end ? reader.decoded : end;
        if (from < to) copyFromWindow(out, start, from, to);
        if (reader.decoded == reader.length) reader.phase = PHASE_FINISHED;
    }
    reader.position = int32_t(end);
    return int32_t(end - start);
}

int32_t zipRead(void *buffer, int32_t count)
{
    // With no member open, or a count below 1, nothing is read.
    if (!reader.file || count < 1) return 0;
    if (reader.method == 0) return readStored(static_cast<uint8_t *>(buffer), count);
    return readDeflated(static_cast<uint8_t *>(buffer), count);
}

int32_t zipSeek(int32_t offset, int32_t whence)
{
    // With length 1000, SEEK_END -10 gives 990, and SEEK_CUR +5000 from there clamps to 1000. An
    // unknown whence leaves position unchanged. No I/O happens; the next read seeks or decodes.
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

// working is the pattern being listed: first the given one, then each remembered folder joined to
// it. folderLength is its directory prefix. The cursors walk the member and folder chains newest
// first.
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

// Must come before zipFindNext. A null or over-long pattern leaves the finder finished. The
// cursors are read here, so containers added later are not listed.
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
    // With a = "maps/x*", aLen 5, b = "e1" and c = "/", the result is "maps/e1/". Returns false
    // when it does not fit.
    int n = snprintf(out, size_t(size), "%.*s%s%s", aLen, a, b, c);
    return n >= 0 && n < size;
}

// Each call returns 1 with one name, or 0 when done, keeping its place between calls. Disk entries
// for the given pattern come first, then archive members (only once, as the cursor is then spent),
// then each remembered folder's listing.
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
            // An entry that vanishes before lstat is skipped. Folders other than "." are offered
            // with a trailing '/'. Files and links starting with '.' are hidden. Names too long
            // for outName are skipped.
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
            // Members are matched by their full name against working, still the given pattern
            // here, and offered with '|' so zipOpen skips the plain path.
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
            // When joinFolder fails the phase stays unchanged, so the next folder is tried.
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

// "abcd" against "a*cd": 'a' matches, then the scan after '*' stops at 'c' followed by 'd', and
// the rest matches to the end, giving 1. A trailing '*' accepts any remainder; text left over when
// the pattern ends gives 0.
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
