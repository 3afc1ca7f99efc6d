// Whole-file replacing writes: links are followed and stay links, permission bits carry over,
// new files get the mode asked for less the umask, read-only targets are left alone, and
// nothing is left beside the target on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "filesave.h"
#include "filetraps.h"
#include "tempdir.h"

namespace {

std::vector<std::string> folderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

bool isLink(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

TEST(FileSave, ReplacesTheFileALinkLeadsToAndKeepsItsMode)
{
    using Names = std::vector<std::string>;
    struct Case {
        const char *name;
        Names       links;          // each "link -> target", made in order
        const char *existing;       // the file the chain ends at, made first when set
        mode_t      existingMode;
        const char *written;        // the file that must hold the new bytes
        mode_t      wantMode;
        Names       top, real;      // what the folder and its sub-folder hold afterwards
    };
    const Case cases[] = {
        {"plain file keeps its mode", {}, "a.cfg", 0640, "a.cfg", 0640, {"a.cfg", "real"}, {}},
        {"new file gets the mode asked for", {}, nullptr, 0, "a.cfg", 0604, {"a.cfg", "real"}, {}},
        {"relative link into a folder", {"a.cfg -> real/t.cfg"}, "real/t.cfg", 0660, "real/t.cfg", 0660,
         {"a.cfg", "real"}, {"t.cfg"}},
        {"chain of links", {"a.cfg -> b.cfg", "b.cfg -> real/../c.cfg"}, "c.cfg", 0600, "c.cfg", 0600,
         {"a.cfg", "b.cfg", "c.cfg", "real"}, {}},
        {"link to a file not there yet", {"a.cfg -> fresh.cfg"}, nullptr, 0, "fresh.cfg", 0604,
         {"a.cfg", "fresh.cfg", "real"}, {}},
        {"absolute link", {"a.cfg -> @/real/abs.cfg"}, "real/abs.cfg", 0644, "real/abs.cfg", 0644, {"a.cfg", "real"},
         {"abs.cfg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        mkdir(dir.file("real").c_str(), 0755);
        if (c.existing) {
            dir.write(c.existing, "old contents\n");
            chmod(dir.file(c.existing).c_str(), c.existingMode);
        }
        for (const std::string &l : c.links) {
            std::string from = l.substr(0, l.find(" -> ")), to = l.substr(l.find(" -> ") + 4);
            if (to[0] == '@') to = dir.path() + to.substr(1);
            ASSERT_EQ(symlink(to.c_str(), dir.file(from).c_str()), 0);
        }

        const std::string text = "new contents\n";
        int  error = -1;
        bool opened = false;
        ASSERT_EQ(fileWriteReplacing(dir.file("a.cfg").c_str(), text.data(), text.size(), 0604, &error, &opened), 0)
            << strerror(error);
        EXPECT_TRUE(opened);
        EXPECT_EQ(readFileText(dir.file(c.written)), text);
        EXPECT_EQ(readFileText(dir.file("a.cfg")), text);
        EXPECT_EQ(modeOf(dir.file(c.written)), c.wantMode);
        for (const std::string &l : c.links) {
            std::string from = l.substr(0, l.find(" -> "));
            EXPECT_TRUE(isLink(dir.file(from))) << from;
        }
        EXPECT_EQ(folderEntries(dir.path()), c.top);
        EXPECT_EQ(folderEntries(dir.file("real")), c.real);
    }
}

TEST(FileSave, ALinkLoopIsRefusedAndNothingIsWritten)
{
    TempDir dir;
    ASSERT_EQ(symlink("b.cfg", dir.file("a.cfg").c_str()), 0);
    ASSERT_EQ(symlink("a.cfg", dir.file("b.cfg").c_str()), 0);
    int  error = 0;
    bool opened = true;
    EXPECT_EQ(fileWriteReplacing(dir.file("a.cfg").c_str(), "x", 1, 0600, &error, &opened), -1);
    EXPECT_EQ(error, ELOOP);
    EXPECT_FALSE(opened);
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"a.cfg", "b.cfg"}));
    EXPECT_TRUE(isLink(dir.file("a.cfg")));
}

// A target that must not be replaced is refused before anything is made: a read-only file
// (also for the superuser), a folder, a pipe. The target and its folder stay as they were.
TEST(FileSave, TargetsThatAreNotReplacedAreRefused)
{
    struct Case {
        const char *name;
        std::function<void(const std::string &)> make;
        int error;
    };
    const Case cases[] = {
        {"read-only file", [](const std::string &p) { std::ofstream(p) << "old"; chmod(p.c_str(), 0444); }, EACCES},
        {"file without any write bit", [](const std::string &p) { std::ofstream(p) << "old"; chmod(p.c_str(), 0500); },
         EACCES},
        {"folder", [](const std::string &p) { mkdir(p.c_str(), 0755); }, EISDIR},
        {"named pipe", [](const std::string &p) { mkfifo(p.c_str(), 0644); }, EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("a.cfg");
        c.make(path);
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        int  error = 0;
        bool opened = true;
        EXPECT_EQ(fileWriteReplacing(path.c_str(), "new", 3, 0666, &error, &opened), -1);
        EXPECT_EQ(error, c.error) << strerror(error);
        EXPECT_FALSE(opened);
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(readFileText(path), "old");
        }
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"a.cfg"});
    }
}

// A new file gets the mode asked for less the umask; a replaced one keeps its own whatever the
// umask is.
TEST(FileSave, NewFilesHonourTheUmask)
{
    struct Case {
        mode_t mask, asked, want;
    };
    const Case cases[] = {
        {022, 0666, 0644}, {077, 0666, 0600}, {027, 0666, 0640}, {002, 0666, 0664}, {0, 0600, 0600}, {077, 0604, 0600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.mask << ", asked " << c.asked);
        TempDir      dir;
        const mode_t saved = umask(c.mask);
        EXPECT_EQ(fileModeForNew(c.asked), c.want);
        int  error = 0;
        bool opened = false;
        EXPECT_EQ(fileWriteReplacing(dir.file("new.cfg").c_str(), "x", 1, c.asked, &error, &opened), 0);
        dir.write("old.cfg", "old");
        chmod(dir.file("old.cfg").c_str(), 0646);
        EXPECT_EQ(fileWriteReplacing(dir.file("old.cfg").c_str(), "x", 1, c.asked, &error, &opened), 0);
        EXPECT_EQ(umask(saved), c.mask) << "the umask is left as it was";
        EXPECT_EQ(modeOf(dir.file("new.cfg")), c.want);
        EXPECT_EQ(modeOf(dir.file("old.cfg")), 0646u);
    }
}

// Written in pieces: nothing is at the target until the commit; a failing write (the disk
// full) is reported with its reason and leaves the old file and nothing else; an abandoned
// file leaves the old file too.
TEST(FileSave, PiecesReplaceTheFileOnlyWhenAllAreWritten)
{
    TempDir dir;
    const std::string path = dir.write("a.bin", std::string("old"));
    FileSave s;
    ASSERT_EQ(fileSaveBegin(&s, path.c_str(), 0666), 0);
    EXPECT_EQ(s.target, path);
    EXPECT_EQ(s.temp.rfind(path + ".", 0), 0u) << s.temp;
    EXPECT_EQ(fileSaveWrite(&s, "ab", 2), 0);
    EXPECT_EQ(readFileText(path), "old");
    EXPECT_EQ(fileSaveWrite(&s, "cd", 2), 0);
    EXPECT_EQ(fileSaveCommit(&s), 0);
    EXPECT_EQ(readFileText(path), "abcd");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"a.bin"});

    fileSaveWriteCall = [](const void *, size_t, size_t, FILE *) -> size_t {
        errno = ENOSPC;
        return 0;
    };
    ASSERT_EQ(fileSaveBegin(&s, path.c_str(), 0666), 0);
    EXPECT_EQ(fileSaveWrite(&s, "xy", 2), -1);
    fileSaveWriteCall = fwrite;
    EXPECT_EQ(fileSaveWrite(&s, "zz", 2), -1) << "a later write does not hide the failure";
    EXPECT_EQ(fileSaveCommit(&s), -1);
    EXPECT_EQ(s.error, ENOSPC);
    EXPECT_EQ(readFileText(path), "abcd");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"a.bin"});

    ASSERT_EQ(fileSaveBegin(&s, path.c_str(), 0666), 0);
    fileSaveWrite(&s, "zz", 2);
    fileSaveAbort(&s);
    fileSaveAbort(&s);
    EXPECT_EQ(readFileText(path), "abcd");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"a.bin"});
}

// Two saves of the same file use different temporary names, and a name that is already taken
// (a planted link) is never opened.
TEST(FileSave, TemporaryNamesAreFreshAndMadeExclusively)
{
    TempDir dir;
    const std::string path = dir.write("a.bin", std::string("old"));
    dir.write("victim", "victim");
    ASSERT_EQ(symlink("victim", dir.file("a.bin.tmp").c_str()), 0);
    FileSave first, second;
    ASSERT_EQ(fileSaveBegin(&first, path.c_str(), 0666), 0);
    ASSERT_EQ(fileSaveBegin(&second, path.c_str(), 0666), 0);
    EXPECT_NE(first.temp, second.temp);
    for (const FileSave *s : {&first, &second}) {
        struct stat st {};
        ASSERT_EQ(lstat(s->temp.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "private until it is complete";
    }
    fileSaveAbort(&first);
    fileSaveWrite(&second, "new", 3);
    EXPECT_EQ(fileSaveCommit(&second), 0);
    EXPECT_EQ(readFileText(path), "new");
    EXPECT_EQ(readFileText(dir.file("victim")), "victim");
    EXPECT_TRUE(isLink(dir.file("a.bin.tmp")));
}

// A published file is the target from then on: what was written is there at once, with the
// old file's mode, and later writes land in it; the commit only closes it, and an abort after
// the publish leaves it (nothing beside it either way). A failed save cannot be published.
// One shape tells the writer's new files from the user's own, for the writer's clean-up and
// for whatever moves the user's files: the names the writer makes have it, and a user's
// backup, an older "name.XXXXXX" or a near miss do not.
TEST(FileSave, TheWritersNewFilesAreToldByTheirNameAlone)
{
    struct Case {
        const char *entry, *base;
        bool        is;
    };
    const Case kCases[] = {
        {"savgamea.sav.new-Ab12Cd", "savgamea.sav", true},
        {"savgamea.sav.new-Ab12Cd", nullptr, true},
        {"savgamea.sav.new-Ab12Cd", "savgamea", false},
        {"savgamea.sav.new-Ab12Cd", "avgamea.sav", false},
        {"x.new-000000", nullptr, true},
        {".new-Ab12Cd", nullptr, false},          // no target name before it
        {"dozaduzor.cfg.backup", nullptr, false},
        {"dozaduzor.cfg.Ab12Cd", nullptr, false},  // the shape of an older writer: a user's file now
        {"dozaduzor.cfg.new-Ab12C", nullptr, false},
        {"dozaduzor.cfg.new-Ab12Cde", nullptr, false},
        {"dozaduzor.cfg.new-Ab_2Cd", nullptr, false},
        {"dozaduzor.cfg.nex-Ab12Cd", nullptr, false},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(fileSaveIsNewFileName(c.entry, c.base), c.is) << c.entry << " of " << (c.base ? c.base : "any");

    TempDir  dir;
    FileSave s;
    ASSERT_EQ(fileSaveBegin(&s, dir.file("savgamea.sav").c_str(), 0644), 0);
    const std::string made = s.temp.substr(s.temp.rfind('/') + 1);
    EXPECT_TRUE(fileSaveIsNewFileName(made.c_str(), "savgamea.sav")) << made;
    EXPECT_TRUE(fileSaveIsNewFileName(made.c_str(), nullptr)) << made;
    fileSaveAbort(&s);
}

TEST(FileSave, APublishedFileIsTheTargetFromThenOn)
{
    TempDir dir;
    const std::string target = dir.file("DATA.VCR");
    dir.write("DATA.VCR", std::string("old"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "abort");
        const std::string was = readFileText(target);
        FileSave s;
        ASSERT_EQ(fileSaveBegin(&s, target.c_str(), 0600), 0);
        EXPECT_EQ(fileSaveWrite(&s, "head", 4), 0);
        EXPECT_EQ(readFileText(target), was) << "published too early";
        ASSERT_EQ(fileSavePublish(&s), 0);
        EXPECT_EQ(readFileText(target), "head");
        EXPECT_EQ(modeOf(target), 0640u);
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"DATA.VCR"});
        EXPECT_EQ(fileSaveWrite(&s, "+rec", 4), 0);
        fflush(s.file);
        EXPECT_EQ(readFileText(target), "head+rec");
        EXPECT_EQ(fileSavePublish(&s), 0) << "a second publish changes nothing";
        if (commit)
            EXPECT_EQ(fileSaveCommit(&s), 0);
        else
            fileSaveAbort(&s);
        EXPECT_EQ(readFileText(target), "head+rec");
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"DATA.VCR"});
    }

    FileSave failed;
    ASSERT_EQ(fileSaveBegin(&failed, target.c_str(), 0600), 0);
    failed.error = ENOSPC;
    errno        = 0;
    EXPECT_EQ(fileSavePublish(&failed), -1);
    EXPECT_EQ(errno, ENOSPC);
    fileSaveAbort(&failed);
    EXPECT_EQ(readFileText(target), "head+rec");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"DATA.VCR"});
}

// A file named by a relative path lands in the folder that was current when the save began,
// although the program changes folder before the commit (a recording spans the whole run).
TEST(FileSave, ARelativePathKeepsTheFolderOfTheBegin)
{
    TempDir start, later;
    char    cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(start.path().c_str()), 0);
    FileSave s;
    ASSERT_EQ(fileSaveBegin(&s, "DATA.VCR", 0666), 0);
    EXPECT_EQ(fileSaveWrite(&s, "rec", 3), 0);
    ASSERT_EQ(chdir(later.path().c_str()), 0);
    EXPECT_EQ(fileSaveCommit(&s), 0);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(readFileText(start.file("DATA.VCR")), "rec");
    EXPECT_FALSE(fileExists(later.file("DATA.VCR")));
}

// A run killed in the middle of a save leaves its new file beside the target: the next save of
// that target removes it. Only the user's own regular files of the new files' shape go; what
// merely looks alike, another file's new files, links, folders, pipes, another user's files and
// the new file of a save still under way stay as they are, and that save still completes.
TEST(FileSave, NewFilesLeftByAnEndedRunGoAtTheNextSave)
{
    TempDir           dir;
    const std::string target = dir.write("dozaduzor.cfg", std::string("old"));
    dir.write("victim", "victim");
    struct Entry {
        const char *name;
        char        kind;   // 'f' file, 'l' link, 'd' folder, 'p' pipe, 'o' another user's file
        bool        goes;
    };
    const Entry kEntries[] = {
        {"dozaduzor.cfg.new-Ab12Cd", 'f', true},
        {"dozaduzor.cfg.new-zzzzzz", 'f', true},
        {"dozaduzor.cfg.new-000000", 'f', true},
        {"dozaduzor.cfg.new-Ab12C", 'f', false},     // one letter short
        {"dozaduzor.cfg.new-Ab12Cde", 'f', false},   // one letter over
        {"dozaduzor.cfg.new-Ab_2Cd", 'f', false},
        {"dozaduzor.cfg.new-", 'f', false},
        {"dozaduzor.cfg.Ab12Cd", 'f', false},        // a user's file of a bare suffix ("backup")
        {"dozaduzor.cfg.backup", 'f', false},
        {"dozaduzor.cfg.bad", 'f', false},
        {"dozaduzor_cvars.cfg.new-Ab12Cd", 'f', false},   // another file's, left for its own save
        {"xdozaduzor.cfg.new-Ab12Cd", 'f', false},
        {"dozaduzor.cfg.new-Link01", 'l', false},
        {"dozaduzor.cfg.new-Fold01", 'd', false},
        {"dozaduzor.cfg.new-Pipe01", 'p', false},
        {"dozaduzor.cfg.new-Else01", 'o', false},
    };
    for (const Entry &e : kEntries) {
        const std::string path = dir.file(e.name);
        switch (e.kind) {
            case 'f':
            case 'o':
                dir.write(e.name, "cut short");
                chmod(path.c_str(), 0600);
                if (e.kind == 'o') {
                    ASSERT_EQ(chown(path.c_str(), getuid() == 0 ? 65534 : 0, getgid()), 0)
                        << "the test runs as the superuser (chown) or beside one of its files";
                }
                break;
            case 'l': ASSERT_EQ(symlink("victim", path.c_str()), 0); break;
            case 'd': ASSERT_EQ(mkdir(path.c_str(), 0700), 0); break;
            case 'p': ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        }
    }
    FileSave underWay;
    ASSERT_EQ(fileSaveBegin(&underWay, target.c_str(), 0666), 0);
    ASSERT_EQ(fileSaveWrite(&underWay, "first", 5), 0);
    const std::string underWayName = underWay.temp.substr(dir.path().size() + 1);
    EXPECT_EQ(underWayName.rfind("dozaduzor.cfg.new-", 0), 0u) << underWayName;

    // The save under way cleaned as it began; the next save finds its new file held and
    // leaves it.
    int  error  = 0;
    bool opened = false;
    ASSERT_EQ(fileWriteReplacing(target.c_str(), "second", 6, 0666, &error, &opened), 0) << strerror(error);
    std::vector<std::string> want = {"dozaduzor.cfg", "victim", underWayName};
    for (const Entry &e : kEntries)
        if (!e.goes) want.push_back(e.name);
    std::sort(want.begin(), want.end());
    std::vector<std::string> now = folderEntries(dir.path());
    EXPECT_EQ(now, want);
    EXPECT_EQ(readFileText(target), "second");
    EXPECT_EQ(readFileText(dir.file("victim")), "victim");

    EXPECT_EQ(fileSaveCommit(&underWay), 0) << "the save under way was disturbed: " << strerror(underWay.error);
    EXPECT_EQ(readFileText(target), "first");
    want.erase(std::find(want.begin(), want.end(), underWayName));
    EXPECT_EQ(folderEntries(dir.path()), want);
}

// An end that cuts the saves under way short (a second quit signal) removes their new files;
// the targets stay as they were. Saves that were committed, aborted or published are not
// touched, whatever file now has the name.
TEST(FileSave, RemovingUnfinishedSavesLeavesTheirTargetsAsTheyWere)
{
    TempDir           dir;
    const std::string a = dir.write("a.cfg", std::string("old a")), b = dir.file("b.cfg");
    const std::string rec = dir.write("DATA.VCR", std::string("old demo"));
    const std::string done = dir.write("done.cfg", std::string("old done"));
    FileSave          first, second, committed, published;
    ASSERT_EQ(fileSaveBegin(&committed, done.c_str(), 0666), 0);
    fileSaveWrite(&committed, "new done", 8);
    ASSERT_EQ(fileSaveCommit(&committed), 0);
    ASSERT_EQ(fileSaveBegin(&published, rec.c_str(), 0666), 0);
    fileSaveWrite(&published, "rec", 3);
    ASSERT_EQ(fileSavePublish(&published), 0);
    ASSERT_EQ(fileSaveBegin(&first, a.c_str(), 0666), 0);
    ASSERT_EQ(fileSaveBegin(&second, b.c_str(), 0666), 0);
    fileSaveWrite(&first, "half", 4);

    fileSaveRemoveUnfinished();
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"DATA.VCR", "a.cfg", "done.cfg"}));
    EXPECT_EQ(readFileText(a), "old a");
    EXPECT_EQ(readFileText(done), "new done");
    fflush(published.file);
    EXPECT_EQ(readFileText(rec), "rec");
    EXPECT_EQ(fileSaveCommit(&published), 0);
    fileSaveAbort(&first);
    fileSaveAbort(&second);
    fileSaveRemoveUnfinished();
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"DATA.VCR", "a.cfg", "done.cfg"}));
}

// The kernel's rule for links in shared folders (fs.protected_symlinks), for every folder
// writable by everyone, sticky or not: a link there is followed only when it is the follower's
// or that folder's owner's. The superuser is held to it as well.
TEST(FileSave, TheSharedFolderLinkRuleIsTheKernelsStickyOrNot)
{
    struct Case {
        const char *name;
        uint32_t    linkOwner, folderOwner, folderMode, follower;
        bool        followed;
    };
    const Case kCases[] = {
        {"own link in a sticky shared folder", 1000, 0, 01777, 1000, true},
        {"another user's link in a sticky shared folder", 1001, 0, 01777, 1000, false},
        {"the folder owner's link in a sticky shared folder", 0, 0, 01777, 1000, true},
        {"another user's link in a sticky shared folder owned by a third", 1001, 1002, 01777, 1000, false},
        {"another user's link followed by the superuser", 1001, 1000, 01777, 0, false},
        {"another user's link in the follower's own folder", 1001, 1000, 0755, 1000, true},
        {"another user's link in a shared folder that is not sticky", 1001, 0, 0777, 1000, false},
        {"the folder owner's link in a shared folder that is not sticky", 1002, 1002, 0777, 1000, true},
        {"another user's link in a sticky folder only its group may write", 1001, 0, 01775, 1000, true},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(fileLinkMayBeFollowed(c.linkOwner, c.folderOwner, c.folderMode, c.follower), c.followed) << c.name;
}

namespace {

// While in scope the process acts as user 65534 (only the superuser can make the tree's
// files other users' for the cases below).
struct ActingAsUser {
    static constexpr uid_t kId = 65534;
    ActingAsUser() { dropped = setegid(kId) == 0 && seteuid(kId) == 0; }
    ~ActingAsUser()
    {
        if (dropped && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
    }
    bool dropped = false;
};

}  // namespace

// Written as user 65534 through links in a folder like /tmp (sticky, everyone may write, the
// superuser's), in the user's own folder and in a folder another user owns (0755): only the
// user's own links and root's are followed; a link anyone else made is not, in any folder and
// wherever it is on the way (the name itself, further down a chain, or a folder of the path),
// even where the kernel's rule for shared folders would follow it. A refused save is a
// failure, says which file and which link, and leaves the link, the file it leads to and the
// folders as they were. What reads use (fileResolveLinks) keeps the kernel's rule.
TEST(FileSave, OnlyTheUsersOwnLinksAndRootsAreWrittenThrough)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make links of other users";
    constexpr uid_t kUser = ActingAsUser::kId, kOther = kOtherUid;
    struct Link {
        const char *from, *to;
        uid_t       owner;
    };
    struct Case {
        const char       *name;
        std::vector<Link> links;
        const char       *path;        // written, from the tree's root
        const char       *refused;     // the link named in the refusal; none when the save goes through
        bool              readFollows;   // the kernel's rule, which reads keep
    };
    const Case kCases[] = {
        {"own link in the shared folder", {{"shared/a.cfg", "../mine/victim.txt", kUser}}, "shared/a.cfg", nullptr,
         true},
        {"root's link in the shared folder", {{"shared/a.cfg", "../mine/victim.txt", 0}}, "shared/a.cfg", nullptr, true},
        {"a chain of the user's own link and root's", {{"mine/a.cfg", "../shared/b.cfg", kUser},
                                                       {"shared/b.cfg", "../mine/victim.txt", 0}},
         "mine/a.cfg", nullptr, true},
        {"the folder owner's link in their folder (0755)", {{"theirs/a.cfg", "../mine/victim.txt", kOther}},
         "theirs/a.cfg", "theirs/a.cfg", true},
        {"another user's link in the user's own folder", {{"mine/a.cfg", "victim.txt", kOther}}, "mine/a.cfg",
         "mine/a.cfg", true},
        {"another user's link in the shared folder", {{"shared/a.cfg", "../mine/victim.txt", kOther}}, "shared/a.cfg",
         "shared/a.cfg", false},
        {"a chain with another user's link in the shared folder",
         {{"mine/a.cfg", "../shared/b.cfg", kUser}, {"shared/b.cfg", "../mine/c.cfg", kOther},
          {"mine/c.cfg", "victim.txt", kUser}},
         "mine/a.cfg", "shared/b.cfg", false},
        {"a chain through the folder owner's link in their folder",
         {{"mine/a.cfg", "../theirs/b.cfg", kUser}, {"theirs/b.cfg", "../mine/victim.txt", kOther}}, "mine/a.cfg",
         "theirs/b.cfg", true},
        {"another user's link to a folder on the way", {{"shared/d", "../mine", kOther}, {"mine/a.cfg", "victim.txt", kUser}},
         "shared/d/a.cfg", "shared/d", false},
        {"the folder owner's link to a folder on the way", {{"theirs/d", "../mine", kOther}}, "theirs/d/victim.txt",
         "theirs/d", true},
    };
    const std::string victimText = "the user's own thesis\n";
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char *folder : {"shared", "mine", "theirs"}) ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
        dir.write("mine/victim.txt", victimText);
        for (const Link &l : c.links) ASSERT_EQ(symlink(l.to, dir.file(l.from).c_str()), 0) << l.from;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        for (const char *name : {"mine", "mine/victim.txt"}) ASSERT_EQ(chown(dir.file(name).c_str(), kUser, kUser), 0);
        ASSERT_EQ(chown(dir.file("theirs").c_str(), kOther, kOther), 0);
        ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
        for (const Link &l : c.links) ASSERT_EQ(lchown(dir.file(l.from).c_str(), l.owner, l.owner), 0) << l.from;
        struct stat victimBefore {};
        ASSERT_EQ(stat(dir.file("mine/victim.txt").c_str(), &victimBefore), 0);
        const std::vector<std::string> sharedBefore = folderEntries(dir.file("shared")),
                                       mineBefore   = folderEntries(dir.file("mine")),
                                       theirsBefore = folderEntries(dir.file("theirs"));

        int         error  = 0;
        bool        opened = false;
        int32_t     result = -1, readResult = -1, again = 0;
        int         againError = 0;
        std::string said, readTarget;
        bool dropped = false;
        said = captureStderr([&] {
            ActingAsUser user;
            dropped = user.dropped;
            if (!dropped) return;
            FileLinkRefusal readRefusal;
            readResult = fileResolveLinks(dir.file(c.path).c_str(), &readTarget, &readRefusal);
            result = fileWriteReplacing(dir.file(c.path).c_str(), "new\n", 4, 0644, &error, &opened);
            // Saved again (the settings are, at the quit): refused again, not said again.
            if (c.refused && result == -1)
                again = fileWriteReplacing(dir.file(c.path).c_str(), "new\n", 4, 0644, &againError, &opened);
        });
        ASSERT_TRUE(dropped);
        EXPECT_EQ(readResult, c.readFollows ? 0 : EACCES) << "the rule reads keep has changed";
        char *victim = realpath(dir.file("mine/victim.txt").c_str(), nullptr);
        if (c.readFollows) {
            EXPECT_EQ(readTarget, victim ? victim : "");
        }
        free(victim);
        for (const Link &l : c.links) EXPECT_TRUE(isLink(dir.file(l.from))) << l.from << " is no longer a link";
        if (!c.refused) {
            EXPECT_EQ(result, 0) << strerror(error) << "\n" << said;
            EXPECT_EQ(readFileText(dir.file("mine/victim.txt")), "new\n");
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_EQ(result, -1) << "a refused save reported as done";
        EXPECT_EQ(error, EACCES) << strerror(error);
        EXPECT_EQ(again, -1) << "a second save went through";
        EXPECT_EQ(againError, EACCES) << strerror(againError);
        EXPECT_FALSE(opened);
        EXPECT_EQ(readFileText(dir.file("mine/victim.txt")), victimText);
        struct stat victimAfter {};
        ASSERT_EQ(stat(dir.file("mine/victim.txt").c_str(), &victimAfter), 0);
        EXPECT_EQ(victimAfter.st_ino, victimBefore.st_ino);
        EXPECT_EQ(victimAfter.st_mode, victimBefore.st_mode);
        EXPECT_EQ(victimAfter.st_mtim.tv_sec, victimBefore.st_mtim.tv_sec);
        EXPECT_EQ(victimAfter.st_mtim.tv_nsec, victimBefore.st_mtim.tv_nsec);
        EXPECT_EQ(folderEntries(dir.file("shared")), sharedBefore) << "something was made in the shared folder";
        EXPECT_EQ(folderEntries(dir.file("mine")), mineBefore);
        EXPECT_EQ(folderEntries(dir.file("theirs")), theirsBefore);
        const std::string link = dir.file(c.refused), holder = link.substr(0, link.rfind('/'));
        const std::string way = std::string(c.refused) == c.path ? "it is a link that"
                                                                 : "the link " + link + " on its way is one that";
        EXPECT_EQ(said, dir.file(c.path) + " is not written: " + way + " user 1001 made in " + holder +
                            ", and files are written only through links of your own or root's. The link and the "
                            "file it leads to are left as they are; to keep this file, remove the link or start "
                            "the game in a folder of your own.\n");
    }
}

// A file the program would not read as the user's own (another user's, in a folder others
// than its owner can write) is not replaced by a save either, even where the system would let
// the user replace it: it is left as it was, and the refusal names the file, whose it is and
// what to do. The user's own file and root's in such a folder are replaced as ever.
TEST(FileSave, AnotherUsersFileNotTakenForTheUsersIsNotReplacedEither)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    constexpr uid_t kUser = ActingAsUser::kId, kOther = kOtherUid;
    struct Case {
        const char *name;
        mode_t      folderMode;
        uid_t       fileOwner;
        const char *refusal;   // after "<path> is not written: "; none when the save goes through
    };
    const Case kCases[] = {
        {"another user's file in a folder everyone may write (0777)", 0777, kOther,
         "it is user 1001's file in @, a folder everyone may write, where anyone could have put it"},
        {"another user's file in a folder its group may write (0775)", 0775, kOther,
         "it is user 1001's file in @, a folder others than user 1001 can write too, so it is not taken for yours"},
        {"another user's file in a folder like /tmp (1777)", 01777, kOther,
         "it is user 1001's file in @, a folder everyone may write, where anyone could have put it"},
        {"the user's own file there", 0777, kUser, nullptr},
        {"root's file there", 0777, 0, nullptr},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir.file("start"), file = folder + "/a.cfg";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        dir.write("start/a.cfg", "theirs\n");
        ASSERT_EQ(chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);   // the system lets anyone write it

        int         error  = 0;
        bool        opened = false;
        int32_t     result = -1, again = 0;
        int         againError = 0;
        bool        dropped = false;
        const std::string said = captureStderr([&] {
            ActingAsUser user;
            dropped = user.dropped;
            if (dropped) result = fileWriteReplacing(file.c_str(), "new\n", 4, 0644, &error, &opened);
            // Saved again: refused again, not said again.
            if (dropped && c.refusal) again = fileWriteReplacing(file.c_str(), "new\n", 4, 0644, &againError, &opened);
        });
        ASSERT_TRUE(dropped);
        if (!c.refusal) {
            EXPECT_EQ(result, 0) << strerror(error) << "\n" << said;
            EXPECT_EQ(readFileText(file), "new\n");
            continue;
        }
        EXPECT_EQ(result, -1) << "a refused save reported as done";
        EXPECT_EQ(error, EACCES) << strerror(error);
        EXPECT_EQ(again, -1) << "a second save went through";
        EXPECT_EQ(againError, EACCES) << strerror(againError);
        EXPECT_EQ(readFileText(file), "theirs\n");
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOther);
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"a.cfg"});
        std::string why = c.refusal;
        why.replace(why.find('@'), 1, folder);
        EXPECT_EQ(said, file + " is not written: " + why +
                            ". It is left as it is; to have yours written, start the game in a folder of your own.\n");
    }
}

// A refusal the writer says is said once for each file and reason, and every save it refuses
// is marked told, the first and each later one, so that its caller adds no bare error line
// after the reason. A file the player keeps is told on standard error and in the log; a cache
// the program can do without, in the log alone.
TEST(FileSave, ARefusalIsToldOnceAndWhereItIsAskedFor)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    struct Case {
        const char *name;
        int32_t     tell;
        bool        onStderr;
    };
    const Case kCases[] = {
        {"settings.cfg", FILE_SAVE_TELL_PLAYER, true},
        {"data.cache", FILE_SAVE_TELL_LOG, false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir.file("start"), file = folder + "/" + c.name;
        ASSERT_EQ(mkdir(folder.c_str(), 01777), 0);
        ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
        dir.write(std::string("start/") + c.name, "theirs\n");
        ASSERT_EQ(chown(file.c_str(), 1001, 1001), 0);

        FileSave    first, second;
        bool        dropped = false;
        std::string log;
        const std::string err = captureStderr([&] {
            log = captureLogText([&] {
                ActingAsUser user;
                dropped = user.dropped;
                if (!dropped) return;
                fileWriteWhole(&first, file.c_str(), "new\n", 4, 0644, c.tell);
                fileWriteWhole(&second, file.c_str(), "new\n", 4, 0644, c.tell);
            });
        });
        ASSERT_TRUE(dropped);
        EXPECT_EQ(first.error, EACCES);
        EXPECT_EQ(second.error, EACCES);
        EXPECT_TRUE(first.told);
        EXPECT_TRUE(second.told) << "a save refused again is told as the first was";
        const std::string said = file + " is not written: it is user 1001's file in " + folder + ", a folder everyone "
                                 "may write, where anyone could have put it. It is left as it is; to have yours "
                                 "written, start the game in a folder of your own.\n";
        EXPECT_EQ(err, c.onStderr ? said : "");
        if (!c.onStderr) {
            EXPECT_EQ(log, said);   // standard error's lines reach the log through the program's console
        }
        EXPECT_EQ(readFileText(file), "theirs\n");
    }
}
