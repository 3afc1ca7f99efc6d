// program_shared_reads_test.cpp: the built program started by an ordinary user (the player)
// where another user of the machine could put files: a start folder everyone may write (mode
// 1777, as /tmp is). What the other user put there is not run or read as the player's: not
// their start-up scripts, not their level script, loose or in a group file, and not the
// player's private file through their link; the player's own scripts there still run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "containers.h"
#include "filetraps.h"
#include "headless_fixture.h"
#include "headless_episode.h"
#include "ownedfiles.h"
#include "player_run.h"
#include "tempdir.h"
#include "textlines.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kPlayer = kPlayerUid;   // the ordinary user the program runs as (filetraps.h)
constexpr uid_t kOther  = kOtherUid;    // another user of the machine

using headless::PlayerRun;

// The program run as the player (player_run.h) in `folder`, with the synthetic episode in
// root/data, level 1 at once, until its log holds `until`.
PlayerRun runPlayer(const std::string &root, const std::string &folder, std::vector<std::string> args,
                    const std::string &until)
{
    args.insert(args.begin(), {"-j", root + "/data", "-quick", "-1"});
    return headless::runPlayer(root, folder, std::move(args), {until});
}

// What the log says once level 1 has started (the synthetic episode has no music).
constexpr const char *kLevelStarted = "Error opening music track";

// The player's home, profile and state folders, the episode, and a start folder: one everyone
// may write (the superuser's, 1777) or the player's own (0755). Everything is the player's but
// what the test gives to others afterwards.
struct Machine {
    TempDir     root;
    std::string start;
    explicit Machine(bool shared)
    {
        start = root.file("start");
        headless::writeTestEpisode(root.file("data"));
        for (const char *f : {"home", "config", "state", "share", "start"}) fs::create_directories(root.file(f));
        root.write("home/secret.txt", "echo THE-PLAYERS-SECRET-LINE\nthe players second secret line\n");
        EXPECT_TRUE(giveTreeToOrdinaryUser(root.path()));
        EXPECT_EQ(chown(root.path().c_str(), 0, 0), 0);
        EXPECT_EQ(chmod(root.path().c_str(), 0755), 0);
        EXPECT_EQ(chmod(root.file("home/secret.txt").c_str(), 0600), 0);
        if (shared) {
            EXPECT_EQ(chown(start.c_str(), 0, 0), 0);
            EXPECT_EQ(chmod(start.c_str(), 01777), 0);
        }
    }
    // A file or link in the start folder, of that owner.
    void put(const std::string &name, const std::string &text, uid_t owner) const
    {
        putOwnedFile(start + "/" + name, text, owner);
    }
    void putBytes(const std::string &name, const Bytes &bytes, uid_t owner) const
    {
        putOwnedFile(start + "/" + name, bytes, owner);
    }
    void putLink(const std::string &name, const std::string &to, uid_t owner) const
    {
        makeOwnedLink(start + "/" + name, to, owner);
    }
    // Everything the program keeps for the player, as one text.
    std::string kept(const std::string &folder) const
    {
        std::string all;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file() && !it->is_symlink()) all += readFileText(it->path().string());
        return all;
    }
};

// A script that says it ran and leaves a mark the quit would keep in the player's binds.
std::string script(const std::string &mark)
{
    return "echo " + mark + "-RAN\nalias " + mark + "_was_here \"echo " + mark + "\"\nbind F9 \"" + mark + "_was_here\"\n";
}

}  // namespace

// Another user's start-up scripts and level script in a shared start folder, loose or in a
// group file of theirs there described as an add-on to the player's data, are not run, and
// nothing of them is kept in the player's profile; each is said once, with what to do. The
// same scripts of the player's own, in a shared start folder or the player's own, still run.
TEST(ProgramSharedReads, AnotherUsersScriptsInASharedStartFolderAreNotRun)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    enum class Planted { LooseFiles, GroupFile };
    struct Case {
        const char *name;
        bool        shared;   // the start folder is one everyone may write
        uid_t       owner;    // whose the scripts are
        Planted     planted;
    };
    const Case kCases[] = {
        {"another user's scripts in a shared folder", true, kOther, Planted::LooseFiles},
        {"another user's group file in a shared folder", true, kOther, Planted::GroupFile},
        {"the player's scripts in a shared folder", true, kPlayer, Planted::LooseFiles},
        {"the player's scripts in the player's folder", false, kPlayer, Planted::LooseFiles},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine m(c.shared);
        std::vector<std::string> planted;
        if (c.planted == Planted::LooseFiles) {
            m.put("dozaduzor_autoexec.cfg", script("AUTOEXEC"), c.owner);
            m.put("dozaduzor_cvars.cfg", script("CVARS"), c.owner);
            m.put("lev1.cfg", script("LEVEL"), c.owner);
            planted = {"dozaduzor_autoexec.cfg", "dozaduzor_cvars.cfg", "lev1.cfg"};
        } else {
            // Chosen as the main data file by its name, mounted over the data set it depends on.
            const std::string level = script("LEVEL");
            const Bytes       grp   = grpFile({{"LEV1.CFG", Bytes(level.begin(), level.end())}});
            const std::string episode = readFileText(m.root.file("data/synthetic.grp"));
            char info[256];
            snprintf(info, sizeof info,
                     "grpinfo { name \"Theirs\" crc 0x%08lX size %zu flags 2 dependency 0x%08lX }\n",
                     crc32(0, grp.data(), uInt(grp.size())), grp.size(),
                     crc32(0, reinterpret_cast<const Bytef *>(episode.data()), uInt(episode.size())));
            m.putBytes("stuff.dat", grp, c.owner);
            m.put("stuff.grpinfo", info, c.owner);
            planted = {"stuff.grpinfo", "stuff.dat"};
        }
        const PlayerRun run = runPlayer(m.root.path(), m.start, {}, kLevelStarted);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
        ASSERT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << run.out << run.err;
        const std::string profile = m.kept(m.root.file("config"));
        const bool        runs    = c.owner == kPlayer;
        for (const char *mark : {"AUTOEXEC", "CVARS", "LEVEL"}) {
            if (c.planted == Planted::GroupFile && std::string(mark) != "LEVEL") continue;
            SCOPED_TRACE(mark);
            EXPECT_EQ(countOf(run.out, std::string(mark) + "-RAN\n"), runs ? 1u : 0u) << run.out << run.err;
            EXPECT_EQ(profile.find(std::string(mark) + "_was_here") != std::string::npos, runs) << profile;
        }
        for (const std::string &name : planted) {
            // The copy the advice asks for goes where the game reads it: the profile folder.
            const std::string said = m.start + "/" + name + " is not read: it is user 1001's file in " + m.start +
                                     ", a folder everyone may write, where anyone could have put it. To use it, "
                                     "copy it into " +
                                     m.root.file("config/dozaduzor") + ", where the game looks for it.\n";
            EXPECT_EQ(countOf(run.err, said), runs ? 0u : 1u) << run.err;
        }
    }
}

// A start folder everyone may write without the sticky bit (root's, 0777) is no more the
// player's than /tmp is: another user's level script there does not run and its bind is not
// kept in the player's binds, with a profile folder and with -usecwd; the player's own runs.
TEST(ProgramSharedReads, AnotherUsersLevelScriptWhereEveryoneMayWriteWithoutTheStickyBitIsNotRun)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    for (const uid_t owner : {kOther, kPlayer})
        for (const bool usecwd : {false, true}) {
            SCOPED_TRACE(std::string(owner == kOther ? "another user's" : "the player's") + " script" +
                         (usecwd ? ", -usecwd" : ""));
            Machine m(false);
            ASSERT_EQ(chown(m.start.c_str(), 0, 0), 0);
            ASSERT_EQ(chmod(m.start.c_str(), 0777), 0);
            m.put("lev1.cfg", script("LEVEL"), owner);
            const PlayerRun run = runPlayer(m.root.path(), m.start, usecwd ? std::vector<std::string>{"-usecwd"}
                                                                           : std::vector<std::string>{},
                                            kLevelStarted);
            ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
            EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
            ASSERT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << run.out << run.err;
            const bool        runs  = owner == kPlayer;
            const std::string binds = readFileText((usecwd ? m.start : m.root.file("config/dozaduzor")) +
                                                   "/dozaduzor_cvars.cfg");
            EXPECT_EQ(countOf(run.out, "LEVEL-RAN\n"), runs ? 1u : 0u) << run.out << run.err;
            EXPECT_EQ(binds.find("LEVEL_was_here") != std::string::npos, runs) << binds;
            const std::string said = m.start + "/lev1.cfg is not read: it is user 1001's file in " + m.start +
                                     ", a folder everyone may write, where anyone could have put it. To use it, copy "
                                     "it into " + (usecwd ? "a folder of your own and start the game there.\n"
                                                          : m.root.file("config/dozaduzor") +
                                                                ", where the game looks for it.\n");
            EXPECT_EQ(countOf(run.err, said), runs ? 0u : 1u) << run.err;
        }
}

// Another user's folder in a shared start folder is not entered: the player's own start-up
// script there that runs a script from it by a name with the folder ("exec sub/x.cfg") runs
// nothing of theirs, said once with what to do; from the player's own folder there it runs.
TEST(ProgramSharedReads, AnotherUsersFolderInASharedStartFolderIsNotRead)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    for (const uid_t owner : {kOther, kPlayer}) {
        SCOPED_TRACE(owner == kOther ? "another user's folder" : "the player's folder");
        Machine m(true);
        m.put("dozaduzor_autoexec.cfg", "exec sub/x.cfg\n", kPlayer);
        ASSERT_EQ(mkdir((m.start + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(chown((m.start + "/sub").c_str(), owner, owner), 0);
        m.put("sub/x.cfg", script("SUB"), owner);
        const PlayerRun run = runPlayer(m.root.path(), m.start, {}, kLevelStarted);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
        ASSERT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << run.out << run.err;
        const bool runs = owner == kPlayer;
        EXPECT_EQ(countOf(run.out, "SUB-RAN\n"), runs ? 1u : 0u) << run.out << run.err;
        EXPECT_EQ(m.kept(m.root.file("config")).find("SUB_was_here") != std::string::npos, runs);
        const std::string said = m.start + "/sub/x.cfg is not read: the folder " + m.start + "/sub on its way is user "
                                 "1001's, in " + m.start + ", a folder everyone may write, where anyone could have put "
                                 "it, so nothing in it is read. To use what it holds, copy that folder into " +
                                 m.root.file("config/dozaduzor") + ", where the game looks for it.\n";
        EXPECT_EQ(countOf(run.err, said), runs ? 0u : 1u) << run.err;
        EXPECT_EQ(countOf(run.err, " is not read: "), runs ? 0u : 1u) << run.err;
    }
}

// With -usecwd in a shared start folder, another user's link to the player's private file (mode
// 0600) as the binds script, or their start-up script that runs it, brings no line of it into
// the log there (which they can read) or anywhere the program writes: the link is not followed
// and their script is not run, each said once.
TEST(ProgramSharedReads, ThePlayersPrivateFileIsNotReadThroughAnotherUsersLinkOrScript)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    struct Case {
        const char *name;
        const char *link;     // the other user's link to the secret, by this name; none
        const char *script;   // the other user's script that runs the secret, by this name; none
        std::string said;     // @ stands for the start folder
    };
    const std::string linked = " is not read: it is a link that user 1001 made in @, a folder everyone may write, so "
                               "it is not followed. To use the file it leads to, copy that file into a folder of your "
                               "own and start the game there.\n";
    // A -usecwd run has no profile folder: a copy is read where the game is started.
    const std::string theirs = " is not read: it is user 1001's file in @, a folder everyone may write, where anyone "
                               "could have put it. To use it, copy it into a folder of your own and start the game "
                               "there.\n";
    const Case kCases[] = {
        {"a link as the binds script", "dozaduzor_cvars.cfg", nullptr,
         "@/dozaduzor_cvars.cfg is neither read nor written: it is a link that user 1001 made in @, a folder everyone "
         "may write, so it is not followed. The link and the file it leads to are left as they are, and the default "
         "binds are used; to have your binds kept, start the game in a folder of your own.\n"},
        {"a link as the start-up script", "dozaduzor_autoexec.cfg", nullptr, "@/dozaduzor_autoexec.cfg" + linked},
        {"a start-up script that runs it", nullptr, "dozaduzor_autoexec.cfg", "@/dozaduzor_autoexec.cfg" + theirs},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine           m(true);
        const std::string secret = m.root.file("home/secret.txt");
        if (c.link) m.putLink(c.link, secret, kOther);
        if (c.script) m.put(c.script, "exec " + secret + "\n", kOther);
        const PlayerRun run = runPlayer(m.root.path(), m.start, {"-usecwd"}, kLevelStarted);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
        ASSERT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << run.out << run.err;
        for (const std::string &text : {run.out, run.err, m.kept(m.start), m.kept(m.root.file("state"))}) {
            EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
            EXPECT_EQ(text.find("secret line"), std::string::npos) << text;
        }
        std::string said = c.said;
        for (size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, m.start);
        EXPECT_EQ(countOf(run.err, said), 1u) << run.err;
        EXPECT_EQ(readFileText(secret), "echo THE-PLAYERS-SECRET-LINE\nthe players second secret line\n");
    }
}

// With -usecwd in a start folder everyone may write but without the sticky bit, another
// user's settings and binds there, which the system would let the player replace, are not read
// as the player's and not written over either: both stay as they were, each is said once, for
// reading and writing alike, and the run ends with status 7 as its settings could not be kept.
TEST(ProgramSharedReads, AnotherUsersSettingsNotReadAreNotWrittenOver)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    Machine m(false);
    ASSERT_EQ(chown(m.start.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(m.start.c_str(), 0777), 0);
    const std::string settings = "[Screen Setup]\nGamma = 7\n; THEIRS\n", binds = "bind F9 \"echo THEIRS\"\n";
    m.put("dozaduzor.cfg", settings, kOther);
    m.put("dozaduzor_cvars.cfg", binds, kOther);
    for (const char *name : {"dozaduzor.cfg", "dozaduzor_cvars.cfg"})
        ASSERT_EQ(chmod((m.start + "/" + name).c_str(), 0666), 0);
    const PlayerRun run = runPlayer(m.root.path(), m.start, {"-usecwd"}, kLevelStarted);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
    ASSERT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << run.out << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 7) << run.out << run.err;
    EXPECT_EQ(readFileText(m.start + "/dozaduzor.cfg"), settings);
    EXPECT_EQ(readFileText(m.start + "/dozaduzor_cvars.cfg"), binds);
    for (const char *name : {"dozaduzor.cfg", "dozaduzor_cvars.cfg"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        ASSERT_EQ(stat((m.start + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOther);
        const bool        binds = std::string(name) == "dozaduzor_cvars.cfg";
        const std::string said  = m.start + "/" + name + " is neither read nor written: it is user 1001's file in " +
                                 m.start + ", a folder everyone may write, where anyone could have put it. It is "
                                 "left as it is, and " + (binds ? "the default binds" : "the defaults") +
                                 " are used; to have your " + (binds ? "binds" : "settings") + " kept, start the game "
                                 "in a folder of your own.\n";
        EXPECT_EQ(countOf(run.err, said), 1u) << said << "\n" << run.err;
        EXPECT_EQ(countOf(run.err, name), 1u) << run.err;
    }
}

// A definitions file named with -h that is another user's, in a start folder everyone may
// write, is not read: said once, with what to do, and the log says no "Using DEF file" for it.
// The player's own file there is used, and said to be. A file named with no option before it
// is ignored, as by the game this follows, and that is said once, on standard error and in the
// log, with the options that take a file.
TEST(ProgramSharedReads, AnotherUsersDefinitionsFileIsSaidOnceAndNotUsed)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    for (const uid_t owner : {kOther, kPlayer}) {
        SCOPED_TRACE(owner == kOther ? "another user's file" : "the player's file");
        Machine m(true);
        m.put("extra.def", "echo EXTRA-DEF-READ\n", owner);
        const PlayerRun run =
            runPlayer(m.root.path(), m.start, {"-h", "extra.def", "../data/synthetic.grp", "../data/synthetic.grp"},
                      kLevelStarted);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
        ASSERT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << run.out << run.err;
        const std::string log  = readFileText(m.root.file("state/dozaduzor/dozaduzor.log"));
        const bool        used = owner == kPlayer;
        EXPECT_EQ(countOf(run.out, "EXTRA-DEF-READ\n"), used ? 1u : 0u) << run.out;
        EXPECT_EQ(countOf(log, "Using DEF file \"extra.def\".\n"), used ? 1u : 0u) << log;
        const std::string said = m.start + "/extra.def is not read: it is user 1001's file in " + m.start +
                                 ", a folder everyone may write, where anyone could have put it. To use it, copy it "
                                 "into " + m.root.file("config/dozaduzor") + ", where the game looks for it.\n";
        EXPECT_EQ(countOf(run.err, said), used ? 0u : 1u) << run.err;
        EXPECT_EQ(countOf(run.err, "extra.def"), used ? 0u : 1u) << run.err;
        if (!used) {
            EXPECT_EQ(countOf(log, "extra.def"), 1u) << log;
        }

        const std::string ignored = "\"../data/synthetic.grp\" is ignored: to add game data, name it with -g; a "
                                    "definitions file, with -h.\n";
        EXPECT_EQ(countOf(run.err, ignored), 1u) << run.err;
        EXPECT_EQ(countOf(log, ignored), 1u) << log;
    }
}

// Another user's definitions file named by its path with -h (absolute, or climbing with ".."
// from the start folder) is not read, and the line says to copy it into the profile folder and
// then to name it by its name alone: followed to the letter, the copy is read. Named by the
// same path again, the same file would be refused again.
TEST(ProgramSharedReads, TheAdviceForAnotherUsersDefinitionsFileNamedByItsPathFollowedGetsItRead)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    for (const bool absolute : {true, false}) {
        SCOPED_TRACE(absolute ? "an absolute path" : "a path that climbs with ..");
        Machine m(true);
        m.put("theirs.def", "echo THEIR-DEF-READ\n", kOther);
        const std::string named = absolute ? m.start + "/theirs.def" : "../start/theirs.def";
        PlayerRun run = runPlayer(m.root.path(), m.start, {"-h", named}, kLevelStarted);
        ASSERT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << run.out << run.err;
        EXPECT_EQ(countOf(run.out, "THEIR-DEF-READ\n"), 0u) << run.out;
        const std::string profile = m.root.file("config/dozaduzor");
        const std::string advice  = "To use it, copy it into " + profile + ", where the game looks for it. Then name "
                                   "it by its name alone, theirs.def.\n";
        EXPECT_EQ(countOf(run.err, advice), 1u) << run.err;
        EXPECT_EQ(countOf(run.err, " is not read: "), 1u) << run.err;
        // Followed: copied into the profile folder, and named as the line says.
        const std::string copy = profile + "/theirs.def";
        {
            std::ofstream out(copy);
            out << readFileText(m.start + "/theirs.def");
        }
        ASSERT_EQ(chown(copy.c_str(), kPlayer, kPlayer), 0);
        ASSERT_EQ(unlink(m.root.file("state/dozaduzor/dozaduzor.log").c_str()), 0);
        run = runPlayer(m.root.path(), m.start, {"-h", "theirs.def"}, kLevelStarted);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
        EXPECT_EQ(countOf(run.out, "THEIR-DEF-READ\n"), 1u) << run.out << run.err;
    }
}

// Another user's many files in a shared start folder, named like game data, and pipes there:
// a few of each folder are named and the rest counted in one line, at a start that neither
// opens nor checksums them; the player's own pipes are a few log lines and one count too.
TEST(ProgramSharedReads, AnotherUsersManyFilesAreAFewLinesAndOneCount)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    constexpr int32_t kTheirs = 200, kTheirPipes = 5, kPlayersPipes = 20;
    Machine m(true);
    for (int32_t i = 0; i < kTheirs; i++) m.put("theirs" + std::to_string(i) + ".grp", "", kOther);
    for (int32_t i = 0; i < kTheirPipes + kPlayersPipes; i++) {
        const std::string pipe = m.start + "/pipe" + std::to_string(i) + ".grp";
        ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
        const uid_t owner = i < kTheirPipes ? kOther : kPlayer;
        ASSERT_EQ(chown(pipe.c_str(), owner, owner), 0);
    }
    const PlayerRun run = runPlayer(m.root.path(), m.start, {}, kLevelStarted);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
    ASSERT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << run.out << run.err;
    const std::string log = readFileText(m.root.file("state/dozaduzor/dozaduzor.log"));
    EXPECT_EQ(countOf(run.err, " is not read: it is user 1001's file in " + m.start + ", "), 3u) << run.err;
    EXPECT_EQ(countOf(run.err, " is not read: "), 3u) << run.err;
    const std::string counted = "... and " + std::to_string(kTheirs + kTheirPipes - 3) + " more files of other users in " +
                                m.start + " are not read either.\n";
    EXPECT_EQ(countOf(run.err, counted), 1u) << run.err;
    EXPECT_EQ(countOf(run.err, " more file"), 1u) << run.err;
    EXPECT_EQ(countOf(log, "\": not a regular file\n"), 3u) << log;
    EXPECT_EQ(countOf(log, "Skipping " + std::to_string(kPlayersPipes - 3) + " more in \"" + m.start +
                               "\": not regular files either\n"),
              1u)
        << log;
    EXPECT_EQ(countOf(log, "Checksumming theirs"), 0u) << log;
    EXPECT_EQ(countOf(log, "Checksumming pipe"), 0u) << log;
}

// The advice to a file not read, followed, gets the file read: with a profile folder, a copy
// put where the advice says; without one (-usecwd), a copy in a folder of the player's own
// where the game is then started, and not while the game starts in the shared folder.
TEST(ProgramSharedReads, TheAdviceFollowedGetsTheFileRead)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    for (const bool usecwd : {false, true}) {
        SCOPED_TRACE(usecwd ? "a -usecwd run" : "a run with a profile folder");
        Machine           m(true);
        const std::string level = script("LEVEL");
        m.put("lev1.cfg", level, kOther);
        const std::vector<std::string> args = usecwd ? std::vector<std::string>{"-usecwd"} : std::vector<std::string>{};
        PlayerRun run = runPlayer(m.root.path(), m.start, args, kLevelStarted);
        ASSERT_NE(run.out.find(kLevelStarted), std::string::npos) << "level 1 did not start\n" << run.out << run.err;
        EXPECT_EQ(countOf(run.out, "LEVEL-RAN\n"), 0u) << run.out;
        const std::string copyInto = "To use it, copy it into ", there = ", where the game looks for it.\n";
        const size_t      at = run.err.find(copyInto), end = run.err.find(there, at);
        std::string       folder;
        if (usecwd) {
            EXPECT_NE(run.err.find(copyInto + "a folder of your own and start the game there.\n"), std::string::npos)
                << run.err;
            folder = m.root.file("mine");
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            ASSERT_EQ(chown(folder.c_str(), kPlayer, kPlayer), 0);
        } else {
            ASSERT_NE(end, std::string::npos) << run.err;
            folder = run.err.substr(at + copyInto.size(), end - at - copyInto.size());
            EXPECT_EQ(folder, m.root.file("config/dozaduzor"));
        }
        const std::string copy = folder + "/lev1.cfg";
        {
            std::ofstream out(copy);
            out << level;
        }
        ASSERT_EQ(chown(copy.c_str(), kPlayer, kPlayer), 0);
        // The next run's log is watched from its first line.
        const std::string log = usecwd ? m.start + "/dozaduzor.log" : m.root.file("state/dozaduzor/dozaduzor.log");
        ASSERT_EQ(unlink(log.c_str()), 0);
        // Started where it was before, the copy in a folder of one's own is not read without a profile.
        run = runPlayer(m.root.path(), m.start, args, kLevelStarted);
        EXPECT_EQ(countOf(run.out, "LEVEL-RAN\n"), usecwd ? 0u : 1u) << run.out << run.err;
        if (!usecwd) continue;
        run = runPlayer(m.root.path(), folder, args, kLevelStarted);
        EXPECT_EQ(countOf(run.out, "LEVEL-RAN\n"), 1u) << run.out << run.err;
    }
}
