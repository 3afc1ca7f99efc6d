// game.cpp: the game's start-up and main program.
#include "app.h"
#include "log.h"

#include <cstdlib>

int32_t app_main(int32_t argc, char **argv)
{
    (void)argc;
    (void)argv;
    logPrintf("dozaduzor %s\n", "0.1.0");
    exit(0);
}
