// soundsettings.cpp: the sound and music settings.
#include "soundsettings.h"

// They start at the configuration's defaults: sound may start before any file is read.
int32_t mus_enabled = 1, mus_volume = 125;
int32_t snd_enabled = 1, snd_fxvolume = 125, snd_mixrate = 44100, snd_numchannels = 2, snd_numvoices = 32;
