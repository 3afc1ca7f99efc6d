// jpegkit.h: JPEG pictures for tests, made by the system's own JPEG tools (cjpeg, djpeg,
// jpegtran) from a synthetic picture, and the tools' own decoding as a reference.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
    int32_t              width = 0, height = 0;
    std::vector<uint8_t> rgb;   // width * height * 3
};

// A picture with gradients, hard edges and texture, so every kind of block appears.
RgbPicture jpegKitPicture(int32_t width, int32_t height, uint32_t seed);

// Writes the picture through cjpeg with the given options (e.g. "-quality 90 -sample 2x2");
// empty when the tool failed. `grey` writes a greyscale source (PGM).
std::vector<uint8_t> jpegKitEncode(const RgbPicture &picture, const std::string &options, bool grey = false);

// jpegtran with options over existing JPEG bytes (e.g. "-progressive", "-restart 1").
std::vector<uint8_t> jpegKitTransform(const std::vector<uint8_t> &jpeg, const std::string &options);

// djpeg's reading of the bytes as RGB (greyscale expanded): "-dct fast -nosmooth". With cutShort
// a reading that warned (the data ended early) is taken too.
RgbPicture jpegKitReference(const std::vector<uint8_t> &jpeg, bool cutShort = false);

bool jpegKitToolsPresent();
