// startup_test.cpp: the video-mode fall-back walk against a stub that accepts chosen modes,
// and the fatal endings with their exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "msgbox.h"
#include "startup.h"

namespace {

// One call the stub received. Equality compares all four fields, so EXPECT_EQ can compare whole
// vectors of attempts.
struct Attempt {
    int32_t fullscreen, width, height, bpp;
    bool    operator==(const Attempt &o) const
    {
        return fullscreen == o.fullscreen && width == o.width && height == o.height && bpp == o.bpp;
    }
};

// Every call made to stubSetMode, in order. It is cleared before each run so a case sees only its
// own calls.
std::vector<Attempt> attempts;
// Modes for which the stub reports success; any other mode fails.
std::vector<Attempt> accepted;

// Stands in for the real mode setter. It records the call first, so failed calls are counted too.
// It answers 0 only on an exact match with an accepted mode, else -1.
int32_t stubSetMode(int32_t fs, int32_t w, int32_t h, int32_t bpp)
{
    attempts.push_back({fs, w, h, bpp});
    for (const Attempt &a : accepted)
        if (a == Attempt{fs, w, h, bpp}) return 0;
    return -1;
}

// GoogleTest calls this to print an Attempt in failure messages, as fullscreen:WxHxbpp.
void PrintTo(const Attempt &a, std::ostream *os) { *os << a.fullscreen << ":" << a.width << "x" << a.height << "x" << a.bpp; }

TEST(Startup, VideoModeFallbackWalk)
{
    // The mode list the walk steps through, smallest to largest; each case passes how many of
    // these entries the walk may see.
    const VideoMode kModes[] = {{320, 200, 8, 0}, {640, 480, 8, 0}, {800, 600, 8, 0}, {1024, 768, 8, 0}};
    struct Desktop {
        int32_t width, height;
    };
    // One walk: the configured settings going in, the desktop size, the modes the stub accepts,
    // then the expected return, the settings written back and every attempt in order.
    struct Case {
        const char          *name;
        VideoSettings        cfg;
        int32_t              count;
        Desktop              desktop;
        std::vector<Attempt> accept;
        int32_t              result;
        VideoSettings        want;
        std::vector<Attempt> tried;
    };
    const Desktop kDesk = {1024, 768};
    // Each expected attempt list is traced by hand. For "walk from the configured size", 640x480
    // fullscreen fails, the same size windowed fails, then 800x600 and 1024x768 windowed follow,
    // and the last is accepted. So cfg ends as {0, 1024, 768, 8}.
    const Case    kCases[] = {
        {"configured mode works", {1, 800, 600, 8}, 4, kDesk, {{1, 800, 600, 8}}, 0, {1, 800, 600, 8}, {{1, 800, 600, 8}}},
        // What the walk set is a window, and kept so.
        {"walk from the configured size", {1, 640, 480, 8}, 4, kDesk, {{0, 1024, 768, 8}}, 0, {0, 1024, 768, 8},
         {{1, 640, 480, 8}, {0, 640, 480, 8}, {0, 800, 600, 8}, {0, 1024, 768, 8}}},
        {"size not listed walks the whole list", {0, 999, 999, 8}, 4, kDesk, {{0, 320, 200, 8}}, 0, {0, 320, 200, 8},
         {{0, 999, 999, 8}, {0, 320, 200, 8}}},
        {"deeper depth, then 8 bits", {0, 800, 600, 32}, 4, kDesk, {{0, 800, 600, 8}}, 0, {0, 800, 600, 8},
         {{0, 800, 600, 32}, {0, 800, 600, 32}, {0, 1024, 768, 32}, {0, 800, 600, 8}}},
        // The configured window fits the desktop and was the first attempt: not tried again.
        {"nothing works", {0, 800, 600, 8}, 4, kDesk, {}, -1, {0, 800, 600, 8},
         {{0, 800, 600, 8}, {0, 800, 600, 8}, {0, 1024, 768, 8}}},
        {"empty list, and no window either", {1, 640, 480, 8}, 0, kDesk, {}, -1, {1, 640, 480, 8},
         {{1, 640, 480, 8}, {0, 640, 480, 8}}},
        // The last way out: a window that fits the desktop, stored as windowed.
        {"portrait desktop: no listed mode, a window of its size", {1, 600, 800, 8}, 0, {600, 800}, {{0, 600, 800, 8}},
         0, {0, 600, 800, 8}, {{1, 600, 800, 8}, {0, 600, 800, 8}}},
        {"no listed mode works: the configured size cut to the desktop", {1, 1920, 1080, 8}, 4, {1280, 1024},
         {{0, 1280, 1024, 8}}, 0, {0, 1280, 1024, 8},
         {{1, 1920, 1080, 8}, {0, 320, 200, 8}, {0, 640, 480, 8}, {0, 800, 600, 8}, {0, 1024, 768, 8}, {0, 1280, 1024, 8}}},
        {"a window smaller than the desktop keeps its size", {1, 480, 640, 8}, 0, {768, 1366}, {{0, 480, 640, 8}}, 0,
         {0, 480, 640, 8}, {{1, 480, 640, 8}, {0, 480, 640, 8}}},
        {"desktop size unknown: the configured size as a window", {1, 600, 800, 8}, 0, {0, 0}, {{0, 600, 800, 8}}, 0,
         {0, 600, 800, 8}, {{1, 600, 800, 8}, {0, 600, 800, 8}}},
        {"deeper depth: the window at that depth, then at 8 bits", {1, 600, 800, 32}, 0, {600, 800}, {{0, 600, 800, 8}},
         0, {0, 600, 800, 8}, {{1, 600, 800, 32}, {0, 600, 800, 32}, {0, 600, 800, 8}}},
    };
    for (const Case &c : kCases) {
        // Names the case in every failure raised inside this iteration.
        SCOPED_TRACE(c.name);
        attempts.clear();
        accepted = c.accept;
        // A copy, because SetModeWithFallback writes the chosen mode back through the pointer, and
        // the expected result is checked on this copy.
        VideoSettings cfg = c.cfg;
        // Collects the log text written while the lambda runs, so the failure messages can be
        // counted.
        std::string   log = captureLogText([&] {
            EXPECT_EQ(SetModeWithFallback(&cfg, kModes, c.count, c.desktop.width, c.desktop.height, stubSetMode), c.result);
        });
        EXPECT_EQ(attempts, c.tried);
        EXPECT_EQ(cfg.fullscreen, c.want.fullscreen);
        EXPECT_EQ(cfg.width, c.want.width);
        EXPECT_EQ(cfg.height, c.want.height);
        EXPECT_EQ(cfg.bpp, c.want.bpp);
        // Each failed attempt logs one "Trying next mode..." line. On success the last attempt did
        // not fail. For example, 4 attempts ending in success give 3 lines, and 3 attempts with
        // nothing working give 3.
        size_t failures = 0;
        // Searching again from p + 1 moves past the match just counted, so each line counts once.
        for (size_t p = log.find("Trying next mode...\n"); p != std::string::npos; p = log.find("Trying next mode...\n", p + 1))
            failures++;
        EXPECT_EQ(failures, c.tried.size() - (c.result == 0 ? 1 : 0)) << log;
    }
    // A separate run where every mode fails, to check the wording for a fullscreen and a windowed
    // failure.
    attempts.clear();
    accepted = {};
    VideoSettings cfg = {1, 640, 480, 8};
    const std::string log = captureLogText([&] { SetModeWithFallback(&cfg, kModes, 4, 1024, 768, stubSetMode); });
    EXPECT_NE(log.find("Failure setting video mode 640x480x8 fullscreen! Trying next mode...\n"), std::string::npos);
    EXPECT_NE(log.find("Failure setting video mode 1024x768x8 windowed! Trying next mode...\n"), std::string::npos);
}

// Packs the variadic arguments into a va_list for FormatErrorMessage, with an out buffer of size
// bytes. The result is read up to the first NUL, so the formatter must terminate within size.
std::string formatted(int32_t size, const char *format, ...)
{
    std::vector<char> out(static_cast<size_t>(size));
    va_list           args;
    va_start(args, format);
    FormatErrorMessage(out.data(), size, format, args);
    va_end(args);
    return out.data();
}

TEST(Startup, ErrorMessagesAreBounded)
{
    EXPECT_EQ(formatted(64, "Failed loading %s.", "art"), "Failed loading art.");
    // 300 characters into 16 bytes: 12 x's and "..." make 15 characters, plus the terminating NUL.
    const std::string longer = formatted(16, "%s", std::string(300, 'x').c_str());
    EXPECT_EQ(longer, std::string(12, 'x') + "...");
}

TEST(StartupDeathTest, FatalEndingsHaveTheirStatus)
{
    // The "threadsafe" style re-runs the test binary in the child instead of forking the running
    // process as it is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An empty pattern matches any standard error, so these lines check only the exit status, also
    // for a blank message and one far over any buffer.
    EXPECT_EXIT(ExitWithError("Failed loading art."), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "");
    EXPECT_EXIT(ExitWithError(" "), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "");
    EXPECT_EXIT(ExitWithError("%s", std::string(5000, 'y').c_str()), testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "");
    // The heading must come first, with the data folder on a later line.
    EXPECT_EXIT(ExitNoGameData("/home/x/.local/share/dozaduzor"), testing::ExitedWithCode(EXIT_STATUS_NO_DATA),
                "No game data was found.*\n.*/home/x/.local/share/dozaduzor");
}

// Files found but not usable: the message names each with its reason, a few at most (the
// rest counted and left to the log), and then where data goes.
TEST(Startup, UnusableDataIsNamedFileByFile)
{
    struct Case {
        size_t                   problems;
        std::vector<std::string> listed;   // the lines between the heading and the advice
    };
    // Builds the i-th problem line, so every case uses the same text and the expected lines can be
    // written out.
    auto problem = [](size_t i) { return "f" + std::to_string(i) + ".grp: not a group file"; };
    // Six problems are listed in full. Nine show the first five plus a line counting the other
    // four (9 - 5).
    const Case kCases[] = {
        {0, {}},
        {1, {"  f0.grp: not a group file"}},
        {6, {"  f0.grp: not a group file", "  f1.grp: not a group file", "  f2.grp: not a group file",
             "  f3.grp: not a group file", "  f4.grp: not a group file", "  f5.grp: not a group file"}},
        {9, {"  f0.grp: not a group file", "  f1.grp: not a group file", "  f2.grp: not a group file",
             "  f3.grp: not a group file", "  f4.grp: not a group file", "  and 4 more (see the log)"}},
    };
    for (const Case &c : kCases) {
        std::vector<std::string> problems;
        for (size_t i = 0; i < c.problems; i++) problems.push_back(problem(i));
        const std::string text = NoGameDataMessage("/data/here", problems);
        std::vector<std::string> lines;
        // Splits the message at each newline. A final newline ends the loop with p equal to the
        // size, so it adds no empty line.
        for (size_t p = 0, e; p < text.size(); p = e + 1) {
            e = text.find('\n', p);
            lines.push_back(text.substr(p, e - p));
        }
        // Checked first so the fixed indexes below stay inside the line list.
        ASSERT_GE(lines.size(), 3u) << text;
        EXPECT_EQ(lines[0], c.problems ? "No usable game data was found. These files could not be used:"
                                       : "No game data was found.")
            << text;
        // The lines between the heading and the blank line, as many as the case expects.
        const std::vector<std::string> listed(lines.begin() + 1, lines.begin() + 1 + ptrdiff_t(c.listed.size()));
        EXPECT_EQ(listed, c.listed) << text;
        EXPECT_EQ(lines[1 + c.listed.size()], "") << text;
        EXPECT_EQ(lines[2 + c.listed.size()], "Put the game's group files (*.grp, *.dat or *.ssi) in") << text;
        EXPECT_EQ(lines[3 + c.listed.size()], "  /data/here") << text;
        // A first look without the game's data: the synthetic episode of the source folder.
        EXPECT_NE(text.find("\n  scripts/run.sh --synthetic\n"), std::string::npos) << text;
    }
}

// Data that could not be opened because the open files ran out is not missing: the message
// says what ran out and what helps, not where to put the data.
TEST(Startup, DataNotOpenedForWantOfDescriptorsIsNotSaidToBeMissing)
{
    // Only the second problem names running out of open files; the first is an ordinary bad file.
    const std::string text = NoGameDataMessage("/data/here", {"x.grp: not a group file", "STUFF.DAT: the open files ran out"});
    EXPECT_NE(text.find("  STUFF.DAT: the open files ran out\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ran out of open files"), std::string::npos) << text;
    EXPECT_NE(text.find("(ulimit -n)"), std::string::npos) << text;
    // When descriptors ran out, the message leaves out both the advice on where to put the data
    // and the folder itself.
    EXPECT_EQ(text.find("Put the game's group files"), std::string::npos) << text;
    EXPECT_EQ(text.find("/data/here"), std::string::npos) << text;
}

// Display probes for the message-box backend: one reports a display, the other none.
int32_t withDisplay(void) { return 1; }
int32_t withoutDisplay(void) { return 0; }
// Prints the box's title and message to standard error, so EXPECT_EXIT can match what the box
// would show. It answers button 0 as if pressed.
int     boxToStderr(const SDL_MessageBoxData *data, int *button)
{
    fprintf(stderr, "BOX[%s]\n%s", data->title, data->message);
    *button = 0;
    return 0;
}

// Start-up's fatal messages: in a box where there is a display (there is no window yet),
// else on standard error.
TEST(StartupDeathTest, FatalStartupMessagesReachTheUser)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> problems = {"STUFF.DAT: damaged: its directory does not fit the file"};
    // With a display the message goes through the box backend. The pattern expects "BOX[" and a
    // title starting with DOZaduzor, then the heading and the indented problem line.
    EXPECT_EXIT(
        {
            msgboxSetBackend({withDisplay, boxToStderr});
            ExitNoGameData("/data/here", problems);
        },
        testing::ExitedWithCode(EXIT_STATUS_NO_DATA),
        "BOX\\[DOZaduzor [^]]*\\]\nNo usable game data.*\n  STUFF.DAT: damaged: its directory does not fit the file\n");
    // Without a display the same message goes to standard error, prefixed by the title and a
    // colon.
    EXPECT_EXIT(
        {
            msgboxSetBackend({withoutDisplay, boxToStderr});
            ExitNoGameData("/data/here", problems);
        },
        testing::ExitedWithCode(EXIT_STATUS_NO_DATA), "DOZaduzor [^:]*: No usable game data.*\n  STUFF.DAT: damaged");
    // A start-up error other than missing data exits with EXIT_STATUS_FATAL and still reaches
    // standard error without a display.
    EXPECT_EXIT(
        {
            msgboxSetBackend({withoutDisplay, boxToStderr});
            ExitOnStartupError("Could not open a window: no display is available.\n");
        },
        testing::ExitedWithCode(EXIT_STATUS_FATAL), "Could not open a window: no display is available");
}

}   // namespace
