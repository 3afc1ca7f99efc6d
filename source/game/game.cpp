// game.cpp: the game's start-up and main program. For now it names itself in the log
// and quits; the start-up order and the main loop grow here.
#include "app.h"
#include "log.h"
#include "video.h"

#include <cstdlib>

static const char versionText[] = "0.1.0";

int32_t app_main(int32_t argc, char **argv)
{
    (void)argc;
    (void)argv;
    videoSetWindowTitle("DOZaduzor");
    logPrintf("Sarnoth %s\n", versionText);
    exit(0);
}
