// soundsettings.h: the sound and music settings the game's sound and music follow; the console
// shows them as cvars and the configuration file keeps them.
#pragma once
#include <cstdint>

extern int32_t mus_enabled, mus_volume;
extern int32_t snd_enabled, snd_fxvolume, snd_mixrate, snd_numchannels, snd_numvoices;
