/*
 * Keeps a fixed table of six sound drivers, in which only the AdLib entry has MIDI routines, and
 * routes every AudioDriver_MIDI call to whichever entry the MIDI index selects, doing nothing or
 * returning a default when that index or slot is empty. It also provides a minimal mixer
 * interface: one static music buffer reported at 44100 Hz stereo, and a hook for a music routine
 * that runs only when the hook runner is called. Entries can be replaced at run time to put other
 * drivers behind the same dispatch.
 */
#include "driver.h"
#include "adlibmidi.h"
#include "audio_cvars.h"
int32_t mus_emidicard = -1, mus_al_additivemode = 0, mus_al_postamp = 3, mus_al_stereo = 1;
static SoundDriverEntry table[6] = {{"SDL"}, {"DirectSound"}, {"AdLib OPL3 emulation", AdLibMidi_GetError, AdLibMidi_ErrorString, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, AdLibMidi_MIDI_Init, AdLibMidi_MIDI_Shutdown, AdLibMidi_MIDI_StartPlayback, AdLibMidi_MIDI_HaltPlayback, AdLibMidi_MIDI_SetTempo, nullptr, nullptr, AdLibMidi_MIDI_Service}, {"Windows MME"}, {"SoundFont2 synthesizer"}, {"ALSA"}};
// -2 selects nothing, and so does any index outside 0..5, because midi() returns null for it.
static int32_t midiIndex = -2;
static const SoundDriverEntry *midi() { return midiIndex >= 0 && midiIndex < 6 ? &table[midiIndex] : nullptr; }
// Returns the replaced entry so that the caller can put it back later.
SoundDriverEntry AudioDriver_SetEntry(int32_t i, const SoundDriverEntry &e) { SoundDriverEntry o = table[i]; table[i] = e; return o; }
int32_t AudioDriver_GetMIDIIndex(void) { return midiIndex; }
void    AudioDriver_SetMIDIIndex(int32_t i) { midiIndex = i; }
int32_t AudioDriver_GetEMIDICard(void) { return midi() ? midi()->EMIDICard : 0; }
// -1 when no driver is selected or the selected one has no MIDI init; every other call falls back
// the same way through CALL.
int32_t AudioDriver_MIDI_Init(MidiCallbacks *c) { return midi() && midi()->MIDI_Init ? midi()->MIDI_Init(c) : -1; }
#define CALL(slot, ...) do { if (midi() && midi()->slot) midi()->slot(__VA_ARGS__); } while (0)
void AudioDriver_MIDI_Shutdown(void) { CALL(MIDI_Shutdown); }
int32_t AudioDriver_MIDI_StartPlayback(void) { return midi() && midi()->MIDI_StartPlayback ? midi()->MIDI_StartPlayback() : 0; }
void AudioDriver_MIDI_HaltPlayback(void) { CALL(MIDI_HaltPlayback); }
void AudioDriver_MIDI_SetTempo(int32_t t, int32_t d) { CALL(MIDI_SetTempo, t, d); }
void AudioDriver_MIDI_Lock(void) { CALL(MIDI_Lock); }
void AudioDriver_MIDI_Unlock(void) { CALL(MIDI_Unlock); }
void AudioDriver_MIDI_Service(void) { CALL(MIDI_Service); }
const char *AudioDriver_GetName(int32_t i) { return i >= 0 && i < 6 ? table[i].name : nullptr; }
int32_t AudioDriver_IsMIDISupported(int32_t i) { return table[i].MIDI_Init ? 1 : 0; }
#include "multivoc.h"
static void (*musicRoutine)(void) = nullptr;
static int16_t musicBuffer[512];
int32_t MV_HookMusicRoutine(void (*r)(void)) { musicRoutine = r; return 0; }
int32_t MV_UnhookMusicRoutine(void) { musicRoutine = nullptr; return 0; }
// 1024 is the buffer's size in bytes: 512 samples of 16 bits.
void MV_GetMusicBuffer(int16_t **b, int32_t *n) { *b = musicBuffer; *n = 1024; }
int32_t MV_GetMixRate(void) { return 44100; }
int32_t MV_GetChannels(void) { return 2; }
void standinRunMusic(void) { if (musicRoutine) musicRoutine(); }
#include "log.h"
int32_t (*MV_Printf)(const char *format, ...) = logPrintf;
