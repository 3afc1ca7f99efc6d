/*
 * Builds GRP and SSI containers in memory with the fixture helpers, writes them with put, mounts
 * them through vfsAddGroupFile, and then reads members by lower-case name through vfsOpen, readAll
 * and openText. A successful mount returns the slot it took, and there are eight group slots. A
 * zip file given to the same call is counted apart from numGroupFiles. Every damaged or unknown
 * file returns -1 and leaves no member visible; only damage inside a recognised layout prints a
 * line naming the file.
 */
#include <gtest/gtest.h>

#include <functional>

#include "bytes.h"
#include "capture.h"
#include "files_fixture.h"

using Groups = FilesTest;

// Writes v little-endian over four bytes at `at`. b is taken by value, so the source stays intact,
// and at() throws on an offset past the end instead of writing beyond the buffer.
static Bytes patched(Bytes b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.at(at + size_t(i)) = uint8_t(v >> (8 * i));
    return b;
}

TEST_F(Groups, GrpMembersFollowTheDirectoryWithoutGaps)
{
    const Bytes a = noiseBytes(10, 1), b = noiseBytes(20, 2);
    Bytes file = grpFile({{"A.DAT", a}, {"B.DAT", b}});
    ASSERT_EQ(file.size(), 78u);   // data at 48 and 58, ending at 78
    put("two.grp", file);
    // The first mount takes slot 0, and upper-case directory names are then found by the
    // lower-case names below.
    ASSERT_EQ(vfsAddGroupFile("two.grp"), 0);
    EXPECT_EQ(numGroupFiles, 1);
    int32_t ha = vfsOpen("a.dat", 0), hb = vfsOpen("b.dat", 0);
    EXPECT_EQ(vfsLength(ha), 10);
    EXPECT_EQ(vfsLength(hb), 20);
    EXPECT_EQ(readAll(ha), a);
    EXPECT_EQ(readAll(hb), b);
}

TEST_F(Groups, SsiBothVersions)
{
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        const Bytes data = noiseBytes(50, uint32_t(version));
        SsiHeader h;
        h.version = version;
        Bytes file = ssiFile({{"ONE.DAT", data}, {"ABCDEFGHIJKLMNOP", bytesOf("long"), 20}}, h);
        // The data is 50 bytes of ONE.DAT plus the 4 bytes of "long".
        ASSERT_EQ(file.size(), ssiDataStart(version, 2) + 54);
        const std::string name = "v" + std::to_string(version) + ".ssi";
        put(name, file);
        // Version 1 mounts first and gets slot 0, version 2 gets slot 1, so the slot is version -
        // 1.
        ASSERT_EQ(vfsAddGroupFile(name.c_str()), version - 1);
        // The full sixteen-character name finds nothing, because only the first twelve characters
        // were kept.
        EXPECT_EQ(openText("ABCDEFGHIJKLMNOP", 2), "<none>");
        int32_t h1 = vfsOpen("one.dat", 2);
        EXPECT_EQ(readAll(h1), data);
        vfsClose(h1);
        // A name length of 20 reads as 12 characters; the member data follows in order.
        EXPECT_EQ(openText("ABCDEFGHIJKL", 2), "long");
    }
}

TEST_F(Groups, EightGroupsAtMostAndZipFilesGoToTheZipReader)
{
    // Slots 0 to 7 fill in order; the ninth file and a null name are both refused with -1.
    for (int32_t i = 0; i < 8; i++) {
        const std::string name = "g" + std::to_string(i) + ".grp";
        put(name, grpFile({{"N" + std::to_string(i) + ".DAT", bytesOf("x")}}));
        ASSERT_EQ(vfsAddGroupFile(name.c_str()), i);
    }
    put("g8.grp", grpFile({{"N8.DAT", bytesOf("x")}}));
    EXPECT_EQ(vfsAddGroupFile("g8.grp"), -1);
    EXPECT_EQ(vfsAddGroupFile(nullptr), -1);
    put("z.zip", ZipWriter().stored("z.dat", bytesOf("zip")).finish());
    // With the groups closed, the zip still returns 8 and numGroupFiles stays 0, so the zip reader
    // holds it outside the group count.
    vfsCloseGroupFiles();
    EXPECT_EQ(vfsAddGroupFile("z.zip"), 8);
    EXPECT_EQ(numGroupFiles, 0);
    EXPECT_EQ(openText("z.dat"), "zip");
    EXPECT_EQ(vfsAddGroupFile("missing.grp"), -1);
}

TEST_F(Groups, RenamingAnEntryCopiesTwelveCharactersAtMost)
{
    put("a.grp", grpFile({{"OLD.DAT", bytesOf("data")}}));
    ASSERT_EQ(vfsAddGroupFile("a.grp"), 0);
    // The fifteen-character name keeps its first twelve, "NEWNAME12345", and the old name stops
    // resolving. Entry 1 of a one-member group and the unmounted group 3 are both refused.
    EXPECT_EQ(vfsRenameGroupEntry(0, 0, "NEWNAME12345XYZ"), 0);
    EXPECT_EQ(openText("newname12345"), "data");
    EXPECT_EQ(openText("old.dat"), "<none>");
    EXPECT_EQ(vfsRenameGroupEntry(0, 1, "X"), -1);
    EXPECT_EQ(vfsRenameGroupEntry(3, 0, "X"), -1);
}

// Every file that must not mount. Damaged directories say so; files of no known layout
// are refused silently (the caller prints its own message).
TEST_F(Groups, MalformedGroupFilesAreRefused)
{
    const Bytes one = grpFile({{"A.DAT", noiseBytes(40, 1)}});
    const Bytes two = grpFile({{"A.DAT", noiseBytes(40, 1)}, {"B.DAT", noiseBytes(30, 2)}});
    SsiHeader v2;
    v2.version = 2;
    const Bytes ssi1 = ssiFile({{"A.DAT", noiseBytes(40, 1)}});
    const Bytes ssi2 = ssiFile({{"A.DAT", noiseBytes(40, 1)}, {"B.DAT", noiseBytes(9, 3)}}, v2);
    SsiHeader dirtyTitle;
    // Each header sets one field that a clean header leaves at zero or in range, so the file fails
    // the layout check rather than the directory check.
    dirtyTitle.titleLength = 3;
    SsiHeader longText;
    longText.textLengths[1] = 71;
    SsiHeader dirtyText;
    dirtyText.textLengths[2] = 1;

    struct Case { const char *what; Bytes file; bool logged; };
    // logged is true where the layout was recognised and a count, size or length in it fails
    // against the file. For example, two sizes of 0x7fffffff add up past the int32 range. It is
    // false where the header matches no known layout.
    const Case cases[] = {
        {"grp count negative", patched(one, GRP_COUNT_AT, 0xffffffffu), true},
        {"grp count past the file", patched(one, GRP_COUNT_AT, 0x7fffffffu), true},
        {"grp directory cut short", truncated(two, 40), true},
        {"grp data cut short", truncated(two, two.size() - 1), true},
        {"grp size negative", patched(two, grpSizeAt(0), uint32_t(-5)), true},
        {"grp sizes overflow", patched(patched(two, grpSizeAt(0), 0x7fffffffu), grpSizeAt(1), 0x7fffffffu), true},
        {"ssi count past the file", patched(ssi1, 4, 1000), true},
        {"ssi count negative", patched(ssi1, 4, uint32_t(-1)), true},
        {"ssi data cut short", truncated(ssi2, ssi2.size() - 1), true},
        {"ssi size negative", patched(ssi1, ssiDataStart(1, 0) + 13, uint32_t(-2)), true},
        {"ssi header cut short", truncated(ssi1, 100), false},
        {"ssi version 3", patched(ssi1, 0, 3), false},
        {"ssi title not clean", ssiFile({{"A.DAT", bytesOf("a")}}, dirtyTitle), false},
        {"ssi text length 71", ssiFile({{"A.DAT", bytesOf("a")}}, longText), false},
        {"ssi text not clean", ssiFile({{"A.DAT", bytesOf("a")}}, dirtyText), false},
        {"no known layout", bytesOf("hello, this is not a group file at all"), false},
        {"empty", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put("bad.grp", c.file);
        int32_t r = 0;
        // The damage line is printed to stdout, so it is captured there and searched for the
        // quoted file name.
        std::string out = captureStdout([&] { r = vfsAddGroupFile("bad.grp"); });
        EXPECT_EQ(r, -1);
        EXPECT_EQ(numGroupFiles, 0);
        EXPECT_EQ(out.find("bad.grp\" is damaged") != std::string::npos, c.logged) << out;
        // Nothing from the refused file may open, and the group count must stay at zero after
        // every case.
        EXPECT_EQ(vfsOpen("a.dat", 0), -1);
    }
    // A refused file leaves the slot free for the next group.
    put("good.grp", one);
    EXPECT_EQ(vfsAddGroupFile("good.grp"), 0);
}

TEST_F(Groups, ANestedGroupMustFitItsEntryNotTheWholeFile)
{
    // The inner group claims more data than its entry holds; the outer file has enough
    // bytes after it (the next member) that only the entry's own length catches it.
    const Bytes inner = grpFile({{"IN.DAT", noiseBytes(100, 1)}});
    // The inner group loses its last 10 bytes but still claims its full member. The 500 bytes of
    // NEXT.DAT behind it would satisfy a check against the outer file's length, so only the
    // entry's own length shows the shortfall.
    put("outer.grp", grpFile({{"INNER.GRP", truncated(inner, inner.size() - 10)}, {"NEXT.DAT", noiseBytes(500, 2)}}));
    ASSERT_EQ(vfsAddGroupFile("outer.grp"), 0);
    int32_t r = 0;
    std::string out = captureStdout([&] { r = vfsAddGroupFile("inner.grp"); });
    EXPECT_EQ(r, -1);
    EXPECT_NE(out.find("\"inner.grp\" is damaged"), std::string::npos);
    // The outer group stays mounted alone; the refused inner one takes no slot.
    EXPECT_EQ(numGroupFiles, 1);
    EXPECT_EQ(vfsOpen("in.dat", 0), -1);
}
