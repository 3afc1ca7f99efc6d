// opl3.h: a sample-by-sample emulation of the YMF262 FM synthesis chip, driven by register
// writes (at once or through a timestamped queue) and resampled to the mixer's rate.
#pragma once
#include <cstdint>

constexpr int32_t OPL3_NATIVE_RATE = 49716;
constexpr int32_t OPL3_QUEUE_SIZE = 1024;

enum Opl3EnvelopeState : uint8_t { OPL3_EG_ATTACK, OPL3_EG_DECAY, OPL3_EG_SUSTAIN, OPL3_EG_RELEASE };
enum Opl3ChannelType : uint8_t { OPL3_CH_2OP, OPL3_CH_4OP_FIRST, OPL3_CH_4OP_SECOND, OPL3_CH_DRUM };

struct Opl3Channel;

// The modulation, tremolo and output references point into the chip itself, so a chip
// must not be copied once reset.
struct Opl3Slot {
    int16_t        out, prevOut;
    int16_t        feedbackIn;
    const int16_t *modIn;
    int16_t        egLevel;   // 9-bit attenuation, 0 loudest
    int16_t        egOut;
    uint8_t        egState;
    uint8_t        key;       // bit 0 note key-on, bit 1 rhythm key-on
    int16_t        kslAtten;
    const uint8_t *tremoloIn;
    uint32_t       phase;
    uint16_t       phaseOut;
    uint8_t        phaseReset;
    uint8_t        regTremolo, regVibrato, regSustain, regKsr, regMult;
    uint8_t        regKsl, regTotalLevel, regAttack, regDecay, regSustainLevel, regRelease, regWave;
    uint8_t        number;
    Opl3Channel   *channel;
};

struct Opl3Channel {
    Opl3Slot      *slots[2];
    Opl3Channel   *pair;
    const int16_t *outputs[4];
    uint16_t       fnum;
    uint8_t        block, ksv;
    uint8_t        feedback, connection, algorithm, type;
    uint8_t        enableA, enableB;
    int32_t        leftGain, rightGain;   // 16.16
    uint8_t        number;
};

struct Opl3QueuedWrite {
    uint16_t reg;     // 9-bit register, 0x200 while pending
    uint8_t  value;
    uint64_t time;
};

struct Opl3Chip {
    Opl3Channel channels[18];
    Opl3Slot    slots[36];
    uint8_t     opl3Mode, stereoExt, noteSelect, rhythm;
    uint8_t     tremoloShift, vibratoShift;
    uint16_t    counter;
    uint8_t     tremoloPos, tremolo, vibratoPos;
    uint64_t    egTimer;
    uint8_t     egCarry, egPhase, egAdd;
    uint32_t    noise;
    uint8_t     hh2, hh3, hh7, hh8, tc3, tc5;
    int32_t     mixLeft, mixRight;
    int16_t     zero;           // what unconnected inputs point at
    uint8_t     zeroTremolo;
    // Resampler.
    int32_t     rateRatio, ratePos;
    int16_t     prevSample[2], curSample[2];
    // Write queue.
    Opl3QueuedWrite queue[OPL3_QUEUE_SIZE];
    uint32_t    queueWrite, queueRead;
    uint64_t    lastQueuedTime, sampleCount;
};

void opl3Reset(Opl3Chip *chip, int32_t sampleRate);
void opl3WriteRegister(Opl3Chip *chip, uint16_t reg, uint8_t value);
void opl3WriteRegisterQueued(Opl3Chip *chip, uint16_t reg, uint8_t value);
void opl3Generate(Opl3Chip *chip, int16_t out[2]);
void opl3RenderSample(Opl3Chip *chip, int16_t out[2]);
void opl3RenderBlock(Opl3Chip *chip, int16_t *out, int32_t count);

// The look-up tables, for the tests that hold them against their rules.
extern const uint16_t opl3LogSin[256];
extern const uint16_t opl3Exp[256];
const int32_t *opl3PanTable(void);   // 256 entries, built by the first reset
// The output of waveform wf (0..7) for a 10-bit phase and an envelope attenuation.
int16_t opl3Waveform(int32_t wf, uint16_t phase, uint16_t envelope);
