// sf2_fuzz.cpp: SoundFont 2 banks through the bank loader, then a few notes on the presets it
// built, through the channel layer with bends and controllers, rendered in every output mode.
// The first byte picks the output mode and the render block length; the rest is the bank.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio_cvars.h"
#include "fuzz_common.h"
#include "sf2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::DropMessageLog dropLog;   // the message log keeps every line printed: not across inputs
    if (size < 1 || size > (4 << 20)) return 0;
    Sf2Synth *s = SF2_LoadBankMemory(data + 1, size - 1);
    if (!s) return 0;
    const int32_t mode = (data[0] & 3) % 3;
    mus_sf2_sampleblocksize = 1 + ((data[0] >> 2) & 63);
    SF2_SetOutput(s, mode, (data[0] & 0x80) ? 22050.0f : 44100.0f, 0);
    for (int32_t p = 0; p < s->presetNum; p++)
        for (int32_t r = 0; r < s->presets[p].regionCount; r++) {
            const Sf2Region &g = s->presets[p].regions[r];
            // Playback reads one sample past its position: everything stays inside the pool.
            if (g.offset > s->fontSampleNum || g.end > s->fontSampleNum || g.loopStart > s->fontSampleNum ||
                g.loopEnd > s->fontSampleNum)
                abort();
        }
    std::vector<float> out(512 * 2);
    const int32_t presets = s->presetNum < 8 ? s->presetNum : 8;
    for (int32_t p = 0; p < presets; p++) {
        SF2_ChannelSetPresetIndex(s, p, p);
        for (int32_t key : {0, 40, 60, 69, 100, 127}) SF2_ChannelNoteOn(s, p, key, (key + 1) / 128.0f);
    }
    SF2_RenderFloat(s, out.data(), 512, 0);
    SF2_ChannelSetPitchWheel(s, 0, 0);
    SF2_ChannelMidiControl(s, 1, 7, 30);
    SF2_ChannelMidiControl(s, 1, 10, 0);
    SF2_ChannelMidiControl(s, 2, 101, 0);
    SF2_ChannelMidiControl(s, 2, 100, 0);
    SF2_ChannelMidiControl(s, 2, 6, 24);
    SF2_ChannelSetPitchWheel(s, 2, 16383);
    SF2_RenderFloat(s, out.data(), 512, 1);
    for (int32_t p = 0; p < presets; p++) SF2_ChannelMidiControl(s, p, 123, 0);
    SF2_RenderFloat(s, out.data(), 300, 0);
    SF2_ChannelMidiControl(s, 0, 120, 0);
    std::vector<int16_t> pcm(512 * 2);
    SF2_RenderShort(s, pcm.data(), 256, 1);
    SF2_Reset(s);
    SF2_Close(s);
    mus_sf2_sampleblocksize = 16;
    return 0;
}
