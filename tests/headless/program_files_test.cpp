// program_files_test.cpp: the built program and the user's folders: a quit signal ends it the
// way closing its window does (settings and binds of that run written, once); a profile folder
// it cannot make is named once on standard error and in the log, and what was kept instead is
// carried into it once it can be made; with -usecwd nothing is made outside the current folder.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "containers.h"
#include "filetraps.h"
#include "headless_fixture.h"
#include "gamefiles.h"
#include "player_run.h"
#include "tempdir.h"
#include "textlines.h"

#include <zlib.h>

namespace {

// A group file holding tiles and palettes, and a description that recognises it.
void writeGameData(const TempDir &dir)
{
    const Bytes grp = grpFile(startupGameFiles());
    dir.write("synthetic.grp", grp);
    char block[256];
    snprintf(block, sizeof block, "grpinfo { name \"Synthetic\" crc 0x%08lX size %zu flags 2 dependency 0 }\n",
             crc32(0, grp.data(), uInt(grp.size())), grp.size());
    dir.write("synthetic.grpinfo", std::string(block));
}

struct ProgramRun {
    int         status = -1;
    std::string out, err;   // standard output and standard error, kept apart
};

// Starts the program in `folder` below `root`, with home and the XDG folders in root, no
// display and no sound (player_run.h). When `until` is given, waits for it on standard output
// and then sends `signal`; a program that does not end within a minute is killed.
// As ordinaryUser, the program runs as an ordinary user (ids 65534) when the tests run as the
// superuser.
ProgramRun runProgramIn(const std::string &root, const std::string &folder, std::vector<std::string> args,
                 const std::string &until = "", int signal = 0, bool ordinaryUser = false)
{
    headless::PlayerProcess program(root, folder, std::move(args), "run", {}, ordinaryUser);
    if (!until.empty() && program.waitFor(until)) program.signal(signal);
    ProgramRun run;
    run.status = program.end();
    run.out    = program.out();
    run.err    = program.err();
    return run;
}

ProgramRun runProgram(const TempDir &dir, std::vector<std::string> args, const std::string &until = "", int signal = 0)
{
    return runProgramIn(dir.path(), dir.path(), std::move(args), until, signal);
}

// A quit signal is a closed window: the program leaves by its normal quit, which writes the
// configuration and the binds and cvars changed during the run, and ends with status 0.
TEST(ProgramFiles, AQuitSignalWritesTheSettingsOfTheRun)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        writeGameData(dir);
        dir.write("dozaduzor_autoexec.cfg", "crosshair 1\nr_maxfps 60\nbind k \"echo signalled\"\necho ready to quit\n");
        const ProgramRun run = runProgram(dir, {}, "ready to quit", signal);
        ASSERT_TRUE(WIFEXITED(run.status)) << "ended by the signal itself\n" << run.out << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
        EXPECT_EQ(countOf(run.out, "Wrote " + dir.file("config/dozaduzor/dozaduzor.cfg") + "\n"), 1u) << run.out;
        EXPECT_EQ(countOf(run.out, "Wrote " + dir.file("config/dozaduzor/dozaduzor_cvars.cfg") + "\n"), 1u) << run.out;
        const std::string cvars = readFileText(dir.file("config/dozaduzor/dozaduzor_cvars.cfg"));
        EXPECT_NE(cvars.find("crosshair \"1\"\n"), std::string::npos) << cvars;
        EXPECT_NE(cvars.find("bind \"K\" \"echo signalled\"\n"), std::string::npos) << cvars;
        // The engine and the game both know r_maxfps; the file sets it once.
        EXPECT_EQ(countOf(cvars, "r_maxfps "), 1u) << cvars;
        EXPECT_NE(cvars.find("r_maxfps \"60\"\n"), std::string::npos) << cvars;
        EXPECT_NE(readFileText(dir.file("config/dozaduzor/dozaduzor.cfg")).find("[Controls]"), std::string::npos);
    }
}

// The profile folder cannot be made (a file is in its way): the program says so once, on
// standard error and in the log, naming the folder it keeps the user's files in instead (made
// in the start folder), and they are there. Once the profile can be made, the next start
// carries them into it, says so, and leaves no kept folder behind: the run's setting is the
// profile's.
TEST(ProgramFiles, AProfileFolderThatCannotBeMadeIsNamedOnce)
{
    TempDir dir;
    writeGameData(dir);
    dir.write("config", std::string("not a folder"));
    dir.write("dozaduzor_autoexec.cfg", "crosshair 1\nquit\n");
    const std::string kept = dir.file("dozaduzor-profile");
    {
        const ProgramRun run = runProgram(dir, {});
        ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
        const std::string said = "The profile folder " + dir.path() + "/config/dozaduzor cannot be made (Not a "
                                 "directory): settings and saves are kept in " + kept + " instead.\n";
        EXPECT_EQ(countOf(run.err, said), 1u) << run.err;
        EXPECT_EQ(countOf(run.out, said), 0u) << "said twice on a terminal";
        EXPECT_EQ(countOf(readFileText(dir.file("state/dozaduzor/dozaduzor.log")), said), 1u);
        EXPECT_TRUE(fileExists(kept + "/dozaduzor.cfg"));
        EXPECT_TRUE(fileExists(kept + "/grpfiles.cache"));
        EXPECT_NE(readFileText(kept + "/dozaduzor_cvars.cfg").find("crosshair \"1\"\n"), std::string::npos);
        EXPECT_FALSE(fileExists(dir.file("dozaduzor.cfg"))) << "among the start folder's own files";
    }
    ASSERT_EQ(unlink(dir.file("config").c_str()), 0);
    dir.write("dozaduzor_autoexec.cfg", "quit\n");
    {
        const ProgramRun run = runProgram(dir, {});
        ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
        const std::string profile = dir.path() + "/config/dozaduzor";
        const std::string said    = "The files kept in " + kept + " while the profile folder could not be used are "
                                    "carried over into " + profile + ": dozaduzor.cfg, dozaduzor_cvars.cfg, "
                                    "grpfiles.cache.\n";
        EXPECT_EQ(countOf(run.err, said), 1u) << run.err;   // where the start-up's other profile lines go
        EXPECT_EQ(countOf(run.out + run.err, "The profile folder "), 0u) << run.out << run.err;
        EXPECT_FALSE(fileExists(kept)) << "the kept folder was left behind";
        EXPECT_NE(readFileText(profile + "/dozaduzor_cvars.cfg").find("crosshair \"1\"\n"), std::string::npos);
        EXPECT_TRUE(fileExists(profile + "/grpfiles.cache"));
    }
}

// The log's own folder cannot be made either: the log goes to the start folder, and that is said.
// Its place is known only once the profile is looked at, and what was printed before is in it
// all the same, once (and not twice on standard output).
TEST(ProgramFiles, ALogFolderThatCannotBeMadeIsNamedWithTheLogUsed)
{
    TempDir dir;
    writeGameData(dir);
    dir.write("state", std::string("not a folder"));
    dir.write("dozaduzor_autoexec.cfg", "quit\n");
    const ProgramRun run = runProgram(dir, {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
    const std::string said = "The log folder " + dir.path() + "/state/dozaduzor cannot be made (Not a directory): "
                             "the log is " + dir.path() + "/dozaduzor.log instead.\n";
    EXPECT_EQ(countOf(run.err, said), 1u) << run.err;
    const std::string log = readFileText(dir.file("dozaduzor.log"));
    EXPECT_EQ(countOf(log, said), 1u);
    EXPECT_EQ(log.rfind("Sarnoth ", 0), 0u) << log;
    EXPECT_EQ(countOf(log, "Sarnoth "), 1u) << log;
    EXPECT_EQ(countOf(run.out, "Sarnoth "), 1u) << run.out;
}

// Settings files the user made read-only are left as they are at the quit, also when the
// program runs as the superuser, who could write them: each refusal is said once on standard
// error (not twice on a terminal) and in the log.
TEST(ProgramFiles, ReadOnlySettingsFilesAreLeftAloneAndThatIsSaid)
{
    TempDir dir;
    writeGameData(dir);
    dir.write("dozaduzor_autoexec.cfg", "crosshair 1\nquit\n");
    const std::string profile = dir.file("config/dozaduzor");
    std::filesystem::create_directories(profile);
    const std::string cfg = "; mine, kept as it is\n[Setup]\nForceSetup = 0\n", cvars = "// mine, kept as it is\n";
    for (const auto &[name, text] : {std::pair{"dozaduzor.cfg", cfg}, std::pair{"dozaduzor_cvars.cfg", cvars}}) {
        const std::string path = profile + "/" + name;
        std::ofstream(path) << text;
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    }
    const ProgramRun run = runProgram(dir, {});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
    const std::string log = readFileText(dir.file("state/dozaduzor/dozaduzor.log"));
    for (const char *name : {"dozaduzor.cfg", "dozaduzor_cvars.cfg"}) {
        SCOPED_TRACE(name);
        const std::string said = "Error writing " + profile + "/" + name + ": Permission denied\n";
        EXPECT_GE(countOf(run.err, said), 1u) << run.err;
        EXPECT_EQ(countOf(run.out, said), 0u) << "said twice on a terminal";
        EXPECT_GE(countOf(log, said), 1u) << log;
        EXPECT_EQ(countOf(run.out + run.err + log, "Wrote " + profile + "/" + name + "\n"), 0u);
        struct stat st {};
        ASSERT_EQ(stat((profile + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
    EXPECT_EQ(readFileText(profile + "/dozaduzor.cfg"), cfg);
    EXPECT_EQ(readFileText(profile + "/dozaduzor_cvars.cfg"), cvars);
}

// With -usecwd the program makes nothing outside the folder it starts in, also when it finds
// no game data and names where data goes (the start folder).
TEST(ProgramFiles, UseCwdMakesNothingOutsideTheCurrentFolder)
{
    for (bool withData : {true, false}) {
        SCOPED_TRACE(withData ? "with game data" : "without game data");
        TempDir root;   // home and the XDG folders would be made here
        TempDir start;
        if (withData) writeGameData(start);
        start.write("dozaduzor_autoexec.cfg", "quit\n");
        const ProgramRun run = runProgramIn(root.path(), start.path(), {"-usecwd"});
        ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), withData ? 0 : 3) << run.out << run.err;
        std::vector<std::string> made;
        for (const auto &e : std::filesystem::directory_iterator(root.path()))
            if (e.path().filename() != "run.out" && e.path().filename() != "run.err")
                made.push_back(e.path().filename().string());
        EXPECT_TRUE(made.empty()) << made.front();
        EXPECT_TRUE(fileExists(start.file("dozaduzor.log")));
        if (withData) {
            EXPECT_TRUE(fileExists(start.file("dozaduzor.cfg")));
        } else {
            EXPECT_NE((run.out + run.err).find(start.path() + "/"), std::string::npos)
                << "the data folder named is not the start folder\n" << run.out << run.err;
        }
    }
}

// Two users share a start folder as they share /tmp (sticky, everyone may write, the
// superuser's), and the other one has planted links where the program writes, leading to the
// player's own files: the settings file and the log of a -usecwd run, and the log that a run
// whose state folder cannot be made puts in the start folder. The player's runs write nothing
// through them: each file they lead to keeps its bytes, the links stay the other user's, each
// refusal is said, naming the file and why, and the settings are not reported written. The
// settings are not read through the link either: what it leads to is not the player's
// settings, and were it taken for a damaged settings file, a copy would be kept beside it.
TEST(ProgramFiles, AnotherUsersLinksInASharedStartFolderAreNotWrittenThrough)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act as the two users";
    constexpr uid_t kPlayer = kPlayerUid, kOther = kOtherUid;
    struct Case {
        const char              *name;
        std::vector<std::string> args;
        std::vector<std::string> planted;   // names in the start folder, each a link to the player's file of that index
        bool                     stateBlocked;   // the state folder cannot be made
        std::vector<std::string> said;       // on standard error; @ stands for the start folder, ^ for the root
    };
    const std::string linkRule = "it is a link that user 1001 made in @, a folder everyone may write, so it is not "
                                 "followed";
    const std::string writeRule = "it is a link that user 1001 made in @, and files are written only through links "
                                  "of your own or root's";
    const Case kCases[] = {
        {"a -usecwd run", {"-usecwd"}, {"dozaduzor.cfg", "dozaduzor.log"}, false,
         {"@/dozaduzor.cfg is neither read nor written: " + linkRule + ". The link and the file it leads to are left "
          "as they are, and the defaults are used; to have your settings kept, start the game in a folder of your "
          "own.\n",
          "The log file @/dozaduzor.log cannot be written (" + writeRule + "): there is no log file. To have one, "
          "start the game in a folder of your own.\n"}},
        {"the log in the start folder", {}, {"dozaduzor.log"}, true,
         {"The log folder ^/state/dozaduzor cannot be made (Not a directory), nor can the log file @/dozaduzor.log be "
          "written (" + writeRule + "): there is no log file. To have one, start the game in a folder of your own.\n"}},
    };
    const std::vector<std::string> victims = {"notes.txt", "thesis.txt"};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir           dir;
        const std::string root = dir.path(), start = dir.file("shared"), home = dir.file("home");
        ASSERT_EQ(mkdir(start.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir.file("config").c_str(), 0700), 0);
        std::vector<std::string> texts;
        for (const std::string &v : victims) {
            texts.push_back("the player's own " + v + ", not to be lost\n");
            dir.write("home/" + v, texts.back());
            ASSERT_EQ(chmod((home + "/" + v).c_str(), 0600), 0);
        }
        if (c.stateBlocked) dir.write("state", std::string("not a folder"));
        TempDir data;
        writeGameData(data);
        for (const char *name : {"synthetic.grp", "synthetic.grpinfo"})
            dir.write("shared/" + std::string(name), readFileText(data.file(name)));
        dir.write("shared/dozaduzor_autoexec.cfg", "quit\n");
        ASSERT_TRUE(giveTreeToOrdinaryUser(root));
        ASSERT_EQ(chown(root.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        ASSERT_EQ(chown(start.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(start.c_str(), 01777), 0);
        for (size_t i = 0; i < c.planted.size(); i++) {
            const std::string link = start + "/" + c.planted[i];
            ASSERT_EQ(symlink((home + "/" + victims[i]).c_str(), link.c_str()), 0);
            ASSERT_EQ(lchown(link.c_str(), kOther, kOther), 0);
        }

        const ProgramRun run = runProgramIn(root, start, c.args, "", 0, true);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
        for (size_t i = 0; i < victims.size(); i++) {
            EXPECT_EQ(readFileText(home + "/" + victims[i]), texts[i]) << victims[i] << " was written through a link";
            struct stat st {};
            ASSERT_EQ(stat((home + "/" + victims[i]).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kPlayer);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
        for (const std::string &name : c.planted) {
            struct stat st {};
            ASSERT_EQ(lstat((start + "/" + name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode) && st.st_uid == kOther) << name << " is no longer the other user's link";
        }
        for (std::string line : c.said) {
            for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, start);
            for (size_t at; (at = line.find('^')) != std::string::npos;) line.replace(at, 1, root);
            EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
        }
        // Nor is what they hold copied where others may read it.
        for (const auto &e : std::filesystem::directory_iterator(start)) {
            struct stat st {};
            if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const std::string text = readFileText(e.path());
            EXPECT_FALSE(text.find("not to be lost") != std::string::npos && (st.st_mode & 0044))
                << e.path() << " holds a copy of the player's file that others may read";
        }
        const std::string settings = (c.stateBlocked ? root + "/config/dozaduzor" : start) + "/dozaduzor.cfg";
        EXPECT_EQ(countOf(run.out + run.err, "Wrote " + settings), c.stateBlocked ? 1u : 0u) << run.out << run.err;
        // Each file is said once, for reading and writing alike.
        EXPECT_EQ(countOf(run.err, "dozaduzor.cfg"), c.stateBlocked ? 0u : 1u) << run.err;
    }
}

}  // namespace
