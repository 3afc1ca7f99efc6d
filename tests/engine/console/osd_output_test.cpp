// Console output: wrapping, colour codes on screen and stripped in the log and on standard
// output, the error cut-off, resizing with replay, and printing from a second thread.
#include <gmock/gmock.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console_fixture.h"
#include "filetraps.h"
#include "log.h"
#include "msgbox.h"
#include "tempdir.h"

using testing::HasSubstr;

namespace {

class Output : public ConsoleTest {
protected:
    std::string logPath() { return dir.file("console.log"); }
    void openLog() { OSD_SetLogFile(logPath().c_str()); }
    std::string logText()
    {
        OSD_SetLogFile(nullptr);  // closes and flushes
        return readFileText(logPath());
    }
    void useGamePrefixes() { OSD_SetParameters(0, 0, 0, 0, 0, 0, "^00^S0", "^00", 0); }
    static int32_t countOnScreen(const std::string &text)
    {
        int32_t n = 0;
        for (int32_t k = 0; k < osd->lines; k++) n += screenLine(k) == text;
        return n;
    }
    TempDir dir;
};

int32_t withDisplay(void) { return 1; }
int32_t withoutDisplay(void) { return 0; }

const char kNotice[] = "Error count exceeded \"osdlogcutoff\"!";

// "audio N" or "main N": a whole line of the threaded test.
bool wholeLine(const std::string &line)
{
    size_t digits = line.rfind(' ') + 1;
    std::string word = line.substr(0, digits);
    if ((word != "audio " && word != "main ") || digits == line.size()) return false;
    return line.find_first_not_of("0123456789", digits) == std::string::npos;
}

}  // namespace

TEST_F(Output, WrapsAtTheColumnCount)
{
    printed([] { OSD_Printf("%s", std::string(61, 'x').c_str()); });
    EXPECT_EQ(screenLine(1), std::string(60, 'x'));
    EXPECT_EQ(screenLine(0), "x");
    EXPECT_EQ(osd->pos, 1);

    printed([] { OSD_Printf("\n%s\nnext", std::string(60, 'y').c_str()); });
    EXPECT_EQ(screenLine(0), "next");
    EXPECT_EQ(screenLine(1), "");  // the full line wrapped, then the line feed
    EXPECT_EQ(screenLine(2), std::string(60, 'y'));
    EXPECT_EQ(osd->lines, 5);

    printed([] { OSD_Printf("ab\rX"); });
    EXPECT_EQ(screenLine(0), "Xextab");
}

// A message longer than the print buffer is cut, but it still ends its line: the next
// message starts a line of its own on the screen, in the log and on standard output.
TEST_F(Output, ACutMessageStillEndsItsLine)
{
    const std::string longLine(9000, 'x');
    std::string out = printed([&] {
        EXPECT_EQ(OSD_Printf("%s\n", longLine.c_str()), 9001);
        OSD_Printf("next\n");
    });
    EXPECT_EQ(out, std::string(8190, 'x') + "\nnext\n");
    EXPECT_EQ(screenLine(1), "next");
    EXPECT_EQ(screenLine(2), std::string(8190 % 60, 'x'));
    EXPECT_EQ(osd->pos, 0);
}

TEST_F(Output, ColourCodesColourTheScreenAndAreStrippedElsewhere)
{
    openLog();
    OSD_SetParameters(0, 0, 0, 0, 1, 3, nullptr, nullptr, 0);  // text shade 1, palette 3
    std::string out = printed([] { OSD_Printf("^12red^Ogreen\n"); });
    EXPECT_EQ(out, "redgreen\n");
    EXPECT_EQ(logText(), "redgreen\n");
    EXPECT_EQ(screenLine(1), "redgreen");
    EXPECT_EQ(colourAt(1, 0), 1 * 32 + 12);
    EXPECT_EQ(colourAt(1, 2), 1 * 32 + 12);
    EXPECT_EQ(colourAt(1, 3), 1 * 32 + 3);

    struct Case {
        const char *text, *screen, *logged;
        int32_t colour;  // of the first character on screen
    };
    const Case cases[] = {
        {"^123", "3", "3", 32 + 12},
        {"^5x", "x", "x", 32 + 5},
        {"^S3a", "a", "a", 3 * 32 + 3},
        {"^s9b", "b", "b", 9 * 32 + 3},  // a shade past 7 spills over the top
        {"^Sxc", "c", "^Sxc", 32 + 3},   // a non-digit shade: consumed on screen, kept in the log
        {"^99d", "d", "d", 32 + 99},     // a palette past 31 spills into the shade bits
        {"^7^oe", "e", "e", 32 + 3},
        {"^Qf", "^Qf", "^Qf", 32 + 3},
        {"g^S", "g", "g^S", 32 + 3},     // ends right after the caret and S
        {"^", "^", "^", 32 + 3},
    };
    for (const Case &c : cases) {
        OSD_ClearTextBuffer();
        osd->pos = 0;
        std::string got = printed([&] { OSD_Puts(c.text, 0); });
        EXPECT_EQ(got, c.logged) << c.text;
        EXPECT_EQ(screenLine(0), c.screen) << c.text;
        EXPECT_EQ(colourAt(0, 0), uint8_t(c.colour)) << c.text;
    }

    char stripped[32];
    EXPECT_STREQ(OSD_StripColors(stripped, "^1^23^Os^S5t^Sx"), "st^Sx");
}

TEST_F(Output, ErrorLinesStopAtTheCutoff)
{
    useGamePrefixes();
    run("osdlogcutoff 2");
    openLog();
    std::string out = printed([] {
        OSD_Printf("^00^S0e1\n");
        OSD_Printf("plain1\n");
        OSD_Printf("^00^S0e2\n");
        OSD_Printf("plain2\n");
        OSD_Printf("^00^S0e3\n");
        OSD_Printf("^00^S0e4\n");
        OSD_Printf("plain3\n");
    });
    EXPECT_EQ(out, "e1\nplain1\n");
    EXPECT_EQ(logText(), "e1\nplain1\n");

    const char *screen[] = {"", "plain3", kNotice, "", "plain2", "e2", "plain1", "e1"};
    for (int32_t k = 0; k < 8; k++) EXPECT_EQ(screenLine(k), screen[k]) << k;

    // A resize rebuilds the same screen.
    for (int32_t i = 0; i < 3; i++) OSD_ResizeDisplay(488, 480);
    for (int32_t k = 0; k < 8; k++) EXPECT_EQ(screenLine(k), screen[k]) << k;
    EXPECT_EQ(countOnScreen(kNotice), 1);
}

TEST_F(Output, ResizesDoNotUseUpTheCutoff)
{
    useGamePrefixes();
    run("osdlogcutoff 4");
    printed([] {
        OSD_Printf("^00^S0first\n");
        OSD_Printf("^00^S0second\n");
    });
    for (int32_t i = 0; i < 5; i++) OSD_ResizeDisplay(i & 1 ? 648 : 488, 480);

    std::string out = printed([] {
        OSD_Printf("^00^S0third\n");
        OSD_Printf("plain\n");
    });
    EXPECT_EQ(out, "third\nplain\n");
    EXPECT_EQ(countOnScreen(kNotice), 0);
}

TEST_F(Output, NegativeCutoffNeverCuts)
{
    useGamePrefixes();
    run("osdlogcutoff -1");
    std::string out = printed([] {
        for (int32_t i = 0; i < 5000; i++) OSD_Puts("^00^S0e\n", 0);
    });
    EXPECT_EQ(out.size(), 5000u * 2);
    EXPECT_EQ(countOnScreen(kNotice), 0);
}

TEST_F(Output, TextBeforeTheConsoleAppearsAtItsFirstResize)
{
    OSD_Cleanup();
    std::string out = printed([] {
        OSD_Printf("early\n");
        logPrintf("from the log\n");
        OSD_Init();
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(screenLine(0), "");
    EXPECT_EQ(screenLine(1), "");

    out = printed([] { OSD_ResizeDisplay(488, 480); });
    EXPECT_EQ(out, "");  // replayed, not logged again
    EXPECT_EQ(screenLine(1), "from the log");
    EXPECT_EQ(screenLine(2), "early");
}

TEST_F(Output, NarrowerDisplayRewrapsEarlierText)
{
    printed([] { OSD_Printf("%s\n", std::string(50, 'w').c_str()); });
    OSD_ResizeDisplay(248, 480);  // 30 columns
    EXPECT_EQ(osd->cols, 30);
    EXPECT_EQ(osd->maxlines, 32768 / 30);
    EXPECT_EQ(screenLine(2), std::string(30, 'w'));
    EXPECT_EQ(screenLine(1), std::string(20, 'w'));
    EXPECT_EQ(screenLine(0), "");

    OSD_ResizeDisplay(4, 4);  // no room for a column: one column, not a division by zero
    EXPECT_EQ(osd->cols, 1);
    EXPECT_EQ(screenLine(2), "w");
    EXPECT_EQ(screenLine(1), "");
}

TEST_F(Output, ScrollingDropsTheOldestLine)
{
    OSD_ResizeDisplay(2056, 480);  // 256 columns, 128 lines
    ASSERT_EQ(osd->maxlines, 128);
    printed([] {
        for (int32_t i = 0; i < 200; i++) OSD_Printf("line %d\n", i);
    });
    EXPECT_EQ(osd->lines, 128);
    EXPECT_EQ(screenLine(1), "line 199");
    EXPECT_EQ(screenLine(127), "line 73");
}

TEST_F(Output, ASecondThreadPrintsWhileTheMainThreadPrintsAndResizes)
{
    constexpr int32_t kEach = 1000;
    std::string out = printed([] {
        std::thread audio([] {
            for (int32_t i = 0; i < kEach; i++) logPrintf("audio %d\n", i);
        });
        for (int32_t i = 0; i < kEach; i++) {
            OSD_Printf("main %d\n", i);
            if (i % 100 == 0) OSD_ResizeDisplay(i % 200 ? 488 : 328, 480);
            if (i % 250 == 0) OSD_ClearTextBuffer();
        }
        audio.join();
    });

    // Every text went to standard output once, whole.
    std::istringstream lines(out);
    std::string line;
    int32_t audioLines = 0, mainLines = 0;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(wholeLine(line)) << line;
        (line[0] == 'a' ? audioLines : mainLines)++;
    }
    EXPECT_EQ(audioLines, kEach);
    EXPECT_EQ(mainLines, kEach);

    // The live screen holds whole lines only.
    for (int32_t k = 1; k < osd->lines; k++) EXPECT_TRUE(wholeLine(screenLine(k))) << screenLine(k);

    // The message log kept every text; a resize shows its newest ones in order.
    OSD_ResizeDisplay(488, 480);
    logMessagesLock();
    int32_t n = logMessagesCount();
    std::vector<std::string> newest;
    for (int32_t k = 1; k < osd->lines; k++) newest.push_back(logMessagesAt(n - k));
    logMessagesUnlock();
    EXPECT_EQ(n, 2 * kEach);
    for (int32_t k = 1; k < osd->lines; k++) EXPECT_EQ(screenLine(k) + "\n", newest[size_t(k - 1)]) << k;
}

// The log sits below the console and reaches it through the printers the console hands in:
// without the console set up its text goes nowhere and a must-see line to standard error;
// with it, the console shows each, the log file keeps it, and a line is echoed to its own
// stream, but a box's text (which the box shows, or standard error in its place) to none.
// A box's text the console cannot take yet is not lost: it goes to standard error when the
// box is shown on a display, and nowhere else when the box itself prints it there.
TEST_F(Output, TheLogPrintsThroughTheConsole)
{
    enum Kind { kPlain, kMustSee, kForBox };
    struct Case {
        bool        consoleUp;
        Kind        kind;
        bool        display;   // whether a box would be shown on one
        const char *wantStdout, *wantStderr, *onScreen;
    };
    const Case kCases[] = {
        {false, kPlain, true, "", "", ""},
        {false, kMustSee, true, "", "seen\n", ""},
        {false, kForBox, true, "", "seen\n", ""},
        {false, kForBox, false, "", "", ""},
        {true, kPlain, true, "seen\n", "", "seen"},
        {true, kMustSee, true, "", "seen\n", "seen"},
        {true, kForBox, true, "", "", "seen"},
        {true, kForBox, false, "", "", "seen"},
    };
    const LogOutput prev = logSetOutput(nullptr);   // the console's own printer
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "console " << c.consoleUp << ", kind " << c.kind << ", display "
                                        << c.display);
        OSD_Cleanup();
        if (c.consoleUp) {
            OSD_Init();
            OSD_ResizeDisplay(488, 480);
            openLog();
        }
        const MsgboxBackend box = msgboxSetBackend({c.display ? withDisplay : withoutDisplay, nullptr});
        std::string err;
        const std::string out = printed([&] {
            err = captureStderr([&] {
                if (c.kind == kMustSee)
                    logPrintfStderr("seen\n");
                else if (c.kind == kForBox)
                    logPrintfForBox("seen\n");
                else
                    logPrintf("seen\n");
            });
        });
        msgboxSetBackend(box);
        EXPECT_EQ(out, c.wantStdout);
        EXPECT_EQ(err, c.wantStderr);
        if (c.consoleUp) {
            EXPECT_EQ(screenLine(1), c.onScreen);
            EXPECT_EQ(logText(), "seen\n");   // the log file keeps every kind
        }
    }
    logSetOutput(prev);
    OSD_Init();
}

// A test's own output takes a box's text as it takes any logged text, console or not; the
// console and standard error then get none of it.
TEST_F(Output, ATestsOwnOutputTakesABoxsText)
{
    static std::string taken;
    taken.clear();
    const LogOutput prev = logSetOutput([](const char *text, int32_t) { taken += text; });
    const MsgboxBackend box = msgboxSetBackend({withDisplay, nullptr});
    for (const bool consoleUp : {false, true}) {
        SCOPED_TRACE(consoleUp);
        taken.clear();
        logMessagesFree();   // nothing earlier comes back on the screen when it is sized
        OSD_Cleanup();
        if (consoleUp) {
            OSD_Init();
            OSD_ResizeDisplay(488, 480);
        }
        std::string err;
        const std::string out = printed([&] { err = captureStderr([] { logPrintfForBox("seen\n"); }); });
        EXPECT_EQ(taken, "seen\n");
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "");
        if (consoleUp) {
            EXPECT_EQ(screenLine(1), "");
        }
    }
    msgboxSetBackend(box);
    logSetOutput(prev);
    OSD_Init();
}

// A log opened late counts what was printed before once against its bound: it stops at the
// same byte as a log opened from the start, and so does standard output.
TEST_F(Output, ALogOpenedLateStopsAtItsBound)
{
    const LogOutput prev = logSetOutput(nullptr);
    logMessagesFree();
    const std::string chunk = std::string(4095, 'z') + "\n";   // the bound is a whole number of these
    const int64_t     early = (1 << 20) / int64_t(chunk.size()), all = LOG_FILE_BOUND / int64_t(chunk.size());
    std::string out = printed([&] {
        for (int64_t n = 0; n < early; n++) OSD_Printf("%s", chunk.c_str());
    });
    EXPECT_EQ(out.size(), size_t(early) * chunk.size());
    openLog();
    out = printed([&] {
        OSD_LogEarlierMessages();
        for (int64_t n = early; n < all; n++) OSD_Printf("%s", chunk.c_str());
        OSD_Printf("after the bound\n");
    });
    const std::string notice = "\nThe log has reached its bound of 32 MiB for this run: the rest of what is printed "
                               "is not logged.\n";
    const std::string log = logText();
    EXPECT_EQ(log.size(), size_t(LOG_FILE_BOUND) + notice.size());
    EXPECT_EQ(log.substr(log.size() - notice.size()), notice);
    EXPECT_EQ(out.size(), size_t(LOG_FILE_BOUND - early * int64_t(chunk.size())) + notice.size());
    logMessagesFree();
    logSetOutput(prev);
}

// A log file whose place is known only after start-up has printed gets what was printed before
// it, once and without colour codes, and then what follows; the earlier text is not echoed to
// standard output a second time.
TEST_F(Output, ALogOpenedLateHoldsWhatWasPrintedBefore)
{
    const LogOutput prev = logSetOutput(nullptr);   // the console's own printer
    logMessagesFree();
    std::string out = printed([] {
        logPrintf("^02early\n");
        OSD_Printf("from the console\n");
    });
    EXPECT_EQ(out, "early\nfrom the console\n");
    openLog();
    out = printed([] {
        OSD_LogEarlierMessages();
        logPrintf("late\n");
    });
    EXPECT_EQ(out, "late\n");
    EXPECT_EQ(logText(), "early\nfrom the console\nlate\n");
    logSetOutput(prev);
}

// The log opens a file of its own, emptied: the program's earlier log, or a new file; the
// user's own link is followed. What is not the program's to empty is left exactly as it is
// and the open fails with the reason in words: another user's link in a folder like /tmp
// (sticky, everyone may write), another user's file, a file with a second name (a hard link
// to one of the user's files), a pipe (not waited on), a folder. Run as user 65534, for whom
// the superuser makes the other user's files.
TEST_F(Output, TheLogOpensOnlyAFileOfItsOwn)
{
    constexpr uid_t kUser = kPlayerUid, kOther = kOtherUid;
    const bool      superuser = geteuid() == 0;
    struct Case {
        const char                                *name;
        bool                                       needsSuperuser;
        std::function<void(const std::string &)>   make;   // makes shared/dozaduzor.log, from the tree's root
        const char                                *problem;   // none when the log opens
    };
    const auto own = [=](const std::string &path) {
        if (superuser) {
            ASSERT_EQ(lchown(path.c_str(), kUser, kUser), 0) << path;
        }
    };
    const Case kCases[] = {
        {"the program's earlier log", false,
         [&](const std::string &root) {
             std::ofstream(root + "/shared/dozaduzor.log") << "an earlier run\n";
             own(root + "/shared/dozaduzor.log");
         },
         nullptr},
        {"no file yet", false, [](const std::string &) {}, nullptr},
        {"the user's own link to a file of theirs", false,
         [&](const std::string &root) {
             std::ofstream(root + "/mine/kept.log") << "an earlier run\n";
             own(root + "/mine/kept.log");
             ASSERT_EQ(symlink("../mine/kept.log", (root + "/shared/dozaduzor.log").c_str()), 0);
             own(root + "/shared/dozaduzor.log");
         },
         nullptr},
        {"another user's link to the user's file", true,
         [&](const std::string &root) {
             ASSERT_EQ(symlink("../mine/thesis.txt", (root + "/shared/dozaduzor.log").c_str()), 0);
             ASSERT_EQ(lchown((root + "/shared/dozaduzor.log").c_str(), kOther, kOther), 0);
         },
         "it is a link that user 1001 made in @/shared, and files are written only through links of your own or "
         "root's"},
        {"another user's file", true,
         [&](const std::string &root) {
             std::ofstream(root + "/shared/dozaduzor.log") << "theirs\n";
             ASSERT_EQ(chown((root + "/shared/dozaduzor.log").c_str(), kOther, kOther), 0);
             ASSERT_EQ(chmod((root + "/shared/dozaduzor.log").c_str(), 0666), 0);
         },
         "it is user 1001's file"},
        {"a second name of the user's file", false,
         [&](const std::string &root) {
             ASSERT_EQ(link((root + "/mine/thesis.txt").c_str(), (root + "/shared/dozaduzor.log").c_str()), 0);
         },
         "it has another name as well (a hard link), so it may be another file"},
        {"a pipe", false,
         [&](const std::string &root) {
             ASSERT_EQ(mkfifo((root + "/shared/dozaduzor.log").c_str(), 0666), 0);
             own(root + "/shared/dozaduzor.log");
         },
         "it is not a regular file"},
        {"a folder", false,
         [&](const std::string &root) {
             ASSERT_EQ(mkdir((root + "/shared/dozaduzor.log").c_str(), 0777), 0);
             own(root + "/shared/dozaduzor.log");
         },
         "Is a directory"},
    };
    const std::string thesis = "the user's own work\n";
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.needsSuperuser && !superuser) continue;   // no other user's file can be made
        TempDir tree;
        const std::string root = tree.path(), path = root + "/shared/dozaduzor.log";
        ASSERT_EQ(mkdir((root + "/shared").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/mine").c_str(), 0755), 0);
        tree.write("mine/thesis.txt", thesis);
        own(root + "/mine");
        own(root + "/mine/thesis.txt");
        c.make(root);
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        ASSERT_EQ(chmod((root + "/shared").c_str(), 01777), 0);
        struct stat before {};
        const bool  existed = lstat(path.c_str(), &before) == 0;
        const std::string earlier = existed && S_ISREG(before.st_mode) ? readFileText(path) : "";

        int32_t     opened = -1;
        std::string problem;
        {
            bool dropped = !superuser || (setegid(kUser) == 0 && seteuid(kUser) == 0);
            ASSERT_TRUE(dropped);
            opened  = OSD_SetLogFile(path.c_str());
            problem = OSD_LogFileProblem();
            if (opened == 0) printed([] { OSD_Printf("this run\n"); });
            OSD_SetLogFile(nullptr);
            if (superuser && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
        }
        EXPECT_EQ(readFileText(root + "/mine/thesis.txt"), thesis) << "the user's file was changed";
        if (!c.problem) {
            EXPECT_EQ(opened, 0) << problem;
            EXPECT_EQ(problem, "");
            EXPECT_EQ(readFileText(path), "this run\n");
            continue;
        }
        EXPECT_EQ(opened, -1) << "opened what is not the program's log";
        std::string want = c.problem;
        if (want.find('@') != std::string::npos) want.replace(want.find('@'), 1, root);
        EXPECT_EQ(problem, want);
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(readFileText(path), earlier);
        }
    }
}

namespace {

// The text buffer as it was kept before lines were made in a ring: each line begun moves every
// line in use down by one. The reference the console's buffer is held to.
struct LineByLine {
    std::string text;
    std::vector<uint8_t> fmt;
    int32_t cols, maxlines, lines, pos, textPal, textShade;

    explicit LineByLine(const OsdState &o)
        : text(o.text, OSD_BUFFERSIZE), fmt(o.fmt, o.fmt + OSD_BUFFERSIZE), cols(o.cols), maxlines(o.maxlines),
          lines(o.lines), pos(o.pos), textPal(o.textPal), textShade(o.textShade)
    {
    }
    void scroll()
    {
        const int32_t moved = lines < maxlines ? lines : maxlines - 1;
        memmove(&text[size_t(cols)], &text[0], size_t(moved) * size_t(cols));
        memmove(&fmt[size_t(cols)], &fmt[0], size_t(moved) * size_t(cols));
        memset(&text[0], ' ', size_t(cols));
        memset(&fmt[0], uint8_t(textPal), size_t(cols));
        if (lines < maxlines) lines++;
    }
    void puts(const char *p)
    {
        int32_t pal = textPal, shade = textShade;
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        while (*p) {
            const char c = *p;
            if (c == '\n') { pos = 0; scroll(); p++; continue; }
            if (c == '\r') { pos = 0; p++; continue; }
            if (c == '^') {
                if (digit(p[1])) {
                    if (digit(p[2])) { pal = (p[1] - '0') * 10 + (p[2] - '0'); p += 3; }
                    else { pal = p[1] - '0'; p += 2; }
                    continue;
                }
                if (p[1] == 's' || p[1] == 'S') {
                    if (!p[2]) break;
                    if (digit(p[2])) shade = p[2] - '0';
                    p += 3;
                    continue;
                }
                if (p[1] == 'o' || p[1] == 'O') { pal = textPal; shade = textShade; p += 2; continue; }
            }
            text[size_t(pos)] = c;
            fmt[size_t(pos)] = uint8_t(shade * 32 + pal);
            p++;
            if (++pos >= cols) { pos = 0; scroll(); }
        }
    }
};

// Random text with line feeds, returns, colour codes and long runs.
std::string randomText(uint32_t &seed, size_t length)
{
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    static const char *const pieces[] = {"\n", "\r", "^3", "^12", "^S4", "^s", "^O", "^", "\n\n\n"};
    std::string t;
    while (t.size() < length) {
        if (next() % 5 == 0) t += pieces[next() % 9];
        else t += std::string(next() % 90 + 1, char('a' + next() % 26));
    }
    return t;
}

}  // namespace

// Texts of any length land in the buffer exactly as if each line had been scrolled in on its
// own: from a few characters to several times the buffer, at widths of 1, 60 and 256 columns.
TEST_F(Output, LongTextsLandAsIfScrolledLineByLine)
{
    uint32_t seed = 7;
    for (int32_t width : {488, 2056, 4}) {
        OSD_ResizeDisplay(width, 480);
        OSD_SetParameters(0, 0, 0, 0, 2, 5, nullptr, nullptr, 0);
        for (size_t length : {size_t(1), size_t(50), size_t(700), size_t(5000), size_t(40000), size_t(90000)}) {
            const std::string t = randomText(seed, length);
            LineByLine want(*osd);
            want.puts(t.c_str());
            OSD_Puts(t.c_str(), 1);
            ASSERT_EQ(osd->lines, want.lines) << width << " " << length;
            ASSERT_EQ(osd->pos, want.pos) << width << " " << length;
            ASSERT_TRUE(std::string(osd->text, OSD_BUFFERSIZE) == want.text) << width << " " << length;
            ASSERT_TRUE(std::vector<uint8_t>(osd->fmt, osd->fmt + OSD_BUFFERSIZE) == want.fmt) << width << " " << length;
        }
    }
}

// A script line of thousands of echoes prints, for each, the rest of the raw line (cut as any
// long message is); what one run writes to the log file and keeps in the message log stops at
// their bounds, each saying once that the rest is dropped, while the console goes on showing.
TEST_F(Output, OneRunsLogStopsAtItsBound)
{
    std::string line;
    for (int32_t i = 0; i < 3000; i++) line += "echo y;";
    // Each echo is given the whole raw line and prints it from its sixth character, cut to the
    // print buffer as any long message is.
    const std::string one = line.substr(5, 8190) + "\n";
    ASSERT_EQ(one.size(), 8191u);
    openLog();
    const std::string shown = printed([&] { OSD_Dispatch(line.c_str()); });
    std::string all;
    for (int32_t i = 0; i < 3000; i++) all += one;
    EXPECT_TRUE(shown == all) << "standard output: " << shown.size() << " bytes";

    // 3000 x 8191 bytes is below the log file's bound; then more until it is passed.
    const std::string chunk = std::string(8000, 'z') + "\n";
    printed([&] {
        for (int64_t n = 0; n < LOG_FILE_BOUND / int64_t(chunk.size()) + 10; n++) OSD_Printf("%s", chunk.c_str());
        OSD_Printf("after the bound\n");
    });
    const std::string log = logText();
    const std::string notice = "The log has reached its bound of 32 MiB for this run: the rest of what is printed is not logged.\n";
    EXPECT_LE(log.size(), size_t(LOG_FILE_BOUND) + notice.size() + 1);
    EXPECT_GT(log.size(), size_t(LOG_FILE_BOUND) - chunk.size());
    EXPECT_EQ(log.find(notice), log.rfind(notice)) << "said once";
    EXPECT_NE(log.find(notice), std::string::npos);
    EXPECT_EQ(log.find("after the bound"), std::string::npos);
    EXPECT_EQ(log.substr(0, all.size()) == all, true);
    // The console still shows what is printed.
    EXPECT_EQ(screenLine(1), "after the bound");

    logMessagesLock();
    int64_t kept = 0;
    const int32_t count = logMessagesCount();
    for (int32_t i = 0; i < count; i++) kept += int64_t(strlen(logMessagesAt(i)));
    const std::string last = count ? logMessagesAt(count - 1) : "";
    logMessagesUnlock();
    EXPECT_LE(kept, int64_t(LOG_MESSAGES_BOUND) + 100);
    EXPECT_EQ(last, "\nThe message log has reached its bound: the rest is not kept.\n");
}
