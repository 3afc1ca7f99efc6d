// main.cpp: the process entry. It prepares SDL and the process, then hands control
// to the game's app_main, which ends the process itself.
#include "app.h"
#include "crash.h"
#include "descriptors.h"
#include "quitsignal.h"
#include "sdlayer.h"
#include "sysprocess.h"

int main(int argc, char **argv)
{
    sysProcessClaim();   // before any library forks a helper (SDL's X message boxes)
    fileDescriptorsRaiseLimit();   // many search folders and containers, and still room to write
    sdlSetHints();
    sdlInitKeyTable();
    crashHandlerInstall();
    quitSignalsInstall();
    return app_main(argc, argv);
}
