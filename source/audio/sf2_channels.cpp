// sf2_channels.cpp: MIDI channels for the SoundFont synthesizer: each holds its preset, bank,
// pitch wheel and range, tuning, pan, volume and expression and the registered-parameter
// state, applies them to the voices it starts and, when they change, to its sounding voices.
#include <cmath>

#include "sf2.h"

namespace {

Sf2Channel *existing(Sf2Synth *f, int32_t channel)
{
    // Unlike SF2_GetChannel, this never creates a channel. The getters therefore return their
    // defaults for channels that were never set up.
    if (!f || !f->channels.setupVoice || channel < 0 || channel >= f->channels.channelNum) return nullptr;
    return &f->channels.channels[channel];
}

void panFactors(Sf2Voice *v, float pan)
{
    // Equal-power panning over -0.5 to 0.5: at 0 both factors are sqrt(0.5) ≈ 0.707, so their
    // squares add up to 1. At or beyond ±0.5 the sound goes fully to one side.
    if (pan <= -0.5f) v->panFactorLeft = 1.0f, v->panFactorRight = 0.0f;
    else if (pan >= 0.5f) v->panFactorLeft = 0.0f, v->panFactorRight = 1.0f;
    else v->panFactorLeft = std::sqrt(0.5f - pan), v->panFactorRight = std::sqrt(0.5f + pan);
}

float pitchShift(const Sf2Channel &c)
{
    // At the centre the formula would give 8192/16383·4 − 2 ≈ 0.00024 rather than 0, so the centre
    // returns the tuning exactly.
    if (c.pitchWheel == 8192) return c.tuning;
    // The wheel range 0–16383 maps to -pitchRange to +pitchRange semitones; for example, 16383
    // with a range of 2 gives +2 plus the tuning.
    return c.pitchWheel / 16383.0f * c.pitchRange * 2.0f - c.pitchRange + c.tuning;
}

template <typename F> void forChannelVoices(Sf2Synth *f, int32_t channel, F fn)
{
    for (int32_t i = 0; i < f->voiceNum; i++) {
        Sf2Voice *v = &f->voices[i];
        if (v->preset != -1 && v->channel == channel) fn(v);
    }
}

void applyPitch(Sf2Synth *f, int32_t channel)
{
    const float shift = pitchShift(f->channels.channels[channel]);
    forChannelVoices(f, channel, [&](Sf2Voice *v) { SF2_VoiceCalcPitch(f, v, shift); });
}

void applyVolume(Sf2Synth *f, int32_t channel, const Sf2Channel &c)
{
    // Volume and expression are each scaled to 0–1, multiplied and then cubed; for example, a
    // half-way volume with full expression gives 0.5³ = 0.125, about -18 dB.
    const float v = float(c.midiVolume) / 16383.0f * float(c.midiExpression) / 16383.0f;
    SF2_ChannelSetVolume(f, channel, v * v * v);
}

}   // namespace

// Creates channels lazily: every slot up to the one requested gets defaults, so channelNum becomes
// the highest requested channel plus one. The defaults are centred wheel and pan, full volume and
// expression, no RPN selected, and a range of 2 semitones. Installing setupVoice marks the channel
// set as in use.
Sf2Channel *SF2_GetChannel(Sf2Synth *f, int32_t channel)
{
    if (!f || channel < 0 || channel >= SF2_CHANNELS) return nullptr;
    Sf2Channels &set = f->channels;
    if (!set.setupVoice) {
        set.setupVoice = SF2_ChannelSetupVoice;
        set.channelNum = 0;
        set.activeChannel = 0;
    }
    for (; set.channelNum <= channel; set.channelNum++) {
        Sf2Channel &c = set.channels[set.channelNum];
        c = Sf2Channel{};
        c.pitchWheel = c.midiPan = 8192;
        c.midiVolume = c.midiExpression = 16383;
        c.midiRPN = 0xFFFF;
        c.pitchRange = 2.0f;
    }
    return &set.channels[channel];
}

void SF2_ChannelSetupVoice(Sf2Synth *f, Sf2Voice *v)
{
    // Reads activeChannel, which SF2_ChannelNoteOn sets just before calling SF2_NoteOn, so the new
    // voice gets the right channel's settings.
    const int32_t     ch = f->channels.activeChannel;
    const Sf2Channel &c = f->channels.channels[ch];
    v->channel = ch;
    // The channel gain is added to the note's gain once here. After that, SF2_ChannelSetVolume
    // shifts sounding voices only by the difference.
    v->noteGainDB += c.gainDB;
    SF2_VoiceCalcPitch(f, v, pitchShift(c));
    panFactors(v, v->region->pan + c.panOffset);
}

void SF2_ChannelNoteOn(Sf2Synth *f, int32_t channel, int32_t key, float velocity)
{
    Sf2Channel *c = existing(f, channel);
    if (!c) return;
    // This has to be set before SF2_NoteOn, since SF2_ChannelSetupVoice reads it when the voice
    // starts.
    f->channels.activeChannel = channel;
    SF2_NoteOn(f, c->presetIndex, key, velocity);
}

// Releases only the oldest unreleased note on this key and channel, ending every voice of that
// note, for example layered regions. Each repeated note-on on the same key needs its own note-off.
void SF2_ChannelNoteOff(Sf2Synth *f, int32_t channel, int32_t key)
{
    if (!f) return;
    Sf2Voice *first = nullptr;
    for (int32_t i = 0; i < f->voiceNum; i++) {
        Sf2Voice *v = &f->voices[i];
        if (v->preset == -1 || v->channel != channel || v->key != key || v->ampEnv.segment >= SF2_SEG_RELEASE) continue;
        // The signed difference survives the counter wrapping. For example, for noteNumbers
        // 0xFFFFFFFF and 1, 1 − 0xFFFFFFFF gives 2 > 0, so 0xFFFFFFFF counts as the older one.
        if (!first || int32_t(v->noteNumber - first->noteNumber) < 0) first = v;
    }
    if (!first) return;
    const uint32_t note = first->noteNumber;
    for (int32_t i = 0; i < f->voiceNum; i++) {
        Sf2Voice *v = &f->voices[i];
        if (v->preset == -1 || v->channel != channel || v->key != key || v->ampEnv.segment >= SF2_SEG_RELEASE ||
            v->noteNumber != note)
            continue;
        SF2_VoiceEnd(f, v);
    }
}

void SF2_ChannelNotesOff(Sf2Synth *f, int32_t channel)
{
    if (!f) return;
    forChannelVoices(f, channel, [&](Sf2Voice *v) {
        if (v->ampEnv.segment < SF2_SEG_RELEASE) SF2_VoiceEnd(f, v);
    });
}

void SF2_ChannelSoundOff(Sf2Synth *f, int32_t channel)
{
    if (!f) return;
    forChannelVoices(f, channel, [&](Sf2Voice *v) {
        // Voices still before release are cut quickly, and so are releasing voices with a non-zero
        // release time.
        if (v->ampEnv.segment < SF2_SEG_RELEASE || v->ampEnv.parameters.release != 0) SF2_VoiceEndQuick(f, v);
    });
}

// Drum lookups try the channel's bank with 0x80 added, then bank 128 with the same number, then
// bank 128 preset 0, then the plain bank. Both kinds finally fall back to bank 0. If nothing is
// found, the channel keeps its current preset and the function returns 0.
int32_t SF2_ChannelSetPresetNumber(Sf2Synth *f, int32_t channel, int32_t number, int32_t drums)
{
    Sf2Channel *c = SF2_GetChannel(f, channel);
    if (!c) return 0;
    int32_t i;
    if (drums) {
        // For example, bank 0 becomes 0x80 (128) and bank 1 becomes 129.
        i = SF2_GetPresetIndex(f, (c->bank & 0x7F7F) | 0x80, number);
        if (i < 0) i = SF2_GetPresetIndex(f, 128, number);
        if (i < 0) i = SF2_GetPresetIndex(f, 128, 0);
        if (i < 0) i = SF2_GetPresetIndex(f, c->bank & 0x7FFF, number);
    } else {
        // The mask drops the 0x8000 flag that a pending bank-select MSB leaves in bank.
        i = SF2_GetPresetIndex(f, c->bank & 0x7FFF, number);
    }
    if (i < 0) i = SF2_GetPresetIndex(f, 0, number);
    if (i < 0) return 0;
    c->presetIndex = uint16_t(i);
    return 1;
}

int32_t SF2_ChannelSetBankPreset(Sf2Synth *f, int32_t channel, int32_t bank, int32_t number)
{
    Sf2Channel *c = SF2_GetChannel(f, channel);
    if (!c) return 0;
    const int32_t i = SF2_GetPresetIndex(f, bank, number);
    if (i < 0) return 0;
    c->presetIndex = uint16_t(i);
    c->bank = uint16_t(bank);
    return 1;
}

void SF2_ChannelSetPresetIndex(Sf2Synth *f, int32_t channel, int32_t index)
{
    if (Sf2Channel *c = SF2_GetChannel(f, channel)) c->presetIndex = uint16_t(index);
}

void SF2_ChannelSetBank(Sf2Synth *f, int32_t channel, int32_t bank)
{
    if (Sf2Channel *c = SF2_GetChannel(f, channel)) c->bank = uint16_t(bank);
}

void SF2_ChannelSetPan(Sf2Synth *f, int32_t channel, float pan)
{
    Sf2Channel *c = SF2_GetChannel(f, channel);
    if (!c) return;
    // pan runs from 0 to 1 with its centre at 0.5; it is stored as an offset from -0.5 to 0.5,
    // which is added to each region's own pan.
    forChannelVoices(f, channel, [&](Sf2Voice *v) { panFactors(v, v->region->pan + pan - 0.5f); });
    c->panOffset = pan - 0.5f;
}

void SF2_ChannelSetVolume(Sf2Synth *f, int32_t channel, float volume)
{
    Sf2Channel *c = SF2_GetChannel(f, channel);
    if (!c) return;
    // For example, 0.5 gives about -6.02 dB. Anything at or below 0.00001 counts as silence at
    // -100 dB.
    const float gainDB = volume <= 0.00001f ? -100.0f : 20.0f * std::log10(volume);
    const float change = gainDB - c->gainDB;
    // Voices hold their absolute gain, so only the change is added to them, and nothing is done
    // when the gain is unchanged.
    if (change == 0.0f) return;
    forChannelVoices(f, channel, [&](Sf2Voice *v) { v->noteGainDB += change; });
    c->gainDB = gainDB;
}

void SF2_ChannelSetPitchWheel(Sf2Synth *f, int32_t channel, int32_t wheel)
{
    Sf2Channel *c = SF2_GetChannel(f, channel);
    if (!c || c->pitchWheel == wheel) return;
    c->pitchWheel = uint16_t(wheel < 0 ? 0 : wheel > 16383 ? 16383 : wheel);
    applyPitch(f, channel);
}

void SF2_ChannelSetPitchRange(Sf2Synth *f, int32_t channel, float range)
{
    Sf2Channel *c = SF2_GetChannel(f, channel);
    if (!c || c->pitchRange == range) return;
    c->pitchRange = range;
    // At a centred wheel the pitch shift does not depend on the range, so sounding voices need no
    // update.
    if (c->pitchWheel != 8192) applyPitch(f, channel);
}

void SF2_ChannelSetTuning(Sf2Synth *f, int32_t channel, float tuning)
{
    Sf2Channel *c = SF2_GetChannel(f, channel);
    if (!c || c->tuning == tuning) return;
    c->tuning = tuning;
    applyPitch(f, channel);
}

void SF2_ChannelMidiControl(Sf2Synth *f, int32_t channel, int32_t controller, int32_t value)
{
    Sf2Channel *c = SF2_GetChannel(f, channel);
    if (!c) return;
    value &= 0x7F;
    // MSB writes keep bits 0-6, LSB writes keep bits 7-13.
    auto msb = [&](uint16_t &field) { field = uint16_t((field & 0x7F) | (value << 7)); };
    // For example, a value of 100 sent as the MSB into 8192 gives 100 << 7 = 12800, and a
    // following LSB of 5 gives 12805.
    auto lsb = [&](uint16_t &field) { field = uint16_t((field & 0x3F80) | value); };
    // Applies a data entry to the selected RPN. RPN 0 sets the bend range in semitones from the
    // MSB plus cents from the LSB. RPN 1 sets fine tuning as ±1 semitone around 8192 while keeping
    // the whole semitones. RPN 2 sets coarse tuning to value − 64 semitones, on MSB writes only.
    auto parameter = [&](bool coarseAllowed) {
        if (c->midiRPN == 0) {
            SF2_ChannelSetPitchRange(f, channel, float(c->midiData >> 7) + 0.01f * float(c->midiData & 0x7F));
        } else if (c->midiRPN == 1) {
            // For example, tuning 3.4 with data 12288 gives 3 + 0.5 = 3.5.
            SF2_ChannelSetTuning(f, channel, float(int32_t(c->tuning)) + (float(c->midiData) - 8192.0f) / 8192.0f);
        } else if (c->midiRPN == 2 && coarseAllowed) {
            c->tuning = float(value - 64) + (c->tuning - float(int32_t(c->tuning)));
        }
    };
    switch (controller) {
    // The 0x8000 flag records that an MSB arrived, so a following LSB combines with it; for
    // example, CC0 = 1 then CC32 = 2 gives (1 << 7) | 2 = 130. An LSB without a preceding MSB sets
    // the bank on its own.
    case 0: c->bank = uint16_t(0x8000 | value); return;
    case 32: c->bank = uint16_t((c->bank & 0x8000) ? ((c->bank & 0x7F) << 7) | value : value); return;
    case 6: msb(c->midiData); parameter(true); return;
    case 38: lsb(c->midiData); parameter(false); return;
    case 7: msb(c->midiVolume); applyVolume(f, channel, *c); return;
    case 39: lsb(c->midiVolume); applyVolume(f, channel, *c); return;
    case 11: msb(c->midiExpression); applyVolume(f, channel, *c); return;
    case 43: lsb(c->midiExpression); applyVolume(f, channel, *c); return;
    case 10: msb(c->midiPan); SF2_ChannelSetPan(f, channel, c->midiPan / 16383.0f); return;
    case 42: lsb(c->midiPan); SF2_ChannelSetPan(f, channel, c->midiPan / 16383.0f); return;
    case 98:
    // Selecting an NRPN deselects the RPN, so later data entries change nothing.
    case 99: c->midiRPN = 0xFFFF; return;
    // When no RPN is selected, the other half starts at 0; for example, CC101 = 0 then CC100 = 0
    // selects RPN 0.
    case 100: c->midiRPN = uint16_t(c->midiRPN == 0xFFFF ? value : value | (c->midiRPN & 0x3F80)); return;
    case 101: c->midiRPN = uint16_t((value << 7) | (c->midiRPN == 0xFFFF ? 0 : c->midiRPN & 0x7F)); return;
    case 120: SF2_ChannelSoundOff(f, channel); return;
    // Resets bank, pan, volume, expression and bend range; the wheel position and tuning are left
    // as they are.
    case 121:
        c->midiPan = 8192;
        c->midiVolume = c->midiExpression = 16383;
        c->bank = 0;
        SF2_ChannelSetVolume(f, channel, 1.0f);
        SF2_ChannelSetPan(f, channel, 0.5f);
        SF2_ChannelSetPitchRange(f, channel, 2.0f);
        return;
    case 123: SF2_ChannelNotesOff(f, channel); return;
    default: return;   // the sustain pedal among others
    }
}

int32_t SF2_ChannelGetPresetIndex(Sf2Synth *f, int32_t channel)
{
    const Sf2Channel *c = existing(f, channel);
    return c ? c->presetIndex : 0;
}

int32_t SF2_ChannelGetBank(Sf2Synth *f, int32_t channel)
{
    const Sf2Channel *c = existing(f, channel);
    // The 0x8000 flag is masked off in the reported bank.
    return c ? c->bank & 0x7FFF : 0;
}

int32_t SF2_ChannelGetPresetNumber(Sf2Synth *f, int32_t channel)
{
    const Sf2Channel *c = existing(f, channel);
    const Sf2Preset  *p = c ? SF2_GetPreset(f, c->presetIndex) : nullptr;
    return p ? p->preset : 0;
}

float SF2_ChannelGetPan(Sf2Synth *f, int32_t channel)
{
    const Sf2Channel *c = existing(f, channel);
    return c ? c->panOffset + 0.5f : 0.5f;
}

float SF2_ChannelGetVolume(Sf2Synth *f, int32_t channel)
{
    const Sf2Channel *c = existing(f, channel);
    if (!c) return 1.0f;
    // Turns decibels back into linear volume, so -6.02 dB gives about 0.5 and -100 dB gives 0.
    return c->gainDB <= -100.0f ? 0.0f : std::pow(10.0f, c->gainDB * 0.05f);
}

int32_t SF2_ChannelGetPitchWheel(Sf2Synth *f, int32_t channel)
{
    const Sf2Channel *c = existing(f, channel);
    return c ? c->pitchWheel : 8192;
}

float SF2_ChannelGetPitchRange(Sf2Synth *f, int32_t channel)
{
    const Sf2Channel *c = existing(f, channel);
    return c ? c->pitchRange : 2.0f;
}

float SF2_ChannelGetTuning(Sf2Synth *f, int32_t channel)
{
    const Sf2Channel *c = existing(f, channel);
    return c ? c->tuning : 0.0f;
}
