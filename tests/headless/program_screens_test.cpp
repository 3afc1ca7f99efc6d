// program_screens_test.cpp: the built program on the synthetic episode under a virtual X
// display, driven by synthetic key presses, the way a player uses it. The first start opens
// on the menu, a new game is named in the first slot, the level, the overhead map and the
// travel map are shown, the console changes the level (the slot is rewritten with it) and
// the menu quits: status 0, settings and log written. (The program's playback of a recorded
// demo is program_run_test.cpp's.) The second start loads the slot, continues on its level, goes on to a
// level that opens with a cinema, and quits. Every screen taken is checked to be a real
// picture in the episode's colours and kept in the build folder for a look.
// Skipped where the virtual display, its screen grabber or the key sender is not installed;
// failed instead where CI is set.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>

#include "episode_picture.h"
#include "headless_episode.h"
#include "headless_fixture.h"
#include "shellrun.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

bool contains(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// The picture's pixels as 8-bit RGB, through ImageMagick's converter.
std::vector<uint8_t> readPixels(const std::string &png)
{
    const std::string raw = png + ".rgb";
    runCommand("convert '" + png + "' -depth 8 -resize " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
               "! rgb:'" + raw + "' 2>&1");
    const std::string bytes = readFileText(raw);
    std::remove(raw.c_str());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A screen is a real picture: many colours, none covering most of it, and (for screens in
// the game's own palette) nearly every pixel one of the episode's colours.
void expectPicture(const std::string &png, const char *what, bool gamePalette, int32_t minColours, double maxShare = 0.8)
{
    SCOPED_TRACE(std::string(what) + ": " + png);
    printf("screen %s: %s\n", what, png.c_str());
    const std::vector<uint8_t> px = readPixels(png);
    ASSERT_EQ(px.size(), size_t(kWidth * kHeight * 3)) << "no picture";
    std::map<uint32_t, size_t> counts;
    for (size_t i = 0; i < px.size(); i += 3) counts[uint32_t(px[i]) << 16 | uint32_t(px[i + 1]) << 8 | px[i + 2]]++;
    size_t most = 0;
    for (const auto &[colour, n] : counts) most = std::max(most, n);
    const size_t total = size_t(kWidth * kHeight);
    EXPECT_GE(int32_t(counts.size()), minColours) << "too few colours";
    EXPECT_LT(double(most), double(total) * maxShare) << "one colour covers most of the screen";
    if (!gamePalette) return;
    uint8_t rgb[256][3];
    episodeColours(rgb);
    std::set<uint32_t> palette;
    for (const auto &c : rgb)
        palette.insert(uint32_t((c[0] >> 2) << 2) << 16 | uint32_t((c[1] >> 2) << 2) << 8 | uint32_t((c[2] >> 2) << 2));
    size_t inPalette = 0;
    for (const auto &[colour, n] : counts)
        if (palette.count(colour)) inPalette += n;
    EXPECT_GT(inPalette, total * 9 / 10) << "pixels outside the episode's palette";
}

std::string quoted(const std::string &s) { return "'" + s + "'"; }

// The shell lines that start the program in the background with the run's environment.
std::string startLine(const std::string &folder, const std::string &args, const std::string &name)
{
    std::string env;
    for (const std::string &e : headless::runEnvironment(folder, true))
        if (e.rfind("SDL_VIDEODRIVER=", 0) != 0) env += " " + quoted(e);
    return "(env -u SDL_VIDEODRIVER" + env + " LSAN_OPTIONS=suppressions=" + quoted(folder + "/lsan.supp") +
           " timeout -s KILL 280 " + quoted(DZ_PROGRAM) + " " + args + " > " + name + ".log 2>&1; echo $? > " + name +
           ".status) &\n";
}

TEST(ProgramScreens, PlaysSavesLoadsAndShowsItsScreensUnderX)
{
    for (const char *tool : {"xvfb-run", "import", "convert", "xdotool"})
        SKIP_WITHOUT(haveTool(tool), "no " << tool);
    TempDir           root;
    const std::string episode = headless::writeTestEpisode(root.path() + "/episode");
    const std::string folder = root.path() + "/run";
    // The display's libraries keep a few allocations to the end of the program.
    root.write("run/lsan.supp", std::string("leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb\n"));
    headless::writeScreenSettings(folder, kWidth, kHeight);
    const std::string out   = DZ_TEST_OUTPUT_DIR;
    const std::string log   = folder + "/state/dozaduzor/dozaduzor.log";
    const std::string slots = headless::profileFolder(folder) + "/savgamea.sav";
    const std::string script =
        "cd " + quoted(folder) + "\n" +
        "hold() { xdotool keydown \"$1\"; sleep 0.3; xdotool keyup \"$1\"; sleep 0.5; }\n"
        "shot() { import -window root \"$1\" 2>>import.log; }\n"
        // waits for the n-th line of the log holding a text (by the clock: a loaded machine is slow)
        "waitlog() { end=$(($(date +%s) + 120)); while [ $(date +%s) -lt $end ] && [ \"$(grep -c \"$1\" " + quoted(log) + " 2>/dev/null)\" -lt \"$2\" ]; do sleep 0.25; done; }\n"
        // takes screens until one has at least n colours: the window is up and drawn (the menu
        // is drawn some time after the scripts run, later still on a loaded machine; the last screen
        // is taken once its fade has ended)
        "shotuntil() { end=$(($(date +%s) + 120)); while :; do xdotool mousemove \"$3\" \"$3\"; shot \"$1\"; "
        "n=$(convert \"$1\" -format %k info: 2>/dev/null); [ \"${n:-0}\" -ge \"$2\" ] && break; "
        "[ $(date +%s) -ge $end ] && break; sleep 0.5; done; sleep 2; shot \"$1\"; }\n"
        "level() { od -An -tu1 -j125 -N1 " + quoted(slots) + " 2>/dev/null | tr -d ' '; }\n"
        "waitslot() { end=$(($(date +%s) + 120)); while [ $(date +%s) -lt $end ] && [ \"$(level)\" != \"$1\" ]; do sleep 0.25; done; }\n"
        "console() { xdotool key grave; sleep 0.5; xdotool type --delay 60 \"$1\"; xdotool key Return; sleep 0.3; xdotool key grave; sleep 0.3; }\n"
        // Enter until the n-th log line holding a text (the travel map waits for a key; by the
        // clock: a loaded machine loads the level after more presses)
        "enteruntil() { end=$(($(date +%s) + 120)); while [ $(date +%s) -lt $end ] && [ \"$(grep -c \"$1\" " + quoted(log) + " 2>/dev/null)\" -lt \"$2\" ]; do hold Return; done; }\n"
        // Escape opens the menu in a game (a short press: held, it repeats and closes it again);
        // the menu acts on q only while it is down, and on Enter once it is let go.
        // Tried again by the clock until the program has ended.
        "quit() { end=$(($(date +%s) + 120)); while [ ! -s \"$1\" ] && [ $(date +%s) -lt $end ]; do xdotool key Escape; sleep 0.8; hold q; hold Return; sleep 1.5; done; }\n" +
        // First start: the menu; keys go to the window under the pointer (no window manager).
        startLine(folder, "-quick -j " + quoted(episode), "first") +
        "waitlog 'Executing' 1\nshotuntil " + quoted(out + "/headless_menu.png") + " 16 30\nsleep 0.5\n"
        // New game, named AB in the first slot.
        "hold Return\nxdotool type --delay 150 ab\nsleep 0.5\nhold Return\nwaitslot 1\n"
        "enteruntil 'music track 11' 1\nsleep 2\nshot " + quoted(out + "/headless_level.png") + "\n"
        // The map key cycles: lines over the view, the overhead map, the view again.
        "xdotool key Tab\nsleep 0.5\nxdotool key Tab\nsleep 1\nshot " + quoted(out + "/headless_map.png") + "\nxdotool key Tab\nsleep 0.5\n"
        // The console moves the game on: the slot is rewritten, the travel map comes up.
        "console 'changelevel 2'\nwaitslot 2\nsleep 2\nshot " + quoted(out + "/headless_travel.png") + "\n"
        "enteruntil 'music track 12' 1\n"
        "sleep 1\nquit first.status\n"
        // Second start: the slot is loaded and the game goes on on its level.
        "cp " + quoted(log) + " first-state.log\n" +
        startLine(folder, "-quick -j " + quoted(episode), "second") +
        "waitlog 'Executing' 1\nshotuntil second-menu.png 16 20\nsleep 0.5\nhold l\nhold Return\nsleep 1\nhold Return\n"
        "enteruntil 'music track 12' 1\nsleep 2\nshot " + quoted(out + "/headless_loaded.png") + "\n"
        // Level 5 opens with a cinema (an episode without a level 5 then fails to load it).
        "console 'changelevel 5'\nsleep 2.5\nshot " + quoted(out + "/headless_cinema.png") + "\n"
        "enteruntil 'Level 5 could not be loaded\\|music track 15' 1\n"
        "sleep 1\nhold Return\nsleep 2\nquit second.status\n";
    root.write("run/screens.sh", script);
    runCommand("xvfb-run -a -s '-screen 0 " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24' sh " +
               quoted(folder + "/screens.sh") + " > " + quoted(folder + "/xvfb.log") + " 2>&1");
    const std::string first = readFileText(folder + "/first.log"), second = readFileText(folder + "/second.log");
    const std::string firstState = readFileText(folder + "/first-state.log"), secondState = readFileText(log);
    for (const std::string *run : {&first, &second}) {
        EXPECT_FALSE(contains(*run, "Sanitizer")) << *run;
        EXPECT_FALSE(contains(*run, "runtime error")) << *run;
    }

    // First start: the new game's level 1, then level 2; the menu's quit wrote the settings.
    EXPECT_EQ(readFileText(folder + "/first.status"), "0\n") << first;
    EXPECT_EQ(countOf(firstState, "Error opening music track 11\n"), 1u) << firstState;
    EXPECT_EQ(countOf(firstState, "Error opening music track 12\n"), 1u) << firstState;
    EXPECT_LT(firstState.find("music track 11"), firstState.find("music track 12")) << firstState;
    const std::string profile = headless::profileFolder(folder);
    EXPECT_TRUE(contains(first, "Wrote " + profile + "/dozaduzor.cfg\nWrote " + profile + "/dozaduzor_cvars.cfg\n")) << first;

    // Second start: the slot's level 2 was played, then level 5 was asked for (and the slot
    // rewritten for it before its cinema).
    EXPECT_EQ(readFileText(folder + "/second.status"), "0\n") << second;
    EXPECT_TRUE(contains(secondState, "Error opening music track 12\n")) << secondState;
    EXPECT_FALSE(contains(secondState, "Error opening music track 11\n")) << "the load started level 1\n" << secondState;
    if (episodeLevels().size() < 5) EXPECT_TRUE(contains(secondState, "Level 5 could not be loaded.\n")) << secondState;
    else EXPECT_TRUE(contains(secondState, "Error opening music track 15\n")) << secondState;
    EXPECT_TRUE(contains(secondState, "Error opening music track 04\n")) << "no cinema music\n" << secondState;
    EXPECT_TRUE(contains(second, "Wrote " + profile + "/dozaduzor.cfg\n")) << second;
    EXPECT_TRUE(contains(readFileText(headless::profileFolder(folder) + "/dozaduzor.cfg"), "[Controls]"));

    const std::string slot = readFileText(slots);
    ASSERT_EQ(slot.size(), 641u) << first << second;
    EXPECT_EQ(slot.substr(0, 3), std::string("AB\0", 3));
    EXPECT_EQ(uint8_t(slot[125]), 5) << "the slot holds the last level reached";

    expectPicture(out + "/headless_menu.png", "menu", true, 16, 0.9);   // drawn over black
    expectPicture(out + "/headless_level.png", "level 1 with creatures and the status bar", true, 16);
    expectPicture(out + "/headless_map.png", "overhead map", true, 4);
    expectPicture(out + "/headless_travel.png", "travel map", true, 6, 0.97);
    expectPicture(out + "/headless_loaded.png", "the loaded game", true, 16);
    expectPicture(out + "/headless_cinema.png", "cinema", false, 8, 0.95);
}

}  // namespace
