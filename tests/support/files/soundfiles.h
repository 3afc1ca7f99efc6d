// soundfiles.h: writers of small synthetic sound files (RIFF WAVE, Creative Voice File) and
// sample patterns for the sound tests and the fuzz seeds.
#pragma once
#include <cstdint>
#include <vector>

#include "containers.h"

struct WavLayout {
    int32_t  channels = 1;
    int32_t  bits = 16;
    int32_t  rate = 22050;
    uint32_t fmtSize = 16;          // bytes of the "fmt " chunk (extra bytes are zero)
    uint16_t formatTag = 1;
    int64_t  dataSize = -1;         // the size field of "data"; -1 the samples' real size
    bool     listChunk = false;     // a "LIST" chunk between "fmt " and "data"
};
Bytes wavFile(const WavLayout &spec, const Bytes &samples);

struct VocBlock {
    uint8_t type;
    Bytes   data;                   // the block's data after its 4-byte header
    int64_t sizeField = -1;         // the size in the header; -1 the data's size
};
Bytes vocFile(const std::vector<VocBlock> &blocks, bool terminator = true, uint16_t firstBlock = 26);

VocBlock vocSound(uint8_t timeConstant, const Bytes &samples, uint8_t pack = 0);          // type 1
VocBlock vocContinue(const Bytes &samples);                                                // type 2
VocBlock vocSilence(uint16_t frames, uint8_t timeConstant);                                // type 3
VocBlock vocRepeat(uint16_t count);                                                        // type 6
VocBlock vocRepeatEnd(void);                                                               // type 7
VocBlock vocExtended(uint16_t timeConstant, uint8_t pack, uint8_t mode);                   // type 8
VocBlock vocNewSound(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t codec, const Bytes &samples);  // 9

// Samples as bytes: 16-bit little-endian values, or 8-bit unsigned ones.
Bytes samples16(const std::vector<int16_t> &values);
Bytes samples8(const std::vector<uint8_t> &values);
// A deterministic ramp-and-noise pattern of n values spanning the whole range.
std::vector<int16_t> pattern16(size_t n, uint32_t seed);
std::vector<uint8_t> pattern8(size_t n, uint32_t seed);
