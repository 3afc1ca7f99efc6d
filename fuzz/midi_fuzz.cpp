// midi_fuzz.cpp: MIDI files through the MIDI file player with callbacks that only count what
// arrives. The first byte holds the loop flag and the EMIDI instrument set; the rest is the
// song, played for a bounded number of ticks, paused, continued, restarted and stopped.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio_cvars.h"
#include "driver.h"
#include "fuzz_common.h"
#include "midi.h"

namespace {

uint64_t messages = 0;
void note(int32_t c, int32_t k, int32_t v)
{
    if (c < 0 || c > 15 || k < 0 || k > 127 || v < 0 || v > 127) abort();   // data bytes are 7-bit
    messages++;
}
void control(int32_t c, int32_t n, int32_t v)
{
    if (c < 0 || c > 15 || n < 0 || n > 127 || v < 0 || v > 255) abort();
    messages++;
}
void program(int32_t c, int32_t p)
{
    if (c < 0 || c > 15 || p < 0 || p > 127) abort();
    messages++;
}
void pressure(int32_t c, int32_t p)
{
    if (c < 0 || c > 15 || p < 0 || p > 127) abort();
    messages++;
}

MidiCallbacks callbacks = {note, note, note, control, program, pressure, note, nullptr, nullptr, nullptr, nullptr, nullptr};

void setUpDriver()
{
    static bool done = false;
    if (done) return;
    done = true;
    SoundDriverEntry row{};
    row.name = "fuzz";
    row.EMIDICard = 7;
    row.MIDI_Init = [](MidiCallbacks *) -> int32_t { return 0; };
    row.MIDI_StartPlayback = []() -> int32_t { return 0; };
    row.MIDI_HaltPlayback = []() {};
    row.MIDI_SetTempo = [](int32_t, int32_t) {};
    AudioDriver_SetEntry(2, row);
    AudioDriver_SetMIDIIndex(2);
    MIDI_SetMidiFuncs(&callbacks);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    setUpDriver();
    if (size < 1 || size > (1 << 20)) return 0;
    int32_t loop = data[0] & 1;
    mus_emidicard = ((data[0] >> 1) % 12) - 1;
    // The player keeps a reference to the song: a copy that lives until the song stops.
    std::vector<uint8_t> song(data + 1, data + size);
    if (MIDI_PlaySong(song.data(), int32_t(song.size()), loop) == 0) {
        for (int32_t i = 0; i < 3000; i++) MIDI_ServiceRoutine();
        MIDI_PauseSong();
        MIDI_ServiceRoutine();
        MIDI_ContinueSong();
        for (int32_t i = 0; i < 200; i++) MIDI_ServiceRoutine();
        MIDI_RestartSong();
        for (int32_t i = 0; i < 200; i++) MIDI_ServiceRoutine();
        MIDI_StopSong();
    }
    mus_emidicard = -1;
    return 0;
}
