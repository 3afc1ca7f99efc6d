// The SoundFont 2 MIDI driver: finding and loading the bank with its messages and the fall-back
// to the OPL3 driver, rendering in pieces that end at MIDI ticks, output scaling, mono output,
// and a MIDI file played end to end through the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unistd.h>

#include "adlibmidi.h"
#include "audio_cvars.h"
#include "audio_fixture.h"
#include "capture.h"
#include "driver.h"
#include "midi.h"
#include "midifile.h"
#include "music.h"
#include "sf2.h"
#include "sf2_reference.h"
#include "sf2file.h"
#include "sf2midi.h"
#include "tempdir.h"

namespace {

constexpr int kPeriod = 100;   // 441 Hz at key 69

// A looping sine (pan as given) for every program, and a drum kit.
Bytes sineBank(int pan = 0, double amplitude = 0.8)
{
    Sf2Kit k;
    int    s = k.addSample("sine", sf2SineData(kPeriod, 20, amplitude), 44100, 69, 0, kPeriod * 20);
    k.addInstrument("sine", {{sf2Gen(SF2G_Pan, pan), sf2Gen(SF2G_SampleModes, 1), sf2Gen(SF2G_SampleID, s)}});
    k.addPreset("sine", 0, 0, {{sf2Gen(SF2G_Instrument, 0)}});
    k.addPreset("kit", 0, 128, {{sf2Gen(SF2G_Instrument, 0)}});
    return sf2File(k);
}

// Runs in a private folder, the one the driver searches for banks.
struct Sf2MidiFixture : MixerTest {
    TempDir     dir;
    std::string home;
    std::vector<int32_t> pieces;
    static inline Sf2MidiFixture *self = nullptr;

    void SetUp() override
    {
        char cwd[4096];
        home = getcwd(cwd, sizeof cwd) ? cwd : ".";
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        mus_sf2_bank[0] = 0;
        self = this;
        SF2Midi_PieceHook = [](int32_t n) { self->pieces.push_back(n); };
    }
    void TearDown() override
    {
        SF2Midi_PieceHook = nullptr;
        MUSIC_Shutdown();
        SF2Midi_MIDI_Shutdown();
        MIDI_SetMidiFuncs(nullptr);
        AudioDriver_SetMIDIIndex(-2);
        mus_sf2_bank[0] = 0;
        MixerTest::TearDown();
        EXPECT_EQ(chdir(home.c_str()), 0);
    }
    std::string init(int32_t *result)
    {
        return captureLogText([&] { *result = MUSIC_Init(ASS_SF2); });
    }
};

TEST_F(Sf2MidiFixture, FindsTheBankOrFallsBackToTheOpl3Emulation)
{
    start();
    struct Case {
        const char *what;
        const char *cvar;
        const char *file;   // written into the folder, with the bank or junk
        bool        junk;
        int32_t     wantIndex;
        const char *log;
    };
    const Case kCases[] = {
        {"no bank anywhere", "", nullptr, false, ASS_OPL3,
         "Initializing MIDI driver: SoundFont2 synthesizer: no .sf2 data found!\n"
         "Initializing MIDI driver: AdLib OPL3 emulation\n"},
        {"a bank in the folder", "", "first.sf2", false, ASS_SF2,
         "Initializing MIDI driver: SoundFont2 synthesizer: loaded \"first.sf2\"\n"},
        {"the variable names a bank", "named.sf2", "named.sf2", false, ASS_SF2,
         "Initializing MIDI driver: SoundFont2 synthesizer: loaded \"named.sf2\"\n"},
        {"the variable names a missing file", "gone.sf2", nullptr, false, ASS_OPL3,
         "Initializing MIDI driver: SoundFont2 synthesizer: error loading \"gone.sf2\"!\n"
         "Initializing MIDI driver: AdLib OPL3 emulation\n"},
        {"a file that is not a bank", "junk.sf2", "junk.sf2", true, ASS_OPL3,
         "Initializing MIDI driver: SoundFont2 synthesizer: error loading \"junk.sf2\"!\n"
         "Initializing MIDI driver: AdLib OPL3 emulation\n"},
    };
    for (const Case &c : kCases) {
        if (c.file) dir.write(c.file, c.junk ? Bytes(300, 'x') : sineBank());
        strcpy(mus_sf2_bank, c.cvar);
        int32_t           r = -1;
        const std::string log = init(&r);
        EXPECT_EQ(r, 0) << c.what;
        EXPECT_EQ(log, c.log) << c.what;
        EXPECT_EQ(AudioDriver_GetMIDIIndex(), c.wantIndex) << c.what;
        if (c.wantIndex == ASS_OPL3) {
            EXPECT_EQ(SF2Midi_GetError(), 1) << c.what;
            EXPECT_STREQ(SF2Midi_ErrorString(-1), "SF2 bank error.") << c.what;
        } else {
            EXPECT_NE(SF2Midi_GetSynth(), nullptr) << c.what;
        }
        MUSIC_Shutdown();
        SF2Midi_MIDI_Shutdown();
        if (c.file) unlink(c.file);
    }
    EXPECT_STREQ(SF2Midi_ErrorString(0), "SF2 ok.");
    EXPECT_STREQ(SF2Midi_ErrorString(1), "SF2 bank error.");
    EXPECT_STREQ(SF2Midi_ErrorString(-1), "SF2 ok.");
    EXPECT_STREQ(SF2Midi_ErrorString(7), "Unknown SF2 error.");
}

// 120 beats per minute at 96 ticks a beat: 192 ticks a second, one every 229.7 frames.
TEST_F(Sf2MidiFixture, RendersInPiecesThatEndAtTicks)
{
    start();
    dir.write("bank.sf2", sineBank());
    int32_t r;
    init(&r);
    ASSERT_EQ(AudioDriver_GetMIDIIndex(), ASS_SF2);
    MidiTrackWriter t;
    t.tempo(0, 500000).noteOn(0, 0, 69, 127).noteOff(96 * 8, 0, 69).end(0);
    Bytes song = midiFile(0, 96, {t.bytes()});
    ASSERT_EQ(MUSIC_PlaySong(song.data(), int32_t(song.size()), 0), 0);
    // The song's tempo event resets the clock at its first tick, which puts the second two
    // periods later; from then on the ticks are regular.
    for (int i = 0; i < 3; i++) SF2Midi_MIDI_Service();
    pieces.clear();
    for (int i = 0; i < 40; i++) SF2Midi_MIDI_Service();
    int32_t total = 0, longest = 0;
    for (int32_t n : pieces) {
        total += n;
        longest = std::max(longest, n);
    }
    EXPECT_EQ(total, 40 * 256);
    EXPECT_LE(longest, 230);
    // Without a mix rate the clock still stops: a rate of 0 is taken as 44100.
    EXPECT_GE(AdLibMidi_RunTicks(0, 10), 1);

    // Every piece boundary inside a page is a tick: they lie whole tick periods apart.
    const double         period = 44100.0 / 192;
    std::vector<int32_t> ticks;
    int32_t              frame = 0;
    for (int32_t n : pieces) {
        frame += n;
        if (frame % 256) ticks.push_back(frame);
    }
    ASSERT_GT(ticks.size(), 30u);
    for (size_t i = 1; i < ticks.size(); i++) {
        const double gap = ticks[i] - ticks[i - 1], k = std::round(gap / period);
        EXPECT_GE(k, 1.0);
        EXPECT_NEAR(gap, k * period, 1.5) << "tick at " << ticks[i];
    }
}

TEST_F(Sf2MidiFixture, OutputScalingSaturationAndMono)
{
    // Hard left at full scale: 1.0 becomes 32767 after saturation, -1.0 becomes -32768.
    start(44100, 2);
    dir.write("bank.sf2", sineBank(-500, 1.0));
    int32_t r;
    init(&r);
    ASSERT_EQ(SF2Midi_MIDI_StartPlayback(), 0);
    Sf2Synth *s = SF2Midi_GetSynth();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->outputMode, SF2_STEREO_INTERLEAVED);
    SF2_SetOutput(s, SF2_STEREO_INTERLEAVED, 44100, 6);   // past full scale
    SF2Midi_NoteOn(0, 69, 127);
    int16_t *music;
    int32_t  bytes;
    SF2Midi_MIDI_Service();
    MV_GetMusicBuffer(&music, &bytes);
    ASSERT_EQ(bytes, 1024);
    int16_t hi = 0, lo = 0, right = 0;
    for (int i = 0; i < 256; i++) {
        hi = std::max(hi, music[2 * i]);
        lo = std::min(lo, music[2 * i]);
        right = std::max(right, int16_t(std::abs(music[2 * i + 1])));
    }
    EXPECT_EQ(hi, 32767);
    EXPECT_EQ(lo, -32768);
    EXPECT_EQ(right, 0);
    SF2Midi_SetVolume(0);
    SF2Midi_MIDI_Service();
    for (int i = 0; i < 512; i++) ASSERT_EQ(music[i], 0) << "volume 0 is silence";
    SF2Midi_SetVolume(900);
    EXPECT_EQ(SF2Midi_GetMasterVolume(), 255);
    MUSIC_Shutdown();
    SF2Midi_MIDI_Shutdown();
    MV_Shutdown();
    audioSeamRemove();

    // A mono mixer: mode 2, one sample per frame, at the centre-pan level sqrt(1/2) of stereo.
    start(44100, 1);
    dir.write("bank.sf2", sineBank(0, 0.5));
    init(&r);
    ASSERT_EQ(SF2Midi_MIDI_StartPlayback(), 0);
    EXPECT_EQ(SF2Midi_GetSynth()->outputMode, SF2_MONO);
    SF2Midi_NoteOn(0, 69, 127);
    SF2Midi_MIDI_Service();
    MV_GetMusicBuffer(&music, &bytes);
    ASSERT_EQ(bytes, 512);
    int16_t peak = 0;
    for (int i = 0; i < 256; i++) peak = std::max(peak, music[i]);
    EXPECT_NEAR(peak, 0.5 * 32768, 40);
}

TEST_F(Sf2MidiFixture, AMidiFilePlaysEndToEnd)
{
    start();
    dir.write("bank.sf2", sineBank());
    int32_t r;
    init(&r);
    ASSERT_EQ(AudioDriver_GetMIDIIndex(), ASS_SF2);
    // Key 81 (an octave above the sample) after a program change and a bank select.
    MidiTrackWriter t;
    t.tempo(0, 500000).control(0, 0, 0, 0).program(0, 0, 0).control(0, 0, 7, 127).noteOn(0, 0, 81, 127);
    t.noteOff(96 * 4, 0, 81).noteOn(0, 9, 40, 127).noteOff(96, 9, 40).end(0);
    Bytes song = midiFile(0, 96, {t.bytes()});
    ASSERT_EQ(MUSIC_PlaySong(song.data(), int32_t(song.size()), 0), 0);
    std::vector<int16_t> out = pullAfterLatency(44100 * 3);
    std::vector<float>   left;
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i] / 32768.0f);
    const int onset = onsetFrame(left);
    ASSERT_GE(onset, 0) << "no sound";
    EXPECT_LT(onset, 256);
    const double hz = measureHz(left, size_t(onset + 2000), size_t(onset + 20000));
    EXPECT_LT(std::abs(1200.0 * std::log2(hz / 882.0)), 3.0) << hz;
    // The note stops two seconds in (after its release); the drum note then plays alone.
    std::vector<double> rms = rmsCurve(left, 2205);
    EXPECT_GT(toDb(rms[10]), -20.0);
    EXPECT_GT(toDb(rms[42]), -20.0) << "the drum note on channel 10";
    EXPECT_LT(toDb(rms.back()), -60.0);
}

}   // namespace
