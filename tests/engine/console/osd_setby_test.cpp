// What another user's script sets: an alias or cvar of theirs holds for the run and runs by the
// rule for their script whoever types it, and the cvar file keeps the player's own in its place.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "fileopen.h"

namespace {

char    pickedText[64];
int32_t pickedInt;

OsdCvar setCvars[] = {
    {"ptext", "a file name", pickedText, CVAR_STRING, 0, sizeof pickedText},
    {"pint", "a number", &pickedInt, CVAR_INT, -100, 100},
};

// Whose rule the commands run by: the writer each "probe" saw (-1 the player's own), with its word.
std::vector<std::string> probes;
int32_t probe(const OsdFuncParm *parm)
{
    const FileMaker *maker = OSD_ScriptMaker();
    probes.push_back(std::to_string(maker ? maker->uid : -1) + " " + (parm->numparms ? parm->parms[0] : ""));
    return OSDCMD_OK;
}

const FileMaker kThem = {1001, "/games/theirs/lev1.cfg"};
const FileMaker kNone = {};

class SetBy : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        pickedText[0] = 0;
        pickedInt     = 0;
        for (OsdCvar &c : setCvars) {
            c.flags &= ~CVAR_MODIFIED;
            OSD_RegisterCvar(&c, nullptr);
        }
        OSD_RegisterFunction("probe", "probe: notes whose rule it runs by", probe);
        probes.clear();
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
        const FileMaker         *writer;    // the script's writer (kNone: the player's own, root's)
        std::vector<std::string> after;     // then the player's typing
        int32_t                  program;   // then the program sets pint itself (INT_MIN: not)
        std::string              typed;     // then the player types this
        std::vector<std::string> probed;    // what it ran, by whose rule
        std::string              file;      // what the cvar file holds at the end
    };
    const std::string mineAlias = "alias \"peek\" \"probe mine\"\n";
    const Case        kCases[]  = {
        {"their alias over the player's", {"alias peek \"probe mine\""}, {"alias peek \"probe theirs\""}, &kThem, {},
         INT_MIN, "peek", {"1001 theirs"}, mineAlias},
        {"their new alias", {}, {"alias peek \"probe theirs\""}, &kThem, {}, INT_MIN, "peek", {"1001 theirs"}, ""},
        {"their alias unaliased", {"alias peek \"probe mine\""}, {"unalias peek"}, &kThem, {}, INT_MIN, "peek", {}, mineAlias},
        {"the player's own alias after theirs", {"alias peek \"probe mine\""}, {"alias peek \"probe theirs\""}, &kThem,
         {"alias peek \"probe again\""}, INT_MIN, "peek", {"-1 again"}, "alias \"peek\" \"probe again\"\n"},
        {"the player's alias named in theirs runs by their rule", {"alias mine \"probe m\""},
         {"alias peek \"mine; probe theirs\""}, &kThem, {}, INT_MIN, "peek", {"1001 m", "1001 theirs"},
         "alias \"mine\" \"probe m\"\n"},
        {"what their alias sets when typed is theirs", {"pint 5"}, {"alias peek \"pint 9; alias later probe\""}, &kThem,
         {}, INT_MIN, "peek; later", {"1001 "}, "pint \"5\"\n"},
        {"their cvar over the player's", {"pint 5"}, {"pint 7"}, &kThem, {}, INT_MIN, "", {}, "pint \"5\"\n"},
        {"their cvar the player never set", {}, {"ptext /home/player/pin.txt", "pint 3"}, &kThem, {}, INT_MIN, "", {}, ""},
        {"the program's change after theirs", {"pint 5"}, {"pint 7"}, &kThem, {}, 9, "", {}, "pint \"9\"\n"},
        {"the player's own cvar after theirs", {"pint 5"}, {"pint 7"}, &kThem, {"pint 8"}, INT_MIN, "", {},
         "pint \"8\"\n"},
        {"their value the same as the player's", {"alias peek \"probe mine\""}, {"alias peek \"probe mine\""}, &kThem,
         {}, INT_MIN, "peek", {"-1 mine"}, mineAlias},
        {"a script of the player's or root's", {"pint 5"}, {"alias peek \"probe root\"", "pint 6"}, &kNone, {}, INT_MIN,
         "peek", {"-1 root"}, "alias \"peek\" \"probe root\"\npint \"6\"\n"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        lines(c.mine, nullptr);
        lines(c.theirs, c.writer);
        lines(c.after, nullptr);
        if (c.program != INT_MIN) pickedInt = c.program;
        probes.clear();
        printed([&] { OSD_Dispatch(c.typed.c_str()); });
        EXPECT_EQ(probes, c.probed);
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
    change(&kThem, "mine", "first");
    change(&kThem, "first", "second");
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
