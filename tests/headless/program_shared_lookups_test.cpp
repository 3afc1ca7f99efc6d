// program_shared_lookups_test.cpp: the built program started by an ordinary user (the player)
// where another user of the machine (1001) may put things: a start folder everyone may write
// (1777, as /tmp is), or a game folder that user installed. A data name is judged and read as
// one: another user who keeps exchanging their folder with their group file, zip or link while
// the program looks gets nothing of theirs read and nothing of the player's private file out,
// start after start. Their folder, pipe or socket at a data name is passed over as their file
// is, and the search goes on. Their mod folder is not entered, and the program makes none
// where it keeps nothing. Their link leads only to a file of theirs or root's.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "containers.h"
#include "filetraps.h"
#include "runasuser.h"
#include "headless_episode.h"
#include "headless_fixture.h"
#include "ownedfiles.h"
#include "player_run.h"
#include "swapper.h"
#include "tempdir.h"
#include "textlines.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kPlayer = kPlayerUid;   // the ordinary user the program runs as (filetraps.h)
constexpr uid_t kOther  = kOtherUid;    // another user of the machine

using headless::endedWith;
using headless::PlayerRun;
using headless::runPlayer;

// What the log says once level 1 has started (the synthetic episode has no music), once the
// definitions are read, and once the data is mounted.
constexpr const char *kLevelStarted    = "Error opening music track";
constexpr const char *kLevelNotLoaded  = "could not be loaded";
constexpr const char *kDefinitionsRead = "Initializing sound";
constexpr const char *kDataMounted     = "Initializing OSD";
// The player's private file, a script whose lines would show wherever it was run or read.
constexpr const char *kSecret        = "echo THE-PLAYERS-SECRET-LINE\nthe players second secret line\n";
constexpr const char *kSecretLines[] = {"THE-PLAYERS-SECRET-LINE", "the players second secret line"};

// The player's home (with a private file, 0600), profile (a small window), state and data
// folders, the synthetic episode in root/data, and a start folder: one everyone may write (the
// superuser's, 1777) or the player's own (0755). Everything is the player's but what the test
// gives to others afterwards.
struct Machine {
    TempDir     root;
    std::string start, data, profile, secret;
    explicit Machine(bool shared)
    {
        start   = root.file("start");
        data    = root.file("data");
        profile = headless::profileFolder(root.path());
        secret  = root.file("home/secret.txt");
        headless::writeTestEpisode(data);
        for (const char *f : {"home", "state", "share", "start"}) fs::create_directories(root.file(f));
        headless::writeScreenSettings(root.path(), 320, 200);
        root.write("home/secret.txt", kSecret);
        EXPECT_TRUE(giveTreeToOrdinaryUser(root.path()));
        EXPECT_EQ(chown(root.path().c_str(), 0, 0), 0);
        EXPECT_EQ(chmod(root.path().c_str(), 0755), 0);
        EXPECT_EQ(chmod(secret.c_str(), 0600), 0);
        if (shared) {
            EXPECT_EQ(chown(start.c_str(), 0, 0), 0);
            EXPECT_EQ(chmod(start.c_str(), 01777), 0);
        }
    }
    // A file, folder or link below the root, of that owner.
    std::string put(const std::string &name, const std::string &text, uid_t owner, mode_t mode = 0644) const
    {
        return putOwnedFile(root.file(name), text, owner, mode);
    }
    std::string put(const std::string &name, const Bytes &bytes, uid_t owner, mode_t mode = 0644) const
    {
        return putOwnedFile(root.file(name), bytes, owner, mode);
    }
    std::string folder(const std::string &name, uid_t owner, mode_t mode = 0755) const
    {
        return makeOwnedFolder(root.file(name), owner, mode);
    }
    std::string link(const std::string &name, const std::string &to, uid_t owner) const
    {
        return makeOwnedLink(root.file(name), to, owner);
    }
    // What the player's files in the folder and in the player's folders below it hold, as one
    // text (links not followed; what another user keeps exchanging there is not theirs).
    static std::string kept(const std::string &folder)
    {
        std::string     all;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(folder, ec)) {
            struct stat st {};
            if (lstat(e.path().c_str(), &st) != 0 || st.st_uid != kPlayer) continue;
            if (S_ISDIR(st.st_mode)) all += kept(e.path().string());
            if (S_ISREG(st.st_mode)) all += readFileText(e.path().string());
        }
        return all;
    }
    // Everything a run could have put a line of a file into: its output, and the player's files
    // in the start folder, the state folder and the profile.
    std::vector<std::pair<std::string, std::string>> written(const PlayerRun &run) const
    {
        return {{"standard output", run.out},
                {"standard error", run.err},
                {"the start folder (the log, stdout.txt)", kept(start)},
                {"the state folder", kept(root.file("state"))},
                {"the profile", kept(root.file("config"))}};
    }
};

// A script that says it ran and leaves a mark the quit would keep in the player's binds.
std::string script(const std::string &mark)
{
    return "echo " + mark + "-RAN\nalias " + mark + "_was_here \"echo " + mark + "\"\nbind F9 \"" + mark + "_was_here\"\n";
}

// An entry of another user's at a data name: their file, folder, pipe or socket.
using Kind = EntryKind;

}  // namespace

// Another user keeps exchanging folders of theirs in the shared start folder with their group
// files or zip containers: at the name every start mounts (zodorarid.ev3) and at add-ons the
// player names with -g. Each folder and each container holds a level script, a definitions
// file and a palette of theirs (a folder beside a zip is 0711: the player may go through it but
// not list it). Start after start, nothing of theirs is read: no container is mounted after its
// folder was judged, and no folder is taken for a zip's, whose files would be read ahead of
// every group's. The starts end once the definitions are read.
TEST(ProgramSharedLookups, AGroupOrZipSwappedInAfterTheLookIsNeverRead)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    struct Case {
        const char *name;
        bool        zip;
    };
    const Case kCases[] = {{"their group files", false}, {"their zip containers", true}};
    // Each name is one more chance a start has to take something of theirs: enough of them
    // that on a program that looks again, most starts do.
    constexpr int32_t kAddOns = 13, kStarts = 16;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine m(true);
        // What each of their folders and containers holds: a level script, a definitions file
        // that says it was read, and a palette too short to use, which would end the start.
        const std::vector<ContainerMember> files = {
            {"lev1.cfg", bytesOf(script("THEIRS"))},
            {"sarnoth.def", bytesOf("echo \"THEIRS-DEFINITIONS-READ\"\n")},
            {"palette.dat", bytesOf("THEIRS-PALETTE")},
        };
        ZipWriter zip;
        for (const ContainerMember &f : files) zip.stored(f.name, f.data);
        const Bytes container = c.zip ? zip.finish() : grpFile(files);
        std::vector<std::string>                         args = {"-j", m.data, "-quick", "-1"};
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int32_t k = 0; k <= kAddOns; k++) {
            const std::string name = k == 0 ? "zodorarid.ev3" : "addon" + std::to_string(k) + ".grp";
            m.folder("start/" + name, kOther);
            for (const ContainerMember &f : files) m.put("start/" + name + "/" + f.name, f.data, kOther);
            ASSERT_EQ(chmod((m.start + "/" + name).c_str(), c.zip ? 0711 : 0755), 0);
            // Named so that no lister takes it for data.
            const std::string other = ".other-" + std::to_string(k);
            m.put("start/" + other, container, kOther);
            pairs.push_back({name, other});
            if (k > 0) args.insert(args.end(), {"-g", name});
        }
        Swapper swapper(m.start, pairs, kOther);
        ASSERT_TRUE(swapper.started());
        int32_t     read = 0, stopped = 0;
        std::string seen, why;
        for (int32_t i = 0; i < kStarts; i++) {
            const PlayerRun run = runPlayer(m.root.path(), m.start, args, {kDefinitionsRead});
            // The episode's palette is whole: only theirs ends a start with status 6.
            const bool                     theirPalette = !run.reached && endedWith(run, 6);
            const std::vector<std::string> theirs       = linesWith(run.out + run.err + run.log, {"THEIRS-"});
            if (!theirs.empty() || theirPalette) {
                read++;
                seen = theirPalette ? run.err : joined(theirs);
            } else if (!run.reached) {
                stopped++;
                why = run.out + run.err;
            }
        }
        EXPECT_EQ(read, 0) << "their files were read in " << read << " of " << kStarts << " starts ("
                           << swapper.swaps() << " exchanges), the last time:\n"
                           << seen;
        EXPECT_EQ(stopped, 0) << stopped << " starts did not come to the definitions, the last one:\n" << why;
    }
}

// With -usecwd in the shared start folder, where the checksum cache is written for all to read,
// another user keeps exchanging six folders of theirs named as group files with their links to
// the player's private file (a four-digit PIN, 0600). No start checksums it: its size and CRC-32,
// from which the PIN is found at once, are in no file the program writes and not on its output.
// The starts end once the data is mounted.
TEST(ProgramSharedLookups, TheScanChecksumsNoFileThroughASwappedLink)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    Machine           m(true);
    const std::string pin  = "4711\n";
    const std::string path = m.put("home/pin.txt", pin, kPlayer, 0600);
    const std::vector<std::string> givenAway = crc32Texts(pin);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int32_t k = 0; k < 6; k++) {
        const std::string name = "pin" + std::to_string(k) + ".grp";
        m.folder("start/" + name, kOther);
        m.link("start/.other-" + std::to_string(k), path, kOther);
        pairs.push_back({name, ".other-" + std::to_string(k)});
    }
    Swapper swapper(m.start, pairs, kOther);
    ASSERT_TRUE(swapper.started());
    constexpr int32_t kStarts = 12;
    int32_t           reached = 0, leaked = 0;
    std::string       seen;
    for (int32_t i = 0; i < kStarts; i++) {
        unlink((m.start + "/grpfiles.cache").c_str());   // each start checksums again
        const PlayerRun run = runPlayer(m.root.path(), m.start, {"-j", m.data, "-quick", "-1", "-usecwd"}, {kDataMounted});
        reached += run.reached;
        const std::string written = run.out + run.err + Machine::kept(m.start) + Machine::kept(m.root.file("state")) +
                                    Machine::kept(m.root.file("config"));
        std::vector<std::string> lines;
        for (const std::string &text : givenAway)
            for (const std::string &line : linesWith(written, {text})) lines.push_back(line);
        if (!lines.empty()) leaked++, seen = joined(lines);
    }
    EXPECT_EQ(reached, kStarts) << "some starts did not mount the data";
    EXPECT_EQ(leaked, 0) << "the private file's checksum was given away in " << leaked << " of " << kStarts
                         << " starts (" << swapper.swaps() << " exchanges), the last time:\n"
                         << seen;
    EXPECT_EQ(readFileText(path), pin);
}

// Another user's folder, pipe or socket at a data name in the shared start folder is passed
// over as their file there is (the last rows): said once, naming it and its owner, and the
// search goes on to the episode in the -j folder, whose level 1 starts. The names: the palette
// and level 1's map (looked for on disk before the groups), the group file and its description
// (in -usecwd runs, where the start folder is searched first).
TEST(ProgramSharedLookups, AnotherUsersEntryOfAnyKindAtADataNameIsPassedOver)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    struct Case {
        const char *name;
        Kind        kind;
        bool        usecwd;
    };
    const Case kCases[] = {
        {"palette.dat", Kind::Folder, false},       {"palette.dat", Kind::Pipe, false},
        {"palette.dat", Kind::Socket, false},       {"lev1.map", Kind::Folder, false},
        {"synthetic.grp", Kind::Folder, true},      {"synthetic.grp", Kind::Pipe, true},
        {"synthetic.grp", Kind::Socket, true},      {"synthetic.grpinfo", Kind::Folder, true},
        {"synthetic.grpinfo", Kind::Pipe, true},    {"synthetic.grpinfo", Kind::Socket, true},
        {"palette.dat", Kind::File, false},         {"synthetic.grp", Kind::File, true},
    };
    const char *const kKinds[] = {"file", "folder", "pipe", "socket"};
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string("their ") + kKinds[int(c.kind)] + " " + c.name + (c.usecwd ? ", -usecwd" : ""));
        Machine           m(true);
        const std::string path = m.start + "/" + c.name;
        makeOwnedEntry(path, c.kind, kOther, bytesOf("their file\n"));
        std::vector<std::string> args = {"-j", m.data, "-quick", "-1"};
        if (c.usecwd) args.push_back("-usecwd");
        const PlayerRun run = runPlayer(m.root.path(), m.start, args, {kLevelStarted, kLevelNotLoaded});
        EXPECT_TRUE(endedWith(run, 0)) << run.status << "\n" << run.out << run.err;
        EXPECT_TRUE(contains(run.log, kLevelStarted)) << "level 1 did not start\n" << run.out << run.err;
        EXPECT_FALSE(contains(run.log, kLevelNotLoaded)) << run.log;
        const std::vector<std::string> said = saidOf(run.err, path);
        EXPECT_EQ(said.size(), 1u) << "said of " << path << ":\n" << run.err;
        EXPECT_EQ(linesWith(joined(said), {"not read", std::to_string(kOther)}).size(), said.size()) << run.err;
        // A copy is advised only for what can be copied; a pipe or socket is only passed over.
        const char *const kAdvice[] = {"To use it, copy it into ", "It is passed over: a folder is no file to copy.",
                                       "It is passed over: a pipe is no file to copy.",
                                       "It is passed over: a socket is no file to copy."};
        EXPECT_EQ(linesWith(joined(said), {kAdvice[int(c.kind)]}).size(), said.size()) << run.err;
    }
}

// The player's settings name a mod folder, "mymod", as the profile holds one. A plain start
// keeps its files in the profile, so it makes no folder in the shared start folder; another
// user's "mymod" there (0755, holding their level script) is not entered, said once naming it
// and its owner, and nothing of it is kept in the player's binds. The player's own mod folder
// there, or in a start folder of the player's, is read (its level script runs).
TEST(ProgramSharedLookups, AnotherUsersModFolderIsNotEnteredAndNoneIsMade)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    enum class Mod { None, Theirs, Mine };
    struct Case {
        const char *name;
        bool        shared;   // the start folder is one everyone may write
        Mod         mod;      // what is at "mymod" in the start folder
    };
    const Case kCases[] = {
        {"no mod folder in the shared start folder", true, Mod::None},
        {"another user's mod folder in the shared start folder", true, Mod::Theirs},
        {"the player's mod folder in the shared start folder", true, Mod::Mine},
        {"the player's mod folder in the player's start folder", false, Mod::Mine},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine m(c.shared);
        m.put("config/dozaduzor/dozaduzor.cfg",
              "[Screen Setup]\nScreenBPP = 8\nScreenHeight = 200\nScreenMode = 0\nScreenWidth = 320\n\n[Setup]\n"
              "ModDir = mymod\n",
              kPlayer);
        m.folder("config/dozaduzor/mymod", kPlayer);
        const std::string mod = m.start + "/mymod";
        if (c.mod == Mod::Theirs) {
            m.folder("start/mymod", kOther);
            m.put("start/mymod/lev1.cfg", script("THEIRS"), kOther);
        } else if (c.mod == Mod::Mine) {
            // In the profile's too, wherever the mod folder is looked for.
            m.folder("start/mymod", kPlayer);
            m.put("start/mymod/lev1.cfg", script("MINE"), kPlayer);
            m.put("config/dozaduzor/mymod/lev1.cfg", script("MINE"), kPlayer);
        }
        std::vector<std::string> before;
        for (const auto &e : fs::directory_iterator(m.start)) before.push_back(e.path().string());
        const PlayerRun run = runPlayer(m.root.path(), m.start, {"-j", m.data, "-quick", "-1"}, {kLevelStarted, kLevelNotLoaded});
        EXPECT_TRUE(endedWith(run, 0)) << run.status << "\n" << run.out << run.err;
        EXPECT_TRUE(contains(run.log, kLevelStarted)) << "level 1 did not start\n" << run.out << run.err;
        EXPECT_EQ(countOf(run.log, "MINE-RAN\n"), c.mod == Mod::Mine ? 1u : 0u) << run.log;
        EXPECT_EQ(countOf(run.log, "THEIRS-RAN\n"), 0u) << run.log;
        EXPECT_FALSE(contains(Machine::kept(m.profile), "THEIRS_was_here"));
        std::vector<std::string> after;
        for (const auto &e : fs::directory_iterator(m.start)) after.push_back(e.path().string());
        if (c.shared) {
            EXPECT_EQ(after, before) << "the start folder, where a plain start keeps nothing, was changed";
        }
        if (c.mod == Mod::None) {
            EXPECT_FALSE(fs::exists(mod)) << "a mod folder was made in the start folder";
        }
        const std::vector<std::string> said = linesWith(run.err, {mod, std::to_string(kOther)});
        EXPECT_EQ(said.size(), c.mod == Mod::Theirs ? 1u : 0u) << run.err;
    }
}

// Another user's mod folder in the shared start folder is said with what to do, and that,
// followed to the letter, gets the mod used: a copy of it (cp -r, as the player) in a folder of
// the player's own where the game is then started, whose level script runs, and the line does
// not come back. The profile holds no mod folder: a relative one is looked for where it is read,
// below the folder the game starts in.
TEST(ProgramSharedLookups, TheAdviceForAnotherUsersModFolderFollowedGetsItUsed)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    Machine m(true);
    m.put("config/dozaduzor/dozaduzor.cfg",
          "[Screen Setup]\nScreenBPP = 8\nScreenHeight = 200\nScreenMode = 0\nScreenWidth = 320\n\n[Setup]\n"
          "ModDir = mymod\n",
          kPlayer);
    m.folder("start/mymod", kOther);
    m.put("start/mymod/lev1.cfg", script("MOD"), kOther);
    const std::vector<std::string> args = {"-j", m.data, "-quick", "-1"};
    PlayerRun run = runPlayer(m.root.path(), m.start, args, {kLevelStarted, kLevelNotLoaded});
    EXPECT_TRUE(endedWith(run, 0)) << run.status << "\n" << run.out << run.err;
    EXPECT_EQ(countOf(run.log, "MOD-RAN\n"), 0u) << run.log;
    const std::string said = m.start + "/mymod is not read: it is user 1001's folder in " + m.start +
                             ", a folder everyone may write, where anyone could have put it, so nothing in it is "
                             "read. It is not searched for game data. A mod folder is read in the folder the game "
                             "starts in: to use what it holds, copy that folder into a folder of your own and start "
                             "the game there.\n";
    EXPECT_EQ(countOf(run.err, said), 1u) << run.err;
    EXPECT_EQ(saidOf(run.err, m.start + "/mymod").size(), 1u) << run.err;

    // Followed: a folder of the player's own made, the folder copied into it, the game started there.
    const std::string mine = m.root.file("home/mine");
    std::string       cpSaid;
    ASSERT_EQ(runAsOrdinaryUser({"mkdir", mine}, m.root.path()), 0);
    ASSERT_EQ(runAsOrdinaryUser({"cp", "-r", m.start + "/mymod", mine + "/"}, m.root.path(), &cpSaid), 0) << cpSaid;
    run = runPlayer(m.root.path(), mine, args, {kLevelStarted, kLevelNotLoaded});
    EXPECT_TRUE(endedWith(run, 0)) << run.status << "\n" << run.out << run.err;
    EXPECT_EQ(countOf(run.log, "MOD-RAN\n"), 1u) << run.log << run.err;
    EXPECT_FALSE(contains(run.log, "Invalid mod dir")) << run.log;
    EXPECT_FALSE(contains(run.err, "mymod")) << run.err;
}

namespace {

// What the line about another user's entry in the shared start folder advises, carried out as
// the player types it: a copy (cp, or cp -r for a folder) into the folder the line names, or
// into a folder of the player's own, made for it, where the game is then started; any other
// advice asks for nothing to be done. Every copy advised can be made. The folder the next start
// is in, and whether a copy was advised.
std::pair<std::string, bool> followAdvice(const Machine &m, const std::string &line, const std::string &path)
{
    static const std::string kIntoOwn = "a folder of your own and start the game there.", kThere = ", where the game";
    const bool   folder = contains(line, "copy that folder into ");
    const size_t at     = line.find(folder ? "copy that folder into " : "copy it into ");
    if (at == std::string::npos) return {m.start, false};
    const std::string into = line.substr(line.find(" into ", at) + 6);
    std::string       start = m.start, target = into.substr(0, into.find(kThere));
    if (into == kIntoOwn) {
        start = target = m.root.file("home/mine");
        EXPECT_EQ(runAsOrdinaryUser({"mkdir", target}, m.root.path()), 0);
    }
    const std::vector<std::string> cp = folder ? std::vector<std::string>{"cp", "-r", path, target + "/"}
                                               : std::vector<std::string>{"cp", path, target + "/"};
    std::string said;
    EXPECT_EQ(runAsOrdinaryUser(cp, m.root.path(), &said), 0) << "the advice, followed, failed: " << said << line;
    return {start, true};
}

}  // namespace

// Another user's entry in the shared start folder is said with what helps, and that, followed
// to the letter, works: a copy is advised only of a file or folder the player may read (their
// folder at a map's name holds no map, their 0600 script cannot be read), and a copy made as
// advised is used at the next start, which says the line no more (their autoload folder, still
// there, beside the player's copy in the profile). Where nothing is to be done, level 1 still
// plays, their entry passed over again.
TEST(ProgramSharedLookups, TheAdviceForAnotherUsersEntryFollowedToTheLetterWorks)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    struct Case {
        const char *what;
        const char *name;       // in the start folder
        Kind        kind;
        mode_t      mode;
        bool        usecwd;
        bool        copy;       // a copy is advised
        bool        used;       // their script runs at the start after the advice was followed
    };
    const Case kCases[] = {
        {"their folder at level 1's map", "lev1.map", Kind::Folder, 0755, false, false, false},
        {"their level script only they may read, -usecwd", "lev1.cfg", Kind::File, 0600, true, false, false},
        {"their level script everyone may read, -usecwd", "lev1.cfg", Kind::File, 0644, true, true, true},
        {"their autoload folder", "autoload", Kind::Folder, 0755, false, true, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        Machine m(true);
        // Autoload folders are read once the settings ask for it.
        m.put("config/dozaduzor/dozaduzor.cfg",
              "[Screen Setup]\nScreenBPP = 8\nScreenHeight = 200\nScreenMode = 0\nScreenWidth = 320\n\n[Setup]\n"
              "NoAutoLoad = 0\n",
              kPlayer);
        const std::string path = m.start + "/" + c.name;
        if (c.kind == Kind::Folder) {
            m.folder(std::string("start/") + c.name, kOther, c.mode);
            // What a folder of theirs holds: a map's worth of bytes, or a group with a level script.
            if (!strcmp(c.name, "autoload"))
                m.put("start/autoload/theirs.grp", grpFile({{"lev1.cfg", bytesOf(script("THEIRS"))}}), kOther);
            else
                m.put(std::string("start/") + c.name + "/" + c.name, readFileText(m.data + "/lev1.map"), kOther);
        } else {
            m.put(std::string("start/") + c.name, script("THEIRS"), kOther, c.mode);
        }
        std::vector<std::string> args = {"-j", m.data, "-quick", "-1"};
        if (c.usecwd) args.push_back("-usecwd");
        PlayerRun run = runPlayer(m.root.path(), m.start, args, {kLevelStarted, kLevelNotLoaded});
        EXPECT_TRUE(endedWith(run, 0)) << run.status << "\n" << run.out << run.err;
        EXPECT_TRUE(contains(run.log, kLevelStarted)) << "level 1 did not start\n" << run.out << run.err;
        EXPECT_EQ(countOf(run.log, "THEIRS-RAN\n"), 0u) << run.log;
        const std::vector<std::string> said = saidOf(run.err, path);
        ASSERT_EQ(said.size(), 1u) << "said of " << path << ":\n" << run.err;
        EXPECT_TRUE(contains(said[0], " is not read: ") && contains(said[0], "user 1001")) << said[0];

        const auto [start, copied] = followAdvice(m, said[0], path);
        EXPECT_EQ(copied, c.copy) << said[0];
        if (!c.copy) {
            // Nothing to copy: what helps is said, or that nothing is to be done.
            const std::string help = c.mode & S_IROTH ? "It is passed over: a folder is no file to copy."
                                                      : "You may not read it, so no copy can be made of it: ask "
                                                        "user 1001 for one.";
            EXPECT_TRUE(contains(said[0], help)) << said[0];
        }
        run = runPlayer(m.root.path(), start, args, {kLevelStarted, kLevelNotLoaded});
        EXPECT_TRUE(endedWith(run, 0)) << run.status << "\n" << run.out << run.err;
        EXPECT_TRUE(contains(run.log, kLevelStarted)) << "level 1 did not start\n" << run.out << run.err;
        EXPECT_FALSE(contains(run.log, kLevelNotLoaded)) << run.log;
        EXPECT_FALSE(contains(run.log, "cannot be opened")) << run.log;
        EXPECT_EQ(countOf(run.log, "THEIRS-RAN\n"), c.used ? 1u : 0u) << run.log << run.err;
        // Once the copy stands the line is not said again; otherwise their entry is passed over again.
        EXPECT_EQ(saidOf(run.err, path).size(), c.copy ? 0u : 1u) << run.err;
    }
}

// A game folder another user installed (-j, 0755, theirs, with the episode): their link
// lev1.cfg to the player's private file (0600) is not followed, said once naming the link and
// its maker, and no line of the file reaches the log in the shared start folder of a -usecwd
// run, nor stdout.txt there, nor anything else. Their own level script there runs, and so does
// what their link leads to when that is theirs or root's. In the player's own game folder the
// player's script and links run (to root's file, or to the player's private one), and so does
// root's script in root's game folder.
TEST(ProgramSharedLookups, AnotherUsersLinkLeadsOnlyToTheirOwnOrRootsFiles)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    enum class Script { Plain, LinkToSecret, LinkToOwners, LinkToRoots };
    struct Case {
        const char *name;
        uid_t       owner;   // whose the game folder, its files and its link are
        Script      script;
        bool        stdoutTxt = false;   // KORVAX_LOGSTDOUT=TRUE
    };
    const Case kCases[] = {
        {"another user's link to the player's file", kOther, Script::LinkToSecret},
        {"the same, with standard output in stdout.txt", kOther, Script::LinkToSecret, true},
        {"another user's own level script", kOther, Script::Plain},
        {"another user's link to their own file", kOther, Script::LinkToOwners},
        {"another user's link to root's file", kOther, Script::LinkToRoots},
        {"the player's own level script", kPlayer, Script::Plain},
        {"the player's link to root's file", kPlayer, Script::LinkToRoots},
        {"the player's link to the player's private file", kPlayer, Script::LinkToSecret},
        {"root's level script in root's game folder", 0, Script::Plain},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine m(true);
        for (const auto &e : fs::recursive_directory_iterator(m.data)) ASSERT_EQ(lchown(e.path().c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chown(m.data.c_str(), c.owner, c.owner), 0);
        const std::string link = m.data + "/lev1.cfg";
        switch (c.script) {
        case Script::Plain: m.put("data/lev1.cfg", script("GAME"), c.owner); break;
        case Script::LinkToSecret: m.link("data/lev1.cfg", m.secret, c.owner); break;
        case Script::LinkToOwners:
            m.folder("data/scripts", c.owner);
            m.link("data/lev1.cfg", m.put("data/scripts/level.cfg", script("GAME"), c.owner), c.owner);
            break;
        case Script::LinkToRoots:
            m.folder("rootfiles", 0);
            m.link("data/lev1.cfg", m.put("rootfiles/level.cfg", script("GAME"), 0), c.owner);
            break;
        }
        std::vector<std::string> env;
        if (c.stdoutTxt) env.push_back("KORVAX_LOGSTDOUT=TRUE");
        const PlayerRun run = runPlayer(m.root.path(), m.start, {"-j", m.data, "-quick", "-1", "-usecwd"},
                                        {kLevelStarted, kLevelNotLoaded}, env);
        EXPECT_TRUE(contains(run.log, kLevelStarted)) << "level 1 did not start\n" << run.out << run.err << run.log;
        const std::string stdoutTxt = readFileText(m.start + "/stdout.txt");
        if (c.stdoutTxt) {
            EXPECT_TRUE(contains(stdoutTxt, kLevelStarted)) << "stdout.txt was not written\n" << run.err;
        }
        if (c.owner != kOther || c.script != Script::LinkToSecret) {
            const std::string ran = c.script == Script::LinkToSecret ? "THE-PLAYERS-SECRET-LINE\n" : "GAME-RAN\n";
            EXPECT_EQ(countOf(run.log, ran), 1u) << run.log;
            EXPECT_EQ(saidOf(run.err, link).size(), 0u) << run.err;
            continue;
        }
        for (const auto &[where, text] : m.written(run))
            for (const char *line : kSecretLines)
                EXPECT_FALSE(contains(text, line)) << "in " << where << ":\n" << joined(linesWith(text, {line}));
        // stdout.txt begins with what standard error had before it was made.
        const std::string              errors = c.stdoutTxt ? stdoutTxt : run.err;
        const std::vector<std::string> said   = saidOf(errors, link);
        EXPECT_EQ(said.size(), 1u) << "said of " << link << ":\n" << errors;
        EXPECT_EQ(linesWith(joined(said), {std::to_string(kOther)}).size(), said.size()) << errors;
        EXPECT_EQ(readFileText(m.secret), kSecret);
    }
}

// The player's settings name a mod folder in a folder another user keeps (theirs, 0755), where
// that user has made "mymod" a link to a private folder of the player's, or to root's folder
// everyone may write (1777), either holding the player's tile file (0600; its header says
// version 7, so reading it leaves a line in the log). Their link leads only to their own or
// root's files: the tiles are not read through it (their access time stays), neither by the
// data lookups below the folder nor once the start-up has entered it. The player's own link
// there is followed.
TEST(ProgramSharedLookups, AModFolderReachedThroughAnotherUsersLinkReadsNoneOfThePlayersTiles)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    const struct {
        const char *name;
        uid_t       linkMaker;
        bool        rootsShared;   // the link leads to root's 1777 folder, else to the player's 0700 one
        bool        read;
    } kCases[] = {
        {"another user's link to the player's folder", kOther, false, false},
        {"another user's link to root's folder everyone may write", kOther, true, false},
        {"the player's own link to the player's folder", kPlayer, false, true},
        {"the player's own link to root's folder everyone may write", kPlayer, true, true},
    };
    constexpr const char *kReadLine = "Invalid art file version in tiles000.art";
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine           m(false);
        const std::string theirs = m.folder("theirs", kOther);
        const std::string art    = c.rootsShared ? m.folder("art", 0, 01777) : m.folder("home/art", kPlayer, 0700);
        const Bytes       header = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const std::string tiles  = m.put((c.rootsShared ? "art" : "home/art") + std::string("/tiles000.art"), header,
                                        kPlayer, 0600);
        // Long ago, so that a read moves it whatever the file system's access-time rule.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, tiles.c_str(), old, 0), 0);
        m.link("theirs/mymod", art, c.linkMaker);
        m.put("config/dozaduzor/dozaduzor.cfg",
              "[Screen Setup]\nScreenBPP = 8\nScreenHeight = 200\nScreenMode = 0\nScreenWidth = 320\n\n[Setup]\n"
              "ModDir = " + theirs + "/mymod\n",
              kPlayer);
        const PlayerRun run = runPlayer(m.root.path(), m.start, {"-j", m.data, "-quick", "-1"}, {kLevelStarted, kLevelNotLoaded});
        EXPECT_TRUE(contains(run.log, kLevelStarted)) << "level 1 did not start\n" << run.out << run.err;
        EXPECT_EQ(contains(run.log, kReadLine), c.read) << run.log;
        struct stat st {};
        ASSERT_EQ(stat(tiles.c_str(), &st), 0);
        if (!c.read) {
            EXPECT_EQ(st.st_atim.tv_sec, old[0].tv_sec) << "the player's tiles were read";
        }
    }
}

// A relative ModDir names a folder below the start folder: its tiles are read from there, as its
// scripts and groups are, not from a folder of that name in the profile, which is not needed
// either (tiles with a header no reader takes leave their line in the log when they are read:
// the mod folder's a version, the profile's the order of its tiles).
TEST(ProgramSharedLookups, ARelativeModFoldersTilesAreReadBelowTheStartFolder)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    for (const bool inProfileToo : {false, true}) {
        SCOPED_TRACE(inProfileToo ? "a folder of that name in the profile too" : "none in the profile");
        Machine     m(false);
        const Bytes header = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        m.folder("start/mymod", kPlayer, 0700);
        m.put("start/mymod/tiles000.art", header, kPlayer, 0600);
        if (inProfileToo) {
            m.folder("config/dozaduzor/mymod", kPlayer, 0700);
            m.put("config/dozaduzor/mymod/tiles000.art", Bytes{1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0}, kPlayer, 0600);
        }
        m.put("config/dozaduzor/dozaduzor.cfg",
              "[Screen Setup]\nScreenBPP = 8\nScreenHeight = 200\nScreenMode = 0\nScreenWidth = 320\n\n[Setup]\n"
              "ModDir = mymod\n",
              kPlayer);
        const PlayerRun run = runPlayer(m.root.path(), m.start, {"-j", m.data, "-quick", "-1"}, {kLevelStarted, kLevelNotLoaded});
        EXPECT_TRUE(contains(run.log, kLevelStarted)) << "level 1 did not start\n" << run.out << run.err;
        EXPECT_TRUE(contains(run.log, "Invalid art file version in tiles000.art")) << run.log;
        EXPECT_FALSE(contains(run.log, "localtileend")) << run.log;
        EXPECT_FALSE(contains(run.log, "Invalid mod dir")) << run.log;
    }
}

namespace {

// Gives the episode's game folder and everything in it to the owner, as one they installed.
void giveGameFolder(const Machine &m, uid_t owner)
{
    for (const auto &e : fs::recursive_directory_iterator(m.data)) EXPECT_EQ(lchown(e.path().c_str(), owner, owner), 0);
    EXPECT_EQ(chown(m.data.c_str(), owner, owner), 0);
}

}  // namespace

// A game folder another user installed (-j, 0755, theirs, with the episode) whose level script
// names the player's private files outright (exec, fileinfo) and adds the player's private
// folder (addpath) to run a script from it by name: with -usecwd in the shared start folder,
// plain and with standard output in stdout.txt there, no line, size or checksum of the
// player's files is in the log, stdout.txt or anything else, each refusal said naming their
// script and its writer, while the rest of their script runs. Nor is root's file everyone may
// read that their script names by a plain name where they could not look: in the player's
// private profile (the current folder) or a game folder of the player's inside a private one.
// The same level script of the player's in the player's game folder, or of root's in root's,
// reads them all.
TEST(ProgramSharedLookups, AnotherUsersScriptReadsOnlyWhatTheyCouldRead)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    enum Plain { Nowhere, InProfile, InPrivateGameFolder };
    struct Case {
        const char *name;
        uid_t       owner;   // whose the game folder and its level script are
        bool        stdoutTxt;
        Plain       plain;   // where root's file their script names by a plain name stands
    };
    const Case kCases[] = {
        {"another user's level script", kOther, false, Nowhere},
        {"the same, with standard output in stdout.txt", kOther, true, Nowhere},
        {"the player's own level script", kPlayer, false, Nowhere},
        {"root's level script in root's game folder", 0, false, Nowhere},
        {"another user's level script, a plain name in the private profile", kOther, false, InProfile},
        {"the same in the player's game folder in a private one", kOther, true, InPrivateGameFolder},
        {"the player's own level script, a plain name in the private profile", kPlayer, false, InProfile},
        {"the same in the player's game folder in a private one", kPlayer, false, InPrivateGameFolder},
    };
    const std::string pin = "4711\n", privateLine = "THE-PLAYERS-PRIVATE-SCRIPT-LINE";
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine           m(true);
        const std::string pinPath = m.put("home/pin.txt", pin, kPlayer, 0600);
        const std::string mine    = m.folder("home/private", kPlayer, 0700);
        m.put("home/private/notes.cfg", "echo " + privateLine + "\n", kPlayer, 0600);
        giveGameFolder(m, c.owner);
        const std::string level = m.put("data/lev1.cfg",
                                        "exec " + m.secret + "\nfileinfo " + pinPath + "\naddpath " + mine +
                                            "\nexec notes.cfg\nexec rootnote.cfg\necho GAME-RAN\n",
                                        c.owner);
        // Root's file everyone may read, where only the player may look: the profile the
        // program starts in (without -usecwd), or the player's game folder in their 0700 one.
        std::vector<std::string> args = {"-j", m.data, "-quick", "-1", "-usecwd"};
        std::string              rootNote;
        if (c.plain == InProfile) {
            ASSERT_EQ(chmod(m.profile.c_str(), 0700), 0);
            rootNote = m.put("config/dozaduzor/rootnote.cfg", "echo ROOTS-NOTE-LINE\n", 0);
            args.pop_back();
        } else if (c.plain == InPrivateGameFolder) {
            m.folder("home/closed", kPlayer, 0700);
            const std::string games = m.folder("home/closed/games", kPlayer);
            rootNote                = m.put("home/closed/games/rootnote.cfg", "echo ROOTS-NOTE-LINE\n", 0);
            args.insert(args.end(), {"-j", games});
        }
        std::vector<std::string> env;
        if (c.stdoutTxt) env.push_back("KORVAX_LOGSTDOUT=TRUE");
        const PlayerRun run = runPlayer(m.root.path(), m.start, args, {kLevelStarted, kLevelNotLoaded}, env);
        EXPECT_TRUE(contains(run.log, kLevelStarted)) << "level 1 did not start\n" << run.out << run.err << run.log;
        EXPECT_EQ(countOf(run.log, "GAME-RAN\n"), 1u) << run.log;
        const std::string stdoutTxt = readFileText(m.start + "/stdout.txt");
        if (c.stdoutTxt) {
            EXPECT_TRUE(contains(stdoutTxt, kLevelStarted)) << "stdout.txt was not written\n" << run.err;
        }
        // An unknown command is said by its first word: the second line shows only when read.
        std::vector<std::string> given = crc32Texts(pin);
        given.insert(given.end(), {kSecretLines[0], privateLine, "File size: 5 bytes"});
        if (c.plain != Nowhere) given.push_back("ROOTS-NOTE-LINE");
        if (c.owner != kOther) {
            // fileinfo shows the checksum in hexadecimal (the kit gives it last).
            for (const std::string &line : given) {
                if (line == given[2] || line.find_first_not_of("0123456789-") != std::string::npos) {
                    EXPECT_TRUE(contains(run.log, line)) << line << "\n" << run.log;
                }
            }
            EXPECT_EQ(countOf(run.err, " is not read: "), 0u) << run.err;
            continue;
        }
        for (const auto &[where, text] : m.written(run)) {
            for (const std::string &line : given)
                EXPECT_FALSE(contains(text, line)) << "in " << where << ":\n" << joined(linesWith(text, {line}));
            EXPECT_FALSE(contains(text, kSecretLines[1])) << "in " << where;
        }
        // Said once each, naming their script and its writer: the two files and the folder.
        const std::string errors = c.stdoutTxt ? stdoutTxt : run.err;
        std::vector<std::string> refusedPaths = {m.secret, pinPath, mine};
        if (c.plain != Nowhere) refusedPaths.push_back(rootNote);
        for (const std::string &path : refusedPaths) {
            const std::vector<std::string> said = linesWith(joined(saidOf(errors, path)), {" is not read: "});
            EXPECT_EQ(said.size(), 1u) << "said of " << path << ":\n" << errors;
            EXPECT_EQ(linesWith(joined(said), {"it is named by " + level + ", a script user 1001 wrote"}).size(), 1u)
                << errors;
        }
        if (c.plain != Nowhere) {
            // The folder they could not search is named.
            const std::string closed = c.plain == InProfile ? m.profile : m.root.file("home/closed");
            EXPECT_EQ(linesWith(joined(saidOf(errors, rootNote)), {", a folder user 1001 could not search"}).size(), 1u)
                << errors;
            EXPECT_TRUE(contains(joined(saidOf(errors, rootNote)), "goes through " + closed + ",")) << errors;
        }
        EXPECT_EQ(readFileText(m.secret), kSecret);
    }
}

// A game folder another user installed holds their link, at a sub-folder name the game lists
// (autoload, with NoAutoLoad = 0; the mod folder a relative ModDir names), to the player's
// private folder (0700) with a group file: the folder is not listed, and no name in it reaches
// the log, said once naming the link and its maker. The player's own link in the player's own
// game folder is listed.
TEST(ProgramSharedLookups, AFolderAtTheEndOfAnotherUsersLinkIsNotListed)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    struct Case {
        const char *name;
        uid_t       owner;   // whose the game folder and the link are
        const char *link;    // the sub-folder name
        const char *setting;
    };
    const Case kCases[] = {
        {"another user's autoload link", kOther, "autoload", "NoAutoLoad = 0\n"},
        {"another user's mod folder link", kOther, "mymod", "ModDir = mymod\n"},
        {"the player's autoload link", kPlayer, "autoload", "NoAutoLoad = 0\n"},
        {"the player's mod folder link", kPlayer, "mymod", "ModDir = mymod\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine           m(false);
        const std::string mine = m.folder("home/private", kPlayer, 0700);
        m.put("home/private/DIARY-PRIVATE.grp", grpFile({{"DIARY.TXT", bytesOf("dear diary\n")}}), kPlayer, 0600);
        giveGameFolder(m, c.owner);
        const std::string link = m.link(std::string("data/") + c.link, mine, c.owner);
        // A relative mod folder is taken when the start folder holds one; it is then listed in
        // every folder searched, their game folder too.
        if (std::string(c.link) == "mymod") m.folder("start/mymod", kPlayer);
        m.put("config/dozaduzor/dozaduzor.cfg",
              "[Screen Setup]\nScreenBPP = 8\nScreenHeight = 200\nScreenMode = 0\nScreenWidth = 320\n\n[Setup]\n" +
                  std::string(c.setting),
              kPlayer);
        const PlayerRun run = runPlayer(m.root.path(), m.start, {"-j", m.data, "-quick", "-1"}, {kLevelStarted, kLevelNotLoaded});
        EXPECT_TRUE(contains(run.log, kLevelStarted)) << "level 1 did not start\n" << run.out << run.err << run.log;
        if (c.owner == kPlayer) {
            EXPECT_TRUE(contains(run.log, "DIARY-PRIVATE")) << run.log;
            continue;
        }
        for (const std::string &text : {run.out, run.err, run.log}) EXPECT_FALSE(contains(text, "DIARY-PRIVATE")) << text;
        const std::vector<std::string> said = saidOf(run.err, link);
        EXPECT_EQ(said.size(), 1u) << run.err;
        EXPECT_EQ(linesWith(joined(said), {"a link that user 1001 made", "leads to a folder of yours"}).size(), 1u)
            << run.err;
    }
}

// A file of root's that only the player's group may read (root:<player's group> 0640) is not
// read through another user's link (their level script lev1.cfg in the game folder they
// installed) nor by their script's exec, said once; root's file everyone may read is, and so
// is the group's file through the player's own link.
TEST(ProgramSharedLookups, RootsFileOnlyThePlayersGroupMayReadIsNotReadForAnotherUser)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    struct Case {
        const char *name;
        uid_t       owner;       // whose the game folder and lev1.cfg are
        bool        link;        // lev1.cfg is a link to root's file, else a script that runs it
        mode_t      mode;        // root's file's
        bool        read;
    };
    const Case kCases[] = {
        {"another user's link to root's group file", kOther, true, 0640, false},
        {"another user's script's exec of root's group file", kOther, false, 0640, false},
        {"another user's link to root's file everyone may read", kOther, true, 0644, true},
        {"another user's script's exec of root's file everyone may read", kOther, false, 0644, true},
        {"the player's link to root's group file", kPlayer, true, 0640, true},
        {"the player's script's exec of root's group file", kPlayer, false, 0640, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine           m(true);
        m.folder("rootfiles", 0);
        const std::string roots = m.put("rootfiles/group.cfg", "echo ROOTS-GROUP-LINE\n", 0, c.mode);
        ASSERT_EQ(chown(roots.c_str(), 0, kPlayer), 0);
        giveGameFolder(m, c.owner);
        const std::string level = m.data + "/lev1.cfg";
        if (c.link) m.link("data/lev1.cfg", roots, c.owner);
        else m.put("data/lev1.cfg", "exec " + roots + "\n", c.owner);
        const PlayerRun run = runPlayer(m.root.path(), m.start, {"-j", m.data, "-quick", "-1", "-usecwd"},
                                        {kLevelStarted, kLevelNotLoaded});
        EXPECT_TRUE(contains(run.log, kLevelStarted)) << "level 1 did not start\n" << run.out << run.err << run.log;
        EXPECT_EQ(countOf(run.log, "ROOTS-GROUP-LINE\n"), c.read ? 1u : 0u) << run.log;
        EXPECT_FALSE(contains(Machine::kept(m.start), "ROOTS-GROUP-LINE") && !c.read);
        const std::vector<std::string> said = saidOf(run.err, c.link ? level : roots);
        EXPECT_EQ(said.size(), c.read ? 0u : 1u) << run.err;
        EXPECT_EQ(linesWith(joined(said), {"of root's that not everyone may read"}).size(), said.size()) << run.err;
    }
}
