// game.cpp: the game's start-up and main program. For now it names itself in the log, sets
// up its console, opens its window and shows a title frame with the console over it until
// the console's quit; the start-up order and the main loop grow here.
#include "app.h"
#include "engine.h"
#include "events.h"
#include "framelimit.h"
#include "gameconsole.h"
#include "input.h"
#include "log.h"
#include "osd.h"
#include "palette_output.h"
#include "render_screen.h"
#include "render_text.h"
#include "sdlayer.h"
#include "video.h"

#include <SDL_timer.h>
#include <cstdio>
#include <cstdlib>

static const char versionText[] = "0.1.0";

// The standard 16 text colours, shown until the game's palettes are loaded.
static void setTextPalette(void)
{
    static const uint8_t kTextColours[16][3] = {
        {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
        {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
    };
    // The base palette too: the console finds its text colour there.
    for (int32_t i = 0; i < 16; i++) {
        curPalette[i] = {kTextColours[i][0], kTextColours[i][1], kTextColours[i][2], 0};
        curPaletteFaded[i] = curPalette[i];
    }
    videoUpdatePalette();
    lastPaletteHash = 0;   // uploaded here, so the next palette selection is sent again
}

static void drawTitle(void)
{
    renderClearScreen(1);
    renderPrintText(8, 8, 15, -1, "DOZaduzor", 0);
    renderPrintText(88, 8, 14, -1, versionText, 0);
    renderPrintText(8, 24, 7, -1, "Window 640x480, frame 320x240", 0);
    renderPrintText(9, 40, 11, -1, "small font: the quick brown fox", 1);
}

int32_t app_main(int32_t argc, char **argv)
{
    (void)argc;
    (void)argv;
    // The console exists from here on, so what is logged is shown and reaches standard
    // output; naming the log file comes with the rest of the start-up order.
    OSD_SetLogFile(nullptr);
    OSD_SetFunctions(nullptr, nullptr, nullptr, nullptr, nullptr, console_ClearBackground, GetConsoleClock,
                     console_OnShowChange);
    videoSetWindowTitle("DOZaduzor");
    logPrintf("Sarnoth %s\n", versionText);
    enginePreInit();
    videoSetWindowTitle("DOZaduzor");   // initsystem named the window after the engine

    logPrintf("Initializing OSD...\n");
    char version[64];
    snprintf(version, sizeof version, "Sarnoth %s", versionText);
    OSD_SetVersion(version, 10, 0);
    OSD_SetParameters(0, 0, 0, 0, 0, 0, "^00^S0", "^00", 0);
    OSD_RegisterFunction("quit", "quit: exits the game immediately", console_Quit);
    OSD_RegisterFunction("exit", "exit: exits the game immediately", console_Quit);
    OSD_Exec("dozaduzor_cvars.cfg");
    OSD_Exec("dozaduzor_autoexec.cfg");

    if (nonInteractive || videoSetGameMode(0, 640, 480, 8, 2)) {
        // Nothing would be shown: say so and stop, rather than run on where nobody sees it.
        logPrintf("Could not open a window: %s.\nSet SDL_VIDEODRIVER to choose a video driver.\n",
                  nonInteractive ? "no display is available" : "no video mode could be set");
        exit(1);
    }
    setTextPalette();

    // Until the game's own loop arrives: the title frame, presented with the console over it
    // (its toggle key opens it), until the console's quit or the window is closed.
    for (;;) {
        handleEvents();
        if (quitRequested) ShutdownAndExit();
        OSD_DispatchQueued();
        if (!engineFrameDue()) {
            SDL_Delay(1);
            continue;
        }
        drawTitle();
        renderPresentFrame();
    }
}
