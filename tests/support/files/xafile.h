// xafile.h: RIFF "CDXA" files of raw 2352-byte sectors, for the CD-XA tests and fuzz seeds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct XaSector {
    uint8_t submode = 0x64;        // 0x64: real-time form-2 audio
    uint8_t coding = 0;            // bits 0..1 channels - 1, bits 2..3 rate
    std::vector<uint8_t> groups;   // 18 sound groups of 128 bytes (zero-filled when short)
};

// The sectors after a 44-byte header, then tail extra bytes (a partial sector).
std::vector<uint8_t> xaFile(const std::vector<XaSector> &sectors, size_t tail = 0);
// A sound group: the eight unit parameters (filter << 4 | range) and 28 x 8 nibbles
// (nibbles[s * 8 + u], low 4 bits used).
std::vector<uint8_t> xaGroup(const uint8_t params[8], const std::vector<uint8_t> &nibbles);
