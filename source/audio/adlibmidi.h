// adlibmidi.h: the MIDI driver that plays General MIDI on the emulated OPL3 chip, 18
// two-operator voices with timbres from a 256-entry bank, rendered into the mixer's music
// buffer from the mixer's music hook.
#pragma once
#include <cstdint>

#include "opl3.h"

struct MidiCallbacks;

constexpr int32_t ADLIB_TIMBRE_BYTES = 13;
constexpr int32_t ADLIB_TIMBRES = 256;   // 128 programs, then 128 percussion keys
constexpr int32_t ADLIB_VOICES = 18;

// The built-in General MIDI bank (adlib_bank.cpp): 256 timbres of 13 bytes.
const uint8_t *AdLibMidi_BuiltinBank(void);

struct AdLibVoice {
    AdLibVoice *next, *prev;
    int32_t     number;
    int32_t     key, velocity;
    int32_t     channel;     // -1 when never used
    uint16_t    frequency;   // F-number bits 0-9, block bits 10-12, key-on clear
    int32_t     timbre;      // -1 none loaded
    int32_t     bank;        // 0 for voices 0..8, 1 for 9..17
    int32_t     keyOn;       // 0x2000 while held
};

struct AdLibVoiceList {
    AdLibVoice *first, *last;
};

struct AdLibChannel {
    AdLibVoiceList voices;   // sounding voices, oldest first
    int32_t     program;
    int32_t     pitchBend, bendSemitones, bendFine;
    int32_t     volume, pan, effect4;
    int32_t     rpn;
    int32_t     bendRange, bendRangeSemitones, bendRangeCents;
};

int32_t     AdLibMidi_GetError(void);
const char *AdLibMidi_ErrorString(int32_t code);
int32_t     AdLibMidi_MIDI_Init(MidiCallbacks *callbacks);
void        AdLibMidi_MIDI_Shutdown(void);
int32_t     AdLibMidi_MIDI_StartPlayback(void);
void        AdLibMidi_MIDI_HaltPlayback(void);
void        AdLibMidi_MIDI_SetTempo(int32_t tempo, int32_t division);
void        AdLibMidi_MIDI_Service(void);

void AdLibMidi_NoteOff(int32_t channel, int32_t key, int32_t velocity);
void AdLibMidi_NoteOn(int32_t channel, int32_t key, int32_t velocity);
void AdLibMidi_ControlChange(int32_t channel, int32_t number, int32_t value);
void AdLibMidi_ProgramChange(int32_t channel, int32_t program);
void AdLibMidi_PitchBend(int32_t channel, int32_t lsb, int32_t msb);
void AdLibMidi_SetVolume(int32_t volume);
void AdLibMidi_SetStereo(int32_t on);
void AdLibMidi_RegisterTimbreBank(const uint8_t *timbres);   // 256 x 13 bytes
Opl3Chip *AdLibMidi_GetChip(void);

// State for the tests.
const AdLibVoice   *AdLibMidi_GetVoice(int32_t number);
const AdLibChannel *AdLibMidi_GetChannel(int32_t channel);
int32_t             AdLibMidi_GetFNumber(int32_t row, int32_t semitone);   // the frequency table
int32_t             AdLibMidi_GetTickRate(void);
int32_t             AdLibMidi_GetMasterVolume(void);

// The tempo clock, shared with the SoundFont driver: runs the MIDI ticks that fall due now
// at the given mix rate, then moves the clock on by the frames until the next tick, at most
// maxFrames (all of them without a tempo), and returns that count.
int32_t AdLibMidi_RunTicks(int32_t mixRate, int32_t maxFrames);
