// adlibmidi.cpp: General MIDI on the OPL3 emulation. MIDI channels own lists of sounding
// voices; a note takes the voice released longest ago, loads its timbre, and sets volume,
// pitch and pan through queued register writes.
#include "adlibmidi.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "audio_cvars.h"
#include "midi.h"
#include "multivoc.h"

namespace {

// The single emulated chip that every register write goes to; StartPlayback resets it at the
// mixer's rate.
Opl3Chip     chip;
// The working timbre bank, with 128 melodic programs and then 128 percussion keys. It is filled
// from the built-in bank on the first Init unless RegisterTimbreBank filled it first.
uint8_t      bank[ADLIB_TIMBRES][ADLIB_TIMBRE_BYTES];
bool         bankLoaded = false;
AdLibVoice   voices[ADLIB_VOICES];
AdLibChannel channels[16];
using VoiceList = AdLibVoiceList;
// Holds the voices that are not sounding. Releases append at the tail and allocVoice takes the
// head, so a new note gets the voice released longest ago.
VoiceList    freeList;

int32_t masterVolume = 255;
int32_t tickRate = -1;           // MIDI ticks per second; -1 until a tempo is set
// Grows by tickRate for each rendered frame; each mixRate of it is one MIDI tick due.
int64_t tickAccumulator = 0;
int32_t levelVolume[36];         // per operator (slot x 2 + bank): 63 - total level
int32_t levelKsl[36];            // and the key-scale-level bits
// The semitone and block of notes 0..95, which is why setVoicePitch clamps notes to that range.
uint8_t noteSemitone[96], noteOctave[96];
// F-numbers indexed by fine bend row (0..31) and semitone.
uint16_t freqTable[32][12];
bool     freqBuilt = false;

// The modulator slot of each of the nine channels in a register set; the carrier is three slots
// further on.
const uint8_t kChannelSlot[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};
// The register offset of each of the 18 slots, with offsets 6, 7, 14 and 15 skipped. Example:
// channel 3 has slots 6 and 9, at offsets 8 and 11.
const uint8_t kSlotOffset[18] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};

// Rows 0 and 31 as tuned; the rows between follow 343 x 2^((semitone + row / 32) / 12).
const uint16_t kRow0[12] = {343, 363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647};
const uint16_t kRow31[12] = {362, 383, 407, 431, 456, 484, 512, 543, 575, 610, 646, 684};

// Runs only once and also fills the note-to-semitone and block tables. Example: row 16, semitone 0
// gives round(343 x 2^(0.5/12)) = 353.
void buildFrequencyTable(void)
{
    if (freqBuilt) return;
    for (int32_t n = 0; n < 96; n++) {
        noteSemitone[n] = uint8_t(n % 12);
        noteOctave[n] = uint8_t(n / 12);
    }
    for (int32_t row = 0; row < 32; row++)
        for (int32_t s = 0; s < 12; s++)
            freqTable[row][s] = uint16_t(std::lround(343.0 * std::pow(2.0, (s + row / 32.0) / 12.0)));
    // Rows 0 and 31 from the formula are replaced by the tuned values; row 31, semitone 0 would
    // otherwise be 363, not 362.
    memcpy(freqTable[0], kRow0, sizeof kRow0);
    memcpy(freqTable[31], kRow31, sizeof kRow31);
    freqBuilt = true;
}

void write(uint16_t reg, uint8_t value) { opl3WriteRegisterQueued(&chip, reg, value); }

// Voices 0..8 use the register set at 0x100 and voices 9..17 the set at 0; within a set, the
// number mod 9 is the channel. Example: voice 12 is channel 3 of set 0.
int32_t voiceChannel(const AdLibVoice *v) { return v->number % 9; }
uint16_t voiceSet(const AdLibVoice *v) { return v->number < 9 ? 0x100 : 0; }
int32_t modSlot(const AdLibVoice *v) { return kChannelSlot[voiceChannel(v)]; }
int32_t carSlot(const AdLibVoice *v) { return kChannelSlot[voiceChannel(v)] + 3; }

// Overwrites v's links, so v must not still be in another list.
void listAppend(VoiceList *l, AdLibVoice *v)
{
    v->next = nullptr;
    v->prev = l->last;
    if (l->last) l->last->next = v;
    else l->first = v;
    l->last = v;
}

// v must be in l; its links are cleared afterwards.
void listRemove(VoiceList *l, AdLibVoice *v)
{
    if (v->prev) v->prev->next = v->next;
    else l->first = v->next;
    if (v->next) v->next->prev = v->prev;
    else l->last = v->prev;
    v->next = v->prev = nullptr;
}

VoiceList *channelList(int32_t c) { return &channels[c].voices; }

// Puts all 18 voices back on the free list in number order and resets every channel to volume 90,
// pan 64 and a 200-cent bend range. Nothing is written to the chip, so notes already keyed on keep
// sounding.
void resetVoices(void)
{
    freeList = {nullptr, nullptr};
    for (int32_t i = 0; i < ADLIB_VOICES; i++) {
        AdLibVoice *v = &voices[i];
        *v = AdLibVoice{};
        v->number = i;
        v->channel = -1;
        v->timbre = -1;
        v->bank = i < 9 ? 0 : 1;
        listAppend(&freeList, v);
    }
    for (AdLibChannel &c : channels) {
        c = AdLibChannel{};
        c.volume = 90;
        c.pan = 64;
        c.bendRange = 200;
        c.bendRangeSemitones = 2;
    }
}

// Writes both register sets: 0x20 into 0x01, and the stereo setting into 0x105 with bit 0 set. For
// each channel it clears frequency and key-on, sets waveform 0, and sets the envelope and level
// registers to 0xFF, whose total level of 63 is full attenuation.
void resetChip(void)
{
    write(0x01, 0x20);
    write(0x08, 0);
    write(0xBD, 0);
    write(0x105, uint8_t(mus_al_stereo * 2 + 1));
    for (uint16_t set : {uint16_t(0), uint16_t(0x100)}) {
        for (int32_t c = 0; c < 9; c++) {
            write(set | (0xA0 + c), 0);
            write(set | (0xB0 + c), 0);
            uint16_t mo = kSlotOffset[kChannelSlot[c]], co = kSlotOffset[kChannelSlot[c] + 3];
            for (uint16_t base : {uint16_t(0xE0), uint16_t(0x60), uint16_t(0x80), uint16_t(0x40)}) {
                uint8_t value = base == 0xE0 ? 0 : 0xFF;
                write(set | (base + mo), value);
                write(set | (base + co), value);
            }
        }
    }
}

// Programs both operators of v from bank entry t and remembers t, so NoteOn skips the reload while
// the voice keeps that timbre. Bytes 0-1 are characteristic, 2-3 level, 4-5 attack/decay, 6-7
// sustain/release and 8-9 waveform, modulator first then carrier; byte 10 is feedback.
void loadTimbre(AdLibVoice *v, int32_t t)
{
    const uint8_t *T = bank[t];
    uint16_t       r = voiceSet(v);
    int32_t        c = voiceChannel(v);
    uint16_t       mo = kSlotOffset[modSlot(v)], co = kSlotOffset[carSlot(v)];
    int32_t        ml = modSlot(v) * 2 + v->bank, cl = carSlot(v) * 2 + v->bank;

    // Each level is cached as 63 minus the total level, with the key-scale bits kept apart, for
    // setVoiceVolume to scale.
    levelVolume[ml] = (~T[2]) & 0x3F;
    levelKsl[ml] = T[2] & 0xC0;
    // The channel is keyed off before its operators change.
    write(r | (0xA0 + c), 0);
    write(r | (0xB0 + c), 0);
    write(r | (0x80 + mo), 0xFF);
    write(r | (0x60 + mo), T[4]);
    write(r | (0x80 + mo), T[6]);
    write(r | (0x20 + mo), T[0]);
    write(r | (0xE0 + mo), T[8]);
    write(r | (0x40 + mo), T[2]);
    // Only the feedback bits reach the chip, with bits 4 and 5 set to enable both outputs.
    write(r | (0xC0 + c), uint8_t((T[10] & 0x0E) | 0x30));
    levelVolume[cl] = (~T[3]) & 0x3F;
    levelKsl[cl] = T[3] & 0xC0;
    // The carrier starts at full attenuation; its real level comes from setVoiceVolume, which
    // NoteOn calls before the key goes on.
    write(r | (0x40 + co), 0x3F);
    write(r | (0x80 + co), 0xFF);
    write(r | (0x60 + co), T[5]);
    write(r | (0x80 + co), T[7]);
    write(r | (0x20 + co), T[1]);
    write(r | (0xE0 + co), T[9]);
    v->timbre = t;
}

// Velocity plus the timbre's signed byte 12 is clamped to 0..127 and moved up to 128..255. It is
// multiplied by channel volume and the cached level, then divided by 2^15. Example: velocity 100,
// volume 90, level 61 gives 228 x 90 x 61 >> 15 = 38, written as attenuation 38 ^ 63 = 25. The top
// case, 255 x 127 x 63, gives 62, so the result stays within six bits.
void setVoiceVolume(AdLibVoice *v)
{
    // A voice that never loaded a timbre has no cached levels.
    if (v->timbre < 0) return;
    const uint8_t *T = bank[v->timbre];
    int32_t        cv = channels[v->channel].volume;
    int32_t        vel = v->velocity + int8_t(T[12]);
    vel = (vel > 127 ? 127 : vel < 0 ? 0 : vel) + 128;
    int32_t ml = modSlot(v) * 2 + v->bank, cl = carSlot(v) * 2 + v->bank;
    uint16_t r = voiceSet(v);

    int32_t t = (vel * cv * levelVolume[cl]) >> 15;
    write(r | (0x40 + kSlotOffset[carSlot(v)]), uint8_t((t ^ 0x3F) | levelKsl[cl]));
    // The modulator level is written only when bit 0 of byte 10 is set; otherwise it keeps the
    // level loadTimbre wrote.
    if (T[10] & 1) {
        int32_t m = mus_al_additivemode ? vel * levelVolume[ml] : t;
        write(r | (0x40 + kSlotOffset[modSlot(v)]), uint8_t((((m * cv) >> 15) ^ 0x3F) | levelKsl[ml]));
    }
}

// Percussion plays the timbre's byte 11 as a fixed note; other channels add it to the key as a
// signed transpose. The note drops an octave, takes the channel's whole bend steps and is clamped
// to the 96 table notes; the channel's fine row then picks the F-number. Example: key 60 with no
// bend gives note 48, which is semitone 0, block 4, so the word is 343 | 4 << 10 = 0x1157, sent
// with key-on as 0x57 and 0x31.
void setVoicePitch(AdLibVoice *v)
{
    const AdLibChannel &ch = channels[v->channel];
    int32_t             note;
    if (v->channel == 9) note = bank[v->timbre][11];
    else note = v->key + int8_t(bank[v->timbre][11]);
    note += ch.bendSemitones - 12;
    note = note < 0 ? 0 : note > 95 ? 95 : note;
    uint16_t word = uint16_t(freqTable[ch.bendFine][noteSemitone[note]] | (noteOctave[note] << 10));
    // Stored without the key-on bit, so releaseNote can key off by rewriting the high byte.
    v->frequency = word;
    uint16_t r = voiceSet(v);
    int32_t  c = voiceChannel(v);
    uint16_t withKey = uint16_t(word | v->keyOn);
    write(r | (0xA0 + c), uint8_t(withKey & 0xFF));
    write(r | (0xB0 + c), uint8_t(withKey >> 8));
}

// Pan 0..127 is doubled, and the mask keeps out-of-range controller values to one byte. Example:
// pan 64 writes 128.
void setVoicePan(AdLibVoice *v)
{
    if (!mus_al_stereo) return;
    write(voiceSet(v) | (0xD0 + voiceChannel(v)), uint8_t((channels[v->channel].pan * 2) & 0xFF));
}

// Returns null when all 18 voices are sounding.
AdLibVoice *allocVoice(void)
{
    AdLibVoice *v = freeList.first;
    if (v) listRemove(&freeList, v);
    return v;
}

// Keys off the channel's first voice holding the key, which is the oldest with that key. It
// rewrites the high frequency byte without key-on, so the note enters its release at the same
// pitch. Keys are compared as given, while NoteOn stores them masked to 0..127. Nothing happens
// when no voice matches.
void releaseNote(int32_t channel, int32_t key)
{
    VoiceList *l = channelList(channel);
    for (AdLibVoice *v = l->first; v; v = v->next) {
        if (v->key != key) continue;
        v->keyOn = 0;
        write(voiceSet(v) | (0xB0 + voiceChannel(v)), uint8_t(v->frequency >> 8));
        listRemove(l, v);
        listAppend(&freeList, v);
        return;
    }
}

template <typename F> void forChannelVoices(int32_t channel, F f)
{
    for (AdLibVoice *v = channels[channel].voices.first; v; v = v->next) f(v);
}

}   // namespace

// ---- Driver row ----------------------------------------------------------------------------

int32_t AdLibMidi_GetError(void) { return 0; }

const char *AdLibMidi_ErrorString(int32_t code)
{
    return (code == -1 || code == 0) ? "AdLib ok." : "Unknown AdLib error.";
}

// A bank registered before the first Init is kept. Init clears every callback except the six set
// here, leaves the music routine unhooked, and resets voices and registers; StartPlayback must
// follow to reset the chip and hook Service.
int32_t AdLibMidi_MIDI_Init(MidiCallbacks *cb)
{
    if (!bankLoaded) {
        memcpy(bank, AdLibMidi_BuiltinBank(), sizeof bank);
        bankLoaded = true;
    }
    buildFrequencyTable();
    MV_UnhookMusicRoutine();
    resetVoices();
    resetChip();
    *cb = MidiCallbacks{};
    cb->NoteOff = AdLibMidi_NoteOff;
    cb->NoteOn = AdLibMidi_NoteOn;
    cb->ControlChange = AdLibMidi_ControlChange;
    cb->ProgramChange = AdLibMidi_ProgramChange;
    cb->PitchBend = AdLibMidi_PitchBend;
    cb->SetVolume = AdLibMidi_SetVolume;
    masterVolume = 255;
    return 0;
}

int32_t AdLibMidi_MIDI_StartPlayback(void)
{
    // The order is: reset the chip at the mix rate, rewrite its registers, clear the voices, and
    // only then hook Service.
    MV_UnhookMusicRoutine();
    opl3Reset(&chip, MV_GetMixRate());
    for (int32_t n = 0; n < 96; n++) {
        noteSemitone[n] = uint8_t(n % 12);
        noteOctave[n] = uint8_t(n / 12);
    }
    buildFrequencyTable();
    resetChip();
    resetVoices();
    MV_HookMusicRoutine(AdLibMidi_MIDI_Service);
    return 0;
}

// Stops rendering only; voices, channels and registers stay as they are.
void AdLibMidi_MIDI_HaltPlayback(void) { MV_UnhookMusicRoutine(); }

void AdLibMidi_MIDI_Shutdown(void)
{
    MV_UnhookMusicRoutine();
    resetVoices();
    resetChip();
}

// Example: tempo 120 with division 96 gives 192 ticks per second. The accumulator restarts, so the
// next tick is a full period away.
void AdLibMidi_MIDI_SetTempo(int32_t tempo, int32_t division)
{
    // Worked in 64 bits: a fast tempo times a fine division passes 2^31.
    int64_t rate = int64_t(tempo) * division / 60;
    tickRate = rate < 0 ? 0 : rate > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(rate);
    tickAccumulator = 0;
}

// Example at 44100 Hz and 192 ticks per second, starting from 0: no tick is due, the next is
// ceil(44100 / 192) = 230 frames away, and the accumulator becomes 44160. The next call runs one
// tick and leaves 60. With tickRate -1 no tick runs and the clock stands still; with 0 nothing
// ever comes due.
int32_t AdLibMidi_RunTicks(int32_t mixRate, int32_t maxFrames)
{
    // A rate of 0 would make every frame a tick, forever.
    if (mixRate <= 0) mixRate = 44100;
    while (tickAccumulator >= mixRate) {
        if (tickRate >= 0) MIDI_ServiceRoutine();
        tickAccumulator -= mixRate;
    }
    int32_t frames = maxFrames;
    if (tickRate > 0) {
        const int64_t toTick = (int64_t(tickRate) + mixRate - tickAccumulator - 1) / tickRate;
        if (toTick < frames) frames = int32_t(toTick);
    }
    if (tickRate >= 0) tickAccumulator += int64_t(frames) * tickRate;
    return frames;
}

// Advances the tempo clock one frame at a time, so MIDI ticks land between samples, then renders
// one chip frame. The output is shifted by the post-amp setting, scaled by master volume over 255
// and saturated to 16 bits. Mono averages the two sides, so 1000 and 1000 at full volume give
// 1000.
void AdLibMidi_MIDI_Service(void)
{
    int16_t *buffer;
    int32_t  bytes;
    MV_GetMusicBuffer(&buffer, &bytes);
    int32_t mixRate = MV_GetMixRate();
    bool    stereo = MV_GetChannels() == 2;
    // A stereo frame takes four bytes and a mono frame two.
    int32_t frames = bytes / (stereo ? 4 : 2);
    int32_t amp = mus_al_postamp;
    auto    sat = [](int64_t v) -> int16_t { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); };
    for (int32_t i = 0; i < frames; i++) {
        AdLibMidi_RunTicks(mixRate, 1);
        int16_t s[2];
        opl3RenderSample(&chip, s);
        if (stereo) {
            buffer[2 * i] = sat((int64_t(s[0]) << amp) * masterVolume / 255);
            buffer[2 * i + 1] = sat((int64_t(s[1]) << amp) * masterVolume / 255);
        } else {
            buffer[i] = sat(((int64_t(s[0]) + s[1]) << amp) * masterVolume / 510);
        }
    }
}

// ---- MIDI messages -------------------------------------------------------------------------

void AdLibMidi_SetVolume(int32_t volume) { masterVolume = volume < 0 ? 0 : volume > 255 ? 255 : volume; }

// Sounding voices keep their timbre; the new program applies from the next NoteOn.
void AdLibMidi_ProgramChange(int32_t channel, int32_t program)
{
    if (channel < 0 || channel > 15) return;
    channels[channel].program = program & 0x7F;
}

void AdLibMidi_NoteOff(int32_t channel, int32_t key, int32_t)
{
    if (channel < 0 || channel > 15) return;
    releaseNote(channel, key);
}

void AdLibMidi_NoteOn(int32_t channel, int32_t key, int32_t velocity)
{
    if (channel < 0 || channel > 15) return;
    key &= 0x7F;
    // A velocity of 0 is treated as a note-off.
    if (velocity == 0) {
        releaseNote(channel, key);
        return;
    }
    AdLibVoice *v = allocVoice();
    // When every voice is busy, the oldest percussion voice is released and becomes the only free
    // voice, which is then taken. Melodic notes are never stolen, so a note is dropped when all 18
    // voices hold melodic notes.
    if (!v && channels[9].voices.first) {
        releaseNote(9, channels[9].voices.first->key);
        v = allocVoice();
    }
    if (!v) return;
    v->key = key;
    v->channel = channel;
    v->velocity = velocity;
    // Bit 13 of the frequency word is key-on.
    v->keyOn = 0x2000;
    listAppend(channelList(channel), v);
    int32_t timbre = channel == 9 ? 128 + key : channels[channel].program;
    // Timbre and volume are set before setVoicePitch writes the key-on, so the note starts at its
    // own level.
    if (v->timbre != timbre) loadTimbre(v, timbre);
    setVoiceVolume(v);
    setVoicePitch(v);
    setVoicePan(v);
}

void AdLibMidi_PitchBend(int32_t channel, int32_t lsb, int32_t msb)
{
    if (channel < 0 || channel > 15) return;
    AdLibChannel &ch = channels[channel];
    ch.pitchBend = msb * 256 + lsb;
    // The bend is split into whole steps of 1638400 and into 32nds of that step (51200), which
    // choose the frequency row. It is applied at once to the channel's sounding voices.
    int32_t b = ch.pitchBend * ch.bendRange;
    ch.bendSemitones = b / 1638400 - ch.bendRangeSemitones;
    ch.bendFine = (b / 51200) % 32;
    if (ch.bendFine < 0) ch.bendFine += 32;   // the table has rows 0..31 only
    forChannelVoices(channel, setVoicePitch);
}

void AdLibMidi_ControlChange(int32_t channel, int32_t number, int32_t value)
{
    if (channel < 0 || channel > 15) return;
    AdLibChannel &ch = channels[channel];
    switch (number) {
    case 6:
        // Data entry sets the bend range, in cents, only while the selected parameter is 0; the
        // new range applies from the next PitchBend.
        if (ch.rpn == 0) {
            ch.bendRangeSemitones = value;
            ch.bendRange = value * 100 + ch.bendRangeCents;
        }
        break;
    case 7:
        ch.volume = value < 0 ? 0 : value > 127 ? 127 : value;
        forChannelVoices(channel, setVoiceVolume);
        break;
    case 10:
        if (channel == 9) break;
        ch.pan = value;
        forChannelVoices(channel, setVoicePan);
        break;
    case 38:
        if (ch.rpn == 0) {
            ch.bendRangeCents = value;
            ch.bendRange = ch.bendRangeSemitones * 100 + value;
        }
        break;
    case 94: ch.effect4 = value; break;
    // rpn takes its high byte from controller 100 and its low byte from controller 101.
    case 100: ch.rpn = (value << 8) | (ch.rpn & 0xFF); break;
    case 101: ch.rpn = (ch.rpn & 0xFF00) | value; break;
    case 121:
        // Every voice goes back to the free list: key the sounding ones off first, or
        // their notes would hold on the chip with nothing left to release them.
        for (AdLibVoice &v : voices) {
            if (!v.keyOn) continue;
            v.keyOn = 0;
            write(voiceSet(&v) | (0xB0 + voiceChannel(&v)), uint8_t(v.frequency >> 8));
        }
        // resetVoices resets every channel, programs and bends included, not only this one, and
        // empties all voice lists.
        resetVoices();
        ch.volume = 90;
        forChannelVoices(channel, setVoiceVolume);
        if (channel != 9) {
            ch.pan = 64;
            forChannelVoices(channel, setVoicePan);
        }
        ch.effect4 = 0;
        break;
    case 123:
        while (ch.voices.first) releaseNote(channel, ch.voices.first->key);
        break;
    default: break;
    }
}

void AdLibMidi_SetStereo(int32_t on)
{
    // Called from the console while the renderer may be draining the write queue.
    MV_Lock();
    // Bit 0 of 0x105 stays set, as in resetChip.
    write(0x105, uint8_t(on * 2 + 1));
    MV_Unlock();
}

void AdLibMidi_RegisterTimbreBank(const uint8_t *timbres)
{
    // Voices keep the timbre number they hold, and NoteOn reloads only when it changes. New bytes
    // therefore reach a voice only when it loads another timbre or after resetVoices.
    memcpy(bank, timbres, sizeof bank);
    bankLoaded = true;
}

Opl3Chip *AdLibMidi_GetChip(void) { return &chip; }

const AdLibVoice   *AdLibMidi_GetVoice(int32_t n) { return &voices[n]; }
const AdLibChannel *AdLibMidi_GetChannel(int32_t c) { return &channels[c]; }
int32_t             AdLibMidi_GetFNumber(int32_t row, int32_t semitone)
{
    // Builds the table on demand, so tests can read it before Init.
    buildFrequencyTable();
    return freqTable[row][semitone];
}
int32_t AdLibMidi_GetTickRate(void) { return tickRate; }
int32_t AdLibMidi_GetMasterVolume(void) { return masterVolume; }
