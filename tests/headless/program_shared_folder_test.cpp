// program_shared_folder_test.cpp: the built program started by an ordinary user in a folder
// that every user may write into (mode 1777, as /tmp is), where another user has planted
// links and files. A run that says it can keep nothing reads and writes nothing there, and
// whatever was planted leads to files that stay as they were. A kept folder that a running
// start uses is never carried away under it by another start; two starts never carry at once;
// and a quit whose settings could not be written does not end as a clean quit.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "containers.h"
#include "filetraps.h"
#include "headless_fixture.h"
#include "gamefiles.h"
#include "keptfiles.h"
#include "ownedfiles.h"
#include "player_run.h"
#include "tempdir.h"
#include "textlines.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kPlayer = kPlayerUid;   // the ordinary user the program runs as (filetraps.h)
constexpr uid_t kOther  = kOtherUid;    // another user of the machine, who shares the start folder

// The program run as the player (player_run.h) in `folder`, with game data in root/data.
struct PlayerRun : headless::PlayerProcess {
    PlayerRun(const std::string &root, const std::string &folder, std::vector<std::string> args, const std::string &name,
              const std::vector<std::string> &moreEnv = {})
        : headless::PlayerProcess(root, folder, withData(root, std::move(args)), name, moreEnv)
    {
    }
    static std::vector<std::string> withData(const std::string &root, std::vector<std::string> args)
    {
        args.insert(args.begin(), {"-j", root + "/data"});
        return args;
    }
};

// A group file holding tiles and palettes, with a description that recognises it, and a
// definitions file that says when start-up is over.
void writeGameData(const TempDir &dir)
{
    const Bytes grp = grpFile(startupGameFiles());
    dir.write("data/synthetic.grp", grp);
    char block[256];
    snprintf(block, sizeof block, "grpinfo { name \"Synthetic\" crc 0x%08lX size %zu flags 2 dependency 0 }\n",
             crc32(0, grp.data(), uInt(grp.size())), grp.size());
    dir.write("data/synthetic.grpinfo", std::string(block));
    dir.write("data/ready.def", "echo \"STARTED UP\"\n");
}

// What a file is: its bytes, kind, rights, owner, place and time. Equal means untouched.
struct FileState {
    std::string bytes;
    mode_t      mode = 0;
    uid_t       uid  = 0;
    ino_t       ino  = 0;
    int64_t     mtime = 0;
    bool operator==(const FileState &o) const
    {
        return bytes == o.bytes && mode == o.mode && uid == o.uid && ino == o.ino && mtime == o.mtime;
    }
};

FileState stateOf(const std::string &path)
{
    FileState   f;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return f;
    f.mode  = st.st_mode;
    f.uid   = st.st_uid;
    f.ino   = st.st_ino;
    f.mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) f.bytes = readFileText(path);
    if (S_ISLNK(st.st_mode)) f.bytes = fs::read_symlink(path).string();
    return f;
}

// Every entry of the folder, and of its folders, by its path below it.
std::map<std::string, FileState> treeOf(const std::string &folder)
{
    std::map<std::string, FileState> all;
    std::error_code                  ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        all[it->path().string().substr(folder.size())] = stateOf(it->path().string());
    return all;
}

void plantAsTheOtherUser(const std::string &path)
{
    ASSERT_EQ(lchown(path.c_str(), kOther, kOther), 0) << path;
}

// The player's home and profile, a start folder open to all owned by the superuser, the game
// data; everything the player's but what the test gives to others afterwards.
struct SharedMachine {
    TempDir     root;
    std::string home, profile, shared;
    SharedMachine()
    {
        home    = root.file("home");
        profile = root.file("config/dozaduzor");
        shared  = root.file("shared");
        writeGameData(root);
        fs::create_directories(home);
        fs::create_directories(root.file("state"));
        fs::create_directories(shared);
        EXPECT_TRUE(giveTreeToOrdinaryUser(root.path()));
        EXPECT_EQ(chown(shared.c_str(), 0, 0), 0);
        EXPECT_EQ(chmod(shared.c_str(), 01777), 0);
    }
};

// The profile cannot be entered (made 0700 by a run as the superuser) and another user has
// put something of theirs where the kept folder would be made: the run can keep nothing and
// says so. It then reads nothing of the start folder as the player's (no planted settings, no
// planted script run) and writes nothing anywhere: links planted where the settings, the
// binds and the cache would be written, leading to the player's own files, leave those files
// as they were, and no damaged-settings copy of them is made.
TEST(ProgramSharedFolder, ARunThatKeepsNothingReadsAndWritesNothingInTheStartFolder)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    enum class Planted { TheirFolder, LinkToTheProfile, LinkToTheHome, LinkToTheirFolder, AFile, APipe };
    struct Case {
        const char *name;
        Planted     planted;
        const char *inTheWay;
        bool        stateUnusable = false;   // the log's own folder cannot be made either
    };
    const Case kCases[] = {
        {"their folder", Planted::TheirFolder, "another user's folder"},
        {"their folder, and no state folder", Planted::TheirFolder, "another user's folder", true},
        {"a link to the player's profile", Planted::LinkToTheProfile, "another user's link"},
        {"a link to the player's home", Planted::LinkToTheHome, "another user's link"},
        {"a link to their own folder", Planted::LinkToTheirFolder, "another user's link"},
        {"a file", Planted::AFile, "another user's file"},
        {"a pipe", Planted::APipe, "another user's pipe", true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        SharedMachine m;
        // The player's own files, which the links lead to.
        m.root.write("home/notes.txt", "the player's notes\n");
        m.root.write("home/.profile", "echo THE PLAYERS SHELL PROFILE\n");
        m.root.write("home/cache.bin", "the player's other file\n");
        fs::create_directories(m.profile);
        m.root.write("config/dozaduzor/dozaduzor.cfg", "[Screen Setup]\nScreenWidth = 320\n");
        ASSERT_TRUE(giveTreeToOrdinaryUser(m.root.path()));
        ASSERT_EQ(chown(m.shared.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(m.shared.c_str(), 01777), 0);
        ASSERT_EQ(chown(m.profile.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(m.profile.c_str(), 0700), 0);
        const std::string state = m.root.file("state");
        if (c.stateUnusable) {
            ASSERT_EQ(chown(state.c_str(), 0, 0), 0);
        }

        // What the other user plants in the folder both may write into.
        const std::string kept = m.shared + "/dozaduzor-profile";
        const std::string theirs = m.root.file("theirs");
        fs::create_directories(theirs);
        ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
        switch (c.planted) {
        case Planted::TheirFolder: fs::create_directories(kept); break;
        case Planted::LinkToTheProfile: ASSERT_EQ(symlink(m.profile.c_str(), kept.c_str()), 0); break;
        case Planted::LinkToTheHome: ASSERT_EQ(symlink(m.home.c_str(), kept.c_str()), 0); break;
        case Planted::LinkToTheirFolder: ASSERT_EQ(symlink(theirs.c_str(), kept.c_str()), 0); break;
        case Planted::AFile: m.root.write("shared/dozaduzor-profile", "theirs"); break;
        case Planted::APipe: ASSERT_EQ(mkfifo(kept.c_str(), 0666), 0); break;
        }
        plantAsTheOtherUser(kept);
        const std::pair<const char *, const char *> links[] = {
            {"dozaduzor.cfg", "notes.txt"}, {"dozaduzor_cvars.cfg", ".profile"}, {"grpfiles.cache", "cache.bin"},
            {"dozaduzor_autoexec.cfg", ".profile"}, {"savgamea.sav", "cache.bin"}};
        for (const auto &[name, target] : links) {
            const std::string path = m.shared + "/" + name;
            ASSERT_EQ(symlink((m.home + "/" + target).c_str(), path.c_str()), 0);
            plantAsTheOtherUser(path);
        }
        const auto homeBefore = treeOf(m.home), sharedBefore = treeOf(m.shared), theirsBefore = treeOf(theirs);
        const auto profileBefore = treeOf(m.profile);

        // Standard output asked into a file: none is made in the start folder either.
        PlayerRun run(m.root.path(), m.shared, {"-quick", "-h", m.root.file("data/ready.def")}, "run",
                      {"KORVAX_LOGSTDOUT=TRUE"});
        const bool started = run.waitFor("STARTED UP");
        run.signal(SIGTERM);
        ASSERT_TRUE(started) << run.out() << run.err();
        EXPECT_TRUE(run.endedWith(0)) << run.end() << "\n" << run.out() << run.err();
        const std::string noStdoutTxt = "KORVAX_LOGSTDOUT is set, but nothing can be kept this run, so there is no " +
                                        m.shared + "/stdout.txt: standard output and standard error are left as "
                                        "they are.\n";
        EXPECT_EQ(countOf(run.err(), noStdoutTxt), 1u) << run.err();
        const std::string said = "The profile folder " + m.profile + " cannot be written (Permission denied), nor "
                                 "can the files be kept in " + kept + ", where " + c.inTheWay + " is in the way: "
                                 "settings and saves cannot be kept this run. To keep them, make the profile folder "
                                 "writable or start from another folder.\n";
        EXPECT_EQ(countOf(run.err(), said), 1u) << run.err();
        // Without a log folder either, the run has no log file: none is made in the start folder
        // (which the tree below shows), and that is said once.
        const std::string noLog = "The log folder " + state + "/dozaduzor cannot be made (Permission denied), and as "
                                  "nothing can be kept this run, there is no log file.\n";
        EXPECT_EQ(countOf(run.err(), noLog), c.stateUnusable ? 1u : 0u) << run.err();
        EXPECT_EQ(countOf(run.out() + run.err(), "log file"), c.stateUnusable ? 1u : 0u) << run.out() << run.err();
        EXPECT_EQ(fs::exists(state + "/dozaduzor/dozaduzor.log"), !c.stateUnusable);
        EXPECT_FALSE(contains(run.out() + run.err(), "THE PLAYERS SHELL PROFILE")) << "a planted script was run";
        EXPECT_FALSE(contains(run.out() + run.err(), "Wrote ")) << run.out();
        EXPECT_FALSE(contains(run.out() + run.err(), ".bad")) << run.out();
        EXPECT_TRUE(treeOf(m.home) == homeBefore) << "the player's files were changed";
        EXPECT_TRUE(treeOf(m.shared) == sharedBefore) << "the start folder was written";
        EXPECT_TRUE(treeOf(theirs) == theirsBefore) << "the other user's folder was written";
        EXPECT_TRUE(treeOf(m.profile) == profileBefore);
        EXPECT_EQ(readFileText(m.home + "/notes.txt"), "the player's notes\n");
    }
}

// A read-only profile: start A keeps its files in the kept folder. The player makes the
// profile writable, as A advised, and starts B while A still runs: B leaves the folder A uses
// where it is (and says its files wait for a later start), A's bind made during its run is
// kept at its quit, and the next start C carries it into the profile. A quit whose settings
// cannot be written (the kept folder taken away under it) does not end with status 0. Two
// starts at the same moment with files to carry: one carries, the other finds nothing left;
// neither reports a failure, however slow the carry is on a busy machine (the other waits
// while it moves files). Only a carry that moves no file for the whole bound is not waited
// for: the other then says so and goes on as one that found the folder in use, which the carry
// having ended only after that bears out; still only one carries.
TEST(ProgramSharedFolder, AKeptFolderInUseIsNotCarriedAwayAndStartsCarryOneAtATime)
{
    if (geteuid() != 0) GTEST_SKIP() << "the start folder of another owner is made by the superuser";
    SharedMachine m;
    fs::create_directories(m.profile);
    m.root.write("config/dozaduzor/dozaduzor.cfg", "[Screen Setup]\nScreenWidth = 320\n");
    m.root.write("config/dozaduzor/dozaduzor_autoexec.cfg", "bind K \"echo made by A\"\n");
    ASSERT_TRUE(giveTreeToOrdinaryUser(m.root.path()));
    ASSERT_EQ(chown(m.shared.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(m.shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(m.profile.c_str(), 0555), 0);
    const std::string kept = m.shared + "/dozaduzor-profile";
    const std::vector<std::string> args = {"-quick", "-h", m.root.file("data/ready.def")};

    PlayerRun a(m.root.path(), m.shared, args, "a");
    ASSERT_TRUE(a.waitFor("STARTED UP")) << a.out() << a.err();
    EXPECT_TRUE(contains(a.err(), "settings and saves are kept in " + kept + " instead.\n")) << a.err();

    ASSERT_EQ(chmod(m.profile.c_str(), 0755), 0);
    ASSERT_EQ(unlink((m.profile + "/dozaduzor_autoexec.cfg").c_str()), 0);
    {
        SCOPED_TRACE("B, started while A runs");
        PlayerRun b(m.root.path(), m.shared, args, "b");
        const bool started = b.waitFor("STARTED UP");
        b.signal(SIGTERM);
        ASSERT_TRUE(started) << b.out() << b.err();
        EXPECT_TRUE(b.endedWith(0)) << b.out() << b.err();
        const std::string said = "The profile folder " + m.profile + " can be used again, but " + kept + " is in use "
                                 "by another running start of the game, and its files are carried over at a later "
                                 "start: what it holds is read, but settings and saves are kept in " + kept + " instead.\n";
        EXPECT_EQ(countOf(b.err(), said), 1u) << b.err();
        EXPECT_FALSE(contains(b.out() + b.err(), "carried over into")) << b.out() << b.err();
        EXPECT_TRUE(fs::is_directory(kept));
    }
    a.signal(SIGTERM);
    EXPECT_TRUE(a.endedWith(0)) << a.out() << a.err();
    EXPECT_FALSE(contains(a.out() + a.err(), "Error writing")) << a.err();
    EXPECT_TRUE(contains(readFileText(kept + "/dozaduzor_cvars.cfg"), "bind \"K\" \"echo made by A\"\n"));

    {
        SCOPED_TRACE("C, alone");
        PlayerRun c(m.root.path(), m.shared, args, "c");
        const bool started = c.waitFor("STARTED UP");
        c.signal(SIGTERM);
        ASSERT_TRUE(started) << c.out() << c.err();
        EXPECT_TRUE(c.endedWith(0)) << c.out() << c.err();
        EXPECT_TRUE(contains(c.err(), "The files kept in " + kept + " while the profile folder could not be used are "
                                      "carried over into " + m.profile + ": ")) << c.err();
        EXPECT_FALSE(fs::exists(kept));
        EXPECT_TRUE(contains(readFileText(m.profile + "/dozaduzor_cvars.cfg"), "bind \"K\" \"echo made by A\"\n"));
    }

    {
        SCOPED_TRACE("a quit whose settings cannot be written");
        ASSERT_EQ(chmod(m.profile.c_str(), 0555), 0);
        PlayerRun d(m.root.path(), m.shared, args, "d");
        ASSERT_TRUE(d.waitFor("STARTED UP")) << d.out() << d.err();
        std::error_code ec;
        fs::remove_all(kept, ec);   // as a careless clean-up would
        d.signal(SIGTERM);
        EXPECT_TRUE(d.endedWith(7)) << d.end() << "\n" << d.out() << d.err();
        EXPECT_TRUE(contains(d.err(), "Error writing dozaduzor.cfg: No such file or directory\n")) << d.err();
        ASSERT_EQ(chmod(m.profile.c_str(), 0755), 0);
    }

    for (int32_t round = 0; round < 3; round++) {
        SCOPED_TRACE("two starts at once, round " + std::to_string(round));
        fs::create_directories(kept);
        // Enough files that a carry takes a while: two carrying at once would meet.
        for (int32_t n = 0; n < 300; n++)
            m.root.write("shared/dozaduzor-profile/capt" + std::to_string(round * 1000 + n) + ".png", "shot");
        ASSERT_EQ(chown(kept.c_str(), kPlayer, kPlayer), 0);
        ASSERT_EQ(chmod(kept.c_str(), 0700), 0);
        ASSERT_TRUE(giveTreeToOrdinaryUser(kept));
        const auto begun = std::chrono::steady_clock::now();
        PlayerRun  one(m.root.path(), m.shared, args, "one"), two(m.root.path(), m.shared, args, "two");
        // When the carry was seen to be over (its line said), in seconds from the starts.
        double carried = -1;
        for (int32_t waited = 0; waited < 120000; waited += 20) {
            if (carried < 0 && contains(one.err() + two.err(), "carried over into"))
                carried = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            const bool up = contains(one.out(), "STARTED UP") && contains(two.out(), "STARTED UP");
            if (up || one.ended() || two.ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const bool started = contains(one.out(), "STARTED UP") && contains(two.out(), "STARTED UP");
        one.signal(SIGTERM);
        two.signal(SIGTERM);
        ASSERT_TRUE(started) << one.err() << two.err();
        EXPECT_TRUE(one.endedWith(0)) << one.err();
        EXPECT_TRUE(two.endedWith(0)) << two.err();
        const std::string both = one.err() + two.err();
        EXPECT_EQ(countOf(both, "carried over into"), 1u) << both;
        EXPECT_FALSE(contains(both, "could not be read")) << both;
        EXPECT_FALSE(contains(both, "Error writing")) << both;
        for (int32_t n = 0; n < 300; n++)
            ASSERT_EQ(readFileText(m.profile + "/capt" + std::to_string(round * 1000 + n) + ".png"), "shot") << n;
        const std::string waited = "Another start of the game is carrying the files kept in " + kept + " into the "
                                   "profile folder: waiting for it while it moves files";
        const std::string inUse = "The profile folder " + m.profile + " can be used again, but " + kept + " is in use "
                                  "by another running start of the game, and its files are carried over at a later "
                                  "start";
        if (!contains(both, inUse)) {
            // The carry was over within the other's wait: it found nothing left.
            EXPECT_FALSE(contains(both, "The profile folder ")) << both;
            EXPECT_FALSE(fs::exists(kept));
            continue;
        }
        // The carry moved nothing for the whole bound (a machine too busy to run it at all) and
        // the other went on with the folder as one in use: said, and only when the carry was
        // indeed not over by then (a second of leeway for the moment between the waiting
        // start's last look and its clock).
        SCOPED_TRACE("the carry stood still for the other start's whole wait");
        EXPECT_EQ(countOf(both, "The profile folder "), 1u) << both;
        EXPECT_EQ(countOf(both, waited), 1u) << both;
        ASSERT_GE(carried, 0) << both;
        EXPECT_GE(carried, kKeptFolderCarryWaitSeconds - 1.0) << "the start gave up waiting for a carry long over\n"
                                                               << both;
        std::error_code ec;
        fs::remove_all(kept, ec);   // what the waiting start kept, for the next round
    }
}

// A start carrying the kept folder is stopped (here a helper process that took the carry's
// lock and stopped itself): a later start waits for it at most the bound, saying so on standard
// error and in the log, and then runs using the kept folder as one in use, leaving the carry to
// a later start. A quit asked for during the wait ends the start at once, as ever. Once the
// stopped start goes on and lets the folder go, the next start carries it.
TEST(ProgramSharedFolder, AStoppedCarryHoldsALaterStartAtMostTheBound)
{
    if (geteuid() != 0) GTEST_SKIP() << "the start folder of another owner is made by the superuser";
    SharedMachine m;
    fs::create_directories(m.profile);
    m.root.write("config/dozaduzor/dozaduzor.cfg", "[Screen Setup]\nScreenWidth = 320\n");
    const std::string kept = m.shared + "/dozaduzor-profile";
    fs::create_directories(kept);
    m.root.write("shared/dozaduzor-profile/dozaduzor_autoexec.cfg", "echo KEPT SCRIPT RUN\n");
    ASSERT_TRUE(giveTreeToOrdinaryUser(m.root.path()));
    ASSERT_EQ(chown(m.shared.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(m.shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(kept.c_str(), 0700), 0);
    const std::vector<std::string> args = {"-quick", "-h", m.root.file("data/ready.def")};

    const pid_t carrier = fork();
    ASSERT_GE(carrier, 0);
    if (carrier == 0) {
        const int fd = open(kept.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        raise(SIGSTOP);   // stopped in the middle of its carry
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(carrier, &status, WUNTRACED), carrier);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const std::string waiting = "Another start of the game is carrying the files kept in " + kept + " into the profile "
                                "folder: waiting for it while it moves files, and at most 5 seconds after it last "
                                "moved one (if that start is stopped, let it go on or end it).\n";
    using Clock = std::chrono::steady_clock;
    {
        SCOPED_TRACE("a start while the carry is stopped");
        const auto began = Clock::now();
        PlayerRun  b(m.root.path(), m.shared, args, "b");
        const bool started = b.waitFor("STARTED UP");
        const auto took    = Clock::now() - began;
        b.signal(SIGTERM);
        ASSERT_TRUE(started) << b.out() << b.err();
        EXPECT_TRUE(b.endedWith(0)) << b.out() << b.err();
        EXPECT_GE(took, std::chrono::seconds(kKeptFolderCarryWaitSeconds) - std::chrono::milliseconds(100));
        EXPECT_LT(took, std::chrono::seconds(kKeptFolderCarryWaitSeconds + 20)) << "held past the bound";
        EXPECT_EQ(countOf(b.err(), waiting), 1u) << b.err();
        EXPECT_EQ(countOf(readFileText(m.root.file("state/dozaduzor/dozaduzor.log")), waiting), 1u);
        const std::string inUse = "The profile folder " + m.profile + " can be used again, but " + kept + " is in use "
                                  "by another running start of the game, and its files are carried over at a later "
                                  "start: what it holds is read, but settings and saves are kept in " + kept +
                                  " instead.\n";
        EXPECT_EQ(countOf(b.err(), inUse), 1u) << b.err();
        EXPECT_TRUE(contains(b.out(), "KEPT SCRIPT RUN")) << b.out();
        EXPECT_FALSE(contains(b.out() + b.err(), "carried over into")) << b.err();
        EXPECT_TRUE(fs::exists(kept + "/dozaduzor.cfg")) << "the settings were not kept in the kept folder";
        EXPECT_FALSE(fs::exists(m.profile + "/dozaduzor_autoexec.cfg"));
    }
    {
        SCOPED_TRACE("a quit asked for during the wait");
        PlayerRun c(m.root.path(), m.shared, args, "c");
        bool      said = false;
        for (int32_t waited = 0; waited < 60000 && !said; waited += 20) {
            said = contains(c.err(), waiting);
            if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(said) << c.out() << c.err();
        const auto asked = Clock::now();
        c.signal(SIGTERM);
        EXPECT_TRUE(c.endedWith(0)) << c.end() << "\n" << c.out() << c.err();
        EXPECT_LT(Clock::now() - asked, std::chrono::seconds(kKeptFolderCarryWaitSeconds)) << "the wait held the quit";
        EXPECT_FALSE(contains(c.out() + c.err(), "did not come in time")) << c.err();
    }
    kill(carrier, SIGCONT);
    ASSERT_EQ(waitpid(carrier, &status, 0), carrier);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    {
        SCOPED_TRACE("the next start, with the carry gone");
        PlayerRun d(m.root.path(), m.shared, args, "d");
        const bool started = d.waitFor("STARTED UP");
        d.signal(SIGTERM);
        ASSERT_TRUE(started) << d.out() << d.err();
        EXPECT_TRUE(d.endedWith(0)) << d.out() << d.err();
        EXPECT_FALSE(contains(d.err(), waiting)) << d.err();
        EXPECT_TRUE(contains(d.err(), "carried over into " + m.profile)) << d.err();
        EXPECT_FALSE(fs::exists(kept));
        EXPECT_EQ(readFileText(m.profile + "/dozaduzor_autoexec.cfg"), "echo KEPT SCRIPT RUN\n");
    }
}

// Another user's links are not written through in a folder of theirs either (0755, where the
// kernel would follow a link of the folder's owner): the player starts with -usecwd in it,
// where the log, the binds, the cache and a recording would be written and the other user
// has put links to the player's own files. None of them changes (bytes, place, time,
// rights); each refusal is said once, naming the file by its full path, the link and what to
// do (the data cache's in the log alone: it only spares checksums); and as the settings could
// not be kept, the quit ends with status 7.
TEST(ProgramSharedFolder, LinksInAnotherUsersFolderChangeNoneOfThePlayersFiles)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    SharedMachine m;
    const std::string theirs = m.root.file("theirs");
    fs::create_directories(theirs);
    const std::pair<const char *, const char *> links[] = {
        {"dozaduzor.log", "thesis.txt"}, {"dozaduzor_cvars.cfg", "notes.txt"}, {"grpfiles.cache", "cache.bin"},
        {"DATA.VCR", "film.bin"}};
    for (const auto &[name, target] : links) {
        m.root.write("home/" + std::string(target), "the player's own " + std::string(target) + "\n");
        ASSERT_EQ(symlink((m.home + "/" + target).c_str(), (theirs + "/" + name).c_str()), 0);
    }
    ASSERT_TRUE(giveTreeToOrdinaryUser(m.root.path()));
    for (const auto &[name, target] : links) {
        ASSERT_EQ(chmod((m.home + "/" + target).c_str(), 0600), 0);
        plantAsTheOtherUser(theirs + "/" + name);
    }
    ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0755), 0);
    const auto homeBefore = treeOf(m.home), theirsBefore = treeOf(theirs);

    PlayerRun run(m.root.path(), theirs, {"-usecwd", "-record", "-quick", "-h", m.root.file("data/ready.def")}, "run");
    const bool started = run.waitFor("STARTED UP");
    run.signal(SIGTERM);
    ASSERT_TRUE(started) << run.out() << run.err();
    EXPECT_TRUE(run.endedWith(7)) << run.end() << "\n" << run.out() << run.err();
    EXPECT_TRUE(treeOf(m.home) == homeBefore) << "the player's files were changed through the links";
    EXPECT_TRUE(treeOf(theirs) == theirsBefore) << "the other user's folder was changed";
    const std::string rule = "it is a link that user 1001 made in " + theirs + ", and files are written only "
                             "through links of your own or root's";
    const std::string left = ". The link and the file it leads to are left as they are; to keep this file, remove "
                             "the link or start the game in a folder of your own.\n";
    // Read, another user's link leads only to their own or root's files: the binds and the cache
    // are not read through it, and so not written either, in one line each.
    const std::string leads = "it is a link that user 1001 made in " + theirs + ", and leads to a file of yours: "
                              "another user's link is followed to only what that user could read, their own files "
                              "and root's that everyone may read";
    for (const std::string &said :
         {"The log file " + theirs + "/dozaduzor.log cannot be written (" + rule + "): there is no log file. To have "
          "one, start the game in a folder of your own.\n",
          theirs + "/dozaduzor_cvars.cfg is neither read nor written: " + leads + ". The link and the file it leads "
                   "to are left as they are, and the default binds are used; to have your binds kept, start the game "
                   "in a folder of your own.\n",
          theirs + "/DATA.VCR is not written: " + rule + left})
        EXPECT_EQ(countOf(run.err(), said), 1u) << said << "\n" << run.err();
    EXPECT_FALSE(contains(run.err(), "dozaduzor_cvars.cfg is not written")) << run.err();
    // With no log file, what it would hold is on standard output.
    EXPECT_EQ(countOf(run.out(), theirs + "/grpfiles.cache is not used: " + leads +
                                     ". The game data is checksummed again, and the file is left as it is.\n"),
              1u)
        << run.out();
    EXPECT_FALSE(contains(run.err(), "grpfiles.cache")) << run.err();
}

// With KORVAX_LOGSTDOUT=TRUE, standard output goes to stdout.txt in the start folder only
// when that is the player's own file or none yet: not through another user's link to the
// player's file (the file keeps its bytes), and not into a pipe, which would hold the start
// for good. Output then stays where it was, and standard error says why and what to do.
TEST(ProgramSharedFolder, StdoutGoesOnlyToAFileOfThePlayersOwn)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    struct Case {
        const char *name;
        bool        pipe;   // else a link to the player's thesis
        const char *why;
    };
    const Case kCases[] = {
        {"another user's link to the player's file", false,
         "it is a link that user 1001 made in @, and files are written only through links of your own or root's"},
        {"another user's pipe", true, "it is user 1001's pipe"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        SharedMachine     m;
        const std::string theirs = m.root.file("theirs"), planted = m.root.file("theirs/stdout.txt");
        fs::create_directories(theirs);
        m.root.write("home/thesis.txt", "the player's own thesis\n");
        if (c.pipe) {
            ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
        } else {
            ASSERT_EQ(symlink((m.home + "/thesis.txt").c_str(), planted.c_str()), 0);
        }
        ASSERT_TRUE(giveTreeToOrdinaryUser(m.root.path()));
        plantAsTheOtherUser(planted);
        if (c.pipe) {
            ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
        }
        ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
        ASSERT_EQ(chmod(theirs.c_str(), 0755), 0);
        const auto homeBefore = treeOf(m.home), theirsBefore = treeOf(theirs);

        PlayerRun run(m.root.path(), theirs, {"-quick", "-h", m.root.file("data/ready.def")}, "run",
                      {"KORVAX_LOGSTDOUT=TRUE"});
        const bool started = run.waitFor("STARTED UP");
        run.signal(SIGTERM);
        EXPECT_TRUE(started) << "the start did not go on\n" << run.out() << run.err();
        EXPECT_TRUE(run.endedWith(0)) << run.end() << "\n" << run.out() << run.err();
        EXPECT_TRUE(treeOf(m.home) == homeBefore) << "the player's file was written through the link";
        EXPECT_TRUE(treeOf(theirs) == theirsBefore);
        std::string why = c.why;
        if (why.find('@') != std::string::npos) why.replace(why.find('@'), 1, theirs);
        const std::string said = "KORVAX_LOGSTDOUT is set, but " + theirs + "/stdout.txt cannot be written (" + why +
                                 "): standard output and standard error are left as they are. To have them in "
                                 "stdout.txt, start the game in a folder of your own.\n";
        EXPECT_EQ(countOf(run.err(), said), 1u) << run.err();
    }
}

// With -usecwd in a shared start folder, another user's file, pipe or folder at the log's own
// name is left as it is, and the line that says there is no log file says whose and what it is
// and what helps: not moving it (it is not the player's), but a folder of the player's own.
// The player's own pipe there is the player's to move.
TEST(ProgramSharedFolder, ALogNameHeldByAnotherUsersEntryIsSaidWithWhatHelps)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    struct Case {
        const char *name;
        mode_t      kind;
        uid_t       owner;
        const char *why;    // @ stands for the start folder
        const char *help;   // the same
    };
    const Case kCases[] = {
        {"another user's file", S_IFREG, kOther, "it is user 1001's file", "start the game in a folder of your own"},
        {"another user's pipe", S_IFIFO, kOther, "it is user 1001's pipe", "start the game in a folder of your own"},
        {"another user's folder", S_IFDIR, kOther, "it is user 1001's folder", "start the game in a folder of your own"},
        {"the player's pipe", S_IFIFO, kPlayer, "it is not a regular file", "move or remove @/dozaduzor.log"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        SharedMachine     m;
        const std::string log = m.shared + "/dozaduzor.log";
        if (c.kind == S_IFREG) m.root.write("shared/dozaduzor.log", "their own notes\n");
        if (c.kind == S_IFIFO) {
            ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
        }
        if (c.kind == S_IFDIR) {
            ASSERT_EQ(mkdir(log.c_str(), 0755), 0);
        }
        ASSERT_EQ(chown(log.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(log.c_str(), 0644), 0);
        const FileState before = stateOf(log);
        PlayerRun run(m.root.path(), m.shared, {"-usecwd", "-quick", "-h", m.root.file("data/ready.def")}, "run");
        const bool started = run.waitFor("STARTED UP");
        run.signal(SIGTERM);
        EXPECT_TRUE(started) << "the start did not go on\n" << run.out() << run.err();
        std::string said = "The log file @/dozaduzor.log cannot be written (" + std::string(c.why) +
                           "): there is no log file. To have one, " + c.help + ".\n";
        for (size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, m.shared);
        EXPECT_EQ(countOf(run.err(), said), 1u) << said << "\n" << run.err();
        EXPECT_TRUE(stateOf(log) == before) << "what stands at the log's name was changed";
    }
}

// The quit ends with status 7 when the binds could not be written because another user's
// link or file holds their name in the shared start folder of a -usecwd run, wherever the
// link leads (a file of root's, or the player's own file made read-only); the refusal is
// said once, for reading and writing alike. Only the player's own file, made read-only by
// the player, is left as it is on purpose: that quit ends with 0.
TEST(ProgramSharedFolder, BindsKeptOutByAnotherUsersLinkOrFileEndWithStatus7)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    enum class Planted { LinkToRootsFile, LinkToTheirOwnReadOnlyFile, TheirFile, ThePlayersReadOnlyFile };
    struct Case {
        const char *name;
        Planted     planted;
        int         status;
        const char *said;   // on standard error; @ stands for the start folder
    };
    const std::string rule = "@/dozaduzor_cvars.cfg is neither read nor written: it is a link that user 1001 made in "
                             "@, a folder everyone may write, so it is not followed. The link and the file it leads "
                             "to are left as they are, and the default binds are used; to have your binds kept, "
                             "start the game in a folder of your own.\n";
    const std::string theirFile = "@/dozaduzor_cvars.cfg is neither read nor written: it is user 1001's file in @, a "
                                  "folder everyone may write, where anyone could have put it. It is left as it is, and "
                                  "the default binds are used; to have your binds kept, start the game in a folder of "
                                  "your own.\n";
    const Case kCases[] = {
        {"another user's link to a file of root's", Planted::LinkToRootsFile, 7, rule.c_str()},
        {"another user's link to the player's read-only file", Planted::LinkToTheirOwnReadOnlyFile, 7, rule.c_str()},
        {"another user's file", Planted::TheirFile, 7, theirFile.c_str()},
        {"the player's own read-only file", Planted::ThePlayersReadOnlyFile, 0,
         "Error writing @/dozaduzor_cvars.cfg: Permission denied\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        SharedMachine     m;
        const std::string cvars = m.shared + "/dozaduzor_cvars.cfg", rootsFile = m.root.file("hostname"),
                          readOnly = m.home + "/cvars.txt";
        m.root.write("hostname", "root's own file\n");
        m.root.write("home/cvars.txt", "// the player's, kept as it is\n");
        switch (c.planted) {
        case Planted::LinkToRootsFile: ASSERT_EQ(symlink(rootsFile.c_str(), cvars.c_str()), 0); break;
        case Planted::LinkToTheirOwnReadOnlyFile: ASSERT_EQ(symlink(readOnly.c_str(), cvars.c_str()), 0); break;
        case Planted::TheirFile:
        case Planted::ThePlayersReadOnlyFile: m.root.write("shared/dozaduzor_cvars.cfg", "// kept as it is\n"); break;
        }
        ASSERT_TRUE(giveTreeToOrdinaryUser(m.root.path()));
        ASSERT_EQ(chown(m.shared.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(m.shared.c_str(), 01777), 0);
        ASSERT_EQ(chown(rootsFile.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(rootsFile.c_str(), 0644), 0);
        ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
        if (c.planted == Planted::ThePlayersReadOnlyFile) {
            ASSERT_EQ(chmod(cvars.c_str(), 0444), 0);
        } else {
            plantAsTheOtherUser(cvars);
            if (c.planted == Planted::TheirFile) {
                ASSERT_EQ(chmod(cvars.c_str(), 0644), 0);
            }
        }
        const FileState before = stateOf(cvars), rootsBefore = stateOf(rootsFile), readOnlyBefore = stateOf(readOnly);

        PlayerRun run(m.root.path(), m.shared, {"-usecwd", "-quick", "-h", m.root.file("data/ready.def")}, "run");
        const bool started = run.waitFor("STARTED UP");
        run.signal(SIGTERM);
        ASSERT_TRUE(started) << run.out() << run.err();
        EXPECT_TRUE(run.endedWith(c.status)) << run.end() << "\n" << run.out() << run.err();
        std::string said = c.said;
        for (size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, m.shared);
        EXPECT_EQ(countOf(run.err(), said), 1u) << run.err();
        EXPECT_EQ(countOf(run.err(), "dozaduzor_cvars.cfg"), 1u) << run.err();
        EXPECT_TRUE(contains(run.out() + run.err(), "Wrote " + m.shared + "/dozaduzor.cfg\n"))
            << "the settings file was not written";
        EXPECT_TRUE(stateOf(cvars) == before);
        EXPECT_TRUE(stateOf(rootsFile) == rootsBefore);
        EXPECT_TRUE(stateOf(readOnly) == readOnlyBefore);
    }
}

// What stands at a name where the program writes a file: made by the test, given to owner.
using NoFile = EntryKind;

// A -usecwd run in a folder everyone may write, where a socket, a pipe or a folder stands at
// the name of the settings or the binds: another user's (left there by a run of theirs) or the
// player's own. The file is not written, the thing stays as it was, and exactly one line,
// on standard error and in the log, names the file by its full path, what stands there and
// whose it is, with what helps: a folder of the player's own for another user's thing (the
// player cannot remove it there), moving it away for the player's own. As the settings were
// not kept, the quit ends with status 7.
TEST(ProgramSharedFolder, NoFileAtTheNameOfTheSettingsIsSaidOnceAndEndsWithStatus7)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    struct Case {
        const char *file;
        NoFile      kind;
        const char *kindName;
        uid_t       owner;
    };
    std::vector<Case> cases;
    for (const char *file : {"dozaduzor.cfg", "dozaduzor_cvars.cfg"})
        for (const auto &[kind, kindName] :
             {std::pair{NoFile::Socket, "socket"}, std::pair{NoFile::Pipe, "pipe"}, std::pair{NoFile::Folder, "folder"}})
            for (const uid_t owner : {kOther, kPlayer}) cases.push_back({file, kind, kindName, owner});
    for (const Case &c : cases) {
        const bool theirs = c.owner == kOther;
        SCOPED_TRACE(std::string(c.file) + ", " + (theirs ? "another user's " : "the player's ") + c.kindName);
        SharedMachine     m;
        const std::string path = m.shared + "/" + c.file;
        makeOwnedEntry(path, c.kind, c.owner);
        const FileState before = stateOf(path);

        PlayerRun run(m.root.path(), m.shared, {"-usecwd", "-quick", "-h", m.root.file("data/ready.def")}, "run");
        const bool started = run.waitFor("STARTED UP");
        run.signal(SIGTERM);
        ASSERT_TRUE(started) << run.out() << run.err();
        EXPECT_TRUE(run.endedWith(7)) << run.end() << "\n" << run.out() << run.err();
        const std::string kind = c.kindName;
        // Another user's, in a folder everyone may write, is not read as the player's either:
        // one line for the read and the write.
        const bool        binds = std::string(c.file) == "dozaduzor_cvars.cfg";
        const std::string said =
            theirs ? path + " is neither read nor written: it is user 1001's " + kind + " in " + m.shared +
                         ", a folder everyone may write, where anyone could have put it. It is left as it is, and the " +
                         (binds ? "default binds are used; to have your binds kept"
                                : "defaults are used; to have your settings kept") +
                         ", start the game in a folder of your own.\n"
                   : path + " is not written: a " + kind + " of yours stands at that name. It is left as it is; " +
                         "to have the file written, move the " + kind + " away.\n";
        const std::string log = readFileText(m.shared + "/dozaduzor.log");
        EXPECT_EQ(countOf(run.err(), said), 1u) << said << "\n" << run.err();
        EXPECT_EQ(countOf(log, said), 1u) << said << "\n" << log;
        EXPECT_EQ(countOf(run.err(), c.file), 1u) << run.err();
        EXPECT_EQ(countOf(log, c.file), 1u) << log;
        EXPECT_TRUE(stateOf(path) == before) << "what stands there was changed";
    }
}

// Another user's -usecwd run left its files in a start folder everyone may write (its
// settings, binds, data cache and, in one row, its log); the player's -usecwd run there says
// each file once over the whole run, on standard error and in the log: not again at each save,
// nor as a bare "Error writing" after the reason was said. The data cache is simply not used:
// one log line, nothing on standard error and no advice to copy it. Every file stays theirs as
// it was, and as the settings were not kept, the quit ends with status 7.
TEST(ProgramSharedFolder, AnotherUsersLeftoversAreSaidOnceEach)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    for (const bool theirLog : {false, true}) {
        SCOPED_TRACE(theirLog ? "their log too" : "no log of theirs");
        SharedMachine            m;
        std::vector<std::string> left = {"dozaduzor.cfg", "dozaduzor_cvars.cfg", "grpfiles.cache"};
        if (theirLog) left.push_back("dozaduzor.log");
        for (const std::string &name : left) {
            m.root.write("shared/" + name, "; user 1001's " + name + "\n");
            plantAsTheOtherUser(m.shared + "/" + name);
            ASSERT_EQ(chmod((m.shared + "/" + name).c_str(), 0644), 0);
        }
        const auto sharedBefore = treeOf(m.shared);

        PlayerRun run(m.root.path(), m.shared, {"-usecwd", "-quick", "-h", m.root.file("data/ready.def")}, "run");
        const bool started = run.waitFor("STARTED UP");
        run.signal(SIGTERM);
        ASSERT_TRUE(started) << run.out() << run.err();
        EXPECT_TRUE(run.endedWith(7)) << run.end() << "\n" << run.out() << run.err();
        // Without a log file, what it would hold is on standard output and standard error.
        const std::string log = theirLog ? run.out() + run.err() : readFileText(m.shared + "/dozaduzor.log");
        const std::string theirs = "it is user 1001's file in " + m.shared + ", a folder everyone may write, where "
                                   "anyone could have put it";
        const std::string settings = m.shared + "/dozaduzor.cfg is neither read nor written: " + theirs + ". It is "
                                     "left as it is, and the defaults are used; to have your settings kept, start the "
                                     "game in a folder of your own.\n";
        const std::string binds = m.shared + "/dozaduzor_cvars.cfg is neither read nor written: " + theirs + ". It is "
                                  "left as it is, and the default binds are used; to have your binds kept, start the "
                                  "game in a folder of your own.\n";
        const std::string cache = m.shared + "/grpfiles.cache is not used: " + theirs + ". The game data is "
                                  "checksummed again, and the file is left as it is.\n";
        EXPECT_EQ(countOf(run.err(), settings), 1u) << run.err();
        EXPECT_EQ(countOf(run.err(), binds), 1u) << run.err();
        EXPECT_EQ(countOf(log, cache), 1u) << log;
        for (const auto &[name, onStderr] : {std::pair{"dozaduzor.cfg", 1u}, std::pair{"dozaduzor_cvars.cfg", 1u},
                                             std::pair{"grpfiles.cache", 0u}}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(countOf(run.err(), name), onStderr) << run.err();
            EXPECT_EQ(countOf(log, name), 1u) << log;
        }
        EXPECT_EQ(countOf(run.err(), "dozaduzor.log"), theirLog ? 1u : 0u) << run.err();
        EXPECT_FALSE(contains(run.out() + run.err(), "Error writing")) << run.err();
        EXPECT_FALSE(contains(run.out() + run.err(), "copy it into a folder of your own")) << run.err();
        auto sharedAfter = treeOf(m.shared);
        if (!theirLog) sharedAfter.erase("/dozaduzor.log");   // the player's own, made by the run
        EXPECT_TRUE(sharedAfter == sharedBefore) << "another user's file was changed";
    }
}

}  // namespace
