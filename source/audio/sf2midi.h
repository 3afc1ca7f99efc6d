// sf2midi.h: the MIDI driver that plays through a SoundFont 2 bank with the project's own
// synthesizer, rendered into the mixer's music buffer in pieces that end at MIDI ticks.
#pragma once
#include <cstdint>

#include "adlibmidi.h"

struct MidiCallbacks;
struct Sf2Synth;

int32_t     SF2Midi_GetError(void);
const char *SF2Midi_ErrorString(int32_t code);
int32_t     SF2Midi_MIDI_Init(MidiCallbacks *callbacks);
void        SF2Midi_MIDI_Shutdown(void);
int32_t     SF2Midi_MIDI_StartPlayback(void);
void        SF2Midi_MIDI_HaltPlayback(void);
void        SF2Midi_MIDI_Service(void);
// The tempo clock is the AdLib driver's, and so is the call that sets it.
inline constexpr auto &SF2Midi_MIDI_SetTempo = AdLibMidi_MIDI_SetTempo;

void SF2Midi_NoteOff(int32_t channel, int32_t key, int32_t velocity);
void SF2Midi_NoteOn(int32_t channel, int32_t key, int32_t velocity);
void SF2Midi_ControlChange(int32_t channel, int32_t number, int32_t value);
void SF2Midi_ProgramChange(int32_t channel, int32_t program);
void SF2Midi_PitchBend(int32_t channel, int32_t lsb, int32_t msb);
void SF2Midi_SetVolume(int32_t volume);

// State for the tests.
Sf2Synth *SF2Midi_GetSynth(void);
int32_t   SF2Midi_GetMasterVolume(void);
// Each render piece's frame count goes here when set (the tests watch the split at ticks).
extern void (*SF2Midi_PieceHook)(int32_t frames);
