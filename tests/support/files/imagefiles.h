// imagefiles.h: writers of small synthetic picture files (PNG, GIF, BMP, PCX, TGA) for the
// picture decoder's tests, its fuzz seeds and its benchmark. They are written from the file
// formats alone (zlib for PNG's deflate and CRCs) and share nothing with the decoders.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

// PNG: samples holds width * height * channels values, each below 2^depth, row after row.
// Rows are filtered with the filter types in turn (0..4, starting at firstFilter); the zlib
// stream is split into IDAT chunks of at most idatSplit bytes (0: one chunk).
struct PngContents {
    int32_t width = 0, height = 0, depth = 8, colourType = 0;
    bool    interlaced = false;
    Bytes   samples;
    std::vector<Rgb> palette;   // PLTE, when not empty
    Bytes   transparency;       // tRNS data, when not empty
    int32_t firstFilter = 0;
    size_t  idatSplit = 0;
    bool    background = false;   // a bKGD chunk before the image data
};
int32_t pngChannels(int32_t colourType);
Bytes   writePng(const PngContents &contents);
// One chunk with its length and CRC, for files a test puts together by hand.
Bytes   pngChunk(const char *type, const Bytes &data);
Bytes   pngSignature(void);
Bytes   pngHeaderData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, uint8_t interlace);

// GIF (89a): the first image of the file at left, top inside the logical screen.
struct GifContents {
    int32_t screenWidth = 0, screenHeight = 0;
    std::vector<Rgb> globalPalette;   // a power of two from 2 to 256 entries, or none
    std::vector<Rgb> localPalette;
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool    interlaced = false;
    int32_t transparent = -1;   // a graphic control extension with this index
    int32_t minCodeSize = 8;
    bool    comment = false;    // a comment extension before the image
    Bytes   indices;            // width * height, in display order
};
Bytes writeGif(const GifContents &contents);
// The LZW data of a GIF image (minimum code size byte and sub-blocks), for hand-made files.
Bytes gifImageData(const Bytes &indices, int32_t minCodeSize);

// BMP: values holds per pixel an index (below 16 bits), a 16- or 32-bit word, or
// 0xRRGGBB (24 bits). Height negative: rows top-down. The OS/2 header takes 16-bit sizes
// and 3-byte palette entries.
struct BmpContents {
    int32_t width = 0, height = 0, bits = 8;
    bool    os2 = false;
    bool    bitFields = false;   // compression 3 with the masks below
    uint32_t masks[3] = {0, 0, 0};
    std::vector<Rgb> palette;
    std::vector<uint32_t> values;   // width * |height|, in display order (top row first)
};
Bytes writeBmp(const BmpContents &contents);

// PCX, 8 bits per plane, run-length encoded: planes 1 (indices, palette at the end) or 3.
// lines holds height rows of planes * bytesPerLine bytes.
struct PcxContents {
    int32_t xmin = 0, ymin = 0, width = 0, height = 0, planes = 1, bytesPerLine = 0;
    Bytes   lines;
    std::vector<Rgb> palette;   // 256 entries for one plane
};
Bytes writePcx(const PcxContents &contents);

// TGA: pixels holds width * height stored pixels of bits / 8 bytes each, in display order
// (top row first, left to right); the writer stores them in the order the descriptor names.
struct TgaContents {
    int32_t type = 2, width = 0, height = 0, bits = 24;
    int32_t mapType = 0, mapFirst = 0, mapLength = 0, mapBits = 24;
    Bytes   map;                 // mapLength entries of the map's size
    bool    topDown = false, rightToLeft = false;
    std::string id;
    Bytes   pixels;
};
Bytes writeTga(const TgaContents &contents);

// Pictures whose headers claim a large picture over a few bytes of data, with the names a
// test gives them: a run-length TGA of 21580 x 1861 (132 bytes), a BMP of 8000 x 8000 (its
// 54-byte header), a PNG of 8000 x 8000 (69 bytes), a PCX and a JPEG of 8000 x 8000.
std::vector<std::pair<std::string, Bytes>> imageHugeClaims(void);

// Writes bytes to a file; true on success.
bool writeBytesFile(const std::string &path, const Bytes &bytes);
Bytes readBytesFile(const std::string &path);
