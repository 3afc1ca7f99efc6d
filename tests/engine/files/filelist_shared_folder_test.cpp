// filelist_shared_folder_test.cpp: a sub-folder of a search folder everyone may write (sticky,
// as /tmp) looked in as the player (user 65534), where another user (1001) has put their
// folder, or their link to a folder of theirs, at the sub-folder's name. The reader refuses
// everything below it, so a listing offers none of it, and what is said of it is said once for
// the folder or the link, not once for each of their files.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "capture.h"
#include "filelist.h"
#include "files_fixture.h"
#include "filetraps.h"
#include "tempdir.h"
#include "textlines.h"

namespace {

constexpr uid_t   kOther = kOtherUid;   // the player is kPlayerUid (filetraps.h)
constexpr int32_t kFiles = 12;

// "shared" (1777) as the search folder, holding at "autoload" another user's folder of their
// group files, or their link to such a folder of theirs elsewhere; the player's "here" current.
struct TheirSubFolder {
    std::string shared, here;
    TheirSubFolder(const TempDir &dir, bool link) : shared(dir.file("shared")), here(dir.file("here"))
    {
        const std::string theirs = dir.file("theirs");
        EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
        for (const std::string &f : {shared, theirs, here}) EXPECT_EQ(mkdir(f.c_str(), 0755), 0) << f;
        EXPECT_EQ(chmod(shared.c_str(), 01777), 0);
        const std::string held = link ? theirs : shared + "/autoload";
        if (!link) {
            EXPECT_EQ(mkdir(held.c_str(), 0755), 0);
        }
        for (int32_t i = 0; i < kFiles; i++) {
            const std::string name = (link ? "theirs" : "shared/autoload") + std::string("/add") + std::to_string(i) + ".grp";
            dir.write(name, grpFile({{"THEIRS.TXT", bytesOf("theirs")}}));
            EXPECT_EQ(lchown(dir.file(name).c_str(), kOther, kOther), 0);
        }
        EXPECT_EQ(lchown(held.c_str(), kOther, kOther), 0);
        if (link) {
            EXPECT_EQ(symlink(theirs.c_str(), (shared + "/autoload").c_str()), 0);
            EXPECT_EQ(lchown((shared + "/autoload").c_str(), kOther, kOther), 0);
        }
        EXPECT_EQ(chdir(here.c_str()), 0);
        EXPECT_EQ(vfsAddSearchPath(shared.c_str(), 0), 0);
    }
};

class FileListSharedFolder : public FilesTest {};

const struct {
    const char *name;
    bool        link;
} kKinds[] = {{"their folder", false}, {"their link to their folder", true}};

}  // namespace

// Listed as the autoload folder is, before each group file in it is mounted: nothing of theirs
// is offered, as the reader would refuse every one (thousands of theirs would otherwise cost a
// lookup and a log line each).
TEST_F(FileListSharedFolder, AnotherUsersSubFolderIsNotListed)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    for (const auto &c : kKinds) {
        SCOPED_TRACE(c.name);
        TempDir        dir;
        TheirSubFolder t(dir, c.link);
        int32_t        listed = 0, mounted = 0;
        {
            OrdinaryUser player(t.here);
            captureStderr([&] {
                captureLogText([&] {
                    FileList list = {};
                    fileListFill(&list, "autoload", "*.grp", 0, FILELIST_FILE);
                    for (FileListEntry *e = list.files; e; e = e->next) {
                        listed++;
                        if (vfsAddGroupFile(("autoload/" + std::string(e->name)).c_str()) >= 0) mounted++;
                    }
                    fileListClear(&list);
                    vfsCloseGroupFiles();
                });
            });
        }
        EXPECT_EQ(mounted, 0);
        EXPECT_EQ(listed, 0) << "their files are listed, though the reader refuses every one";
        vfsRemoveSearchPathsByUser(-1);
    }
}

// Each of their files asked for by name: the refusal is one line for the folder or the link on
// the way, not one for each file below it.
TEST_F(FileListSharedFolder, AnotherUsersSubFolderIsSaidOnce)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    for (const auto &c : kKinds) {
        SCOPED_TRACE(c.name);
        TempDir        dir;
        TheirSubFolder t(dir, c.link);
        std::string    err;
        {
            OrdinaryUser player(t.here);
            err = captureStderr([&] {
                captureLogText([&] {
                    for (int32_t i = 0; i < kFiles; i++) {
                        const int32_t h = vfsOpen(("autoload/add" + std::to_string(i) + ".grp").c_str(), 0);
                        EXPECT_LT(h, 0);
                        vfsClose(h);
                    }
                });
            });
        }
        EXPECT_EQ(linesWith(err, {t.shared + "/autoload", "is not read"}).size(), 1u) << err;
        vfsRemoveSearchPathsByUser(-1);
    }
}

// Each of their files looked for as a definitions file's textures are (fileCheckExists): they
// stand there, so none is said to be missing; what is said is the one line for the folder or
// the link, with why nothing below it is read. A file that is nowhere is still missing.
TEST_F(FileListSharedFolder, AnotherUsersFilesLookedForAreNotSaidToBeMissing)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    for (const auto &c : kKinds) {
        SCOPED_TRACE(c.name);
        TempDir        dir;
        TheirSubFolder t(dir, c.link);
        std::string    err, log;
        {
            OrdinaryUser player(t.here);
            err = captureStderr([&] {
                log = captureLogText([&] {
                    for (int32_t i = 0; i < kFiles; i++)
                        EXPECT_EQ(fileCheckExists(("autoload/add" + std::to_string(i) + ".grp").c_str()), 1);
                    EXPECT_EQ(fileCheckExists("nowhere/gone.png"), 1);
                });
            });
        }
        EXPECT_EQ(linesWith(err, {t.shared + "/autoload", "is not read"}).size(), 1u) << err;
        EXPECT_EQ(linesWith(log, {"autoload/add", "does not exist"}).size(), 0u) << log;
        EXPECT_EQ(linesWith(log, {"Error: file \"nowhere/gone.png\"", "does not exist"}).size(), 1u) << log;
        vfsRemoveSearchPathsByUser(-1);
    }
}
