// midifile.h: writes small Standard MIDI Files for the MIDI player's tests and fuzz seeds.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "bytes.h"

using Bytes = std::vector<uint8_t>;

// One track's event stream: each call writes a delta time then the event.
struct MidiTrackWriter {
    ByteWriter w;

    MidiTrackWriter &delta(uint32_t ticks);   // a variable-length quantity
    MidiTrackWriter &raw(uint32_t ticks, std::initializer_list<uint8_t> bytes);
    MidiTrackWriter &noteOn(uint32_t ticks, int ch, int key, int vel) { return raw(ticks, {uint8_t(0x90 | ch), uint8_t(key), uint8_t(vel)}); }
    MidiTrackWriter &noteOff(uint32_t ticks, int ch, int key, int vel = 64) { return raw(ticks, {uint8_t(0x80 | ch), uint8_t(key), uint8_t(vel)}); }
    MidiTrackWriter &control(uint32_t ticks, int ch, int num, int val) { return raw(ticks, {uint8_t(0xB0 | ch), uint8_t(num), uint8_t(val)}); }
    MidiTrackWriter &program(uint32_t ticks, int ch, int prog) { return raw(ticks, {uint8_t(0xC0 | ch), uint8_t(prog)}); }
    MidiTrackWriter &tempo(uint32_t ticks, uint32_t usPerBeat);
    MidiTrackWriter &timeSignature(uint32_t ticks, int num, int denPower);
    MidiTrackWriter &meta(uint32_t ticks, uint8_t type, const Bytes &data);
    MidiTrackWriter &sysex(uint32_t ticks, const Bytes &data);
    MidiTrackWriter &end(uint32_t ticks = 0) { return meta(ticks, 0x2F, {}); }
    Bytes bytes() const { return w.data; }
};

// "MThd" with a 6-byte header, then one "MTrk" chunk per track.
Bytes midiFile(int format, int division, const std::vector<Bytes> &tracks);
