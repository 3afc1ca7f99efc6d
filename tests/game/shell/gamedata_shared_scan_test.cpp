// gamedata_shared_scan_test.cpp: the data scan, run as the player (user 65534) over a search
// folder everyone may write where another user (1001) keeps exchanging folders of theirs with
// links of theirs to the player's private file. The scan checksums only what it judged: the
// private file's size and CRC-32 never reach the checksum cache (which others may read, in a
// -usecwd run in such a folder) nor the list of unusable data files the player is shown.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "crc32.h"
#include "filetraps.h"
#include "gamedata.h"
#include "swapper.h"
#include "tempdir.h"
#include "textlines.h"
#include "vfs.h"

namespace {

constexpr uid_t kOther = kOtherUid;   // the player is kPlayerUid (filetraps.h)

// Leaves the current folder and the search folders as they were.
struct Place {
    std::filesystem::path saved = std::filesystem::current_path();
    ~Place()
    {
        vfsRemoveSearchPathsByUser(-1);
        std::filesystem::current_path(saved);
    }
};

}  // namespace

// Six of their entries (a folder of theirs in a folder everyone may write, or their own file in
// their own game folder), each exchanged with their link to the player's 0600 file (a PIN),
// scanned a hundred times: no scan lists what the link leads to, neither by looking the name
// up again after judging it nor by following their link into the player's files.
TEST(GameDataSharedScan, NoChecksumOfThePlayersFileThroughASwappedLink)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    crc32Init();
    const struct {
        const char *name;
        mode_t      folderMode;   // the folder their entries are in: theirs unless shared
        bool        folders;      // their entries are folders (else files)
    } kCases[] = {
        {"their folders in a folder everyone may write", 01777, true},
        {"their files in their own game folder", 0755, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Place   place;
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const std::string shared = dir.file("shared"), mine = dir.file("mine");
        ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        if (c.folderMode != 01777) ASSERT_EQ(chown(shared.c_str(), kOther, kOther), 0);
        const std::string pin    = "4711\n";
        const std::string secret = dir.write("mine/pin.txt", pin);
        ASSERT_EQ(chmod(mine.c_str(), 0755), 0);
        // What the private file would give away, as the cache and the problem list write it.
        const std::vector<std::string> givenAway = crc32Texts(pin);

        std::vector<std::pair<std::string, std::string>> pairs;
        for (int32_t k = 0; k < 6; k++) {
            const std::string name = "pin" + std::to_string(k) + ".grp", other = ".pin" + std::to_string(k);
            if (c.folders) ASSERT_EQ(mkdir((shared + "/" + name).c_str(), 0755), 0);
            else dir.write("shared/" + name, "their own data " + std::to_string(k) + "\n");
            ASSERT_EQ(symlink(secret.c_str(), (shared + "/" + other).c_str()), 0);
            for (const std::string &p : {name, other}) ASSERT_EQ(lchown((shared + "/" + p).c_str(), kOther, kOther), 0);
            pairs.push_back({name, other});
        }
        ASSERT_EQ(chdir(mine.c_str()), 0);
        ASSERT_EQ(vfsAddSearchPath(shared.c_str(), 0), 0);

        Swapper swapper(shared, pairs, kOther);
        ASSERT_TRUE(swapper.started());
        constexpr int32_t kScans = 100;
        int32_t           cached = 0, listed = 0;
        std::string       lastCache, lastProblems;
        const auto        begin = std::chrono::steady_clock::now();
        captureStderr([&] {
            captureLogText([&] {
                OrdinaryUser player(mine);
                ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
                for (int32_t i = 0; i < kScans; i++) {
                    unlink("grpfiles.cache");
                    ScanGameData();
                    const std::string cache = readFileText("grpfiles.cache");
                    std::string       problems;
                    for (const std::string &line : gameDataProblems) problems += line + "\n";
                    bool inCache = false, inProblems = false;
                    for (const std::string &text : givenAway) {
                        inCache    = inCache || cache.find(text) != std::string::npos;
                        inProblems = inProblems || problems.find(text) != std::string::npos;
                    }
                    if (inCache) cached++, lastCache = cache;
                    if (inProblems) listed++, lastProblems = problems;
                }
            });
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(cached, 0) << "in the cache after " << cached << " of " << kScans << " scans (" << seconds << " s, "
                             << swapper.swaps() << " exchanges):\n"
                             << lastCache;
        EXPECT_EQ(listed, 0) << "among the problems after " << listed << " of " << kScans << " scans:\n"
                             << lastProblems;
    }
}
