// vorbiskit.h: Ogg Vorbis files encoded in memory with libvorbisenc, and the plain libvorbisfile
// decode of such a file that the sound tests compare against.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VorbisLayout {
    int32_t channels = 1, rate = 44100;
    float   quality = 0.2f;
    int32_t serial = 1;
    std::vector<std::string> comments;   // "KEY=value"
    // Pages as an ordinary encoder writes them (a page when about 4 KB have gathered, so a
    // short clip's sound lies on one page) instead of a page per batch of packets.
    bool fullPages = false;
};

// Interleaved samples in -1..1; a chained file is two of these joined (with other serials).
std::vector<uint8_t> vorbisEncode(const VorbisLayout &spec, const std::vector<float> &samples);

struct VorbisDecoded {
    std::vector<int16_t> samples;    // interleaved, 16-bit
    std::vector<int32_t> channels;   // per frame
    std::vector<int32_t> rates;      // per frame
};
VorbisDecoded vorbisDecode(const std::vector<uint8_t> &file);

// The file with the channel count of its first identification header changed (page CRC
// recomputed): libvorbisenc leaks when it encodes more than two channels.
std::vector<uint8_t> vorbisWithChannels(std::vector<uint8_t> file, uint8_t channels);
