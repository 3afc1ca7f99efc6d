/*
 * Feeds damaged GRP, SSI and zip containers to the group mounter and to the zip reader, and checks
 * three outcomes. The first is refusal, either with a "damaged" line or silently. The second is a
 * mount whose intact members read normally while the cut one reads short or does not open. The
 * third is a zip that loads but whose damaged member will not open. Damage is made by writing
 * little-endian values over copies of good files, at offsets from the fixture's constants, from
 * the zip writer's layout, or from the standard zip record formats.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "files_fixture.h"

// Damaged containers: every count, size, offset and name length read from a file is checked
// against the file before anything is used. The sanitizer build shows that none of these
// reads outside its buffers or the file.
using Malformed = FilesTest;

// Writes v low byte first into a copy, so 0x7fffffff becomes ff ff ff 7f. at() throws instead of
// writing when the offset runs past the buffer, so a wrong offset fails the test.
static Bytes patch32(Bytes b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.at(at + size_t(i)) = uint8_t(v >> (8 * i));
    return b;
}
// The two-byte form is for zip fields that are 16 bits wide, such as the end record's entry count
// and a central name length.
static Bytes patch16(Bytes b, size_t at, uint16_t v)
{
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
    return b;
}

TEST_F(Malformed, ContainersWhoseDirectoryCannotBeUsedAreRefused)
{
    const Bytes one = grpFile({{"M.DAT", noiseBytes(300, 1)}});
    const Bytes two = grpFile({{"M.DAT", noiseBytes(40, 1)}, {"B.DAT", noiseBytes(30, 2)}});
    SsiHeader v2;
    v2.version = 2;
    const Bytes ssi1 = ssiFile({{"M.DAT", noiseBytes(40, 1)}});
    const Bytes ssi2 = ssiFile({{"M.DAT", noiseBytes(40, 1)}, {"B.DAT", noiseBytes(9, 3)}}, v2);
    // These header values make the SSI reader refuse the file without a log line, as the cases
    // expect: a title length of 3, a second text length of 71, and a third text length of 1.
    SsiHeader dirtyTitle, longText, dirtyText;
    dirtyTitle.titleLength = 3;
    longText.textLengths[1] = 71;
    dirtyText.textLengths[2] = 1;
    ZipWriter w;
    w.deflated("n.dat", textBytes(4000, 2)).stored("m.dat", noiseBytes(300, 1));
    const Bytes zip = w.finish();
    const auto  lay = w.layout();
    // With no comment written, the end record is the last ZIP_END_SIZE bytes, and the count and
    // directory-offset patches are relative to it.
    const size_t end = zip.size() - ZIP_END_SIZE;
    ZipWriter wc;
    wc.stored("m.dat", noiseBytes(300, 1)).stored("n.dat", noiseBytes(50, 2)).comment("comment");
    const Bytes commented = wc.finish();
    ZipWriter w64;
    w64.stored("m.dat", noiseBytes(300, 1)).with({.zip64Central = true}).zip64End();
    const Bytes  zip64 = w64.finish();
    // The zip64 end record follows the single central entry. That entry is the 46-byte fixed
    // header, plus the 5 bytes of "m.dat", plus 28 more bytes. In that record the total entry
    // count sits at +32. In the zip64 case, the 20-byte locator just before the plain end record
    // holds the record's offset at +8.
    const size_t zip64end = w64.layout()[0].centralAt + 46 + 5 + 28;

    // How the file is offered: mounted as a group, or added to the zip reader (which also
    // reads GRP files). Damaged directories say so; files of no known layout are refused
    // silently, since the caller prints its own message.
    enum Mount { GROUP, ZIPREADER };
    // logged says whether the "is damaged" line must appear. Files of no known layout, and SSI
    // headers that fail their checks, are refused without one.
    struct Case { const char *what; Mount mount; Bytes file; bool logged; };
    const Case cases[] = {
        {"grp count negative", GROUP, patch32(one, GRP_COUNT_AT, 0xffffffffu), true},
        {"grp count past the file", GROUP, patch32(one, GRP_COUNT_AT, 0x7fffffffu), true},
        {"grp directory cut short", GROUP, truncated(two, 40), true},
        {"grp size negative", GROUP, patch32(two, grpSizeAt(0), uint32_t(-5)), true},
        {"grp sizes overflow", GROUP, patch32(patch32(two, grpSizeAt(0), 0x7fffffffu), grpSizeAt(1), 0x7fffffffu), true},
        {"ssi count past the file", GROUP, patch32(ssi1, 4, 1000), true},
        {"ssi count negative", GROUP, patch32(ssi1, 4, uint32_t(-1)), true},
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
        {"zip without an end record or a whole local header", ZIPREADER, truncated(commented, 20), true},
        {"zip64 end record past the file", ZIPREADER, patch32(zip64, zip64.size() - ZIP_END_SIZE - 20 + 8, 0x7ffffff0), true},
        {"zip64 entry count past the file", ZIPREADER, patch32(zip64, zip64end + 32, 0x7fff), true},
        {"grp in the zip reader, count past the file", ZIPREADER, patch32(one, GRP_COUNT_AT, 0x10000000), true},
        {"grp in the zip reader, size negative", ZIPREADER, patch32(one, grpSizeAt(0), uint32_t(-1)), true},
    };
    // For each case the result must be -1, no group may be counted, and m.dat must not open
    // through the file system. These together show that nothing from the refused file stayed
    // mounted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The zip reader keeps containers across calls. Forgetting them first stops an earlier
        // case's file from answering this case's checks.
        zipForgetContainers();
        put("bad.dat", c.file);
        int32_t r = 0;
        std::string out = captureLogText([&] { r = c.mount == GROUP ? vfsAddGroupFile("bad.dat") : zipAddContainer("bad.dat"); });
        EXPECT_EQ(r, -1);
        EXPECT_EQ(numGroupFiles, 0);
        EXPECT_EQ(out.find("\"bad.dat\" is damaged") != std::string::npos, c.logged) << out;
        EXPECT_EQ(vfsOpen("m.dat", 0), -1);
    }
    // A refused group leaves its slot free for the next one.
    put("good.grp", one);
    // Index 0 for the first good group shows that none of the refused files took a slot.
    EXPECT_EQ(vfsAddGroupFile("good.grp"), 0);
}

// A container whose directory names entries that run past the end of the file (a cut
// download, a damaged disk) stays mounted: one line names the first such entry, the intact
// members read normally, and the cut one reads short or fails to open.
TEST_F(Malformed, DamagedContainersKeepTheirIntactMembers)
{
    const Bytes two = grpFile({{"M.DAT", noiseBytes(40, 1)}, {"B.DAT", noiseBytes(30, 2)}});
    SsiHeader v2;
    v2.version = 2;
    const Bytes ssi2 = ssiFile({{"M.DAT", noiseBytes(40, 1)}, {"B.DAT", noiseBytes(9, 3)}}, v2);
    ZipWriter w;
    w.deflated("n.dat", textBytes(4000, 2)).stored("m.dat", noiseBytes(300, 1)).stored("b.dat", noiseBytes(30, 2));
    const Bytes zip = w.finish();
    const auto  lay = w.layout();
    ZipWriter wc;
    wc.stored("m.dat", noiseBytes(40, 1)).stored("b.dat", noiseBytes(30, 2)).comment("comment");
    const Bytes commented = wc.finish();
    const auto  layc = wc.layout();

    enum Mount { GROUP, ZIPREADER };
    // cutReads: the bytes the cut member reads, or -1 when it does not open.
    struct Case {
        // An empty logged means the mount must print nothing at all. cutReads is the byte count
        // the cut member yields, or -1 when it must not open.
        const char *what; Mount mount; Bytes file; const char *logged;
        const char *intact; Bytes intactBytes; const char *cut; int32_t cutReads;
    };
    const Bytes m40 = noiseBytes(40, 1), n4000 = textBytes(4000, 2);
    // Worked sizes: B.DAT holds 30 bytes in the GRP and 9 in the SSI, so cutting one byte off the
    // end reads 29 and 8. In the zip, +42 in a central entry is the local header offset, so b.dat
    // cannot open. Cutting at dataAt+12 leaves 12 bytes. With the central directory cut off,
    // members are found by their local headers and b.dat is whole.
    const Case cases[] = {
        {"grp data cut short", GROUP, truncated(two, two.size() - 1), "\"B.DAT\" runs past", "m.dat", m40, "b.dat", 29},
        {"ssi data cut short", GROUP, truncated(ssi2, ssi2.size() - 1), "\"B.DAT\" runs past", "m.dat", m40, "b.dat", 8},
        {"grp cut, in the zip reader", ZIPREADER, truncated(two, two.size() - 1), "\"B.DAT\" runs past", "m.dat", m40,
         "b.dat", 29},
        {"zip local header past the file", ZIPREADER, patch32(zip, lay[2].centralAt + 42, 0x7ffffff0),
         "\"b.dat\" runs past", "n.dat", n4000, "b.dat", -1},
        {"zip central directory cut", ZIPREADER, truncated(zip, zip.size() - 30), "3 members were found by their local",
         "n.dat", n4000, "b.dat", 30},
        {"zip cut inside a member", ZIPREADER, truncated(zip, lay[2].dataAt + 12), "\"b.dat\" runs past", "n.dat",
         n4000, "b.dat", 12},
        {"zip with a comment, a local signature wrong", ZIPREADER, patch32(commented, layc[1].localAt, 0x12345678), "",
         "m.dat", m40, "b.dat", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // These cases mount successfully, so both the group table and the zip containers are
        // emptied before each one.
        vfsCloseGroupFiles();
        zipForgetContainers();
        put("bad.dat", c.file);
        // r starts at -1 so the check below proves the call itself returned 0.
        int32_t r = -1;
        std::string out = captureLogText([&] { r = c.mount == GROUP ? vfsAddGroupFile("bad.dat") : zipAddContainer("bad.dat"); });
        EXPECT_EQ(r, 0);
        if (*c.logged) {
            EXPECT_NE(out.find("\"bad.dat\" is damaged"), std::string::npos) << out;
            EXPECT_NE(out.find(c.logged), std::string::npos) << out;
            // Exactly one newline means the damage is reported in a single line, naming only the
            // first bad entry.
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        const int32_t hi = vfsOpen(c.intact, 0);
        ASSERT_GE(hi, 0);
        EXPECT_EQ(readAll(hi), c.intactBytes);
        vfsClose(hi);
        const int32_t h = vfsOpen(c.cut, 0);
        if (c.cutReads < 0) {
            EXPECT_EQ(h, -1);
        } else {
            ASSERT_GE(h, 0);
            EXPECT_EQ(int32_t(readAll(h).size()), c.cutReads);
            vfsClose(h);
        }
    }
}

// Containers that load, but whose damaged member cannot be opened; each is said.
TEST_F(Malformed, ADamagedZipMemberDoesNotOpen)
{
    ZipWriter w;
    w.deflated("n.dat", textBytes(4000, 2)).stored("m.dat", noiseBytes(300, 1));   // m.dat second
    const Bytes zip = w.finish();
    const auto  lay = w.layout();
    struct Case { const char *what; Bytes file; bool logged; };
    // Offsets into m.dat's local header follow the zip format. +22 is the uncompressed size, set
    // to 301 against 300 stored. +18 is the compressed size, set far past the file. +0 is the
    // signature, and +8 is the method, set to differ from the central directory's.
    const Case cases[] = {
        {"stored sizes disagree", patch32(zip, lay[1].localAt + 22, 301), true},
        {"data past the file", patch32(zip, lay[1].localAt + 18, 0x0fffffff), true},
        {"local signature wrong", patch32(zip, lay[1].localAt, 0x04034b51), true},
        {"local method unlike the directory's", patch16(zip, lay[1].localAt + 8, 12), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zipForgetContainers();
        put("bad.zip", c.file);
        ASSERT_EQ(zipAddContainer("bad.zip"), 0);
        // f starts at a non-null value, so the check below shows that zipOpen returned null
        // instead of leaving f untouched.
        FILE *f = reinterpret_cast<FILE *>(1);
        std::string out = captureLogText([&] { f = zipOpen("|m.dat"); });
        EXPECT_EQ(f, nullptr);
        // After the failed open the zip reader holds no current file.
        EXPECT_EQ(zipReaderFile(), nullptr);
        EXPECT_EQ(out.find("is damaged") != std::string::npos, c.logged) << out;
        // The other member, n.dat, still inflates to all 4000 bytes, so the failure stays with the
        // damaged member.
        EXPECT_EQ(openText("n.dat").size(), 4000u);
    }
}
