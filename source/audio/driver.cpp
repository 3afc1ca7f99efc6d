// driver.cpp: the six-row sound-driver table and the thin dispatch to the current drivers.
#include "driver.h"

#include "adlibmidi.h"
#include "multivoc.h"
#include "sdlaudio.h"
#include "sf2midi.h"

// The MIDI drivers render on the audio thread from the mixer's music hook, so what they share
// with the main thread is guarded by the mixer lock.
static void midiLock(void) { MV_Lock(); }
// Both MIDI rows use this pair, so AudioDriver_MIDI_Lock and AudioDriver_MIDI_Unlock take and
// release the mixer lock rather than a lock of their own.
static void midiUnlock(void) { MV_Unlock(); }

// Rows sit in SoundCard order, so a SoundCard value is the row index: row 0 is SDL, row 2 OPL3 and
// row 4 SF2. Only the SDL row fills the PCM slots, and only the AdLib and SoundFont rows fill the
// MIDI slots. The DirectSound, Windows MME and ALSA rows keep a name but every dispatch through
// them is refused. EMIDICard is 7 in the AdLib row and 0 in every other row.
static SoundDriverEntry table[ASS_NumSoundCards] = {
    {"SDL", SDLAudio_GetError, SDLAudio_ErrorString, SDLAudio_PCM_Init, SDLAudio_PCM_Shutdown,
     SDLAudio_PCM_BeginPlayback, SDLAudio_PCM_StopPlayback, SDLAudio_PCM_Lock, SDLAudio_PCM_Unlock, 0, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"DirectSound", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"AdLib OPL3 emulation", AdLibMidi_GetError, AdLibMidi_ErrorString, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, 7, AdLibMidi_MIDI_Init, AdLibMidi_MIDI_Shutdown, AdLibMidi_MIDI_StartPlayback,
     AdLibMidi_MIDI_HaltPlayback, AdLibMidi_MIDI_SetTempo, midiLock, midiUnlock, AdLibMidi_MIDI_Service},
    {"Windows MME", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    // The SoundFont driver shares the AdLib driver's tempo clock, and so its SetTempo.
    {"SoundFont2 synthesizer", SF2Midi_GetError, SF2Midi_ErrorString, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, 0, SF2Midi_MIDI_Init, SF2Midi_MIDI_Shutdown, SF2Midi_MIDI_StartPlayback, SF2Midi_MIDI_HaltPlayback,
     SF2Midi_MIDI_SetTempo, midiLock, midiUnlock, SF2Midi_MIDI_Service},
    {"ALSA", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Both indices start at ASS_NoSound (-2), which row() rejects, so every dispatch is refused and
// the EMIDI card reads 0 until a setter picks a driver.
static int32_t pcmIndex = ASS_NoSound;
static int32_t midiIndex = ASS_NoSound;

// The index is used as given, so it must be a SoundCard below ASS_NumSoundCards. The old row is
// returned by value, so a second call with it puts the table back as it was.
SoundDriverEntry AudioDriver_SetEntry(int32_t index, const SoundDriverEntry &entry)
{
    SoundDriverEntry old = table[index];
    table[index] = entry;
    return old;
}

int32_t AudioDriver_GetPCMIndex(void) { return pcmIndex; }
// The setters store the index without checking it. An index outside the table is accepted here and
// only refused when a call is dispatched.
void    AudioDriver_SetPCMIndex(int32_t index) { pcmIndex = index; }
int32_t AudioDriver_GetMIDIIndex(void) { return midiIndex; }
void    AudioDriver_SetMIDIIndex(int32_t index) { midiIndex = index; }

static const SoundDriverEntry *row(int32_t index)
{
    // The unsigned cast turns the range test into one compare. ASS_NoSound (-2) becomes
    // 4294967294, which is above 6 and gives null, while 5 gives the ALSA row.
    return uint32_t(index) < uint32_t(ASS_NumSoundCards) ? &table[index] : nullptr;
}
// pcm() and midi() read the current index on every call, so a new index takes effect at the next
// dispatch.
static const SoundDriverEntry *pcm(void) { return row(pcmIndex); }
static const SoundDriverEntry *midi(void) { return row(midiIndex); }

// Gives 0 when no MIDI driver is selected, and 7 with the AdLib row. MIDI_StartSong uses this
// value when mus_emidicard is -1.
int32_t AudioDriver_GetEMIDICard(void) { return midi() ? midi()->EMIDICard : 0; }

// --- PCM -------------------------------------------------------------------------------------

int32_t AudioDriver_PCM_GetError(void)
{
    const SoundDriverEntry *d = pcm();
    // The error is taken only from a row that has PCM_Init. If the PCM index points at a MIDI-only
    // row such as AdLib, the result is -1 and not the MIDI driver's error.
    return d && d->PCM_Init && d->GetError ? d->GetError() : -1;
}

const char *AudioDriver_PCM_ErrorString(int32_t code)
{
    const SoundDriverEntry *d = pcm();
    if (!d) return "No sound driver selected.";
    if (!d->PCM_Init || !d->ErrorString) return "Unsupported sound driver selected.";
    return d->ErrorString(code);
}

int32_t AudioDriver_PCM_Init(int32_t *mixrate, int32_t *numchannels, void *initdata)
{
    const SoundDriverEntry *d = pcm();
    // -1 covers two cases: no driver is selected, or the row has no PCM_Init. The caller cannot
    // tell which one happened.
    return d && d->PCM_Init ? d->PCM_Init(mixrate, numchannels, initdata) : -1;
}

void AudioDriver_PCM_Shutdown(void)
{
    const SoundDriverEntry *d = pcm();
    if (d && d->PCM_Shutdown) d->PCM_Shutdown();
}

int32_t AudioDriver_PCM_BeginPlayback(uint8_t *buffer, int32_t buffersize, int32_t numbuffers, void (*service)(void))
{
    const SoundDriverEntry *d = pcm();
    // buffer, buffersize, numbuffers and service are handed to the driver unchanged.
    return d && d->PCM_BeginPlayback ? d->PCM_BeginPlayback(buffer, buffersize, numbuffers, service) : -1;
}

void AudioDriver_PCM_StopPlayback(void)
{
    const SoundDriverEntry *d = pcm();
    if (d && d->PCM_StopPlayback) d->PCM_StopPlayback();
}

void AudioDriver_PCM_Lock(void)
{
    const SoundDriverEntry *d = pcm();
    if (d && d->PCM_Lock) d->PCM_Lock();
}

void AudioDriver_PCM_Unlock(void)
{
    const SoundDriverEntry *d = pcm();
    if (d && d->PCM_Unlock) d->PCM_Unlock();
}

// --- MIDI ------------------------------------------------------------------------------------

int32_t AudioDriver_MIDI_GetError(void)
{
    const SoundDriverEntry *d = midi();
    return d && d->MIDI_Init && d->GetError ? d->GetError() : -1;
}

const char *AudioDriver_MIDI_ErrorString(int32_t code)
{
    const SoundDriverEntry *d = midi();
    if (!d) return "No sound driver selected.";
    if (!d->MIDI_Init || !d->ErrorString) return "Unsupported sound driver selected.";
    return d->ErrorString(code);
}

int32_t AudioDriver_MIDI_Init(MidiCallbacks *callbacks)
{
    const SoundDriverEntry *d = midi();
    return d && d->MIDI_Init ? d->MIDI_Init(callbacks) : -1;
}

// The do/while(0) makes the macro one statement, so it works after an unbraced if. It also keeps d
// local to each expansion. Only slots without a result use it.
#define MIDI_CALL(slot, ...)                          \
    do {                                              \
        const SoundDriverEntry *d = midi();           \
        if (d && d->slot) d->slot(__VA_ARGS__);       \
    } while (0)

void AudioDriver_MIDI_Shutdown(void) { MIDI_CALL(MIDI_Shutdown); }
// This call is written out because it must pass back a result. The -1 refusal is nonzero, so
// MIDI_StartSong treats a missing driver as a driver error.
int32_t AudioDriver_MIDI_StartPlayback(void)
{
    const SoundDriverEntry *d = midi();
    return d && d->MIDI_StartPlayback ? d->MIDI_StartPlayback() : -1;
}
void AudioDriver_MIDI_HaltPlayback(void) { MIDI_CALL(MIDI_HaltPlayback); }
// tempo and division reach the driver unchanged.
void AudioDriver_MIDI_SetTempo(int32_t tempo, int32_t division) { MIDI_CALL(MIDI_SetTempo, tempo, division); }
// With no MIDI driver selected these do nothing, so MIDI_SetVolume and MIDI_Reset then run their
// sends without a lock.
void AudioDriver_MIDI_Lock(void) { MIDI_CALL(MIDI_Lock); }
void AudioDriver_MIDI_Unlock(void) { MIDI_CALL(MIDI_Unlock); }
void AudioDriver_MIDI_Service(void) { MIDI_CALL(MIDI_Service); }

// --- names -----------------------------------------------------------------------------------

const char *AudioDriver_GetName(int32_t index) { return row(index) ? row(index)->name : nullptr; }
// Support is judged only by whether the Init slot is filled.
int32_t     AudioDriver_IsPCMSupported(int32_t index) { return row(index) && row(index)->PCM_Init ? 1 : 0; }
int32_t     AudioDriver_IsMIDISupported(int32_t index) { return row(index) && row(index)->MIDI_Init ? 1 : 0; }
