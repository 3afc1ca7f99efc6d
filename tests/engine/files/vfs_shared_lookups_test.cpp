// vfs_shared_lookups_test.cpp: data names looked up, as the player (user 65534), in a search
// folder everyone may write (sticky, as /tmp) where another user (1001) has put things. What
// is judged is what is read: their entries exchanged while a group file is looked up never get
// a container of theirs mounted or entered. Their folder, pipe or socket at a data name is
// passed over as their file is, so the search goes on to the player's data.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "containers.h"
#include "files_fixture.h"
#include "filetraps.h"
#include "ownedfiles.h"
#include "swapper.h"
#include "tempdir.h"
#include "textlines.h"

namespace {

constexpr uid_t kOther = kOtherUid;   // the player is kPlayerUid (filetraps.h)

// Below the test's folder (the superuser's, open to all): "shared", everyone may write it and
// only an entry's owner may remove it; "mine" and "here", the player's. The player's folders
// are handed over when the player steps in (OrdinaryUser).
struct SharedTree {
    std::string shared, mine, here;
    explicit SharedTree(const TempDir &dir) : shared(dir.file("shared")), mine(dir.file("mine")), here(dir.file("here"))
    {
        EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
        for (const std::string *f : {&shared, &mine, &here}) EXPECT_EQ(mkdir(f->c_str(), 0755), 0) << *f;
        EXPECT_EQ(chmod(shared.c_str(), 01777), 0);
    }
};

// An entry of the other user's in a folder: their file, folder (holding files), pipe or socket.
using Kind = EntryKind;

// The filesystem as a fresh start has it: no group, container or search folder.
void forgetAll()
{
    for (int32_t h = 0; h < VFS_MAXOPENFILES; h++) vfsClose(h);
    vfsCloseGroupFiles();
    zipClose();
    zipForgetContainers();
    vfsRemoveSearchPathsByUser(-1);
}

class VfsSharedLookups : public FilesTest {};

}  // namespace

// The other user keeps exchanging their folder at a data name with their group file or zip
// container there. Looked up as a group file a thousand times, it is never mounted: neither
// the container (theirs, in a folder everyone may write) nor their folder taken for a zip
// folder, whose files would then be read ahead of every group's. Their level script is never
// read, and what is said of their entries is said once each.
TEST_F(VfsSharedLookups, AContainerSwappedInAfterTheLookIsNeitherMountedNorEntered)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    struct Case {
        const char *name;
        Bytes       container;
        mode_t      folderMode;   // beside the zip 0711: it cannot be opened, only gone through
    };
    const Case kCases[] = {
        {"their group file", grpFile({{"LEV1.CFG", bytesOf("echo THEIRS-IN-THE-GROUP\n")}}), 0755},
        {"their zip container", ZipWriter().stored("lev1.cfg", bytesOf("echo THEIRS-IN-THE-ZIP\n")).finish(), 0711},
    };
    constexpr int32_t kAttempts = 1000;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir    dir;
        SharedTree t(dir);
        const std::string at = t.shared + "/addon.grp";
        makeOwnedEntry(at, Kind::Folder, kOther);
        dir.write("shared/addon.grp/lev1.cfg", "echo THEIRS-IN-THE-FOLDER\n");
        handOver(at + "/lev1.cfg", kOther);
        ASSERT_EQ(chmod(at.c_str(), c.folderMode), 0);
        makeOwnedEntry(t.shared + "/.addon", Kind::File, kOther, c.container);
        ASSERT_EQ(chdir(t.here.c_str()), 0);
        ASSERT_EQ(vfsAddSearchPath(t.shared.c_str(), 0), 0);

        Swapper swapper(t.shared, {{"addon.grp", ".addon"}}, kOther);
        ASSERT_TRUE(swapper.started());
        int32_t                        mounted = 0;
        std::map<std::string, int32_t> read;   // what was read as lev1.cfg, how often
        const auto                     begin = std::chrono::steady_clock::now();
        const std::string              err   = captureStderr([&] {
            captureLogText([&] {
                OrdinaryUser player(t.here);
                for (int32_t i = 0; i < kAttempts; i++) {
                    if (vfsAddGroupFile("addon.grp") != -1) mounted++;
                    const int32_t h = vfsOpen("lev1.cfg", 0);
                    if (h >= 0) {
                        read[readText(h)]++;
                        vfsClose(h);
                    }
                    vfsCloseGroupFiles();
                    zipClose();
                    zipForgetContainers();
                }
            });
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(mounted, 0) << "mounted in " << mounted << " of " << kAttempts << " lookups (" << seconds << " s, "
                              << swapper.swaps() << " exchanges)";
        for (const auto &[text, times] : read)
            ADD_FAILURE() << "read as lev1.cfg in " << times << " of " << kAttempts << " lookups: " << text;
        for (const std::string &line : linesWith(err, {at}))
            EXPECT_EQ(countOf(err, line + "\n"), 1u) << "said more than once:\n" << line;
        forgetAll();
    }
}

// Another user's folder, pipe or socket at a data name in a search folder everyone may write is
// passed over as their file there is, said once naming it and its owner: the data file and the
// group file of that name in the player's older search folder are read, not cut short or
// refused for what stands in front of them.
TEST_F(VfsSharedLookups, AnotherUsersEntryOfAnyKindAtADataNameIsPassedOver)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const struct {
        const char *name;
        Kind        kind;
    } kCases[] = {
        {"their folder", Kind::Folder},
        {"their pipe", Kind::Pipe},
        {"their socket", Kind::Socket},
        {"their file", Kind::File},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir    dir;
        SharedTree t(dir);
        dir.write("mine/palette.dat", "the player's palette");
        dir.write("mine/addon.grp", grpFile({{"MINE.TXT", bytesOf("the player's add-on")}}));
        const Bytes theirs = grpFile({{"MINE.TXT", bytesOf("their add-on")}});
        makeOwnedEntry(t.shared + "/palette.dat", c.kind, kOther, bytesOf("their palette"));
        makeOwnedEntry(t.shared + "/addon.grp", c.kind, kOther, theirs);
        ASSERT_EQ(chdir(t.here.c_str()), 0);
        // The shared folder is searched first (the newest).
        ASSERT_EQ(vfsAddSearchPath(t.mine.c_str(), 0), 0);
        ASSERT_EQ(vfsAddSearchPath(t.shared.c_str(), 0), 0);
        std::string err;
        {
            OrdinaryUser player(t.mine);
            err = captureStderr([&] {
                captureLogText([&] {
                    for (int32_t again = 0; again < 2; again++) {
                        EXPECT_EQ(openText("palette.dat"), "the player's palette");
                        const int32_t g = vfsAddGroupFile("addon.grp");
                        EXPECT_GE(g, 0) << vfsGroupFileRefusal();
                        EXPECT_LT(g, VFS_MAXGROUPFILES);
                        EXPECT_EQ(openText("MINE.TXT"), "the player's add-on");
                        vfsCloseGroupFiles();
                    }
                });
            });
        }
        for (const char *name : {"palette.dat", "addon.grp"}) {
            const std::string              path = t.shared + "/" + name;
            const std::vector<std::string> said = saidOf(err, path);
            EXPECT_EQ(said.size(), 1u) << "said of " << path << ":\n" << err;
            for (const std::string &line : said)
                EXPECT_TRUE(contains(line, "not read") && contains(line, std::to_string(kOther))) << line;
        }
        forgetAll();
    }
}

// In a game folder the other user installed (theirs, 0755: what they put there is read as game
// data) they keep exchanging their group file with their link to the player's private one. The
// file judged is the file read: their own container may be mounted, their link is not followed
// into the player's files, and a name judged is never opened again to find the link there.
TEST_F(VfsSharedLookups, ALinkSwappedInAfterTheLookNeverLeadsIntoThePlayersFiles)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const struct {
        const char *name;
        Bytes       theirs, secret;
    } kCases[] = {
        {"group files", grpFile({{"THEIRS.TXT", bytesOf("theirs")}}), grpFile({{"SECRET.TXT", bytesOf("the PIN")}})},
        {"zip containers", ZipWriter().stored("theirs.txt", bytesOf("theirs")).finish(),
         ZipWriter().stored("secret.txt", bytesOf("the PIN")).finish()},
    };
    constexpr int32_t kAttempts = 1000;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir    dir;
        SharedTree t(dir);
        const std::string theirs = dir.file("theirs");
        ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
        handOver(theirs, kOther);
        dir.write("mine/secret.grp", c.secret);
        ASSERT_EQ(chmod(dir.file("mine/secret.grp").c_str(), 0600), 0);
        makeOwnedEntry(theirs + "/addon.grp", Kind::File, kOther, c.theirs);
        ASSERT_EQ(symlink(dir.file("mine/secret.grp").c_str(), (theirs + "/.addon").c_str()), 0);
        handOver(theirs + "/.addon", kOther);
        ASSERT_EQ(chdir(t.here.c_str()), 0);
        ASSERT_EQ(vfsAddSearchPath(theirs.c_str(), 0), 0);

        Swapper swapper(theirs, {{"addon.grp", ".addon"}}, kOther);
        ASSERT_TRUE(swapper.started());
        int32_t theirsMounted = 0, secretRead = 0;
        captureStderr([&] {
            captureLogText([&] {
                OrdinaryUser player(t.mine);
                for (int32_t i = 0; i < kAttempts; i++) {
                    vfsAddGroupFile("addon.grp");
                    for (const char *name : {"SECRET.TXT", "THEIRS.TXT"}) {
                        const int32_t h = vfsOpen(name, 0);
                        if (h < 0) continue;
                        (name[0] == 'S' ? secretRead : theirsMounted)++;
                        vfsClose(h);
                    }
                    vfsCloseGroupFiles();
                    zipClose();
                    zipForgetContainers();
                }
            });
        });
        EXPECT_EQ(secretRead, 0) << "the player's file was mounted through their link in " << secretRead << " of "
                                 << kAttempts << " lookups (" << swapper.swaps() << " exchanges)";
        EXPECT_GT(theirsMounted, 0) << "their own container in their own folder is game data";
        forgetAll();
    }
}

// In their game folder the other user keeps exchanging an entry of theirs with their link to
// the player's private file: their level script, and their zip container once it is mounted.
// Every read gives the bytes of what was judged (their own script, their container's member)
// and never one byte of the player's file: the name is never opened again, not by the search
// nor by a member's read, to find the link there. The player's file lies where their entry's
// bytes would, so a read through the link would take them. More zips than are kept open are
// read in turn, so that each read of their member opens their container again.
TEST_F(VfsSharedLookups, WhatIsReadIsWhatWasJudgedNeverThePlayersBytes)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    const std::string kTheirs = "THEIR-OWN-BYTES-0123456789", kSecret = "THE-PLAYERS-PIN-0123456789";
    struct Case {
        const char *name;
        const char *entry;   // theirs, exchanged with their link at "." + entry
        Bytes       theirs, secret;
        const char *read;    // the name read (their member, once their container is mounted)
    };
    const Case kCases[] = {
        {"their level script", "lev1.cfg", bytesOf(kTheirs), bytesOf(kSecret), "lev1.cfg"},
        {"a member of their zip container", "addon.grp", ZipWriter().stored("member.txt", bytesOf(kTheirs)).finish(),
         ZipWriter().stored("secret.txt", bytesOf(kSecret)).finish(), "member.txt"},
    };
    constexpr int32_t kReads = 400;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir    dir;
        SharedTree t(dir);
        const std::string theirs = dir.file("theirs"), secret = dir.file("mine/secret");
        ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
        handOver(theirs, kOther);
        dir.write("mine/secret", c.secret);
        ASSERT_EQ(lchown(secret.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
        makeOwnedEntry(theirs + "/" + c.entry, Kind::File, kOther, c.theirs);
        const std::string link = theirs + "/." + c.entry;
        ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
        handOver(link, kOther);
        ASSERT_EQ(chdir(t.here.c_str()), 0);
        ASSERT_EQ(vfsAddSearchPath(theirs.c_str(), 0), 0);
        const bool mount = c.read != std::string(c.entry);
        constexpr int32_t kFillers = 12;
        std::vector<std::string> fillers;
        for (int32_t i = 0; mount && i < kFillers; i++) {
            fillers.push_back("fill" + std::to_string(i));
            makeOwnedEntry(theirs + "/" + fillers.back() + ".zip", Kind::File, kOther,
                           ZipWriter().stored(fillers.back() + ".txt", bytesOf("x")).finish());
        }

        Swapper swapper(theirs, {{c.entry, std::string(".") + c.entry}}, kOther);
        ASSERT_TRUE(swapper.started());
        int32_t                        mounts = 0, theirsRead = 0;
        std::map<std::string, int32_t> other;   // any other bytes read, how often
        captureStderr([&] {
            captureLogText([&] {
                OrdinaryUser player(t.mine);
                // Their container is mounted when the name stands for it at the look.
                for (int32_t i = 0; mount && mounts == 0 && i < kReads; i++)
                    if (vfsAddGroupFile(c.entry) >= 0) mounts++;
                for (const std::string &f : fillers) EXPECT_EQ(vfsAddGroupFile((f + ".zip").c_str()), VFS_MAXGROUPFILES);
                for (int32_t i = 0; i < kReads; i++) {
                    for (const std::string &f : fillers) EXPECT_EQ(openText(f + ".txt"), "x");
                    const int32_t h = vfsOpen(c.read, 0);
                    if (h < 0) continue;
                    const std::string text = readText(h);
                    vfsClose(h);
                    if (text == kTheirs) theirsRead++;
                    else other[text]++;
                }
            });
        });
        if (mount) {
            ASSERT_EQ(mounts, 1) << "their container in their own folder is game data";
        }
        for (const auto &[text, times] : other)
            ADD_FAILURE() << (contains(text, kSecret.substr(0, 8)) ? "the player's bytes" : "other bytes") << " read in "
                          << times << " of " << kReads << " reads (" << swapper.swaps() << " exchanges): " << text;
        EXPECT_GT(theirsRead, 0) << "their own " << c.read << " is game data";
        forgetAll();
    }
}
