/*
 * Tests the logging layer and the message boxes. logPrintf's cut at 2047 characters is checked,
 * along with the shared message history, which is read under logMessagesLock from several threads.
 * The small printers must hand on one piece per part. fatal_exit and utilOutOfMemory must exit
 * with status 1. Boxes are checked with and without a display. LogCapture swaps the output
 * callback for one that records pieces, and BoxFixture swaps the message-box backend for a fake;
 * each restores what was set before, so later tests see the usual output. The death tests run
 * their statements in a child and match what it writes to standard error.
 */
#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "log.h"
#include "msgbox.h"

namespace {

// Everything logPuts hands on, piece by piece.
std::vector<std::string> pieces;
// ORs together every nolog flag seen since the last LogCapture, so a single piece marked nolog
// makes it nonzero.
int32_t                  nologSeen;
void capturePiece(const char *text, int32_t nolog)
{
    pieces.emplace_back(text);
    nologSeen |= nolog;
}
// Drops the text, so the threaded test keeps the history without flooding the output.
void discardPiece(const char *, int32_t) {}
// Sends each piece to standard error, where the death test's pattern reads it.
void pieceToStderr(const char *text, int32_t) { fputs(text, stderr); }

struct LogCapture {
    LogOutput prev;
    // Clears the recorded pieces before installing the recorder, and keeps the old callback to put
    // back when the capture ends.
    LogCapture() { pieces.clear(), nologSeen = 0, prev = logSetOutput(capturePiece); }
    ~LogCapture() { logSetOutput(prev); }
};

std::string lastMessage()
{
    // Count and read happen under the same lock, so another thread cannot add a line between them;
    // the text is copied into a std::string before the unlock.
    logMessagesLock();
    std::string s = logMessagesCount() ? logMessagesAt(logMessagesCount() - 1) : "<none>";
    logMessagesUnlock();
    return s;
}

int32_t messageCount()
{
    logMessagesLock();
    int32_t n = logMessagesCount();
    logMessagesUnlock();
    return n;
}

// Puts a backslash before each regex metacharacter, so EXPECT_EXIT matches the expected text
// literally.
std::string reEscape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (strchr("\\^$.|?*+()[]{}", c)) out += '\\';
        out += c;
    }
    return out;
}

int32_t noDisplay(void) { return 0; }
// With no display reported, a box prints its text to standard error instead of waiting for a
// click.
void    quietBoxes(void) { msgboxSetBackend({noDisplay, SDL_ShowMessageBox}); }

}  // namespace

TEST(Log, PrintfCutsAt2047EndingTheLineAndReturnsTheFullLength)
{
    LogCapture cap;
    std::string longText(3000, 'a');
    // The buffer keeps 2047 characters and the last of them becomes a newline, so 2046 'a' plus a
    // newline is handed on. The return value is still the full 3001, the length the formatting
    // asked for.
    EXPECT_EQ(logPrintf("%s|", longText.c_str()), 3001);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], std::string(2046, 'a') + "\n");
    EXPECT_EQ(lastMessage(), std::string(2046, 'a') + "\n");
    EXPECT_EQ(logPrintf("%s\n", longText.c_str()), 3001);
    EXPECT_EQ(pieces.back(), std::string(2046, 'a') + "\n");
    // Exactly 2047 characters fit whole, and no newline is forced.
    EXPECT_EQ(logPrintf("%s", std::string(2047, 'b').c_str()), 2047);   // fits: as it is
    EXPECT_EQ(pieces.back(), std::string(2047, 'b'));

    EXPECT_EQ(logPrintf("%s=%d\n", "x", 42), 5);
    EXPECT_EQ(pieces.back(), "x=42\n");
    EXPECT_EQ(lastMessage(), "x=42\n");
    // Handed on with logging on: the console writes it, without colour codes, to the log file.
    EXPECT_EQ(nologSeen, 0);
}

TEST(Log, EmptyTextIsKeptButReachesNoConsole)
{
    int32_t before = messageCount();
    // The empty text gets an entry in the history (one more message), but nothing is printed on
    // standard output.
    std::string out = captureStdout([] { EXPECT_EQ(logPrintf("%s", ""), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(messageCount(), before + 1);
    EXPECT_EQ(lastMessage(), "");
}

// The sound library prints from its own thread while the game prints from the main one.
TEST(Log, MessageLogKeepsEveryLineFromEveryThread)
{
    LogOutput prev = logSetOutput(discardPiece);
    int32_t before = messageCount();
    const int kThreads = 4, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; i++) logPrintf("thread %d line %d\n", t, i);
        });
    for (std::thread &th : threads) th.join();
    logSetOutput(prev);

    logMessagesLock();
    // Every one of the 4 × 300 lines must be in the history; the lock is held for the whole check.
    ASSERT_EQ(logMessagesCount(), before + kThreads * kLines);
    std::vector<int> nextLine(kThreads, 0);
    // Threads may interleave, but each thread's lines must appear in the order that thread wrote
    // them.
    for (int32_t i = before; i < logMessagesCount(); i++) {
        int t = -1, line = -1;
        ASSERT_EQ(sscanf(logMessagesAt(i), "thread %d line %d\n", &t, &line), 2) << logMessagesAt(i);
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(line, nextLine[t]++) << "thread " << t << " lines out of order";
    }
    logMessagesUnlock();
    for (int t = 0; t < kThreads; t++) EXPECT_EQ(nextLine[t], kLines);
}

TEST(Log, SmallPrintersWriteOnePiecePerPart)
{
    struct Case {
        const char                  *what;
        std::function<int32_t()>     call;
        std::vector<std::string>     want;
    };
    const Case cases[] = {
        {"hex 0", [] { return logPutHex32(0); }, {"00000000"}},
        {"hex max", [] { return logPutHex32(0xFFFFFFFFu); }, {"ffffffff"}},
        {"hex mixed", [] { return logPutHex32(0x0A1B2C3Du); }, {"0a1b2c3d"}},
        {"int min", [] { return logPutInt(INT32_MIN); }, {"-2147483648"}},
        {"int max", [] { return logPutInt(INT32_MAX); }, {"2147483647"}},
        {"int 0", [] { return logPutInt(0); }, {"0"}},
        {"int -7", [] { return logPutInt(-7); }, {"-7"}},
        {"byte 7", [] { return logPutStrByteStr("<", 7, ">"); }, {"<", "7", ">"}},
        {"byte 42", [] { return logPutStrByteStr("<", 42, ">"); }, {"<", "42", ">"}},
        {"byte 255", [] { return logPutStrByteStr("<", 255, ">"); }, {"<", "255", ">"}},
        {"str int str", [] { return logPutStrIntStr("x=", -12, "\n"); }, {"x=", "-12", "\n"}},
        {"triple", [] { return logPutStrIntTriple("(", 1, ",", -2, ",", 30, ")"); },
         {"(", "1", ",", "-2", ",", "30", ")"}},
    };
    for (const Case &c : cases) {
        LogCapture cap;
        int32_t n = c.call();
        EXPECT_EQ(pieces, c.want) << c.what;
        // Each printer returns the total length of its pieces: "<", "255", ">" gives 5.
        size_t total = 0;
        for (const std::string &p : c.want) total += p.size();
        EXPECT_EQ(n, int32_t(total)) << c.what;
    }
}

// The report goes to the log (here sent to standard error) and then into the box,
// which with no display is printed to standard error too.
static const int kFatalLine = __LINE__ + 3;
// The fatal_exit call must stay on the line kFatalLine counts to, because the report names that
// line.
[[noreturn]] static void failInHash(void)
{
    fatal_exit("boom", "source/engine/base/hash");
}

TEST(LogDeathTest, FatalExitReportsAndExitsWithStatus1)
{
    std::string want = "fatal_exit(boom) at source/engine/base/hash:" + std::to_string(kFatalLine) +
                       " in failInHash()\nFatal Error: boom\n";
    // The pattern is anchored at both ends, so the child's standard error must hold the report
    // line and the box text and nothing else.
    EXPECT_EXIT(
        {
            quietBoxes();
            logSetOutput(pieceToStderr);
            failInHash();
        },
        testing::ExitedWithCode(1), "^" + reEscape(want) + "$");
}

static void memHandler(int32_t code, const char *a, const char *b)
{
    fprintf(stderr, "handler %d %s %s\n", code, a, b);
}

TEST(LogDeathTest, OutOfMemoryExitsWithStatus1)
{
    // With no handler set, the exit is silent.
    EXPECT_EXIT(utilOutOfMemory(), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(
        {
            utilSetMemErrorHandler(memHandler);
            utilOutOfMemory();
        },
        testing::ExitedWithCode(1), "^handler 0 \\?\\?\\? \\?\\?\\?\n$");
}

namespace {

// Records what the last box showed, and gives back the button choice and result the test set.
struct FakeBox {
    int                      calls = 0;
    int                      result = 0;   // SDL_ShowMessageBox's result
    int                      choose = -1;  // the button the user picks (-1: closed)
    std::vector<std::string> buttons;
    std::string              title, text;
} fake;

int32_t hasDisplay(void) { return 1; }
int     fakeShow(const SDL_MessageBoxData *data, int *buttonid)
{
    fake.calls++;
    fake.title = data->title;
    fake.text = data->message;
    fake.buttons.clear();
    for (int i = 0; i < data->numbuttons; i++) fake.buttons.emplace_back(data->buttons[i].text);
    // The caller reads the chosen button by its id.
    *buttonid = fake.choose < 0 ? -1 : data->buttons[fake.choose].buttonid;
    return fake.result;
}

// Resets the fake and installs a backend that reports a display and shows through fakeShow.
struct BoxFixture : testing::Test {
    MsgboxBackend prev;
    void SetUp() override
    {
        fake = FakeBox();
        prev = msgboxSetBackend({hasDisplay, fakeShow});
    }
    void TearDown() override { msgboxSetBackend(prev); }
};

}  // namespace

TEST_F(BoxFixture, YesNoIsYesOnlyForTheFirstButton)
{
    struct Case {
        int choose, result, want;
    };
    // Yes (1) needs button 0 chosen and a result of 0. Picking No, closing the box (-1), or a
    // failed show (result -1) all give 0.
    const Case cases[] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}};
    for (const Case &c : cases) {
        fake.choose = c.choose;
        fake.result = c.result;
        std::string err;
        int32_t got = -2;
        err = captureStderr([&] { got = sysYesNoBoxf("Question", "Quit %s?", "now"); });
        EXPECT_EQ(got, c.want) << "button " << c.choose << " result " << c.result;
        EXPECT_EQ(fake.buttons, (std::vector<std::string>{"Yes", "No"}));
        EXPECT_EQ(fake.text, "Quit now?");
        // A box that could not be shown still tells its text.
        EXPECT_EQ(err, c.result ? "Question: Quit now?\n" : "");
    }
}

TEST_F(BoxFixture, MessageBoxHasOneOkButtonAndCutsLongText)
{
    std::string longText(3000, 'z');
    // The box is cut to 2047 characters, and unlike logPrintf no newline is put in their place.
    EXPECT_EQ(sysMessageBoxf("Note", "%s", longText.c_str()), 0);
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(fake.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(fake.text, std::string(2047, 'z'));
}

TEST(MessageBox, WithoutDisplayPrintsAndNeverWaits)
{
    // The dummy video driver has no display; a real box would wait for a click.
    const char *old = getenv("SDL_VIDEODRIVER");
    std::string saved = old ? old : "";
    // The variable is restored below, whether it was set before or not.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    int32_t yes = -1, ok = -1;
    std::string err = captureStderr([&] {
        ok = sysMessageBox("Fatal Error", "no window here");
        yes = sysYesNoBox("Question", "Overwrite?\n");
    });
    if (old) setenv("SDL_VIDEODRIVER", saved.c_str(), 1); else unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(yes, 0);
    EXPECT_EQ(err, "Fatal Error: no window here\nQuestion: Overwrite?\n");
}

// A box waits on its user, and on X it is shown from a forked child: what was printed before
// it is written out first, seen while the box waits and never copied into the child to be
// written again.
TEST(MessageBoxDeathTest, WhatWasPrintedIsOutBeforeTheBoxWaits)
{
    // The threadsafe style runs the statement in a freshly started copy of the test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Standard error is fully buffered here, and the show function ends the process with _exit,
    // which does not flush stdio. The line can only appear if msgboxShow flushes before showing
    // the box.
    EXPECT_EXIT(
        {
            static char buffer[256];
            setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            fputs("printed before the box\n", stderr);
            msgboxSetBackend({[]() -> int32_t { return 1; }, [](const SDL_MessageBoxData *, int *) -> int { _exit(0); }});
            msgboxShow("Note", "the box");
        },
        testing::ExitedWithCode(0), "printed before the box\n");
}
