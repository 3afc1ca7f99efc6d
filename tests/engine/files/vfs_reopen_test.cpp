// vfs_reopen_test.cpp: a folder the filesystem judged and then let go of (a search folder past
// the descriptors kept for the run, the folder a container was found in) is opened again only
// as the folder judged: the same folder (device and inode), whatever now stands at its name,
// and judged by the way there now as well as by the way there then.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "descriptors.h"
#include "filetraps.h"
#include "files_fixture.h"
#include "ownedfiles.h"
#include "tempdir.h"

namespace {

// While in scope no more descriptors may be kept for the run: a search folder added then is
// opened again for each lookup, and a zip for each member read.
class NoRoomKept {
public:
    NoRoomKept()
    {
        while (fileDescriptorKeep()) taken_++;
    }
    ~NoRoomKept()
    {
        for (; taken_ > 0; taken_--) fileDescriptorRelease();
    }
    // Room for one more, as if a descriptor kept had been given back.
    void leaveOne()
    {
        fileDescriptorRelease();
        taken_--;
    }
    NoRoomKept(const NoRoomKept &) = delete;
    NoRoomKept &operator=(const NoRoomKept &) = delete;

private:
    int64_t taken_ = 0;
};

// What the descriptor holds, "<none>" for none; the descriptor is closed.
std::string textOf(int fd)
{
    if (fd < 0) return "<none>";
    std::string text;
    char        buf[256];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fd);
    return text;
}

class VfsReopen : public FilesTest {};

}  // namespace

// A search folder added past the reserve holds no descriptor: it is opened again by its name
// for each lookup. Another folder put at that name (the first one moved away) is not searched,
// said once; the folder added, put back, is searched again.
TEST_F(VfsReopen, ASearchFolderPastTheReserveIsSearchedOnlyWhileItIsTheFolderAdded)
{
    put("data/level.dat", "ADDED");
    put("other/level.dat", "ANOTHER FOLDER'S");
    NoRoomKept none;
    ASSERT_EQ(vfsAddSearchPath(full("data").c_str(), 1), 0);
    ASSERT_NE(searchPaths, nullptr);
    ASSERT_LT(searchPaths->folder->fd, 0) << "kept past the reserve";
    EXPECT_EQ(openText("level.dat"), "ADDED");
    ASSERT_EQ(rename(full("data").c_str(), full("moved").c_str()), 0);
    ASSERT_EQ(rename(full("other").c_str(), full("data").c_str()), 0);
    const std::string said = captureLogText([&] {
        for (int32_t again = 0; again < 3; again++) EXPECT_EQ(openText("level.dat"), "<none>");
    });
    EXPECT_EQ(said, full("data") + " is no longer the folder that was added for game data: it is not searched.\n");
    ASSERT_EQ(rename(full("data").c_str(), full("other").c_str()), 0);
    ASSERT_EQ(rename(full("moved").c_str(), full("data").c_str()), 0);
    EXPECT_EQ(openText("level.dat"), "ADDED");
}

// A place found on disk is opened again below its folder: the folder holding it below the
// current folder, kept open; the current folder while it is the one the search started in; a
// search folder's kept descriptor when that is the same folder; else the folder opened again by
// its name. Each way reads only the folder the file was found in: with another folder put at
// its name, left for another current folder, or with another folder added at its name, the file
// of the same name in the other folder is never what is opened.
TEST_F(VfsReopen, APlaceIsOpenedAgainOnlyInTheFolderItWasFoundIn)
{
    enum class Way { HolderReplaced, CurrentFolderLeft, SearchFolderAddedAgain, SearchFolderPastTheReserve };
    struct Case {
        const char *name;
        Way         way;
        const char *file;   // the name looked up
        const char *want;   // what the place opens after the change
    };
    const Case kCases[] = {
        // Read in the folder judged, kept open, whatever now stands at its name.
        {"the folder holding it below the current one, another put at its name", Way::HolderReplaced, "sub/zips.zip",
         "FOUND"},
        // Read in the folder opened again by its name.
        {"the current folder, left for another", Way::CurrentFolderLeft, "zips.zip", "FOUND"},
        {"a search folder removed, another added at its name", Way::SearchFolderAddedAgain, "sub/zips.zip", "<none>"},
        {"a search folder past the reserve, another put at its name", Way::SearchFolderPastTheReserve, "sub/zips.zip",
         "<none>"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string top = "case" + std::to_string(&c - kCases);
        put(top + "/found/" + c.file, "FOUND");
        put(top + "/other/" + c.file, "OTHER");
        const std::string found = full(top + "/found"), other = full(top + "/other");
        VfsPlace    place;
        struct stat st;
        {
            NoRoomKept none;
            if (c.way == Way::HolderReplaced || c.way == Way::CurrentFolderLeft) {
                if (c.way == Way::HolderReplaced) none.leaveOne();   // room for the folder holding it
                ASSERT_EQ(chdir(found.c_str()), 0);
            } else {
                ASSERT_EQ(chdir(full(top).c_str()), 0);   // holds no "sub"
                if (c.way == Way::SearchFolderAddedAgain) none.leaveOne();   // room for the folder
                ASSERT_EQ(vfsAddSearchPath(found.c_str(), 1), 0);
                ASSERT_EQ(searchPaths->folder->fd >= 0, c.way == Way::SearchFolderAddedAgain);
            }
            char *path = nullptr;
            EXPECT_EQ(textOf(vfsFindOpenPlace(c.file, &path, &st, nullptr, &place)), "FOUND");
            free(path);
            EXPECT_EQ(place.holder != nullptr, c.way == Way::HolderReplaced);
            EXPECT_EQ(textOf(vfsOpenPlace(place, &st)), "FOUND") << "opened again as it was";
            switch (c.way) {
            case Way::HolderReplaced:
                ASSERT_EQ(rename((found + "/sub").c_str(), (found + "/moved").c_str()), 0);
                ASSERT_EQ(rename((other + "/sub").c_str(), (found + "/sub").c_str()), 0);
                break;
            case Way::CurrentFolderLeft: ASSERT_EQ(chdir(other.c_str()), 0); break;
            case Way::SearchFolderAddedAgain:
                vfsRemoveSearchPathsByUser(1);
                ASSERT_EQ(rename(found.c_str(), full(top + "/moved").c_str()), 0);
                ASSERT_EQ(rename(other.c_str(), found.c_str()), 0);
                ASSERT_EQ(vfsAddSearchPath(found.c_str(), 1), 0);
                ASSERT_GE(searchPaths->folder->fd, 0);
                break;
            case Way::SearchFolderPastTheReserve:
                ASSERT_EQ(rename(found.c_str(), full(top + "/moved").c_str()), 0);
                ASSERT_EQ(rename(other.c_str(), found.c_str()), 0);
                break;
            }
            EXPECT_EQ(textOf(vfsOpenPlace(place, &st)), c.want);
            place = VfsPlace();   // the folder holding it let go while no room is kept
        }
        vfsRemoveSearchPathsByUser(1);
    }
}

// Another user's game folder (theirs, 0755) holds a folder of root's with the player's private
// file and a file of theirs; the player searches it past the reserve. They then move root's
// folder aside and put their link at its name: the same folder, now reached through their link,
// which leads only to what they could read. The search and a place found there before are
// judged by that way too: their file is read, the player's is not.
TEST_F(VfsReopen, AFolderOpenedAgainKeepsTheMakersOfTheWayThereNow)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string mine = makeOwnedFolder(dir.file("mine"), kPlayerUid);
    const std::string theirs = makeOwnedFolder(dir.file("theirs"), kOtherUid);
    const std::string game = theirs + "/game";
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    putOwnedFile(game + "/private.dat", "THE PLAYER'S", kPlayerUid, 0600);
    putOwnedFile(game + "/theirs.dat", "THEIRS", kOtherUid);
    ASSERT_EQ(chdir(mine.c_str()), 0);
    NoRoomKept none;
    VfsPlace   place;
    {
        OrdinaryUser player(mine);
        ASSERT_EQ(vfsAddSearchPath(game.c_str(), 1), 0);
        ASSERT_LT(searchPaths->folder->fd, 0);
        EXPECT_EQ(openText("private.dat"), "THE PLAYER'S") << "no link on the way yet";
        char       *path = nullptr;
        struct stat st;
        EXPECT_EQ(textOf(vfsFindOpenPlace("private.dat", &path, &st, nullptr, &place)), "THE PLAYER'S");
        free(path);
    }
    ASSERT_EQ(rename(game.c_str(), (theirs + "/game2").c_str()), 0);
    makeOwnedLink(game, "game2", kOtherUid);
    std::string err;
    {
        OrdinaryUser player(mine);
        err = captureStderr([&] {
            captureLogText([&] {
                struct stat st;
                EXPECT_EQ(openText("private.dat"), "<none>") << "read through their link";
                EXPECT_EQ(openText("theirs.dat"), "THEIRS");
                EXPECT_EQ(textOf(vfsOpenPlace(place, &st)), "<none>") << "opened again through their link";
            });
        });
    }
    EXPECT_NE(err.find("user " + std::to_string(kOtherUid)), std::string::npos) << err;
}
