// fx_cvars.cpp: the audio console variables and their change handler (SDL driver choice;
// the MIDI path's variables are read by the MIDI drivers).
#include <cstring>
#include <strings.h>

#include "adlibmidi.h"
#include "audio_cvars.h"
#include "driver.h"
#include "fx.h"
#include "midi.h"
#include "multivoc.h"
#include "osd.h"
#include "sdlaudio.h"

// -1 means use the current MIDI driver's EMIDI card, which MIDI_StartSong reads. Values 0 to 10
// force a set.
int32_t mus_emidicard = -1;
int32_t mus_al_additivemode = 0;
int32_t mus_al_postamp = 3;
int32_t mus_al_stereo = 1;
// The table gives the string maximum as sizeof, so 256 here and 16 for snd_sdl_audiodriver.
char    mus_sf2_bank[256] = "";
int32_t mus_sf2_sampleblocksize = 16;
char    snd_sdl_audiodriver[16] = "";
int32_t snd_lazyalloc = 1;

// The console's string maximum is the size of the value buffer.
static OsdCvar AudioCvarTable[] = {
    {"mus_emidicard", "force a specific EMIDI instrument set", &mus_emidicard, CVAR_INT | CVAR_FUNCPTR, -1, 10},
    {"mus_al_additivemode", "enable/disable alternate additive AdLib timbre mode", &mus_al_additivemode, CVAR_BOOL, 0,
     1},
    {"mus_al_postamp", "controls post-synthesization OPL3 volume amplification", &mus_al_postamp, CVAR_INT, 0, 3},
    {"mus_al_stereo", "enable/disable OPL3 stereo mode", &mus_al_stereo, CVAR_BOOL | CVAR_FUNCPTR, 0, 1},
    {"mus_sf2_bank", "SoundFont 2 (.sf2) bank filename", mus_sf2_bank, CVAR_STRING | CVAR_FUNCPTR, 0,
     int32_t(sizeof mus_sf2_bank)},
    {"mus_sf2_sampleblocksize", "number of samples per effect processing block", &mus_sf2_sampleblocksize,
     CVAR_INT | CVAR_FUNCPTR, 1, 64},
    {"snd_sdl_audiodriver", "select SDL audio driver (platform-specific)", snd_sdl_audiodriver,
     CVAR_STRING | CVAR_FUNCPTR, 0, int32_t(sizeof snd_sdl_audiodriver)},
    {"snd_lazyalloc", "use lazy sound allocations", &snd_lazyalloc, CVAR_BOOL, 0, 1},
};

void FX_InitCvars(void)
{
    // Only entries whose flags include CVAR_FUNCPTR get the reacting handler. The rest use the
    // plain console command.
    for (OsdCvar &cvar : AudioCvarTable)
        OSD_RegisterCvar(&cvar, (cvar.flags & CVAR_FUNCPTR) ? FX_CvarCallback : OSD_CvarCommand);
}

int32_t FX_CvarCallback(const OsdFuncParm *parm)
{
    // The standard command runs first, so the variables read below already hold the new value.
    const int32_t r = OSD_CvarCommand(parm);
    // With no parameters the call is a query. For the SDL driver variable, the available drivers
    // are listed as well.
    if (parm->numparms == 0) {
        if (!strcasecmp(parm->name, "snd_sdl_audiodriver")) SDLAudio_PrintDrivers();
        return r;
    }
    // A nonzero result means the value was not set, so there is nothing to apply.
    if (r) return r;

    const int32_t midi = AudioDriver_GetMIDIIndex();
    // The song restarts only when the variable belongs to the MIDI driver in use. For example,
    // changing mus_sf2_bank while OPL3 is selected leaves the song alone.
    if ((midi == ASS_OPL3 && !strcasecmp(parm->name, "mus_emidicard")) ||
        (midi == ASS_SF2 && (!strcasecmp(parm->name, "mus_sf2_bank") || !strcasecmp(parm->name, "mus_sf2_sampleblocksize")))) {
        MIDI_RestartSong();
        return r;
    }
    // The stereo setting is pushed to the AdLib driver whichever MIDI driver is current.
    if (!strcasecmp(parm->name, "mus_al_stereo")) AdLibMidi_SetStereo(mus_al_stereo);

    if (!strcasecmp(parm->name, "snd_sdl_audiodriver") && FX_Installed()) {
        const char *current = SDLAudio_GetCurrentDriverName();
        // The name is compared case-insensitively, so "ALSA" against a current "alsa" causes no
        // restart.
        if (current && !strcasecmp(snd_sdl_audiodriver, current)) return r;
        if (!SDLAudio_IsValidDriverName(snd_sdl_audiodriver)) {
            SDLAudio_PrintDrivers();
            return r;
        }
        // The restart clears the sound-done callback; the game installs it only at its sound
        // start, so it is put back here.
        void (*callback)(uint32_t) = MV_GetCallback();
        // FX_Init is called again with the mixer's own voice count, channels, rate and init data,
        // so only the SDL driver changes.
        FX_Init(MV_GetMaxVoices(), MV_GetChannels(), MV_GetMixRate(), MV_GetInitData());
        MV_SetCallback(callback);
    }
    return r;
}
