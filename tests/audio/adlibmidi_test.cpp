// The AdLib MIDI driver: its frequency table, note pitch measured on the chip, voice
// allocation, controllers, the tempo clock and the output scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "adlibmidi.h"
#include "audio_cvars.h"
#include "midi.h"
#include "midi_recorder.h"
#include "midifile.h"

namespace {

// Each timbre a plain sine on the carrier: the modulator never leaves silence.
std::vector<uint8_t> sineBank()
{
    std::vector<uint8_t> b(ADLIB_TIMBRES * ADLIB_TIMBRE_BYTES, 0);
    for (int t = 0; t < ADLIB_TIMBRES; t++) {
        uint8_t *x = &b[size_t(t * ADLIB_TIMBRE_BYTES)];
        const uint8_t timbre[13] = {0x01, 0x21, 0x3F, 0x00, 0x00, 0xF0, 0xFF, 0x0F, 0, 0, 0, 0, 0};
        memcpy(x, timbre, 13);
        if (t >= 128) x[11] = 64;   // every drum plays note 64
    }
    return b;
}

struct AdLibFixture : ::testing::Test {
    MidiCallbacks cb{};
    void SetUp() override
    {
        mus_al_stereo = 1;
        mus_al_postamp = 3;
        mus_al_additivemode = 0;
        AdLibMidi_MIDI_Init(&cb);
        AdLibMidi_MIDI_StartPlayback();
        AdLibMidi_MIDI_HaltPlayback();
    }
    void TearDown() override { AdLibMidi_RegisterTimbreBank(AdLibMidi_BuiltinBank()); }
    static std::vector<int16_t> render(int n)
    {
        std::vector<int16_t> out;
        int16_t s[2];
        for (int i = 0; i < n; i++) {
            opl3Generate(AdLibMidi_GetChip(), s);
            out.push_back(s[0]);
        }
        return out;
    }
    // The newest sounding voice of the channel with that key, -1 when none.
    static int voiceOf(int channel, int key)
    {
        if (channel < 0 || channel > 15) return -1;
        int found = -1;
        for (const AdLibVoice *v = AdLibMidi_GetChannel(channel)->voices.first; v; v = v->next)
            if (v->key == key) found = v->number;
        return found;
    }
};

double measureFrequency(const std::vector<int16_t> &x)
{
    double first = -1, last = -1;
    int    count = 0;
    for (size_t i = 1; i < x.size(); i++) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0) first = t;
            else count++;
            last = t;
        }
    }
    return count ? count * 49716.0 / (last - first) : 0;
}

TEST(AdLibFrequencyTable, FollowsItsFormula)
{
    const int kRow0[12] = {343, 363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647};
    const int kRow31[12] = {362, 383, 407, 431, 456, 484, 512, 543, 575, 610, 646, 684};
    for (int row = 0; row < 32; row++)
        for (int s = 0; s < 12; s++) {
            double want = 343.0 * std::pow(2.0, (s + row / 32.0) / 12.0);
            EXPECT_LE(std::abs(AdLibMidi_GetFNumber(row, s) - want), 2.0) << row << "," << s;
        }
    for (int s = 0; s < 12; s++) {
        EXPECT_EQ(AdLibMidi_GetFNumber(0, s), kRow0[s]);
        EXPECT_EQ(AdLibMidi_GetFNumber(31, s), kRow31[s]);
    }
}

// The pitch a note should sound at: the table's tuning, note = key - 12 + bend.
double wantPitch(double note) { return 343.0 * 49716.0 * std::pow(2.0, note / 12.0 - 20.0); }

TEST_F(AdLibFixture, NotePitchMeasuredWithinSixCents)
{
    auto bank = sineBank();
    AdLibMidi_RegisterTimbreBank(bank.data());
    struct Case { int key; int bendMsb; int bendRange; double semitones; };
    const Case kCases[] = {
        {30, 64, 2, 0},  {45, 64, 2, 0},   {57, 64, 2, 0},  {69, 64, 2, 0},   {81, 64, 2, 0},
        {100, 64, 2, 0}, {69, 0, 2, -2},   {69, 96, 2, 1},  {69, 72, 2, 0.25}, {69, 0, 12, -12},
        {60, 127, 2, 1 + 31 / 32.0},
    };
    for (const Case &c : kCases) {
        AdLibFixture::SetUp();
        AdLibMidi_RegisterTimbreBank(bank.data());
        AdLibMidi_ControlChange(0, 101, 0);
        AdLibMidi_ControlChange(0, 100, 0);
        AdLibMidi_ControlChange(0, 6, c.bendRange);
        AdLibMidi_PitchBend(0, 0, c.bendMsb);
        AdLibMidi_NoteOn(0, c.key, 127);
        render(1000);   // let the queued writes land
        double got = measureFrequency(render(20000));
        double cents = 1200.0 * std::log2(got / wantPitch(c.key - 12 + c.semitones));
        EXPECT_LT(std::abs(cents), 6.0) << "key " << c.key << " bend " << c.bendMsb << ": " << cents << " cents";
    }
    // Percussion keeps its timbre's note whatever the key.
    for (int key : {35, 50, 70}) {
        AdLibFixture::SetUp();
        AdLibMidi_RegisterTimbreBank(bank.data());
        AdLibMidi_NoteOn(9, key, 127);
        render(1000);
        double cents = 1200.0 * std::log2(measureFrequency(render(20000)) / wantPitch(64 - 12));
        EXPECT_LT(std::abs(cents), 6.0) << "drum key " << key;
    }
}

TEST_F(AdLibFixture, VoiceAllocation)
{
    struct Step { const char *what; int channel, key, velocity; int wantVoice; };
    // Positive velocity: note on, 0: note off by velocity, -1: note off. wantVoice: the voice
    // now holding (channel, key), or -1 when none does.
    const Step kSteps[] = {
        {"first note takes voice 0", 0, 40, 100, 0},
        {"second note voice 1", 0, 41, 100, 1},
        {"same key again takes another voice", 0, 40, 100, 2},
        {"note off releases the older", 0, 40, -1, 2},
        {"released voice waits at the free tail", 1, 50, 100, 3},
        {"velocity 0 releases", 0, 41, 0, -1},
    };
    for (const Step &s : kSteps) {
        if (s.velocity > 0) AdLibMidi_NoteOn(s.channel, s.key, s.velocity);
        else if (s.velocity == 0) AdLibMidi_NoteOn(s.channel, s.key, 0);
        else AdLibMidi_NoteOff(s.channel, s.key, 0);
        EXPECT_EQ(voiceOf(s.channel, s.key), s.wantVoice) << s.what;
    }
    EXPECT_EQ(AdLibMidi_GetVoice(0)->keyOn, 0);   // the older of the two key-40 notes

    // Fill all 18 voices: a 19th note without drums is dropped.
    AdLibFixture::SetUp();
    for (int k = 0; k < 18; k++) AdLibMidi_NoteOn(1, 40 + k, 100);
    AdLibMidi_NoteOn(1, 90, 100);
    EXPECT_EQ(voiceOf(1, 90), -1);
    // With drums sounding, the oldest drum voice is released and reused.
    AdLibFixture::SetUp();
    AdLibMidi_NoteOn(9, 36, 100);
    AdLibMidi_NoteOn(9, 38, 100);
    for (int k = 0; k < 16; k++) AdLibMidi_NoteOn(1, 40 + k, 100);
    AdLibMidi_NoteOn(1, 90, 100);
    EXPECT_EQ(voiceOf(1, 90), 0);
    EXPECT_EQ(voiceOf(9, 36), -1);
    EXPECT_EQ(voiceOf(9, 38), 1);
    // Channels outside 0..15 are ignored.
    AdLibMidi_NoteOn(16, 60, 100);
    AdLibMidi_NoteOn(-1, 60, 100);
    EXPECT_EQ(voiceOf(16, 60), -1);
}

TEST_F(AdLibFixture, ProgramChangeWaitsForTheNextNote)
{
    AdLibMidi_NoteOn(2, 60, 100);
    int v = voiceOf(2, 60);
    EXPECT_EQ(AdLibMidi_GetVoice(v)->timbre, 0);
    AdLibMidi_ProgramChange(2, 40);
    EXPECT_EQ(AdLibMidi_GetVoice(v)->timbre, 0);
    AdLibMidi_NoteOn(2, 62, 100);
    EXPECT_EQ(AdLibMidi_GetVoice(voiceOf(2, 62))->timbre, 40);
    AdLibMidi_NoteOn(9, 36, 100);
    EXPECT_EQ(AdLibMidi_GetVoice(voiceOf(9, 36))->timbre, 128 + 36);
}

TEST_F(AdLibFixture, ControllersBendRangeVolumePanAndResets)
{
    const AdLibChannel *ch = AdLibMidi_GetChannel(3);
    AdLibMidi_ControlChange(3, 101, 0);
    AdLibMidi_ControlChange(3, 100, 0);
    AdLibMidi_ControlChange(3, 6, 12);
    EXPECT_EQ(ch->bendRange, 1200);
    AdLibMidi_ControlChange(3, 38, 50);
    EXPECT_EQ(ch->bendRange, 1250);
    AdLibMidi_ControlChange(3, 100, 1);   // another parameter: data entry leaves the range
    AdLibMidi_ControlChange(3, 6, 3);
    EXPECT_EQ(ch->bendRange, 1250);
    AdLibMidi_ControlChange(3, 7, 200);
    EXPECT_EQ(ch->volume, 127);
    AdLibMidi_ControlChange(3, 10, 0);
    EXPECT_EQ(ch->pan, 0);
    AdLibMidi_ControlChange(9, 10, 0);
    EXPECT_EQ(AdLibMidi_GetChannel(9)->pan, 64);

    // A hard-left note: its pan register lands on the chip's gains.
    AdLibMidi_NoteOn(3, 60, 100);
    render(1000);
    int v = voiceOf(3, 60);
    const Opl3Channel &oc = AdLibMidi_GetChip()->channels[v < 9 ? v + 9 : v - 9];
    EXPECT_EQ(oc.rightGain, 0);
    EXPECT_GT(oc.leftGain, 65000);

    // 123 releases the channel's voices; 121 keys off every sounding note before resetting.
    AdLibMidi_NoteOn(3, 62, 100);
    AdLibMidi_NoteOn(4, 64, 100);
    AdLibMidi_ControlChange(3, 123, 0);
    EXPECT_EQ(voiceOf(3, 60), -1);
    EXPECT_EQ(voiceOf(3, 62), -1);
    int held = voiceOf(4, 64);
    ASSERT_GE(held, 0);
    AdLibMidi_ControlChange(4, 121, 0);
    EXPECT_EQ(voiceOf(4, 64), -1);
    render(1000);
    const Opl3Channel &hc = AdLibMidi_GetChip()->channels[held < 9 ? held + 9 : held - 9];
    EXPECT_EQ(hc.slots[1]->key, 0) << "the note held on after the reset";
    EXPECT_EQ(ch->bendRange, 200);
    EXPECT_EQ(AdLibMidi_GetChannel(4)->volume, 90);
}

TEST_F(AdLibFixture, ErrorTextsAndTempo)
{
    EXPECT_STREQ(AdLibMidi_ErrorString(0), "AdLib ok.");
    EXPECT_STREQ(AdLibMidi_ErrorString(-1), "AdLib ok.");
    EXPECT_STREQ(AdLibMidi_ErrorString(3), "Unknown AdLib error.");
    EXPECT_EQ(AdLibMidi_GetError(), 0);
    AdLibMidi_MIDI_SetTempo(120, 96);
    EXPECT_EQ(AdLibMidi_GetTickRate(), 192);
    AdLibMidi_MIDI_SetTempo(60000000, 32767);   // would pass 2^31 in 32 bits
    EXPECT_EQ(AdLibMidi_GetTickRate(), 0x7FFFFFFF);
    AdLibMidi_SetVolume(400);
    EXPECT_EQ(AdLibMidi_GetMasterVolume(), 255);
    AdLibMidi_SetVolume(-3);
    EXPECT_EQ(AdLibMidi_GetMasterVolume(), 0);
    AdLibMidi_SetStereo(0);
    render(1000);
    EXPECT_EQ(AdLibMidi_GetChip()->stereoExt, 0);
    AdLibMidi_SetStereo(1);
    render(1000);
    EXPECT_EQ(AdLibMidi_GetChip()->stereoExt, 1);
}

// The tempo clock: ticks at tick rate / mix rate per frame, and a tempo change inside the
// tick loop puts the next tick about two tick periods later.
TEST(AdLibClock, TicksFollowTheTempoAndATempoChangeRestartsTheCount)
{
    MidiRecorder rec;
    SoundDriverEntry row = AudioDriver_SetEntry(2, SoundDriverEntry{});
    row.MIDI_SetTempo = AdLibMidi_MIDI_SetTempo;
    AudioDriver_SetEntry(2, row);
    MidiTrackWriter t;
    for (int i = 0; i < 20; i++) t.noteOn(i ? 1 : 0, 0, 40 + i, 100);
    t.end();
    MidiTrackWriter u;
    u.tempo(10, 500000).end(100);   // the same tempo again at tick 10
    Bytes song = midiFile(1, 96, {t.bytes(), u.bytes()});
    ASSERT_EQ(MIDI_PlaySong(song.data(), int32_t(song.size()), 0), MIDI_Ok);
    std::vector<int> frameOfNote;
    for (int frame = 0; frame < 44100; frame++) {
        rec.tick = frame;
        size_t before = rec.events.size();
        AdLibMidi_RunTicks(44100, 1);
        for (size_t i = before; i < rec.events.size(); i++)
            if (rec.events[i].kind == 0x9) frameOfNote.push_back(frame);
    }
    ASSERT_EQ(frameOfNote.size(), 20u);
    const double period = 44100.0 / 192;
    for (size_t i = 1; i < frameOfNote.size(); i++) {
        double gap = frameOfNote[i] - frameOfNote[i - 1];
        double want = (i == 11) ? 2 * period : period;   // tick 10 carried the tempo event
        EXPECT_NEAR(gap, want, 1.5) << "note " << i;
    }
}

}   // namespace
