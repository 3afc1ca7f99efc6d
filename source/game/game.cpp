// game.cpp: the game's start-up and main program. For now it names itself in the log
// and quits; the start-up order and the main loop grow here.
#include "app.h"
#include "log.h"
#include "osd.h"
#include "video.h"

#include <cstdlib>

static const char versionText[] = "0.1.0";

int32_t app_main(int32_t argc, char **argv)
{
    (void)argc;
    (void)argv;
    // The console exists from here on, so what is logged is shown and reaches standard
    // output; naming the log file comes with the rest of the start-up order.
    OSD_SetLogFile(nullptr);
    videoSetWindowTitle("DOZaduzor");
    logPrintf("Sarnoth %s\n", versionText);
    exit(0);
}
