// artfile.cpp: writers of synthetic ART and KVX files.
#include "artfile.h"

#include <cstdio>

#include "bytes.h"

std::vector<uint8_t> writeArtFile(const ArtFileLayout &art)
{
    ByteWriter w;
    // The magic is left out, written whole, or written with a wrong second half.
    if (art.magic == ArtMagic::Full) w.str("ZELKOART");
    if (art.magic == ArtMagic::BadSecondHalf) w.str("ZELKTILE");
    int32_t count = int32_t(art.tiles.size());
    // With lastTile -1 the last tile follows from the count. firstTile 256 with 3 tiles gives 258.
    int32_t last = art.lastTile == -1 ? art.firstTile + count - 1 : art.lastTile;
    w.le32(uint32_t(art.version)).le32(uint32_t(count)).le32(uint32_t(art.firstTile)).le32(uint32_t(last));
    // Header arrays come one after another: all widths, then all heights, then all animation
    // words, then each tile's pixels in turn.
    for (const ArtTileLayout &t : art.tiles) w.le16(uint16_t(t.width));
    for (const ArtTileLayout &t : art.tiles) w.le16(uint16_t(t.height));
    for (const ArtTileLayout &t : art.tiles) w.le32(t.anim);
    for (const ArtTileLayout &t : art.tiles) {
        // A tile with no width or height contributes no pixel bytes.
        if (t.width <= 0 || t.height <= 0) continue;
        size_t n = size_t(t.width) * size_t(t.height);
        // Empty pixels are written as n zeros; otherwise n bytes are read from pixels.
        if (t.pixels.empty())
            w.fill(0, n);
        else
            w.bytes(t.pixels.data(), n);
    }
    return w.data;
}

std::vector<uint8_t> artPixels(int32_t width, int32_t height, uint8_t seed)
{
    std::vector<uint8_t> p(size_t(width) * size_t(height));
    for (int32_t x = 0; x < width; x++)
        for (int32_t y = 0; y < height; y++) p[size_t(x) * size_t(height) + size_t(y)] = uint8_t((x * 7 + y * 13 + seed) % 255);
    return p;
}

ArtTileLayout artTile(int16_t width, int16_t height, uint8_t seed, uint32_t anim)
{
    ArtTileLayout t;
    t.width = width;
    t.height = height;
    t.anim = anim;
    if (width > 0 && height > 0) t.pixels = artPixels(width, height, seed);
    return t;
}

uint32_t artAnimWord(uint32_t frames, uint32_t type, int8_t xOffset, int8_t yOffset, uint32_t speed, uint32_t extra)
{
    // Frames fill bits 0 to 5, type bits 6 and 7, x and y offsets the next two bytes, speed bits
    // 24 to 27 and extra bits 28 to 31. (3, 0x40, -1, 2, 4) gives 0x0402FF43.
    return (frames & 63) | (type & 0xC0) | uint32_t(uint8_t(xOffset)) << 8 | uint32_t(uint8_t(yOffset)) << 16 |
           (speed & 15) << 24 | (extra & 15) << 28;
}

std::string perMapArtName(const std::string &mapBase, int32_t number)
{
    char digits[8];
    snprintf(digits, sizeof digits, "_%02d.art", number);
    return mapBase + digits;
}

std::vector<uint8_t> writeKvxFile(const std::vector<std::vector<uint8_t>> &levels)
{
    ByteWriter w;
    for (const std::vector<uint8_t> &l : levels) w.le32(uint32_t(l.size())).bytes(l.data(), l.size());
    // Each level is written with its byte count first, then a palette of 768 bytes all 0x3F.
    return w.fill(0x3F, 768).data;
}
