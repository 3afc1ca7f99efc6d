// artfile.h: writers of synthetic ART tile files and KVX voxel files for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ArtTileLayout {
    int16_t              width = 0, height = 0;
    uint32_t             anim = 0;
    std::vector<uint8_t> pixels;  // column-major, width * height bytes (empty: written as zeros)
};

enum class ArtMagic { None, Full, BadSecondHalf };

struct ArtFileLayout {
    ArtMagic                 magic = ArtMagic::None;
    int32_t                  version = 1;
    int32_t                  firstTile = 0;
    int32_t                  lastTile = -1;  // -1: firstTile + number of tiles - 1
    std::vector<ArtTileLayout> tiles;
};

std::vector<uint8_t> writeArtFile(const ArtFileLayout &art);

// Distinct, reproducible column-major pixels; never 255 unless asked for.
std::vector<uint8_t> artPixels(int32_t width, int32_t height, uint8_t seed);
ArtTileLayout          artTile(int16_t width, int16_t height, uint8_t seed, uint32_t anim = 0);

// The 32-bit animation word: frames, type (0x40, 0x80, 0xC0), offsets, speed, extra bits.
uint32_t artAnimWord(uint32_t frames, uint32_t type, int8_t xOffset, int8_t yOffset, uint32_t speed,
                     uint32_t extra = 0);

// The per-map file of a map: perMapArtName("lev5", 3) is "lev5_03.art".
std::string perMapArtName(const std::string &mapBase, int32_t number);

// A KVX file: every level as a 32-bit count and its bytes, then a 768-byte palette.
std::vector<uint8_t> writeKvxFile(const std::vector<std::vector<uint8_t>> &levels);
