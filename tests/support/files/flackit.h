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
// Sets the total frame count of the stream information block, as a damaged file may overstate
// it (the block follows "fLaC" and its header; the count is the 36 bits from byte 21).
void flacClaimTotalFrames(std::vector<uint8_t> &file, uint64_t frames);
