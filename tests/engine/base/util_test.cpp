/*
 * Tests the util helpers. Path canonicalising and full paths are checked, along with the token
 * splitter, case changes, argument lookup and extensions. Directory listings, the cached page size
 * and anonymous memory maps are checked too. ExactBuffer puts a path in a heap buffer sized to it,
 * so the path functions are exercised at their limits. TempDir gives each directory test a scratch
 * folder with its own files and links.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tempdir.h"
#include "util.h"

namespace {

// The path in a heap buffer of exactly its size, so a write past it is caught.
struct ExactBuffer {
    std::vector<char> bytes;
    // The extra bytes after the terminator are filled with '#', which leaves room to grow while
    // staying recognisable.
    explicit ExactBuffer(const std::string &s, size_t extra = 0) : bytes(s.size() + 1 + extra, '#')
    {
        memcpy(bytes.data(), s.c_str(), s.size() + 1);
    }
    char  *data() { return bytes.data(); }
    size_t size() const { return bytes.size(); }
};

// Joins n names with '/', with no slash at either end: components(3) is "d0/d1/d2".
std::string components(int n, const char *prefix = "d")
{
    std::string s;
    for (int i = 0; i < n; i++) s += (i ? "/" : "") + std::string(prefix) + std::to_string(i);
    return s;
}

}  // namespace

TEST(UtilPath, CanonicalizeTable)
{
    struct Case {
        std::string path;
        int32_t     parentOnly;
        std::string want;
    };
    const Case cases[] = {
        {"a/./b//c/", 0, "a/b/c/"},
        {"/a/b/../c", 0, "/a/c"},
        {"../x", 0, "x"},
        {"..", 0, ""},
        {"/..", 0, "/"},
        {"a/..", 0, ""},
        {"a/b/c/../../..", 0, ""},
        {".", 0, ""},
        {"", 0, ""},
        {"/", 0, "/"},
        {"/", 1, "/"},
        {"//", 0, "/"},
        {"//a//", 0, "/a/"},
        {".x/.../y", 0, ".x/.../y"},
        // a relative folder that cancels out stays the current folder, not the root
        {"./", 0, "./"},
        {"a/../", 0, "./"},
        {"../", 1, "./"},
        // parent only
        {"a/b/c", 1, "a/b/"},
        {"/a/b/c", 1, "/a/b/"},
        {"/a", 1, "/"},
        {"a", 1, ""},
        {"", 1, ""},
        {"/a/b/", 1, "/a/b/"},
        // the component cap counts components held at once, not components seen
        {components(67), 0, components(67)},
        {"/" + components(66) + "/", 0, "/" + components(66) + "/"},
    };
    // Each path is canonicalised in place in a buffer just its size. The result must be no longer
    // than the input, since it is written over it.
    for (const Case &c : cases) {
        ExactBuffer buf(c.path);
        EXPECT_EQ(utilCanonicalizePath(buf.data(), buf.size(), c.parentOnly), 0) << "'" << c.path << "'";
        EXPECT_EQ(std::string(buf.data()), c.want) << "'" << c.path << "' parent only " << c.parentOnly;
        EXPECT_LE(strlen(buf.data()), c.path.size());
    }
}

TEST(UtilPath, CanonicalizeManyComponents)
{
    // 100 components, but never more than one held: fine.
    std::string churn;
    // Every "xN/../" adds one component and removes it at once, so at most one is ever held.
    for (int i = 0; i < 100; i++) churn += "x" + std::to_string(i) + "/../";
    ExactBuffer a(churn + "end");
    EXPECT_EQ(utilCanonicalizePath(a.data(), a.size(), 0), 0);
    EXPECT_STREQ(a.data(), "end");

    // More than 67 held at once: refused, the path stays as given.
    for (const std::string &p : {components(68), "/" + components(200) + "/../.."}) {
        ExactBuffer b(p);
        EXPECT_EQ(utilCanonicalizePath(b.data(), b.size(), 0), -1);
        EXPECT_EQ(std::string(b.data()), p);
    }
}

TEST(UtilPath, CanonicalizeRefusesAPathLongerThanItsBuffer)
{
    char buf[8];
    // With no terminator within the given size, the path is refused and none of its bytes are
    // touched.
    memcpy(buf, "a/./b/c/", 8);   // no terminator inside the 8 bytes
    EXPECT_EQ(utilCanonicalizePath(buf, sizeof buf, 0), -1);
    EXPECT_EQ(memcmp(buf, "a/./b/c/", 8), 0);
}

TEST(UtilPath, FullPathIsTheAbsoluteFolder)
{
    TempDir dir;
    std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The folder is read back after the chdir, so the expected text matches how the system names
    // the current folder.
    std::string here = std::filesystem::current_path().string() + "/";

    struct Case {
        std::string path, want;
    };
    const Case cases[] = {
        {"file.grp", here},
        {"sub/../x/y/file", here + "x/y/"},
        {"/abs/./dir//file", "/abs/dir/"},
        {"/file", "/"},
    };
    for (const Case &c : cases) {
        char buf[512];
        snprintf(buf, sizeof buf, "%s", c.path.c_str());
        EXPECT_EQ(utilGetFullPath(buf, sizeof buf), 0) << c.path;
        EXPECT_EQ(std::string(buf), c.want) << c.path;
    }
    // The current folder does not fit in front of the name: refused, untouched.
    ExactBuffer small("name", 2);
    EXPECT_EQ(utilGetFullPath(small.data(), small.size()), -1);
    EXPECT_STREQ(small.data(), "name");

    // Restores the starting folder, so later tests in the program run where they began.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST(UtilString, TokenizerWithAndWithoutTerminating)
{
    char text[] = "  ab cd";
    char *saved = nullptr;
    // With terminating set, the delimiter after "ab" is overwritten with a terminator. After the
    // last token, saved becomes null, and the next call returns null.
    char *t = utilStrToken(text, " ", &saved, 1);
    EXPECT_STREQ(t, "ab");
    EXPECT_STREQ(utilStrToken(nullptr, " ", &saved, 1), "cd");
    EXPECT_EQ(saved, nullptr);
    EXPECT_EQ(utilStrToken(nullptr, " ", &saved, 1), nullptr);

    char keep[] = "  ab,,cd";
    // With terminating off, the text is left unchanged. The token is a pointer into it, running up
    // to saved, which points at the delimiter.
    t = utilStrToken(keep, ", ", &saved, 0);
    EXPECT_EQ(t, keep + 2);
    EXPECT_EQ(saved, keep + 4);   // at the delimiter, which stays
    EXPECT_EQ(utilStrToken(nullptr, ", ", &saved, 0), keep + 6);
    EXPECT_EQ(utilStrToken(nullptr, ", ", &saved, 0), nullptr);
    EXPECT_STREQ(keep, "  ab,,cd");

    char blanks[] = "   ";
    saved = blanks;
    // Text made only of delimiters gives no token and clears saved.
    EXPECT_EQ(utilStrToken(blanks, " ", &saved, 1), nullptr);
    EXPECT_EQ(saved, nullptr);
}

TEST(UtilString, CaseArgumentsAndExtensions)
{
    char text[] = "MiXeD 1.Grp";
    EXPECT_STREQ(utilStrUpper(text), "MIXED 1.GRP");
    EXPECT_STREQ(utilStrLower(text), "mixed 1.grp");
    EXPECT_EQ(utilStrLower(nullptr), nullptr);
    EXPECT_EQ(utilStrUpper(nullptr), nullptr);

    const char *args[] = {"game", "-g", "-UseCwd", "-quick"};
    // The match ignores case: "-UseCwd" is found by "-usecwd".
    EXPECT_EQ(utilArgListHas(4, args, "-usecwd"), 1);
    EXPECT_EQ(utilArgListHas(2, args, "-usecwd"), 0);   // only the first count arguments
    EXPECT_EQ(utilArgListHas(4, args, "-nosound"), 0);
    EXPECT_EQ(utilArgListHas(4, args, nullptr), 0);

    struct Case {
        const char *name, *ext;
        size_t      size;
        int32_t     result;
        const char *want;
    };
    // An extension already present in any case is kept as it is. With 8 bytes the result is cut to
    // "level1." and the call returns 1. With 11 bytes the 10 characters and the terminator fit
    // exactly.
    const Case cases[] = {
        {"level1", ".map", 16, 0, "level1.map"},
        {"LEVEL1.MAP", ".map", 16, 0, "LEVEL1.MAP"},
        {"level1", ".map", 8, 1, "level1."},
        {"level1", ".map", 11, 0, "level1.map"},
    };
    for (const Case &c : cases) {
        std::vector<char> buf(c.size, '#');
        EXPECT_EQ(utilAppendExtension(buf.data(), buf.size(), c.name, c.ext), c.result) << c.name << c.size;
        EXPECT_STREQ(buf.data(), c.want);
    }
}

TEST(UtilDir, ListsEveryEntryWithItsInformation)
{
    TempDir dir;
    dir.write("five.txt", "12345");
    mkdir(dir.file("sub").c_str(), 0755);

    DirListing *listing = utilOpenDir(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    std::map<std::string, DirEntryInfo> seen;
    while (DirEntryInfo *info = utilReadDir(listing)) {
        EXPECT_EQ(info->nameLength, strlen(info->name));
        seen[info->name] = *info;
    }
    // Reading past the end keeps returning null.
    EXPECT_EQ(utilReadDir(listing), nullptr);
    EXPECT_EQ(utilCloseDir(listing), 0);

    ASSERT_EQ(seen.size(), 4u);   // ".", "..", "five.txt", "sub"
    EXPECT_TRUE(seen.count(".") && seen.count(".."));
    EXPECT_TRUE(S_ISREG(seen["five.txt"].mode));
    EXPECT_EQ(seen["five.txt"].size, 5);
    EXPECT_GT(seen["five.txt"].mtime, 0);
    EXPECT_TRUE(S_ISDIR(seen["sub"].mode));

    EXPECT_EQ(utilOpenDir(dir.file("missing").c_str()), nullptr);
}

// A listing says who made each entry as it is (a link as a link, not what it leads to), and how
// the folder listed was when opened; the mode it gives is still what a link leads to.
TEST(UtilDir, SaysEachEntryAsItIsAndTheFolderListed)
{
    TempDir dir;
    dir.write("five.txt", "12345");
    ASSERT_EQ(symlink("five.txt", dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
    // The sticky bit on the folder shows that utilDirFolderStat reports the folder's own mode
    // bits.
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);

    DirListing *listing = utilOpenDir(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    struct stat folder {};
    ASSERT_EQ(utilDirFolderStat(listing, &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 01777u);
    std::map<std::string, std::pair<int32_t, mode_t>> seen;   // mode given, own mode
    while (DirEntryInfo *info = utilReadDir(listing)) {
        struct stat own {};
        // The entry's own stat describes the link itself, while info->mode follows it; a dangling
        // link gives a mode of 0.
        ASSERT_EQ(utilDirEntryOwnStat(listing, &own), 0) << info->name;
        seen[info->name] = {info->mode, own.st_mode};
    }
    struct stat none {};
    // Once the listing has ended there is no current entry, and the call fails with -1.
    EXPECT_EQ(utilDirEntryOwnStat(listing, &none), -1) << "after the end";
    utilCloseDir(listing);
    EXPECT_TRUE(S_ISREG(seen["five.txt"].first) && S_ISREG(seen["five.txt"].second));
    EXPECT_TRUE(S_ISREG(seen["link"].first));
    EXPECT_TRUE(S_ISLNK(seen["link"].second));
    EXPECT_EQ(seen["dangling"].first, 0);
    EXPECT_TRUE(S_ISLNK(seen["dangling"].second));
}

TEST(UtilMemory, PageSizeIsCappedAt16384)
{
    struct Case {
        long    reported;
        int32_t want;
    };
    // Static, so the lambdas below can read it without capturing anything and still convert to a
    // plain function pointer.
    static long reported;
    // Values above 16384, and the -1 of a failed query, all give 16384.
    const Case cases[] = {{4096, 4096}, {16383, 16383}, {16384, 16384}, {65536, 16384}, {-1, 16384}};
    PageSizeQuery prev = utilSetPageSizeQuery([] { return reported; });
    for (const Case &c : cases) {
        reported = c.reported;
        // Installing the query again is needed for each case, because the size is cached after the
        // first call: the 1234 set below is never seen.
        utilSetPageSizeQuery([] { return reported; });
        EXPECT_EQ(utilGetPageSize(), c.want) << c.reported;
        reported = 1234;   // asked once, then cached
        EXPECT_EQ(utilGetPageSize(), c.want) << c.reported;
    }
    utilSetPageSizeQuery(prev);
    long real = sysconf(_SC_PAGESIZE);
    // After the real query is put back, the result is the system page size capped at 16384.
    EXPECT_EQ(utilGetPageSize(), real > 16383 ? 16384 : real);
}

TEST(UtilMemory, AnonymousMapIsZeroedAndWritable)
{
    const size_t size = 1 << 20;
    MemPair m = utilMapAnonymous(nullptr, size);
    ASSERT_NE(m.address, nullptr);
    EXPECT_EQ(m.size, size);
    uint8_t *p = static_cast<uint8_t *>(m.address);
    // A new mapping reads as zero at both its first and last byte.
    EXPECT_EQ(p[0] | p[size - 1], 0);
    p[0] = p[size - 1] = 0xAB;
    // Unmapping reports success as 1.
    EXPECT_EQ(utilUnmap(m.address, m.size), 1);

    // A request of 2^62 bytes cannot be mapped, and the failure comes back as a null address.
    MemPair failed = utilMapAnonymous(nullptr, size_t(1) << 62);
    EXPECT_EQ(failed.address, nullptr);
}
