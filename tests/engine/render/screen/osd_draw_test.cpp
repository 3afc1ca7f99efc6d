// Console drawing into a recording callback set: the slide with a clock the test turns, the
// text rows, the prompt's columns and shades, the edit text, the version row, the text-mode
// exchange of callbacks, the background fill and the keyboard capture that comes with showing.
#include <gmock/gmock.h>

#include <climits>
#include <cstring>
#include <vector>

#include "console_fixture.h"
#include "divide.h"
#include "input.h"
#include "engine.h"
#include "framerows.h"
#include "osd_draw.h"
#include "palette.h"
#include "palette_output.h"
#include "render_text.h"
#include "softsurface.h"
#include "timer.h"
#include "video.h"
#include "videofake.h"

namespace {

struct Drawn {
    char        kind;   // 'c' character, 's' string, 'k' cursor, 'b' background
    int32_t     column, row;
    std::string text;
    int32_t     shade, pal;   // for the cursor: overtype flag and last key time
};
std::vector<Drawn> drawn;
std::vector<int32_t> shows;
uint32_t clockMs;
int32_t  keyClock;

void recChar(int32_t column, int32_t row, int32_t ch, int32_t shade, int32_t pal)
{
    drawn.push_back({'c', column, row, std::string(1, char(ch)), shade, pal});
}
void recString(int32_t column, int32_t row, const char *text, int32_t length, int32_t shade, int32_t pal)
{
    drawn.push_back({'s', column, row, std::string(text, size_t(length)), shade, pal});
}
void recCursor(int32_t column, int32_t row, int32_t overtype, int32_t lastKey)
{
    drawn.push_back({'k', column, row, "", overtype, lastKey});
}
void recBackground(int32_t columns, int32_t rows) { drawn.push_back({'b', columns, rows, "", 0, 0}); }
int32_t  keyTime(void) { return keyClock; }
void     recShow(int32_t shown) { shows.push_back(shown); }
uint32_t testClock(void) { return clockMs; }

class Draw : public ConsoleTest {
protected:
    void SetUp() override
    {
        static bool divisionReady = (tableDivideInit(), true);
        (void)divisionReady;
        ConsoleTest::SetUp();
        drawn.clear();
        shows.clear();
        clockMs = 1000;
        keyClock = 0;
        savedClock = osdGetMilliseconds;
        osdGetMilliseconds = testClock;
        OSD_SetFunctions(recChar, recString, recCursor, nullptr, nullptr, recBackground, keyTime, recShow);
        OSD_ResizeDisplay(488, 480);  // 60 columns, 29 rows
        memset(keyStatus, 0, sizeof keyStatus);
        timerTickCount = 0;
    }
    void TearDown() override
    {
        osdGetMilliseconds = savedClock;
        ConsoleTest::TearDown();
    }

    // Draws one frame at time t and returns what it drew.
    static std::vector<Drawn> frameAt(uint32_t t)
    {
        clockMs = t;
        drawn.clear();
        OSD_Draw();
        return drawn;
    }
    static void toggleAt(uint32_t t)
    {
        clockMs = t;
        EXPECT_EQ(OSD_HandleScanCode(osd->toggleKey, 1), -1);
        EXPECT_EQ(OSD_HandleScanCode(osd->toggleKey, 0), -1);
    }
    // Opens fully with one slow frame.
    static void openFully()
    {
        toggleAt(1000);
        frameAt(1000);
        frameAt(2000);
        ASSERT_EQ(OSD_GetShownRows(), osd->rows);
    }
    static void type(const std::string &text)
    {
        for (char c : text) OSD_HandleChar(uint8_t(c));
    }
    // What was drawn by character calls on the given row, by column.
    static std::string rowChars(const std::vector<Drawn> &d, int32_t row)
    {
        std::string out;
        for (const Drawn &x : d) {
            if (x.kind != 'c' || x.row != row) continue;
            if (size_t(x.column) >= out.size()) out.resize(size_t(x.column) + 1, ' ');
            out[size_t(x.column)] = x.text[0];
        }
        return out;
    }
    static const Drawn *find(const std::vector<Drawn> &d, char kind)
    {
        for (const Drawn &x : d)
            if (x.kind == kind) return &x;
        return nullptr;
    }

    uint32_t (*savedClock)(void);
};

}  // namespace

TEST_F(Draw, SlidesInWholeRowsByElapsedTimeAndReversesFromTheRowReached)
{
    ASSERT_EQ(osd->rows, 29);  // 200 / 29: 6 ms a row
    EXPECT_EQ(OSD_GetShownRows(), -1);

    struct Step {
        char     action;   // 'd' draw, 't' toggle key
        uint32_t time;
        int32_t  shownRows;
        bool     shown;     // the shown flag after the step
        bool     captured;
    };
    const Step steps[] = {
        {'t', 1000, 0, false, true},   // opening, shown once the next frame has run
        {'d', 1000, 1, true, true},    // no time has passed: still one row
        {'d', 1020, 5, true, true},    // 20 ms: four rows (the last one overdrawn)
        {'d', 1040, 9, true, true},
        {'t', 1045, 8, true, false},   // reversed: one row back at once, keyboard released
        {'d', 1050, 7, true, false},
        {'d', 1100, 0, true, false},   // 50 ms would be more than the rows left: stops at 0
        {'d', 1110, -1, false, false}, // the frame at 0 hides it; then it is closed
        {'d', 1200, -1, false, false},
    };
    for (const Step &s : steps) {
        if (s.action == 't')
            toggleAt(s.time);
        else
            frameAt(s.time);
        EXPECT_EQ(OSD_GetShownRows(), s.shownRows) << s.action << " at " << s.time;
        EXPECT_EQ((osd->flags & OSD_DRAW) != 0, s.shown) << s.action << " at " << s.time;
        EXPECT_EQ((osd->flags & OSD_CAPTURE) != 0, s.captured) << s.action << " at " << s.time;
    }
    EXPECT_THAT(shows, testing::ElementsAre(1, 1, 0, 0));
}

TEST_F(Draw, OpensAndClosesInOneFrameWhenFramesAreSlowerThanTheSlide)
{
    toggleAt(1000);
    frameAt(1000);
    frameAt(1300);
    EXPECT_EQ(OSD_GetShownRows(), 29);
    EXPECT_EQ(osd->slideDir, 1);
    frameAt(1400);
    EXPECT_EQ(osd->slideDir, 0);  // fully open: the slide is over
    EXPECT_FALSE(OSD_IsSliding());

    toggleAt(2000);
    EXPECT_EQ(OSD_GetShownRows(), 28);
    frameAt(2300);
    EXPECT_EQ(OSD_GetShownRows(), 0);
    EXPECT_TRUE(frameAt(2310).empty());
    EXPECT_EQ(OSD_GetShownRows(), -1);
}

TEST_F(Draw, EscapeStartsClosing)
{
    openFully();
    clockMs = 3000;
    EXPECT_EQ(OSD_HandleScanCode(0x01, 1), 0);
    EXPECT_EQ(OSD_GetShownRows(), 28);
    EXPECT_EQ(osd->slideDir, -1);
    EXPECT_FALSE(osd->flags & OSD_CAPTURE);
    frameAt(3500);
    frameAt(3501);
    EXPECT_EQ(OSD_GetShownRows(), -1);
}

TEST_F(Draw, TextRowsNewestAtTheBottomFromTheScrolledLine)
{
    printed([] { OSD_Printf("first\nsecond\nthird\n"); });
    ASSERT_EQ(osd->lines, 4);  // the three lines and the empty current one
    osd->textShade = 2;
    osd->textPal = 5;
    openFully();

    std::vector<Drawn> d = frameAt(3000);
    const int32_t S = osd->rows;
    std::vector<std::pair<int32_t, std::string>> rows;
    for (const Drawn &x : d) {
        if (x.kind != 's') continue;
        std::string t = x.text;
        t.erase(t.find_last_not_of(' ') + 1);
        rows.push_back({x.row, t});
        EXPECT_EQ(x.column, 0);
        EXPECT_EQ(int32_t(x.text.size()), osd->cols);
        EXPECT_EQ(x.shade, 2);
        EXPECT_EQ(x.pal, 5);
    }
    using P = std::pair<int32_t, std::string>;
    EXPECT_THAT(rows, testing::ElementsAre(P{S - 1, ""}, P{S - 2, "third"}, P{S - 3, "second"}, P{S - 4, "first"}));
    ASSERT_NE(find(d, 'b'), nullptr);
    EXPECT_EQ(find(d, 'b')->column, osd->cols);
    EXPECT_EQ(find(d, 'b')->row, S + 1);

    osd->scroll = 2;
    d = frameAt(3001);
    rows.clear();
    for (const Drawn &x : d)
        if (x.kind == 's') rows.push_back({x.row, x.text.substr(0, x.text.find(' '))});
    EXPECT_THAT(rows, testing::ElementsAre(P{S - 1, "second"}, P{S - 2, "first"}));
}

TEST_F(Draw, PromptColumnsFollowScrollCapsLockAndShift)
{
    printed([] { OSD_Printf("1\n2\n3\n4\n"); });  // five lines
    openFully();
    type("ab");
    const int32_t S = osd->rows;

    struct Case {
        int32_t     lines;   // 0: leave the five lines
        uint16_t    scroll;
        bool        caps, shift;
        const char *prompt;  // columns 0.. of the prompt row, edit text included
        int32_t     cursorColumn;
    };
    const Case cases[] = {
        {0, 0, false, false, "  >ab", 5},
        {1, 0, false, false, "~ >ab", 5},      // a single line is also the oldest
        {0, 2, false, false, "^ >ab", 5},
        {0, 4, false, false, "~ >ab", 5},      // at the oldest line
        {0, 0, true, false, "C >ab", 5},
        {0, 2, true, false, "^C>ab", 5},
        {0, 0, false, true, " H>ab", 5},
        {0, 2, false, true, "^H>ab", 5},
        {0, 0, true, true, "CH>ab", 5},
        {0, 2, true, true, "^CH>ab", 6},       // all three: the edit text moves one column right
    };
    for (const Case &c : cases) {
        osd->lines = c.lines ? c.lines : 5;
        osd->scroll = c.scroll;
        osd->flags &= ~(OSD_CAPS | OSD_SHIFT);
        if (c.caps) osd->flags |= OSD_CAPS;
        if (c.shift) osd->flags |= OSD_SHIFT;
        std::vector<Drawn> d = frameAt(3000);
        EXPECT_EQ(rowChars(d, S), c.prompt) << c.prompt;
        ASSERT_NE(find(d, 'k'), nullptr);
        EXPECT_EQ(find(d, 'k')->column, c.cursorColumn) << c.prompt;
        EXPECT_EQ(find(d, 'k')->row, S);
    }
}

TEST_F(Draw, PromptAndEditColours)
{
    openFully();
    type("x");
    osd->promptShade = 3;
    osd->promptPal = 7;
    osd->editShade = 2;
    osd->editPal = 9;
    std::vector<Drawn> d = frameAt(3000);
    for (const Drawn &x : d) {
        if (x.kind != 'c') continue;
        if (x.text == ">") {
            EXPECT_EQ(std::make_pair(x.shade, x.pal), std::make_pair(3, 7));
        }
        if (x.text == "x") {
            EXPECT_EQ(std::make_pair(x.shade, x.pal), std::make_pair(4, 9));  // twice the edit shade
        }
    }
}

// With the prompt shade 0 the prompt pulses with the sine of the tick count; the count may
// be negative (the game sets the clock) and the table is still read inside its bounds.
TEST_F(Draw, PulsingPromptShadeStaysInsideTheSineTable)
{
    openFully();
    osd->promptShade = 0;
    int16_t saved[2048];
    memcpy(saved, sineTable, sizeof saved);
    for (int32_t i = 0; i < 2048; i++) sineTable[i] = int16_t(((i % 17) - 8) << 11);

    const int32_t ticks[] = {0, 1, 127, 128, -1, -129, INT32_MIN, INT32_MIN + 1, INT32_MAX};
    for (int32_t t : ticks) {
        timerTickCount = t;
        int32_t index = int32_t((uint32_t(t) * 16u) % 2048u);
        int32_t want = ((index % 17) - 8);
        std::vector<Drawn> d = frameAt(3000);
        bool seen = false;
        for (const Drawn &x : d)
            if (x.kind == 'c' && x.text == ">") {
                EXPECT_EQ(x.shade, want) << "ticks " << t;
                seen = true;
            }
        EXPECT_TRUE(seen);
    }
    memcpy(sineTable, saved, sizeof saved);
}

TEST_F(Draw, EditTextShowsTheWindowOfTheLine)
{
    openFully();
    std::string line;
    for (int32_t i = 0; i < 70; i++) line += char('a' + i % 26);
    type(line);
    ASSERT_EQ(osd->editStart, 14);  // 70 + 4 - 60
    std::vector<Drawn> d = frameAt(3000);
    EXPECT_EQ(rowChars(d, osd->rows), "~ >" + line.substr(14, 56));  // one line: the oldest
    EXPECT_EQ(find(d, 'k')->column, 3 + 70 - 14);
    EXPECT_EQ(find(d, 'k')->shade, 0);  // insert mode

    OSD_HandleScanCode(0xD2, 1);  // Insert: overtype
    keyClock = 77;
    OSD_HandleScanCode(0xC7, 1);  // Home
    d = frameAt(3001);
    EXPECT_EQ(rowChars(d, osd->rows), "~ >" + line.substr(0, 56));
    EXPECT_EQ(find(d, 'k')->column, 3);
    EXPECT_EQ(find(d, 'k')->shade, 1);   // overtype
    EXPECT_EQ(find(d, 'k')->pal, 77);    // the time of the last key press
}

TEST_F(Draw, VersionRowMovesUpWhenTheCursorReachesIt)
{
    openFully();
    sineTable[0] = 5 << 11;  // tick 0: the pulsing shade is 5
    OSD_SetVersion("v1.2", 3, 12);
    const int32_t S = osd->rows;

    struct Case {
        int32_t typed;
        int32_t row;
    };
    const Case cases[] = {{0, S}, {52, S}, {53, S - 1}, {55, S - 1}};  // the version starts at column 56
    for (const Case &c : cases) {
        OSD_HandleChar(1);   // control-A, then control-K: an empty line
        OSD_HandleChar(11);
        type(std::string(size_t(c.typed), 'x'));
        std::vector<Drawn> d = frameAt(3000);
        const Drawn *v = nullptr;
        for (const Drawn &x : d)
            if (x.kind == 's' && x.text == "v1.2") v = &x;
        ASSERT_NE(v, nullptr) << c.typed;
        EXPECT_EQ(v->column, 56);
        EXPECT_EQ(v->row, c.row) << c.typed << " typed";
        EXPECT_EQ(v->shade, 5);   // the pulse, not the stored shade
        EXPECT_EQ(v->pal, 12);
    }
    sineTable[0] = 0;
}

TEST_F(Draw, VersionWiderThanTheConsoleStartsAtItsLeftEdge)
{
    openFully();
    std::string version(70, 'v');
    version.replace(10, 1, "!");
    OSD_SetVersion(version.c_str(), 0, 0);
    std::vector<Drawn> d = frameAt(3000);
    const Drawn *v = nullptr;
    for (const Drawn &x : d)
        if (x.kind == 's' && x.text.find('v') != std::string::npos && x.text.find(' ') == std::string::npos) v = &x;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->column, 0);
    EXPECT_EQ(v->text, version.substr(10));
}

TEST_F(Draw, NothingIsDrawnWhileClosed)
{
    EXPECT_TRUE(frameAt(1000).empty());
    OSD_SetVersion("v", 0, 0);
    EXPECT_TRUE(frameAt(2000).empty());
}

TEST_F(Draw, TextModeExchangesTheDrawingCallbacks)
{
    int32_t (*tenWide)(int32_t) = [](int32_t width) { return width / 10; };
    OSD_SetFunctions(recChar, recString, recCursor, tenWide, nullptr, recBackground, keyTime, recShow);
    OSD_ResizeDisplay(488, 480);
    EXPECT_EQ(OSD_GetCols(), 48);

    OSD_SetTextMode(1);  // the built-in glyphs
    OSD_ResizeDisplay(488, 480);
    EXPECT_EQ(OSD_GetCols(), 60);
    EXPECT_EQ(OSD_GetTextMode(), 1);

    OSD_SetTextMode(1);  // already built in: nothing to exchange
    OSD_ResizeDisplay(488, 480);
    EXPECT_EQ(OSD_GetCols(), 60);

    OSD_SetTextMode(0);
    OSD_ResizeDisplay(488, 480);
    EXPECT_EQ(OSD_GetCols(), 48);

    // The cvar goes the same way.
    printed([] { OSD_Dispatch("osdtextmode 1"); });
    OSD_ResizeDisplay(488, 480);
    EXPECT_EQ(OSD_GetCols(), 60);
}

TEST_F(Draw, CaptureAndShowDisplay)
{
    osd->flags |= OSD_SHIFT | OSD_CTRL;
    OSD_CaptureInput(1);
    EXPECT_EQ(osd->flags & (OSD_CAPTURE | OSD_SHIFT | OSD_CTRL), uint32_t(OSD_CAPTURE));
    OSD_ShowDisplay(0);
    EXPECT_EQ(osd->flags & (OSD_CAPTURE | OSD_DRAW), 0u);
    OSD_ShowDisplay(1);
    EXPECT_EQ(osd->flags & (OSD_CAPTURE | OSD_DRAW), uint32_t(OSD_CAPTURE | OSD_DRAW));
    EXPECT_THAT(shows, testing::ElementsAre(1, 0, 1));
}

TEST_F(Draw, FillBackgroundBlacksOutTheRowsTheConsoleCovers)
{
    std::vector<uint8_t> frame(16 * 40, 0xEE);
    uint8_t *savedFrame = frameBuffer;
    int32_t savedPitch = bytesPerLine, savedHeight = ydim;
    uint8_t savedBlack = colorBlack;
    frameBuffer = frame.data();
    bytesPerLine = 16;
    ydim = 40;
    renderMakeRowOffsets(16, 40);   // as the draw lock makes it for this frame
    colorBlack = 7;

    OSD_FillBackground(60, 2);  // 8 x 2 + 8 lines
    EXPECT_EQ(frame[24 * 16 - 1], 7);
    EXPECT_EQ(frame[24 * 16], 0xEE);
    OSD_FillBackground(60, 10);  // would be 88 lines: the frame has 40
    EXPECT_EQ(frame[40 * 16 - 1], 7);

    frameBuffer = savedFrame;
    bytesPerLine = savedPitch;
    ydim = savedHeight;
    colorBlack = savedBlack;
}

// --- the default callbacks: the built-in 8x8 font in a frame of its own ---------------------

namespace {

constexpr uint8_t kPaper = 0x55;

class Glyphs : public ConsoleTest {
protected:
    void SetUp() override
    {
        static bool divisionReady = (tableDivideInit(), true);
        (void)divisionReady;
        ConsoleTest::SetUp();
        startVideoForTests();
        resetVideo();
        bpp = 8;
        xdim = 200;
        ydim = 64;
        ASSERT_EQ(softsurfaceInit(xdim, ydim, xdim, ydim), 1);
        memset(softsurfaceGetBuffer(), kPaper, size_t(xdim) * size_t(ydim));
        memcpy(savedPalette, curPalette, sizeof savedPalette);
        memset(curPalette, 0, sizeof curPalette);
        savedLookup = palookup[0];
        savedClock = osdGetMilliseconds;
        osdGetMilliseconds = testClock;
        OSD_ResizeDisplay(xdim, ydim);   // 24 columns, 3 rows
        memset(keyStatus, 0, sizeof keyStatus);
    }
    void TearDown() override
    {
        osdGetMilliseconds = savedClock;
        palookup[0] = savedLookup;
        memcpy(curPalette, savedPalette, sizeof savedPalette);
        resetVideo();
        ConsoleTest::TearDown();
    }
    static void open()
    {
        clockMs = 1000;
        OSD_HandleScanCode(osd->toggleKey, 1);
        OSD_Draw();
        clockMs = 2000;
        OSD_Draw();
    }
    static uint8_t at(int32_t x, int32_t y) { return softsurfaceGetBuffer()[y * xdim + x]; }
    // Whether the 8x8 glyph of code is in the frame at (x, y) in colour (clear bits untouched).
    static bool glyphAt(uint8_t code, int32_t x, int32_t y, uint8_t colour)
    {
        for (int32_t row = 0; row < 8; row++)
            for (int32_t k = 0; k < 8; k++)
                if ((textFont8x8.glyph[code][row] & (1 << (7 - k))) && at(x + k, y + row) != colour) return false;
        return true;
    }
    static bool frameHas(uint8_t colour)
    {
        for (int32_t i = 0; i < xdim * ydim; i++)
            if (softsurfaceGetBuffer()[i] == colour) return true;
        return false;
    }

    PalEntry savedPalette[256];
    uint8_t *savedLookup;
    uint32_t (*savedClock)(void);
};

}  // namespace

TEST_F(Glyphs, TheCursorFindsTheTextColourFirstThenEverythingIsDrawnInIt)
{
    curPalette[3] = {188, 220, 240, 0};   // distance 12
    curPalette[6] = {180, 224, 252, 0};   // distance 12 too: the first one wins
    curPalette[9] = {100, 100, 100, 0};
    uint8_t lookup[256 * 2];
    for (int32_t i = 0; i < 256; i++) lookup[i] = uint8_t(i);
    lookup[3] = 77;                       // palette 0 shows the text colour as 77
    palookup[0] = lookup;

    printed([] { OSD_Printf("hi\n"); });
    clockMs = 1000;
    OSD_HandleScanCode(osd->toggleKey, 1);
    OSD_Draw();
    // The first frame's cursor only looked for the colour; until then all is drawn in -1.
    EXPECT_FALSE(frameHas(3));
    EXPECT_TRUE(glyphAt('>', 8 * 2 + 4, 8 * 1 + 4, 0xFF));
    clockMs = 2000;
    OSD_Draw();
    const int32_t S = osd->rows;
    ASSERT_EQ(S, 3);

    memset(softsurfaceGetBuffer(), kPaper, size_t(xdim) * size_t(ydim));
    clockMs = 3000;
    OSD_HandleChar('x');
    OSD_Draw();
    EXPECT_TRUE(glyphAt('>', 8 * 2 + 4, 8 * S + 4, 3));     // prompt: the colour itself
    EXPECT_TRUE(glyphAt('x', 8 * 3 + 4, 8 * S + 4, 3));     // edit text
    EXPECT_TRUE(glyphAt('_', 8 * 4 + 4, 8 * S + 6, 3));     // cursor, two pixels lower
    EXPECT_TRUE(glyphAt('h', 4, 8 * (S - 2) + 4, 77));      // buffer text through the shade table

    OSD_HandleScanCode(0xD2, 1);  // overtype
    memset(softsurfaceGetBuffer(), kPaper, size_t(xdim) * size_t(ydim));
    OSD_Draw();
    EXPECT_TRUE(glyphAt('#', 8 * 4 + 4, 8 * S + 6, 3));

    // A palette without a shade table shows the colour as it is.
    palookup[0] = nullptr;
    memset(softsurfaceGetBuffer(), kPaper, size_t(xdim) * size_t(ydim));
    OSD_Draw();
    EXPECT_TRUE(glyphAt('h', 4, 8 * (S - 2) + 4, 3));
}

TEST_F(Glyphs, NoColourWithinReachLeavesTheColourUnknown)
{
    curPalette[4] = {0, 0, 0, 0};   // every entry at distance 660
    open();
    memset(softsurfaceGetBuffer(), kPaper, size_t(xdim) * size_t(ydim));
    clockMs = 3000;
    OSD_Draw();
    EXPECT_TRUE(glyphAt('_', 8 * 3 + 4, 8 * osd->rows + 6, kPaper));   // no cursor while it keeps looking
    EXPECT_TRUE(glyphAt('>', 8 * 2 + 4, 8 * osd->rows + 4, 0xFF));    // drawn in the unknown colour -1
}
