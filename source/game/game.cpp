// game.cpp: the game's start-up and main program. For now it names itself in the log, opens
// its window with a first frame and quits; the start-up order and the main loop grow here.
#include "app.h"
#include "divide.h"
#include "log.h"
#include "osd.h"
#include "palette_output.h"
#include "render_screen.h"
#include "render_text.h"
#include "sdlayer.h"
#include "video.h"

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
    for (int32_t i = 0; i < 16; i++) curPaletteFaded[i] = {kTextColours[i][0], kTextColours[i][1], kTextColours[i][2], 0};
    videoUpdatePalette();
    lastPaletteHash = 0;   // uploaded here, so the next palette selection is sent again
}

int32_t app_main(int32_t argc, char **argv)
{
    (void)argc;
    (void)argv;
    // The console exists from here on, so what is logged is shown and reaches standard
    // output; naming the log file comes with the rest of the start-up order.
    OSD_SetLogFile(nullptr);
    videoSetWindowTitle("DOZaduzor");
    logPrintf("Sarnoth %s\n", versionText);
    tableDivideInit();
    if (initsystem()) exit(1);
    videoSetWindowTitle("DOZaduzor");   // initsystem named the window after the engine

    if (!nonInteractive && videoSetGameMode(0, 640, 480, 8, 2) == 0) {
        setTextPalette();
        renderClearScreen(1);
        renderPrintText(8, 8, 15, -1, "DOZaduzor", 0);
        renderPrintText(88, 8, 14, -1, versionText, 0);
        renderPrintText(8, 24, 7, -1, "Window 640x480, frame 320x240", 0);
        renderPrintText(9, 40, 11, -1, "small font: the quick brown fox", 1);
        renderPresentFrame();
    }
    exit(0);
}
