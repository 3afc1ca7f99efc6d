// audio_cvars.h: the variables behind the audio console variables, read by the mixer,
// the SDL driver and (later) the MIDI path; the front end registers them.
#pragma once
#include <cstdint>

extern int32_t mus_emidicard;
extern int32_t mus_al_additivemode;
extern int32_t mus_al_postamp;
extern int32_t mus_al_stereo;
extern char    mus_sf2_bank[256];
extern int32_t mus_sf2_sampleblocksize;
extern char    snd_sdl_audiodriver[16];
extern int32_t snd_lazyalloc;
