// gamecvars.h: the game's settings that the console shows as cvars and the configuration
// file keeps, read by the input, view, sound and music code.
#pragma once
#include <cstdint>

#include "soundsettings.h"   // the mus_ and snd_ cvars

// Cvars (the configuration's defaults are set by SetConfigDefaults).
extern int32_t crosshair, cl_autorun, cl_runmode, fov;
extern int32_t in_aimmode, in_mousebias, in_mousedeadzone, in_mouseflip, in_mousemode;
extern int32_t r_showfps, r_precache;

// "Screen Setup" values of the view: the size step (0 largest), the view without borders
// and status bar, and the gamma level 0..4.
extern int32_t nScreenSize, bFullScreenView, nGammaLevel;
