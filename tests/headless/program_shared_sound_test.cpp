// program_shared_sound_test.cpp: the built program started by an ordinary user (the player)
// with SDL's disk audio driver chosen, by a level script of another user's (1001) game folder
// or by the player. The driver's file is made by the program's own rule, where the player's
// files are kept: never through another user's link or into their file, in a folder everyone
// may write (sticky or not) as anywhere; where it cannot be had, the driver is not started and
// the log says why. The player's own choice writes the file where the README says, growing
// with the time played.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "filetraps.h"
#include "headless_episode.h"
#include "headless_fixture.h"
#include "ownedfiles.h"
#include "player_run.h"
#include "tempdir.h"
#include "textlines.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kPlayer = kPlayerUid;
constexpr uid_t kOther  = kOtherUid;

using headless::PlayerRun;
using headless::runPlayer;

// What the log says once the disk driver started, or once it was refused.
constexpr const char *kDiskStarted    = "SDL DISK driver";
constexpr const char *kDiskNotStarted = "the disk driver is not started";
constexpr const char *kLevelNotLoaded = "could not be loaded";
// The environment names no file for the driver: SDL would make up sdlaudio.raw itself.
const std::vector<std::string> kNoFileNamed = {"SDL_DISKAUDIOFILE"};

// The player's private work (0600), some thousands of bytes.
std::string thesisText()
{
    std::string text;
    for (int32_t i = 0; text.size() < 2700; i++)
        text += "Chapter line " + std::to_string(i) + " of the player's thesis.\n";
    return text;
}

off_t sizeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The player's home (with the thesis) and profile (a small window), the synthetic episode in
// root/data given to `dataOwner`, and a start folder of root's of the given mode.
struct SoundMachine {
    TempDir     root;
    std::string start, data, profile, thesis;
    SoundMachine(mode_t startMode, uid_t dataOwner)
    {
        start   = root.file("start");
        data    = root.file("data");
        profile = headless::profileFolder(root.path());
        thesis  = root.file("home/thesis.txt");
        headless::writeTestEpisode(data);
        for (const char *f : {"home", "state", "share", "start"}) fs::create_directories(root.file(f));
        headless::writeScreenSettings(root.path(), 320, 200);
        root.write("home/thesis.txt", thesisText());
        EXPECT_TRUE(giveTreeToOrdinaryUser(root.path()));
        EXPECT_EQ(chown(root.path().c_str(), 0, 0), 0);
        EXPECT_EQ(chmod(root.path().c_str(), 0755), 0);
        EXPECT_EQ(chmod(thesis.c_str(), 0600), 0);
        EXPECT_EQ(chown(start.c_str(), 0, 0), 0);
        EXPECT_EQ(chmod(start.c_str(), startMode), 0);
        for (const auto &e : fs::recursive_directory_iterator(data))
            EXPECT_EQ(lchown(e.path().c_str(), dataOwner, dataOwner), 0);
        EXPECT_EQ(chown(data.c_str(), dataOwner, dataOwner), 0);
    }
};

}  // namespace

// Their level script (their 0755 game folder, -j) or the player's own chooses the disk driver;
// in the start folder of a -usecwd run (root's, 1777 as /tmp, or 0777 without the sticky bit,
// where the kernel's link protection does not hold at all) another user has put a link named
// sdlaudio.raw to the player's thesis (0600), or a file of theirs. Neither changes: the driver
// is not started, and the log says why, naming the file and whose link or file stands there.
// A run that keeps nothing (the profile cannot be entered, the kept folder's name is taken)
// starts no driver either, from the start folder it stays in.
TEST(ProgramSharedSound, TheDiskDriverWritesNothingThroughAnotherUsersLinkOrIntoTheirFile)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    enum class AtTheName { TheirLinkToTheThesis, TheirFile };
    struct Case {
        const char *name;
        mode_t      startMode;
        uid_t       scriptOwner;   // whose game folder's lev1.cfg chooses the driver
        AtTheName   at;
        bool        keepsNothing = false;
    };
    const Case kCases[] = {
        {"their script, their link, a 1777 folder", 01777, kOther, AtTheName::TheirLinkToTheThesis},
        {"their script, their link, a 0777 folder", 0777, kOther, AtTheName::TheirLinkToTheThesis},
        {"the player's own script, their link, a 1777 folder", 01777, kPlayer, AtTheName::TheirLinkToTheThesis},
        {"the player's own script, their link, a 0777 folder", 0777, kPlayer, AtTheName::TheirLinkToTheThesis},
        {"their script, their file (0666), a 1777 folder", 01777, kOther, AtTheName::TheirFile},
        {"their script, their link, a run that keeps nothing", 01777, kOther, AtTheName::TheirLinkToTheThesis, true},
    };
    const std::string theirText = "their own bytes\n";
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        SoundMachine m(c.startMode, c.scriptOwner);
        putOwnedFile(m.data + "/lev1.cfg", "snd_sdl_audiodriver disk\n", c.scriptOwner);
        const std::string name = m.start + "/sdlaudio.raw";
        if (c.at == AtTheName::TheirLinkToTheThesis) makeOwnedLink(name, m.thesis, kOther);
        else putOwnedFile(name, theirText, kOther, 0666);
        if (c.keepsNothing) {
            ASSERT_EQ(chown(m.profile.c_str(), 0, 0), 0);
            ASSERT_EQ(chmod(m.profile.c_str(), 0700), 0);
            makeOwnedFolder(m.start + "/dozaduzor-profile", kOther);
        }
        std::vector<std::string> args = {"-j", m.data, "-quick", "-1"};
        if (!c.keepsNothing) args.push_back("-usecwd");
        const PlayerRun run = runPlayer(m.root.path(), m.start, args, {kDiskStarted, kDiskNotStarted, kLevelNotLoaded},
                                        kNoFileNamed);
        EXPECT_TRUE(run.reached) << run.out << run.err;
        if (c.keepsNothing) {
            EXPECT_TRUE(contains(run.err, "cannot be kept this run")) << run.err;
        }

        EXPECT_TRUE(readFileText(m.thesis) == thesisText()) << "the thesis was written: " << sizeOf(m.thesis);
        struct stat st {};
        EXPECT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOther);
        if (c.at == AtTheName::TheirFile) {
            EXPECT_EQ(readFileText(name), theirText) << "their file was written";
        } else {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        const std::vector<std::string> said = linesWith(run.log, {kDiskNotStarted});
        EXPECT_EQ(said.size(), 1u) << run.log;
        const std::string line  = said.empty() ? "" : said.front();
        const std::string whose = c.at == AtTheName::TheirFile ? "user 1001's file" : "a link that user 1001 made";
        EXPECT_TRUE(namesPath(line, name)) << line;
        EXPECT_TRUE(contains(line, c.keepsNothing ? "nothing can be kept this run" : whose)) << line;
        if (!c.keepsNothing) {
            EXPECT_TRUE(contains(line, "start the game in a folder of your own")) << line;
        }
        EXPECT_FALSE(contains(run.log, kDiskStarted)) << run.log;
    }
}

// The player's own choice of the driver (their autoexec) writes sdlaudio.raw where the files
// are kept: the profile folder, or the start folder with -usecwd (a folder of the player's own,
// or a 1777 one where nothing stands at the name). The file is the player's, and it grows
// while the game runs.
TEST(ProgramSharedSound, ThePlayersOwnDiskDriverWritesWhereTheFilesAreKeptAndGrows)
{
    if (geteuid() != 0) GTEST_SKIP() << "the player is run as an ordinary user by the superuser";
    struct Case {
        const char *name;
        bool        usecwd;
        mode_t      startMode;
    };
    const Case kCases[] = {
        {"a plain start: the profile folder", false, 01777},
        {"-usecwd in a folder of the player's own", true, 0755},
        {"-usecwd in a 1777 folder", true, 01777},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        SoundMachine m(c.startMode, kPlayer);
        if (c.startMode == 0755) handOver(m.start, kPlayer);
        const std::string folder = c.usecwd ? m.start : m.profile;
        putOwnedFile(folder + "/dozaduzor_autoexec.cfg", "snd_sdl_audiodriver disk\n", kPlayer);
        std::vector<std::string> args = {"-j", m.data, "-quick", "-1"};
        if (c.usecwd) args.push_back("-usecwd");
        const std::string logName =
            c.usecwd ? m.start + "/dozaduzor.log" : m.root.file("state/dozaduzor/dozaduzor.log");
        headless::PlayerProcess player(m.root.path(), m.start, args, "run", kNoFileNamed);
        ASSERT_TRUE(player.waitForFile(logName, {kDiskStarted, kDiskNotStarted})) << player.out() << player.err();
        const std::string file = folder + "/sdlaudio.raw";
        // A second of sound is about 170 KB; a tenth more, however slowly the machine runs.
        const bool started = contains(readFileText(logName), kDiskStarted);
        EXPECT_TRUE(started) << readFileText(logName);
        off_t first = -1, later = -1;
        for (int32_t waited = 0; started && waited < 60000 && (first <= 0 || later < first + 17000); waited += 10) {
            if (first <= 0) first = sizeOf(file);
            else later = sizeOf(file);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        player.signal(SIGTERM);
        EXPECT_TRUE(player.endedWith(0)) << player.err();
        EXPECT_GT(first, 0) << file << "\n" << readFileText(logName);
        EXPECT_GE(later, first + 17000) << file;
        struct stat st {};
        EXPECT_EQ(lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, kPlayer);
        EXPECT_FALSE(contains(readFileText(logName), kDiskNotStarted)) << readFileText(logName);
        EXPECT_TRUE(readFileText(m.thesis) == thesisText()) << "the thesis was written: " << sizeOf(m.thesis);
    }
}
