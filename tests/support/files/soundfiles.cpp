// soundfiles.cpp: the sound file writers (see soundfiles.h).
#include "soundfiles.h"

#include "bytes.h"

// The "fmt " body is built apart, then copied into exactly fmtSize bytes (at most 4096). Bytes
// past the 16 built ones are zero, and a smaller fmtSize cuts fields off. For example, 18 gives 16
// real bytes and 2 zeros, while 14 drops the bits field.
Bytes wavFile(const WavLayout &spec, const Bytes &samples)
{
    ByteWriter w;
    // The RIFF size is written as 0 here and patched once the whole file is known.
    w.str("RIFF").le32(0).str("WAVE").str("fmt ").le32(spec.fmtSize);
    ByteWriter fmt;
    fmt.le16(spec.formatTag).le16(uint16_t(spec.channels)).le32(uint32_t(spec.rate));
    // For example, 2 channels at 16 bits give 4-byte frames, so 22050 Hz gives a byte rate of
    // 88200.
    const uint32_t frameBytes = uint32_t(spec.channels * spec.bits / 8);
    fmt.le32(uint32_t(spec.rate) * frameBytes).le16(uint16_t(frameBytes)).le16(uint16_t(spec.bits));
    for (uint32_t i = 0; i < spec.fmtSize && i < 4096; i++) w.u8(i < fmt.size() ? fmt.data[i] : 0);
    if (spec.listChunk) w.str("LIST").le32(4).str("INFO");
    // A non-negative dataSize is written as given, even when it disagrees with the samples that
    // follow.
    w.str("data").le32(spec.dataSize < 0 ? uint32_t(samples.size()) : uint32_t(spec.dataSize));
    w.bytes(samples.data(), samples.size());
    // The RIFF size counts everything after its own 8 bytes, including any LIST chunk and the
    // samples as actually written.
    w.patchLe32(4, uint32_t(w.size() - 8));
    return w.data;
}

// The header is 26 bytes. Zeros pad it up to firstBlock, so a larger offset leaves a gap before
// the first block, and a smaller one adds nothing.
Bytes vocFile(const std::vector<VocBlock> &blocks, bool terminator, uint16_t firstBlock)
{
    ByteWriter w;
    w.str("Creative Voice File").u8(0x1A).le16(firstBlock).le16(0x010A).le16(uint16_t(~0x010A + 0x1234));
    while (w.size() < firstBlock) w.u8(0);
    for (const VocBlock &b : blocks) {
        // The size field is 24 bits, little-endian, so bits above 0xFFFFFF are lost. For example,
        // 300 becomes 2C 01 00.
        const uint32_t size = b.sizeField < 0 ? uint32_t(b.data.size()) : uint32_t(b.sizeField);
        w.u8(b.type).u8(size & 0xFF).u8((size >> 8) & 0xFF).u8((size >> 16) & 0xFF);
        w.bytes(b.data.data(), b.data.size());
    }
    // The terminator is a lone type-0 byte with no size field.
    if (terminator) w.u8(0);
    return w.data;
}

VocBlock vocSound(uint8_t timeConstant, const Bytes &samples, uint8_t pack)
{
    VocBlock b{1, {}};
    b.data.reserve(2 + samples.size());
    b.data.push_back(timeConstant);
    b.data.push_back(pack);
    b.data.insert(b.data.end(), samples.begin(), samples.end());
    return b;
}

VocBlock vocContinue(const Bytes &samples) { return {2, samples}; }

VocBlock vocSilence(uint16_t frames, uint8_t timeConstant)
{
    return {3, {uint8_t(frames & 0xFF), uint8_t(frames >> 8), timeConstant}};
}

VocBlock vocRepeat(uint16_t count) { return {6, {uint8_t(count & 0xFF), uint8_t(count >> 8)}}; }
VocBlock vocRepeatEnd(void) { return {7, {}}; }

VocBlock vocExtended(uint16_t timeConstant, uint8_t pack, uint8_t mode)
{
    return {8, {uint8_t(timeConstant & 0xFF), uint8_t(timeConstant >> 8), pack, mode}};
}

VocBlock vocNewSound(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t codec, const Bytes &samples)
{
    ByteWriter w;
    w.le32(rate).u8(bits).u8(channels).le16(codec).le32(0);
    w.bytes(samples.data(), samples.size());
    return {9, w.data};
}

Bytes samples16(const std::vector<int16_t> &values)
{
    ByteWriter w;
    for (int16_t v : values) w.le16(uint16_t(v));
    return w.data;
}

Bytes samples8(const std::vector<uint8_t> &values) { return Bytes(values.begin(), values.end()); }

// Every 17th value is an extreme: -32768 when i is a multiple of 34 (0, 34, ...) and 32767
// otherwise (17, 51, ...). The rest are ramp/2 plus the top 15 state bits minus 16384, which stays
// within -32768..32766.
std::vector<int16_t> pattern16(size_t n, uint32_t seed)
{
    std::vector<int16_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1664525u + 1013904223u;
        // Mostly a ramp, with noise and the extremes mixed in.
        const int32_t ramp = int32_t((i * 997) % 65536) - 32768;
        v[i] = int16_t(i % 17 == 0 ? (i % 34 ? 32767 : -32768) : (ramp / 2 + int32_t(x >> 17) - 16384));
    }
    return v;
}

std::vector<uint8_t> pattern8(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2246822519u + 7;
    for (size_t i = 0; i < n; i++) {
        x = x * 1664525u + 1013904223u;
        // Every 13th value is 0 when i is a multiple of 26 and 255 otherwise. The others are the
        // top byte of the state.
        v[i] = uint8_t(i % 13 == 0 ? (i % 26 ? 255 : 0) : x >> 24);
    }
    return v;
}
