// The MUSIC front end: driver choice with its fall-back and messages, error texts, volume,
// and a song played through the OPL3 driver into the mixer's music buffer.
#include <gtest/gtest.h>

#include <string>

#include "adlibmidi.h"
#include "audio_cvars.h"
#include "capture.h"
#include "driver.h"
#include "midi.h"
#include "midifile.h"
#include "music.h"
#include "fx.h"
#include "osd.h"

namespace {

struct MusicFixture : ::testing::Test {
    SoundDriverEntry savedSF2{}, savedAdLib{};
    void SetUp() override
    {
        // AudioDriver_SetEntry hands back the entry it replaced, so swapping in an empty entry and
        // restoring the returned one straight away reads rows 4 and 2 without leaving them
        // changed.
        savedSF2 = AudioDriver_SetEntry(4, SoundDriverEntry{});
        AudioDriver_SetEntry(4, savedSF2);
        savedAdLib = AudioDriver_SetEntry(2, SoundDriverEntry{});
        AudioDriver_SetEntry(2, savedAdLib);
    }
    void TearDown() override
    {
        // Music is shut down before the rows are put back, and the MIDI functions and the MIDI
        // index (-2, the automatic choice) are reset, so every test starts from the same driver
        // state.
        MUSIC_Shutdown();
        AudioDriver_SetEntry(4, savedSF2);
        AudioDriver_SetEntry(2, savedAdLib);
        MIDI_SetMidiFuncs(nullptr);
        AudioDriver_SetMIDIIndex(-2);
    }
};

// A MIDI_Init that always returns -1, swapped into a row's copy to drive the fall-back paths.
int32_t failingInit(MidiCallbacks *) { return -1; }

TEST_F(MusicFixture, InitChoosesADriverOrFallsBackToTheOpl3Emulation)
{
    // Per case: the driver asked for, whether the SoundFont2 row (4) or the AdLib row (2) is made
    // to fail, the return wanted and the exact log text.
    struct Case { const char *what; int32_t driver; bool sf2Fails, adlibFails; int32_t want; const char *log; };
    // A row without MIDI (0) or a failing SoundFont2 driver falls back to AdLib. Indices 7 and -1
    // lie outside the table and fail outright. A failing AdLib driver is tried three times, as its
    // name appears three times in the log, and then the start fails.
    const Case kCases[] = {
        {"automatic", -2, false, false, 0, "Initializing MIDI driver: AdLib OPL3 emulation\n"},
        {"a row without MIDI", 0, false, false, 0,
         "Initializing MIDI driver: SDL MIDI output not supported!\nInitializing MIDI driver: AdLib OPL3 emulation\n"},
        {"outside the table", 7, false, false, -1, "Initializing MIDI driver: failed!\n"},
        {"below the table", -1, false, false, -1, "Initializing MIDI driver: failed!\n"},
        {"a failing driver", 4, true, false, 0,
         "Initializing MIDI driver: SoundFont2 synthesizer"
         "Initializing MIDI driver: AdLib OPL3 emulation\n"},
        {"AdLib failing three times", 2, false, true, -1,
         "Initializing MIDI driver: AdLib OPL3 emulation"
         "Initializing MIDI driver: AdLib OPL3 emulation"
         "Initializing MIDI driver: AdLib OPL3 emulationfailed!\n"},
    };
    for (const Case &c : kCases) {
        // Copies of the saved rows, with only MIDI_Init replaced where a case asks for it.
        SoundDriverEntry sf2 = savedSF2, adlib = savedAdLib;
        if (c.sf2Fails) sf2.MIDI_Init = failingInit;
        if (c.adlibFails) adlib.MIDI_Init = failingInit;
        AudioDriver_SetEntry(4, sf2);
        AudioDriver_SetEntry(2, adlib);
        int32_t     r = 0;
        std::string log = captureLogText([&] { r = MUSIC_Init(c.driver); });
        EXPECT_EQ(r, c.want) << c.what;
        EXPECT_EQ(log, c.log) << c.what;
        // Every successful start ends on index 2, the OPL3 row, whatever driver was asked for; a
        // failed one leaves the failure text under code -1.
        if (c.want == 0) {
            EXPECT_EQ(AudioDriver_GetMIDIIndex(), 2) << c.what;
        } else {
            EXPECT_STREQ(MUSIC_ErrorString(-1), "Error playing MIDI file.") << c.what;
        }
        // The rows are restored and music stopped inside the loop, so no case inherits the last
        // one's driver.
        AudioDriver_SetEntry(4, savedSF2);
        AudioDriver_SetEntry(2, savedAdLib);
        MUSIC_Shutdown();
    }
}

TEST_F(MusicFixture, ErrorTextsAndVolume)
{
    ASSERT_EQ(MUSIC_Init(-2), 0);
    MidiTrackWriter t;
    // One note-on at tick 0, then the end of the track at tick 96.
    t.noteOn(0, 0, 60, 100).end(96);
    Bytes song = midiFile(0, 96, {t.bytes()});
    EXPECT_EQ(MUSIC_PlaySong(song.data(), int32_t(song.size()), 1), 0);
    // Code -1 gives the text of the last result; after a good start both -1 and -2 read as ok.
    EXPECT_STREQ(MUSIC_ErrorString(-1), "Music ok.");
    EXPECT_STREQ(MUSIC_ErrorString(-2), "Music ok.");
    Bytes bad = song;
    // Bytes 8 and 9 of a standard MIDI header hold the big-endian format field, so this makes the
    // song format 2; playing it is refused with -2.
    bad[8] = 0, bad[9] = 2;   // format 2
    EXPECT_EQ(MUSIC_PlaySong(bad.data(), int32_t(bad.size()), 1), -2);
    EXPECT_STREQ(MUSIC_ErrorString(-1), "Error playing MIDI file.");
    EXPECT_STREQ(MUSIC_ErrorString(1), "Error playing MIDI file.");
    EXPECT_STREQ(MUSIC_ErrorString(0), "Music ok.");
    EXPECT_STREQ(MUSIC_ErrorString(5), "Unknown Music error code.");
    MUSIC_Shutdown();
    // Shutting music down clears the stored error.
    EXPECT_STREQ(MUSIC_ErrorString(-1), "Music ok.");

    // The volume is clamped to 0..255 and handed on to the AdLib master volume; for example 1000
    // gives 255 and -4 gives 0.
    MUSIC_SetVolume(1000);
    EXPECT_EQ(MUSIC_GetVolume(), 255);
    EXPECT_EQ(AdLibMidi_GetMasterVolume(), 255);
    MUSIC_SetVolume(-4);
    EXPECT_EQ(MUSIC_GetVolume(), 0);
    EXPECT_EQ(AdLibMidi_GetMasterVolume(), 0);
    // Full volume is restored so that later tests hear music.
    MUSIC_SetVolume(255);
}

TEST_F(MusicFixture, ConsoleVariablesReachTheMidiPath)
{
    // The cvars must be registered before OSD_Dispatch can reach them.
    FX_InitCvars();
    ASSERT_EQ(MUSIC_Init(-2), 0);
    // A track for instrument set 3 only: left out under the OPL3 driver's own set, 7.
    MidiTrackWriter t;
    t.control(0, 0, 110, 3).noteOn(0, 0, 60, 100).end(100);
    Bytes song = midiFile(0, 96, {t.bytes()});
    ASSERT_EQ(MUSIC_PlaySong(song.data(), int32_t(song.size()), 0), 0);
    // One service pass plays the events at tick 0; an empty voice list on channel 0 means the note
    // was skipped.
    MIDI_ServiceRoutine();
    EXPECT_EQ(AdLibMidi_GetChannel(0)->voices.first, nullptr);

    OSD_Dispatch("mus_emidicard 3");   // restarts the song with set 3
    MIDI_ServiceRoutine();
    EXPECT_NE(AdLibMidi_GetChannel(0)->voices.first, nullptr);
    // With -1 the note is left out again, as under the driver's own set.
    OSD_Dispatch("mus_emidicard -1");
    MIDI_ServiceRoutine();
    EXPECT_EQ(AdLibMidi_GetChannel(0)->voices.first, nullptr);

    int16_t s[2];
    OSD_Dispatch("mus_al_stereo 0");
    // 600 samples are generated after each change before stereoExt is read, so the chip can apply
    // the cvar first.
    for (int i = 0; i < 600; i++) opl3Generate(AdLibMidi_GetChip(), s);
    EXPECT_EQ(AdLibMidi_GetChip()->stereoExt, 0);
    OSD_Dispatch("mus_al_stereo 1");
    for (int i = 0; i < 600; i++) opl3Generate(AdLibMidi_GetChip(), s);
    EXPECT_EQ(AdLibMidi_GetChip()->stereoExt, 1);
    EXPECT_EQ(mus_al_stereo, 1);
}

}   // namespace
