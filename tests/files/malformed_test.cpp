/*
 * Feeds damaged GRP, SSI and zip containers to the two mount paths, vfsAddGroupFile and
 * zipAddContainer, and expects -1 with no member left visible. A line naming the file is expected
 * only when a recognised layout holds a bad count, offset, size or name length. A second test
 * mounts sound zip archives with one bad member and expects that member to fail in zipOpen while
 * the other still reads whole. patch32 and patch16 write little-endian fields at zip offsets from
 * the standard format, such as +18 and +22 for the local sizes, +8 for the method, and +28 and +42
 * for the central name length and local offset.
 */
#include <gtest/gtest.h>

#include "files_fixture.h"

// Damaged containers: every count, size, offset and name length read from a file is checked
// against the file before anything is used. The sanitizer build shows that none of these
// reads outside its buffers or the file.
using Malformed = FilesTest;

// b is a copy, so each case damages its own file, and at() throws if the offset is past the end.
static Bytes patch32(Bytes b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.at(at + size_t(i)) = uint8_t(v >> (8 * i));
    return b;
}
static Bytes patch16(Bytes b, size_t at, uint16_t v)
{
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
    return b;
}

TEST_F(Malformed, EveryDamagedContainerIsRefused)
{
    const Bytes one = grpFile({{"M.DAT", noiseBytes(300, 1)}});
    const Bytes two = grpFile({{"M.DAT", noiseBytes(40, 1)}, {"B.DAT", noiseBytes(30, 2)}});
    SsiHeader v2;
    v2.version = 2;
    const Bytes ssi1 = ssiFile({{"M.DAT", noiseBytes(40, 1)}});
    const Bytes ssi2 = ssiFile({{"M.DAT", noiseBytes(40, 1)}, {"B.DAT", noiseBytes(9, 3)}}, v2);
    SsiHeader dirtyTitle, longText, dirtyText;
    dirtyTitle.titleLength = 3;
    longText.textLengths[1] = 71;
    dirtyText.textLengths[2] = 1;
    ZipWriter w;
    w.deflated("n.dat", textBytes(4000, 2)).stored("m.dat", noiseBytes(300, 1));
    const Bytes zip = w.finish();
    const auto  lay = w.layout();
    // end is where the end-of-central-directory record starts, since that record takes the last
    // ZIP_END_SIZE bytes.
    const size_t end = zip.size() - ZIP_END_SIZE;
    ZipWriter wc;
    wc.stored("m.dat", noiseBytes(300, 1)).stored("n.dat", noiseBytes(50, 2)).comment("comment");
    const Bytes commented = wc.finish();
    // The second archive carries a comment, and the cases that break its local-header walk all use
    // it.
    const auto  layc = wc.layout();

    // How the file is offered: mounted as a group, or added to the zip reader (which also
    // reads GRP files). Damaged directories say so; files of no known layout are refused
    // silently, since the caller prints its own message.
    enum Mount { GROUP, ZIPREADER };
    struct Case { const char *what; Mount mount; Bytes file; bool logged; };
    // Both entries in the "grp sizes overflow" case are 0x7fffffff, so only an overflow-aware sum
    // catches them. The GRP cases sent to the zip reader show it checks GRP directories against
    // the file as well.
    const Case cases[] = {
        {"grp count negative", GROUP, patch32(one, GRP_COUNT_AT, 0xffffffffu), true},
        {"grp count past the file", GROUP, patch32(one, GRP_COUNT_AT, 0x7fffffffu), true},
        {"grp directory cut short", GROUP, truncated(two, 40), true},
        {"grp data cut short", GROUP, truncated(two, two.size() - 1), true},
        {"grp size negative", GROUP, patch32(two, grpSizeAt(0), uint32_t(-5)), true},
        {"grp sizes overflow", GROUP, patch32(patch32(two, grpSizeAt(0), 0x7fffffffu), grpSizeAt(1), 0x7fffffffu), true},
        {"ssi count past the file", GROUP, patch32(ssi1, 4, 1000), true},
        {"ssi count negative", GROUP, patch32(ssi1, 4, uint32_t(-1)), true},
        {"ssi data cut short", GROUP, truncated(ssi2, ssi2.size() - 1), true},
        {"ssi size negative", GROUP, patch32(ssi1, ssiDataStart(1, 0) + 13, uint32_t(-2)), true},
        {"ssi header cut short", GROUP, truncated(ssi1, 100), false},
        {"ssi version 3", GROUP, patch32(ssi1, 0, 3), false},
        {"ssi title not clean", GROUP, ssiFile({{"M.DAT", bytesOf("a")}}, dirtyTitle), false},
        {"ssi text length 71", GROUP, ssiFile({{"M.DAT", bytesOf("a")}}, longText), false},
        {"ssi text not clean", GROUP, ssiFile({{"M.DAT", bytesOf("a")}}, dirtyText), false},
        {"no known layout", GROUP, bytesOf("hello, this is not a group file at all"), false},
        {"empty", GROUP, {}, false},
        {"zip entry count past the file", ZIPREADER, patch16(zip, end + ZIP_END_COUNT_AT, 0xffff), true},
        {"zip directory offset past the file", ZIPREADER, patch32(zip, end + ZIP_END_CDOFFSET_AT, 0x7ffffff0), true},
        {"zip central name past the file", ZIPREADER, patch16(zip, lay[1].centralAt + 28, 0xffff), true},
        {"zip local header past the file", ZIPREADER, patch32(zip, lay[1].centralAt + 42, 0x7ffffff0), true},
        {"zip walk meets a bad signature", ZIPREADER, patch32(commented, layc[1].localAt, 0x12345678), true},
        {"zip walk runs past the end", ZIPREADER, patch32(commented, layc[0].localAt + 18, 0x00ffffff), true},
        {"zip walk cut short", ZIPREADER, truncated(commented, layc[1].dataAt), true},
        {"grp in the zip reader, count past the file", ZIPREADER, patch32(one, GRP_COUNT_AT, 0x10000000), true},
        {"grp in the zip reader, size past the file", ZIPREADER, patch32(one, grpSizeAt(0), 301), true},
        {"grp in the zip reader, size negative", ZIPREADER, patch32(one, grpSizeAt(0), uint32_t(-1)), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Forgetting the containers first keeps an earlier case's container from answering for
        // m.dat.
        zipForgetContainers();
        put("bad.dat", c.file);
        int32_t r = 0;
        // GROUP cases go through vfsAddGroupFile and the others through zipAddContainer, and both
        // report to the log that is captured here.
        std::string out = captureLogText([&] { r = c.mount == GROUP ? vfsAddGroupFile("bad.dat") : zipAddContainer("bad.dat"); });
        EXPECT_EQ(r, -1);
        EXPECT_EQ(numGroupFiles, 0);
        EXPECT_EQ(out.find("\"bad.dat\" is damaged") != std::string::npos, c.logged) << out;
        // Every container holds an m.dat, so a member opening here would mean part of a refused
        // file was used.
        EXPECT_EQ(vfsOpen("m.dat", 0), -1);
    }
    // A refused group leaves its slot free for the next one.
    put("good.grp", one);
    EXPECT_EQ(vfsAddGroupFile("good.grp"), 0);
}

// Containers that load, but whose damaged member cannot be opened.
TEST_F(Malformed, ADamagedZipMemberDoesNotOpen)
{
    ZipWriter w;
    w.deflated("n.dat", textBytes(4000, 2)).stored("m.dat", noiseBytes(300, 1));   // m.dat second
    const Bytes zip = w.finish();
    const auto  lay = w.layout();
    struct Case { const char *what; Bytes file; bool logged; };
    // m.dat is stored. The first two cases set the uncompressed size one above the stored 300 and
    // the compressed size past the file. The last two change the signature by one and set method
    // 12, which this reader does not handle; those two print nothing.
    const Case cases[] = {
        {"stored sizes disagree", patch32(zip, lay[1].localAt + 22, 301), true},
        {"data past the file", patch32(zip, lay[1].localAt + 18, 0x0fffffff), true},
        {"local signature wrong", patch32(zip, lay[1].localAt, 0x04034b51), false},
        {"unknown method", patch16(zip, lay[1].localAt + 8, 12), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zipForgetContainers();
        put("bad.zip", c.file);
        // The damage is in m.dat's local header only, so the archive itself still mounts in slot
        // 0.
        ASSERT_EQ(zipAddContainer("bad.zip"), 0);
        // f starts as a non-null sentinel, so the null check proves zipOpen wrote its result.
        FILE *f = reinterpret_cast<FILE *>(1);
        std::string out = captureLogText([&] { f = zipOpen("|m.dat"); });
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(zipReaderFile(), nullptr);
        EXPECT_EQ(out.find("is damaged") != std::string::npos, c.logged) << out;
        // n.dat still reads all 4000 bytes, so a bad member does not spoil the rest of the
        // archive.
        EXPECT_EQ(openText("n.dat").size(), 4000u);
    }
}
