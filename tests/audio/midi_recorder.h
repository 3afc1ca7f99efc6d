// midi_recorder.h: MIDI callbacks and a MIDI driver row that record what the player sends,
// each message stamped with the service call it came from (-1 before playback).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "driver.h"
#include "midi.h"

struct MidiEvent {
    int32_t tick;
    int32_t kind;   // status high nibble (0x8..0xE); 0x100 SetVolume
    int32_t channel, a, b;
    bool operator==(const MidiEvent &o) const = default;
};

struct MidiRecorder {
    static inline MidiRecorder *current = nullptr;
    std::vector<MidiEvent> events;
    std::vector<std::pair<int32_t, int32_t>> tempos;   // SetTempo calls
    int32_t tick = -1, starts = 0, halts = 0, startResult = 0;
    MidiCallbacks cb{};
    SoundDriverEntry saved{};

    static void add(int32_t kind, int32_t ch, int32_t a, int32_t b) { current->events.push_back({current->tick, kind, ch, a, b}); }

    // Installs the callbacks (with or without a SetVolume slot) and a driver row in slot 2.
    explicit MidiRecorder(bool withSetVolume = false)
    {
        current = this;
        cb.NoteOff = [](int32_t c, int32_t k, int32_t v) { add(0x8, c, k, v); };
        cb.NoteOn = [](int32_t c, int32_t k, int32_t v) { add(0x9, c, k, v); };
        cb.PolyAftertouch = [](int32_t c, int32_t k, int32_t v) { add(0xA, c, k, v); };
        cb.ControlChange = [](int32_t c, int32_t n, int32_t v) { add(0xB, c, n, v); };
        cb.ProgramChange = [](int32_t c, int32_t p) { add(0xC, c, p, 0); };
        cb.ChannelAftertouch = [](int32_t c, int32_t p) { add(0xD, c, p, 0); };
        cb.PitchBend = [](int32_t c, int32_t l, int32_t m) { add(0xE, c, l, m); };
        if (withSetVolume) cb.SetVolume = [](int32_t v) { add(0x100, 0, v, 0); };
        SoundDriverEntry row{};
        row.name = "AdLib OPL3 emulation";
        row.EMIDICard = 7;
        row.MIDI_Init = [](MidiCallbacks *) -> int32_t { return 0; };
        row.MIDI_StartPlayback = []() -> int32_t { current->starts++; return current->startResult; };
        row.MIDI_HaltPlayback = []() { current->halts++; };
        row.MIDI_SetTempo = [](int32_t t, int32_t d) { current->tempos.push_back({t, d}); };
        saved = AudioDriver_SetEntry(2, row);
        AudioDriver_SetMIDIIndex(2);
        MIDI_SetMidiFuncs(&cb);
    }
    ~MidiRecorder()
    {
        MIDI_StopIfLoaded();
        MIDI_SetMidiFuncs(nullptr);
        AudioDriver_SetEntry(2, saved);
        AudioDriver_SetMIDIIndex(-2);
        current = nullptr;
    }
    void run(int32_t calls)
    {
        for (int32_t i = 0; i < calls; i++) {
            tick++;
            MIDI_ServiceRoutine();
        }
    }
    // The messages sent during playback (not the resets around it), optionally one kind only.
    std::vector<MidiEvent> played(int32_t kind = 0) const
    {
        std::vector<MidiEvent> out;
        for (const MidiEvent &e : events)
            if (e.tick >= 0 && (kind == 0 || e.kind == kind)) out.push_back(e);
        return out;
    }
};
