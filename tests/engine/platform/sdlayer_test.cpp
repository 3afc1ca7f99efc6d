/*
 * Exercises the SDL platform layer: the hints it sets, its SDL-to-scan-code key table, the
 * KORVAX_LOGSTDOUT redirection of standard output into stdout.txt, the minimum-version check and
 * the start-up of initsystem, and the test for video drivers that draw nowhere. Log text is caught
 * by swapping the log output function, either into a string through LogCapture or onto standard
 * error. Anything that changes the whole process (environment, working folder, redirected streams,
 * SDL start-up) runs inside EXPECT_EXIT. There it happens in a child process, and the parent
 * checks the exit code, the standard error text and the files left behind.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "log.h"
#include "sdlayer.h"
#include "tempdir.h"
#include "userfiles.h"
#include "video.h"

namespace {

// Collects every log line passed to captureLog; each LogCapture empties it first, so it holds only
// the current case's output.
std::string logged;
void captureLog(const char *text, int32_t) { logged += text; }
// Used inside death tests so log lines reach the child's standard error, the only output
// EXPECT_EXIT matches its pattern against.
void logToStderr(const char *text, int32_t) { fputs(text, stderr); }

// Swaps captureLog in for the lifetime of the object and puts the previous output back on
// destruction; one per case keeps the capture from leaking into later tests.
struct LogCapture {
    LogOutput prev;
    LogCapture() { logged.clear(), prev = logSetOutput(captureLog); }
    ~LogCapture() { logSetOutput(prev); }
};

}  // namespace

TEST(Sdlayer, HintsAreSet)
{
    sdlSetHints();
    EXPECT_STREQ(SDL_GetHint("SDL_NO_SIGNAL_HANDLERS"), "1");
    EXPECT_STREQ(SDL_GetHint("SDL_VIDEO_HIGHDPI_DISABLED"), "1");
    EXPECT_STREQ(SDL_GetHint("SDL_MOUSE_FOCUS_CLICKTHROUGH"), "0");
    EXPECT_STREQ(SDL_GetHint("SDL_AUDIO_RESAMPLING_MODE"), "3");
    EXPECT_STREQ(SDL_GetHint("SDL_FRAMEBUFFER_ACCELERATION"), "0");
}

TEST(Sdlayer, KeyTableTranslatesKnownKeysAndZeroesTheRest)
{
    sdlKeyToScan[70] = 0x77;   // left over from before: filling starts from zero
    sdlInitKeyTable();
    struct Case {
        int sdl;
        uint8_t scan;
    };
    // Each pair is an SDL scan code and the byte the table must hold for it; 93, 156 and 216 all
    // expect 0x4C, so the table may map several SDL codes to one byte.
    const Case cases[] = {
        {4, 0x1E},   {29, 0x2C},  {30, 0x02},  {39, 0x0B},  {40, 0x1C},  {41, 0x01},  {53, 0x29},
        {57, 0x3A},  {68, 0x57},  {69, 0x58},  {72, 0x59},  {73, 0xD2},  {82, 0xC8},  {84, 0xB5},
        {88, 0x9C},  {93, 0x4C},  {156, 0x4C}, {216, 0x4C}, {100, 0x56}, {118, 0xDD}, {154, 0x54},
        {224, 0x1D}, {228, 0x9D}, {230, 0xB8}, {231, 0xDC},
        // print screen, F13, an application key, a media key and code 0 are ignored
        {70, 0},     {104, 0},    {101, 0},    {258, 0},    {0, 0},      {50, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(sdlKeyToScan[c.sdl], c.scan) << "SDL scan code " << c.sdl;
    int filled = 0;
    // Counts non-zero entries across the whole table, so a key mapped beyond the listed cases
    // changes the total of 107 and fails.
    for (uint8_t s : sdlKeyToScan) filled += s != 0;
    EXPECT_EQ(filled, 107);
}

// The cases show the value is compared without regard to case and must spell true: "1", "yes",
// empty and absent all leave output alone.
TEST(SdlayerDeathTest, StdoutGoesToAFileOnlyForTrue)
{
    struct Case {
        const char *value;   // none: the variable is absent
        bool redirected;
    };
    const Case cases[] = {{"TRUE", true}, {"true", true}, {"TrUe", true}, {"1", false},
                          {"yes", false}, {"", false},    {nullptr, false}};
    for (const Case &c : cases) {
        TempDir dir;
        // The child changes folder and environment and redirects its streams; chdir failing exits
        // with 2, which fails the expected code 0 rather than writing elsewhere.
        EXPECT_EXIT(
            {
                if (chdir(dir.path().c_str())) _exit(2);
                if (c.value) setenv("KORVAX_LOGSTDOUT", c.value, 1); else unsetenv("KORVAX_LOGSTDOUT");
                logMessagesFree();
                logPrintf("^02before\n");   // start-up's lines printed before: the file begins with them
                logStdoutToFile(nullptr);
                printf("out\n");   // unbuffered once redirected: no flush needed
                fprintf(stderr, "err\n");
                _exit(0);
            },
            testing::ExitedWithCode(0), "");
        // Checked in the parent after the child ends; with a null folder the file is made in the
        // child's working folder, here the TempDir.
        std::string file = dir.file("stdout.txt");
        if (c.redirected)
            EXPECT_EQ(readFileText(file), "before\nout\nerr\n") << (c.value ? c.value : "(unset)");
        else
            EXPECT_FALSE(fileExists(file)) << (c.value ? c.value : "(unset)");
    }
}

// A run that keeps nothing makes no stdout.txt in the folder it was started from (which
// others may write into): output stays where it is, and standard error says so once.
TEST(SdlayerDeathTest, ARunThatKeepsNothingMakesNoStdoutTxt)
{
    TempDir dir;
    // The full path of stdout.txt must appear in the message; the trailing $ in the pattern means
    // nothing but "still here" may follow it.
    const std::string said = "KORVAX_LOGSTDOUT is set, but nothing can be kept this run, so there is no " +
                             dir.file("stdout.txt") + ": standard output and standard error are left as they are.\n";
    EXPECT_EXIT(
        {
            setenv("KORVAX_LOGSTDOUT", "TRUE", 1);
            userfileSetNothingKept(1);
            logStdoutToFile(dir.path().c_str());
            fprintf(stderr, "still here\n");
            _exit(0);
        },
        testing::ExitedWithCode(0), said + "still here\n$");
    EXPECT_FALSE(fileExists(dir.file("stdout.txt")));
}

// What stands at stdout.txt and is not a file of the user's own is left exactly as it is, and
// output stays where it was, with a line on standard error saying why: a pipe (never waited
// on: the start would hold for good), a folder, and a second name of another file. Each is the
// user's own, in the user's own folder: moving it away is what helps.
TEST(SdlayerDeathTest, StdoutStaysWhereItIsWhenStdoutTxtIsNotTheUsersOwnFile)
{
    struct Case {
        const char *name;
        void (*make)(const TempDir &dir);
        const char *why;   // a pattern of the reason said
    };
    const Case cases[] = {
        {"a pipe", [](const TempDir &dir) { ASSERT_EQ(mkfifo(dir.file("stdout.txt").c_str(), 0666), 0); },
         "it is not a regular file"},
        {"a folder", [](const TempDir &dir) { ASSERT_EQ(mkdir(dir.file("stdout.txt").c_str(), 0755), 0); },
         "Is a directory"},
        {"a second name of another file",
         [](const TempDir &dir) {
             dir.write("work.txt", std::string("the user's work\n"));
             ASSERT_EQ(link(dir.file("work.txt").c_str(), dir.file("stdout.txt").c_str()), 0);
         },
         "it has another name as well \\(a hard link\\), so it may be another file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        // lstat does not follow links, so comparing inode, mode and size before and after shows
        // the thing at stdout.txt was neither replaced nor truncated.
        struct stat before {};
        ASSERT_EQ(lstat(dir.file("stdout.txt").c_str(), &before), 0);
        // The expected text is a regular expression: parentheses and dots are escaped, and .*
        // matches the temporary folder's path.
        const std::string said = "KORVAX_LOGSTDOUT is set, but .*/stdout.txt cannot be written \\(" + std::string(c.why) +
                                 "\\): standard output and standard error are left as they are\\. To have them in "
                                 "stdout.txt, move or remove .*/stdout.txt\\.\n";
        EXPECT_EXIT(
            {
                alarm(20);   // a start held by the pipe ends by the alarm, not by the test's time limit
                if (chdir(dir.path().c_str())) _exit(2);
                setenv("KORVAX_LOGSTDOUT", "TRUE", 1);
                logStdoutToFile(nullptr);
                fprintf(stderr, "still here\n");
                _exit(0);
            },
            testing::ExitedWithCode(0), said + "still here\n");
        struct stat after {};
        ASSERT_EQ(lstat(dir.file("stdout.txt").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        // Only the hard-link case leaves a regular file at stdout.txt, and its other name work.txt
        // must still hold the user's text.
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(readFileText(dir.file("work.txt")), "the user's work\n");
        }
    }
}

namespace {

// Set per case just before sdlCheckVersion runs; fakeVersion hands it back as the linked version.
SDL_version fakeLinked;
void fakeVersion(SDL_version *v) { *v = fakeLinked; }

}  // namespace

TEST(Sdlayer, VersionCheckNeedsAtLeast205)
{
    SDL_version built;
    SDL_VERSION(&built);
    char builtText[32];
    snprintf(builtText, sizeof builtText, "%d.%d.%d", built.major, built.minor, built.patch);
    struct Case {
        SDL_version linked;
        int32_t     want;
        std::string out;
    };
    const Case cases[] = {
        {built, 0, "Initializing SDL " + std::string(builtText) + "\n"},
        {{2, 0, 5}, 0, "Initializing SDL 2.0.5 (built against SDL version " + std::string(builtText) + ")\n"},
        {{2, 0, 4}, -1,
         "Initializing SDL 2.0.4 (built against SDL version " + std::string(builtText) +
             ")\nYou need at least v2.0.5 of SDL to run this game\n"},
    };
    // sdlSetVersionQuery returns the query it replaces, so the real one can be put back once the
    // loop ends and later tests see the true version.
    SdlVersionQuery prev = sdlSetVersionQuery(fakeVersion);
    for (const Case &c : cases) {
        LogCapture cap;
        fakeLinked = c.linked;
        EXPECT_EQ(sdlCheckVersion(), c.want);
        EXPECT_EQ(logged, c.out);
    }
    sdlSetVersionQuery(prev);
}

// initsystem runs once per process, so each case runs in a fresh one.
class InitsystemDeathTest : public testing::Test {
protected:
    // The threadsafe style runs each child as a fresh run of the test binary instead of a fork, so
    // initsystem's run-once state is new each time; TearDown returns to fast for other tests.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(InitsystemDeathTest, StartsHeadlessWithTheDummyDriver)
{
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            logSetOutput(logToStderr);
            windowTitle[0] = '\0';
            int32_t r = initsystem();
            bool ok = r == 0 && !nonInteractive && SDL_WasInit(SDL_INIT_VIDEO) &&
                      !SDL_IsTextInputActive() && !strcmp(windowTitle, "Zelko Engine");
            exit(ok ? 0 : 3);
        },
        testing::ExitedWithCode(0), "Initializing SDL [0-9.]+\n(.|\n)*Using \"dummy\" video driver\n");
}

TEST_F(InitsystemDeathTest, GoesNonInteractiveWhenVideoCannotStart)
{
    // An unknown driver does not make initsystem fail: it returns 0 and sets nonInteractive, and
    // the trailing $ requires the notice to be the last output.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            logSetOutput(logToStderr);
            int32_t r = initsystem();
            exit(r == 0 && nonInteractive ? 0 : 3);
        },
        testing::ExitedWithCode(0),
        "SDL initialization failed! \\([^\n]*\\)\nNon-interactive mode enabled.  This is probably not what you "
        "want.\n$");
}

TEST_F(InitsystemDeathTest, FailsWithTooOldSdl)
{
    // A lambda with no captures converts to the function pointer the setter takes; after the
    // failed check video must not have been started.
    EXPECT_EXIT(
        {
            sdlSetVersionQuery([](SDL_version *v) { *v = {2, 0, 4}; });
            logSetOutput(logToStderr);
            int32_t r = initsystem();
            exit(r == -1 && !SDL_WasInit(SDL_INIT_VIDEO) ? 0 : 3);
        },
        testing::ExitedWithCode(0), "You need at least v2.0.5 of SDL to run this game\n$");
}

TEST(Sdlayer, DriversThatDrawNowhereCountOnlyWhenAskedFor)
{
    struct Case {
        const char *driver, *requested;
        bool        shows;
    };
    // The cases show that an empty request counts as none, that the match ignores case
    // ("OFFSCREEN" draws nowhere), that a driver draws only when asked for by exactly its name,
    // and that a null driver never shows.
    const Case cases[] = {
        {"x11", nullptr, true},          {"wayland", "", true},           {"offscreen", nullptr, false},
        {"dummy", "", false},            {"OFFSCREEN", nullptr, false},   {"offscreen", "offscreen", true},
        {"dummy", "dummy", true},        {nullptr, nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sdlVideoDriverShows(c.driver, c.requested), c.shows)
            << (c.driver ? c.driver : "(none)") << " asked " << (c.requested ? c.requested : "(none)");
}
