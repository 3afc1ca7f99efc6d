// sf2_synth.cpp: the SoundFont synthesizer's voices: one voice per matching region of a note,
// with volume and modulation envelopes, two triangle LFOs, a resonant low-pass filter and
// linearly interpolated, optionally looped playback, rendered as floats in blocks.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "audio_cvars.h"
#include "log.h"
#include "sf2.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Defined only where the SSE control register is available; SF2_RenderFloat sets its flush-to-zero
// bits only when this is defined.
#define SF2_HAVE_MXCSR 1
#endif

namespace {

// Release time in seconds, used when a release is zero or negative. A voice ended with no release
// still fades over 441 samples at 44100 Hz instead of stopping at once.
constexpr float kFastReleaseTime = 0.01f;

// Anything at or below -100 dB counts as silence and gives exactly 0; for example, -6 dB gives
// 10^-0.3, about 0.501.
float  decibelsToGain(float db) { return db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f; }
// The inverse of decibelsToGain. A gain of 0.00001 or less maps to -100 dB, which decibelsToGain
// turns back into 0 because its test is strict.
float  gainToDecibels(float gain) { return gain <= 0.00001f ? -100.0f : 20.0f * std::log10(gain); }
// 1200 timecents make an octave, so 1200 gives 2.0 and -1200 gives 0.5.
double timecentsToRatio(double t) { return std::exp2(t / 1200.0); }
// Absolute cents, where 0 is 8.176 Hz; 6900 cents gives 8.176 * 2^5.75, about 440 Hz.
float  centsToHertz(float cents) { return 8.176f * std::exp2(cents / 1200.0f); }

// A segment length in samples. Times can be long enough (key scaling) to pass what an int
// holds, and a float-to-int conversion out of range is undefined.
int32_t toSamples(double samples)
{
    // The negated test also catches NaN and negative times, which become an empty segment that is
    // skipped.
    if (!(samples > 0)) return 0;
    return samples >= 2147483647.0 ? 2147483647 : int32_t(samples);
}

// Moves the envelope on from segment s, passing over segments of no length.
void envelopeNextSegment(Sf2EnvelopeState *e, int32_t s, float rate)
{
    // Each time is multiplied by the sample rate, so it is read in seconds here. Each case falls
    // through to the next whenever its segment would be empty.
    const Sf2Envelope &p = e->parameters;
    switch (s) {
    case SF2_SEG_NONE:
        // The delay segment keeps the level flat at 0.
        e->samplesUntilNextSegment = toSamples(double(p.delay) * rate);
        if (e->samplesUntilNextSegment > 0) {
            e->segment = SF2_SEG_DELAY;
            e->exponential = false;
            e->level = e->slope = 0.0f;
            return;
        }
        [[fallthrough]];
    case SF2_SEG_DELAY:
        e->samplesUntilNextSegment = toSamples(double(p.attack) * rate);
        // The modulation envelope's attack shortens with velocity, down to 1/8 at the top.
        if (!e->isAmpEnv) e->samplesUntilNextSegment = toSamples(double(p.attack) * ((145 - e->velocity) / 144.0) * rate);
        if (e->samplesUntilNextSegment > 0) {
            e->segment = SF2_SEG_ATTACK;
            e->exponential = false;
            e->level = 0.0f;
            // Linear rise from 0 to 1; an attack of 441 samples climbs about 0.00227 per sample.
            e->slope = 1.0f / float(e->samplesUntilNextSegment);
            return;
        }
        [[fallthrough]];
    case SF2_SEG_ATTACK:
        // The hold segment keeps the level at its peak of 1.
        e->samplesUntilNextSegment = toSamples(double(p.hold) * rate);
        if (e->samplesUntilNextSegment > 0) {
            e->segment = SF2_SEG_HOLD;
            e->exponential = false;
            e->level = 1.0f;
            e->slope = 0.0f;
            return;
        }
        [[fallthrough]];
    case SF2_SEG_HOLD:
        e->samplesUntilNextSegment = toSamples(double(p.decay) * rate);
        if (e->samplesUntilNextSegment > 0) {
            e->segment = SF2_SEG_DECAY;
            e->level = 1.0f;
            if (e->isAmpEnv) {
                // Falls 80 dB over the decay time; it stops where it meets the sustain level.
                const float perSample = -9.226f / float(e->samplesUntilNextSegment);
                // A per-sample multiplier: after k samples the level is exp(perSample * k).
                e->slope = std::exp(perSample);
                e->exponential = true;
                // The decay is cut to the samples needed to reach the sustain level. With a
                // 44100-sample decay and a sustain of 0.5, ln(0.5)/(-9.226/44100) gives about 3313
                // samples. A sustain of 1 or more gives 0 samples, so the code goes straight to
                // sustain. A sustain of 0 keeps the full decay.
                if (p.sustain > 0.0f) e->samplesUntilNextSegment = toSamples(std::log(p.sustain) / perSample);
            } else {
                // The modulation envelope falls linearly over the full decay time. Its length is
                // then cut to the (1 - sustain) part, so it stops at the sustain level; a sustain
                // of 0.25 keeps three quarters of the time.
                e->slope = -1.0f / float(e->samplesUntilNextSegment);
                e->samplesUntilNextSegment = toSamples(double(p.decay) * (1.0 - p.sustain) * rate);
                e->exponential = false;
            }
            // When the shortened decay is empty, the code falls through to sustain.
            if (e->samplesUntilNextSegment > 0) return;
        }
        [[fallthrough]];
    case SF2_SEG_DECAY:
        // Sustain holds the level. The 0x7FFFFFFF count lasts about 13.5 hours at 44100 Hz, so in
        // practice only a note end leaves this segment.
        e->segment = SF2_SEG_SUSTAIN;
        e->level = p.sustain;
        e->slope = 0.0f;
        e->samplesUntilNextSegment = 0x7FFFFFFF;
        e->exponential = false;
        return;
    case SF2_SEG_SUSTAIN:
        // Release starts from the current level, which was not reset. SF2_VoiceEnd enters here
        // from any earlier segment by passing SF2_SEG_SUSTAIN.
        e->samplesUntilNextSegment = toSamples(double(p.release <= 0 ? kFastReleaseTime : p.release) * rate);
        if (e->samplesUntilNextSegment > 0) {
            e->segment = SF2_SEG_RELEASE;
            if (e->isAmpEnv) {
                // The amplitude envelope falls by the same factor over the release time whatever
                // level it starts from.
                e->slope = std::exp(-9.226f / float(e->samplesUntilNextSegment));
                e->exponential = true;
            } else {
                // The modulation envelope falls linearly and reaches 0 exactly when the release
                // ends.
                e->slope = -e->level / float(e->samplesUntilNextSegment);
                e->exponential = false;
            }
            return;
        }
        [[fallthrough]];
    default:
        // The code reaches this point when the release ends or the release is empty. voiceRender
        // frees the voice once it sees SF2_SEG_DONE.
        e->segment = SF2_SEG_DONE;
        e->exponential = false;
        e->level = e->slope = 0.0f;
        e->samplesUntilNextSegment = 0x7FFFFFF;
        return;
    }
}

// Copies the region's parameters so that key scaling changes only this voice's copy. The envelope
// then starts from SF2_SEG_NONE, so empty leading segments are passed over.
void envelopeSetup(Sf2EnvelopeState *e, const Sf2Envelope &p, int32_t key, int32_t velocity, bool amp, float rate)
{
    e->parameters = p;
    Sf2Envelope &q = e->parameters;
    if (q.keynumToHold != 0) {
        // Key scaling pivots on key 60: with keynumToHold 100 and key 72, the code adds -1200
        // before exp2(/1200), which halves the result. A total below -10000 becomes 0.
        q.hold += q.keynumToHold * (60.0f - float(key));
        q.hold = q.hold < -10000.0f ? 0.0f : std::exp2(q.hold / 1200.0f);
    }
    if (q.keynumToDecay != 0) {
        q.decay += q.keynumToDecay * (60.0f - float(key));
        q.decay = q.decay < -10000.0f ? 0.0f : std::exp2(q.decay / 1200.0f);
    }
    e->velocity = int16_t(velocity);
    e->isAmpEnv = amp;
    envelopeNextSegment(e, SF2_SEG_NONE, rate);
}

// Advances a whole block at once. The level changes in one step (slope^n or slope*n), and segment
// changes happen only at block boundaries; any overrun past a segment's end is dropped.
void envelopeProcess(Sf2EnvelopeState *e, int32_t n, float rate)
{
    if (e->slope != 0.0f) {
        if (e->exponential) e->level *= std::pow(e->slope, float(n));
        else e->level += e->slope * float(n);
    }
    e->samplesUntilNextSegment -= n;
    if (e->samplesUntilNextSegment <= 0) envelopeNextSegment(e, e->segment, rate);
}

// The triangle moves 0 to 1 to -1 to 0 each cycle, 4 units per period. At 5 Hz and 44100 Hz the
// step is about 0.000454 per sample.
void lfoSetup(Sf2Lfo *lfo, float delay, int32_t freqCents, float rate)
{
    lfo->samplesUntil = toSamples(double(delay) * rate);
    lfo->delta = 4.0f * centsToHertz(float(freqCents)) / rate;
    lfo->level = 0.0f;
}

void lfoProcess(Sf2Lfo *lfo, int32_t n)
{
    // The LFO stays at 0 during its delay. The block in which the delay runs out advances the
    // whole block.
    if (lfo->samplesUntil > n) {
        lfo->samplesUntil -= n;
        return;
    }
    lfo->level += lfo->delta * float(n);
    // The wave is reflected at the peaks: a level of 1.2 becomes 0.8 and the direction flips. Only
    // one reflection happens per call.
    if (lfo->level > 1.0f) {
        lfo->delta = -lfo->delta;
        lfo->level = 2.0f - lfo->level;
    } else if (lfo->level < -1.0f) {
        lfo->delta = -lfo->delta;
        lfo->level = -2.0f - lfo->level;
    }
}

// A preset of -1 marks a voice as free; every voice search and the render loop test for it.
void voiceKill(Sf2Voice *v) { v->preset = -1; }

// Which voice a note takes when every one is busy: a voice in release before a held one, the
// oldest note before a newer, the quietest of those.
Sf2Voice *stealVoice(Sf2Synth *f)
{
    Sf2Voice *best = nullptr;
    // A voice already in release ranks below a held one, so it is taken first.
    auto      rank = [](const Sf2Voice *v) { return v->ampEnv.segment >= SF2_SEG_RELEASE ? 0 : 1; };
    for (int32_t i = 0; i < f->voiceNum; i++) {
        Sf2Voice *v = &f->voices[i];
        if (!best || rank(v) < rank(best)) {
            best = v;
            continue;
        }
        if (rank(v) > rank(best)) continue;
        // The unsigned difference, cast to signed, orders note numbers even after noteCounter
        // wraps: best 0xFFFFFFFF and v 1 give 2, so v is newer.
        const int32_t age = int32_t(v->noteNumber - best->noteNumber);
        if (age < 0 || (age == 0 && v->ampEnv.level < best->ampEnv.level)) best = v;
    }
    return best;
}

void startVoice(Sf2Synth *f, Sf2Voice *v, int32_t presetIndex, const Sf2Region *region, int32_t key, float vel,
                uint32_t note)
{
    const float rate = f->outSampleRate;
    v->region = region;
    v->preset = presetIndex;
    v->key = key;
    v->channel = -1;
    v->noteNumber = note;
    // Velocity enters as decibels: a vel of 0.5 subtracts gainToDecibels(2), about 6.02 dB.
    v->noteGainDB = f->globalGainDB - region->attenuation - gainToDecibels(1.0f / vel);

    // When channels exist, their callback sets pitch and pan. Otherwise the voice gets the
    // region's pitch with no shift and an equal-power pan: pan 0 gives 0.707 on each side, and 0.5
    // gives left 0, right 1.
    if (f->channels.setupVoice) {
        f->channels.setupVoice(f, v);
    } else {
        SF2_VoiceCalcPitch(f, v, 0.0f);
        v->panFactorLeft = std::sqrt(0.5f - region->pan);
        v->panFactorRight = std::sqrt(0.5f + region->pan);
    }

    v->sourceSamplePosition = region->offset;
    // Both loop bounds at 0 tell voiceRender there is no loop, since it loops only when loopStart
    // < loopEnd.
    const bool loop = region->loopMode != SF2_LOOP_NONE && region->loopStart < region->loopEnd;
    v->loopStart = loop ? region->loopStart : 0;
    v->loopEnd = loop ? region->loopEnd : 0;

    // Velocity is clamped at 1.0, which maps to 127; 0.5 gives 63.
    const int32_t midiVelocity = int32_t((vel < 1.0f ? vel : 1.0f) * 127.0f);
    envelopeSetup(&v->ampEnv, region->ampEnv, key, midiVelocity, true, rate);
    envelopeSetup(&v->modEnv, region->modEnv, key, midiVelocity, false, rate);

    // Zeroes the filter's history, so nothing from the voice's previous note leaks in.
    v->lowpass = Sf2Lowpass{};
    // Q is 10^(initialFilterQ/200): 0 gives invQ 1, and 60 gives Q about 1.995, so invQ is about
    // 0.501.
    v->lowpass.invQ = 1.0 / std::pow(10.0, region->initialFilterQ / 200.0);
    // The filter is off from 13500 cents up (about 20 kHz), where it would only cost time.
    if (region->initialFilterFc < 13500) {
        const double fc = centsToHertz(float(region->initialFilterFc)) / rate;
        // fc is a fraction of the output rate. The filter stays off at or above 0.499, because
        // tan(pi*fc) in SF2_LowpassSetup grows without bound at 0.5.
        v->lowpass.active = fc < 0.499;
        if (v->lowpass.active) SF2_LowpassSetup(&v->lowpass, fc);
    }

    lfoSetup(&v->modLfo, region->delayModLFO, region->freqModLFO, rate);
    lfoSetup(&v->vibLfo, region->delayVibLFO, region->freqVibLFO, rate);
}

// ---- the sample loop -------------------------------------------------------------------------

struct Run {
    const float *input;
    float       *outL, *outR;   // outR unused in interleaved and mono output
    // pos is a fractional index into fontSamples, advanced by step per output frame. Playback
    // wraps at loopEndPlusOne, and loopLength counts both loop ends.
    double       pos, step, end, loopEndPlusOne, loopLength;
    uint32_t     loopStart, loopEnd, last;   // last: the highest position index
    float        gainLeft, gainRight, gainMono;
};

// Up to n samples; stops early at the region's end. Mode, filter and looping are fixed for
// the block, so the body tests none of them.
template <int32_t Mode, bool Filter, bool Loop> int32_t renderRun(Run &r, Sf2Lowpass &lp, int32_t n)
{
    double pos = r.pos;
    double z1 = lp.z1, z2 = lp.z2;
    int32_t done = 0;
    for (; done < n && pos < r.end; done++) {
        // The read index is clamped to the last sample, and the sample after it, j, is read as
        // well; r.last is set so that j stays within the guard.
        uint32_t i = uint32_t(pos);
        if (i > r.last) i = r.last;
        // At the loop end, interpolation blends toward loopStart, so the wrap does not jump.
        const uint32_t j = Loop && i >= r.loopEnd ? r.loopStart : i + 1;
        const float    a = float(pos - double(i));
        // Linear interpolation: pos 10.25 gives 0.75*input[10] + 0.25*input[11].
        float          x = r.input[i] * (1.0f - a) + r.input[j] * a;
        if constexpr (Filter) {
            // A biquad in transposed direct form II. The two state values stay in locals for the
            // run and are written back at the end.
            const double y = x * lp.a0 + z1;
            z1 = x * lp.a1 + z2 - y * lp.b1;
            z2 = x * lp.a0 - y * lp.b2;
            x = float(y);
        }
        if constexpr (Mode == SF2_STEREO_INTERLEAVED) {
            r.outL[0] += x * r.gainLeft;
            r.outL[1] += x * r.gainRight;
            r.outL += 2;
        } else if constexpr (Mode == SF2_STEREO_UNWEAVED) {
            *r.outL++ += x * r.gainLeft;
            *r.outR++ += x * r.gainRight;
        } else {
            *r.outL++ += x * r.gainMono;
        }
        pos += r.step;
        if constexpr (Loop) {
            // A large step can pass the loop more than once; the remainder is exact.
            if (pos >= r.loopEndPlusOne) pos = r.loopStart + std::fmod(pos - r.loopStart, r.loopLength);
        }
    }
    r.pos = pos;
    // The state is written back only when filtering, so the unfiltered path leaves lp as it was.
    if (Filter) lp.z1 = z1, lp.z2 = z2;
    return done;
}

using RunFn = int32_t (*)(Run &, Sf2Lowpass &, int32_t);
// Indexed [filter][loop], and kRunTable adds outputMode as the first index; voiceRender clamps
// outputMode to 0..2 first.
template <int32_t Mode> constexpr RunFn kRuns[2][2] = {
    {renderRun<Mode, false, false>, renderRun<Mode, false, true>},
    {renderRun<Mode, true, false>, renderRun<Mode, true, true>},
};
const RunFn (*const kRunTable[3])[2] = {kRuns<0>, kRuns<1>, kRuns<2>};

void voiceRender(Sf2Synth *f, Sf2Voice *v, float *buffer, int32_t frames, int32_t blockLength)
{
    const Sf2Region *region = v->region;
    const float      rate = f->outSampleRate;
    // An output mode outside 0..2 renders as mode 0.
    const int32_t    mode = f->outputMode >= 0 && f->outputMode <= 2 ? f->outputMode : 0;

    // These flags are fixed for the whole call. The modulation sources are advanced only when
    // something reads them, but the amplitude envelope always advances.
    const bool updateModEnv = region->modEnvToPitch || region->modEnvToFilterFc;
    const bool updateModLfo =
        v->modLfo.delta != 0 && (region->modLfoToPitch || region->modLfoToFilterFc || region->modLfoToVolume);
    const bool updateVibLfo = v->vibLfo.delta != 0 && region->vibLfoToPitch;
    const bool looping = v->loopStart < v->loopEnd;
    const bool dynamicLowpass = region->modLfoToFilterFc || region->modEnvToFilterFc;
    const bool dynamicPitch = region->modLfoToPitch || region->modEnvToPitch || region->vibLfoToPitch;
    const bool dynamicGain = region->modLfoToVolume != 0;

    Run r;
    r.input = f->fontSamples;
    r.outL = buffer;
    // Unweaved output puts the right channel frames floats after the left one.
    r.outR = mode == SF2_STEREO_UNWEAVED ? buffer + frames : nullptr;
    r.pos = v->sourceSamplePosition;
    r.end = region->end;
    r.loopStart = v->loopStart;
    r.loopEnd = v->loopEnd;
    r.loopEndPlusOne = double(v->loopEnd) + 1.0;
    r.loopLength = double(v->loopEnd) - double(v->loopStart) + 1.0;
    r.last = f->fontSampleNum ? f->fontSampleNum - 1 : 0;   // so the next read is at most the guard
    // A fixed pitch gets its step once. Example: with key at pitchKeyCenter 60,
    // pitchInputTimecents is 6000, and 2^5 times pitchOutputFactor gives sampleRate/outSampleRate,
    // which is 0.5 for a 22050 Hz sample at 44100.
    r.step = dynamicPitch ? 0.0 : timecentsToRatio(v->pitchInputTimecents) * v->pitchOutputFactor;
    // With modulated volume, the gain is recomputed each block instead.
    float noteGain = dynamicGain ? 0.0f : decibelsToGain(v->noteGainDB);
    Sf2Lowpass lp = v->lowpass;

    while (frames > 0) {
        const int32_t block = frames > blockLength ? blockLength : frames;
        frames -= block;

        if (dynamicLowpass) {
            // The cutoff in cents moves with the LFO and envelope levels as they stood at the
            // start of the block. From 13500 up, fc is set to 1.0, which turns the filter off for
            // that block.
            const float cutoff = float(region->initialFilterFc) + v->modLfo.level * float(region->modLfoToFilterFc) +
                                 v->modEnv.level * float(region->modEnvToFilterFc);
            const double fc = cutoff < 13500.0f ? centsToHertz(cutoff) / rate : 1.0;
            lp.active = fc < 0.499;
            if (lp.active) SF2_LowpassSetup(&lp, fc);
        }
        if (dynamicPitch)
            r.step = timecentsToRatio(v->pitchInputTimecents + v->modLfo.level * region->modLfoToPitch +
                                      v->vibLfo.level * region->vibLfoToPitch + v->modEnv.level * region->modEnvToPitch) *
                     v->pitchOutputFactor;
        // The LFO at its peak with a modLfoToVolume of 100 adds 10 dB.
        if (dynamicGain) noteGain = decibelsToGain(v->noteGainDB + v->modLfo.level * region->modLfoToVolume * 0.1f);

        // The gain uses the envelope level from before envelopeProcess advances it below; the
        // whole block plays at that level.
        const float gain = noteGain * v->ampEnv.level;
        r.gainMono = gain;
        r.gainLeft = gain * v->panFactorLeft;
        r.gainRight = gain * v->panFactorRight;

        envelopeProcess(&v->ampEnv, block, rate);
        if (updateModEnv) envelopeProcess(&v->modEnv, block, rate);
        if (updateModLfo) lfoProcess(&v->modLfo, block);
        if (updateVibLfo) lfoProcess(&v->vibLfo, block);

        // Picks the specialization for this block, because the filter can switch on or off between
        // blocks.
        const int32_t done = kRunTable[mode][lp.active][looping](r, lp, block);
        // The voice ends when the run stopped short, playback reached the region end, or the
        // amplitude envelope finished. Its position is not saved then.
        if (done < block || r.pos >= r.end || v->ampEnv.segment == SF2_SEG_DONE) {
            voiceKill(v);
            return;
        }
    }
    v->sourceSamplePosition = r.pos;
    // The filter coefficients and history carry over to the next call.
    if (lp.active || dynamicLowpass) v->lowpass = lp;
}

}   // namespace

// ---- voices ------------------------------------------------------------------------------------

void SF2_LowpassSetup(Sf2Lowpass *e, double fc)
{
    // Bilinear-transform low-pass, with fc as a fraction of the sample rate. fc 0.25 with invQ 1
    // gives k 1, norm 1/3, a0 1/3, a1 2/3, b1 0 and b2 1/3.
    const double k = std::tan(std::numbers::pi * fc), kk = k * k;
    const double norm = 1.0 / (1.0 + k * e->invQ + kk);
    e->a0 = kk * norm;
    e->a1 = 2.0 * e->a0;
    e->b1 = 2.0 * (kk - 1.0) * norm;
    e->b2 = (1.0 - k * e->invQ + kk) * norm;
}

void SF2_VoiceCalcPitch(Sf2Synth *f, Sf2Voice *v, float pitchShift)
{
    const Sf2Region *r = v->region;
    // Key tracking scales the distance from the root key. With center 60 and key 72, tracking 100
    // gives 72 and tracking 50 gives 66; tune is in cents and pitchShift in semitones.
    double note = r->pitchKeyCenter +
                  (r->tune / 100.0 + r->transpose + v->key - r->pitchKeyCenter) * (r->pitchKeyTrack / 100.0);
    if (pitchShift != 0.0f) note += pitchShift;
    v->pitchInputTimecents = note * 100.0;
    // Divides out the root key's ratio, so playing the root key steps through the sample at
    // sampleRate/outSampleRate.
    v->pitchOutputFactor = r->sampleRate / (timecentsToRatio(r->pitchKeyCenter * 100.0) * f->outSampleRate);
}

void SF2_VoiceEnd(Sf2Synth *f, Sf2Voice *v)
{
    // Passing SF2_SEG_SUSTAIN sends both envelopes into release from whatever segment and level
    // they are at.
    envelopeNextSegment(&v->ampEnv, SF2_SEG_SUSTAIN, f->outSampleRate);
    envelopeNextSegment(&v->modEnv, SF2_SEG_SUSTAIN, f->outSampleRate);
    // Loop-until-release plays the sample out from here.
    if (v->region->loopMode == SF2_LOOP_SUSTAIN) v->loopEnd = v->loopStart;
}

void SF2_VoiceEndQuick(Sf2Synth *f, Sf2Voice *v)
{
    // With release at 0, envelopeNextSegment uses kFastReleaseTime. Only this voice's copy
    // changes, and envelopeSetup replaces it when the voice is reused.
    v->ampEnv.parameters.release = 0.0f;
    envelopeNextSegment(&v->ampEnv, SF2_SEG_SUSTAIN, f->outSampleRate);
    v->modEnv.parameters.release = 0.0f;
    envelopeNextSegment(&v->modEnv, SF2_SEG_SUSTAIN, f->outSampleRate);
}

void SF2_NoteOn(Sf2Synth *f, int32_t presetIndex, int32_t key, float vel)
{
    if (!f || presetIndex < 0 || presetIndex >= f->presetNum) return;
    // A zero, negative or NaN velocity acts as a note off.
    if (!(vel > 0.0f)) {
        SF2_NoteOff(f, presetIndex, key);
        return;
    }
    const int32_t  midiVelocity = int32_t((vel < 1.0f ? vel : 1.0f) * 127.0f);
    // Every voice of this note shares one number, so SF2_NoteOff can release them together.
    const uint32_t note = f->noteCounter++;
    const Sf2Preset &preset = f->presets[presetIndex];
    for (int32_t i = 0; i < preset.regionCount; i++) {
        const Sf2Region *region = &preset.regions[i];
        // Each region whose key and velocity ranges hold the note gets its own voice.
        if (key < region->loKey || key > region->hiKey || midiVelocity < region->loVel || midiVelocity > region->hiVel)
            continue;
        Sf2Voice *voice = nullptr;
        for (int32_t n = 0; n < f->voiceNum; n++) {
            Sf2Voice *v = &f->voices[n];
            if (v->preset == -1) {
                if (!voice) voice = v;
                // Without an exclusive group, the first free voice ends the search. With a group,
                // the scan goes on and quick-ends any voice of this preset in the same group.
                if (!region->group) break;
            } else if (region->group && v->preset == presetIndex && v->region->group == region->group) {
                SF2_VoiceEndQuick(f, v);
            }
        }
        // When no voice is free, one is stolen and restarted at once without a fade.
        if (!voice) voice = stealVoice(f);
        startVoice(f, voice, presetIndex, region, key, vel, note);
    }
}

void SF2_NoteOff(Sf2Synth *f, int32_t presetIndex, int32_t key)
{
    if (!f) return;
    // Only the voices of the oldest sounding note of that key.
    Sf2Voice *first = nullptr;
    for (int32_t i = 0; i < f->voiceNum; i++) {
        Sf2Voice *v = &f->voices[i];
        if (v->preset != presetIndex || v->key != key || v->ampEnv.segment >= SF2_SEG_RELEASE) continue;
        // Of several held notes on one key, the oldest is released first, so each repeat needs its
        // own note off.
        if (!first || int32_t(v->noteNumber - first->noteNumber) < 0) first = v;
    }
    if (!first) return;
    const uint32_t note = first->noteNumber;
    for (int32_t i = 0; i < f->voiceNum; i++) {
        Sf2Voice *v = &f->voices[i];
        if (v->preset != presetIndex || v->key != key || v->ampEnv.segment >= SF2_SEG_RELEASE || v->noteNumber != note)
            continue;
        SF2_VoiceEnd(f, v);
    }
}

int32_t SF2_BankNoteOn(Sf2Synth *f, int32_t bank, int32_t number, int32_t key, float vel)
{
    const int32_t i = SF2_GetPresetIndex(f, bank, number);
    // Returns 0 only when the bank and number match no preset; 1 does not mean any region sounded.
    if (i < 0) return 0;
    SF2_NoteOn(f, i, key, vel);
    return 1;
}

int32_t SF2_BankNoteOff(Sf2Synth *f, int32_t bank, int32_t number, int32_t key)
{
    const int32_t i = SF2_GetPresetIndex(f, bank, number);
    if (i < 0) return 0;
    SF2_NoteOff(f, i, key);
    return 1;
}

void SF2_NoteOffAll(Sf2Synth *f)
{
    for (int32_t i = 0; i < f->voiceNum; i++) {
        Sf2Voice *v = &f->voices[i];
        // Voices already in release are left as they are.
        if (v->preset != -1 && v->ampEnv.segment < SF2_SEG_RELEASE) SF2_VoiceEnd(f, v);
    }
}

int32_t SF2_ActiveVoiceCount(const Sf2Synth *f)
{
    int32_t n = 0;
    // Voices in release count as active until they finish.
    for (int32_t i = 0; i < f->voiceNum; i++) n += f->voices[i].preset != -1;
    return n;
}

void SF2_SetOutput(Sf2Synth *f, int32_t mode, float rate, float gainDB)
{
    f->outputMode = mode;
    // A rate of 0 or below falls back to 44100 Hz.
    f->outSampleRate = rate > 0 ? rate : 44100.0f;
    f->globalGainDB = gainDB;
}

void SF2_Reset(Sf2Synth *f)
{
    for (int32_t i = 0; i < f->voiceNum; i++) {
        Sf2Voice *v = &f->voices[i];
        // Held voices, and releasing voices not yet quick-ended, fade out quickly instead of being
        // cut. The channel table is then emptied.
        if (v->preset != -1 && (v->ampEnv.segment < SF2_SEG_RELEASE || v->ampEnv.parameters.release != 0))
            SF2_VoiceEndQuick(f, v);
    }
    f->channels.setupVoice = nullptr;
    f->channels.channelNum = 0;
    f->channels.activeChannel = 0;
}

void SF2_Close(Sf2Synth *f)
{
    if (!f) return;
    // Each preset's region array is freed before the preset array; a null synth is ignored.
    for (int32_t i = 0; i < f->presetNum; i++) free(f->presets[i].regions);
    free(f->presets);
    free(f->fontSamples);
    free(f->voices);
    free(f->outputSamples);
    free(f);
}

void SF2_RenderFloat(Sf2Synth *f, float *buffer, int32_t frames, int32_t mix)
{
    if (frames <= 0) return;
    // When mix is 0, the buffer is cleared first; otherwise voices add onto what is already there.
    if (!mix) memset(buffer, 0, size_t(frames) * (f->outputMode == SF2_MONO ? 1 : 2) * sizeof(float));
#ifdef SF2_HAVE_MXCSR
    // Filter states and decaying levels sink into denormals, which are slow to compute with.
    const unsigned csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040);   // flush to zero, denormals are zero
#endif
    // The block length from the cvar is clamped to 1..64 frames. Modulation and envelopes update
    // once per block.
    const int32_t block = mus_sf2_sampleblocksize < 1 ? 1 : mus_sf2_sampleblocksize > 64 ? 64 : mus_sf2_sampleblocksize;
    for (int32_t i = 0; i < f->voiceNum; i++)
        if (f->voices[i].preset != -1) voiceRender(f, &f->voices[i], buffer, frames, block);
#ifdef SF2_HAVE_MXCSR
    // Restores the caller's floating-point modes.
    _mm_setcsr(csr);
#endif
}

void SF2_RenderShort(Sf2Synth *f, int16_t *buffer, int32_t frames, int32_t mix)
{
    if (frames <= 0) return;
    const int32_t count = frames * (f->outputMode == SF2_MONO ? 1 : 2);
    if (count > f->outputSampleSize) {
        // The scratch buffer only grows, and its size is kept for later calls.
        f->outputSamples = static_cast<float *>(xrealloc(f->outputSamples, size_t(count) * sizeof(float)));
        f->outputSampleSize = count;
    }
    SF2_RenderFloat(f, f->outputSamples, frames, 0);
    for (int32_t i = 0; i < count; i++) {
        const float x = f->outputSamples[i];
        // Values past full scale clamp to -32768 or 32767. Others are scaled and truncated toward
        // zero, so 0.5 gives 16383.
        const int32_t v = x < -1.0000457f ? -32768 : x > 1.0000151f ? 32767 : int32_t(x * 32767.5f);
        if (mix) {
            // When mixing, the sum is clamped to the int16 range.
            const int32_t s = buffer[i] + v;
            buffer[i] = int16_t(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
        } else {
            buffer[i] = int16_t(v);
        }
    }
}

// ---- presets ------------------------------------------------------------------------------------

int32_t SF2_GetPresetIndex(const Sf2Synth *f, int32_t bank, int32_t number)
{
    // A linear search where the first match wins; -1 means not found.
    if (!f) return -1;
    for (int32_t i = 0; i < f->presetNum; i++)
        if (f->presets[i].preset == number && f->presets[i].bank == bank) return i;
    return -1;
}

const Sf2Preset *SF2_GetPreset(const Sf2Synth *f, int32_t index)
{
    // An index out of range or a null synth gives null, so SF2_GetBankPreset returns null for a
    // preset it cannot find.
    return f && index >= 0 && index < f->presetNum ? &f->presets[index] : nullptr;
}

const Sf2Preset *SF2_GetBankPreset(const Sf2Synth *f, int32_t bank, int32_t number)
{
    return SF2_GetPreset(f, SF2_GetPresetIndex(f, bank, number));
}

int32_t SF2_GetPresetCount(const Sf2Synth *f) { return f ? f->presetNum : 0; }
