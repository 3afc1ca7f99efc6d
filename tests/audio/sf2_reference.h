// sf2_reference.h: plays one list of MIDI events through the SoundFont synthesizer and, when
// the tests are built with it, through fluidsynth on the same bank (reverb and chorus off,
// linear interpolation), for comparisons by features of the sound.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sf2.h"
#include "sf2file.h"
#include "tempdir.h"

#ifdef DZ_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

// Status names the MIDI message, and a and b are its two data bytes: for a note, the key and the
// velocity. For pitch bend, a and b are the low and the high 7 bits.
struct SynthEvent {
    int frame;
    int status;   // 0x80 note off, 0x90 note on, 0xB0 control, 0xC0 program, 0xE0 pitch bend
    int channel, a, b;
};

struct Stereo {
    std::vector<float> left, right;
};

// Our synthesizer with the sixteen channels the driver sets up.
inline Stereo renderOurs(const Bytes &bank, const std::vector<SynthEvent> &events, int frames, float rate = 44100)
{
    Stereo    out;
    Sf2Synth *s = SF2_LoadBankMemory(bank.data(), bank.size());
    if (!s) return out;
    SF2_SetOutput(s, SF2_STEREO_INTERLEAVED, rate, 0);
    // Every channel starts on preset 0. Channel 9, the tenth MIDI channel, is passed the drum
    // flag.
    for (int c = 0; c < 16; c++) SF2_ChannelSetPresetNumber(s, c, 0, c == 9);
    std::vector<float> buf;
    int                at = 0;
    size_t             next = 0;
    while (at < frames) {
        // Every event due at or before the current frame is applied before anything is rendered.
        // Events must be sorted by frame. After this loop the next event is strictly later, so the
        // block below is never empty.
        while (next < events.size() && events[next].frame <= at) {
            const SynthEvent &e = events[next++];
            switch (e.status) {
            case 0x80: SF2_ChannelNoteOff(s, e.channel, e.a); break;
            case 0x90: SF2_ChannelNoteOn(s, e.channel, e.a, e.b / 127.0f); break;
            case 0xB0: SF2_ChannelMidiControl(s, e.channel, e.a, e.b); break;
            case 0xC0: SF2_ChannelSetPresetNumber(s, e.channel, e.a, e.channel == 9); break;
            // The 14-bit bend value joins the two 7-bit bytes: a=0, b=64 gives 8192, the centre.
            case 0xE0: SF2_ChannelSetPitchWheel(s, e.channel, e.a | e.b << 7); break;
            }
        }
        int n = frames - at;
        // The block stops at the next event's frame, so each event takes effect on its exact frame
        // rather than at a block boundary.
        if (next < events.size() && events[next].frame - at < n) n = events[next].frame - at;
        // The buffer holds n interleaved stereo pairs, which are then split into the two channel
        // vectors.
        buf.assign(size_t(n) * 2, 0.0f);
        SF2_RenderFloat(s, buf.data(), n, 0);
        for (int i = 0; i < n; i++) {
            out.left.push_back(buf[size_t(2 * i)]);
            out.right.push_back(buf[size_t(2 * i + 1)]);
        }
        at += n;
    }
    SF2_Close(s);
    return out;
}

#ifdef DZ_HAVE_FLUIDSYNTH
inline void quietFluid(int, const char *, void *) {}

// fluidsynth renders in blocks of 64 frames and takes events at block starts.
inline Stereo renderFluid(const std::string &bankPath, const std::vector<SynthEvent> &events, int frames)
{
    Stereo out;
    // A handler that does nothing is installed for every log level, so fluidsynth prints nothing
    // during the tests.
    for (int level = 0; level < LAST_LOG_LEVEL; level++) fluid_set_log_function(level, quietFluid, nullptr);
    fluid_settings_t *st = new_fluid_settings();
    fluid_settings_setnum(st, "synth.sample-rate", 44100.0);
    fluid_settings_setint(st, "synth.reverb.active", 0);
    fluid_settings_setint(st, "synth.chorus.active", 0);
    fluid_settings_setnum(st, "synth.gain", 1.0);
    fluid_settings_setint(st, "synth.polyphony", 256);
    fluid_synth_t *s = new_fluid_synth(st);
    // A negative result means the bank did not load; the caller then receives empty channels.
    if (fluid_synth_sfload(s, bankPath.c_str(), 1) < 0) {
        delete_fluid_synth(s);
        delete_fluid_settings(st);
        return out;
    }
    fluid_synth_set_interp_method(s, -1, FLUID_INTERP_LINEAR);
    for (int c = 0; c < 16; c++) fluid_synth_cc(s, c, 7, 127);   // its channels start at volume 100
    out.left.resize(size_t(frames));
    out.right.resize(size_t(frames));
    int    at = 0;
    size_t next = 0;
    while (at < frames) {
        while (next < events.size() && events[next].frame <= at) {
            const SynthEvent &e = events[next++];
            switch (e.status) {
            case 0x80: fluid_synth_noteoff(s, e.channel, e.a); break;
            case 0x90: fluid_synth_noteon(s, e.channel, e.a, e.b); break;
            case 0xB0: fluid_synth_cc(s, e.channel, e.a, e.b); break;
            case 0xC0: fluid_synth_program_change(s, e.channel, e.a); break;
            case 0xE0: fluid_synth_pitch_bend(s, e.channel, e.a | e.b << 7); break;
            }
        }
        int n = frames - at;
        if (next < events.size() && events[next].frame - at < n) n = events[next].frame - at;
        // Each block is written straight into the output vectors at frame at, with a stride of 1
        // for each channel.
        fluid_synth_write_float(s, n, out.left.data(), at, 1, out.right.data(), at, 1);
        at += n;
    }
    delete_fluid_synth(s);
    delete_fluid_settings(st);
    return out;
}
#endif

// ---- features ------------------------------------------------------------------------------------

// Frequency from rising zero crossings over [from, to).
inline double measureHz(const std::vector<float> &x, size_t from, size_t to, double rate = 44100)
{
    // Each rising crossing is placed between samples by linear interpolation. Crossings at 0, 100
    // and 200 count two periods over 200 frames, which gives 2 * 44100 / 200 = 441 Hz. With fewer
    // than two crossings the result is 0.
    double first = -1, last = -1;
    int    count = 0;
    for (size_t i = from + 1; i < to && i < x.size(); i++) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0) first = t;
            else count++;
            last = t;
        }
    }
    return count ? count * rate / (last - first) : 0;
}

// RMS over windows of the given length.
inline std::vector<double> rmsCurve(const std::vector<float> &x, int window)
{
    std::vector<double> out;
    // Only whole windows are measured, and a trailing partial window is dropped: 1000 samples in
    // windows of 256 give 3 values.
    for (size_t at = 0; at + size_t(window) <= x.size(); at += size_t(window)) {
        double sum = 0;
        for (size_t i = at; i < at + size_t(window); i++) sum += double(x[i]) * x[i];
        out.push_back(std::sqrt(sum / window));
    }
    return out;
}

// Levels are floored at 1e-9, which is -180 dB, so silence never reaches log10 of zero.
inline double toDb(double v) { return 20.0 * std::log10(v > 1e-9 ? v : 1e-9); }

// First frame whose magnitude passes the threshold, -1 when none.
inline int onsetFrame(const std::vector<float> &x, float threshold = 1e-4f)
{
    for (size_t i = 0; i < x.size(); i++)
        if (std::fabs(x[i]) > threshold) return int(i);
    return -1;
}

inline double correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    // This is the Pearson correlation over the shorter curve's length, from -1 to 1. A constant
    // curve leaves saa or sbb at zero, and the quotient is then not a number.
    const size_t n = std::min(a.size(), b.size());
    double       ma = 0, mb = 0;
    for (size_t i = 0; i < n; i++) ma += a[i], mb += b[i];
    ma /= double(n), mb /= double(n);
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; i++) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}
