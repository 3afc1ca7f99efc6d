// program_shared_script_test.cpp: what another user's script leaves behind. The game runs in a
// child of this test program as the player (filetraps.h), in a start folder everyone may write
// (-usecwd), with keys pressed and text typed at its console: a bind or alias of another user's
// game folder's script runs by the rule for their script, and the player's bindings script
// written at the quit keeps the player's own binds, aliases and cvars, none of theirs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <SDL_scancode.h>

#include "childtest.h"
#include "filetraps.h"
#include "gamerun.h"
#include "headless_episode.h"
#include "headless_fixture.h"
#include "ownedfiles.h"
#include "tempdir.h"
#include "textlines.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kPlayer = kPlayerUid;
constexpr uid_t kOther  = kOtherUid;

constexpr const char *kKeysChild = "ProgramSharedScriptChild.PressesTheKeys";

// The child: the game in the start folder (-usecwd) with the game folder DZ_GAMEPROBE names,
// as the player. Once level 1 plays it presses F8, F9, F10, K, L and F12, walks (W) and types
// "peek" and "mine" at the console, then closes the window, so the program's own quit runs.
class ProgramSharedScriptChild : public testing::Test {};

CHILD_TEST_F(ProgramSharedScriptChild, PressesTheKeys, "DZ_GAMEPROBE")
{
    ASSERT_TRUE(becomeOrdinaryUser());
    GameRunScript script;
    int32_t       tic = 10;
    const auto    press = [&](int32_t code, int32_t held) {
        script.keys.push_back({tic, code, true});
        script.keys.push_back({tic + held, code, false});
        tic += held + 2;
    };
    for (int32_t code : {SDL_SCANCODE_F8, SDL_SCANCODE_F9, SDL_SCANCODE_F10, SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_F12})
        press(code, 2);
    press(SDL_SCANCODE_W, 6);
    press(SDL_SCANCODE_GRAVE, 1);
    script.keys.push_back({tic, 0, true, 2, "peek\r"});
    script.keys.push_back({tic, 0, true, 2, "mine\r"});
    script.keys.push_back({tic, 0, true, 2, "echo typed-at-the-console\r"});
    script.quitAfterPumps = 600;
    runGameInThisProcess({"-j", headless::probeSpec(), "-quick", "-1", "-usecwd"}, script);
}

struct KeysRun {
    int         status = -1;
    std::string out, log, stdoutTxt, binds;
};

// The child run in `start` (its home below root) with the game folder, the log and the
// bindings script it left there.
KeysRun runKeys(const std::string &root, const std::string &start, const std::string &game, bool logStdout)
{
    std::vector<std::string> env = headless::runEnvironment(root, false);
    env.push_back("DZ_GAMEPROBE=" + game);
    if (logStdout) env.push_back("KORVAX_LOGSTDOUT=TRUE");
    for (const char *name : {"/dozaduzor.log", "/stdout.txt"}) unlink((start + name).c_str());
    KeysRun run;
    const std::string output = root + "/child.out";
    run.status    = headless::spawnIn(start, {"/proc/self/exe", std::string("--gtest_filter=") + kKeysChild}, env, output);
    run.out       = readFileText(output);
    run.log       = readFileText(start + "/dozaduzor.log");
    run.stdoutTxt = readFileText(start + "/stdout.txt");
    run.binds     = readFileText(start + "/dozaduzor_cvars.cfg");
    return run;
}

}  // namespace

// A game folder (-j, 0755) whose script binds F9 to exec the player's private file (0600),
// makes an alias for fileinfo of the player's PIN file, binds W to walk and exec the file,
// binds L to add the player's private folder (0700) and run a script from it by name,
// redefines the player's alias "mine" and unbinds the player's K, and sets the SoundFont
// cvar to the PIN's path. Another user's: pressed and typed by the player, none of it reads the
// player's files (no line, checksum or size in the log, standard output or stdout.txt); the
// player's own bind (F8) runs; the quit keeps the player's binds, alias and cvar and none of
// theirs; and a later start without their folder, the same keys pressed, shows nothing either
// while the player's own binds and alias run again. The script as their level script, their
// start-up script or their bindings script (the player's own then in the player's start-up
// script). Root's game folder's script reads the files and its binds are kept, as before.
TEST(ProgramSharedScript, AnotherUsersBindsAndAliasesRunByTheirRuleAndAreNotKept)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of two other users";
    struct Case {
        const char *name;
        uid_t       owner;    // whose the game folder and its script are
        const char *script;   // the script's name in it
        const char *players = "dozaduzor_cvars.cfg";   // where the player's own binds were
    };
    const Case kCases[] = {
        {"another user's level script", kOther, "lev1.cfg"},
        {"another user's start-up script", kOther, "dozaduzor_autoexec.cfg"},
        {"another user's bindings script", kOther, "dozaduzor_cvars.cfg", "dozaduzor_autoexec.cfg"},
        {"root's level script in root's game folder", 0, "lev1.cfg"},
    };
    const std::string secretLine = "THE-PLAYERS-SECRET-LINE", noteLine = "THE-PLAYERS-PRIVATE-NOTE", pin = "4711\n";
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir           root;
        const std::string start = root.file("start"), game = root.file("game"), mine = root.file("mine");
        headless::writeTestEpisode(game);
        headless::writeTestEpisode(mine);
        for (const char *f : {"home", "state", "share", "config"}) fs::create_directories(root.file(f));
        fs::remove(game + "/lev1.cfg");
        fs::remove(mine + "/lev1.cfg");
        EXPECT_TRUE(giveTreeToOrdinaryUser(root.path()));
        EXPECT_EQ(chown(root.path().c_str(), 0, 0), 0);
        EXPECT_EQ(chmod(root.path().c_str(), 0755), 0);
        makeOwnedFolder(start, 0, 01777);
        const std::string secret = putOwnedFile(root.file("home/secret.txt"), "echo " + secretLine + "\n", kPlayer, 0600);
        const std::string pinPath = putOwnedFile(root.file("home/pin.txt"), pin, kPlayer, 0600);
        const std::string notes   = makeOwnedFolder(root.file("home/private"), kPlayer, 0700);
        putOwnedFile(notes + "/privnote.cfg", "echo " + noteLine + "\n", kPlayer, 0600);
        putOwnedFile(start + "/dozaduzor.cfg",
                     "[Screen Setup]\nScreenBPP = 8\nScreenHeight = 200\nScreenMode = 0\nScreenWidth = 320\n", kPlayer);
        // The player's own bindings script from an earlier run.
        const std::vector<std::string> playersLines = {
            "bind \"F8\" \"echo MINE-F8\"\n", "bind \"F9\" \"echo MINE-F9\"\n", "bind \"K\" \"echo MINE-K\"\n",
            "bind \"F12\" \"mine\"\n",        "alias \"mine\" \"echo MINE-ALIAS\"\n", "mus_sf2_bank \"mine.sf2\"\n"};
        std::string players = "bind \"F10\" \"peek\"\n";
        for (const std::string &line : playersLines) players += line;
        putOwnedFile(start + "/" + c.players, players, kPlayer);
        for (const auto &e : fs::recursive_directory_iterator(game)) handOver(e.path().string(), c.owner);
        handOver(game, c.owner);
        putOwnedFile(game + "/" + c.script,
                     "bind F9 \"exec " + secret + "\"\n"
                     "alias peek \"fileinfo " + pinPath + "\"\n"
                     "bind \"W\" \"gamefunc_Move_Forward; exec " + secret + "\"\n"
                     "alias mine \"exec " + secret + "\"\n"
                     "unbind K\n"
                     "bind L \"addpath " + notes + "; exec privnote.cfg\"\n"
                     "mus_sf2_bank " + pinPath + "\n"
                     "echo THEIR-SCRIPT-RAN\n",
                     c.owner);

        const KeysRun run = runKeys(root.path(), start, game, false);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out;
        EXPECT_EQ(countOf(run.log, "THEIR-SCRIPT-RAN\n"), 1u) << run.log;
        EXPECT_TRUE(contains(run.log, "typed-at-the-console")) << "the console did not take the typing\n" << run.log;
        EXPECT_TRUE(contains(run.log, "MINE-F8\n")) << run.log;
        std::vector<std::string> marks = crc32Texts(pin);
        marks.insert(marks.end(), {secretLine, noteLine, "File size: 5 bytes"});
        if (c.owner == 0) {
            // Root's: read by the player's rule, and kept.
            EXPECT_GE(countOf(run.log, secretLine + "\n"), 3u) << "F9, W and the alias\n" << run.log;
            EXPECT_TRUE(contains(run.log, "File size: 5 bytes")) << run.log;
            EXPECT_TRUE(contains(run.log, noteLine)) << run.log;
            EXPECT_TRUE(contains(run.binds, "bind \"F9\" \"exec " + secret + "\"\n")) << run.binds;
            EXPECT_TRUE(contains(run.binds, "alias \"peek\" \"fileinfo " + pinPath + "\"\n")) << run.binds;
            continue;
        }
        for (const std::string &text : {run.out, run.log})
            for (const std::string &mark : marks) EXPECT_FALSE(contains(text, mark)) << mark << " in\n" << text;
        // Each refusal names their script and its writer.
        EXPECT_TRUE(contains(run.out, "a script user 1001 wrote")) << run.out;
        // The quit keeps the player's own, none of theirs.
        for (const std::string &line : playersLines) EXPECT_TRUE(contains(run.binds, line)) << line << run.binds;
        for (const std::string &theirs : {secret, pinPath, std::string("alias \"peek\"")})
            EXPECT_FALSE(contains(run.binds, theirs)) << theirs << " in\n" << run.binds;
        EXPECT_EQ(readFileText(secret), "echo " + secretLine + "\n");

        // A later start with the player's own game folder: the player's binds and alias run.
        const KeysRun later = runKeys(root.path(), start, mine, true);
        EXPECT_EQ(WEXITSTATUS(later.status), 0) << later.out;
        EXPECT_TRUE(contains(later.stdoutTxt, "MINE-F9\n")) << later.stdoutTxt;
        EXPECT_TRUE(contains(later.stdoutTxt, "MINE-K\n")) << later.stdoutTxt;
        EXPECT_GE(countOf(later.stdoutTxt, "MINE-ALIAS\n"), 2u) << "F12 and typed\n" << later.stdoutTxt;
        for (const std::string &text : {later.out, later.log, later.stdoutTxt})
            for (const std::string &mark : marks) EXPECT_FALSE(contains(text, mark)) << mark << " in\n" << text;
    }
}
