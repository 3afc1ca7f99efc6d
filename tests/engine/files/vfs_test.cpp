/*
 * Exercises the file layer's public calls through the FilesTest fixture: each test writes files
 * under the fixture's folder with put, then checks what opens, on which handle, and what is
 * logged. Handles are handed out downward from 63 and freed by vfsClose, or by vfsCloseGroupFiles
 * for group members. A lookup combines the current folder, search folders (newest first), group
 * files (where later groups win) and zips, and the mode given to vfsOpen picks among them. The
 * game's own names are made canonical and cannot climb out of the search folders. Names the user
 * typed go through vfsOpenUserName, and vfsDescribeUnopened says why such a name gave no file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "filetraps.h"
#include "files_fixture.h"

using Vfs = FilesTest;

TEST_F(Vfs, HandlesComeFromTheTopAndANullNameTakesNone)
{
    put("a.dat", "x");
    // A null name fails before any slot is taken, so the first real open below still receives the
    // top handle, 63.
    EXPECT_EQ(vfsOpen(nullptr, 0), -1);
    EXPECT_EQ(vfsOpen("a.dat", 0), 63);
    EXPECT_EQ(vfsOpen("a.dat", 0), 62);
    // A lookup that finds nothing also leaves the next slot free, which is why the following open
    // gets 61 rather than 60.
    EXPECT_EQ(vfsOpen("missing.dat", 0), -1);
    EXPECT_EQ(vfsOpen("a.dat", 0), 61);
}

TEST_F(Vfs, RunningOutOfHandlesFailsTheOpenAndLogs)
{
    put("a.dat", "x");
    // ASSERT rather than EXPECT stops the test at the first failed open, since every later
    // expectation assumes all slots are held.
    for (int32_t i = 0; i < VFS_MAXOPENFILES; i++) ASSERT_GE(vfsOpen("a.dat", 0), 0);
    int32_t h = 0;
    // captureLogText runs the lambda and returns what it logged, so the refusal message can be
    // checked alongside the return value.
    std::string out = captureLogText([&] { h = vfsOpen("a.dat", 0); });
    EXPECT_EQ(h, -1);
    EXPECT_NE(out.find("TOO MANY FILES OPEN IN FILE GROUPING SYSTEM!"), std::string::npos);
    // With every slot taken, freeing handle 40 leaves exactly one free slot, so the next open must
    // reuse 40 and not search upward or downward.
    vfsClose(40);
    EXPECT_EQ(vfsOpen("a.dat", 0), 40);
}

// One name on disk (in a search folder) and in two groups; a second name only in the second.
class SearchOrder : public FilesTest {
protected:
    // vfsAddGroupFile returns the index the group was given, so the ASSERTs also pin one.grp at 0
    // and two.grp at 1, which the mode-1 case relies on.
    void SetUp() override
    {
        FilesTest::SetUp();
        put("data/same.dat", "disk");
        put("one.grp", grpFile({{"SAME.DAT", bytesOf("group one")}}));
        put("two.grp", grpFile({{"SAME.DAT", bytesOf("group two")}, {"ONLY2.DAT", bytesOf("only two")}}));
        // The second argument is the tag later passed to vfsRemoveSearchPathsByUser, which removes
        // every folder added under it at once.
        ASSERT_EQ(vfsAddSearchPath("data", 1), 0);
        ASSERT_EQ(vfsAddGroupFile("one.grp"), 0);
        ASSERT_EQ(vfsAddGroupFile("two.grp"), 1);
    }
};

TEST_F(SearchOrder, EachSearchModeLooksWhereItShould)
{
    struct Case { const char *name; int32_t mode; const char *want; };
    const Case cases[] = {
        {"same.dat", 0, "disk"},          // disk first
        {"same.dat", 2, "group two"},     // any other mode skips the disk; last group wins
        {"same.dat", 0x102, "group two"}, // the mode is taken as a byte
        {"same.dat", 1, "group one"},     // only the first group
        {"only2.dat", 1, "<none>"},
        {"only2.dat", 0, "only two"},
        {"only2.dat", 7, "only two"},
    };
    // The name and mode are streamed into the failure so that one failing row can be told apart
    // from the others.
    for (const Case &c : cases) EXPECT_EQ(openText(c.name, c.mode), c.want) << c.name << " mode " << c.mode;
}

TEST_F(SearchOrder, TheGroupAddedLastWins)
{
    // With the disk folder gone, mode 0 falls through to the groups, where the group added last
    // answers first.
    vfsRemoveSearchPath("data");
    EXPECT_EQ(openText("same.dat"), "group two");
    int32_t h = vfsOpen("same.dat", 0);
    ASSERT_GE(h, 0);
    // vfsGetGroupName reports the group a handle reads from, which shows the lookup stopped at
    // two.grp and did not go on to one.grp.
    EXPECT_STREQ(vfsGetGroupName(h), "two.grp");
    vfsClose(h);
}

// Mode 2 is used throughout so only groups are searched. Matching folds case, treats both slashes
// alike, ignores leading separators and compares whole names only: an 11-character name does not
// match the 12-character entry, and neither does a 13-character one.
TEST_F(Vfs, GroupNamesFoldCaseSeparatorsAndStopAtTwelve)
{
    put("a.grp", grpFile({{"TILES000.ART", bytesOf("tiles")},
                          {"SUB\\NAME.DAT", bytesOf("sub")},
                          {"ABCDEFGHIJKL", bytesOf("twelve")}}));
    ASSERT_EQ(vfsAddGroupFile("a.grp"), 0);
    struct Case { const char *name; const char *want; };
    const Case cases[] = {
        {"tiles000.art", "tiles"},     {"TiLeS000.aRt", "tiles"},     {"/TILES000.ART", "tiles"},
        {"\\\\tiles000.art", "tiles"}, {"sub/name.dat", "sub"},       {"sub\\name.dat", "sub"},
        {"abcdefghijkl", "twelve"},    {"ABCDEFGHIJKLM", "<none>"},   {"ABCDEFGHIJK", "<none>"},
        {"tiles000.ar", "<none>"},     {"tiles000.art2", "<none>"},
    };
    for (const Case &c : cases) EXPECT_EQ(openText(c.name, 2), c.want) << c.name;
}

// For "Maps/E1.MAP", the name as given matches neither tree; the lower-case try then finds
// lower/maps/e1.map and the upper-case try finds upper/MAPS/E1.MAP, so which file wins shows which
// folder was searched first.
TEST_F(Vfs, DiskNamesAreTriedAsGivenThenLowerThenUpperCase)
{
    put("lower/maps/e1.map", "lower");
    put("upper/MAPS/E1.MAP", "upper");
    ASSERT_EQ(vfsAddSearchPath("upper", 1), 0);
    EXPECT_EQ(openText("Maps/E1.MAP"), "upper");
    ASSERT_EQ(vfsAddSearchPath("lower", 1), 0);   // newest folder first
    EXPECT_EQ(openText("Maps/E1.MAP"), "lower");
    put("Maps/E1.MAP", "current");                // ./ before every search folder
    EXPECT_EQ(openText("Maps/E1.MAP"), "current");
    // Leading slashes are stripped, and "." and ".." resolved, before the lookup, so this becomes
    // lower/maps/e1.map below the current folder rather than an absolute path.
    EXPECT_EQ(openText("//lower/./maps/../maps/e1.map"), "lower");
}

TEST_F(Vfs, NamesNeverClimbOutOfTheSearchFolders)
{
    put("secret.txt", "secret");
    put("data/readme.txt", "readme");
    ASSERT_EQ(vfsAddSearchPath(full("data").c_str(), 1), 0);
    // Once the current folder is the search folder, any file one level up lies outside every place
    // a lookup may reach.
    ASSERT_EQ(chdir(full("data").c_str()), 0);
    EXPECT_EQ(openText("../secret.txt"), "<none>");
    // A climb above the top is held at the top instead of refused, so "../../readme.txt" becomes
    // "readme.txt", which exists in data.
    EXPECT_EQ(openText("../../readme.txt"), "readme");
    char *path = nullptr;
    // A refused name leaves the output pointer null, so the caller has nothing to free.
    EXPECT_EQ(vfsFindFromPath("../secret.txt", &path), -1);
    EXPECT_EQ(path, nullptr);
    // Too many parts to make canonical: refused rather than passed on with its ".." parts.
    std::string deep66, deep68, climb;
    for (int i = 0; i < 66; i++) deep66 += "a/";
    deep68 = deep66 + "a/a/";
    for (int i = 0; i < 69; i++) climb += "../";
    put("data/" + deep66 + "x.txt", "deep");
    put("data/" + deep68 + "y.txt", "deeper");
    // 66 folder parts plus the file name are still made canonical and found.
    EXPECT_EQ(openText(deep66 + "x.txt"), "deep");
    // 68 folders plus 69 ".." parts climb one level above the start once resolved, yet the name is
    // refused for its length before any resolving happens.
    EXPECT_EQ(openText(deep68 + climb + "secret.txt"), "<none>");
    pathSearchMode = 1;   // the shell's own paths go through as given
    EXPECT_EQ(openText("../secret.txt"), "secret");
}

TEST_F(Vfs, SearchPathsAreCheckedNormalisedAndRemoved)
{
    put("file.txt", "x");
    put("data/a.txt", "a");
    put("more/b.txt", "b");
    EXPECT_EQ(vfsAddSearchPath("nowhere", 1), -2);
    EXPECT_EQ(vfsAddSearchPath("file.txt", 1), -1);
    // The backslash becomes a slash and a trailing slash is added; the log shows this stored form.
    std::string out = captureLogText([] { EXPECT_EQ(vfsAddSearchPath("data\\", 1), 0); });
    EXPECT_EQ(out, "Using data/ for game data\n");
    ASSERT_EQ(vfsAddSearchPath("./more/./", 2), 0);
    // Passing 1 restarts the walk at the newest folder, and 0 continues from the last one
    // returned, with null marking the end.
    EXPECT_STREQ(vfsNextSearchPath(1), "more/");
    EXPECT_STREQ(vfsNextSearchPath(0), "data/");
    EXPECT_EQ(vfsNextSearchPath(0), nullptr);
    EXPECT_EQ(openText("a.txt"), "a");

    vfsRemoveSearchPath("data");
    EXPECT_EQ(openText("a.txt"), "<none>");
    EXPECT_EQ(openText("b.txt"), "b");
    // Only "more" was added under tag 2, so this clears it; "data" was already removed by name.
    vfsRemoveSearchPathsByUser(2);
    EXPECT_EQ(openText("b.txt"), "<none>");
    EXPECT_EQ(vfsNextSearchPath(1), nullptr);
}

// A folder named from below ("../data") is the folder that was checked: the climb is kept by
// making the folder absolute, where making it canonical alone would drop it and keep "data/".
// A folder that climbs and comes back down ("sub/../data") stays as it was made canonical.
TEST_F(Vfs, AFolderAboveTheCurrentOneIsTheOneSearched)
{
    put("data/above.txt", "above");
    put("work/data/below.txt", "below");
    put("work/sub/x.txt", "x");
    put("data/inner/x.txt", "x");
    // A step back through a symbolic link leads where the link points, not to the link's folder.
    ASSERT_EQ(symlink(full("data/inner").c_str(), full("work/link").c_str()), 0);
    ASSERT_EQ(chdir("work"), 0);
    // realpath resolves links and "..", and a slash is appended to match the stored form; a name
    // that fails to resolve gives an empty string, which no stored folder equals.
    auto realFolder = [&](const char *name) {
        char *real = realpath(full(name).c_str(), nullptr);
        std::string text = real ? std::string(real) + "/" : "";
        free(real);
        return text;
    };
    const std::string above = realFolder("data"), below = realFolder("work/data");
    struct Case {
        const char *folder, *stored, *found, *notFound;
    };
    const Case cases[] = {
        {"../data", above.c_str(), "above.txt", "below.txt"},
        {"../work/../data/", above.c_str(), "above.txt", "below.txt"},
        {"sub/../data", below.c_str(), "below.txt", "above.txt"},
        {"link/..", above.c_str(), "above.txt", "below.txt"},
        {"link/../../work/data", below.c_str(), "below.txt", "above.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string said = captureLogText([&] { EXPECT_EQ(vfsAddSearchPath(c.folder, 1), 0); });
        EXPECT_EQ(said, "Using " + std::string(c.stored) + " for game data\n");
        EXPECT_STREQ(vfsNextSearchPath(1), c.stored);
        // Each row's found file holds the text named by its file name, so the expected content can
        // be derived from which file it is.
        EXPECT_EQ(openText(c.found), c.found == std::string("above.txt") ? "above" : "below");
        EXPECT_EQ(openText(c.notFound), "<none>");
        // Removal takes the name the folder was added by, even though it was stored in a different
        // form.
        vfsRemoveSearchPath(c.folder);
        EXPECT_EQ(vfsNextSearchPath(1), nullptr) << "removed by the name it was added by";
    }
    ASSERT_EQ(chdir(".."), 0);
}

// A search folder is the folder that was judged when it was added, looked into through what
// was opened then: after its name is given to another folder (the folder moved away, another
// made in its place), every lookup still finds the files of the folder added, below it too,
// and none of the new one's, whether it was added by a relative or an absolute name.
TEST_F(Vfs, ASearchFolderIsTheFolderAddedWhateverItsNameLeadsToLater)
{
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "added by its absolute name" : "added by a relative name");
        const std::string folder = absolute ? "abs" : "rel";
        put(folder + "/a.txt", "the folder added");
        put(folder + "/sub/b.txt", "below the folder added");
        ASSERT_EQ(vfsAddSearchPath((absolute ? full(folder) : folder).c_str(), 1), 0);
        EXPECT_EQ(openText("a.txt"), "the folder added");
        // The folder is renamed away and a new folder is made under the old name, so a lookup that
        // went back through the name would now find the new files.
        ASSERT_EQ(rename(full(folder).c_str(), full(folder + ".moved").c_str()), 0);
        put(folder + "/a.txt", "in its place");
        put(folder + "/sub/b.txt", "below the one in its place");
        put(folder + "/c.txt", "only in the one in its place");
        // Looked up twice, so that a second pass, after whatever the first may have cached, still
        // resolves to the folder added.
        for (int32_t again = 0; again < 2; again++) {
            EXPECT_EQ(openText("a.txt"), "the folder added");
            // The upper-case retry for a name must also go through the folder added, not through
            // its name.
            EXPECT_EQ(openText("A.TXT"), "the folder added");
            EXPECT_EQ(openText("sub/b.txt"), "below the folder added");
            EXPECT_EQ(openText("c.txt"), "<none>");
        }
        // Each pass uses its own folder name, so clearing tag 1 is enough to leave nothing of the
        // first pass in the second.
        vfsRemoveSearchPathsByUser(1);
    }
}

TEST_F(Vfs, GameDirIsTriedFirstUnlessItIsRoot)
{
    put("mods/x/pal.dat", "mod");
    put("pal.dat", "base");
    put("only.dat", "base only");
    auto openInGameDir = [](const char *name) {
        int32_t h = vfsOpenInGameDir(name, 0);
        std::string t = h >= 0 ? readText(h) : "<none>";
        vfsClose(h);
        return t;
    };
    // Before gameModDir is set, the name is found in the current folder.
    EXPECT_EQ(openInGameDir("pal.dat"), "base");
    gameModDir = "mods/x";
    EXPECT_EQ(openInGameDir("pal.dat"), "mod");
    // A name missing from the mod folder falls back to the ordinary search, so the base file still
    // opens.
    EXPECT_EQ(openInGameDir("only.dat"), "base only");
}

TEST_F(Vfs, NestedGroupReadsThroughTwoLevelsWithHandlesInTurn)
{
    const Bytes a = noiseBytes(5000, 1), b = noiseBytes(7000, 2);
    const Bytes inner = grpFile({{"A.DAT", a}, {"B.DAT", b}});
    put("outer.grp", grpFile({{"FIRST.DAT", noiseBytes(333, 3)}, {"INNER.GRP", inner}, {"LAST.DAT", bytesOf("end")}}));
    ASSERT_EQ(vfsAddGroupFile("outer.grp"), 0);
    // inner.grp is found as a member of outer.grp and mounted from there, taking index 1.
    ASSERT_EQ(vfsAddGroupFile("inner.grp"), 1);

    const int32_t ha = vfsOpen("a.dat", 0), hb = vfsOpen("b.dat", 0);
    ASSERT_GE(ha, 0);
    ASSERT_GE(hb, 0);
    EXPECT_EQ(vfsLength(ha), 5000);
    EXPECT_EQ(vfsLength(hb), 7000);
    EXPECT_STREQ(vfsGetGroupName(ha), "inner.grp");
    Bytes ra, rb;
    uint8_t buf[128];
    // The loop ends when ha runs dry: 5000 bytes take 39 full reads of 128 plus one of 8, so hb
    // has been read 40 times at 113, giving 4520 bytes, and readAll takes the remaining 2480.
    for (int32_t n; (n = vfsRead(ha, buf, sizeof buf)) > 0;) {
        ra.insert(ra.end(), buf, buf + n);
        int32_t m = vfsRead(hb, buf, 113);
        ASSERT_GE(m, 0);
        rb.insert(rb.end(), buf, buf + m);
    }
    Bytes rest = readAll(hb);
    rb.insert(rb.end(), rest.begin(), rest.end());
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);
    // LAST.DAT follows the nested group inside outer.grp, so reading it checks that the outer
    // offsets still line up past that member.
    EXPECT_EQ(openText("last.dat"), "end");
}

TEST_F(Vfs, GroupMemberSeeksAndReadsStayInsideTheMember)
{
    put("a.grp", grpFile({{"BEFORE.DAT", bytesOf("BEFORE")}, {"M.DAT", bytesOf("0123456789")}, {"AFTER.DAT", bytesOf("AFTER")}}));
    ASSERT_EQ(vfsAddGroupFile("a.grp"), 0);
    const int32_t h = vfsOpen("m.dat", 0);
    ASSERT_GE(h, 0);
    char buf[32] = {};
    // The position counts from the member's own start: 10 bytes minus 4 gives 6.
    EXPECT_EQ(vfsSeek(h, -4, SEEK_END), 6);
    EXPECT_EQ(vfsRead(h, buf, 32), 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(vfsRead(h, buf, 32), 0);
    EXPECT_EQ(vfsSeek(h, 3, 7), 10);           // unknown whence: unchanged
    // After reading to the end the position is 10, and 10 minus 13 gives -3, which is kept as it
    // is.
    EXPECT_EQ(vfsSeek(h, -13, SEEK_CUR), -3);  // not clamped...
    EXPECT_EQ(vfsRead(h, buf, 32), 0);         // ...but nothing before the member is read
    // Past the end, the read returns 0 instead of running into the bytes of AFTER.DAT.
    EXPECT_EQ(vfsSeek(h, 20, SEEK_SET), 20);
    EXPECT_EQ(vfsRead(h, buf, 32), 0);
    EXPECT_EQ(vfsSeek(h, 2, SEEK_SET), 2);
    EXPECT_EQ(vfsTell(h), 2);
    EXPECT_EQ(vfsRead(h, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "234");
}

TEST_F(Vfs, ClosingTheGroupsFreesTheirHandles)
{
    put("a.grp", grpFile({{"M.DAT", bytesOf("member")}}));
    put("disk.dat", "disk");
    ASSERT_EQ(vfsAddGroupFile("a.grp"), 0);
    const int32_t hd = vfsOpen("disk.dat", 0), hm = vfsOpen("m.dat", 0);
    ASSERT_EQ(hd, 63);
    ASSERT_EQ(hm, 62);
    vfsCloseGroupFiles();
    EXPECT_EQ(numGroupFiles, 0);
    char buf[8];
    // After the groups close, the member handle reads nothing and both tell and seek report -1,
    // while the disk handle still reads.
    EXPECT_EQ(vfsRead(hm, buf, 8), 0);
    EXPECT_EQ(vfsTell(hm), -1);
    EXPECT_EQ(vfsSeek(hm, 0, SEEK_SET), -1);
    EXPECT_EQ(vfsGetGroupName(hm), nullptr);
    EXPECT_EQ(readText(hd), "disk");
    // 63 is still held by the disk handle, so the highest free slot is 62, the one the member
    // held.
    EXPECT_EQ(vfsOpen("disk.dat", 0), 62);      // the member's slot is free again
    EXPECT_EQ(vfsOpen("m.dat", 0), -1);
}

TEST_F(Vfs, ZipMemberHandlesKeepTheirOwnPositions)
{
    const Bytes a = textBytes(150000, 1), b = noiseBytes(140000, 2);
    put("pack.zip", ZipWriter().deflated("dir/a.txt", a).deflated("B.BIN", b).stored("c.txt", bytesOf("plain")).finish());
    const int32_t before = numGroupFiles;
    // A zip answers 8, not a group index, and numGroupFiles stays as it was, so zips are counted
    // apart from the group list.
    EXPECT_EQ(vfsAddGroupFile("pack.zip"), 8);
    EXPECT_EQ(numGroupFiles, before);

    const int32_t ha = vfsOpen("dir/a.txt", 0), hb = vfsOpen("b.bin", 0), hc = vfsOpen("C.TXT", 0);
    ASSERT_GE(ha, 0);
    ASSERT_GE(hb, 0);
    ASSERT_GE(hc, 0);
    EXPECT_TRUE(vfsIsZipHandle(ha));
    EXPECT_EQ(vfsGetGroupName(ha), nullptr);
    EXPECT_EQ(vfsLength(ha), 150000);
    EXPECT_EQ(vfsLength(hb), 140000);
    EXPECT_EQ(readText(hc), "plain");
    vfsClose(hc);

    Bytes ra, rb;
    std::vector<uint8_t> buf(20000);
    // Reads of 7001 and 13003 bytes alternate, so the two deflated members' positions must stay
    // separate. a needs 22 reads and b needs 11, so b returns 0 while a goes on.
    while (ra.size() < a.size() || rb.size() < b.size()) {
        int32_t n = vfsRead(ha, buf.data(), 7001);
        ASSERT_GE(n, 0);
        ra.insert(ra.end(), buf.begin(), buf.begin() + n);
        int32_t m = vfsRead(hb, buf.data(), 13003);
        ASSERT_GE(m, 0);
        rb.insert(rb.end(), buf.begin(), buf.begin() + m);
        // Without this check, two readers that both stopped early would loop forever.
        ASSERT_TRUE(n > 0 || m > 0);
    }
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);

    // Closing the handle that owns the reader leaves the other where it was.
    EXPECT_EQ(vfsSeek(hb, 2000, SEEK_SET), 2000);
    EXPECT_EQ(vfsSeek(ha, 1000, SEEK_SET), 1000);
    vfsClose(ha);
    EXPECT_EQ(vfsTell(hb), 2000);
    ASSERT_EQ(vfsRead(hb, buf.data(), 10), 10);
    // The bytes read after the close are compared with b at offset 2000, so both the position and
    // the stream are checked, not just the count.
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 10, b.begin() + 2000));
}

// The search hands back the file it opened, for the caller to read through: never a path to
// open again. The lower-case try finds the file; a pipe of the user's ends the search with why
// and where; nothing there is just that.
TEST_F(Vfs, TheSearchHandsBackTheFileItOpened)
{
    put("data/log.txt", "one\n");
    ASSERT_EQ(mkfifo(full("data/pipe.txt").c_str(), 0600), 0);
    ASSERT_EQ(vfsAddSearchPath("data", 1), 0);
    char       *path   = nullptr;
    struct stat st     {};
    int32_t     passed = 1;
    // On failure passed is set to 0 as well, even though the caller set it to 1.
    EXPECT_EQ(vfsFindOpen("missing.txt", &path, &st, &passed), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(passed, 0);

    const int fd = vfsFindOpen("LOG.TXT", &path, &st, &passed);
    ASSERT_GE(fd, 0);
    ASSERT_NE(path, nullptr);
    // The returned path is relative and reflects the lower-case name that matched; the caller owns
    // it and frees it.
    EXPECT_STREQ(path, "data/log.txt");
    free(path);
    EXPECT_EQ(st.st_size, 4);
    char buf[16] = {};
    EXPECT_EQ(read(fd, buf, sizeof buf - 1), 4);
    EXPECT_STREQ(buf, "one\n");
    close(fd);

    // A pipe is opened by nobody: -1 with EINVAL. The path is still returned, so the caller must
    // free it even on failure.
    EXPECT_EQ(vfsFindOpen("pipe.txt", &path, &st, &passed), -1);
    EXPECT_EQ(errno, EINVAL);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "data/pipe.txt");
    free(path);
    // vfsFindFromPath only locates a name, so the pipe counts as found.
    EXPECT_EQ(vfsFindFromPath("pipe.txt", &path), 0);   // there, though not to be read
    free(path);
}

// A name the user typed: a path that names a file outright opens as given, any other name
// through the search; when neither gives a file, what is wrong with the place looked at.
TEST_F(Vfs, UserNamesOpenAsGivenAndSayWhyTheyGaveNoFile)
{
    put("data/found.def", "in the search folder");
    put("data/locked.def", "nobody may read this");
    put("here.def", "outright");
    ASSERT_EQ(chmod(full("data/locked.def").c_str(), 0), 0);
    ASSERT_EQ(mkdir(full("folder.def").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(full("pipe.def").c_str(), 0644), 0);
    // Each link points at the other, so following either fails with ELOOP.
    ASSERT_EQ(symlink("loop.b", full("loop.a").c_str()), 0);
    ASSERT_EQ(symlink("loop.a", full("loop.b").c_str()), 0);
    ASSERT_EQ(symlink("gone.def", full("dangling.def").c_str()), 0);
    ASSERT_EQ(vfsAddSearchPath("data", 1), 0);
    char *cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    const std::string here = cwd;
    free(cwd);

    EXPECT_EQ(readText(vfsOpenUserName("found.def")), "in the search folder");
    const int32_t outright = vfsOpenUserName((here + "/here.def").c_str());
    EXPECT_EQ(readText(outright), "outright");
    // 0 for a plain file and 1 for a folder; an invalid handle such as -1 gives 0.
    EXPECT_EQ(vfsIsFolderHandle(outright), 0);
    // A name with a folder part, typed by the user, is resolved from the current folder, so ".."
    // may leave data here.
    EXPECT_EQ(readText(vfsOpenUserName("data/../here.def")), "outright");   // from the current folder
    EXPECT_EQ(openText(here + "/here.def"), "<none>") << "the game's own names stay inside";
    const int32_t folder = vfsOpenUserName("folder.def");
    ASSERT_GE(folder, 0) << "a folder opens; its readers tell it apart";
    EXPECT_EQ(vfsIsFolderHandle(folder), 1);
    vfsClose(folder);
    EXPECT_EQ(vfsIsFolderHandle(-1), 0);

    struct Case {
        std::string name, why;
    };
    const std::string loops = strerror(ELOOP);
    const Case cases[] = {
        {"missing.def", "was not found"},
        {"dangling.def", "was not found"},
        {here + "/missing.def", "was not found"},
        {"locked.def", "cannot be read: " + std::string(strerror(EACCES)) + " (" + here + "/data/locked.def)"},
        {"loop.a", "cannot be read: " + loops + " (" + here + "/loop.a)"},
        {here + "/loop.a", "cannot be read: " + loops},
        {"pipe.def", "is not a regular file: it is a pipe (" + here + "/pipe.def)"},
        {"folder.def", "is not a regular file: it is a folder (" + here + "/folder.def)"},
        {"/dev/null", "is not a regular file: it is a device"},
        {"data/../pipe.def", "is not a regular file: it is a pipe (" + here + "/data/../pipe.def)"},
    };
    OrdinaryUser user(dir_.path());
    for (const Case &c : cases) {
        char why[600];
        // Names given relative to a folder have the place looked at appended in parentheses;
        // absolute names, and /dev/null, do not.
        vfsDescribeUnopened(c.name.c_str(), why, sizeof why);
        EXPECT_EQ(why, c.why) << c.name;
        const int32_t h = vfsOpenUserName(c.name.c_str());
        // A folder handle is allowed back, since its readers tell it apart; only a file handle
        // counts as a failure.
        EXPECT_FALSE(h >= 0 && !vfsIsFolderHandle(h)) << c.name << " opened as a file";
        vfsClose(h);
    }
}

// Below a search folder everyone may write, another user's folder is not entered and their file
// is not read (each said once); a search folder of theirs is searched as chosen. What a name the
// user typed then gave is described with the refusal's reason.
TEST_F(Vfs, AnotherUsersFolderBelowASharedSearchFolderIsPassedOverAndDescribed)
{
    // chown to another user's id needs the superuser, so the test cannot run for anyone else.
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make folders of other users";
    for (const char *folder : {"shared", "shared/sub", "shared/theirs"}) ASSERT_EQ(mkdir(full(folder).c_str(), 0755), 0);
    put("shared/sub/a.def", "below their folder");
    put("shared/other.def", "their file");
    put("shared/theirs/b.def", "in their search folder");
    for (const char *name : {"shared/sub", "shared/sub/a.def", "shared/other.def", "shared/theirs", "shared/theirs/b.def"})
        ASSERT_EQ(chown(full(name).c_str(), 1001, 1001), 0);
    // 01777 lets everyone write to shared while the sticky bit stays set.
    ASSERT_EQ(chmod(full("shared").c_str(), 01777), 0);
    ASSERT_EQ(vfsAddSearchPath(full("shared").c_str(), 1), 0);
    ASSERT_EQ(vfsAddSearchPath(full("shared/theirs").c_str(), 1), 0);
    const std::string shared = full("shared");
    const std::string err    = captureStderr([&] {
        EXPECT_EQ(openText("sub/a.def"), "<none>");
        // The upper-case retry reaches the same refused file, and the captured text below shows it
        // adds no second message.
        EXPECT_EQ(openText("SUB/A.DEF"), "<none>");
        EXPECT_EQ(openText("shared/sub/a.def"), "<none>") << "a relative name is judged below the current folder";
        EXPECT_EQ(openText("other.def"), "<none>");
        // theirs was added as a search folder itself, so its owner's files are read even though it
        // sits inside shared.
        EXPECT_EQ(openText("b.def"), "in their search folder");
        EXPECT_EQ(readText(vfsOpenUserName(full("shared/sub/a.def").c_str())), "below their folder")
            << "a path the user gave is read as given";
    });
    // Exactly one message for each refused name, over the two spellings tried, with the advice on
    // how to use the files.
    EXPECT_EQ(err, shared + "/sub/a.def is not read: the folder " + shared + "/sub on its way is user 1001's, in " +
                       shared + ", a folder everyone may write, where anyone could have put it, so nothing in it is "
                       "read. To use what it holds, copy that folder into a folder of your own and start the game "
                       "there.\n" +
                       shared + "/other.def is not read: it is user 1001's file in " + shared +
                       ", a folder everyone may write, where anyone could have put it. To use it, copy it into a "
                       "folder of your own and start the game there.\n");
    struct Case {
        const char *name;
        std::string why;
    };
    // The described forms put the path in parentheses and leave out the advice sentence that the
    // stderr messages carry.
    const Case kCases[] = {
        {"sub/a.def", "is not read (" + shared + "/sub/a.def): the folder " + shared + "/sub on its way is user 1001's, in " +
                          shared + ", a folder everyone may write, where anyone could have put it, so nothing in it is read"},
        {"other.def", "is not read (" + shared + "/other.def): it is user 1001's file in " + shared +
                          ", a folder everyone may write, where anyone could have put it"},
    };
    for (const Case &c : kCases) {
        char why[600];
        vfsDescribeUnopened(c.name, why, sizeof why);
        EXPECT_EQ(why, c.why) << c.name;
    }
}
