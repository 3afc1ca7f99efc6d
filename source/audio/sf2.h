// sf2.h: SoundFont 2 banks and the synthesizer that plays them: the bank loader builds ready
// regions and a float sample pool, voices render them with envelopes, LFOs and a low-pass
// filter, and a channel layer gives the synthesizer MIDI channels.
#pragma once
#include <cstddef>
#include <cstdint>

// A byte stream the loader reads the bank from. length gives the number of bytes the stream
// holds from where loading starts (negative: unknown, and the bank is refused); chunk sizes
// are checked against it before anything is allocated.
struct Sf2Stream {
    void   *context;
    int32_t (*read)(void *context, void *buffer, int32_t size);   // bytes read, 0 on failure
    int32_t (*skip)(void *context, int32_t count);                 // the loader ignores the result
    int64_t (*length)(void *context);
};

struct Sf2Envelope {
    float delay, attack, hold, decay, sustain, release, keynumToHold, keynumToDecay;
};

enum Sf2LoopMode : int32_t { SF2_LOOP_NONE = 0, SF2_LOOP_CONTINUOUS = 1, SF2_LOOP_SUSTAIN = 2 };

struct Sf2Region {
    int32_t     loopMode;
    uint32_t    sampleRate;
    uint8_t     loKey, hiKey, loVel, hiVel;
    uint32_t    group;
    uint32_t    offset, end, loopStart, loopEnd;   // pool positions; loop end is the loop's last sample
    int32_t     transpose, tune, pitchKeyCenter, pitchKeyTrack;
    float       attenuation, pan;
    Sf2Envelope ampEnv, modEnv;
    int32_t     initialFilterQ, initialFilterFc;
    int32_t     modEnvToPitch, modEnvToFilterFc, modLfoToFilterFc, modLfoToVolume;
    float       delayModLFO;
    int32_t     freqModLFO, modLfoToPitch;
    float       delayVibLFO;
    int32_t     freqVibLFO, vibLfoToPitch;
};

struct Sf2Preset {
    char       name[20];
    uint16_t   preset, bank;
    Sf2Region *regions;
    int32_t    regionCount;
};

enum Sf2Segment : int16_t {
    SF2_SEG_NONE, SF2_SEG_DELAY, SF2_SEG_ATTACK, SF2_SEG_HOLD, SF2_SEG_DECAY, SF2_SEG_SUSTAIN, SF2_SEG_RELEASE,
    SF2_SEG_DONE
};

struct Sf2EnvelopeState {
    float       level, slope;
    int32_t     samplesUntilNextSegment;
    int16_t     segment, velocity;
    bool        exponential, isAmpEnv;
    Sf2Envelope parameters;
};

struct Sf2Lowpass {
    double invQ, a0, a1, b1, b2, z1, z2;
    bool   active;
};

struct Sf2Lfo {
    int32_t samplesUntil;
    float   level, delta;
};

struct Sf2Voice {
    int32_t          preset;   // -1 when free
    int32_t          key, channel;
    const Sf2Region *region;
    double           pitchInputTimecents, pitchOutputFactor, sourceSamplePosition;
    float            noteGainDB, panFactorLeft, panFactorRight;
    uint32_t         noteNumber;
    uint32_t         loopStart, loopEnd;   // both 0 when not looping
    Sf2EnvelopeState ampEnv, modEnv;
    Sf2Lowpass       lowpass;
    Sf2Lfo           modLfo, vibLfo;
};

constexpr int32_t SF2_CHANNELS = 16;

struct Sf2Channel {
    uint16_t presetIndex, bank, pitchWheel, midiPan, midiVolume, midiExpression, midiRPN, midiData;
    float    panOffset, gainDB, pitchRange, tuning;
};

struct Sf2Synth;

// The channel set lives inside the synthesizer with room for every MIDI channel, so creating
// or growing it on the audio thread never allocates.
struct Sf2Channels {
    void      (*setupVoice)(Sf2Synth *synth, Sf2Voice *voice);   // null while the set is absent
    Sf2Channel channels[SF2_CHANNELS];
    int32_t    channelNum;
    int32_t    activeChannel;
};

enum Sf2OutputMode : int32_t { SF2_STEREO_INTERLEAVED = 0, SF2_STEREO_UNWEAVED = 1, SF2_MONO = 2 };

// Voices come from a fixed pool made with the synthesizer: a note that finds none free takes
// over the quietest voice of the oldest note.
constexpr int32_t SF2_VOICES = 256;

struct Sf2Synth {
    Sf2Preset  *presets;
    int32_t     presetNum;
    float      *fontSamples;   // the pool, plus one silent guard sample after its end
    uint32_t    fontSampleNum;
    Sf2Voice   *voices;
    int32_t     voiceNum;
    Sf2Channels channels;
    int32_t     outputMode;
    float       outSampleRate;
    float       globalGainDB;
    uint32_t    noteCounter;
    float      *outputSamples;   // the 16-bit render's float buffer
    int32_t     outputSampleSize;
};

// ---- bank loader ----------------------------------------------------------------------------
Sf2Synth *SF2_LoadBank(Sf2Stream *stream);   // null when the data is not a usable bank
Sf2Synth *SF2_LoadBankMemory(const void *data, size_t size);

// ---- synthesizer ----------------------------------------------------------------------------
void    SF2_Close(Sf2Synth *synth);
void    SF2_Reset(Sf2Synth *synth);
void    SF2_SetOutput(Sf2Synth *synth, int32_t mode, float rate, float gainDB);
void    SF2_NoteOn(Sf2Synth *synth, int32_t presetIndex, int32_t key, float velocity);
void    SF2_NoteOff(Sf2Synth *synth, int32_t presetIndex, int32_t key);
int32_t SF2_BankNoteOn(Sf2Synth *synth, int32_t bank, int32_t presetNumber, int32_t key, float velocity);
int32_t SF2_BankNoteOff(Sf2Synth *synth, int32_t bank, int32_t presetNumber, int32_t key);
void    SF2_NoteOffAll(Sf2Synth *synth);
int32_t SF2_ActiveVoiceCount(const Sf2Synth *synth);
void    SF2_RenderFloat(Sf2Synth *synth, float *buffer, int32_t frames, int32_t mix);
void    SF2_RenderShort(Sf2Synth *synth, int16_t *buffer, int32_t frames, int32_t mix);

int32_t          SF2_GetPresetIndex(const Sf2Synth *synth, int32_t bank, int32_t presetNumber);   // -1 absent
const Sf2Preset *SF2_GetPreset(const Sf2Synth *synth, int32_t index);
const Sf2Preset *SF2_GetBankPreset(const Sf2Synth *synth, int32_t bank, int32_t presetNumber);
int32_t          SF2_GetPresetCount(const Sf2Synth *synth);

// Voice helpers the channel layer uses.
void SF2_VoiceCalcPitch(Sf2Synth *synth, Sf2Voice *voice, float pitchShift);
void SF2_VoiceEnd(Sf2Synth *synth, Sf2Voice *voice);        // into release
void SF2_VoiceEndQuick(Sf2Synth *synth, Sf2Voice *voice);   // release over 10 ms
void SF2_LowpassSetup(Sf2Lowpass *filter, double fc);        // fc: fraction of the output rate

// ---- MIDI channels --------------------------------------------------------------------------
Sf2Channel *SF2_GetChannel(Sf2Synth *synth, int32_t channel);   // null outside 0..15
void        SF2_ChannelSetupVoice(Sf2Synth *synth, Sf2Voice *voice);
void        SF2_ChannelNoteOn(Sf2Synth *synth, int32_t channel, int32_t key, float velocity);
void        SF2_ChannelNoteOff(Sf2Synth *synth, int32_t channel, int32_t key);
void        SF2_ChannelNotesOff(Sf2Synth *synth, int32_t channel);   // controller 123
void        SF2_ChannelSoundOff(Sf2Synth *synth, int32_t channel);  // controller 120
int32_t     SF2_ChannelSetPresetNumber(Sf2Synth *synth, int32_t channel, int32_t number, int32_t drums);
int32_t     SF2_ChannelSetBankPreset(Sf2Synth *synth, int32_t channel, int32_t bank, int32_t number);
void        SF2_ChannelSetPresetIndex(Sf2Synth *synth, int32_t channel, int32_t index);
void        SF2_ChannelSetBank(Sf2Synth *synth, int32_t channel, int32_t bank);
void        SF2_ChannelSetPan(Sf2Synth *synth, int32_t channel, float pan);
void        SF2_ChannelSetVolume(Sf2Synth *synth, int32_t channel, float volume);
void        SF2_ChannelSetPitchWheel(Sf2Synth *synth, int32_t channel, int32_t wheel);
void        SF2_ChannelSetPitchRange(Sf2Synth *synth, int32_t channel, float range);
void        SF2_ChannelSetTuning(Sf2Synth *synth, int32_t channel, float tuning);
void        SF2_ChannelMidiControl(Sf2Synth *synth, int32_t channel, int32_t controller, int32_t value);

int32_t SF2_ChannelGetPresetIndex(Sf2Synth *synth, int32_t channel);
int32_t SF2_ChannelGetBank(Sf2Synth *synth, int32_t channel);
int32_t SF2_ChannelGetPresetNumber(Sf2Synth *synth, int32_t channel);
float   SF2_ChannelGetPan(Sf2Synth *synth, int32_t channel);
float   SF2_ChannelGetVolume(Sf2Synth *synth, int32_t channel);
int32_t SF2_ChannelGetPitchWheel(Sf2Synth *synth, int32_t channel);
float   SF2_ChannelGetPitchRange(Sf2Synth *synth, int32_t channel);
float   SF2_ChannelGetTuning(Sf2Synth *synth, int32_t channel);
