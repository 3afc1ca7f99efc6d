// sf2midi.cpp: the "SoundFont2 synthesizer" MIDI driver. Init finds and loads a bank; the
// render routine, hooked into the mixer as its music routine, runs the MIDI player's ticks on
// the tempo clock it shares with the AdLib driver and renders the synthesizer between them.
#include "sf2midi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "adlibmidi.h"
#include "audio_cvars.h"
#include "filelist.h"
#include "log.h"
#include "midi.h"
#include "multivoc.h"
#include "sf2.h"
#include "vfs.h"

// Called from SF2Midi_MIDI_Service with each piece's frame count, before that piece is rendered.
void (*SF2Midi_PieceHook)(int32_t frames) = nullptr;

namespace {

// The loaded bank is owned here and freed by SF2Midi_MIDI_Shutdown.
Sf2Synth *synth = nullptr;
int32_t   errorCode = 0;
int32_t   masterVolume = 255;
// Holds MV_MIXFRAMES stereo frames, which is why the service caps each call's frames at
// MV_MIXFRAMES.
float     renderBuffer[MV_MIXFRAMES * 2];

int32_t fileRead(void *ctx, void *buffer, int32_t size)
{
    // The stream's context carries the vfs handle as an integer; a failed read reports 0 bytes.
    const int32_t n = vfsRead(int32_t(intptr_t(ctx)), buffer, size);
    return n < 0 ? 0 : n;
}
int32_t fileSkip(void *ctx, int32_t count) { return vfsSeek(int32_t(intptr_t(ctx)), count, SEEK_CUR); }
int64_t fileLength(void *ctx)
{
    const int32_t h = int32_t(intptr_t(ctx));
    const int32_t length = vfsLength(h), at = vfsTell(h);
    // Reports the bytes left from the current position, or -1 if either query fails.
    return length < 0 || at < 0 ? -1 : int64_t(length) - at;
}

// The first ".sf2" file of a folder, copied; null when there is none.
char *firstBankIn(const char *folder)
{
    FileList list{};
    // Only the first listed match is used; it is copied so the list can be cleared.
    fileListFill(&list, folder, "*.sf2", -1, 0);
    char *name = list.files ? xstrdup(list.files->name) : nullptr;
    fileListClear(&list);
    return name;
}

int32_t fail(void)
{
    errorCode = 1;
    return 1;
}

}   // namespace

int32_t SF2Midi_GetError(void) { return errorCode; }

const char *SF2Midi_ErrorString(int32_t code)
{
    switch (code) {
    // Code -1 asks for the stored code. A stored -1 maps to the unknown text instead of recursing
    // without end.
    case -1: return SF2Midi_ErrorString(errorCode == -1 ? 2 : errorCode);   // the stored code
    case 0: return "SF2 ok.";
    case 1: return "SF2 bank error.";
    default: return "Unknown SF2 error.";
    }
}

int32_t SF2Midi_MIDI_Init(MidiCallbacks *cb)
{
    // Shutting down first frees any bank left from an earlier init.
    SF2Midi_MIDI_Shutdown();

    // Bank search order: the cvar, then the mod folder (or the root), then the root.
    char *name = mus_sf2_bank[0] ? xstrdup(mus_sf2_bank) : nullptr;
    if (!name) name = firstBankIn(gameModDir ? gameModDir : "/");
    if (!name) name = firstBankIn("/");
    if (!name) {
        MV_Printf(": no .sf2 data found!\n");
        return fail();
    }

    const int32_t handle = vfsOpenInGameDir(name, 0);
    if (handle >= 0) {
        Sf2Stream stream{reinterpret_cast<void *>(intptr_t(handle)), fileRead, fileSkip, fileLength};
        // The handle is closed after loading whether or not the load worked.
        synth = SF2_LoadBank(&stream);
        vfsClose(handle);
    }
    if (!synth) {
        MV_Printf(": error loading \"%s\"!\n", name);
        free(name);
        return fail();
    }
    MV_Printf(": loaded \"%s\"", name);
    free(name);

    *cb = MidiCallbacks{};
    cb->NoteOff = SF2Midi_NoteOff;
    cb->NoteOn = SF2Midi_NoteOn;
    cb->ControlChange = SF2Midi_ControlChange;
    cb->ProgramChange = SF2Midi_ProgramChange;
    cb->PitchBend = SF2Midi_PitchBend;
    cb->SetVolume = SF2Midi_SetVolume;
    masterVolume = 255;
    return 0;
}

void SF2Midi_MIDI_Shutdown(void)
{
    // The routine is unhooked before the bank is freed, so the mixer cannot render from freed
    // memory.
    MV_UnhookMusicRoutine();
    SF2_Close(synth);
    synth = nullptr;
    errorCode = 0;
}

int32_t SF2Midi_MIDI_StartPlayback(void)
{
    MV_UnhookMusicRoutine();
    if (!synth) return 0;
    synth->outputMode = MV_GetChannels() == 1 ? SF2_MONO : SF2_STEREO_INTERLEAVED;
    const int32_t rate = MV_GetMixRate();
    synth->outSampleRate = rate > 0 ? float(rate) : 44100.0f;
    synth->globalGainDB = 0.0f;
    // Reset empties the channel table before the loop below fills all sixteen channels again.
    SF2_Reset(synth);
    // All sixteen channels exist before the render routine runs, so the audio thread never
    // makes one; MIDI channel 10 plays the percussion bank.
    for (int32_t channel = 0; channel < 16; channel++) SF2_ChannelSetPresetNumber(synth, channel, 0, channel == 9);
    MV_HookMusicRoutine(SF2Midi_MIDI_Service);
    return 0;
}

void SF2Midi_MIDI_HaltPlayback(void) { MV_UnhookMusicRoutine(); }

void SF2Midi_MIDI_Service(void)
{
    int16_t *buffer;
    int32_t  bytes;
    MV_GetMusicBuffer(&buffer, &bytes);
    const int32_t channels = MV_GetChannels() == 1 ? 1 : 2;
    // The mixer buffer holds int16 samples, 2 bytes each, per channel.
    int32_t       frames = bytes / (2 * channels);
    if (frames > MV_MIXFRAMES) frames = MV_MIXFRAMES;
    const int32_t mixRate = MV_GetMixRate();
    // Volume 255 gives a scale of 32768, and 128 gives about 16448.
    const float   scale = float(masterVolume) * 32768.0f / 255.0f;

    for (int32_t done = 0; done < frames;) {
        // Renders in pieces whose lengths come from AdLibMidi_RunTicks, so MIDI events of each
        // tick take effect between pieces.
        const int32_t n = AdLibMidi_RunTicks(mixRate, frames - done);
        if (SF2Midi_PieceHook) SF2Midi_PieceHook(n);
        if (synth) SF2_RenderFloat(synth, renderBuffer, n, 0);
        else memset(renderBuffer, 0, sizeof renderBuffer);
        int16_t *out = buffer + done * channels;
        for (int32_t i = 0; i < n * channels; i++) {
            // Rounds to nearest, then clamps: 0.5 at full volume gives 16384.
            const float v = std::nearbyint(renderBuffer[i] * scale);
            out[i] = int16_t(v >= 32767.0f ? 32767 : v > -32768.0f ? int32_t(v) : -32768);
        }
        done += n;
    }
}

void SF2Midi_NoteOff(int32_t channel, int32_t key, int32_t) { SF2_ChannelNoteOff(synth, channel, key); }

void SF2Midi_NoteOn(int32_t channel, int32_t key, int32_t velocity)
{
    // MIDI velocity 127 becomes 1.0.
    SF2_ChannelNoteOn(synth, channel, key, float(velocity) * (1.0f / 127.0f));
}

void SF2Midi_ControlChange(int32_t channel, int32_t number, int32_t value)
{
    SF2_ChannelMidiControl(synth, channel, number, value);
}

void SF2Midi_ProgramChange(int32_t channel, int32_t program)
{
    SF2_ChannelSetPresetNumber(synth, channel, program, channel == 9);
}

void SF2Midi_PitchBend(int32_t channel, int32_t lsb, int32_t msb)
{
    // Builds the 14-bit wheel value; msb 64 with lsb 0 gives the centre, 8192.
    SF2_ChannelSetPitchWheel(synth, channel, (lsb & 0x7F) | (msb & 0x7F) << 7);
}

// Clamped to 0..255 to match the scale in SF2Midi_MIDI_Service.
void SF2Midi_SetVolume(int32_t volume) { masterVolume = volume < 0 ? 0 : volume > 255 ? 255 : volume; }

Sf2Synth *SF2Midi_GetSynth(void) { return synth; }
int32_t   SF2Midi_GetMasterVolume(void) { return masterVolume; }
