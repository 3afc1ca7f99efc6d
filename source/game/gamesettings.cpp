// gamesettings.cpp: the variables behind the game's cvars and screen settings, at the values
// they hold before the configuration is read.
#include "gamesettings.h"

int32_t crosshair, cl_autorun, cl_runmode, fov;
int32_t in_aimmode, in_mousebias, in_mousedeadzone, in_mouseflip, in_mousemode;
int32_t mus_enabled, mus_volume, r_showfps, r_precache;
int32_t snd_enabled, snd_fxvolume, snd_mixrate, snd_numchannels, snd_numvoices;

int32_t nScreenSize, bFullScreenView, nGammaLevel = 2;

int16_t nNextLevel = 1, nCurrentLevel;
int32_t bNetGame, bMenuDemo;
