/*
 * Tests the zip reader's own calls. zipAddContainer mounts archives, or remembers a missing name
 * as a folder. zipOpen, zipRead, zipSeek and zipClose work on one current member with no handle. A
 * name starting with '|' is looked up in the containers, while a plain name opens the disk file.
 * Also covered: enumeration with zipFindStart and zipFindNext, the wildcard matcher, and a FILE
 * attached as a single stored member.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "bytes.h"
#include "files_fixture.h"

using Zip = FilesTest;

static Bytes zipReadAll(int32_t chunk)
{
    // Reads the current member in pieces of chunk bytes until zipRead returns 0 or less.
    Bytes out, buf(static_cast<size_t>(chunk));
    for (int32_t n; (n = zipRead(buf.data(), chunk)) > 0;) out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

static std::string zipText(const char *name)
{
    if (!zipOpen(name)) return "<none>";
    Bytes b = zipReadAll(256);
    zipClose();
    return std::string(b.begin(), b.end());
}

TEST_F(Zip, EndRecordOrLocalHeaderWalkFindsTheMembers)
{
    put("plain.zip", ZipWriter().stored("a.txt", bytesOf("A")).deflated("b.txt", textBytes(3000, 1)).finish());
    put("comment.zip", ZipWriter().stored("c.txt", bytesOf("C")).deflated("d.txt", bytesOf("D D D D D")).comment("an archive comment").finish());
    EXPECT_EQ(zipAddContainer("plain.zip"), 0);
    EXPECT_EQ(zipAddContainer("comment.zip"), 0);
    EXPECT_EQ(zipText("|a.txt"), "A");
    const Bytes b = textBytes(3000, 1);
    EXPECT_EQ(zipText("|b.txt"), std::string(b.begin(), b.end()));
    EXPECT_EQ(zipText("|c.txt"), "C");
    EXPECT_EQ(zipText("|d.txt"), "D D D D D");
    EXPECT_EQ(zipText("|e.txt"), "<none>");
}

TEST_F(Zip, NamesFoldAndTheLastContainerWins)
{
    put("one.zip", ZipWriter().stored("tiles000.art", bytesOf("one")).stored("Maps/E1.map", bytesOf("map")).finish());
    put("two.zip", ZipWriter().stored("TILES000.ART", bytesOf("two")).finish());
    ASSERT_EQ(zipAddContainer("one.zip"), 0);
    // Names are matched without regard to case: "TILES000.ART" finds the "tiles000.art" stored in
    // one.zip.
    EXPECT_EQ(zipText("|TILES000.ART"), "one");
    ASSERT_EQ(zipAddContainer("two.zip"), 0);
    // Once two.zip is mounted its member of the same folded name is returned instead of one.zip's.
    EXPECT_EQ(zipText("|tiles000.art"), "two");
    EXPECT_EQ(zipText("|maps/e1.MAP"), "map");
    // The name has no '|', so the archive file itself is read, starting with the "PK" signature.
    EXPECT_EQ(zipText("one.zip").substr(0, 2), "PK");   // a plain name opens the file itself
}

class Deflated : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // Incompressible and larger than one block of compressed input, plus a compressible one.
        noise = noiseBytes(200 * 1024 + 123, 7);
        text = textBytes(300 * 1024, 9);
        put("big.zip", ZipWriter().deflated("noise.bin", noise).deflated("text.txt", text).finish());
        ASSERT_EQ(zipAddContainer("big.zip"), 0);
    }
    Bytes noise, text;
};

TEST_F(Deflated, ByteStepsEqualOneWholeRead)
{
    for (const auto &[name, want] : {std::pair{"|noise.bin", &noise}, std::pair{"|text.txt", &text}}) {
        SCOPED_TRACE(name);
        ASSERT_NE(zipOpen(name), nullptr);
        EXPECT_EQ(zipLength(), int32_t(want->size()));
        // The buffer is 10 bytes larger than the member, so the read must stop at the member's
        // length.
        Bytes whole(want->size() + 10);
        EXPECT_EQ(zipRead(whole.data(), int32_t(whole.size())), int32_t(want->size()));
        whole.resize(want->size());
        EXPECT_EQ(whole, *want);
        // A read past the end gives 0, not an error.
        EXPECT_EQ(zipRead(whole.data(), 1), 0);

        // The member is opened again without zipClose, and the byte-by-byte read must still start
        // from offset 0.
        ASSERT_NE(zipOpen(name), nullptr);
        Bytes steps = zipReadAll(1);
        EXPECT_EQ(steps, *want);
        zipClose();
    }
}

TEST_F(Deflated, SeekingBackRestartsOrUsesTheWindow)
{
    ASSERT_NE(zipOpen("|noise.bin"), nullptr);
    Bytes buf(100000);
    ASSERT_EQ(zipRead(buf.data(), 100000), 100000);
    struct Step { int32_t offset, whence, wantPos, count; };
    const Step steps[] = {
        {-40000, SEEK_CUR, 60000, 1000},      // past the window: decoding restarts
        {-10000, SEEK_CUR, 51000, 20000},     // inside the window
        {150000, SEEK_SET, 150000, 100},      // forward
        {-100, SEEK_END, int32_t(noise.size()) - 100, 500},   // cut at the end
        {0, SEEK_SET, 0, 70000},
    };
    for (const Step &s : steps) {
        const int32_t pos = zipSeek(s.offset, s.whence);
        ASSERT_EQ(pos, s.wantPos);
        // Each read is expected to return the requested count, cut at the member's end.
        const int32_t want = std::min<int32_t>(s.count, int32_t(noise.size()) - pos);
        ASSERT_EQ(zipRead(buf.data(), s.count), want) << pos;
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + want, noise.begin() + pos)) << pos;
    }
}

TEST_F(Deflated, SeeksAreClamped)
{
    // With no member open, a seek returns -1 instead of a position.
    EXPECT_EQ(zipSeek(0, SEEK_SET), -1);   // nothing open
    ASSERT_NE(zipOpen("|text.txt"), nullptr);
    const int32_t len = int32_t(text.size());
    // Every seek is clamped to 0..len instead of failing. For example, len + 10 gives len and -len
    // - 1 from the end gives 0.
    EXPECT_EQ(zipSeek(-5, SEEK_SET), 0);
    EXPECT_EQ(zipSeek(len + 10, SEEK_SET), len);
    EXPECT_EQ(zipSeek(-10, SEEK_CUR), len - 10);
    EXPECT_EQ(zipSeek(20, SEEK_CUR), len);
    EXPECT_EQ(zipSeek(-len - 1, SEEK_END), 0);
    // A huge forward offset from len still gives exactly len.
    EXPECT_EQ(zipSeek(0x7fffffff, SEEK_CUR), len);
    uint8_t b;
    EXPECT_EQ(zipRead(&b, 1), 0);
    EXPECT_EQ(zipRead(&b, 0), 0);
}

// Damaged deflate data fails the read of that member and nothing else.
TEST_F(Zip, CorruptDeflateStreamsFailTheRead)
{
    const Bytes good = rawDeflate(textBytes(50000, 3));
    Bytes flipped = good;
    for (size_t i = 100; i < 140; i++) flipped[i] ^= 0xA5;
    struct Case { const char *name; Bytes compressed; uint32_t length; };
    // Every case is written with method 8 (deflate) and a declared length, next to one good
    // member.
    const Case cases[] = {
        {"badstored", {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'}, 5},   // LEN and NLEN disagree
        {"badtype", {0x07, 0x00, 0x00}, 10},                                       // block type 3
        {"cut", truncated(good, good.size() / 2), 50000},                          // input runs out
        {"short", rawDeflate(textBytes(1000, 3)), 5000},                           // ends before its length
        {"flipped", flipped, 50000},
    };
    ZipWriter w;
    for (const Case &c : cases) w.raw(c.name, 8, c.compressed, c.length);
    w.deflated("fine.txt", textBytes(2000, 4));
    put("bad.zip", w.finish());
    ASSERT_EQ(zipAddContainer("bad.zip"), 0);
    // The archive is also added as a group file so that its members open through vfsOpen.
    ASSERT_EQ(vfsAddGroupFile("bad.zip"), 8);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t h = vfsOpen(c.name, 0);
        ASSERT_GE(h, 0);
        Bytes buf(c.length);
        int32_t r = 0;
        // Up to three reads are tried, stopping at the first result that is not positive. A member
        // that gives some bytes before the damage must still fail with -1 within three reads.
        for (int32_t i = 0; i < 3 && (r = vfsRead(h, buf.data(), int32_t(c.length))) > 0; i++) {}
        EXPECT_EQ(r, -1);
        vfsClose(h);
    }
    // All 2000 bytes of the good member still read after the failures in the same archive.
    EXPECT_EQ(openText("fine.txt").size(), 2000u);
}

TEST_F(Zip, RememberedFoldersServeMembersButNeverLetANameOut)
{
    EXPECT_EQ(zipAddContainer("later"), -1);   // not there yet: remembered as a folder
    put("later/inside.txt", "inside");
    put("outside.txt", "outside");
    // The folder was only created after the failed mount, yet its file is served.
    EXPECT_EQ(zipText("|inside.txt"), "inside");
    // A parent climb, a nested climb, an absolute path and a backslash climb must all stay inside
    // the remembered folder and give nothing.
    EXPECT_EQ(zipText("|../outside.txt"), "<none>");
    EXPECT_EQ(zipText("|sub/../../outside.txt"), "<none>");
    EXPECT_EQ(zipText(("|" + full("outside.txt")).c_str()), "<none>");
    EXPECT_EQ(zipText("|..\\outside.txt"), "<none>");
    EXPECT_EQ(zipText("|..."), "<none>");   // an ordinary (missing) name, not a climb
}

TEST_F(Zip, EnumerationListsTheDiskBeforeTheContainers)
{
    put("maps/e1.map", "disk");
    put("maps/e2.txt", "disk");
    ASSERT_EQ(mkdir(full("maps/sub").c_str(), 0700), 0);
    put("pack.zip", ZipWriter().stored("maps/e1.map", bytesOf("zip")).stored("maps/e3.MAP", bytesOf("zip")).folder("maps/dir").finish());
    ASSERT_EQ(zipAddContainer("pack.zip"), 0);

    auto collect = [](const char *pattern) {
        std::vector<std::string> names;
        char buf[64];
        zipFindStart(pattern);
        while (zipFindNext(buf, sizeof buf)) names.push_back(buf);
        return names;
    };
    using V = std::vector<std::string>;
    // Disk matches come first, then container entries with a '|' prefix, in the reverse of the
    // order they were written. "*.map" also matches "e3.MAP", and e1.map is listed once from each
    // source.
    EXPECT_EQ(collect("maps/*.map"), (V{"maps/e1.map", "|maps/e3.MAP", "|maps/e1.map"}));
    V all = collect("maps/*");
    // Only the first four entries, the disk part, are sorted. The container part keeps its fixed
    // order, folders end in '/', and the disk listing includes "maps/../".
    std::sort(all.begin(), all.begin() + 4);   // the disk part comes in the system's order
    EXPECT_EQ(all, (V{"maps/../", "maps/e1.map", "maps/e2.txt", "maps/sub/", "|maps/dir/", "|maps/e3.MAP", "|maps/e1.map"}));
    EXPECT_EQ(collect("nothing/*"), (V{}));
    char tiny[8];
    zipFindStart("maps/*.map");
    // Every match needs more than 8 bytes with its terminator ("maps/e1.map" is 11 characters), so
    // none is returned.
    EXPECT_EQ(zipFindNext(tiny, sizeof tiny), 0);   // nothing fits: passed over, never cut
}

TEST(ZipWildcard, MatchesWithoutBacktracking)
{
    struct Case { const char *text, *pattern; int32_t want; };
    // These results fix the matcher's behaviour. '?' takes exactly one character, case is ignored,
    // and "ababc" does not match "*abc" although a backtracking glob would match it. A
    // backtracking matcher would therefore fail that case.
    const Case cases[] = {
        {"a.b.art", "*.art", 1}, {"TILES000.ART", "tiles*.art", 1}, {"e1.map", "e?.map", 1},
        {"e10.map", "e?.map", 0}, {"anything", "*", 1},             {"", "*", 1},
        {"", "", 1},              {"a", "", 0},                     {"abc", "abc", 1},
        {"abd", "abc", 0},        {"ababc", "*abc", 0},             {"xabc", "*abc", 1},
        {"abca", "*a", 1},        {"maps/e1.map", "maps/*", 1},     {"foo.bar", "*.*", 1},
        {"noext", "*.*", 0},      {"a.txt", "a.txt*", 1},           {"abc", "a**c", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(zipWildcardMatch(c.text, c.pattern), c.want) << c.text << " ~ " << c.pattern;
}

TEST_F(Zip, AnAttachedStreamReadsAsOneStoredMember)
{
    FILE *f = fopen(put("plain.bin", "attached bytes").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    zipReaderAttach(f);
    EXPECT_EQ(zipReaderFile(), f);
    // "attached bytes" is 14 bytes long; after seeking to 9 only "bytes" remains, so a 16-byte
    // read gives 5.
    EXPECT_EQ(zipLength(), 14);
    EXPECT_EQ(zipSeek(9, SEEK_SET), 9);
    // The buffer is zeroed so that the 5 bytes read form a terminated string for EXPECT_STREQ.
    char buf[16] = {};
    EXPECT_EQ(zipRead(buf, 16), 5);
    EXPECT_STREQ(buf, "bytes");
    zipClose();
    // Once closed, the attached stream is no longer read: zipRead gives 0.
    EXPECT_EQ(zipRead(buf, 16), 0);
}
