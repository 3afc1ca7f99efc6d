// config_fuzz.cpp: the game's configuration files. The first byte picks what the rest is:
// bit 0 clear, the configuration file, read with its mouse and controller keys and written
// back whole (with the bindings script) and read again; bit 0 set, a bindings script run
// through the console with the game's commands (the ones that change the video mode, take
// pictures or quit are replaced by no-ops). Either way the result is written and read back.
#include <cstring>

#include "config.h"
#include "control.h"
#include "fuzz_common.h"
#include "gamecommands.h"
#include "gameconsole.h"
#include "gamefuncs.h"
#include "ini.h"
#include "log.h"
#include "osd.h"

static int32_t ignored(const OsdFuncParm *) { return OSDCMD_OK; }
static int32_t fixedDesktop(int32_t *width, int32_t *height)
{
    *width = 1280;
    *height = 720;
    return 0;
}

// The console as the game starts it. A script may leave aliases, history and settings behind,
// so the console is taken down after each script; a configuration file changes nothing in it
// but the printed lines, so after one the lines are cleared and the console kept (starting it
// again for every input was a quarter of the target's time).
static void startConsole()
{
    OSD_Init();
    OSD_ResizeDisplay(488, 480);
    InitGameFunctionHash();
    configDesktopSize = fixedDesktop;
    console_RegisterCommands();
    for (const char *name : {"quit", "exit", "vidmode", "restartvid", "screenshot", "addpath", "initgroupfile"})
        OSD_RegisterFunction(name, "", ignored);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t mode = fuzz::takeSelector(data, size);

    if (!osd) startConsole();
    remove("dozaduzor.cfg");
    remove("dozaduzor_cvars.cfg");

    if (mode & 1) {
        CONTROL_ClearAssignments();
        SetConfigDefaults();
        fuzz::writeFile("fuzz.cfg", data, size);
        OSD_Exec("fuzz.cfg");
        ApplyDefaultKeys(kDefaultKeys, 1);
    } else {
        fuzz::writeFile("dozaduzor.cfg", data, size);
        if (ReadConfigFile() == 0) {
            ReadMouseConfig();
            ReadControllerConfig();
        }
    }
    // Written whole and read back: what the writer makes, the reader must take.
    WriteConfigFile(CONFIG_WRITE_KEEP_LOADED);
    if (ReadConfigFile() == 0) {
        ReadMouseConfig();
        ReadControllerConfig();
    }

    CONTROL_ClearAllBinds();
    iniFree(configDoc);
    configDoc = -1;
    if (mode & 1) {
        OSD_Cleanup();
    } else {
        OSD_ClearTextBuffer();
        osd->pos = 0;
    }
    logMessagesFree();
    return 0;
}
