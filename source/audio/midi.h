// midi.h: the Standard MIDI File player. It walks a song held by the caller once per MIDI
// tick (the MIDI driver's renderer calls the service routine) and hands the channel
// messages to the driver's callbacks; EMIDI controllers choose tracks and set loops.
#pragma once
#include <cstdint>

// The message operations a MIDI driver fills; an empty slot drops the message.
struct MidiCallbacks {
    void    (*NoteOff)(int32_t channel, int32_t key, int32_t velocity);
    void    (*NoteOn)(int32_t channel, int32_t key, int32_t velocity);
    void    (*PolyAftertouch)(int32_t channel, int32_t key, int32_t pressure);
    void    (*ControlChange)(int32_t channel, int32_t number, int32_t value);
    void    (*ProgramChange)(int32_t channel, int32_t program);
    void    (*ChannelAftertouch)(int32_t channel, int32_t pressure);
    void    (*PitchBend)(int32_t channel, int32_t lsb, int32_t msb);
    void    (*unused8)(void);    // never filled, never called
    void    (*unused9)(void);
    void    (*SetVolume)(int32_t volume);
    int32_t (*GetVolume)(void);
    void    (*unused12)(void);
};

enum MidiError : int32_t {
    MIDI_Ok = 0,
    MIDI_NullMidiModule = 1,
    MIDI_InvalidMidiFile = 2,
    MIDI_UnknownMidiFormat = 3,
    MIDI_NoTracks = 4,
    MIDI_InvalidTrack = 5,
    MIDI_InvalidDivision = 6,   // SMPTE time or a division of 0: no tick length can be derived
    MIDI_DriverError = 7,
};

// The song is referenced, never copied: it must stay valid until the next start or stop.
// Nothing is read beyond length bytes.
int32_t MIDI_PlaySong(const uint8_t *song, int32_t length, int32_t loopflag);
int32_t MIDI_StartSong(const uint8_t *song, int32_t length, int32_t loopflag);
void    MIDI_RestartSong(void);
void    MIDI_StopSong(void);
void    MIDI_StopIfLoaded(void);
void    MIDI_PauseSong(void);
void    MIDI_ContinueSong(void);
int32_t MIDI_SetVolume(int32_t volume);
int32_t MIDI_GetVolume(void);
void    MIDI_SetChannelVolume(int32_t channel, int32_t volume);
int32_t MIDI_AllNotesOff(void);
int32_t MIDI_Reset(void);
void    MIDI_SetTempo(int32_t tempo);
void    MIDI_ServiceRoutine(void);
void    MIDI_SetMidiFuncs(MidiCallbacks *callbacks);
void    MIDI_SetLoopFlag(int32_t loopflag);

// The song position as the player keeps it (for tests; nothing else reads it).
struct MidiSongPosition {
    int32_t elapsed, timePerTick;   // 16.16 seconds
    int32_t tick, beat, measure, beatsPerMeasure, ticksPerBeat, denominator;
};
MidiSongPosition MIDI_GetSongPosition(void);
int32_t          MIDI_IsLoaded(void);
int32_t          MIDI_IsActive(void);
int32_t          MIDI_GetTicksPerSecond(void);
