// Cvars: setting by type with clamping, showing, read-only and owner handlers, defaults,
// the modified test and toggle.
#include <gmock/gmock.h>

#include <cmath>

#include "console_fixture.h"
#include "tempdir.h"

using testing::HasSubstr;

namespace {

// Backing variables for testCvars. Cvars::SetUp gives each a known value before every test, so
// nothing set in one test carries into the next.
int32_t  intValue;
int32_t  boolValue;
uint32_t uintValue;
float    floatValue;
double   doubleValue;
char     stringValue[8];
int32_t  readOnlyValue;
int32_t  ownedValue;
// Grows by 1 plus ownedValue on each accepted set through ownerHandler. A single "towned 60",
// clamped to 50, therefore leaves 51: that shows both that the handler ran and which value it saw.
int32_t  ownerCalls;

// Tests index this table by position (tbool at 1, treadonly at 6), so reordering it breaks them.
// For the string cvar the upper bound is the buffer size, 8: "much too long" keeps 7 characters
// plus the terminator.
OsdCvar testCvars[] = {
    {"tint", "an int", &intValue, CVAR_INT, -10, 100},
    {"tbool", "a bool", &boolValue, CVAR_BOOL, 0, 1},
    {"tuint", "an unsigned", &uintValue, CVAR_UINT, 5, 1000},
    {"tfloat", "a float", &floatValue, CVAR_FLOAT, -1, 1},
    {"tdouble", "a double", &doubleValue, CVAR_DOUBLE, -1, 1},
    {"tstring", "a string", stringValue, CVAR_STRING, 0, sizeof stringValue},
    {"treadonly", "fixed", &readOnlyValue, CVAR_INT | CVAR_READONLY, 0, 10},
    {"towned", "has an owner", &ownedValue, CVAR_INT | CVAR_FUNCPTR, 0, 50},
};

// The generic OSD_CvarCommand sets and clamps the value first. Only when it succeeds and an
// argument was given is the count bumped, so merely showing the cvar leaves ownerCalls alone.
int32_t ownerHandler(const OsdFuncParm *parm)
{
    // The generic handler runs before ownerCalls is touched, so the handler sees the clamped value
    // (60 becomes 50).
    int32_t r = OSD_CvarCommand(parm);
    if (r == OSDCMD_OK && parm->numparms) ownerCalls += 1 + ownedValue;
    return r;
}

class Cvars : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        intValue = 7;
        boolValue = 0;
        uintValue = 5;
        floatValue = 0;
        doubleValue = 0;
        strcpy(stringValue, "abc");
        readOnlyValue = 3;
        ownedValue = 0;
        ownerCalls = 0;
        // The same static structs are registered again in every test, so CVAR_MODIFIED is cleared
        // first; otherwise a flag set by an earlier test would survive.
        for (OsdCvar &c : testCvars) {
            c.flags &= ~CVAR_MODIFIED;
            // ownerHandler is offered only for CVAR_FUNCPTR entries;
            // OwnerHandlerRunsAfterTheGenericOne shows that without the flag a passed handler is
            // not used anyway.
            OSD_RegisterCvar(&c, (c.flags & CVAR_FUNCPTR) ? ownerHandler : nullptr);
        }
    }
    // Scans from the last registered entry down with a case-sensitive strcmp, so the newest entry
    // for a name wins. Returns null when no entry matches.
    static const OsdCvarEntry *entryOf(const char *name)
    {
        for (int32_t i = osd->numCvars - 1; i >= 0; i--)
            if (!strcmp(osd->cvars[i].pData->name, name)) return &osd->cvars[i];
        return nullptr;
    }
};

std::string shown(const char *name)
{
    for (const OsdCvar &c : testCvars) {
        if (strcmp(c.name, name)) continue;
        char buf[64];
        switch (c.flags & CVAR_TYPEMASK) {
            case CVAR_FLOAT: snprintf(buf, sizeof buf, "%g", double(floatValue)); break;
            case CVAR_DOUBLE: snprintf(buf, sizeof buf, "%g", doubleValue); break;
            case CVAR_UINT: snprintf(buf, sizeof buf, "%u", uintValue); break;
            case CVAR_STRING: return stringValue;
            default: snprintf(buf, sizeof buf, "%d", *static_cast<int32_t *>(c.vptr)); break;
        }
        return buf;
    }
    return {};
}

}  // namespace

TEST_F(Cvars, SetConvertsByTypeAndClamps)
{
    struct Case {
        const char *name, *input, *want;
    };
    const Case cases[] = {
        {"tint", "50", "50"},
        {"tint", "100", "100"},
        {"tint", "1000", "100"},
        {"tint", "-11", "-10"},
        {"tint", "abc", "0"},
        {"tint", "12abc", "12"},
        {"tint", "0x20", "0"},            // base 10 only
        {"tint", "4294967306", "100"},    // 2^32 + 10: no wrap to 10
        {"tint", "99999999999999999999999", "100"},
        {"tint", "-4294967286", "-10"},
        {"tbool", "1", "1"},
        {"tbool", "7", "1"},
        {"tbool", "-3", "0"},
        {"tbool", "4294967296", "1"},     // 2^32: not 0
        {"tuint", "0x10", "16"},
        {"tuint", "010", "8"},
        {"tuint", "4", "5"},
        {"tuint", "1000", "1000"},
        {"tuint", "-1", "1000"},
        {"tuint", "4294967301", "1000"},  // 2^32 + 5: not 5
        {"tfloat", "0.5", "0.5"},
        {"tfloat", "5", "1"},
        {"tfloat", "-2.5", "-1"},
        {"tfloat", "junk", "-1"},         // a failed scan keeps the old value
        {"tdouble", "0.25", "0.25"},
        {"tdouble", "1e300", "1"},
        {"tstring", "hello", "hello"},
        {"tstring", "much too long", "much to"},
        {"tstring", "", ""},
    };
    for (const Case &c : cases) {
        // Quoting the input makes an empty string or text with blanks arrive as one argument; e.g.
        // "much too long" arrives whole and is then cut by the 8-byte buffer.
        std::string line = std::string(c.name) + " \"" + c.input + "\"";
        run(line);
        EXPECT_EQ(shown(c.name), c.want) << line;
    }
}

// A text that is not a number is refused like any unreadable value, typed or in a script:
// the float and the double keep their value (a stored NaN fails both range checks and would
// be written to the cvar file); infinities, and 1e999 read as one, clamp to the range's end.
// An int reads such text as the integer it begins with (none: 0) and clamps it.
TEST_F(Cvars, NotANumberIsRefusedAndInfinitiesClamp)
{
    struct Case {
        const char *input, *wantFloat, *wantInt;
    };
    const Case cases[] = {
        {"nan", "0.5", "0"},    {"-nan", "0.5", "0"},  {"NaN", "0.5", "0"}, {"NAN(123)", "0.5", "0"},
        {"inf", "1", "0"},      {"-inf", "-1", "0"},   {"1e999", "1", "1"}, {"-1e999", "-1", "-1"},
        {"infinity", "1", "0"}, {"-0.25", "-0.25", "0"},
    };
    TempDir dir;
    // Every case runs twice: once line by line as typed, once from a file through OSD_Exec. Both
    // paths must refuse NaN alike.
    for (const bool inScript : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << (inScript ? "in a script: " : "typed: ") << c.input);
            // Starting at 0.5 makes a refused input visible as 0.5 staying, distinct from any
            // clamped result such as 1 or -1.
            floatValue  = 0.5f;
            doubleValue = 0.5;
            intValue    = 7;
            const std::string lines = std::string("tfloat \"") + c.input + "\"\ntdouble " + c.input + "\ntint " +
                                      c.input + "\n";
            if (inScript) {
                dir.write("values.cfg", lines);
                const std::string path = dir.file("values.cfg");
                printed([&] { EXPECT_EQ(OSD_Exec(path.c_str()), 0); });
            } else {
                // Splits at each newline and runs each piece as a typed line. Every line ends in
                // '\n', so the loop sees all three.
                for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
                    run(lines.substr(at, end - at));
            }
            EXPECT_FALSE(std::isnan(floatValue));
            EXPECT_FALSE(std::isnan(doubleValue));
            EXPECT_EQ(shown("tfloat"), c.wantFloat);
            EXPECT_EQ(shown("tdouble"), c.wantFloat);
            EXPECT_EQ(shown("tint"), c.wantInt);
        }
    }
    // What the cvar file gets holds numbers only.
    run("tfloat nan");
    // The refused NaNs leave the last case's -0.25 in place, which the written file must show as
    // "-0.250000".
    run("tdouble -nan");
    char  *text = nullptr;
    size_t size = 0;
    // open_memstream collects what OSD_WriteCvars writes; text and size are valid only after
    // fclose, and text must then be freed.
    FILE  *stream = open_memstream(&text, &size);
    ASSERT_NE(stream, nullptr);
    OSD_WriteCvars(stream);
    fclose(stream);
    const std::string written(text, size);
    free(text);
    EXPECT_THAT(written, HasSubstr("tfloat \"-0.250000\"\n"));
    EXPECT_EQ(written.find("nan"), std::string::npos) << written;
}

TEST_F(Cvars, ConsoleCvarsClamp)
{
    // These read the stored cvar value, which clamps to 0..400. osd->rows, which follows the
    // display, is checked separately in OsdrowsFollowsTheDisplay.
    run("osdrows 1000");
    EXPECT_EQ(*static_cast<int32_t *>(entryOf("osdrows")->pData->vptr), 400);
    run("osdrows -5");
    EXPECT_EQ(*static_cast<int32_t *>(entryOf("osdrows")->pData->vptr), 0);
    run("osdtextmode 7");
    EXPECT_EQ(osd->textMode, 1);
    run("osdlogcutoff -7");
    EXPECT_EQ(osd->logCutoff, -1);
    // 32 is the lowest history depth accepted, so 5 is raised to it.
    run("osdhistorydepth 5");
    EXPECT_EQ(osd->historyDepth, 32);
}

TEST_F(Cvars, EchoesWhenTypedAndShowsWithoutValue)
{
    // The echo uses the registered spelling and drops extra words: "TINT 6 ignored" prints "tint
    // 6". Floats echo with six decimals.
    EXPECT_EQ(run("tint 5"), "tint 5\n");
    EXPECT_EQ(run("TINT 6 ignored"), "tint 6\n");
    EXPECT_EQ(run("tbool 1"), "tbool 1\n");
    EXPECT_EQ(run("tfloat 0.5"), "tfloat 0.500000\n");
    EXPECT_EQ(run("tstring hi"), "tstring hi\n");

    // With no value the cvar prints its value, then its name, its range and its help. A bool shows
    // "[0/1]" and a string shows no range.
    EXPECT_EQ(run("tint"), "\"tint\" is \"6\"\ntint [-10-100]: an int\n");
    EXPECT_EQ(run("tbool"), "\"tbool\" is \"1\"\ntbool [0/1]: a bool\n");
    EXPECT_EQ(run("tuint"), "\"tuint\" is \"5\"\ntuint [5-1000]: an unsigned\n");
    EXPECT_EQ(run("tfloat"), "\"tfloat\" is \"0.500000\"\ntfloat [-1-1]: a float\n");
    EXPECT_EQ(run("tstring"), "\"tstring\" is \"hi\"\ntstring: a string\n");
    EXPECT_EQ(run("help tint"), "\"tint\" is \"6\"\ntint [-10-100]: an int\n");
}

TEST_F(Cvars, ReadOnlyRefusesEvenToShow)
{
    // Read-only refuses both setting and showing, and the refused set leaves the value and the
    // modified flag as they were.
    EXPECT_EQ(run("treadonly 5"), "Cvar \"treadonly\" is read only.\n");
    EXPECT_EQ(run("treadonly"), "Cvar \"treadonly\" is read only.\n");
    EXPECT_EQ(readOnlyValue, 3);
    EXPECT_FALSE(testCvars[6].flags & CVAR_MODIFIED);
}

TEST_F(Cvars, OwnerHandlerRunsAfterTheGenericOne)
{
    // The echo and the handler both see 50, the value clamped from 60.
    EXPECT_EQ(run("towned 60"), "towned 50\n");
    EXPECT_EQ(ownerCalls, 51);  // saw the clamped value

    OsdCvar plain = {"tplain", "no owner flag", &intValue, CVAR_INT, 0, 9};
    OSD_RegisterCvar(&plain, ownerHandler);  // without the flag the generic handler is used
    run("tplain 4");
    EXPECT_EQ(ownerCalls, 51);
    EXPECT_EQ(intValue, 4);
}

TEST_F(Cvars, ScriptAssignmentsAreQuiet)
{
    // A nonzero execDepth counts as running a script, and script assignments set the value without
    // echoing it.
    osd->execDepth = 1;
    EXPECT_EQ(run("tint 9"), "");
    osd->execDepth = 0;
    EXPECT_EQ(intValue, 9);
}

TEST_F(Cvars, ReregistrationTakesTheNewRangeAndDefault)
{
    // The default is the variable's value at registration: 20 here, not the 7 set in SetUp. The
    // range and help also come from the new struct.
    intValue = 20;
    OsdCvar wider = {"tint", "an int, wider", &intValue, CVAR_INT, -1000, 1000};
    OSD_RegisterCvar(&wider, nullptr);
    run("tint 500");
    EXPECT_EQ(intValue, 500);
    EXPECT_EQ(entryOf("tint")->defaultValue.i32, 20);
    EXPECT_STREQ(OSD_FindSymbol("tint")->help, "an int, wider");
}

TEST_F(Cvars, ModifiedMeansChangedOrSetByTheConsole)
{
    // Modified means the value differs from the registered default, or the console has set it,
    // even to the same value.
    const OsdCvarEntry *e = entryOf("tint");
    EXPECT_FALSE(OSD_CvarModified(e));
    intValue = 8;  // the owner changes it
    EXPECT_TRUE(OSD_CvarModified(e));
    intValue = 7;
    EXPECT_FALSE(OSD_CvarModified(e));
    run("tint 7");  // the console sets it, even to the default
    EXPECT_TRUE(OSD_CvarModified(e));

    // A string cvar reports modified right after registration, though its value is unchanged.
    EXPECT_TRUE(OSD_CvarModified(entryOf("tstring")));
    const OsdCvarEntry *d = entryOf("tdouble");
    EXPECT_FALSE(OSD_CvarModified(d));
    // NaN compares unequal to every number, including the default 0, so it counts as changed.
    doubleValue = NAN;
    EXPECT_TRUE(OSD_CvarModified(d));
}

TEST_F(Cvars, ToggleFlipsBooleansOnly)
{
    // The name matches in any case. Toggle prints nothing and sets CVAR_MODIFIED.
    EXPECT_EQ(run("toggle TBOOL"), "");
    EXPECT_EQ(boolValue, 1);
    EXPECT_TRUE(testCvars[1].flags & CVAR_MODIFIED);
    run("toggle tbool");
    EXPECT_EQ(boolValue, 0);

    // A non-boolean cvar and an unknown name get the same message, and the value stays 7.
    EXPECT_EQ(run("toggle tint"), "Bad cvar name or cvar not boolean\n");
    EXPECT_EQ(intValue, 7);
    EXPECT_EQ(run("toggle nothing"), "Bad cvar name or cvar not boolean\n");
    EXPECT_EQ(run("toggle"), "toggle: toggles the value of a boolean cvar\n");
}

TEST_F(Cvars, OsdrowsFollowsTheDisplay)
{
    // 480 pixels high: 60 rows of text, 58 usable; 0 means half of them.
    EXPECT_EQ(osd->rows, 29);
    run("osdrows 10");
    EXPECT_EQ(osd->rows, 10);
    // 300 is within the stored range of 0..400, but the displayed rows stop at the 58 usable ones.
    run("osdrows 300");
    EXPECT_EQ(osd->rows, 58);
    run("osdrows 1");
    EXPECT_EQ(osd->rows, 1);
}
