// program_view_test.cpp: the program on synthetic data under a virtual X display: it loads
// level 1 and draws the view of the start position; a picture of the screen is not blank.
// Skipped where the virtual display or its screen grabber is not installed;
// failed instead where CI is set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "containers.h"
#include "gamefiles.h"
#include "gamekit.h"
#include "shellrun.h"
#include "tempdir.h"

namespace {

TEST(ProgramView, ShowsTheStartPositionOfLevelOne)
{
    SKIP_WITHOUT(haveTool("xvfb-run") && haveTool("import") && haveTool("convert"), "no virtual X display");
    TempDir dir;
    dir.write("synthetic.grp", grpFile(startupGameFiles()));
    writeGameLevel(dir, 1, gameArenaLevel());
    dir.write("dozaduzor_autoexec.cfg", std::string("echo started\n"));
    // The display's libraries keep a few allocations to the end of the program.
    dir.write("lsan.supp", std::string("leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb\n"));
    const std::string &folder = dir.path();
    const std::string  home   = " HOME='" + folder + "/home' XDG_CONFIG_HOME='" + folder + "/config' XDG_STATE_HOME='" +
                             folder + "/state' XDG_DATA_HOME='" + folder + "/share' ";
    // The program runs the level until it is stopped. timeout runs in the foreground so that
    // it hands the program the one signal it is sent (otherwise it also signals its whole
    // group, and the second signal rightly ends the program at once, without its quit).
    // Screens are taken until one shows more than the cleared screen (a loaded machine may
    // take minutes to get there, so the wait goes by the clock, not by a count of screens),
    // then the program is asked to end as a closed window would.
    dir.write("view.sh", "cd '" + folder + "'\n(env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions='" +
                             folder + "/lsan.supp'" + home +
                             " timeout --foreground -s KILL 240 '" DZ_PROGRAM "' -g synthetic.grp > run.log 2>&1 & echo $! > pid)\n" +
                             "end=$(($(date +%s) + 200))\nwhile [ $(date +%s) -lt $end ]; do\n  sleep 0.5\n  import -window root shot.png 2>>import.log\n" +
                             "  n=$(convert shot.png -format %k info: 2>/dev/null)\n" +
                             "  [ \"${n:-0}\" -gt 3 ] && break\ndone\n" +
                             "kill -TERM $(cat pid)\ni=0\n" +
                             "while kill -0 $(cat pid) 2>/dev/null && [ $i -lt 250 ]; do sleep 0.1; i=$((i + 1)); done\n" +
                             "kill -KILL $(cat pid) 2>/dev/null\n");
    runCommand("xvfb-run -a -s '-screen 0 800x600x24' sh '" + folder + "/view.sh' 2>&1");
    const std::string log = runCommand("cat '" + folder + "/run.log'");
    ASSERT_NE(log.find("started"), std::string::npos) << log;
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    // The signal ended it by its own quit, which writes the settings (a loaded machine may still
    // be starting when it comes, so the quit is given time to arrive).
    EXPECT_NE(log.find("Wrote " + folder + "/config/dozaduzor/dozaduzor.cfg\n"), std::string::npos) << log;
    // Distinct colours on the screen: a blank screen has one, the view of a room many.
    const std::string colours = runCommand("convert '" + folder + "/shot.png' -format %k info: 2>&1");
    EXPECT_GT(atoi(colours.c_str()), 3) << colours << "\n" << runCommand("cat '" + folder + "/import.log'") << log;
}

}  // namespace
