#include <gtest/gtest.h>

#include "bytes.h"
#include "files_fixture.h"

using Groups = FilesTest;

TEST_F(Groups, GrpMembersFollowTheDirectoryWithoutGaps)
{
    const Bytes a = noiseBytes(10, 1), b = noiseBytes(20, 2);
    Bytes file = grpFile({{"A.DAT", a}, {"B.DAT", b}});
    ASSERT_EQ(file.size(), 78u);   // data at 48 and 58, ending at 78
    put("two.grp", file);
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
        ASSERT_EQ(file.size(), ssiDataStart(version, 2) + 54);
        const std::string name = "v" + std::to_string(version) + ".ssi";
        put(name, file);
        ASSERT_EQ(vfsAddGroupFile(name.c_str()), version - 1);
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
    for (int32_t i = 0; i < 8; i++) {
        const std::string name = "g" + std::to_string(i) + ".grp";
        put(name, grpFile({{"N" + std::to_string(i) + ".DAT", bytesOf("x")}}));
        ASSERT_EQ(vfsAddGroupFile(name.c_str()), i);
    }
    put("g8.grp", grpFile({{"N8.DAT", bytesOf("x")}}));
    EXPECT_EQ(vfsAddGroupFile("g8.grp"), -1);
    EXPECT_EQ(vfsAddGroupFile(nullptr), -1);
    put("z.zip", ZipWriter().stored("z.dat", bytesOf("zip")).finish());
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
    EXPECT_EQ(vfsRenameGroupEntry(0, 0, "NEWNAME12345XYZ"), 0);
    EXPECT_EQ(openText("newname12345"), "data");
    EXPECT_EQ(openText("old.dat"), "<none>");
    EXPECT_EQ(vfsRenameGroupEntry(0, 1, "X"), -1);
    EXPECT_EQ(vfsRenameGroupEntry(3, 0, "X"), -1);
}

TEST_F(Groups, ANestedGroupReadsOnlyWithinItsEntry)
{
    // The inner group claims more data than its entry holds; the outer file has enough
    // bytes after it (the next member) that only the entry's own length stops the read.
    const Bytes data = noiseBytes(100, 1);
    const Bytes inner = grpFile({{"IN.DAT", data}});
    put("outer.grp", grpFile({{"INNER.GRP", truncated(inner, inner.size() - 10)}, {"NEXT.DAT", noiseBytes(500, 2)}}));
    ASSERT_EQ(vfsAddGroupFile("outer.grp"), 0);
    int32_t r = -1;
    std::string out = captureLogText([&] { r = vfsAddGroupFile("inner.grp"); });
    EXPECT_EQ(r, 1);
    EXPECT_NE(out.find("\"inner.grp\" is damaged: \"IN.DAT\" runs past the end"), std::string::npos) << out;
    const int32_t h = vfsOpen("in.dat", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(vfsLength(h), 100);
    EXPECT_EQ(readAll(h, 7), truncated(data, 90));
    EXPECT_EQ(vfsSeek(h, 85, SEEK_SET), 85);
    Bytes buf(50);
    EXPECT_EQ(vfsRead(h, buf.data(), 50), 5);
    vfsClose(h);
}
