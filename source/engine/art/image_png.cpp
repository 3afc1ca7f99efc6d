// image_png.cpp: the PNG decoder. Chunks are walked without checking their CRCs; the image
// data is zlib's raw inflate of the IDAT chunks after the two-byte stream header (neither the
// header nor the Adler-32 sum is checked); rows are unfiltered and converted per pass.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "image.h"
#include "image_local.h"

namespace {

enum { kMaxRowBytes = 131072, kInflateStep = 16384 };

typedef void (*RowConvert)(const uint8_t *src, uint32_t *dst, int32_t count, int32_t step, uint32_t key);
typedef void (*RowUnfilter)(uint8_t *row, const uint8_t *prev, int32_t bytes);

// --- pixel conversion, one instance per colour type and depth --------------------------------

template <int Depth>
void rowIndexed(const uint8_t *src, uint32_t *dst, int32_t count, int32_t step, uint32_t)
{
    for (int32_t i = 0; i < count; i++) {
        uint32_t index;
        if constexpr (Depth == 8) {
            index = src[i];
        } else {
            const int32_t bit = i * Depth;
            index = (src[bit >> 3] >> (8 - Depth - (bit & 7))) & ((1 << Depth) - 1);
        }
        dst[int64_t(i) * step] = imagePalette[index];
    }
}

void rowRgb(const uint8_t *src, uint32_t *dst, int32_t count, int32_t step, uint32_t key)
{
    for (int32_t i = 0; i < count; i++, src += 3) {
        const uint32_t c = 0xFF000000u | uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | src[2];
        dst[int64_t(i) * step] = c == key ? c & 0x00FFFFFF : c;   // the keyed colour keeps its colour
    }
}

void rowGreyAlpha(const uint8_t *src, uint32_t *dst, int32_t count, int32_t step, uint32_t)
{
    for (int32_t i = 0; i < count; i++, src += 2)
        dst[int64_t(i) * step] = (imagePalette[src[0]] & 0x00FFFFFF) | uint32_t(src[1]) << 24;
}

void rowRgba(const uint8_t *src, uint32_t *dst, int32_t count, int32_t step, uint32_t)
{
    for (int32_t i = 0; i < count; i++, src += 4)
        dst[int64_t(i) * step] = uint32_t(src[3]) << 24 | uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | src[2];
}

// --- filters, one instance per pixel size in bytes -------------------------------------------------

template <int Bpp>
void unfilterSub(uint8_t *row, const uint8_t *, int32_t bytes)
{
    for (int32_t i = Bpp; i < bytes; i++) row[i] = uint8_t(row[i] + row[i - Bpp]);
}

void unfilterUp(uint8_t *row, const uint8_t *prev, int32_t bytes)
{
    for (int32_t i = 0; i < bytes; i++) row[i] = uint8_t(row[i] + prev[i]);
}

template <int Bpp>
void unfilterAverage(uint8_t *row, const uint8_t *prev, int32_t bytes)
{
    for (int32_t i = 0; i < Bpp && i < bytes; i++) row[i] = uint8_t(row[i] + (prev[i] >> 1));
    for (int32_t i = Bpp; i < bytes; i++) row[i] = uint8_t(row[i] + ((row[i - Bpp] + prev[i]) >> 1));
}

inline uint8_t paeth(int32_t a, int32_t b, int32_t c)
{
    const int32_t pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

template <int Bpp>
void unfilterPaeth(uint8_t *row, const uint8_t *prev, int32_t bytes)
{
    for (int32_t i = 0; i < Bpp && i < bytes; i++) row[i] = uint8_t(row[i] + prev[i]);
    for (int32_t i = Bpp; i < bytes; i++) row[i] = uint8_t(row[i] + paeth(row[i - Bpp], prev[i], prev[i - Bpp]));
}

template <int Bpp>
constexpr RowUnfilter kFilters[5] = {nullptr, unfilterSub<Bpp>, unfilterUp, unfilterAverage<Bpp>, unfilterPaeth<Bpp>};
constexpr const RowUnfilter *kFiltersBySize[5] = {nullptr, kFilters<1>, kFilters<2>, kFilters<3>, kFilters<4>};

// --- decoder state -------------------------------------------------------------------------------

const uint8_t kPassXStart[7] = {0, 4, 0, 2, 0, 1, 0}, kPassYStart[7] = {0, 0, 4, 0, 2, 0, 1};
const uint8_t kPassXStep[7] = {8, 8, 4, 4, 2, 2, 1}, kPassYStep[7] = {8, 8, 8, 4, 4, 2, 2};

struct PngState {
    int32_t  width, height, depth, colourType, passCount;   // passCount 0 or 7
    uint32_t colourKey;                                     // 0xFFRRGGBB, 0 when none
    int32_t  samples, pixelBytes;                           // pixelBytes: the filters' step, at least 1
    RowConvert convert;
    const RowUnfilter *filters;

    // The output and the row machine.
    uint32_t *destination;
    int32_t   pitch, destWidth, destHeight;
    int32_t   pass, lastPass, passWidth, passRows, rowBytes, row, filled;
    bool      done;
};

PngState png;
uint8_t  rowBuffers[2][kMaxRowBytes];   // the row being filled and the previous row of its pass
uint8_t  inflated[kInflateStep];

uint8_t *currentRow = rowBuffers[0], *previousRow = rowBuffers[1];

int64_t rowBytesFor(int64_t width) { return (png.samples * width * png.depth + 7) / 8; }

// Moves to the next pass that has pixels in the image; done when none is left.
void pngBeginPass(int32_t pass)
{
    for (; pass <= png.lastPass; pass++) {
        if (png.passCount == 0) {
            png.passWidth = png.width;
            png.passRows = png.height < png.destHeight ? png.height : png.destHeight;   // nothing below is kept
        } else {
            png.passWidth = (png.width - kPassXStart[pass] + kPassXStep[pass] - 1) / kPassXStep[pass];
            png.passRows = (png.height - kPassYStart[pass] + kPassYStep[pass] - 1) / kPassYStep[pass];
        }
        if (png.passWidth > 0 && png.passRows > 0) break;
    }
    png.pass = pass;
    if (pass > png.lastPass) {
        png.done = true;
        return;
    }
    png.rowBytes = int32_t(rowBytesFor(png.passWidth)) + 1;
    png.row = 0;
    png.filled = 0;
    memset(previousRow, 0, size_t(png.rowBytes));
}

void pngFinishRow(void)
{
    const uint8_t filter = currentRow[0];
    uint8_t *data = currentRow + 1;
    png.filled = 0;
    if (filter > 4) {   // a damaged stream: nothing after it can be trusted
        png.done = true;
        return;
    }
    if (filter) png.filters[filter](data, previousRow + 1, png.rowBytes - 1);

    const int32_t interlaced = png.passCount != 0;
    const int32_t y = interlaced ? kPassYStart[png.pass] + png.row * kPassYStep[png.pass] : png.row;
    const int32_t x0 = interlaced ? kPassXStart[png.pass] : 0, step = interlaced ? kPassXStep[png.pass] : 1;
    if (y < png.destHeight && x0 < png.destWidth) {
        // Only the pixels that fall inside the destination's width are converted.
        int32_t count = (png.destWidth - x0 + step - 1) / step;
        if (count > png.passWidth) count = png.passWidth;
        png.convert(data, imageRow(png.destination, png.pitch, y) + x0, count, step, png.colourKey);
    }
    uint8_t *t = previousRow;
    previousRow = currentRow;
    currentRow = t;
    if (++png.row == png.passRows) pngBeginPass(png.pass + 1);
}

void pngConsumeBytes(const uint8_t *data, int32_t count)
{
    while (count > 0 && !png.done) {
        int32_t take = png.rowBytes - png.filled;
        if (take > count) take = count;
        memcpy(currentRow + png.filled, data, size_t(take));
        png.filled += take;
        data += take;
        count -= take;
        if (png.filled == png.rowBytes) pngFinishRow();
    }
}

// The image data: the IDAT chunks from the first one on, as long as they follow one another
// inside the buffer.
struct IdatStream {
    const uint8_t *buffer;
    int64_t        size, chunk;   // chunk: offset of the current IDAT chunk
};

void idatData(const IdatStream &s, const uint8_t **data, uint32_t *length)
{
    const int64_t start = s.chunk + 8;
    int64_t n = imageBe32(s.buffer + s.chunk);
    if (n > s.size - start) n = s.size - start;
    *data = s.buffer + start;
    *length = uint32_t(n);
}

bool idatNext(IdatStream *s)
{
    const int64_t next = s->chunk + 12 + int64_t(imageBe32(s->buffer + s->chunk));
    if (next + 8 > s->size || memcmp(s->buffer + next + 4, "IDAT", 4)) return false;
    s->chunk = next;
    return true;
}

int32_t pngInflate(const uint8_t *buffer, int64_t size, int64_t firstIdat)
{
    IdatStream idat{buffer, size, firstIdat};
    const uint8_t *data;
    uint32_t length;
    idatData(idat, &data, &length);
    // The two-byte zlib header may itself be split across chunks.
    int32_t headerLeft = 2;
    for (;;) {
        const uint32_t skip = length < uint32_t(headerLeft) ? length : uint32_t(headerLeft);
        data += skip;
        length -= skip;
        headerLeft -= int32_t(skip);
        if (!headerLeft && length) break;
        if (!idatNext(&idat)) return 0;
        idatData(idat, &data, &length);
    }

    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return -1;
    z.next_in = const_cast<uint8_t *>(data);
    z.avail_in = length;
    while (!png.done) {
        z.next_out = inflated;
        z.avail_out = kInflateStep;
        const int r = inflate(&z, Z_NO_FLUSH);
        const int32_t produced = int32_t(kInflateStep - z.avail_out);
        pngConsumeBytes(inflated, produced);
        if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR)) break;
        if (z.avail_in == 0) {
            if (!idatNext(&idat)) {
                if (!produced) break;   // the data ran out and nothing more is pending
                continue;
            }
            idatData(idat, &data, &length);
            z.next_in = const_cast<uint8_t *>(data);
            z.avail_in = length;
        } else if (!produced && r == Z_BUF_ERROR) {
            break;
        }
    }
    inflateEnd(&z);
    return 0;
}

// The header's checks; the pairs of depth and colour type that PNG does not allow are refused
// along with 16-bit samples.
bool pngReadHeader(const uint8_t *d)
{
    png.width = int32_t(imageBe32(d));
    png.height = int32_t(imageBe32(d + 4));
    png.depth = d[8];
    png.colourType = d[9];
    if (png.width <= 0 || png.height <= 0) return false;
    if (d[10] != 0 || d[11] != 0 || d[12] > 1) return false;
    const int32_t depth = png.depth;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return false;
    switch (png.colourType) {
    case 0: png.samples = 1; break;
    case 3: png.samples = 1; break;
    case 2: png.samples = 3; break;
    case 4: png.samples = 2; break;
    case 6: png.samples = 4; break;
    default: return false;
    }
    if (png.samples > 1 && depth != 8) return false;
    if (rowBytesFor(png.width) + 1 > kMaxRowBytes) return false;

    png.passCount = d[12] ? 7 : 0;
    png.colourKey = 0;
    png.pixelBytes = png.samples * depth >= 8 ? png.samples * depth / 8 : 1;
    png.filters = kFiltersBySize[png.pixelBytes];
    switch (png.colourType) {
    case 2: png.convert = rowRgb; break;
    case 4: png.convert = rowGreyAlpha; break;
    case 6: png.convert = rowRgba; break;
    default:
        png.convert = depth == 1 ? rowIndexed<1> : depth == 2 ? rowIndexed<2> : depth == 4 ? rowIndexed<4> : rowIndexed<8>;
        break;
    }
    if (png.colourType == 0 || png.colourType == 4) {
        const int32_t levels = 1 << depth, stepValue = 255 / (levels - 1);
        for (int32_t i = 0; i < levels; i++) imagePalette[i] = 0xFF000000u | uint32_t(i * stepValue) * 0x010101u;
    }
    return true;
}

}  // namespace

int32_t imagePngKindIsRead(const uint8_t *d, char *why, int32_t whySize)
{
    const int32_t depth = d[8], colourType = d[9];
    char          text[96] = "";
    if (d[10] != 0) {
        snprintf(text, sizeof text, "of compression method %d", d[10]);
    } else if (d[11] != 0) {
        snprintf(text, sizeof text, "of filter method %d", d[11]);
    } else if (d[12] > 1) {
        snprintf(text, sizeof text, "of interlace method %d", d[12]);
    } else if (depth != 1 && depth != 2 && depth != 4 && depth != 8) {
        snprintf(text, sizeof text, "of %d bits a sample", depth);
    } else if (colourType != 0 && colourType != 2 && colourType != 3 && colourType != 4 && colourType != 6) {
        snprintf(text, sizeof text, "of colour type %d", colourType);
    } else if (colourType != 0 && colourType != 3 && depth != 8) {
        // Colour with more than one sample a pixel is read at 8 bits only.
        snprintf(text, sizeof text, "of colour type %d at %d bits a sample", colourType, depth);
    } else {
        return 1;
    }
    if (why) snprintf(why, size_t(whySize), "is a PNG picture %s, which the program does not read", text);
    return 0;
}

int32_t imageDecodePng(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                       int32_t height)
{
    if (size < 8) return -1;
    for (uint32_t &c : imagePalette) c = 0xFF000000u;
    png = PngState{};
    int32_t paletteEntries = 0;
    bool haveHeader = false;

    for (int64_t at = 8; at + 8 <= size;) {
        const uint32_t length = imageBe32(buffer + at);
        const uint8_t *type = buffer + at + 4, *data = buffer + at + 8;
        // What of the chunk's data the buffer really holds.
        const int64_t held = length < size - (at + 8) ? length : size - (at + 8);

        if (!memcmp(type, "IHDR", 4)) {
            if (held < 13 || !pngReadHeader(data)) return -1;
            haveHeader = true;
        } else if (!memcmp(type, "PLTE", 4)) {
            if (png.colourType == 3) {   // a grey image has no use for one
                paletteEntries = int32_t(held / 3 < 256 ? held / 3 : 256);
                for (int32_t i = 0; i < paletteEntries; i++)
                    imagePalette[i] = 0xFF000000u | uint32_t(data[i * 3]) << 16 | uint32_t(data[i * 3 + 1]) << 8 |
                                      data[i * 3 + 2];
            }
        } else if (!memcmp(type, "tRNS", 4)) {
            if (png.colourType == 3) {
                const int32_t n = int32_t(held < paletteEntries ? held : paletteEntries);
                for (int32_t i = 0; i < n; i++) imagePalette[i] = (imagePalette[i] & 0x00FFFFFF) | uint32_t(data[i]) << 24;
            } else if (png.colourType == 2 && png.depth == 8 && held >= 6) {
                png.colourKey = 0xFF000000u | uint32_t(data[1]) << 16 | uint32_t(data[3]) << 8 | data[5];
            } else if (png.colourType == 0 && held >= 2) {
                imagePalette[data[1]] &= 0x00FFFFFF;
            }
        } else if (!memcmp(type, "IDAT", 4)) {
            if (!haveHeader) return -1;
            png.destination = destination;
            png.pitch = pitch;
            png.destWidth = width;
            png.destHeight = height;
            png.lastPass = png.passCount ? 6 : 0;
            png.done = false;
            currentRow = rowBuffers[0];
            previousRow = rowBuffers[1];
            pngBeginPass(0);
            if (png.done) return 0;   // nothing of the image falls inside the destination
            if (pngInflate(buffer, size, at) < 0) return -1;
            return png.done ? 0 : IMAGE_CUT;   // the stream ended (or broke off) before the rows did
        } else if (!memcmp(type, "IEND", 4)) {
            break;
        }
        // bKGD and every other chunk leave the output alone.
        at += 12 + int64_t(length);
    }
    return haveHeader ? IMAGE_CUT : -1;   // a header, but no image data
}
