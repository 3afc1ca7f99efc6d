// The command-line language: tokens, quotes and escapes, ';', comments, argument limits,
// unknown commands, aliases and the symbol registry.
#include <gmock/gmock.h>

#include <cstdio>
#include <vector>

#include "console_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// One dispatched command: the name as typed, its arguments, and the raw line it came from.
struct Call {
    std::string name;
    std::vector<std::string> args;
    std::string raw;
};
// Global because recordArgs is a plain function; Dispatch::SetUp clears it before each test.
std::vector<Call> calls;

// Besides recording, checks that every parms slot past numparms is null. A command must never see
// leftover arguments from an earlier, longer line.
int32_t recordArgs(const OsdFuncParm *parm)
{
    Call c{parm->name, {}, parm->raw};
    for (int32_t i = 0; i < parm->numparms; i++) c.args.push_back(parm->parms[i]);
    for (int32_t i = parm->numparms; i < OSD_MAXPARMS; i++) EXPECT_EQ(parm->parms[i], nullptr) << i;
    calls.push_back(c);
    return OSDCMD_OK;
}

class Dispatch : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        calls.clear();
        OSD_RegisterFunction("args", "args: records its arguments", recordArgs);
    }
    // Keeps only the argument lists, so cases compare what each call received, in order.
    static std::vector<std::vector<std::string>> argsOfCalls()
    {
        std::vector<std::vector<std::string>> out;
        for (const Call &c : calls) out.push_back(c.args);
        return out;
    }
};

// manyArgs(3) gives "args a0 a1 a2".
std::string manyArgs(int32_t n)
{
    std::string line = "args";
    for (int32_t i = 0; i < n; i++) line += " a" + std::to_string(i);
    return line;
}

}  // namespace

TEST_F(Dispatch, TokenizesAndSplitsCommands)
{
    using Args = std::vector<std::vector<std::string>>;
    struct Case {
        std::string line;
        Args want;
        std::string out;
    };
    // Only blanks split tokens, so "args\ta" is one unknown name. In quotes a backslash keeps the
    // next character, so "\x" gives "x". "//" starts a comment only at the start of a command;
    // after a name it is an argument. Unknown names stop the rest of the line. A bare
    // "gamefunc_Fire" is silently accepted.
    const Case cases[] = {
        {"args a b", {{"a", "b"}}, ""},
        {"   args    a   b   ", {{"a", "b"}}, ""},
        {"args\ta", {}, "\"args\ta\" is not a valid command or cvar\n"},  // only blanks separate
        {"args \"a b\" c", {{"a b", "c"}}, ""},
        {"args \"q\\\"uote\\\\back\\nnl\\rcr\\x\"", {{"q\"uote\\back\nnl\rcr" "x"}}, ""},
        {"args \"a;b\" c", {{"a;b", "c"}}, ""},
        {"args \"abc\"def", {{"abc", "ef"}}, ""},  // the character behind a quote is the separator
        {"args \"abc\";args x", {{"abc"}, {"x"}}, ""},
        {"args \"unterminated text", {{"unterminated text"}}, ""},
        {"args \"ends in backslash\\", {{"ends in backslash"}}, ""},
        {"args a;args b", {{"a"}, {"b"}}, ""},
        {"args a ; ;; args b;", {{"a"}, {"b"}}, ""},
        {";;args", {{}}, ""},
        {"// args a", {}, ""},
        {"//args a", {}, ""},
        {"args // b", {{"//", "b"}}, ""},
        {"args a; // args b", {{"a"}}, ""},
        {"ARGS upper", {{"upper"}}, ""},
        {"nosuch a; args b", {}, "\"nosuch\" is not a valid command or cvar\n"},
        {"args a; nosuch; args b", {{"a"}}, "\"nosuch\" is not a valid command or cvar\n"},
        {"gamefunc_Fire", {}, ""},
        {"gamefunc_", {}, "\"gamefunc_\" is not a valid command or cvar\n"},
        {"", {}, ""},
        {"     ", {}, ""},
    };
    // Cleared per case so each case's calls are checked alone.
    for (const Case &c : cases) {
        calls.clear();
        std::string out = run(c.line);
        EXPECT_EQ(argsOfCalls(), c.want) << "[" << c.line << "]";
        EXPECT_EQ(out, c.out) << "[" << c.line << "]";
    }
}

TEST_F(Dispatch, KeepsTheFirst256ArgumentsAndPassesNameAndRawLine)
{
    // 300 arguments, of which only the first 256 (a0..a255) are kept. The second command's raw
    // field holds the whole line, including the first command.
    std::string line = manyArgs(300) + ";args last";
    run(line);
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].args.size(), 256u);
    EXPECT_EQ(calls[0].args.back(), "a255");
    EXPECT_THAT(calls[1].args, ElementsAre("last"));
    EXPECT_EQ(calls[1].raw, line);  // the whole line, not the command's part

    calls.clear();
    run("ArGs x");
    ASSERT_EQ(calls.size(), 1u);
    // The name is passed as typed, though lookup ignores case.
    EXPECT_EQ(calls[0].name, "ArGs");
}

TEST_F(Dispatch, TokenizerReportsTheEndOfEachCommand)
{
    // The first call takes the text and later calls pass null to continue from cursor. end becomes
    // 1 only when ';' follows the token: "two three" gives 1, while "four" at the end of the
    // string gives 0. At the end cursor becomes null and further calls keep returning null.
    char text[] = "one \"two three\";four";
    char *cursor = nullptr;
    int32_t end = 0;
    EXPECT_STREQ(OSD_NextToken(text, &cursor, &end), "one");
    EXPECT_EQ(end, 0);
    EXPECT_STREQ(OSD_NextToken(nullptr, &cursor, &end), "two three");
    EXPECT_EQ(end, 1);
    EXPECT_STREQ(OSD_NextToken(nullptr, &cursor, &end), "four");
    EXPECT_EQ(end, 0);
    EXPECT_EQ(OSD_NextToken(nullptr, &cursor, &end), nullptr);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(OSD_NextToken(nullptr, &cursor, &end), nullptr);
}

TEST_F(Dispatch, EchoPrintsTheRawLineAfterTheCommand)
{
    // Echo prints the raw text after its name, with blanks and quotes as typed. After ';' each
    // echo still gets the rest of the whole line, so "echo a;echo b" prints "a;echo b" twice.
    EXPECT_EQ(run("echo hello   \"world\""), "hello   \"world\"\n");
    EXPECT_EQ(run("echo"), "\n");
    EXPECT_EQ(run("echo a;echo b"), "a;echo b\na;echo b\n");  // both run, each with the raw line
}

TEST_F(Dispatch, HelpResultShowsTheCommandsHelp)
{
    // Without its argument, exec prints its own help line.
    EXPECT_EQ(run("exec"), "exec <scriptfile>: executes a script\n");
    EXPECT_EQ(run("help"), "help: displays help for a cvar or command; \"listsymbols\" to show all commands\n");
    EXPECT_EQ(run("help echo"), "echo [text]: echoes text to the console\n");
    EXPECT_EQ(run("help nothing"), "Error: no help for undefined symbol \"nothing\"\n");
}

TEST_F(Dispatch, RegistrationUpdatesAndOrdersSymbols)
{
    // Registering an existing name in any case returns 0 and replaces the help; no second symbol
    // is made.
    EXPECT_EQ(OSD_RegisterFunction("Args", "new help", recordArgs), 0);  // same symbol, any case
    EXPECT_STREQ(OSD_FindSymbol("args")->help, "new help");
    EXPECT_EQ(OSD_FindSymbol("ARGS"), OSD_FindSymbol("args"));
    EXPECT_EQ(OSD_FindSymbol("argz"), nullptr);

    OSD_RegisterFunction("Zeta", "z", recordArgs);
    OSD_RegisterFunction("aardvark", "a", recordArgs);
    std::vector<std::string> names;
    // symbolList is kept in case-insensitive order: "aardvark" comes first and "Zeta" last,
    // although in plain ASCII "Z" sorts before lowercase letters.
    for (OsdSymbol *s = osd->symbolList; s; s = s->next) names.push_back(s->name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }));
    EXPECT_EQ(names.front(), "aardvark");
    EXPECT_EQ(names.back(), "Zeta");
}

TEST_F(Dispatch, RefusesTheSymbolAfterTheLast)
{
    // Static, so the name strings stay alive after the test returns. The loop fills the registry
    // from its current count up to OSD_MAXSYMBOLS.
    static std::vector<std::string> names;
    names.clear();
    for (int32_t i = osd->numSymbols; i < OSD_MAXSYMBOLS; i++) names.push_back("cmd" + std::to_string(i));
    for (const std::string &n : names) ASSERT_EQ(OSD_RegisterFunction(n.c_str(), "h", recordArgs), 0);

    int32_t r = 0;
    std::string out = printed([&] { r = OSD_RegisterFunction("onetoomany", "h", recordArgs); });
    EXPECT_EQ(r, -1);
    EXPECT_THAT(out, HasSubstr("\"onetoomany\""));
    EXPECT_EQ(OSD_FindSymbol("onetoomany"), nullptr);
    EXPECT_EQ(osd->numSymbols, OSD_MAXSYMBOLS);
    // An alias also needs a symbol slot, so defining one is refused with a message naming it, and
    // the name stays unknown.
    EXPECT_THAT(run("alias another \"echo x\""), HasSubstr("\"another\""));
    EXPECT_EQ(run("another"), "\"another\" is not a valid command or cvar\n");
}

TEST_F(Dispatch, AliasesRunTheirTextAndCanBeRemovedAndRevived)
{
    // Defining an alias echoes its definition. When the alias runs, arguments after its name are
    // ignored.
    EXPECT_EQ(run("alias both \"args 1; args 2\""), "alias both \"args 1; args 2\"\n");
    calls.clear();
    run("both ignored");
    EXPECT_EQ(argsOfCalls(), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));

    EXPECT_EQ(run("alias both"), "alias both \"args 1; args 2\"\n");
    EXPECT_EQ(run("alias"), "Alias listing:\n     both \"args 1; args 2\"\n");
    // An alias may not take the name of a function or cvar, matched in any case.
    EXPECT_EQ(run("alias echo \"args x\""), "Cannot override a function or cvar with an alias\n");
    EXPECT_EQ(run("alias OSDROWS \"args x\""), "Cannot override a function or cvar with an alias\n");
    EXPECT_EQ(run("alias echo"), "echo is not an alias\n");
    EXPECT_EQ(run("unalias echo"), "Invalid alias echo\n");
    EXPECT_EQ(run("unalias nothing"), "Invalid alias nothing\n");

    // unalias matches in any case and prints the removed text. The name then runs silently with no
    // effect, instead of being reported unknown, and listsymbols omits it.
    EXPECT_EQ(run("unalias BOTH"), "Removed alias both (\"args 1; args 2\")\n");
    calls.clear();
    EXPECT_EQ(run("both"), "");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(run("alias"), "Alias listing:\nNo aliases found.\n");
    EXPECT_THAT(run("listsymbols"), testing::Not(HasSubstr("both")));

    run("alias both \"args again\"");
    calls.clear();
    run("both");
    EXPECT_EQ(argsOfCalls(), (std::vector<std::vector<std::string>>{{"again"}}));
}

// Aliases that each run the one below twice: thirty levels would be a billion runs from one
// line. The runs one outermost alias causes are bounded, and the next line starts afresh.
TEST_F(Dispatch, AliasesThatDoubleStopAtTheRunBound)
{
    // Each a_i runs a_(i-1) twice, so a30 alone would make 2^30 calls. The test requires the count
    // to stay under OSD_MAXALIASRUNS yet exceed a quarter of it.
    run("alias a0 \"args x\"");
    for (int i = 1; i <= 30; i++)
        run("alias a" + std::to_string(i) + " \"a" + std::to_string(i - 1) + ";a" + std::to_string(i - 1) + "\"");
    calls.clear();
    std::string out = run("a30");
    EXPECT_LT(calls.size(), size_t(OSD_MAXALIASRUNS));
    EXPECT_GT(calls.size(), size_t(OSD_MAXALIASRUNS / 4));
    EXPECT_THAT(out, HasSubstr("\" not run: more than 16384 run from one command."));

    // The run count starts afresh per line: a3 makes 2^3 = 8 calls without hitting the bound.
    calls.clear();
    EXPECT_EQ(run("a3"), "");
    EXPECT_EQ(calls.size(), size_t(8));
}

TEST_F(Dispatch, AliasesThatRunThemselvesStop)
{
    // A self-running alias stops after OSD_MAXALIASDEPTH nested runs, one call each.
    run("alias loop \"args x;loop\"");
    calls.clear();
    std::string out = run("loop");
    EXPECT_EQ(calls.size(), size_t(OSD_MAXALIASDEPTH));
    EXPECT_THAT(out, HasSubstr("Alias \"loop\" not run"));

    // An alias that replaces its own text while running finishes the old text safely.
    run("alias self \"alias self \\\"args new\\\"; args old\"");
    // The first run redefines self and still runs "args old" from its old text; the second runs
    // the new text.
    calls.clear();
    run("self");
    run("self");
    EXPECT_EQ(argsOfCalls(), (std::vector<std::vector<std::string>>{{"old"}, {"new"}}));
}

TEST_F(Dispatch, ListsymbolsListsInNameOrderWithColumns)
{
    // Lists only names starting with the argument, in name order.
    std::string out = run("listsymbols osdt");
    // The longest listable name is 15 ("osdhistorydepth"), so names sit in 18-wide fields,
    // three to a 60-column row.
    EXPECT_EQ(out, "Symbol listing for osdt:\n"
                   "osdtextmode       osdtextpal        osdtextshade      \n"
                   "Found 3 symbols\n");
    // No match prints a zero count; two arguments print the help instead.
    EXPECT_EQ(run("listsymbols zzz"), "Symbol listing for zzz:\nFound 0 symbols\n");
    EXPECT_EQ(run("listsymbols a b"), "listsymbols: lists all registered functions, cvars and aliases\n");

    // Setting a cvar marks it with '*' in the listing.
    run("osdtextpal 3");
    EXPECT_EQ(run("listsymbols osdtextp"), "Symbol listing for osdtextp:\n*osdtextpal       \nFound 1 symbols\n");
}

TEST_F(Dispatch, QueuedLinesRunAsTypedInOrder)
{
    // Each submitted line is queued to run and added to the history.
    OSD_SubmitLine("args one");
    OSD_SubmitLine("args one");  // repeats the newest history line: stored once, run twice
    OSD_SubmitLine("args two");
    EXPECT_EQ(osd->historyCount, 2);
    EXPECT_EQ(run("history"), "Command history:\n   1 \"args one\"\n   2 \"args two\"\n");

    calls.clear();
    // Changing the history depth empties the history but leaves the queued lines in place.
    run("osdhistorydepth 64");  // empties the history, not the queue
    EXPECT_EQ(osd->historyCount, 0);
    OSD_DispatchQueued();
    EXPECT_EQ(argsOfCalls(), (std::vector<std::vector<std::string>>{{"one"}, {"one"}, {"two"}}));

    calls.clear();
    // Dispatching empties the queue, so a second call runs nothing.
    OSD_DispatchQueued();
    EXPECT_TRUE(calls.empty());
}

TEST_F(Dispatch, QueueHoldsAtMostTheHistoryDepth)
{
    std::string out = printed([] {
        for (int32_t i = 0; i <= 32; i++) OSD_SubmitLine(("args " + std::to_string(i)).c_str());
    });
    EXPECT_EQ(out, "Buffer full! Consider increasing \"osdhistorydepth\" beyond 32.\n");
    calls.clear();
    OSD_DispatchQueued();
    ASSERT_EQ(calls.size(), 32u);
    EXPECT_THAT(calls.front().args, ElementsAre("0"));
    EXPECT_THAT(calls.back().args, ElementsAre("31"));
}
