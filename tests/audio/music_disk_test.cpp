// A MIDI file played end to end: the MUSIC front end on the OPL3 driver, through the mixer's
// music hook and SDL's "disk" audio driver into a file, whose sound is then measured.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "adlibmidi.h"
#include "audio_cvars.h"
#include "fx.h"
#include "midi.h"
#include "midifile.h"
#include "music.h"
#include "tempdir.h"

namespace {

TEST(MusicDisk, AMidiFilePlaysThroughTheDiskDriver)
{
    TempDir dir;
    setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    strcpy(snd_sdl_audiodriver, "disk");
    mus_al_postamp = 0;
    ASSERT_EQ(FX_Init(8, 2, 44100, nullptr), 0);
    ASSERT_EQ(MUSIC_Init(-2), 0);

    // A plain sine for every program, so the note's pitch can be measured in the output.
    std::vector<uint8_t> bank(ADLIB_TIMBRES * ADLIB_TIMBRE_BYTES, 0);
    for (int t = 0; t < ADLIB_TIMBRES; t++) {
        const uint8_t timbre[13] = {0x01, 0x21, 0x3F, 0x00, 0x00, 0xF0, 0xFF, 0x0F, 0, 0, 0, 0, 0};
        memcpy(&bank[size_t(t * 13)], timbre, 13);
    }
    AdLibMidi_RegisterTimbreBank(bank.data());

    // Key 69 held for a long time at 120 beats per minute.
    MidiTrackWriter t;
    t.tempo(0, 500000).program(0, 0, 0).control(0, 0, 7, 127).noteOn(0, 0, 69, 127).noteOff(96 * 16, 0, 69).end(0);
    Bytes song = midiFile(0, 96, {t.bytes()});
    ASSERT_EQ(MUSIC_PlaySong(song.data(), int32_t(song.size()), 0), 0);
    // The disk driver runs without delay: wait until a second of sound has been written.
    for (int i = 0; i < 5000; i++) {
        std::ifstream probe(dir.file("out.raw"), std::ios::binary | std::ios::ate);
        if (probe && probe.tellg() > 44100 * 4 * 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    MUSIC_StopSong();
    ASSERT_EQ(FX_Shutdown(), 0);
    snd_sdl_audiodriver[0] = 0;
    mus_al_postamp = 3;
    AdLibMidi_RegisterTimbreBank(AdLibMidi_BuiltinBank());

    std::ifstream in(dir.file("out.raw"), std::ios::binary);
    std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> left;
    for (size_t i = 0; i + 3 < raw.size(); i += 4) left.push_back(int16_t(raw[i] | raw[i + 1] << 8));
    size_t first = 0;
    while (first < left.size() && left[first] == 0) first++;
    ASSERT_LT(first + 22050, left.size()) << "no sound reached the file";
    // Skip the attack; measure a third of a second.
    std::vector<int16_t> x(left.begin() + long(first + 2000), left.begin() + long(first + 2000 + 14700));
    int peak = 0;
    for (int16_t v : x) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 2000);
    double a = -1, b = -1;
    int    n = 0;
    for (size_t i = 1; i < x.size(); i++)
        if (x[i - 1] < 0 && x[i] >= 0) {
            double c = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (a < 0) a = c;
            else n++;
            b = c;
        }
    ASSERT_GT(n, 10);
    double hz = n * 44100.0 / (b - a);
    double want = 343.0 * 49716.0 * std::pow(2.0, 57 / 12.0 - 20.0);   // the driver's tuning of key 69
    EXPECT_LT(std::abs(1200.0 * std::log2(hz / want)), 6.0) << hz << " Hz";
}

}   // namespace
