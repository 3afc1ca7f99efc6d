#include <gtest/gtest.h>

#include "bytes.h"
#include "files_fixture.h"
#include "memlimit.h"

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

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

// A directory whose member sizes cannot be laid out is refused, and the refusal says why.
TEST_F(Groups, ARefusedDirectorySaysWhy)
{
    struct Case {
        uint32_t    first, second;
        const char *why;
    };
    const Case cases[] = {
        {0x7FFFFF00u, 0x7FFFFF00u, "its members' sizes add up to more than 2 GiB"},
        {10, 0xFFFFFFFFu, "a member's size is negative"},
    };
    for (const Case &c : cases) {
        Bytes file = grpFile({{"A.DAT", noiseBytes(10, 1)}, {"B.DAT", noiseBytes(20, 2)}});
        for (int i = 0; i < 4; i++) {
            file[grpSizeAt(0) + size_t(i)] = uint8_t(c.first >> (8 * i));
            file[grpSizeAt(1) + size_t(i)] = uint8_t(c.second >> (8 * i));
        }
        put("sizes.grp", file);
        int32_t           r = 0;
        const std::string said = captureLogText([&] { r = vfsAddGroupFile("sizes.grp"); });
        EXPECT_EQ(r, -1) << c.why;
        EXPECT_EQ(std::string(vfsGroupFileRefusal()), std::string("damaged: ") + c.why);
        EXPECT_EQ(said, std::string("Group file \"sizes.grp\" is damaged: ") + c.why + ".\n");
    }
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

// A group file cut short keeps its directory: entries that run past the end of the file read
// short. Such an entry must not stand in for a whole entry of the same name in a group mounted
// before it (nor in its own group), and whoever reads it can learn which group is damaged.
TEST_F(Groups, AnEntryCutShortDoesNotHideAWholeOneOfTheSameName)
{
    put("base.grp", grpFile({{"SOUND.VOC", bytesOf("base sound")}, {"MAP.MAP", bytesOf("base map")}}));
    // In order: a whole override, a name whole here and again later, an entry cut in half,
    // the later one of that name, and an entry wholly past the end that no other group holds.
    const Bytes cutAt = grpFile({{"MAP.MAP", bytesOf("new map")},
                                 {"TWICE.DAT", bytesOf("old twice")},
                                 {"SOUND.VOC", noiseBytes(400, 3)},
                                 {"TWICE.DAT", noiseBytes(300, 4)},
                                 {"ONLY.DAT", noiseBytes(50, 5)}});
    const size_t soundStart = 16 * 6 + 7 + 9;
    put("cut.grp", truncated(cutAt, soundStart + 200));   // SOUND.VOC ends 200 bytes short
    ASSERT_EQ(vfsAddGroupFile("base.grp"), 0);
    std::string said;
    said = captureLogText([&] { EXPECT_EQ(vfsAddGroupFile("cut.grp"), 1); });
    EXPECT_NE(said.find("\"cut.grp\" is damaged: \"SOUND.VOC\" and 2 more run past the end"), std::string::npos) << said;

    struct Case {
        const char *name;
        const char *group;   // the group the handle comes from
        int32_t     length;  // what the directory claims
        bool        damaged;
        const char *text;    // the bytes read, when known
    };
    const Case cases[] = {
        {"map.map", "cut.grp", 7, false, "new map"},           // a whole entry still overrides
        {"sound.voc", "base.grp", 10, false, "base sound"},    // the cut one does not
        {"twice.dat", "cut.grp", 9, false, "old twice"},       // nor over an older one of its own group
        {"only.dat", "cut.grp", 50, true, ""},                 // with no whole one, the cut one opens
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t h = vfsOpen(c.name, 0);
        ASSERT_GE(h, 0);
        ASSERT_NE(vfsGetGroupName(h), nullptr);
        EXPECT_STREQ(vfsGetGroupName(h), c.group);
        EXPECT_EQ(vfsLength(h), c.length);
        char why[200] = "x";
        EXPECT_EQ(vfsDescribeDamage(h, c.name, why, sizeof why), c.damaged ? 1 : 0);
        EXPECT_EQ(std::string(why), c.damaged ? "Group file \"cut.grp\" is damaged: \"" + std::string(c.name) +
                                                    "\" runs past the end of the file."
                                              : "");
        EXPECT_EQ(readText(h), c.text);
        vfsClose(h);
        // The same, by name, after the reader has closed its handle.
        char byName[200] = "x";
        EXPECT_EQ(vfsDescribeDamagedFile(c.name, 0, byName, sizeof byName), c.damaged ? 1 : 0);
        EXPECT_STREQ(byName, why);
    }
    // Only the first group is searched in mode 1, whole or not.
    EXPECT_EQ(openText("sound.voc", 1), "base sound");
    char none[16] = "x";
    EXPECT_EQ(vfsDescribeDamagedFile("absent.dat", 0, none, sizeof none), 0);
    EXPECT_STREQ(none, "");
}

// A group inside a group whose entry claims far more than the outer file holds: the inner
// group's directory count is checked against the bytes that can really be read through the
// outer file, before anything is allocated. A 48-byte GRP (or 286-byte SSI) claiming 2 GiB of
// directory would otherwise allocate 2.5 GiB (or 355 MB) first; under a memory limit that ended
// the program with status 1 and no word of why. Each mount runs in a child process whose
// address space may grow by 256 MiB at most, and must end with the refusal.
using GroupsDeathTest = FilesTest;

TEST_F(GroupsDeathTest, ANestedGroupClaimingMoreThanTheOuterFileHoldsIsRefusedWithoutTheMemory)
{
    Bytes grpHead = bytesOf("Quennadrovix");
    const int32_t grpCount = 134217710;   // 16 (n + 1) bytes of directory: just under the claim
    for (int i = 0; i < 4; i++) grpHead.push_back(uint8_t(uint32_t(grpCount) >> (8 * i)));
    SsiHeader ssiHead;
    Bytes     ssi = ssiFile({}, ssiHead);
    ASSERT_EQ(ssi.size(), 254u);
    const int32_t ssiCount = 17747422;   // 254 + 121 n bytes of directory: just under the claim
    for (int i = 0; i < 4; i++) ssi[4 + size_t(i)] = uint8_t(uint32_t(ssiCount) >> (8 * i));
    struct Case {
        const char *inner;
        Bytes       data;
        size_t      outerSize;
    };
    const Case cases[] = {{"INNER.GRP", grpHead, 48}, {"INNER.SSI", ssi, 286}};
    for (const Case &c : cases) {
        Bytes outer = grpFile({{c.inner, c.data}});
        ASSERT_EQ(outer.size(), c.outerSize) << c.inner;
        for (int i = 0; i < 4; i++) outer[grpSizeAt(0) + size_t(i)] = uint8_t(0x7FFFFF00u >> (8 * i));
        put("nested.grp", outer);
        int32_t r = -2;
        const std::string out = captureLogText([&] { r = vfsAddGroupFile("nested.grp"); });
        ASSERT_EQ(r, 0) << c.inner;
        EXPECT_NE(out.find("runs past the end"), std::string::npos) << out;
        EXPECT_EXIT(
            {
                limitAddressSpaceGrowth(int64_t(256) << 20);
                int32_t           mounted = -2;
                const std::string said = captureLogText([&] { mounted = vfsAddGroupFile(c.inner); });
                fprintf(stderr, "%d %s / %s\n", mounted, vfsGroupFileRefusal(), said.c_str());
                _exit(mounted == -1 ? 0 : 3);
            },
            testing::ExitedWithCode(0),
            "-1 damaged: its directory does not fit the file / Group file \"" + std::string(c.inner) +
                "\" is damaged: its directory does not fit the file.");
        vfsCloseGroupFiles();
    }
}

// The open files run out while the game looks for a group file it only tries (one nobody
// named, and not there, below a folder that is: a name whose first folder is missing is known
// absent without a descriptor): the line says where it was looking, never the name as a file.
TEST_F(GroupsDeathTest, RunningOutWhileLookingForAnAbsentGroupNamesNoFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rlimit r;
            getrlimit(RLIMIT_NOFILE, &r);
            r.rlim_cur = 64;
            if (setrlimit(RLIMIT_NOFILE, &r) != 0 || mkdir("zzsub", 0700) != 0) _exit(2);
            while (dup(0) >= 0) {
            }
            vfsAddGroupFile("zzsub/zzprobe.ev9");
            _exit(0);
        },
        testing::ExitedWithCode(0), "ran out of open files .* when it opened the folders searched for game data: a group file there is not used");
}
