// adlib_bank.cpp: the built-in General MIDI bank for two-operator FM, generated from one
// voice design per instrument family (eight programs each, told apart by the modulator's
// ratio, depth and feedback) and one per kind of drum.
#include <cstring>

#include "adlibmidi.h"

namespace {

// One family's design. The carrier sets the envelope one hears; the modulator sets the
// colour. Registers as the chip takes them: 0x20 (tremolo, vibrato, sustain, key-scale
// rate, multiplier), 0x40 (key-scale level, total level), 0x60 (attack, decay), 0x80
// (sustain level, release), waveform.
struct Family {
    uint8_t modChar, carChar;
    uint8_t modLevel, carLevel;
    uint8_t modAD, carAD, modSR, carSR;
    uint8_t modWave, carWave;
    uint8_t feedback;
    uint8_t modMult[8];   // modulator multiplier of each of the family's eight programs
    int8_t  depthStep;    // modulator level change from one program to the next
    int8_t  transpose;
};

constexpr uint8_t SUS = 0x20, VIB = 0x40, TRM = 0x80;

const Family kFamilies[16] = {
    // piano
    {0x00, 0x00, 0x58, 0x02, 0xF3, 0xF2, 0x53, 0xA4, 0, 0, 3, {1, 1, 2, 3, 4, 1, 7, 14}, -1, 0},
    // chromatic percussion: bells, mallets
    {0x00, 0x00, 0x5C, 0x04, 0xF6, 0xF4, 0x46, 0x85, 0, 0, 2, {3, 4, 7, 8, 5, 9, 11, 14}, -1, 0},
    // organ
    {SUS | VIB, SUS, 0x5A, 0x04, 0xF0, 0xF0, 0x04, 0x06, 1, 0, 5, {1, 2, 3, 4, 2, 1, 6, 1}, -2, 0},
    // guitar
    {0x00, 0x00, 0x50, 0x03, 0xF4, 0xF3, 0x56, 0xA6, 0, 0, 4, {1, 2, 3, 1, 2, 3, 1, 5}, -2, 0},
    // bass
    {0x00, 0x00, 0x56, 0x00, 0xF5, 0xF4, 0x58, 0x98, 0, 0, 4, {1, 1, 1, 2, 1, 1, 2, 3}, -1, 0},
    // strings
    {SUS | VIB, SUS | VIB, 0x60, 0x05, 0x73, 0x62, 0x14, 0x16, 0, 0, 3, {1, 1, 1, 1, 2, 2, 3, 2}, -1, 0},
    // ensemble
    {SUS | VIB, SUS | VIB, 0x64, 0x04, 0x62, 0x52, 0x14, 0x17, 0, 0, 2, {1, 1, 2, 1, 1, 2, 3, 1}, -1, 0},
    // brass
    {SUS, SUS | VIB, 0x52, 0x03, 0x82, 0x72, 0x14, 0x16, 0, 0, 5, {1, 1, 1, 1, 1, 1, 1, 1}, -2, 0},
    // reed
    {SUS, SUS | VIB, 0x58, 0x04, 0x93, 0x83, 0x14, 0x16, 2, 0, 4, {2, 1, 3, 2, 1, 2, 3, 4}, -1, 0},
    // pipe
    {SUS | VIB, SUS | VIB, 0x68, 0x05, 0x82, 0x72, 0x14, 0x17, 0, 0, 1, {1, 2, 1, 2, 3, 1, 4, 2}, -1, 0},
    // synth lead
    {SUS, SUS, 0x4E, 0x03, 0xF1, 0xF1, 0x05, 0x06, 2, 0, 6, {1, 2, 1, 3, 2, 4, 1, 1}, -1, 0},
    // synth pad
    {SUS | VIB, SUS | VIB, 0x60, 0x05, 0x42, 0x32, 0x13, 0x14, 0, 0, 3, {1, 2, 1, 3, 1, 2, 4, 1}, -1, 0},
    // synth effects
    {SUS | TRM, SUS | VIB, 0x5C, 0x05, 0x52, 0x42, 0x13, 0x14, 3, 0, 5, {3, 5, 2, 7, 4, 9, 6, 11}, -1, 0},
    // ethnic
    {0x00, 0x00, 0x54, 0x03, 0xF4, 0xF3, 0x55, 0x96, 0, 0, 4, {2, 3, 1, 4, 2, 3, 5, 1}, -1, 0},
    // percussive
    {0x00, 0x00, 0x50, 0x02, 0xF8, 0xF6, 0x78, 0x88, 0, 0, 6, {1, 3, 2, 5, 1, 4, 7, 9}, -1, 0},
    // sound effects
    {SUS | TRM | VIB, SUS, 0x4C, 0x04, 0x63, 0x53, 0x24, 0x25, 0, 0, 7, {11, 15, 8, 13, 14, 10, 12, 15}, -1, 0},
};

struct Drum {
    uint8_t modChar, carChar, modLevel, carLevel, modAD, carAD, modSR, carSR, modWave, carWave, feedback;
    uint8_t note;   // the pitch it always plays; 0 plays the key itself
};

// Kinds of drum: low thud, noisy snare, tonal tom, short and long metallic, woody click.
const Drum kKick = {0x00, 0x00, 0x14, 0x00, 0xF9, 0xF7, 0xF8, 0xF8, 0, 0, 6, 36};
const Drum kSnare = {0x0F, 0x00, 0x08, 0x00, 0xF8, 0xF7, 0xF8, 0xF7, 0, 0, 14, 60};
const Drum kTom = {0x01, 0x00, 0x1A, 0x00, 0xF8, 0xF5, 0xF7, 0xF6, 0, 0, 4, 0};
const Drum kHatClosed = {0x0F, 0x0F, 0x04, 0x05, 0xFA, 0xF9, 0xFA, 0xFA, 0, 0, 14, 88};
const Drum kHatOpen = {0x0F, 0x0F, 0x04, 0x05, 0xF6, 0xF5, 0xF6, 0xF5, 0, 0, 14, 88};
const Drum kCymbal = {0x0E, 0x0C, 0x03, 0x04, 0xF3, 0xF3, 0xF3, 0xF3, 0, 0, 14, 84};
const Drum kClick = {0x03, 0x01, 0x18, 0x02, 0xFA, 0xF8, 0xFA, 0xF9, 0, 0, 8, 0};

const Drum &drumFor(int32_t key)
{
    switch (key) {
    case 35: case 36: return kKick;
    case 37: case 38: case 39: case 40: return kSnare;
    case 41: case 43: case 45: case 47: case 48: case 50: return kTom;
    case 42: case 44: return kHatClosed;
    case 46: return kHatOpen;
    case 49: case 51: case 52: case 53: case 55: case 57: case 59: return kCymbal;
    default: return kClick;
    }
}

struct Bank {
    uint8_t t[ADLIB_TIMBRES][ADLIB_TIMBRE_BYTES];
    Bank()
    {
        memset(t, 0, sizeof t);
        for (int32_t p = 0; p < 128; p++) {
            const Family &f = kFamilies[p / 8];
            int32_t       i = p % 8;
            uint8_t      *x = t[p];
            int32_t       level = (f.modLevel & 0x3F) + f.depthStep * i;
            level = level < 0 ? 0 : level > 0x3F ? 0x3F : level;
            x[0] = uint8_t(f.modChar | f.modMult[i]);
            x[1] = uint8_t(f.carChar | 0x01);
            x[2] = uint8_t((f.modLevel & 0xC0) | level);
            x[3] = f.carLevel;
            x[4] = f.modAD;
            x[5] = f.carAD;
            x[6] = f.modSR;
            x[7] = f.carSR;
            x[8] = f.modWave;
            x[9] = f.carWave;
            // Odd programs of a family shade the feedback by one step for a second colour.
            int32_t fb = f.feedback + ((i & 1) ? (f.feedback < 7 ? 1 : -1) : 0);
            x[10] = uint8_t(fb << 1);
            x[11] = uint8_t(f.transpose);
            x[12] = 0;
        }
        for (int32_t key = 0; key < 128; key++) {
            const Drum &d = drumFor(key);
            uint8_t    *x = t[128 + key];
            x[0] = d.modChar, x[1] = d.carChar, x[2] = d.modLevel, x[3] = d.carLevel;
            x[4] = d.modAD, x[5] = d.carAD, x[6] = d.modSR, x[7] = d.carSR;
            x[8] = d.modWave, x[9] = d.carWave, x[10] = uint8_t(d.feedback & 0x0E);
            // Toms and the rest follow their key, kept within the driver's eight octaves.
            int32_t note = d.note ? d.note : key < 24 ? 24 : key > 100 ? 100 : key;
            x[11] = uint8_t(note);
            x[12] = 0;
        }
    }
};

}   // namespace

const uint8_t *AdLibMidi_BuiltinBank(void)
{
    static const Bank bank;
    return &bank.t[0][0];
}
