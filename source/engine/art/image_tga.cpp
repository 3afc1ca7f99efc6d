// image_tga.cpp: the TGA decoder: colour-mapped, true-colour and grey images, plain or
// run-length encoded, rows stored bottom-up or top-down, left to right or right to left.
#include <cstring>

#include "image.h"
#include "image_local.h"

namespace {

// The colour map converted to 0xAARRGGBB; only the first mapLength entries are used, and mappedOf
// subtracts mapFirst, the header's first map index, before looking an entry up.
uint32_t mapColours[65536];   // the colour map, converted
int32_t  mapLength, mapFirst;
// Holds one decoded row before it is flipped for right-to-left order and copied to its destination
// row; 65536 entries covers any 16-bit width.
uint32_t rowPixels[65536];    // one row in the order it is stored

// A stored pixel or colour-map entry of the given size in bytes.
template <int Bytes>
uint32_t colourOf(const uint8_t *p)
{
    // One byte is grey copied into all three channels (0x80 gives 0xFF808080); two bytes drop
    // their top bit and are always opaque; three and four bytes are stored blue first, with the
    // fourth byte as alpha.
    if constexpr (Bytes == 1) return 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    else if constexpr (Bytes == 2) return imageFrom555(imageLe16(p));
    else if constexpr (Bytes == 3) return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    else return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// An index into the colour map; one outside it gives 0.
template <int Bytes>
uint32_t mappedOf(const uint8_t *p)
{
    // The index is little-endian over Bytes bytes and then made relative to mapFirst: with
    // mapFirst 16, a stored 20 picks entry 4.
    int64_t index = p[0];
    for (int32_t i = 1; i < Bytes; i++) index |= int64_t(p[i]) << (8 * i);
    index -= mapFirst;
    return index >= 0 && index < mapLength ? mapColours[index] : 0;
}

template <int Bytes, bool Mapped>
void convertPixels(const uint8_t *src, uint32_t *dst, int32_t count)
{
    for (int32_t i = 0; i < count; i++, src += Bytes) dst[i] = Mapped ? mappedOf<Bytes>(src) : colourOf<Bytes>(src);
}

typedef void (*PixelConvert)(const uint8_t *, uint32_t *, int32_t);

template <bool Mapped>
PixelConvert converterFor(int32_t bytes)
{
    switch (bytes) {
    case 1: return convertPixels<1, Mapped>;
    case 2: return convertPixels<2, Mapped>;
    case 3: return convertPixels<3, Mapped>;
    default: return convertPixels<4, Mapped>;
    }
}

// Clears every map entry first, so entries past the buffer's end, or of a size that is not read,
// come out as 0. The count is what the buffer holds: 50 bytes of 3-byte entries give 16.
void readColourMap(const uint8_t *b, int64_t size, int64_t at, int32_t entryBits)
{
    const int32_t entryBytes = (entryBits + 7) / 8;
    memset(mapColours, 0, sizeof(uint32_t) * size_t(mapLength));
    // Entries of a size other than 8, 16, 24 or 32 bits stay 0.
    if (entryBits != 8 && entryBits != 16 && entryBits != 24 && entryBits != 32) return;
    int64_t entries = (size - at) / entryBytes;
    if (entries > mapLength) entries = mapLength;
    if (entries > 0) converterFor<false>(entryBytes)(b + at, mapColours, int32_t(entries));
}

}  // namespace

// Returns -1 for a header it cannot read, IMAGE_CUT when the data ends inside a row, and 0
// otherwise. It writes at most width columns and only rows below height.
int32_t imageDecodeTga(const uint8_t *b, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                       int32_t height)
{
    if (size < 18) return -1;
    const int32_t type = b[2], bits = b[16], descriptor = b[17];
    const int32_t w = int32_t(imageLe16(b + 12)), h = int32_t(imageLe16(b + 14));
    if (w == 0 || h == 0) return -1;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
    // Types 9 and up are run-length encoded; types 1 and 9 index the colour map.
    const bool mapped = type == 1 || type == 9, rle = type >= 9;

    int64_t at = 18 + int64_t(b[0]);
    mapLength = 0;
    mapFirst = int32_t(imageLe16(b + 3));
    // The map is stepped over even when the image does not use it, because the pixels only begin
    // after it.
    if (b[1] == 1) {
        const int32_t entryBits = b[7];
        const int32_t length = int32_t(imageLe16(b + 5));
        if (mapped) {
            mapLength = length;
            readColourMap(b, size, at, entryBits);
        }
        at += int64_t(length) * ((entryBits + 7) / 8);
    }

    // bits is one of 8, 16, 24 or 32 here, so converterFor only ever sees 1 to 4.
    const int32_t pixelBytes = bits / 8;
    const PixelConvert convert = mapped ? converterFor<true>(pixelBytes) : converterFor<false>(pixelBytes);
    const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
    const int32_t count = w < width ? w : width;
    // Run-length packets run on across the ends of rows.
    int32_t repeatLeft = 0, literalLeft = 0;
    uint32_t repeated = 0;

    for (int32_t r = 0; r < h; r++) {
        int32_t filled = 0;
        if (!rle) {
            // A raw row takes as many whole pixels as the buffer still holds.
            int64_t n = (size - at) / pixelBytes;
            if (n > w) n = w;
            convert(b + at, rowPixels, int32_t(n));
            at += n * pixelBytes;
            filled = int32_t(n);
        } else {
            while (filled < w) {
                if (repeatLeft) {
                    int32_t n = w - filled < repeatLeft ? w - filled : repeatLeft;
                    for (int32_t i = 0; i < n; i++) rowPixels[filled + i] = repeated;
                    filled += n;
                    repeatLeft -= n;
                } else if (literalLeft) {
                    int64_t n = w - filled < literalLeft ? w - filled : literalLeft;
                    if (n > (size - at) / pixelBytes) n = (size - at) / pixelBytes;
                    if (n <= 0) break;
                    convert(b + at, rowPixels + filled, int32_t(n));
                    at += n * pixelBytes;
                    filled += int32_t(n);
                    literalLeft -= int32_t(n);
                } else {
                    if (at >= size) break;
                    const uint8_t packet = b[at++];
                    // A set high bit repeats one pixel (packet & 0x7F) + 1 times (0x83 gives 4);
                    // otherwise packet + 1 literal pixels follow.
                    if (packet & 0x80) {
                        // A repeated pixel that is not all there ends the row early.
                        if (at + pixelBytes > size) break;
                        convert(b + at, &repeated, 1);
                        at += pixelBytes;
                        repeatLeft = (packet & 0x7F) + 1;
                    } else {
                        literalLeft = packet + 1;
                    }
                }
            }
        }
        // The data ended inside this row: what arrived is shown, and nothing more is done.
        if (filled < w) memset(rowPixels + filled, 0, sizeof(uint32_t) * size_t(w - filled));

        // Bottom-up files store the lowest row first, so r = 0 lands on y = h - 1.
        const int32_t y = topDown ? r : h - 1 - r;
        if (y < height && count > 0) {
            uint32_t *out = imageRow(destination, pitch, y);
            // Reversing the row means that a clipped row keeps the picture's leftmost columns, not
            // the first stored ones.
            if (rightToLeft)
                for (int32_t x = 0; x < count; x++) out[x] = rowPixels[w - 1 - x];
            else
                memcpy(out, rowPixels, sizeof(uint32_t) * size_t(count));
        }
        if (filled < w) return IMAGE_CUT;
    }
    return 0;
}
