// image_bmp.cpp: the BMP decoder: Windows and OS/2 headers, palettes below 16 bits per pixel,
// channel masks for 16 and 32 bits, rows padded to 4 bytes and stored bottom-up unless the
// height is negative.
#include <cstdio>
#include <cstring>

#include "image.h"
#include "image_local.h"

namespace {

// One colour channel of a 16- or 32-bit pixel: the mask's bits moved so that its top bit lands
// on bit 7 (a narrow channel's low bits stay 0, a wide one keeps its top 8 bits).
struct Channel {
    uint32_t mask;
    int32_t  down, up;

    uint32_t operator()(uint32_t v) const { return ((v & mask) >> down) << up; }
};

Channel channelFor(uint32_t mask)
{
    if (!mask) return {0, 0, 0};   // no bits: the channel stays 0
    const int32_t low = __builtin_ctz(mask), span = 32 - __builtin_clz(mask) - low;
    const int32_t take = span < 8 ? span : 8;
    return {mask, low + span - take, 8 - take};
}

struct Masks {
    Channel red, green, blue;
    uint32_t operator()(uint32_t v) const { return 0xFF000000u | red(v) << 16 | green(v) << 8 | blue(v); }
};

template <int Bits>
void convertRow(const uint8_t *src, uint32_t *dst, int32_t count, const Masks &masks)
{
    for (int32_t x = 0; x < count; x++) {
        if constexpr (Bits < 8) {
            const int32_t bit = x * Bits;
            dst[x] = imagePalette[(src[bit >> 3] >> (8 - Bits - (bit & 7))) & ((1 << Bits) - 1)];
        } else if constexpr (Bits == 8) {
            dst[x] = imagePalette[src[x]];
        } else if constexpr (Bits == 16) {
            dst[x] = masks(imageLe16(src + x * 2));
        } else if constexpr (Bits == 24) {
            const uint8_t *p = src + x * 3;
            dst[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        } else {
            dst[x] = masks(imageLe32(src + x * 4));
        }
    }
}

typedef void (*RowConvert)(const uint8_t *, uint32_t *, int32_t, const Masks &);

RowConvert converterFor(int32_t bits)
{
    switch (bits) {
    case 1: return convertRow<1>;
    case 4: return convertRow<4>;
    case 8: return convertRow<8>;
    case 16: return convertRow<16>;
    case 24: return convertRow<24>;
    case 32: return convertRow<32>;
    default: return nullptr;
    }
}

}  // namespace

int32_t imageBmpKindIsRead(const uint8_t *b, int32_t size, char *why, int32_t whySize)
{
    if (size < 30) return 1;   // too short to say: the decoder refuses it for that
    const bool    os2 = imageLe32(b + 14) == 12;
    const int32_t bits = int32_t(imageLe16(b + (os2 ? 24 : 28)));
    const int64_t compression = os2 || size < 34 ? 0 : int64_t(imageLe32(b + 30));
    // Run-length and embedded JPEG or PNG data are not read; rows are raw or bit fields.
    if (compression != 0 && compression != 3) {
        static const char *const kNames[] = {nullptr, "RLE8", "RLE4", nullptr, "JPEG", "PNG"};
        if (why) {
            if (compression < 6 && kNames[compression])
                snprintf(why, size_t(whySize), "is a BMP picture compressed as %s, which the program does not read",
                         kNames[compression]);
            else
                snprintf(why, size_t(whySize),
                         "is a BMP picture compressed by method %lld, which the program does not read",
                         (long long)compression);
        }
        return 0;
    }
    if (!converterFor(bits)) {
        if (why) snprintf(why, size_t(whySize), "is a BMP picture of %d bits a pixel, which the program does not read", bits);
        return 0;
    }
    return 1;
}

int32_t imageDecodeBmp(const uint8_t *b, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                       int32_t height)
{
    if (size < 26) return -1;
    const int64_t headerSize = imageLe32(b + 14), dataOffset = imageLe32(b + 10);
    const bool os2 = headerSize == 12;
    int32_t w, h, planes, bits, compression = 0;
    if (os2) {
        w = int32_t(imageLe16(b + 18));
        h = int32_t(imageLe16(b + 20));
        planes = int32_t(imageLe16(b + 22));
        bits = int32_t(imageLe16(b + 24));
    } else {
        if (size < 34) return -1;
        w = int32_t(imageLe32(b + 18));
        h = int32_t(imageLe32(b + 22));
        planes = int32_t(imageLe16(b + 26));
        bits = int32_t(imageLe16(b + 28));
        compression = int32_t(imageLe32(b + 30));
    }
    // INT32_MIN has no positive row count.
    if (planes != 1 || w <= 0 || h == 0 || h == INT32_MIN) return -1;
    const RowConvert convert = converterFor(bits);
    if (!convert || (compression != 0 && compression != 3)) return -1;

    Masks masks{};
    if (bits < 16) {
        // The palette fills the space between the header and the pixels, at most 256 entries.
        for (uint32_t &c : imagePalette) c = 0xFF000000u;
        const int64_t entrySize = os2 ? 3 : 4, start = 14 + headerSize;
        int64_t end = dataOffset < size ? dataOffset : size;
        int64_t entries = end > start ? (end - start) / entrySize : 0;
        if (entries > 256) entries = 256;
        for (int64_t i = 0; i < entries; i++) {
            const uint8_t *p = b + start + i * entrySize;
            imagePalette[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    } else if (compression == 3 && bits != 24) {
        if (size < 66) return -1;
        masks = {channelFor(imageLe32(b + 54)), channelFor(imageLe32(b + 58)), channelFor(imageLe32(b + 62))};
    } else if (bits == 16) {
        masks = {channelFor(0x7C00), channelFor(0x03E0), channelFor(0x001F)};
    } else {
        masks = {channelFor(0xFF0000), channelFor(0xFF00), channelFor(0xFF)};
    }

    const bool topDown = h < 0;
    const int64_t rows = topDown ? -int64_t(h) : h;
    const int64_t stride = (int64_t(w) * bits + 31) / 32 * 4;
    const int32_t count = w < width ? w : width;
    if (count <= 0) return 0;
    const int64_t needed = (int64_t(count) * bits + 7) / 8;
    for (int64_t r = 0; r < rows; r++) {
        const int64_t at = dataOffset + r * stride;
        if (at + needed > size) return IMAGE_CUT;   // the file ends before this row
        const int64_t y = topDown ? r : rows - 1 - r;
        if (y < height) convert(b + at, imageRow(destination, pitch, int32_t(y)), count, masks);
    }
    return 0;
}
