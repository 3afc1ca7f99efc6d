// driver.h: the table of sound drivers (PCM output for the mixer, MIDI output for the MIDI
// player) and the dispatch to the current PCM and MIDI driver.
#pragma once
#include <cstdint>

struct MidiCallbacks;

struct SoundDriverEntry {
    const char *name;
    int32_t     (*GetError)(void);
    const char *(*ErrorString)(int32_t code);
    int32_t     (*PCM_Init)(int32_t *mixrate, int32_t *numchannels, void *initdata);
    void        (*PCM_Shutdown)(void);
    int32_t     (*PCM_BeginPlayback)(uint8_t *buffer, int32_t buffersize, int32_t numbuffers, void (*service)(void));
    void        (*PCM_StopPlayback)(void);
    void        (*PCM_Lock)(void);
    void        (*PCM_Unlock)(void);
    int32_t     EMIDICard;
    int32_t     (*MIDI_Init)(MidiCallbacks *callbacks);
    void        (*MIDI_Shutdown)(void);
    int32_t     (*MIDI_StartPlayback)(void);   // 0 when playback started
    void        (*MIDI_HaltPlayback)(void);
    void        (*MIDI_SetTempo)(int32_t tempo, int32_t division);
    void        (*MIDI_Lock)(void);
    void        (*MIDI_Unlock)(void);
    void        (*MIDI_Service)(void);
};

enum SoundCard : int32_t {
    ASS_NoSound      = -2,
    ASS_SDL          = 0,
    ASS_DirectSound  = 1,
    ASS_OPL3         = 2,
    ASS_WinMM        = 3,
    ASS_SF2          = 4,
    ASS_ALSA         = 5,
    ASS_NumSoundCards = 6,
};

// Replaces one row of the table and returns the row it held (tests put a driver without a
// device thread into the SDL row).
SoundDriverEntry AudioDriver_SetEntry(int32_t index, const SoundDriverEntry &entry);

int32_t AudioDriver_GetPCMIndex(void);
void    AudioDriver_SetPCMIndex(int32_t index);
int32_t AudioDriver_GetMIDIIndex(void);
void    AudioDriver_SetMIDIIndex(int32_t index);
int32_t AudioDriver_GetEMIDICard(void);   // the current MIDI driver's instrument set, 0 without one

// PCM dispatch. A driver index outside the table or a row without the slot is refused: the
// calls that answer return -1, the others do nothing.
int32_t     AudioDriver_PCM_GetError(void);
const char *AudioDriver_PCM_ErrorString(int32_t code);
int32_t     AudioDriver_PCM_Init(int32_t *mixrate, int32_t *numchannels, void *initdata);
void        AudioDriver_PCM_Shutdown(void);
int32_t     AudioDriver_PCM_BeginPlayback(uint8_t *buffer, int32_t buffersize, int32_t numbuffers, void (*service)(void));
void        AudioDriver_PCM_StopPlayback(void);
void        AudioDriver_PCM_Lock(void);
void        AudioDriver_PCM_Unlock(void);

// MIDI dispatch, refused the same way.
int32_t     AudioDriver_MIDI_GetError(void);
const char *AudioDriver_MIDI_ErrorString(int32_t code);
int32_t     AudioDriver_MIDI_Init(MidiCallbacks *callbacks);
void        AudioDriver_MIDI_Shutdown(void);
int32_t     AudioDriver_MIDI_StartPlayback(void);
void        AudioDriver_MIDI_HaltPlayback(void);
void        AudioDriver_MIDI_SetTempo(int32_t tempo, int32_t division);
void        AudioDriver_MIDI_Lock(void);
void        AudioDriver_MIDI_Unlock(void);
void        AudioDriver_MIDI_Service(void);

const char *AudioDriver_GetName(int32_t index);       // null outside the table
int32_t     AudioDriver_IsPCMSupported(int32_t index);
int32_t     AudioDriver_IsMIDISupported(int32_t index);
