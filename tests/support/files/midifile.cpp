// midifile.cpp: the Standard MIDI File writer of the test kit.
#include "midifile.h"

// Splits ticks into 7-bit groups, lowest first; five groups cover all 32 bits.
MidiTrackWriter &MidiTrackWriter::delta(uint32_t ticks)
{
    uint8_t groups[5];
    int     n = 0;
    do {
        groups[n++] = uint8_t(ticks & 0x7F);
        ticks >>= 7;
    } while (ticks && n < 5);
    while (n > 1) w.u8(uint8_t(groups[--n] | 0x80));
    w.u8(groups[0]);
    return *this;
}

MidiTrackWriter &MidiTrackWriter::raw(uint32_t ticks, std::initializer_list<uint8_t> bytes)
{
    delta(ticks);
    for (uint8_t b : bytes) w.u8(b);
    return *this;
}

MidiTrackWriter &MidiTrackWriter::meta(uint32_t ticks, uint8_t type, const Bytes &data)
{
    delta(ticks);
    w.u8(0xFF).u8(type);
    // The payload length is itself a variable-length quantity, built in a scratch writer and
    // copied in.
    MidiTrackWriter len;
    len.delta(uint32_t(data.size()));
    w.bytes(len.w.data.data(), len.w.data.size());
    w.bytes(data.data(), data.size());
    return *this;
}

MidiTrackWriter &MidiTrackWriter::tempo(uint32_t ticks, uint32_t us)
{
    // Microseconds per beat as 24 bits, high byte first: 500000 writes 07 A1 20.
    return meta(ticks, 0x51, {uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
}

MidiTrackWriter &MidiTrackWriter::timeSignature(uint32_t ticks, int num, int denPower)
{
    return meta(ticks, 0x58, {uint8_t(num), uint8_t(denPower), 24, 8});
}

MidiTrackWriter &MidiTrackWriter::sysex(uint32_t ticks, const Bytes &data)
{
    delta(ticks);
    w.u8(0xF0);
    MidiTrackWriter len;
    len.delta(uint32_t(data.size()));
    w.bytes(len.w.data.data(), len.w.data.size());
    w.bytes(data.data(), data.size());
    return *this;
}

Bytes midiFile(int format, int division, const std::vector<Bytes> &tracks)
{
    ByteWriter w;
    // The header length is always 6; the format and the track count are cut to 16 bits.
    w.str("MThd").be32(6).be16(uint16_t(format)).be16(uint16_t(tracks.size())).be16(uint16_t(division));
    for (const Bytes &t : tracks) {
        w.str("MTrk").be32(uint32_t(t.size()));
        w.bytes(t.data(), t.size());
    }
    return w.data;
}
