/*
 * Tests how listings merge names from disk search folders, ZIP containers and group files, and how
 * the reader reports entries it will not use. Each test creates files and containers through the
 * fixture, mounts search paths and containers, then lists with vfsListPath or fileListFill and
 * compares (name, source) pairs. A listing is a doubly linked list that the caller frees. Where a
 * name is in several places, the entry with the lowest source wins and keeps that place's
 * spelling. Pipes and other users' entries in folders everyone may write are left out, and a few
 * are named before the rest are counted in one line.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "filelist.h"
#include "files_fixture.h"
#include "filetraps.h"

using FileLists = FilesTest;
using Listed = std::vector<std::pair<std::string, int32_t>>;

// Turns a listing into (name, source) pairs, checks that each prev link points back, then frees
// the list with vfsListFree, so a listing can be passed straight in and must not be touched
// afterwards.
static Listed entries(FileListEntry *list)
{
    Listed out;
    for (FileListEntry *e = list; e; e = e->next) {
        out.emplace_back(e->name, e->source);
        if (e->next) {
            EXPECT_EQ(e->next->prev, e);
        }
    }
    vfsListFree(list);
    return out;
}

// Searches again from p + 1, so overlapping matches are counted too; with "\n" it counts the lines
// of a log.
static size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// Short names for the sources that container entries report, so expected listings stay readable.
static constexpr int32_t ZIPSRC = FILELIST_SOURCE_ZIP, GRPSRC = FILELIST_SOURCE_GROUP;

TEST_F(FileLists, SourcesMergeAndTheLowestWins)
{
    put("same.dat", "cwd");
    put("data/same.dat", "data");
    put("data/both.dat", "data");
    put("data/sp.dat", "data");
    put("more/both.dat", "more");
    put("data/skip.txt", "not matched");
    put("pack.zip", ZipWriter().stored("tiles000.dat", bytesOf("z")).stored("sp.dat", bytesOf("z")).stored("zip.dat", bytesOf("z")).finish());
    put("a.grp", grpFile({{"SAME.DAT", bytesOf("g")}, {"TILES000.DAT", bytesOf("g")}, {"GRP.DAT", bytesOf("g")}}));
    put("b.grp", grpFile({{"GRP.DAT", bytesOf("g")}}));
    ASSERT_EQ(vfsAddSearchPath("data", 1), 0);
    ASSERT_EQ(vfsAddSearchPath("more", 1), 0);   // newest: source 2
    ASSERT_EQ(vfsAddGroupFile("pack.zip"), 8);
    ASSERT_EQ(vfsAddGroupFile("a.grp"), 0);
    ASSERT_EQ(vfsAddGroupFile("b.grp"), 1);

    // Lowest source wins: same.dat is in the current folder (1), in data and in a.grp, and comes
    // out as 1 with the disk's lowercase spelling. both.dat comes from "more" (2) rather than
    // data. sp.dat comes from data (3) rather than the zip. skip.txt fails the pattern.
    EXPECT_EQ(entries(vfsListPath("", "*.dat", FILELIST_FILE)),
              (Listed{{"both.dat", 2}, {"GRP.DAT", GRPSRC}, {"same.dat", 1}, {"sp.dat", 3},
                      {"tiles000.dat", ZIPSRC}, {"zip.dat", ZIPSRC}}));
    // "." lists the top as "" does, and FILELIST_NODISK drops every disk entry, so SAME.DAT now
    // comes from a.grp in its own case and sp.dat from the zip.
    EXPECT_EQ(entries(vfsListPath(".", "*.dat", FILELIST_FILE | FILELIST_NODISK)),
              (Listed{{"GRP.DAT", GRPSRC}, {"SAME.DAT", GRPSRC}, {"sp.dat", ZIPSRC}, {"tiles000.dat", ZIPSRC},
                      {"zip.dat", ZIPSRC}}));
    // FILELIST_NOZIPDISK leaves only group entries, so TILES000.DAT now appears in the group's
    // uppercase spelling instead of the zip's.
    EXPECT_EQ(entries(vfsListPath("/", "*.dat", FILELIST_FILE | FILELIST_NOZIPDISK)),
              (Listed{{"GRP.DAT", GRPSRC}, {"SAME.DAT", GRPSRC}, {"TILES000.DAT", GRPSRC}}));
}

TEST_F(FileLists, FoldersOfASubFolderStartWithTheParent)
{
    for (const char *d : {"sub", "sub/dir", "sub/dir/Beta", "sub/dir/alpha", "sub/dir/Gamma"})
        ASSERT_EQ(mkdir(full(d).c_str(), 0700), 0);
    put("sub/dir/file.txt", "f");
    put("pack.zip", ZipWriter()
                        .folder("sub/dir/delta")
                        .stored("SUB/DIR/zz.txt", bytesOf("z"))
                        .stored("sub/dir/deeper/x.txt", bytesOf("x"))
                        .stored("sub/dirt.txt", bytesOf("x"))
                        .finish());
    put("a.grp", grpFile({{"FILE2.TXT", bytesOf("g")}}));
    ASSERT_EQ(vfsAddGroupFile("pack.zip"), 8);
    ASSERT_EQ(vfsAddGroupFile("a.grp"), 0);

    // ".." comes first and the rest sort without regard to case. "delta" comes from the zip's
    // folder entry, while "deeper", which appears only inside a member's path, is not listed.
    const Listed folders{{"..", 1}, {"alpha", 1}, {"Beta", 1}, {"delta", ZIPSRC}, {"Gamma", 1}};
    EXPECT_EQ(entries(vfsListPath("sub/dir", "*", FILELIST_FOLDER)), folders);
    EXPECT_EQ(entries(vfsListPath("./sub/dir/", "*", FILELIST_FOLDER)), folders);
    // Groups have no folders: their names only show at the top.
    EXPECT_EQ(entries(vfsListPath("sub/dir", "*", FILELIST_FILE)), (Listed{{"file.txt", 1}, {"zz.txt", ZIPSRC}}));

    FileList list{};
    // Flags of 0 fill folders and files alike: the 5 folders above and the two .txt files.
    EXPECT_EQ(fileListFill(&list, "sub/dir", "*.txt", 0, 0), 0);
    EXPECT_EQ(list.numFolders, 5);
    EXPECT_EQ(list.numFiles, 2);
    EXPECT_STREQ(list.folders->name, "..");
    // Refilling the same list with -1 leaves no folders and still 2 files, so nothing from the
    // earlier fill accumulates.
    fileListFill(&list, "sub/dir", "*.txt", -1, 0);
    EXPECT_EQ(list.folders, nullptr);
    EXPECT_EQ(list.numFiles, 2);
    fileListClear(&list);
    EXPECT_EQ(list.files, nullptr);
    EXPECT_EQ(list.numFiles, 0);
}

TEST_F(FileLists, PathSearchModeReadsOnlyTheFolderAsGiven)
{
    put("cfg/a.cfg", "a");
    put("data/cfg/d.cfg", "d");
    put("pack.zip", ZipWriter().stored("cfg/b.cfg", bytesOf("b")).stored("top.cfg", bytesOf("t")).finish());
    put("a.grp", grpFile({{"C.CFG", bytesOf("c")}}));
    ASSERT_EQ(vfsAddSearchPath("data", 1), 0);
    ASSERT_EQ(vfsAddGroupFile("pack.zip"), 8);
    ASSERT_EQ(vfsAddGroupFile("a.grp"), 0);

    EXPECT_EQ(entries(vfsListPath("cfg", "*.cfg", FILELIST_FILE)), (Listed{{"a.cfg", 1}, {"b.cfg", ZIPSRC}, {"d.cfg", 2}}));
    // pathSearchMode is global state. Set to 1, only cfg under the current folder is read, whether
    // named relative or absolute, and the top lists nothing.
    pathSearchMode = 1;
    EXPECT_EQ(entries(vfsListPath("cfg", "*.cfg", FILELIST_FILE)), (Listed{{"a.cfg", 1}}));
    EXPECT_EQ(entries(vfsListPath(full("cfg").c_str(), "*.cfg", FILELIST_FILE)), (Listed{{"a.cfg", 1}}));
    EXPECT_EQ(entries(vfsListPath("", "*.cfg", FILELIST_FILE)), (Listed{}));
}

TEST_F(FileLists, AddEntrySortsWithoutCaseAndKeepsTheLowestSource)
{
    FileListEntry *list = nullptr;
    // Arguments are name, type, source. 0 means added or replaced; 1 means an entry of that name
    // was kept.
    EXPECT_EQ(vfsListAddEntry(&list, "b", 1, 5), 0);
    EXPECT_EQ(vfsListAddEntry(&list, "C", 1, 5), 0);
    EXPECT_EQ(vfsListAddEntry(&list, "a", 1, 5), 0);
    EXPECT_EQ(vfsListAddEntry(&list, "B", 2, 5), 1);   // same source: kept
    EXPECT_EQ(vfsListAddEntry(&list, "B", 2, 9), 1);
    EXPECT_EQ(vfsListAddEntry(&list, "B", 2, 3), 0);   // lower source takes over
    // The replaced entry, second in order after "a", takes the new type while keeping its first
    // spelling "b", as the listing below shows.
    EXPECT_EQ(list->next->type, 2);
    // "0" would sort before "a", yet it ends up last.
    EXPECT_EQ(vfsListAddEntry(&list, "0", 4, 1), 0);   // appended, unsorted
    EXPECT_EQ(entries(list), (Listed{{"a", 5}, {"b", 3}, {"C", 5}, {"0", 1}}));
}

TEST_F(FileLists, CheckExistsLooksOnDiskAndInContainers)
{
    put("real.def", "x");
    put("pack.zip", ZipWriter().stored("textures/zip.png", bytesOf("z")).finish());
    ASSERT_EQ(vfsAddGroupFile("pack.zip"), 8);
    // 0 means found, on disk or in a container; 1 means missing, and the one error line below is
    // logged.
    EXPECT_EQ(fileCheckExists("real.def"), 0);
    EXPECT_EQ(fileCheckExists("textures/zip.png"), 0);
    std::string out = captureLogText([] { EXPECT_EQ(fileCheckExists("textures/none.png"), 1); });
    EXPECT_EQ(out, "Error: file \"textures/none.png\" does not exist\n");
    EXPECT_EQ(pathSearchMode, 0);
    // fileTestOpen answers the other way round: 1 when the file opens.
    EXPECT_EQ(fileTestOpen("textures/zip.png", 0), 1);
    EXPECT_EQ(fileTestOpen("textures/none.png", 0), 0);
}

// A pipe is one entry whether a listing meets it or a name asks for it: said once in all. Of
// five, the listing names three and counts two; asked for by name afterwards, the three are
// not said again and the two counted are said then, each once however often asked for.
TEST_F(FileLists, AnEntryNotRegularIsSaidOnceWhetherListedOrAskedForByName)
{
    ASSERT_EQ(mkdir(full("pipes").c_str(), 0755), 0);
    for (int32_t i = 0; i < 5; i++)
        ASSERT_EQ(mkfifo(full("pipes/pipe" + std::to_string(i) + ".grp").c_str(), 0644), 0);
    const std::string log = captureLogText([&] {
        EXPECT_EQ(entries(vfsListPath("pipes", "*.grp", FILELIST_FILE)), Listed{});
        for (int32_t pass = 0; pass < 2; pass++)
            for (int32_t i = 0; i < 5; i++) EXPECT_LT(vfsOpen(("pipes/pipe" + std::to_string(i) + ".grp").c_str(), 0), 0);
    });
    for (int32_t i = 0; i < 5; i++) {
        const std::string said = "pipes/pipe" + std::to_string(i) + ".grp\": not a regular file\n";
        EXPECT_EQ(countOf(log, said), 1u) << said << log;
    }
    // The listing names pipe0 to pipe2 and counts the other two here; opening all five twice
    // afterwards names pipe3 and pipe4 once each and repeats nothing.
    EXPECT_EQ(countOf(log, "Skipping 2 more in \"" + full("pipes") + "\": not regular files either\n"), 1u) << log;
    // 5 named lines plus the one count line make 6.
    EXPECT_EQ(countOf(log, "\n"), 6u) << log;
}

// In a folder everyone may write, another user's entries are left out of a listing as the
// reader would refuse them (files, links whatever they lead to, pipes, folders), so whoever
// lists never opens them; they are said a few by name and the rest in one count, as are the
// player's own pipes; a second listing says nothing new.
TEST_F(FileLists, AnotherUsersEntriesWhereEveryoneMayWriteAreLeftOutAndCounted)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of another user";
    constexpr uid_t kOther = kOtherUid;
    // chmod follows mkdir because the umask can strip the sticky and write bits from mkdir's mode.
    ASSERT_EQ(mkdir(full("shared").c_str(), 01777), 0);
    ASSERT_EQ(chmod(full("shared").c_str(), 01777), 0);
    // lchown changes the owner of a link itself, not of what it leads to.
    const auto theirs = [&](const std::string &name) { EXPECT_EQ(lchown(full(name).c_str(), kOther, kOther), 0); };
    put("shared/mine.grp", "mine");
    for (int32_t i = 0; i < 10; i++) theirs(put("shared/theirs" + std::to_string(i) + ".grp", "theirs"));
    // The link leads to the player's own file but is owned by the other user, and it is left out
    // all the same.
    ASSERT_EQ(symlink("mine.grp", full("shared/link.grp").c_str()), 0);
    theirs("shared/link.grp");
    ASSERT_EQ(mkfifo(full("shared/theirpipe.grp").c_str(), 0644), 0);
    theirs("shared/theirpipe.grp");
    for (int32_t i = 0; i < 5; i++)
        ASSERT_EQ(mkfifo(full("shared/pipe" + std::to_string(i) + ".grp").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(full("shared/sub.grp").c_str(), 0755), 0);
    theirs("shared/sub.grp");
    const std::string folder = full("shared");
    for (int32_t pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass == 0 ? "the first listing" : "the second listing");
        Listed      listed;
        std::string log;
        const std::string said = captureStderr([&] {
            log = captureLogText([&] { listed = entries(vfsListPath("shared", "*.grp", FILELIST_FILE)); });
        });
        EXPECT_EQ(listed, (Listed{{"mine.grp", 1}}));
        // Ten files, a link and a pipe of theirs: three named, nine counted.
        EXPECT_EQ(countOf(said, " is not read: "), pass == 0 ? 3u : 0u) << said;
        EXPECT_EQ(countOf(said, "... and 9 more files of other users in " + folder + " are not read either.\n"),
                  pass == 0 ? 1u : 0u)
            << said;
        // 3 named lines plus the summary line for the other 9 make 4; the second pass says
        // nothing, so each entry is reported only once.
        EXPECT_EQ(countOf(said, "\n"), pass == 0 ? 4u : 0u) << said;
        // The player's five pipes: three named, two counted.
        EXPECT_EQ(countOf(log, "\": not a regular file\n"), pass == 0 ? 3u : 0u) << log;
        EXPECT_EQ(countOf(log, "Skipping 2 more in \"" + folder + "\": not regular files either\n"),
                  pass == 0 ? 1u : 0u)
            << log;
        // Three pipe lines plus one "Skipping 2 more" line.
        EXPECT_EQ(countOf(log, "\n"), pass == 0 ? 4u : 0u) << log;
    }
    // Their folder is left out of a listing of folders too, and said.
    ASSERT_EQ(mkdir(full("shared2").c_str(), 01777), 0);
    ASSERT_EQ(chmod(full("shared2").c_str(), 01777), 0);
    for (const char *name : {"shared2/mine", "shared2/theirs"}) ASSERT_EQ(mkdir(full(name).c_str(), 0755), 0);
    theirs("shared2/theirs");
    Listed            listed;
    const std::string said = captureStderr([&] { listed = entries(vfsListPath("shared2", "*", FILELIST_FOLDER)); });
    // The other user's folder is dropped from the folder listing, leaving ".." and the player's
    // own folder.
    EXPECT_EQ(listed, (Listed{{"..", 1}, {"mine", 1}}));
    const std::string theirFolder = full("shared2/theirs");
    EXPECT_EQ(said, theirFolder + " is not read: the folder " + theirFolder + " on its way is user 1001's, in " +
                        full("shared2") + ", a folder everyone may write, where anyone could have put it, so nothing "
                        "in it is read. To use what it holds, copy that folder into a folder of your own and start "
                        "the game there.\n");
}
