// gamedata_fuzz.cpp: the data scan and the choice of the main data. The input sets out one to
// three group bodies (their names, kinds, sizes and times), a ".grpinfo" description of one
// body with its real CRC-32 (perhaps needing another body's), and a "grpfiles.cache" whose line
// for each body has its size, time and CRC right or wrong; the rest of the input is another
// ".grpinfo" and more cache lines; folders and pipes may stand at data names. After the scan
// and the choice: every data set found is a body whose size the set names and whose CRC is the
// real one unless the cache's line for it still holds (same size and time); the described body
// is found; the cache written back holds each body with its real size and time; the choice is
// the main data's name when found, else the first.
// Input layout (fuzz/seeds.cpp writes examples):
//   byte 0: bodies-1 (bits 0-1), the described body (bits 2-3), the main data named (bit 4),
//           a cache (bit 5), the chosen set mounted (bit 6), the description depends on
//           another body (bit 7)
//   4 bytes a body: [name (bits 0-2) | kind (bits 3-4) | no cache line (bit 5)] [length, low 8
//           bits] [length, high 4 bits | the cache line's size, time, CRC wrong (bits 4-6)] [time]
//   one byte: a folder "five.grp" (bit 0), a pipe "six.dat" (bit 1), a folder "b.grpinfo"
//           (bit 2), with no cache a folder (bit 3) or else a pipe (bit 4) at its name, the
//           descriptions in a circle (bit 5)
//   one byte: the length of the description text that follows; the rest is cache text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <strings.h>
#include <string>
#include <vector>

#include "containers.h"
#include "containers_common.h"
#include "fuzz_common.h"
#include "gamedata.h"
#include "vfs.h"

namespace {

constexpr const char *kBodyNames[] = {"STUFF.DAT", "one.grp", "two.ssi", "Three.dat", "four.GRP", "stuff.dat"};
constexpr int32_t     kBodyNameCount = int32_t(sizeof kBodyNames / sizeof kBodyNames[0]);
enum { kGroupBody, kNoiseBody, kTextBody, kEmptyBody };

[[noreturn]] void fail(const std::string &what)
{
    fprintf(stderr, "gamedata_fuzz: %s\n", what.c_str());
    abort();
}

struct Body {
    std::string name;
    int32_t     kind = kGroupBody;
    Bytes       bytes;
    int32_t     mtime = 0;
    uint32_t    crc = 0;
    // The cache line written for it: which of its fields are right.
    bool        cached = false, sizeRight = true, timeRight = true, crcRight = true;
    uint32_t    cachedCrc = 0;
};

Bytes bodyBytes(int32_t kind, size_t size, uint32_t seed)
{
    switch (kind) {
    case kGroupBody: {
        // A group of one member, the member sized so the whole file is about the size asked.
        const size_t member = size > 32 ? size - 32 : 0;
        return grpFile({{"MEMBER" + std::to_string(seed) + ".BIN", noiseBytes(member, seed)}});
    }
    case kNoiseBody: return noiseBytes(size, seed);
    case kTextBody: return textBytes(size, seed);
    default: return {};
    }
}

void writeBytes(const std::string &name, const Bytes &b) { fuzz::writeFile(name.c_str(), b.data(), b.size()); }

void removeInputs()
{
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(".", ec)) std::filesystem::remove_all(e.path(), ec);
}

bool sameName(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The CRC the scan takes for a body: the cache's, when its line has the body's size and time.
uint32_t crcTaken(const Body &b) { return b.cached && b.sizeRight && b.timeRight ? b.cachedCrc : b.crc; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::DropMessageLog drop;
    fuzz::enterScratchFolder();
    removeInputs();

    const uint8_t head = fuzz::takeSelector(data, size);
    const int32_t count = std::min(1 + (head & 3), 3);
    std::vector<Body> bodies;
    for (int32_t i = 0; i < count && size >= 4; i++, data += 4, size -= 4) {
        Body b;
        b.name = kBodyNames[(data[0] & 7) % kBodyNameCount];
        bool taken = false;
        for (const Body &o : bodies) taken = taken || sameName(o.name, b.name);
        if (taken) continue;
        b.kind = (data[0] >> 3) & 3;
        const size_t length = size_t(data[1]) | size_t(data[2] & 15) << 8;
        b.bytes = bodyBytes(b.kind, length, uint32_t(i + 1));
        b.mtime = 1000000000 + int32_t(data[3]) * 1000;
        b.cached = (head & 32) && !(data[0] & 0x20);
        b.sizeRight = !(data[2] & 0x10);
        b.timeRight = !(data[2] & 0x20);
        b.crcRight = !(data[2] & 0x40);
        b.crc = uint32_t(crc32(0L, b.bytes.data(), uInt(b.bytes.size())));
        b.cachedCrc = b.crcRight ? b.crc : b.crc ^ 0x5A5A5A5Au;
        writeBytes(b.name, b.bytes);
        const struct timespec times[2] = {{b.mtime, 0}, {b.mtime, 0}};
        if (utimensat(AT_FDCWD, b.name.c_str(), times, 0) != 0) fail("cannot set the time of " + b.name);
        bodies.push_back(b);
    }
    if (bodies.empty()) return 0;
    const Body &described = bodies[size_t((head >> 2) & 3) % bodies.size()];
    const Body &other = bodies[size_t((head >> 2) + 1) % bodies.size()];

    // Entries at data names that are no files: passed over by the scan, never taken for data.
    const uint8_t odd = fuzz::takeSelector(data, size);
    if ((odd & 1) && mkdir("five.grp", 0755) != 0) fail("cannot make the folder five.grp");
    if ((odd & 2) && mkfifo("six.dat", 0644) != 0) fail("cannot make the pipe six.dat");
    if ((odd & 4) && mkdir("b.grpinfo", 0755) != 0) fail("cannot make the folder b.grpinfo");
    const bool oddCache = !(head & 32) && (odd & 24);
    if (oddCache && ((odd & 8) ? mkdir("grpfiles.cache", 0755) : mkfifo("grpfiles.cache", 0644)) != 0)
        fail("cannot make what stands at the cache's name");

    // The description of one body (its CRC as the scan will take it), perhaps depending on
    // another's, in a file read after the input's own description text: the scan's newest, so
    // nothing the input describes comes before it.
    // In a circle, the other body's description depends on the described one in turn.
    const bool  depends = (head & 128) && &other != &described;
    const bool  circle = depends && (odd & 32);
    char        line[256];
    std::string info;
    if (depends) {
        snprintf(line, sizeof line, "grpinfo { name \"Base\" crc 0x%08X size %zu flags 1 dependency 0x%08X }\n",
                 crcTaken(other), other.bytes.size(), circle ? crcTaken(described) : 0u);
        info += line;
    }
    snprintf(line, sizeof line, "grpinfo { name \"Described\" crc 0x%08X size %zu flags 1 dependency 0x%08X }\n",
             crcTaken(described), described.bytes.size(), depends ? crcTaken(other) : 0u);
    info += line;
    writeBytes("z.grpinfo", bytesOf(info));
    if (size) {
        const size_t infoText = std::min<size_t>(data[0], size - 1);
        fuzz::writeFile("a.grpinfo", data + 1, infoText);
        data += 1 + infoText;
        size -= 1 + infoText;
    }

    if (head & 32) {
        std::string cache;
        for (const Body &b : bodies) {
            if (!b.cached) continue;
            snprintf(line, sizeof line, "\"%s\" %d %d %d\n", b.name.c_str(), int32_t(b.bytes.size()) + (b.sizeRight ? 0 : 1),
                     b.mtime + (b.timeRight ? 0 : 1), int32_t(b.cachedCrc));
            cache += line;
        }
        cache.append(reinterpret_cast<const char *>(data), size);
        writeBytes("grpfiles.cache", bytesOf(cache));
    }

    mainDataName = (head & 16) ? bodies.back().name : "";
    SelectMainDataFile();

    // Every data set found is a body, matched by its size and the CRC taken.
    auto bodyNamed = [&bodies](const std::string &name) -> const Body * {
        for (const Body &b : bodies)
            if (b.name == name) return &b;
        return nullptr;
    };
    for (const FoundGroup &f : foundGroups) {
        const Body *b = bodyNamed(f.name);
        if (!b) fail("found \"" + f.name + "\", which is no body");
        if (f.info < 0 || size_t(f.info) >= grpInfoList.size()) fail("found \"" + f.name + "\" with no data set");
        const GrpInfo &g = grpInfoList[size_t(f.info)];
        if (g.size != int32_t(b->bytes.size()) || g.crc != crcTaken(*b))
            fail("found \"" + f.name + "\" as a data set of another size or CRC");
    }
    // The described body is found when it needs nothing, or what it needs is found too.
    bool describedFound = false, otherFound = false;
    for (const FoundGroup &f : foundGroups) {
        describedFound = describedFound || f.name == described.name;
        otherFound = otherFound || f.name == other.name;
    }
    if (!describedFound && (!depends || otherFound)) fail("the described body " + described.name + " was not found");

    // The cache written back holds each body as it is on disk, with the CRC taken.
    // Whatever stood at the cache's name is the writer's to judge: the cache is looked at
    // only when a file is there (never waiting on a pipe).
    std::string written;
    const int   fd = open("grpfiles.cache", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat cacheStat;
    if (fd < 0 && !oddCache) fail("no cache written");
    if (fd >= 0 && fstat(fd, &cacheStat) == 0 && S_ISREG(cacheStat.st_mode)) {
        char chunk[4096];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) written.append(chunk, size_t(n));
    } else if (!oddCache) {
        fail("the cache written is no file");
    }
    if (fd >= 0) close(fd);
    std::vector<GrpCacheEntry> entries;
    ParseGrpCache(written.data(), written.size(), &entries);
    for (const Body &b : bodies) {
        bool held = false;
        for (const GrpCacheEntry &e : entries)
            held = held || (e.name == b.name && e.size == int32_t(b.bytes.size()) && e.mtime == b.mtime &&
                            uint32_t(e.crc) == crcTaken(b));
        if (!held && (!oddCache || !written.empty())) fail("the cache written back does not hold " + b.name + " as it is");
    }

    // The choice: the main data's name when a set of that name was found, else the newest.
    const std::string want = mainDataName.empty() ? "STUFF.DAT" : mainDataName;
    int32_t           expected = foundGroups.empty() ? -1 : 0;
    for (size_t i = 0; i < foundGroups.size(); i++)
        if (sameName(foundGroups[i].name, want)) {
            expected = int32_t(i);
            break;
        }
    if (chosenGroup != expected) fail("chose " + std::to_string(chosenGroup) + ", not " + std::to_string(expected));

    if ((head & 64) && chosenGroup >= 0) {
        const int32_t r = LoadGroupWithDependencies(chosenGroup);
        const Body   *b = bodyNamed(foundGroups[size_t(chosenGroup)].name);
        if (b->kind == kGroupBody && (r < 0 || r >= VFS_MAXGROUPFILES)) fail("the chosen group " + b->name + " was not mounted");
    }
    fuzz::resetFilesystem();
    mainDataName.clear();
    removeInputs();
    return 0;
}
