// program_menu_test.cpp: the program on synthetic data under a virtual X display, driven by
// synthetic key presses: it starts into the main menu, a new game named in the first slot
// starts (the slot file gets its name and the level-1 record), and quitting from the menu
// ends the program with status 0. The screens are kept in the build folder for a look.
// Skipped where the virtual display, its screen grabber or the key sender is not installed;
// failed instead where CI is set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "artfile.h"
#include "containers.h"
#include "gamefiles.h"
#include "gamekit.h"
#include "shellrun.h"
#include "tempdir.h"

namespace {

// The program opens on its menu, starts a new game named in a slot and quits from the menu.
TEST(ProgramMenu, StartsIntoTheMenuPlaysANewGameAndQuits)
{
    for (const char *tool : {"xvfb-run", "import", "convert", "xdotool"})
        SKIP_WITHOUT(haveTool(tool), "no " << tool);
    TempDir dir;
    // The menu's pictures: the logo, the five entries, the arrow, the slot frame, the torches.
    auto files = startupGameFiles();
    ArtFileLayout menuArt;
    menuArt.firstTile = 3442;
    menuArt.tiles.resize(3515 - 3442 + 1);
    const auto put = [&](int32_t tile, int16_t w, int16_t h) { menuArt.tiles[size_t(tile - 3442)] = artTile(w, h, uint8_t(tile)); };
    put(3442, 120, 40);
    for (int32_t i = 0; i < 5; i++) put(3460 + i, 90, 16);
    put(3468, 12, 12);
    put(3469, 200, 20);
    for (int32_t i = 0; i < 4; i++) put(3512 + i, 16, 32);
    files.push_back({"tiles001.art", writeArtFile(menuArt)});
    dir.write("synthetic.grp", grpFile(files));
    writeGameLevel(dir, 1, gameArenaLevel());
    const std::string &folder = dir.path();
    const std::string  out    = DZ_TEST_OUTPUT_DIR;
    const std::string  home   = " HOME='" + folder + "/home' XDG_CONFIG_HOME='" + folder + "/config' XDG_STATE_HOME='" +
                             folder + "/state' XDG_DATA_HOME='" + folder + "/share' ";
    const std::string  slots  = folder + "/config/dozaduzor/savgamea.sav";
    // Keys are held for a while: the menu acts on a key it sees down in a frame, and on Enter
    // only once it is let go.
    const std::string script =
        "cd '" + folder + "'\n"
        "hold() { xdotool keydown \"$1\"; sleep 0.4; xdotool keyup \"$1\"; sleep 0.6; }\n"
        "shot() { import -window root \"$1\" 2>>import.log; }\n"
        "(env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions='" + folder + "/lsan.supp'" + home +
        " timeout -s KILL 90 '" DZ_PROGRAM
        "' -quick -g synthetic.grp > run.log 2>&1; echo $? > status) &\n"
        // The menu is up once the screen shows more than the cleared screen.
        "i=0\nwhile [ $i -lt 80 ]; do\n  sleep 0.5\n  shot '" + out + "/program_menu.png'\n"
        "  n=$(convert '" + out + "/program_menu.png' -format %k info: 2>/dev/null)\n"
        "  [ \"${n:-0}\" -gt 3 ] && break\n  i=$((i + 1))\ndone\n"
        "sleep 1\nxdotool mousemove 20 20\n"
        "hold Return\n"                       // new game: the new-game screen
        "shot '" + out + "/program_menu_slots.png'\n"
        "xdotool type --delay 150 ab\nsleep 0.5\nshot '" + out + "/program_menu_name.png'\nhold Return\n"
        // The game starts: the slot's record is written before level 1 begins.
        "i=0\nwhile [ $i -lt 60 ] && [ ! -s '" + slots + "' ]; do sleep 0.5; i=$((i + 1)); done\n"
        "sleep 2\nshot '" + out + "/program_menu_game.png'\n"
        // Escape opens the menu in the game (a screen between levels may take the first one),
        // Q selects quit and Enter picks it.
        "i=0\nwhile [ ! -s status ] && [ $i -lt 8 ]; do\n"
        "  hold Escape\n  hold q\n  hold Return\n  sleep 1\n  i=$((i + 1))\ndone\n";
    // The display's libraries keep a few allocations to the end of the program.
    dir.write("lsan.supp", std::string("leak:libdbus-1.so\nleak:libX11.so\n"));
    dir.write("menu.sh", script);
    runCommand("xvfb-run -a -s '-screen 0 800x600x24' sh '" + folder + "/menu.sh' 2>&1");
    const std::string log = runCommand("cat '" + folder + "/run.log'");
    runCommand("cp '" + folder + "/run.log' '" + out + "/program_menu.log'");
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    const std::string colours = runCommand("convert '" + out + "/program_menu.png' -format %k info: 2>&1");
    EXPECT_GT(atoi(colours.c_str()), 3) << colours << log;
    // The slot file: 641 bytes, "AB" in slot 0, its record at level 1 with the first weapon.
    const std::string f = readFileText(slots);
    ASSERT_EQ(f.size(), 641u) << log;
    EXPECT_EQ(f.substr(0, 3), std::string("AB\0", 3));
    EXPECT_EQ(uint8_t(f[125]), 1) << "level 1";
    EXPECT_EQ(uint8_t(f[640]), 15);
    EXPECT_EQ(runCommand("cat '" + folder + "/status'"), "0\n") << log;
}

}  // namespace
