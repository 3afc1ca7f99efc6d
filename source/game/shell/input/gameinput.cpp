// gameinput.cpp: starts the input layer: the game functions, the mouse and controller maps
// of the configuration, which devices are in use, and the controller's dead zones.
#include "gameinput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config.h"
#include "control.h"
#include "ending.h"
#include "engine.h"
#include "gamefuncs.h"
#include "input.h"
#include "log.h"
#include "startup.h"
#include "timer.h"

void InitInput(void)
{
    if (CONTROL_Startup(1, GetInputClock, 120)) {
        endingBegin(EXIT_STATUS_INPUT);
        // Seen from a desktop too: a box where there is a display, besides the line.
        char title[128];
        snprintf(title, sizeof title, "DOZaduzor %s", gameVersionText);
        sysMessageBox(title, "There was an error initializing the CONTROL system.");
        fputs("There was an error initializing the CONTROL system.\n", stderr);
        ShutdownEngine();
        exit(EXIT_STATUS_INPUT);
    }
    DefineGameFunctions();
    if (configDoc >= 0) {
        ReadMouseConfig();
        ReadControllerConfig();
    }
    CONTROL_JoystickEnabled = gameConfig.in_joystick ? CONTROL_JoyPresent : 0;
    CONTROL_MouseEnabled = gameConfig.in_mouse ? CONTROL_MousePresent : 0;

    // Only the axes the configuration has settings for.
    const int32_t axes = std::min(int32_t(CONTROL_NumJoyAxes), int32_t(CONFIG_JOY_AXES));
    for (int32_t a = 0; a < axes; a++)
        joySetDeadZone(a, uint16_t(gameConfig.JoystickAnalogDead[a]), uint16_t(gameConfig.JoystickAnalogSaturate[a]));
}
