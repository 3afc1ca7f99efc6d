// Line editing at the console: the editing keys and control characters with the window
// that keeps the cursor visible, the line limit, the history, tab completion, scrolling,
// and what the key and character handlers answer the event pump.
#include <gmock/gmock.h>

#include <cstring>
#include <vector>

#include "console_fixture.h"
#include "input.h"

namespace {

// One event for feed: code is a character for kind 'c' and a scan code for kinds 'p' and 'r'.
struct In {
    char    kind;   // 'c' character, 'p' key press, 'r' key release
    int32_t code;
};
using Inputs = std::vector<In>;

// Appends b to a copy of a, so sequences chain with +; T("ab") + C(13) is three events in that
// order.
Inputs operator+(Inputs a, const Inputs &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Each byte becomes one character event; going through uint8_t keeps bytes above 127 positive, so
// a 0xE9 byte is fed as 233 and not as a negative code.
Inputs T(const std::string &text)
{
    Inputs out;
    for (char c : text) out.push_back({'c', uint8_t(c)});
    return out;
}
Inputs C(int32_t ch) { return {{'c', ch}}; }
// A press followed by its release of the same scan code.
Inputs K(int32_t code) { return {{'p', code}, {'r', code}}; }
// Wraps the key in a press and release of 0x1D, outermost, so the key arrives as a control
// combination, as the control-left, control-home and control-end cases need.
Inputs Ctrl(int32_t code) { return {{'p', 0x1D}, {'p', code}, {'r', code}, {'r', 0x1D}}; }
// Concatenates times copies of in; a count of zero or less gives an empty sequence.
Inputs N(int32_t times, const Inputs &in)
{
    Inputs out;
    for (int32_t i = 0; i < times; i++) out = out + in;
    return out;
}

// Scan codes of the navigation keys the cases below press.
enum { HOME = 0xC7, UP = 0xC8, PGUP = 0xC9, LEFT = 0xCB, RIGHT = 0xCD, END = 0xCF, DOWN = 0xD0, PGDN = 0xD1,
       INSERT = 0xD2, DEL = 0xD3 };

// Calls of hit since the last SetUp.
int32_t hits;
// A console function that only counts its calls and succeeds, so a test can tell whether and how
// often an entered line ran.
int32_t hit(const OsdFuncParm *)
{
    hits++;
    return OSDCMD_OK;
}

class Edit : public ConsoleTest {
protected:
    // The table tests call this again for every case, after a TearDown, so each case starts from a
    // fresh console with no key held and capture on.
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // The protected-toggle test sets keyStatus[0x2A]; without this clear a held shift would
        // carry into a later case.
        memset(keyStatus, 0, sizeof keyStatus);
        // Capture on makes both handlers take the events and answer 0, which feed expects of every
        // event.
        OSD_CaptureInput(1);
        hits = 0;
    }
    // Sends each event to its handler in order and expects 0, the answer for an event the console
    // used while it has the keyboard.
    static void feed(const Inputs &inputs)
    {
        for (const In &in : inputs) {
            if (in.kind == 'c')
                EXPECT_EQ(OSD_HandleChar(in.code), 0);
            else
                EXPECT_EQ(OSD_HandleScanCode(in.code, in.kind == 'p'), 0);
        }
    }
    // The line is the first editLength bytes of editText, not a terminated string, so a byte such
    // as 0xE9 is compared as it is.
    static std::string line() { return std::string(osd->editText, size_t(osd->editLength)); }
    // Character 13 takes the typed line as entered, which also empties the edit line.
    static void enter(const std::string &text) { feed(T(text) + C(13)); }
};

// n letters cycling a to z: letters(70) is the alphabet twice followed by a to r.
std::string letters(int32_t n)
{
    std::string s;
    for (int32_t i = 0; i < n; i++) s += char('a' + i % 26);
    return s;
}

}  // namespace

// 60 columns: the visible part of the edit line is 56 characters wide.
TEST_F(Edit, EditingKeysTable)
{
    // cursor, start and end are the expected editPos, editStart and editEnd; start and end bound
    // the 56 visible columns.
    struct Case {
        const char *what;
        Inputs      inputs;
        std::string line;
        int32_t     cursor, start, end;
    };
    // Longer than the 56-column window, so the window has to slide to keep the cursor visible.
    const std::string seventy = letters(70);
    // Worked windows: typing 70 leaves the cursor at 70 and the window 70 - 56 = 14 to 70; 57
    // lefts from 70 reach 13, one left of 14, so the window becomes 13 to 69; 57 rights from 0
    // reach 57 and the window slides to 1 to 57; 520 typed keep 511 with the window 455 to 511;
    // "ab " plus 70 c is 73 long, and control-W leaves 3 with the window 3 to 59.
    const Case cases[] = {
        {"typing inserts at the cursor", T("helo") + K(LEFT) + T("l"), "hello", 4, 0, 56},
        {"insert mode stops at 511", T(std::string(520, 'a')), std::string(511, 'a'), 511, 455, 511},
        {"overtype mode stops at 511", K(INSERT) + T(std::string(520, 'b')), std::string(511, 'b'), 511, 455, 511},
        {"overtype replaces", T("abcd") + K(HOME) + K(INSERT) + T("XY"), "XYcd", 2, 0, 56},
        {"backspace", T("abc") + C(8), "ab", 2, 0, 56},
        {"delete key 127 is backspace", T("abc") + C(127), "ab", 2, 0, 56},
        {"backspace in overtype only moves", T("abc") + K(INSERT) + C(8), "abc", 2, 0, 56},
        {"backspace at the start", T("abc") + K(HOME) + C(8), "abc", 0, 0, 56},
        {"delete at the cursor", T("abc") + K(HOME) + K(DEL), "bc", 0, 0, 56},
        {"delete at the end", T("abc") + K(DEL), "abc", 3, 0, 56},
        {"control-W a word", T("echo hello world") + C(23), "echo hello ", 11, 0, 56},
        {"control-W blanks then a word", T("echo hello   ") + C(23), "echo ", 5, 0, 56},
        {"control-W inside a word", T("one two") + N(2, K(LEFT)) + C(23), "one wo", 4, 0, 56},
        {"control-W at the start", T("abc") + K(HOME) + C(23), "abc", 0, 0, 56},
        {"control-W left of the window", T("ab " + std::string(70, 'c')) + C(23), "ab ", 3, 3, 59},
        {"control-U", T("abc def") + N(3, K(LEFT)) + C(21), "def", 0, 0, 56},
        {"control-U at the start", T("abc") + K(HOME) + C(21), "abc", 0, 0, 56},
        {"long line", T(seventy), seventy, 70, 14, 70},
        {"home", T(seventy) + K(HOME), seventy, 0, 0, 56},
        {"home then end", T(seventy) + K(HOME) + K(END), seventy, 70, 14, 70},
        {"control-A then control-E", T(seventy) + C(1) + C(5), seventy, 70, 14, 70},
        {"end of a short line", T("abc") + K(HOME) + K(END), "abc", 3, 0, 56},
        {"left out of the window", T(seventy) + N(57, K(LEFT)), seventy, 13, 13, 69},
        {"right to the window end", T(seventy) + K(HOME) + N(56, K(RIGHT)), seventy, 56, 0, 56},
        {"right past the window end", T(seventy) + K(HOME) + N(57, K(RIGHT)), seventy, 57, 1, 57},
        {"right at the end", T("ab") + K(RIGHT), "ab", 2, 0, 56},
        {"control-left", T("one two  three") + Ctrl(LEFT), "one two  three", 9, 0, 56},
        {"control-left twice", T("one two  three") + N(2, Ctrl(LEFT)), "one two  three", 4, 0, 56},
        {"control-right", T("one two  three") + N(2, Ctrl(LEFT)) + Ctrl(RIGHT), "one two  three", 9, 0, 56},
        {"control-K", T("hello world") + K(HOME) + N(5, K(RIGHT)) + C(11), "hello", 5, 0, 56},
        {"control-B and control-F", T("abc") + C(2) + C(2) + C(6), "abc", 2, 0, 56},
        {"control-F stops at the end", T("abc") + N(3, C(6)), "abc", 3, 0, 56},
        {"control-B keeps the cursor in the window", T(seventy) + N(60, C(2)), seventy, 10, 10, 66},
        {"other control characters", T("ab") + C(4) + C(31) + C(0), "ab", 2, 0, 56},
        {"characters above 127", T("a") + C(0xE9), "a\xE9", 2, 0, 56},
        {"enter empties the line", T("echo") + C(13), "", 0, 0, 56},
    };
    // All cases share one test body, so SetUp and TearDown are called by hand around each to keep
    // them apart.
    for (const Case &c : cases) {
        SetUp();
        // printed takes whatever a case prints, such as an entered line, away from the test's own
        // output.
        printed([&] { feed(c.inputs); });
        EXPECT_EQ(line(), c.line) << c.what;
        EXPECT_EQ(osd->editPos, c.cursor) << c.what;
        EXPECT_EQ(osd->editStart, c.start) << c.what;
        EXPECT_EQ(osd->editEnd, c.end) << c.what;
        TearDown();
    }
}

TEST_F(Edit, ControlCPrintsTheLineAndEmptiesIt)
{
    // Control-C prints the half-typed line with a line feed, empties the line and stores nothing
    // in the history, as historyCount 0 shows.
    std::string out = printed([] { feed(T("half typed") + C(3)); });
    EXPECT_EQ(out, "half typed\n");
    EXPECT_EQ(line(), "");
    EXPECT_EQ(osd->historyCount, 0);
}

TEST_F(Edit, HistoryUpAndDown)
{
    feed(K(UP));  // nothing stored yet
    EXPECT_EQ(line(), "");

    printed([&] {
        enter("one");
        enter("two");
        enter("two");  // the same line again is stored once
        enter("three");
    });
    // Four lines entered but the repeated "two" is stored once, so three; historyPos -1 means no
    // stored line is shown.
    EXPECT_EQ(osd->historyCount, 3);
    EXPECT_EQ(osd->historyPos, -1);

    struct Step {
        int32_t     key;
        const char *line;
        int32_t     pos;
    };
    // Up goes from the newest at 0 to the oldest at 2 and stays there; down walks back, and past
    // the newest gives an empty line and -1 again, with the cursor at the line's end each time.
    const Step steps[] = {
        {UP, "three", 0}, {UP, "two", 1},   {UP, "one", 2}, {UP, "one", 2},  // the oldest stays
        {DOWN, "two", 1}, {DOWN, "three", 0}, {DOWN, "", -1}, {DOWN, "", -1},
    };
    for (const Step &s : steps) {
        feed(K(s.key));
        EXPECT_EQ(line(), s.line) << s.line;
        EXPECT_EQ(osd->editPos, osd->editLength);
        EXPECT_EQ(osd->historyPos, s.pos) << s.line;
    }

    // Control-P and control-N walk the same way.
    feed(C(16) + C(16));
    EXPECT_EQ(line(), "two");
    feed(C(14));
    EXPECT_EQ(line(), "three");
}

TEST_F(Edit, HistoryLineLongerThanTheWindowShowsItsEnd)
{
    // 5 + 65 = 70 characters, so the recalled line shows its last 56 with the window 14 to 70.
    std::string longLine = "echo " + letters(65);
    printed([&] { enter(longLine); });
    feed(K(UP));
    EXPECT_EQ(line(), longLine);
    EXPECT_EQ(osd->editStart, 70 - 56);
    EXPECT_EQ(osd->editEnd, 70);
}

TEST_F(Edit, AnEnteredLineRunsLaterAndRunsAgainWhenRepeated)
{
    OSD_RegisterFunction("hit", "hit: counts", hit);
    // Both lines are queued even though the history keeps the repeat once, so OSD_DispatchQueued
    // runs hit twice.
    feed(T("hit") + C(13) + T("hit") + C(13));
    EXPECT_EQ(hits, 0);  // nothing runs while typing
    EXPECT_EQ(osd->historyCount, 1);
    OSD_DispatchQueued();
    EXPECT_EQ(hits, 2);
}

TEST_F(Edit, TabListsTheMatchesFillsTheirCommonPrefixAndCycles)
{
    // Every listed match starts with osd, so the first Tab can fill nothing and only prints the
    // list in rows of three.
    feed(T("osd"));
    std::string out = printed([] { feed(C(9)); });
    EXPECT_EQ(out,
              "Found 10 possible completions for \"osd\":\n"
              "  osdeditpal        osdeditshade      osdhistorydepth   \n"
              "  osdlogcutoff      osdpromptpal      osdpromptshade    \n"
              "  osdrows           osdtextmode       osdtextpal        \n"
              "  osdtextshade      \n"
              "Press TAB again to cycle through matches\n");
    EXPECT_EQ(line(), "osd");

    // Each further Tab replaces the line with the next match in listed order and prints nothing.
    const char *cycle[] = {"osdeditpal", "osdeditshade", "osdhistorydepth", "osdlogcutoff"};
    for (const char *want : cycle) {
        EXPECT_EQ(printed([] { feed(C(9)); }), "");
        EXPECT_EQ(line(), want);
        EXPECT_EQ(osd->editPos, osd->editLength);
    }
    // 4 + 6 = 10 Tabs reach the tenth and last match; one more wraps.
    for (int32_t i = 0; i < 6; i++) feed(C(9));
    EXPECT_EQ(line(), "osdtextshade");
    feed(C(9));
    EXPECT_EQ(line(), "osdeditpal");  // wraps to the first
}

TEST_F(Edit, TabCompletionCases)
{
    struct Case {
        const char *what;
        Inputs      inputs;
        std::string line;
    };
    // "osdp" matches osdpromptpal and osdpromptshade: the first Tab fills their common prefix
    // osdprompt, the second gives osdpromptpal; after typing s only osdpromptshade matches, so a
    // Tab completes it at once.
    const Case cases[] = {
        {"a single match in its own case, after a blank", T("echo OSDR") + C(9), "echo osdrows"},
        {"the common prefix of two", T("osdp") + C(9), "osdprompt"},
        {"then the next match", T("osdp") + C(9) + C(9), "osdpromptpal"},
        {"the word runs to the next blank; the rest is dropped", T("osdr xyz") + N(4, K(LEFT)) + N(2, K(LEFT)) + C(9),
         "osdrows"},
        {"no word after a blank", T("echo ") + C(9), "echo "},
        {"no word on an empty line", C(9), ""},
        {"no match", T("zzz") + C(9), "zzz"},
        {"typing forgets the completion", T("osdp") + C(9) + T("s") + C(9), "osdpromptshade"},
    };
    // Every case also expects the cursor at the end of the line.
    for (const Case &c : cases) {
        SetUp();
        printed([&] { feed(c.inputs); });
        EXPECT_EQ(line(), c.line) << c.what;
        EXPECT_EQ(osd->editPos, osd->editLength) << c.what;
        TearDown();
    }
}

// zap1 has no help text and zap2 is removed, so zap3 is the only match and fills in on the first
// Tab.
TEST_F(Edit, TabSkipsRemovedAliasesAndSymbolsWithoutHelp)
{
    OSD_RegisterFunction("zap1", nullptr, hit);
    printed([] {
        OSD_Dispatch("alias zap2 \"echo 2\"");
        OSD_Dispatch("alias zap3 \"echo 3\"");
        OSD_Dispatch("unalias zap2");
    });
    feed(T("zap") + C(9));
    EXPECT_EQ(line(), "zap3");
}

// With capture on both handlers answer 0; with it off a character comes back as itself and a key
// answers 2 on press and release, while key 41 answers -1 and its press opens the console and
// turns capture on.
TEST_F(Edit, AnswersToTheEventPump)
{
    EXPECT_EQ(OSD_HandleChar('a'), 0);
    EXPECT_EQ(OSD_HandleScanCode(0x1E, 1), 0);
    OSD_CaptureInput(0);
    EXPECT_EQ(OSD_HandleChar('a'), 'a');
    EXPECT_EQ(OSD_HandleScanCode(0x1E, 1), 2);
    EXPECT_EQ(OSD_HandleScanCode(0x1E, 0), 2);
    EXPECT_EQ(OSD_HandleScanCode(41, 0), -1);   // the toggle key's release does nothing
    EXPECT_EQ(OSD_GetShownRows(), -1);
    EXPECT_EQ(OSD_HandleScanCode(41, 1), -1);
    EXPECT_EQ(OSD_GetShownRows(), 0);
    EXPECT_TRUE(osd->flags & OSD_CAPTURE);

    // After cleanup a key answers 1 and a character itself; OSD_Init restores the console for
    // TearDown.
    OSD_Cleanup();
    EXPECT_EQ(OSD_HandleScanCode(0x1E, 1), 1);
    EXPECT_EQ(OSD_HandleChar('a'), 'a');
    OSD_Init();
}

// With OSD_PROTECTED, key 41 goes to the game unless 0x2A is held, but closing an open console
// needs no shift.
TEST_F(Edit, ProtectedToggleKeyOpensOnlyWithLeftShift)
{
    OSD_CaptureInput(0);
    osd->flags |= OSD_PROTECTED;
    EXPECT_EQ(OSD_HandleScanCode(41, 1), 2);   // the game's key
    EXPECT_EQ(OSD_GetShownRows(), -1);
    keyStatus[0x2A] = 1;
    EXPECT_EQ(OSD_HandleScanCode(41, 1), -1);
    EXPECT_EQ(OSD_GetShownRows(), 0);
    keyStatus[0x2A] = 0;
    EXPECT_EQ(OSD_HandleScanCode(41, 1), -1);  // with the keyboard it closes without shift
    EXPECT_EQ(OSD_GetShownRows(), -1);
}

// 0x36 and 0x9D set their flag on press and clear it on release; 0x3A toggles caps on each press;
// INSERT turns overtype on.
TEST_F(Edit, ModifierFlags)
{
    feed({{'p', 0x36}});
    EXPECT_TRUE(osd->flags & OSD_SHIFT);
    feed({{'r', 0x36}});
    EXPECT_FALSE(osd->flags & OSD_SHIFT);
    feed({{'p', 0x9D}});
    EXPECT_TRUE(osd->flags & OSD_CTRL);
    feed({{'r', 0x9D}});
    EXPECT_FALSE(osd->flags & OSD_CTRL);
    feed(K(0x3A));
    EXPECT_TRUE(osd->flags & OSD_CAPS);
    feed(K(0x3A));
    EXPECT_FALSE(osd->flags & OSD_CAPS);
    feed(K(INSERT));
    EXPECT_TRUE(osd->flags & OSD_OVERTYPE);
}

TEST_F(Edit, ScrollingByKeysAndWheel)
{
    printed([] {
        for (int32_t i = 0; i < 40; i++) OSD_Printf("line %d\n", i);
    });
    // Forty printed lines plus the empty current line make 41 in use.
    ASSERT_EQ(osd->lines, 41);
    OSD_CaptureInput(0);
    OSD_HandleScanCode(41, 1);
    OSD_ResizeDisplay(488, 480);  // a resize shows all rows of an open console at once
    ASSERT_EQ(OSD_GetShownRows(), 29);

    // Each page up scrolls one line here; control-home goes to 40, past 41 - 29 = 12, so page up
    // adds nothing there.
    feed(K(PGUP) + K(PGUP));
    EXPECT_EQ(osd->scroll, 2);
    feed(K(PGDN));
    EXPECT_EQ(osd->scroll, 1);
    feed(Ctrl(HOME));
    EXPECT_EQ(osd->scroll, 40);
    feed(K(PGUP));
    EXPECT_EQ(osd->scroll, 40);  // beyond lines used - shown rows: page up stops
    feed(Ctrl(END));
    EXPECT_EQ(osd->scroll, 0);
    feed(K(PGDN));
    EXPECT_EQ(osd->scroll, 0);

    // Bit 0x10 scrolls up one and 0x20 down one; both in one pass cancel, and down stops at 0.
    mouseButtons = 0x10;
    OSD_HandleWheel();
    EXPECT_EQ(osd->scroll, 1);
    mouseButtons = 0x30;  // both in one pass
    OSD_HandleWheel();
    EXPECT_EQ(osd->scroll, 1);
    mouseButtons = 0x20;
    OSD_HandleWheel();
    OSD_HandleWheel();
    EXPECT_EQ(osd->scroll, 0);
    OSD_CaptureInput(0);
    mouseButtons = 0x10;
    OSD_HandleWheel();
    EXPECT_EQ(osd->scroll, 0);  // only while the console has the keyboard
    // Cleared so no wheel bit carries into another test.
    mouseButtons = 0;
}
