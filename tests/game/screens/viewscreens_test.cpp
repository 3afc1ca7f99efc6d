// viewscreens_test.cpp: the whole program on a synthetic level under a virtual X display:
// pictures of the screen taken while it runs show the view of the level, and, with the
// overhead map switched on, the walls of the room the player stands in as a square outline
// of the size the map's zoom gives. The pictures are written to the build folder.
// Skipped where the virtual display or its screen grabber is not installed;
// failed instead where CI is set.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app.h"
#include "gameclock.h"
#include "gamefiles.h"
#include "gamekit.h"
#include "gameglobals.h"
#include "input.h"
#include "levelload.h"
#include "mainloop.h"
#include "mapview.h"
#include "player.h"
#include "render_screen.h"
#include "sdlayer.h"
#include "shellrun.h"
#include "tempdir.h"
#include "world.h"

namespace {

const char *const kChildVariable = "DZ_VIEW_SCREENS_CHILD";
const std::string kOutput        = DZ_TEST_OUTPUT_DIR;
const std::string kViewShot = kOutput + "/viewscreens_view.png", kMapShot = kOutput + "/viewscreens_map.png";

// --- the child: the program itself, driven from its event pump -----------------------------------

int32_t step, stepFrame;

void grab(const std::string &path)
{
    const int r = system(("import -window root '" + path + "' 2>/dev/null").c_str());
    fprintf(stderr, "grabbed %s: %d\n", path.c_str(), r);
}

// Once the level runs with its player: the view is taken, the map switched on and taken, and
// the window closed.
int driveProgram(SDL_Event *ev)
{
    if (bInGameTic || sectorCount <= 0) return 0;
    const int32_t frames = renderFrameCount;
    switch (step) {
    case 0:
        // The game flow places the player when the level starts; the view is taken a few
        // frames after that.
        if (nLocalPlayerNum < 0 || PlayerList[nLocalPlayerNum].sprite < 0) return 0;
        step = 1, stepFrame = frames;
        return 0;
    case 1:
        if (frames < stepFrame + 4) return 0;
        grab(kViewShot);
        nMapMode = 1;
        step = 2, stepFrame = frames;
        return 0;
    case 2:
        if (frames < stepFrame + 4) return 0;
        grab(kMapShot);
        step = 3;
        memset(ev, 0, sizeof *ev);
        ev->type = SDL_QUIT;
        return 1;
    default: return 0;
    }
}

[[noreturn]] void runChild(void)
{
    static TempDir dir;
    for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
        setenv(v, (dir.path() + "/" + v).c_str(), 1);
    for (const ContainerMember &f : startupGameFiles()) dir.write(f.name, f.data);
    writeGameLevel(dir, 1, gameArenaLevel());
    if (chdir(dir.path().c_str()) != 0) _exit(5);
    InputSystem system = inputSystem;
    system.pollEvent = driveProgram;
    inputSetSystem(&system);
    sdlSetHints();
    sdlInitKeyTable();
    static char name[] = "dozaduzor", level[] = "-1";
    char *args[] = {name, level, nullptr};
    app_main(2, args);
    _exit(4);
}

// --- the parent: the pictures --------------------------------------------------------------------

struct Picture {
    int32_t              width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int32_t x, int32_t y) const
    {
        const uint8_t *p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

Picture readPicture(const std::string &path)
{
    Picture pic;
    const std::string size = runCommand("identify -format '%w %h' '" + path + "' 2>/dev/null");
    if (sscanf(size.c_str(), "%d %d", &pic.width, &pic.height) != 2) return {};
    const std::string raw = runCommand("convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
    if (raw.size() != size_t(pic.width) * size_t(pic.height) * 3) return {};
    pic.rgb.assign(raw.begin(), raw.end());
    return pic;
}

TEST(ViewScreens, TheViewAndTheMapOfASyntheticLevel)
{
    if (getenv(kChildVariable)) runChild();
    SKIP_WITHOUT(haveTool("xvfb-run") && haveTool("import") && haveTool("convert") && haveTool("identify"),
                 "no virtual X display");
    remove(kViewShot.c_str());
    remove(kMapShot.c_str());
    // The X11 and D-Bus libraries under the window keep allocations the leak checker reports.
    TempDir suppressions;
    suppressions.write("lsan.supp", std::string("leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\n"));
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string log = runCommand(
        "xvfb-run -a -s '-screen 0 1280x1024x24' env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions='" +
        suppressions.path() + "/lsan.supp' " +
        std::string(kChildVariable) + "=1 timeout -s KILL 90 '" + self +
        "' --gtest_filter=ViewScreens.TheViewAndTheMapOfASyntheticLevel 2>&1");
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;

    const Picture view = readPicture(kViewShot), map = readPicture(kMapShot);
    ASSERT_GT(view.width, 0) << log;
    ASSERT_EQ(map.width, view.width) << log;
    ASSERT_EQ(map.height, view.height);
    // Not blank: the view of a textured room has many colours.
    std::vector<uint32_t> colours;
    for (int32_t y = 0; y < view.height; y += 2)
        for (int32_t x = 0; x < view.width; x += 2) colours.push_back(view.at(x, y));
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 3) << "a blank view";

    // The map's lines: the pixels that changed once the map was on. The arena (8192 square,
    // the player in its middle) at zoom 1000 is 8192 * 1000 / 16384 = 500 pixels across,
    // centred in the game's window.
    int32_t x0 = view.width, y0 = view.height, x1 = -1, y1 = -1, changed = 0;
    for (int32_t y = 0; y < view.height; y++)
        for (int32_t x = 0; x < view.width; x++)
            if (view.at(x, y) != map.at(x, y)) {
                changed++;
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    ASSERT_GT(changed, 0) << "the map shows nothing";
    EXPECT_NEAR(x1 - x0 + 1, 500, 3);
    EXPECT_NEAR(y1 - y0 + 1, 500, 3);
    // Every changed pixel lies on the outline (the four walls) but for the player's icon in
    // the middle.
    const int32_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    int32_t       onOutline = 0, inside = 0;
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++) {
            if (view.at(x, y) == map.at(x, y)) continue;
            if (x - x0 <= 2 || x1 - x <= 2 || y - y0 <= 2 || y1 - y <= 2) onOutline++;
            else if (std::abs(x - cx) > 40 || std::abs(y - cy) > 40) inside++;
        }
    EXPECT_EQ(inside, 0);
    EXPECT_GT(changed, 4 * 400) << "the walls are drawn along their length";
}

}  // namespace
