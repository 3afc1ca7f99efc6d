// Scripts and the cvar file: exec with nesting, the writers and their round trip, fileinfo.
#include <gmock/gmock.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <xxhash.h>
#include <zlib.h>

#include "console_fixture.h"
#include "crc32.h"
#include "fileopen.h"
#include "tempdir.h"

#include <sys/stat.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::Not;

namespace {

char    savedText[128];
int32_t savedInt;
float   savedFloat;
double  savedDouble;
uint32_t savedUint;
int32_t unsavedInt;

OsdCvar fileCvars[] = {
    {"stext", "saved text", savedText, CVAR_STRING, 0, sizeof savedText},
    {"sint", "saved int", &savedInt, CVAR_INT, -100, 100},
    {"sfloat", "saved float", &savedFloat, CVAR_FLOAT, -100, 100},
    {"sdouble", "saved double", &savedDouble, CVAR_DOUBLE, -100, 100},
    {"suint", "saved unsigned", &savedUint, CVAR_UINT, 0, 0x7FFFFFFF},
    {"snosave", "never saved", &unsavedInt, CVAR_INT | CVAR_NOSAVE, 0, 100},
};

class Scripts : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        savedText[0] = 0;
        savedInt = 0;
        savedFloat = 0;
        savedDouble = 0;
        savedUint = 0;
        unsavedInt = 0;
        for (OsdCvar &c : fileCvars) {
            c.flags &= ~CVAR_MODIFIED;
            OSD_RegisterCvar(&c, nullptr);
        }
    }
    std::string writeCvarFile(const std::string &name)
    {
        std::string path = rel(dir.file(name));
        FILE *fp = fopen(path.c_str(), "w");
        OSD_WriteAliases(fp);
        OSD_WriteCvars(fp);
        fclose(fp);
        return path;
    }
    // Scripts are found through the game filesystem, which looks on disk relative to the
    // current folder: the tests work inside their own folder and name files relative to it.
    void TearDown() override
    {
        if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
        ConsoleTest::TearDown();
    }
    std::string rel(const std::string &path) const { return path.substr(dir.path().size() + 1); }
    TempDir dir;
    std::string oldCwd = [] {
        char buf[4096];
        return std::string(getcwd(buf, sizeof buf) ? buf : ".");
    }();
    bool entered = chdir(dir.path().c_str()) == 0;
};

}  // namespace

TEST_F(Scripts, CvarFileRoundTripsAwkwardValues)
{
    const char *text = "say \"hi\" C:\\dir\\ \\n\nsecond line\r;echo injected";
    strcpy(savedText, text);
    run("sint -42");
    run("sfloat 2.5");
    run("sdouble -0.125");
    run("suint 0x7FFFFFFF");
    run("snosave 9");
    run("alias greet \"echo \\\"a\\\\b\\\"; echo \\\"x\\ny\\\"\"");
    std::string aliasText = OSD_FindSymbol("greet")->help;
    ASSERT_EQ(aliasText, "echo \"a\\b\"; echo \"x\ny\"");

    std::string path = writeCvarFile("settings.cfg");
    std::string file = readFileText(path);
    EXPECT_THAT(file, HasSubstr("alias \"greet\" \"echo \\\"a\\\\b\\\"; echo \\\"x\\ny\\\"\"\n"));
    EXPECT_THAT(file, HasSubstr("sint \"-42\"\n"));
    EXPECT_THAT(file, HasSubstr("sfloat \"2.500000\"\n"));
    EXPECT_THAT(file, HasSubstr("suint \"2147483647\"\n"));
    EXPECT_THAT(file, Not(HasSubstr("snosave")));
    EXPECT_THAT(file, Not(HasSubstr("osdrows")));  // unchanged console cvars stay out

    savedText[0] = 0;
    savedInt = 0;
    savedFloat = 0;
    savedDouble = 0;
    savedUint = 0;
    run("unalias greet");

    std::string out = printed([&] { EXPECT_EQ(OSD_Exec(path.c_str()), 0); });
    EXPECT_EQ(out, "Executing \"" + path + "\"\n");  // quiet: no echo, no unknown command
    EXPECT_STREQ(savedText, text);
    EXPECT_EQ(savedInt, -42);
    EXPECT_EQ(savedFloat, 2.5f);
    EXPECT_EQ(savedDouble, -0.125);
    EXPECT_EQ(savedUint, 0x7FFFFFFFu);
    ASSERT_NE(OSD_FindSymbol("greet"), nullptr);
    EXPECT_EQ(OSD_FindSymbol("greet")->func, OSD_ALIAS);
    EXPECT_EQ(OSD_FindSymbol("greet")->help, aliasText);
}

TEST_F(Scripts, WritersSkipUnchangedEmptyAndRemoved)
{
    run("alias gone \"echo x\"");
    run("unalias gone");
    std::string file = readFileText(writeCvarFile("empty.cfg"));
    EXPECT_EQ(file, "");  // an empty string is not written, nor defaults, nor removed aliases

    run("sint 0");  // set to its default by the console: written
    savedDouble = 3;  // changed by its owner: written while it differs
    file = readFileText(writeCvarFile("some.cfg"));
    EXPECT_EQ(file, "sint \"0\"\nsdouble \"3.000000\"\n");
}

// A name registered twice on the same variable (the game taking over one of the engine's
// cvars, with its own range) is written once, by the registration in force, whichever way
// it was changed; read back, it sets the value once.
int32_t sharedRate = -1;
OsdCvar engineRate = {"srate", "the engine's", &sharedRate, CVAR_INT, -1, 1000};
OsdCvar gameRate   = {"srate", "the game's", &sharedRate, CVAR_INT, 0, 500};

TEST_F(Scripts, ANameRegisteredTwiceIsWrittenOnce)
{
    const struct {
        const char *how;
        std::function<void()> change;
        const char *want;
    } kCases[] = {
        {"at the console", [] { run("srate 60"); }, "srate \"60\"\n"},
        {"by its owner", [] { sharedRate = 75; }, "srate \"75\"\n"},
        {"at the console beyond the range in force", [] { run("srate 700"); }, "srate \"500\"\n"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.how);
        OSD_Cleanup();
        OSD_Init();
        sharedRate = -1;
        engineRate.flags = gameRate.flags = CVAR_INT;
        OSD_RegisterCvar(&engineRate, nullptr);
        sharedRate = 0;   // what the engine's start made of it
        OSD_RegisterCvar(&gameRate, nullptr);
        c.change();
        const std::string file = readFileText(writeCvarFile("twice.cfg"));
        EXPECT_EQ(file, c.want);
        sharedRate = 1;
        run("exec twice.cfg");
        EXPECT_EQ(std::to_string(sharedRate) + "\"\n", std::string(c.want).substr(7));
    }
}

TEST_F(Scripts, ExecRunsNestedScriptsLineByLine)
{
    std::string inner = rel(dir.write("inner.cfg", "echo inner\r\n\r\nsint 5\n"));
    std::string outer = rel(dir.write("outer.cfg", "echo one\nexec " + inner + "\n\n// a comment\necho two"));
    std::string out = run("exec " + outer);
    EXPECT_EQ(out, "Executing \"" + outer + "\"\none\nExecuting \"" + inner + "\"\ninner\ntwo\n");
    EXPECT_EQ(savedInt, 5);
    EXPECT_EQ(osd->execDepth, 0);
}

TEST_F(Scripts, ExecStopsASelfIncludingScript)
{
    std::string path = rel(dir.file("self.cfg"));
    dir.write("self.cfg", "sint 1\nexec " + path + "\necho back");
    int32_t r = -2;
    std::string out = printed([&] { r = OSD_Exec(path.c_str()); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(osd->execDepth, 0);

    size_t executing = 0, back = 0;
    for (size_t at = 0; (at = out.find("Executing", at)) != std::string::npos; at++) executing++;
    for (size_t at = 0; (at = out.find("back\n", at)) != std::string::npos; at++) back++;
    EXPECT_EQ(executing, size_t(OSD_MAXEXECDEPTH));
    EXPECT_EQ(back, size_t(OSD_MAXEXECDEPTH));  // each level goes on with its next line
    EXPECT_THAT(out, HasSubstr("exec: \"" + path + "\" not executed: more than 32 scripts nested.\n"));
    EXPECT_THAT(out, Not(HasSubstr("not found")));
}

// A script that runs itself twice would run 2^32 scripts before the depth bound stops it;
// the scripts one outermost exec may run are bounded, and the next exec starts afresh.
TEST_F(Scripts, ExecStopsAScriptThatRunsItselfTwice)
{
    std::string path = rel(dir.file("twice.cfg"));
    dir.write("twice.cfg", "exec " + path + "\nexec " + path + "\n");
    int32_t r = -2;
    std::string out = printed([&] { r = OSD_Exec(path.c_str()); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(osd->execDepth, 0);
    size_t executing = 0;
    for (size_t at = 0; (at = out.find("Executing", at)) != std::string::npos; at++) executing++;
    EXPECT_EQ(executing, size_t(OSD_MAXSCRIPTRUNS));
    EXPECT_THAT(out, HasSubstr("Script \"" + path + "\" not run: more than 256 run from one command.\n"));

    dir.write("twice.cfg", "echo once\n");
    EXPECT_EQ(printed([&] { OSD_Exec(path.c_str()); }), "Executing \"" + path + "\"\nonce\n");
}

// Ordinary long scripts are not cut short: a start-up script that runs a hundred scripts in
// turn, one of which uses an alias six thousand times, then uses the alias five thousand
// times itself, runs every command.
TEST_F(Scripts, LongSequentialScriptsRunEveryCommand)
{
    static int32_t bumps;
    bumps = 0;
    OSD_RegisterFunction("countbump", "counts", [](const OsdFuncParm *) -> int32_t {
        bumps++;
        return OSDCMD_OK;
    });
    run("alias bump countbump");

    std::string autoexec;
    for (int i = 0; i < 99; i++) {
        std::string name = "part" + std::to_string(i) + ".cfg";
        dir.write(name, "sint " + std::to_string(i % 50) + "\nbump\n");
        autoexec += "exec " + name + "\n";
    }
    std::string lines;
    for (int i = 0; i < 1000; i++) lines += "bump\n";
    dir.write("many.cfg", lines + lines + lines + lines + lines + lines);
    autoexec += "exec many.cfg\n" + lines + lines + lines + lines + lines;
    dir.write("auto.cfg", autoexec);

    std::string out = printed([&] { EXPECT_EQ(OSD_Exec("auto.cfg"), 0); });
    EXPECT_THAT(out, Not(HasSubstr("not run")));
    EXPECT_EQ(savedInt, 48);
    EXPECT_EQ(bumps, 99 + 6000 + 5000);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 101);   // one "Executing" line per script
}

TEST_F(Scripts, ExecReportsMissingAndEmptyFiles)
{
    std::string missing = rel(dir.file("missing.cfg"));
    std::string empty = rel(dir.write("empty.cfg", ""));
    EXPECT_EQ(OSD_Exec(missing.c_str()), 1);
    EXPECT_EQ(OSD_Exec(empty.c_str()), 1);
    EXPECT_EQ(OSD_Exec("."), 1);  // a folder is not a script

    OSD_SetParameters(0, 0, 0, 0, 0, 0, "^00^S0", "^00", 0);
    EXPECT_EQ(run("exec " + missing), "exec: file \"" + missing + "\" not found.\n");
    EXPECT_EQ(run("exec " + empty), "exec: file \"" + empty + "\" not found.\n");
    // A folder, found by name or named outright, is one clear line and runs nothing.
    mkdir(dir.file("sub.cfg").c_str(), 0755);
    EXPECT_EQ(run("exec sub.cfg"), "exec: \"sub.cfg\" is a folder, not a script.\n");
    EXPECT_EQ(run("exec " + dir.path()), "exec: \"" + dir.path() + "\" is a folder, not a script.\n");
    EXPECT_EQ(OSD_Exec("sub.cfg"), 1);
}

// A path the user types is the user's own: an absolute one, or one that climbs with "..",
// names a file on disk as it stands (the game filesystem refuses such names for the members
// it joins to its folders and containers).
TEST_F(Scripts, ExecAndFileinfoOpenTypedPathsAsGiven)
{
    crc32Init();
    TempDir other;
    std::string script = other.write("elsewhere.cfg", "sint 7\n");
    std::string nine = other.write("nine.txt", "123456789");
    // From inside the test's own folder, the other folder by climbing.
    std::string climbing = "../" + other.path().substr(other.path().rfind('/') + 1) + "/elsewhere.cfg";
    ASSERT_EQ(access(climbing.c_str(), F_OK), 0);

    const std::string paths[] = {script, climbing, dir.path() + "/../" + climbing.substr(3)};
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        savedInt = 0;
        EXPECT_EQ(run("exec " + path), "Executing \"" + path + "\"\n");
        EXPECT_EQ(savedInt, 7);
    }
    EXPECT_THAT(run("fileinfo " + nine), HasSubstr("  File size: 9 bytes\n  CRC-32:    CBF43926 ("));
    std::string nineClimbing = climbing.substr(0, climbing.rfind('/')) + "/nine.txt";
    EXPECT_THAT(run("fileinfo " + nineClimbing), HasSubstr("  CRC-32:    CBF43926 ("));

    // Missing files named outright are still reported as missing.
    EXPECT_EQ(run("exec " + other.file("none.cfg")), "exec: file \"" + other.file("none.cfg") + "\" not found.\n");
    EXPECT_EQ(run("fileinfo ../none.txt"), "fileinfo: File \"../none.txt\" not found.\n");
}

TEST_F(Scripts, FileinfoPrintsSizeAndChecksums)
{
    crc32Init();  // done once at engine start-up
    std::vector<uint8_t> bytes(200000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7 + (i >> 9));
    std::string path = rel(dir.write("data.bin", bytes));
    uint32_t crc = uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
    uint32_t xxh = XXH32(bytes.data(), bytes.size(), 0x1337);

    std::string out = run("fileinfo " + path);
    char want[256];
    snprintf(want, sizeof want, "fileinfo: %s\n  File size: 200000 bytes\n  CRC-32:    %08X (", path.c_str(), crc);
    EXPECT_EQ(out.rfind(want, 0), 0u) << out;
    snprintf(want, sizeof want, "ms)\n  xxHash:    %08X (", xxh);
    EXPECT_THAT(out, HasSubstr(want));
    EXPECT_THAT(out, testing::MatchesRegex(".*\\([0-9]+\\.[0-9]ms\\)\n"));

    std::string nine = rel(dir.write("nine.txt", "123456789"));
    EXPECT_THAT(run("fileinfo " + nine), HasSubstr("CRC-32:    CBF43926 ("));

    EXPECT_EQ(run("fileinfo " + rel(dir.file("none"))), "fileinfo: File \"" + rel(dir.file("none")) + "\" not found.\n");
    EXPECT_EQ(run("fileinfo"), "fileinfo <file>: gets a file's information\n");
}

// Once the program is asked to quit (a closed window, a quit signal), a script stops at its
// next command, inside a line of many commands too, and says so; the settings script, which
// the quit writes back from what was read, is run whole.
namespace {
int32_t quitAsked;
int32_t askQuit(const OsdFuncParm *)
{
    quitAsked = 1;
    return OSDCMD_OK;
}
}  // namespace

TEST_F(Scripts, AQuitStopsAScriptButNotTheSettingsScript)
{
    OSD_RegisterFunction("askquit", "askquit: asks the program to quit", askQuit);
    const auto saved = osdQuitRequested;
    osdQuitRequested = [] { return quitAsked; };
    const std::string path = rel(dir.file("long.cfg"));
    FILE *fp = fopen(path.c_str(), "w");
    fputs("echo one\necho two;askquit;echo three\necho four\n", fp);
    fclose(fp);

    // Each echo prints the rest of its raw line: the line's third command would print it again.
    const std::string second = "two;askquit;echo three\n";
    quitAsked = 0;
    std::string out = run("exec " + path);
    EXPECT_EQ(out, "Executing \"" + path + "\"\none\n" + second + "Script \"" + path +
                       "\" stopped: the program is quitting.\n");

    quitAsked = 0;
    out = printed([&] { OSD_ExecWhole(path.c_str()); });
    EXPECT_EQ(out, "Executing \"" + path + "\"\none\n" + second + second + "four\n");
    osdQuitRequested = saved;
}

// What another user's script sets: an alias or cvar of theirs holds for the run and runs by the
// rule for their script whoever types it, and the cvar file keeps the player's own in its place.
namespace {

char    setByText[64];
int32_t setByInt;

OsdCvar setByCvars[] = {
    {"ptext", "a file name", setByText, CVAR_STRING, 0, sizeof setByText},
    {"pint", "a number", &setByInt, CVAR_INT, -100, 100},
};

// Whose rule the commands run by: the writer each "probe" saw (-1 the player's own), with its word.
std::vector<std::string> setByProbes;
int32_t setByProbe(const OsdFuncParm *parm)
{
    const FileMaker *maker = OSD_ScriptMaker();
    setByProbes.push_back(std::to_string(maker ? maker->uid : -1) + " " + (parm->numparms ? parm->parms[0] : ""));
    return OSDCMD_OK;
}

const FileMaker kTheirScript = {1001, "/games/theirs/lev1.cfg"};
const FileMaker kNoWriter = {};

class SetBy : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        setByText[0] = 0;
        setByInt     = 0;
        for (OsdCvar &c : setByCvars) {
            c.flags &= ~CVAR_MODIFIED;
            OSD_RegisterCvar(&c, nullptr);
        }
        OSD_RegisterFunction("probe", "probe: notes whose rule it runs by", setByProbe);
        setByProbes.clear();
    }
    // What the cvar file would hold: the aliases, then the cvars.
    static std::string written(void)
    {
        char  *text = nullptr;
        size_t size = 0;
        FILE  *fp   = open_memstream(&text, &size);
        OSD_WriteAliases(fp);
        OSD_WriteCvars(fp);
        fclose(fp);
        std::string out(text, size);
        free(text);
        return out;
    }
    static void lines(const std::vector<std::string> &all, const FileMaker *writer)
    {
        for (const std::string &line : all) printed([&] { OSD_DispatchBy(line.c_str(), writer); });
    }
};

}  // namespace

TEST_F(SetBy, TheirAliasesAndCvarsHoldForTheRunAndTheFileKeepsThePlayers)
{
    struct Case {
        const char              *name;
        std::vector<std::string> mine;      // the player's typing (or own script) first
        std::vector<std::string> theirs;    // then the script's
        const FileMaker         *writer;    // the script's writer (kNoWriter: the player's own, root's)
        std::vector<std::string> after;     // then the player's typing
        int32_t                  program;   // then the program sets pint itself (INT_MIN: not)
        std::string              typed;     // then the player types this
        std::vector<std::string> probed;    // what it ran, by whose rule
        std::string              file;      // what the cvar file holds at the end
    };
    const std::string mineAlias = "alias \"peek\" \"probe mine\"\n";
    const Case        kCases[]  = {
        {"their alias over the player's", {"alias peek \"probe mine\""}, {"alias peek \"probe theirs\""}, &kTheirScript, {},
         INT_MIN, "peek", {"1001 theirs"}, mineAlias},
        {"their new alias", {}, {"alias peek \"probe theirs\""}, &kTheirScript, {}, INT_MIN, "peek", {"1001 theirs"}, ""},
        {"their alias unaliased", {"alias peek \"probe mine\""}, {"unalias peek"}, &kTheirScript, {}, INT_MIN, "peek", {}, mineAlias},
        {"the player's own alias after theirs", {"alias peek \"probe mine\""}, {"alias peek \"probe theirs\""}, &kTheirScript,
         {"alias peek \"probe again\""}, INT_MIN, "peek", {"-1 again"}, "alias \"peek\" \"probe again\"\n"},
        {"the player's alias named in theirs runs by their rule", {"alias mine \"probe m\""},
         {"alias peek \"mine; probe theirs\""}, &kTheirScript, {}, INT_MIN, "peek", {"1001 m", "1001 theirs"},
         "alias \"mine\" \"probe m\"\n"},
        {"what their alias sets when typed is theirs", {"pint 5"}, {"alias peek \"pint 9; alias later probe\""}, &kTheirScript,
         {}, INT_MIN, "peek; later", {"1001 "}, "pint \"5\"\n"},
        {"their cvar over the player's", {"pint 5"}, {"pint 7"}, &kTheirScript, {}, INT_MIN, "", {}, "pint \"5\"\n"},
        {"their cvar the player never set", {}, {"ptext /home/player/pin.txt", "pint 3"}, &kTheirScript, {}, INT_MIN, "", {}, ""},
        {"the program's change after theirs", {"pint 5"}, {"pint 7"}, &kTheirScript, {}, 9, "", {}, "pint \"9\"\n"},
        {"the player's own cvar after theirs", {"pint 5"}, {"pint 7"}, &kTheirScript, {"pint 8"}, INT_MIN, "", {},
         "pint \"8\"\n"},
        {"their value the same as the player's", {"alias peek \"probe mine\""}, {"alias peek \"probe mine\""}, &kTheirScript,
         {}, INT_MIN, "peek", {"-1 mine"}, mineAlias},
        {"a script of the player's or root's", {"pint 5"}, {"alias peek \"probe root\"", "pint 6"}, &kNoWriter, {}, INT_MIN,
         "peek", {"-1 root"}, "alias \"peek\" \"probe root\"\npint \"6\"\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        lines(c.mine, nullptr);
        lines(c.theirs, c.writer);
        lines(c.after, nullptr);
        if (c.program != INT_MIN) setByInt = c.program;
        setByProbes.clear();
        printed([&] { OSD_Dispatch(c.typed.c_str()); });
        EXPECT_EQ(setByProbes, c.probed);
        EXPECT_EQ(written(), c.file);
        EXPECT_EQ(OSD_ScriptMaker(), nullptr) << "the writer outlasted the line";
    }
}

// A setting as the bookkeeping sees it: theirs holds until it changes; a change since by the
// program is the player's, and the first of their changes keeps the player's text.
TEST_F(SetBy, TheFirstOfTheirChangesKeepsThePlayersText)
{
    static OsdSetBy    by;
    static std::string before, after;
    by = OsdSetBy();
    OSD_RegisterFunction("note", "note: notes a change", [](const OsdFuncParm *) {
        OSD_NoteSetting(&by, before, after);
        return int32_t(OSDCMD_OK);
    });
    const auto change = [](const FileMaker *writer, const char *from, const char *to) {
        before = from;
        after  = to;
        OSD_DispatchBy("note", writer);
    };
    change(&kTheirScript, "mine", "first");
    change(&kTheirScript, "first", "second");
    EXPECT_EQ(OSD_SettingKept(by, "second"), "mine");
    ASSERT_NE(OSD_SettingWriter(by, "second"), nullptr);
    EXPECT_EQ(OSD_SettingWriter(by, "second")->uid, 1001);
    EXPECT_EQ(OSD_SettingWriter(by, "changed"), nullptr);
    EXPECT_EQ(OSD_SettingKept(by, "changed"), "changed");
    // The player's own change makes it the player's.
    change(nullptr, "second", "third");
    EXPECT_EQ(OSD_SettingWriter(by, "third"), nullptr);
    EXPECT_EQ(OSD_SettingKept(by, "third"), "third");
}

// The settings file keeps an integer cvar as the player's own, as the binds file does: another
// user's value holds for the run only, a change since by the program or the player is kept.
TEST_F(SetBy, AnIntegerCvarTheirScriptSetIsKeptAsThePlayersOwnValue)
{
    struct Case {
        const char              *name;
        std::vector<std::string> mine, theirs;
        int32_t                  program;   // INT_MIN: the program leaves it
        int32_t                  kept;
    } kCases[] = {
        {"their value over the player's", {"pint 5"}, {"pint 7"}, INT_MIN, 5},
        {"their value over the one at registration", {}, {"pint 7"}, INT_MIN, 0},
        {"the program's change after theirs", {"pint 5"}, {"pint 7"}, 9, 9},
        {"the player's own value", {"pint 5"}, {}, INT_MIN, 5},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        lines(c.mine, nullptr);
        lines(c.theirs, &kTheirScript);
        if (c.program != INT_MIN) setByInt = c.program;
        EXPECT_EQ(OSD_CvarKeptInt("pint", setByInt), c.kept);
    }
    EXPECT_EQ(OSD_CvarKeptInt("no_such_cvar", 4), 4);
}
