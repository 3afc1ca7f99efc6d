// flackit.h: FLAC files encoded in memory with libFLAC, for the sound tests and fuzz seeds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FlacLayout {
    uint32_t channels = 1, bits = 16, rate = 44100;
    uint32_t blocksize = 1152;
    std::vector<std::string> comments;   // "KEY=value" entries of a Vorbis comment block
};

// Encodes interleaved samples (in the layout's bit depth); empty on failure.
std::vector<uint8_t> flacEncode(const FlacLayout &spec, const std::vector<int32_t> &samples);
