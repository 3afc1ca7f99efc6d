// palette_files.h: writers of synthetic "palette.dat" files (both layouts, with and without
// the extra blend tables) and of lookup files, with the offset of every field so that tests
// can cut a file at any of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PaletteDatContents {
    bool                 oldLayout = false;   // 41600 bytes: 32 shades and a blend triangle
    std::vector<uint8_t> palette;             // 768 bytes of 6-bit components
    int16_t              shadeCount = 32;     // new layout only
    std::vector<uint8_t> shades;              // shadeCount * 256 bytes (32 * 256 in the old layout)
    std::vector<uint8_t> blend;               // the full 65536-byte table; the old layout stores
                                              // the part above the diagonal
    // New layout only: the "MoreBlendTab" part.
    bool                 moreBlendTab = false;
    std::string          tag = "MoreBlendTab";
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> extraTables;
    bool                 writeLogAlpha = true;
    uint8_t              logAlpha = 3;
};

struct PaletteDatFile {
    std::vector<uint8_t> bytes;
    // Field names in file order with their offsets: "palette", "shadeCount", "shades",
    // "blend", "tag", "extraCount", "extraIndex0", "extraTable0", ..., "logAlpha".
    std::vector<std::pair<std::string, size_t>> fields;

    size_t               offsetOf(const std::string &field) const;   // aborts the test when absent
    // The file cut 'extra' bytes into the field (0 = right before it).
    std::vector<uint8_t> cutAt(const std::string &field, size_t extra = 0) const;
};

PaletteDatFile writePaletteDat(const PaletteDatContents &contents);

// Deterministic synthetic contents.
std::vector<uint8_t> makeSixBitPalette(uint32_t seed);     // 768 bytes, each 0..63
std::vector<uint8_t> makeShadeRows(int32_t count, uint32_t seed);
std::vector<uint8_t> makeBlendTable(uint32_t seed);         // 65536 bytes
std::vector<uint8_t> makeSymmetricBlendTable(uint32_t seed);  // (a, b) == (b, a), (i, i) == i

// A contents of a complete new-layout file with the given shade count.
PaletteDatContents       makePaletteDatContents(int16_t shadeCount, uint32_t seed);
// A complete 41600-byte old-layout file.
PaletteDatContents       makeOldPaletteDatContents(uint32_t seed);

// Lookup file: uint8 count, then {uint8 palette number, 256-byte remap} per entry.
std::vector<uint8_t> writeLookupFile(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> &entries);
