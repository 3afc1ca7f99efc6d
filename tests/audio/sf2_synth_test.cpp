// The SoundFont synthesizer: pitch, envelopes, pan, note start and whole songs compared by
// features with fluidsynth on the same bank; the voice rules (overlapping regions, note
// order, exclusive classes, the fixed pool and its stealing, loops, the filter) and the
// channel layer's controller table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "audio_cvars.h"
#include "sf2.h"
#include "sf2_reference.h"
#include "shellrun.h"

namespace {

// Every frame count and window below is in samples at this rate, so 44100 frames is one second.
constexpr int kRate = 44100;
constexpr int kPeriod = 100;   // a 441 Hz sine at key 69

// A looping sine played by preset 0 of bank 0 and preset 0 of bank 128.
Bytes sineBank(const Sf2KitZone &instrument = {}, int loopMode = 1)
{
    Sf2Kit k;
    // Twenty 100-frame periods make 2000 frames. Root key is 69 and the loop covers the whole
    // sample, 0 to 2000, so the sine repeats without a seam.
    int    s = k.addSample("sine", sf2SineData(kPeriod, 20), kRate, 69, 0, kPeriod * 20);
    Sf2KitZone z = instrument;
    // The sample mode goes after the caller's generators. The default 1 loops continuously, and 3
    // loops until release.
    z.push_back(sf2Gen(SF2G_SampleModes, loopMode));
    // The sample ID is appended last, as an instrument zone's final generator.
    z.push_back(sf2Gen(SF2G_SampleID, s));
    k.addInstrument("sine", {z});
    k.addPreset("sine", 0, 0, {{sf2Gen(SF2G_Instrument, 0)}});
    // The same instrument as a drum preset in bank 128, so a drum channel also finds this sine.
    k.addPreset("drum sine", 0, 128, {{sf2Gen(SF2G_Instrument, 0)}});
    return sf2File(k);
}

double wantHz(double semitones) { return double(kRate) / kPeriod * std::exp2(semitones / 12.0); }
// Signed distance in cents. A 3-cent limit is a frequency ratio of about 1.0017.
double cents(double a, double b) { return 1200.0 * std::log2(a / b); }

struct Reference {
    // Declared before path so the folder exists when path's initializer writes the bank into it.
    TempDir     dir;
    std::string path;
    explicit Reference(const Bytes &bank) : path(dir.write("bank.sf2", bank)) {}
    // Renders the same events from the written file. Without fluidsynth it returns an empty
    // Stereo, which every test guards with NEED_REFERENCE.
    Stereo render(const std::vector<SynthEvent> &events, int frames) const
    {
#ifdef DZ_HAVE_FLUIDSYNTH
        return renderFluid(path, events, frames);
#else
        (void)events, (void)frames;
        return {};
#endif
    }
};

#ifdef DZ_HAVE_FLUIDSYNTH
#define NEED_REFERENCE() (void)0
#else
#define NEED_REFERENCE() SKIP_WITHOUT(false, "built without fluidsynth (scripts/deps.sh installs it)")
#endif

TEST(Sf2Reference, PitchWithinThreeCents)
{
    NEED_REFERENCE();
    struct Case {
        const char *what;
        Sf2KitZone  instrument;
        int         key, bendLsb, bendMsb;
        double      semitones;   // from the sample's own pitch
    };
    // Bend is LSB and MSB, so 0,64 is the centre 8192. The top value 16383 is one step short of
    // 8192 above the centre, giving 1.99976 semitones at the default 2-semitone range. Scale
    // tuning 50 is half a semitone per key, so key 81, twelve keys up, sounds 6 semitones up. Fine
    // tune 37 cents is 0.37.
    const Case kCases[] = {
        {"root key", {}, 69, 0, 64, 0},
        {"octave down", {}, 57, 0, 64, -12},
        {"fifth up", {}, 76, 0, 64, 7},
        {"two octaves up", {}, 93, 0, 64, 24},
        {"fine tune", {sf2Gen(SF2G_FineTune, 37)}, 69, 0, 64, 0.37},
        {"coarse tune", {sf2Gen(SF2G_CoarseTune, -5)}, 69, 0, 64, -5},
        {"half key tracking", {sf2Gen(SF2G_ScaleTuning, 50)}, 81, 0, 64, 6},
        {"root key override", {sf2Gen(SF2G_OverridingRootKey, 60)}, 60, 0, 64, 0},
        {"bend down", {}, 69, 0, 0, -2},
        {"bend up", {}, 69, 0x7F, 0x7F, 2.0 * (16383.0 / 8192.0 - 1.0)},
    };
    for (const Case &c : kCases) {
        Bytes     bank = sineBank(c.instrument);
        Reference ref(bank);
        // The bend is listed before the note-on at the same frame, so the note starts already
        // bent.
        std::vector<SynthEvent> ev = {{0, 0xE0, 0, c.bendLsb, c.bendMsb}, {0, 0x90, 0, c.key, 127}};
        Stereo ours = renderOurs(bank, ev, 20000), theirs = ref.render(ev, 20000);
        // Stops the case if the reference produced nothing.
        ASSERT_EQ(theirs.left.size(), 20000u) << c.what;
        // Measuring from frame 2000 skips the note's start.
        const double a = measureHz(ours.left, 2000, 20000), b = measureHz(theirs.left, 2000, 20000);
        EXPECT_LT(std::abs(cents(a, b)), 3.0) << c.what << ": " << a << " Hz against " << b;
        // Both synthesizers are checked against each other and against the pitch the generators
        // imply.
        EXPECT_LT(std::abs(cents(a, wantHz(c.semitones))), 3.0) << c.what << ": " << a << " Hz";
    }
}

struct EnvelopeFeatures {
    double attack, hold, decaySlope, sustain, releaseSlope;   // seconds, dB/s, dB from the peak
};

// From 5 ms RMS windows: attack to 90% of the peak, time within 1 dB of the peak, the decay's
// slope from -3 to -9 dB, the sustain level, and the release slope 3 to 20 dB below it.
EnvelopeFeatures envelopeOf(const std::vector<float> &x, double noteOff)
{
    // 220 frames is about 4.99 ms per window.
    const int           w = 220;
    const double        dt = double(w) / kRate;
    std::vector<double> db = rmsCurve(x, w);
    for (double &v : db) v = toDb(v);
    const double peak = *std::max_element(db.begin(), db.end());
    size_t       i = 0;
    while (i < db.size() && db[i] < peak - 60) i++;
    const size_t onset = i;
    while (i < db.size() && db[i] < peak + toDb(0.9)) i++;
    EnvelopeFeatures f{};
    f.attack = double(i - onset) * dt;
    // h starts where the attack ended and walks back, so the hold counts every window within 1 dB
    // of the peak on both sides.
    size_t h = i;
    while (i < db.size() && db[i] >= peak - 1) i++;
    while (h > 0 && db[h - 1] >= peak - 1) h--;
    f.hold = double(i - h) * dt;
    while (i < db.size() && db[i] > peak - 3) i++;
    const size_t d0 = i;
    while (i < db.size() && db[i] > peak - 9) i++;
    // The decay is a positive dB/s figure over the stretch from 3 to 9 dB below the peak.
    f.decaySlope = (db[d0] - db[i]) / (double(i - d0) * dt);
    // For a note-off at 1.5 s this is window 300, since 1.5 / 0.004989 is 300.7 truncated. It
    // needs noteOff of at least 30 windows.
    const size_t off = size_t(noteOff / dt);
    double       sum = 0;
    // Averages the 28 windows from off-30 to off-3, about 140 ms ending just before the note-off,
    // so the release does not lower the sustain level.
    for (size_t k = off - 30; k < off - 2; k++) sum += db[k];
    f.sustain = sum / 28 - peak;
    const double level = sum / 28;
    // The release slope runs from 3 to 20 dB below that sustain level.
    i = off;
    while (i < db.size() && db[i] > level - 3) i++;
    const size_t r0 = i;
    while (i < db.size() && db[i] > level - 20) i++;
    f.releaseSlope = (db[r0] - db[i]) / (double(i - r0) * dt);
    return f;
}

TEST(Sf2Reference, VolumeEnvelopeMatches)
{
    NEED_REFERENCE();
    // Attack 0.2 s, hold 0.1 s, decay 1 s, sustain 12 dB down, release 0.5 s.
    Bytes bank = sineBank({sf2Gen(SF2G_AttackVolEnv, -2786), sf2Gen(SF2G_HoldVolEnv, -3986),
                           sf2Gen(SF2G_DecayVolEnv, 0), sf2Gen(SF2G_SustainVolEnv, 120),
                           sf2Gen(SF2G_ReleaseVolEnv, -1200)});
    Reference ref(bank);
    // The note-off comes at 66150 frames, which is 1.5 s, halfway through the render.
    const int noteOff = kRate * 3 / 2;
    std::vector<SynthEvent> ev = {{0, 0x90, 0, 69, 127}, {noteOff, 0x80, 0, 69, 0}};
    Stereo ours = renderOurs(bank, ev, kRate * 3), theirs = ref.render(ev, kRate * 3);
    EnvelopeFeatures a = envelopeOf(ours.left, 1.5), b = envelopeOf(theirs.left, 1.5);
    EXPECT_NEAR(a.attack, b.attack, 0.1 * b.attack) << "attack";
    // A linear-amplitude attack of 0.2 s reaches 90% at 0.18 s.
    EXPECT_NEAR(a.attack, 0.18, 0.018) << "attack to 90%";
    EXPECT_NEAR(a.hold, b.hold, 0.1 * b.hold) << "hold";
    EXPECT_NEAR(a.sustain, b.sustain, 1.0) << "sustain";
    EXPECT_NEAR(a.sustain, -12.0, 1.0) << "sustain";
    // The slopes get a wider 25% margin than the times, since they come from sparse windows.
    EXPECT_NEAR(a.decaySlope, b.decaySlope, 0.25 * b.decaySlope) << "decay";
    EXPECT_NEAR(a.releaseSlope, b.releaseSlope, 0.25 * b.releaseSlope) << "release";
}

TEST(Sf2Reference, PanAndNoteStart)
{
    NEED_REFERENCE();
    auto levels = [](const Stereo &s) {
        // Window 1 covers frames 10000 to 19999, well past the onset.
        return std::pair{toDb(rmsCurve(s.left, 10000)[1]), toDb(rmsCurve(s.right, 10000)[1])};
    };
    const std::vector<SynthEvent> play = {{0, 0x90, 0, 69, 127}};
    Bytes  centreBank = sineBank();
    Reference centreRef(centreBank);
    auto [ol, orr] = levels(renderOurs(centreBank, play, 30000));
    auto [fl, fr] = levels(centreRef.render(play, 30000));
    // Our centre pan must give equal left and right.
    EXPECT_NEAR(ol - orr, 0.0, 0.1);
    struct Case { const char *what; int pan; };
    for (const Case &c : {Case{"hard left", -500}, Case{"hard right", 500}, Case{"half right", 250}}) {
        Bytes     bank = sineBank({sf2Gen(SF2G_Pan, c.pan)});
        Reference ref(bank);
        auto [al, ar] = levels(renderOurs(bank, play, 30000));
        auto [bl, br] = levels(ref.render(play, 30000));
        // Each side against the same synthesizer's centre.
        al -= ol, ar -= orr, bl -= fl, br -= fr;
        if (c.pan == -500) {
            EXPECT_NEAR(al, bl, 0.5) << c.what;
            // The far side of a hard pan is at least 60 dB below centre.
            EXPECT_LT(ar, -60) << c.what;
            EXPECT_LT(br, -60) << c.what;
        } else if (c.pan == 500) {
            EXPECT_NEAR(ar, br, 0.5) << c.what;
            EXPECT_LT(al, -60) << c.what;
            EXPECT_LT(bl, -60) << c.what;
        } else {
            // The two pan laws differ between the ends but both keep the power.
            auto power = [](double l, double r) { return 10 * std::log10((std::pow(10, l / 10) + std::pow(10, r / 10)) / 2); };
            EXPECT_NEAR(power(al, ar), power(bl, br), 0.5) << c.what;
            // Pan 250 is 0.25 right of centre. Our left power falls linearly to (0.5 - 0.25) / 0.5
            // = 0.5 of centre, which is -3.01 dB.
            EXPECT_NEAR(al, 10 * std::log10((0.5 - 0.25) / 0.5), 0.1) << c.what;
        }
    }

    // A note-on that falls inside a render block: fluidsynth takes it at its next 64-frame
    // block, the driver at its next tick.
    const std::vector<SynthEvent> late = {{1037, 0x90, 0, 69, 127}};
    Stereo a = renderOurs(centreBank, late, 4000), b = centreRef.render(late, 4000);
    // The note-on lands at frame 1037, but the sine's first sample is 0, so sound first appears
    // one frame later.
    EXPECT_EQ(onsetFrame(a.left), 1037 + 1);   // the sine's first sample is 0
    // The allowance covers fluidsynth's 64-frame block plus roughly one tick of the driver, about
    // 230 frames.
    EXPECT_LE(std::abs(onsetFrame(a.left) - onsetFrame(b.left)), 64 + 230);
}

// A General MIDI bank. The whole-song test skips when it is absent.
const char *kGeneralMidiBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A short arrangement: piano melody, string pad, bass and drums with volume, pan and bends.
std::vector<SynthEvent> song()
{
    std::vector<SynthEvent> e;
    // A beat is 11025 frames, 0.25 s. Sixteen beats fill 4 s of the 5 s render.
    const int beat = kRate / 4;
    e.push_back({0, 0xC0, 0, 0, 0});
    e.push_back({0, 0xC0, 1, 48, 0});
    e.push_back({0, 0xC0, 2, 33, 0});
    // Controller 10 (pan) at 30 on channel 1, placing the strings left of centre.
    e.push_back({0, 0xB0, 1, 10, 30});
    const int melody[] = {60, 64, 67, 72, 71, 67, 64, 62, 60, 65, 69, 72, 74, 72, 69, 65};
    for (int i = 0; i < 16; i++) {
        e.push_back({i * beat, 0x90, 0, melody[i], 127});
        // Each melody note lasts three quarters of a beat.
        e.push_back({i * beat + beat * 3 / 4, 0x80, 0, melody[i], 0});
        // Channel 9 drums: key 36 every fourth beat, 42 on odd beats and 38 on the other even
        // beats. For i = 0..3 that is 36, 42, 38, 42.
        e.push_back({i * beat, 0x90, 9, i % 4 == 0 ? 36 : i % 2 ? 42 : 38, 127});
        if (i % 4 == 0) {
            // The bass root is ((i/4)*5) % 12 above 36, giving 36, 41, 46 and 39 for i = 0, 4, 8,
            // 12. Each held note lasts three beats.
            e.push_back({i * beat, 0x90, 2, 36 + (i / 4) * 5 % 12, 127});
            e.push_back({i * beat + beat * 3, 0x80, 2, 36 + (i / 4) * 5 % 12, 0});
        }
    }
    e.push_back({beat * 2, 0x90, 1, 48, 127});
    e.push_back({beat * 2, 0x90, 1, 55, 127});
    e.push_back({beat * 8, 0xB0, 1, 7, 70});
    // MSB 80 is 10240, 2048 above the centre, which is +0.5 semitone at a 2-semitone range.
    e.push_back({beat * 10, 0xE0, 0, 0, 80});
    e.push_back({beat * 12, 0x80, 1, 48, 0});
    e.push_back({beat * 12, 0x80, 1, 55, 0});
    // stable_sort keeps insertion order among equal frames, so the program changes and pan at
    // frame 0 stay ahead of the first notes.
    std::stable_sort(e.begin(), e.end(), [](const SynthEvent &a, const SynthEvent &b) { return a.frame < b.frame; });
    return e;
}

TEST(Sf2Reference, WholeSongLoudnessCurvesCorrelate)
{
    NEED_REFERENCE();
    std::ifstream in(kGeneralMidiBank, std::ios::binary);
    SKIP_WITHOUT(in, kGeneralMidiBank << " is not installed (scripts/deps.sh installs it)");
    Bytes     bank((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int frames = kRate * 5;
    Stereo ours = renderOurs(bank, song(), frames);
#ifdef DZ_HAVE_FLUIDSYNTH
    Stereo theirs = renderFluid(kGeneralMidiBank, song(), frames);
#else
    Stereo theirs;
#endif
    ASSERT_EQ(ours.left.size(), size_t(frames));
    ASSERT_EQ(theirs.left.size(), size_t(frames));
    for (auto side : {&Stereo::left, &Stereo::right}) {
        // 2205-frame windows are 50 ms, 100 per channel. The correlation compares loudness shape,
        // not waveforms.
        std::vector<double> a = rmsCurve(ours.*side, kRate / 20), b = rmsCurve(theirs.*side, kRate / 20);
        const double r = correlation(a, b);
        EXPECT_GE(r, 0.9);
        // The coefficient is stored as a test property in gtest's report for each side.
        RecordProperty(side == &Stereo::left ? "left_correlation" : "right_correlation", std::to_string(r));
    }
}

// ---- the voice rules -------------------------------------------------------------------------------

struct SynthFixture : ::testing::Test {
    // The loaded synthesizer. use replaces it and TearDown closes it.
    Sf2Synth *s = nullptr;
    void use(const Bytes &bank)
    {
        // Closes the previous synthesizer so a test can switch banks midway.
        SF2_Close(s);
        s = SF2_LoadBankMemory(bank.data(), bank.size());
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override { SF2_Close(s); }
    // Counts voices that are in use (preset not -1) and not yet releasing, on one key or, with -1,
    // on any key.
    int sounding(int key = -1) const
    {
        int n = 0;
        for (int i = 0; i < s->voiceNum; i++)
            n += s->voices[i].preset != -1 && s->voices[i].ampEnv.segment < SF2_SEG_RELEASE && (key < 0 || s->voices[i].key == key);
        return n;
    }
    std::vector<float> render(int frames)
    {
        // Two floats per frame, since the default output interleaves left and right.
        std::vector<float> b(size_t(frames) * 2);
        SF2_RenderFloat(s, b.data(), frames, 0);
        return b;
    }
};

TEST_F(SynthFixture, NotesRegionsAndExclusiveClasses)
{
    // Two overlapping regions for velocities 0..110 and 90..127, the second in class 1.
    Sf2Kit k;
    int    a = k.addSample("a", sf2SineData(kPeriod, 20), kRate, 69, 0, 2000);
    // Velocities 90 to 110 fall in both zones. Only the second zone is in exclusive class 1.
    k.addInstrument("two", {{sf2Range(SF2G_VelRange, 0, 110), sf2Gen(SF2G_SampleModes, 1), sf2Gen(SF2G_SampleID, a)},
                            {sf2Range(SF2G_VelRange, 90, 127), sf2Gen(SF2G_ExclusiveClass, 1),
                             sf2Gen(SF2G_SampleModes, 1), sf2Gen(SF2G_SampleID, a)}});
    k.addPreset("two", 0, 0, {{sf2Gen(SF2G_Instrument, 0)}});
    use(sf2File(k));

    // Velocity is given as 0..1, so 100/127 is MIDI velocity 100.
    SF2_NoteOn(s, 0, 60, 100 / 127.0f);
    EXPECT_EQ(sounding(60), 2) << "velocity 100 falls in both regions";
    // Both voices of one note share its note number. On a fresh synthesizer they sit in slots 0
    // and 1.
    uint32_t first = s->voices[0].noteNumber;
    EXPECT_EQ(s->voices[1].noteNumber, first);
    // Velocity 50 reaches only the first zone, adding one voice.
    SF2_NoteOn(s, 0, 60, 50 / 127.0f);
    EXPECT_EQ(sounding(60), 3);
    SF2_NoteOff(s, 0, 60);
    EXPECT_EQ(sounding(60), 1) << "one note-off releases both voices of the older note";
    for (int i = 0; i < s->voiceNum; i++) {
        if (s->voices[i].preset != -1 && s->voices[i].ampEnv.segment < SF2_SEG_RELEASE) {
            EXPECT_NE(s->voices[i].noteNumber, first);
        }
    }
    SF2_NoteOff(s, 0, 60);
    EXPECT_EQ(sounding(60), 0);

    // Class 1 cuts the sounding class-1 voice of the same preset.
    SF2_NoteOn(s, 0, 62, 1.0f);
    EXPECT_EQ(sounding(62), 1);
    // Key 64's class-1 voice ends key 62's class-1 voice of the same preset.
    SF2_NoteOn(s, 0, 64, 1.0f);
    EXPECT_EQ(sounding(62), 0);
    EXPECT_EQ(sounding(64), 1);
    // Velocity 0 is a note-off.
    SF2_NoteOn(s, 0, 64, 0.0f);
    EXPECT_EQ(sounding(64), 0);
}

TEST_F(SynthFixture, TheVoicePoolIsFixedAndStealsTheOldestNote)
{
    use(sineBank());
    Sf2Voice *pool = s->voices;
    // Fills every slot with one single-region note each. Keys wrap at 128.
    for (int k = 0; k < SF2_VOICES; k++) SF2_NoteOn(s, 0, k % 128, 1.0f);
    EXPECT_EQ(SF2_ActiveVoiceCount(s), SF2_VOICES);
    // Each note-on advanced noteCounter once, so the pool's first note has this number.
    const uint32_t oldest = s->noteCounter - SF2_VOICES;
    // One note over the limit forces a steal.
    SF2_NoteOn(s, 0, 5, 1.0f);
    EXPECT_EQ(s->voices, pool) << "the pool never moves";
    EXPECT_EQ(s->voiceNum, SF2_VOICES);
    EXPECT_EQ(SF2_ActiveVoiceCount(s), SF2_VOICES);
    for (int i = 0; i < s->voiceNum; i++) EXPECT_NE(s->voices[i].noteNumber, oldest) << "the first note went";
    // A voice in release goes before a held one, however new.
    SF2_NoteOff(s, 0, 5);
    int released = -1;
    for (int i = 0; i < s->voiceNum; i++)
        if (s->voices[i].ampEnv.segment == SF2_SEG_RELEASE) released = i;
    ASSERT_GE(released, 0);
    SF2_NoteOn(s, 0, 100, 1.0f);
    EXPECT_EQ(s->voices[released].key, 100);
    std::vector<float> out = render(512);
    // Output stays finite after voices were stolen mid-note.
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(SynthFixture, LoopsEnvelopesAndTheFilter)
{
    // Loop until release: the 20-period sine with a 200-sample tail after the loop.
    Sf2Kit k;
    // 22 periods make 2200 frames. The loop ends at 2000, leaving 200 frames after it.
    std::vector<int16_t> d = sf2SineData(kPeriod, 22);
    int    a = k.addSample("a", d, kRate, 69, 0, 2000);
    // Mode 3 loops only while the key is held. Release 1200 timecents is 2 s.
    k.addInstrument("i", {{sf2Gen(SF2G_SampleModes, 3), sf2Gen(SF2G_ReleaseVolEnv, 1200), sf2Gen(SF2G_SampleID, a)}});
    k.addPreset("p", 0, 0, {{sf2Gen(SF2G_Instrument, 0)}});
    use(sf2File(k));
    SF2_NoteOn(s, 0, 69, 1.0f);
    // The default attack of -12000 timecents is under a millisecond and is taken as instant.
    EXPECT_EQ(s->voices[0].ampEnv.level, 1.0f) << "an attack of -12000 starts at full level";
    // 10000 frames is far past the 2200-frame sample, so the voice must still be inside its loop.
    render(10000);
    EXPECT_EQ(SF2_ActiveVoiceCount(s), 1) << "still looping past the sample's end";
    SF2_NoteOff(s, 0, 69);
    // On release the loop collapses, so playback runs on into the tail.
    EXPECT_EQ(s->voices[0].loopEnd, s->voices[0].loopStart);
    render(3000);
    // The 200-frame tail ends the voice long before the 2 s release would.
    EXPECT_EQ(SF2_ActiveVoiceCount(s), 0) << "the tail played out though the release is long";

    // A cutoff of 13500 cents or more leaves the filter off; below it is on.
    struct Case { int cutoff; bool active; };
    for (Case c : {Case{13500, false}, Case{8000, true}, Case{12000, true}}) {
        use(sineBank({sf2Gen(SF2G_InitialFilterFc, c.cutoff)}));
        SF2_NoteOn(s, 0, 69, 1.0f);
        EXPECT_EQ(s->voices[0].lowpass.active, c.active) << c.cutoff;
    }
    // A low cutoff takes the 441 Hz sine down by the filter's response, about 24 dB at
    // 2 octaves above 110 Hz.
    auto level = [&](int cutoff) {
        use(sineBank({sf2Gen(SF2G_InitialFilterFc, cutoff)}));
        SF2_NoteOn(s, 0, 69, 1.0f);
        // 8000 frames are 16000 interleaved floats.
        std::vector<float> x = render(8000);
        double sum = 0;
        // Even indexes from 8000 are the left samples of frames 4000 to 7999, 4000 of them, after
        // the filter has settled.
        for (size_t i = 8000; i < x.size(); i += 2) sum += x[i] * x[i];
        return toDb(std::sqrt(sum / 4000));
    };
    const double open = level(13500), closed = level(4500);   // 4500 cents: about 110 Hz
    // 441 Hz is two octaves above a 110 Hz cutoff, so 24 dB means about 12 dB per octave.
    EXPECT_NEAR(open - closed, 24.0, 2.0);
}

TEST_F(SynthFixture, ZeroLengthSegmentsAndOddTimesStayFinite)
{
    // Decay shorter than a sample, sustain at full level, a release shorter than a sample, and
    // a key-scaled decay long enough to pass what an int holds.
    const Sf2KitZone kCases[] = {
        {sf2Gen(SF2G_DecayVolEnv, -12000), sf2Gen(SF2G_SustainVolEnv, 0), sf2Gen(SF2G_ReleaseVolEnv, -12000)},
        {sf2Gen(SF2G_DecayVolEnv, 8000), sf2Gen(SF2G_KeynumToVolEnvDecay, 1200), sf2Gen(SF2G_SustainVolEnv, 50)},
        {sf2Gen(SF2G_AttackVolEnv, -11000), sf2Gen(SF2G_HoldVolEnv, -12000), sf2Gen(SF2G_SustainVolEnv, 1440)},
        {sf2Gen(SF2G_ModEnvToPitch, 12000), sf2Gen(SF2G_CoarseTune, 120)},
    };
    for (const Sf2KitZone &z : kCases) {
        use(sineBank(z));
        // Keys 0 and 127 drive key-scaled times and pitch to their extremes.
        SF2_NoteOn(s, 0, 0, 1.0f);
        SF2_NoteOn(s, 0, 127, 1.0f);
        std::vector<float> out = render(3000);
        SF2_NoteOffAll(s);
        std::vector<float> tail = render(3000);
        out.insert(out.end(), tail.begin(), tail.end());
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
        for (int i = 0; i < s->voiceNum; i++) {
            if (s->voices[i].preset == -1) continue;
            // Every live voice's read position must stay inside the sample data.
            EXPECT_GE(s->voices[i].sourceSamplePosition, 0.0);
            EXPECT_LE(s->voices[i].sourceSamplePosition, double(s->fontSampleNum));
        }
    }
}

TEST_F(SynthFixture, OutputModesAndTheShortRender)
{
    use(sineBank());
    SF2_NoteOn(s, 0, 69, 1.0f);
    std::vector<float> inter = render(600);
    use(sineBank());
    // Unweaved output writes all 600 left samples, then all 600 right samples.
    SF2_SetOutput(s, SF2_STEREO_UNWEAVED, 44100, 0);
    SF2_NoteOn(s, 0, 69, 1.0f);
    std::vector<float> split(1200);
    SF2_RenderFloat(s, split.data(), 600, 0);
    use(sineBank());
    SF2_SetOutput(s, SF2_MONO, 0, 0);
    // A rate of 0 leaves the rate at 44100.
    EXPECT_EQ(s->outSampleRate, 44100.0f);
    SF2_NoteOn(s, 0, 69, 1.0f);
    std::vector<float> mono(600);
    SF2_RenderFloat(s, mono.data(), 600, 0);
#if defined(__x86_64__)
    // Denormals are flushed while the synthesizer renders, and the caller's mode comes back.
    const unsigned csr = _mm_getcsr();
    std::vector<float> scratch(16);
    SF2_RenderFloat(s, scratch.data(), 16, 1);
    // The control register must be restored after the render.
    EXPECT_EQ(_mm_getcsr(), csr);
#endif
    for (int i = 0; i < 600; i++) {
        EXPECT_FLOAT_EQ(inter[size_t(2 * i)], split[size_t(i)]);
        EXPECT_FLOAT_EQ(inter[size_t(2 * i + 1)], split[size_t(600 + i)]);
        // The interleaved left channel is the centre-panned level sqrt(1/2), so the mono sample is
        // left / 0.7071.
        EXPECT_NEAR(mono[size_t(i)], inter[size_t(2 * i)] / std::sqrt(0.5f), 1e-5);
    }
    // 16-bit: x * 32767.5 truncated, saturated when mixed.
    use(sineBank());
    // The last argument raises the output beyond full scale, as the inline comment notes.
    SF2_SetOutput(s, SF2_STEREO_INTERLEAVED, 44100, 12);   // louder than full scale
    SF2_NoteOn(s, 0, 69, 1.0f);
    // Prefilled with 20000. Rendering with the last argument 1 adds to it, so peaks must clip at
    // 32767.
    std::vector<int16_t> pcm(1200, 20000);
    SF2_RenderShort(s, pcm.data(), 600, 1);
    EXPECT_EQ(*std::max_element(pcm.begin(), pcm.end()), 32767);
}

// ---- channels ----------------------------------------------------------------------------------------

TEST_F(SynthFixture, ChannelControllers)
{
    Sf2Kit k;
    int    a = k.addSample("a", sf2SineData(kPeriod, 20), kRate, 69, 0, 2000);
    k.addInstrument("i", {{sf2Gen(SF2G_SampleModes, 1), sf2Gen(SF2G_SampleID, a)}});
    // Presets 0 and 5 in bank 0, kits 0 and 7 in bank 128, 3 in bank 130 and 4 in bank 2, for the
    // fall-back cases below.
    for (auto [num, bank] : {std::pair{0, 0}, {5, 0}, {0, 128}, {7, 128}, {3, 130}, {4, 2}})
        k.addPreset("p", uint16_t(num), uint16_t(bank), {{sf2Gen(SF2G_Instrument, 0)}});
    use(sf2File(k));

    EXPECT_EQ(SF2_ChannelGetVolume(s, 3), 1.0f) << "absent channels give the defaults";
    EXPECT_EQ(SF2_ChannelGetPitchWheel(s, 3), 8192);
    EXPECT_EQ(SF2_ChannelGetPan(s, 3), 0.5f);
    // Only channels 0 to 15 exist.
    EXPECT_EQ(SF2_GetChannel(s, 16), nullptr);

    struct Step { int controller, value; };
    struct Case {
        const char             *what;
        std::vector<Step>       steps;
        float (*get)(Sf2Synth *);
        float want;
    };
    // RPN 0 data is semitones plus LSB cents, 12 + 50/100 = 12.5. Selecting an NRPN (99) stops
    // data entry reaching the RPN, leaving the default 2. Coarse tuning is MSB - 64, so 66 gives 2
    // and 62 gives -2. Fine tuning 96 gives (12288 - 8192) / 8192 = 0.5. Volume is the 14-bit
    // value over 16383, cubed, times the same for expression. Bank is MSB << 7 | LSB, so 1 and 2
    // give 130. Controller 121 restores volume 1 and pan 0.5.
    const Case kCases[] = {
        {"pitch range 12.5 from RPN 0", {{101, 0}, {100, 0}, {6, 12}, {38, 50}},
         [](Sf2Synth *f) { return SF2_ChannelGetPitchRange(f, 0); }, 12.5f},
        {"data entry with no parameter does nothing", {{101, 0}, {100, 0}, {99, 5}, {6, 12}},
         [](Sf2Synth *f) { return SF2_ChannelGetPitchRange(f, 0); }, 2.0f},
        {"coarse tuning RPN 2", {{101, 0}, {100, 2}, {6, 66}},
         [](Sf2Synth *f) { return SF2_ChannelGetTuning(f, 0); }, 2.0f},
        {"coarse tuning ignores the LSB", {{101, 0}, {100, 2}, {6, 62}, {38, 100}},
         [](Sf2Synth *f) { return SF2_ChannelGetTuning(f, 0); }, -2.0f},
        {"fine tuning RPN 1", {{101, 0}, {100, 1}, {6, 96}, {38, 0}},
         [](Sf2Synth *f) { return SF2_ChannelGetTuning(f, 0); }, 0.5f},
        // An MSB write keeps the low bits, 127 from the start value: 64 << 7 | 127.
        {"volume 64, about -18 dB", {{7, 64}}, [](Sf2Synth *f) { return SF2_ChannelGetVolume(f, 0); },
         float(std::pow(8319.0 / 16383.0, 3))},
        {"volume 64 with expression 64", {{7, 64}, {11, 64}}, [](Sf2Synth *f) { return SF2_ChannelGetVolume(f, 0); },
         float(std::pow(8319.0 / 16383.0 * 8319.0 / 16383.0, 3))},
        {"volume 0 is -100 dB", {{7, 0}}, [](Sf2Synth *f) { return SF2_ChannelGetVolume(f, 0); }, 0.0f},
        {"volume LSB keeps the MSB", {{7, 64}, {39, 127}}, [](Sf2Synth *f) { return SF2_ChannelGetVolume(f, 0); },
         float(std::pow((8192.0 + 127) / 16383.0, 3))},
        {"pan 0", {{10, 0}}, [](Sf2Synth *f) { return SF2_ChannelGetPan(f, 0); }, 0.0f},
        {"pan MSB then LSB", {{10, 127}, {42, 127}}, [](Sf2Synth *f) { return SF2_ChannelGetPan(f, 0); }, 1.0f},
        {"bank select MSB and LSB", {{0, 1}, {32, 2}}, [](Sf2Synth *f) { return float(SF2_ChannelGetBank(f, 0)); },
         130.0f},
        {"bank select LSB alone", {{32, 2}}, [](Sf2Synth *f) { return float(SF2_ChannelGetBank(f, 0)); }, 2.0f},
        {"reset keeps the pitch wheel", {{7, 10}, {10, 0}, {121, 0}},
         [](Sf2Synth *f) { return SF2_ChannelGetVolume(f, 0) * 1000 + SF2_ChannelGetPan(f, 0); }, 1000.5f},
        {"sustain pedal ignored", {{64, 127}}, [](Sf2Synth *f) { return SF2_ChannelGetVolume(f, 0); }, 1.0f},
    };
    for (const Case &c : kCases) {
        // Reset between cases so no controller leaks into the next.
        SF2_Reset(s);
        SF2_GetChannel(s, 0);
        for (const Step &st : c.steps) SF2_ChannelMidiControl(s, 0, st.controller, st.value);
        EXPECT_NEAR(c.get(s), c.want, 1e-4) << c.what;
    }

    // Program selection: bank and drum fall-backs.
    struct Program { const char *what; int channel; std::vector<Step> bank; int program; int wantNumber, wantBank; };
    const Program kPrograms[] = {
        {"melodic", 0, {}, 5, 5, 0},
        {"melodic in a missing bank falls back to bank 0", 0, {{0, 3}}, 5, 5, 0},
        {"bank 2", 0, {{32, 2}}, 4, 4, 2},
        {"drum kit", 9, {}, 7, 7, 128},
        {"missing drum kit falls back to kit 0", 9, {}, 9, 0, 128},
        {"drums honour the bank's LSB", 9, {{32, 2}}, 3, 3, 130},
    };
    for (const Program &p : kPrograms) {
        SF2_Reset(s);
        // Sets program 0 on every channel, with channel 9 as drums.
        for (int c = 0; c < 16; c++) SF2_ChannelSetPresetNumber(s, c, 0, c == 9);
        for (const Step &st : p.bank) SF2_ChannelMidiControl(s, p.channel, st.controller, st.value);
        // Bank MSB 3 is 384, absent, so the program falls back to bank 0. A missing kit falls back
        // to kit 0 in bank 128. A drum bank LSB adds to 128.
        EXPECT_EQ(SF2_ChannelSetPresetNumber(s, p.channel, p.program, p.channel == 9), 1) << p.what;
        const Sf2Preset *pr = SF2_GetPreset(s, SF2_ChannelGetPresetIndex(s, p.channel));
        ASSERT_NE(pr, nullptr) << p.what;
        EXPECT_EQ(pr->preset, p.wantNumber) << p.what;
        EXPECT_EQ(pr->bank, p.wantBank) << p.what;
    }
    // Program 99 exists in no bank, so the call returns 0.
    EXPECT_EQ(SF2_ChannelSetPresetNumber(s, 0, 99, 0), 0);

    // The wheel re-pitches sounding voices: 0 lowers by the range, 16383 raises by it.
    SF2_Reset(s);
    for (int c = 0; c < 16; c++) SF2_ChannelSetPresetNumber(s, c, 0, c == 9);
    SF2_ChannelNoteOn(s, 0, 69, 1.0f);
    const double base = s->voices[0].pitchInputTimecents;
    SF2_ChannelSetPitchWheel(s, 0, 0);
    // With the default 2-semitone range the full wheel moves pitch by 200 cents each way.
    EXPECT_NEAR(s->voices[0].pitchInputTimecents - base, -200.0, 1e-3);
    SF2_ChannelSetPitchWheel(s, 0, 16383);
    EXPECT_NEAR(s->voices[0].pitchInputTimecents - base, 200.0, 1e-3);
    SF2_ChannelMidiControl(s, 0, 121, 0);
    // Controller 121 leaves the wheel where it was.
    EXPECT_EQ(SF2_ChannelGetPitchWheel(s, 0), 16383);
    // Volume changes reach sounding voices as a gain step.
    const float gain = s->voices[0].noteGainDB;
    SF2_ChannelMidiControl(s, 0, 7, 64);
    // Volume 64 is 8319/16383 cubed in amplitude, 60·log10(0.5078), about -17.7 dB.
    EXPECT_NEAR(s->voices[0].noteGainDB - gain, 60.0 * std::log10(8319.0 / 16383.0), 1e-3);
    // All notes off releases; sound off ends quickly.
    SF2_ChannelMidiControl(s, 0, 123, 0);
    // Controller 123 moves the voice into release.
    EXPECT_EQ(s->voices[0].ampEnv.segment, SF2_SEG_RELEASE);
    SF2_ChannelMidiControl(s, 0, 120, 0);
    // Controller 120 makes the release immediate by zeroing its time.
    EXPECT_EQ(s->voices[0].ampEnv.parameters.release, 0.0f);
}

}   // namespace
