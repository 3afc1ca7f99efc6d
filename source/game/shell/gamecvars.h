// gamecvars.h: the game's settings that the console shows as cvars and the configuration
// file keeps, read by the input, view, sound and music code.
#pragma once
#include <cstdint>

// Cvars (the configuration's defaults are set by SetConfigDefaults).
extern int32_t crosshair, cl_autorun, cl_runmode, fov;
extern int32_t in_aimmode, in_mousebias, in_mousedeadzone, in_mouseflip, in_mousemode;
extern int32_t mus_enabled, mus_volume, r_showfps, r_precache;
extern int32_t snd_enabled, snd_fxvolume, snd_mixrate, snd_numchannels, snd_numvoices;

// "Screen Setup" values of the view: the size step (0 largest), the view without borders
// and status bar, and the gamma level 0..4.
extern int32_t nScreenSize, bFullScreenView, nGammaLevel;
