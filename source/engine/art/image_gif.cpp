// image_gif.cpp: the GIF decoder: the first image of the file, placed at its offsets within
// the logical screen, LZW codes of up to 12 bits, rows in interlaced order when flagged.
#include <cstring>

#include "image.h"
#include "image_local.h"

namespace {

enum { kMaxCodes = 4096 };

// The code table: each code is its prefix code plus one last byte; firstByte speeds up the
// entry that a new code adds.
uint16_t codePrefix[kMaxCodes];
uint8_t  codeSuffix[kMaxCodes], codeFirst[kMaxCodes];
uint8_t  codeString[kMaxCodes];
uint8_t  rowIndices[65536];

struct BitReader {
    const uint8_t *buffer;
    int64_t        size, at;
    int32_t        blockLeft;   // bytes left in the current data sub-block
    uint32_t       bits;
    int32_t        bitCount;

    // The next code, or -1 when the data (or its last sub-block) has ended.
    int32_t read(int32_t codeSize)
    {
        while (bitCount < codeSize) {
            if (!blockLeft) {
                if (at >= size || !buffer[at]) return -1;
                blockLeft = buffer[at++];
            }
            if (at >= size) return -1;
            bits |= uint32_t(buffer[at++]) << bitCount;
            bitCount += 8;
            blockLeft--;
        }
        const int32_t code = int32_t(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;
        return code;
    }
};

// Rows of the image in the order they are stored (interlaced: every 8th from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1).
struct RowOrder {
    int32_t height, y, pass, interlaced, rowsDone;
    static constexpr int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};

    void advance()
    {
        rowsDone++;
        if (!interlaced) {
            y++;
            return;
        }
        y += kStep[pass];
        while (y >= height && pass < 3) y = kStart[++pass];
    }
};

struct Placement {
    uint32_t *destination;
    int32_t   pitch, destWidth, destHeight;
    int32_t   left, top, width;
};

// The first `length` pixels of a row (all of it, but for the last one of damaged data).
void putRow(const Placement &p, int32_t y, const uint8_t *indices, int32_t length)
{
    const int32_t row = p.top + y;
    if (row >= p.destHeight || p.left >= p.destWidth) return;
    int32_t count = p.destWidth - p.left;
    if (count > length) count = length;
    uint32_t *out = imageRow(p.destination, p.pitch, row) + p.left;
    for (int32_t x = 0; x < count; x++) out[x] = imagePalette[indices[x]];
}

void readColourTable(const uint8_t *b, int32_t entries)
{
    for (int32_t i = 0; i < 256; i++)
        imagePalette[i] = i < entries ? 0xFF000000u | uint32_t(b[i * 3]) << 16 | uint32_t(b[i * 3 + 1]) << 8 | b[i * 3 + 2]
                                      : 0xFF000000u;
}

void decodeLzw(BitReader &in, int32_t minCodeSize, const Placement &place, RowOrder &rows, int32_t &x)
{
    const int32_t clear = 1 << minCodeSize, end = clear + 1;
    int32_t next = clear + 2, codeSize = minCodeSize + 1, previous = -1;
    for (int32_t i = 0; i < clear; i++) {
        codeSuffix[i] = codeFirst[i] = uint8_t(i);
        codePrefix[i] = 0;
    }
    while (rows.rowsDone < rows.height) {
        const int32_t code = in.read(codeSize);
        if (code < 0 || code == end) return;
        if (code == clear) {
            next = clear + 2;
            codeSize = minCodeSize + 1;
            previous = -1;
            continue;
        }
        // A code may name only an entry that exists or the one about to be added.
        if (code > next || (code == next && previous < 0)) return;
        if (previous >= 0 && next < kMaxCodes) {
            codePrefix[next] = uint16_t(previous);
            codeFirst[next] = codeFirst[previous];
            codeSuffix[next] = code == next ? codeFirst[previous] : codeFirst[code];
            next++;
            if (next == (1 << codeSize) && codeSize < 12) codeSize++;
        }
        // Unwind the string backwards, then hand it out row by row.
        int32_t length = 0;
        for (int32_t c = code; length < kMaxCodes; c = codePrefix[c]) {
            codeString[kMaxCodes - 1 - length++] = codeSuffix[c];
            if (c < clear) break;
        }
        const uint8_t *s = codeString + kMaxCodes - length;
        while (length > 0 && rows.rowsDone < rows.height) {
            int32_t take = place.width - x;
            if (take > length) take = length;
            memcpy(rowIndices + x, s, size_t(take));
            x += take;
            s += take;
            length -= take;
            if (x == place.width) {
                putRow(place, rows.y, rowIndices, place.width);
                rows.advance();
                x = 0;
            }
        }
        previous = code;
    }
}

}  // namespace

int32_t imageDecodeGif(const uint8_t *b, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                       int32_t height)
{
    if (size < 13) return -1;
    int64_t at = 13;
    // No colour table at all leaves every index opaque black.
    readColourTable(b, 0);
    if (b[10] & 0x80) {
        const int32_t entries = 2 << (b[10] & 7);
        if (at + entries * 3 > size) return -1;
        readColourTable(b + at, entries);
        at += entries * 3;
    }

    int32_t transparent = -1;
    for (;;) {
        if (at >= size) return -1;
        const uint8_t block = b[at++];
        if (block == 0x2C) break;
        if (block != 0x21 || at >= size) return -1;
        const uint8_t label = b[at++];
        while (at < size && b[at]) {
            const int32_t length = b[at++];
            if (label == 0xF9 && length >= 4 && at + 4 <= size && (b[at] & 1)) transparent = b[at + 3];
            at += length;
        }
        at++;   // the terminating empty sub-block
    }

    if (at + 9 > size) return -1;
    Placement place{destination, pitch, width, height, int32_t(imageLe16(b + at)), int32_t(imageLe16(b + at + 2)),
                    int32_t(imageLe16(b + at + 4))};
    RowOrder rows{int32_t(imageLe16(b + at + 6)), 0, 0, 0, 0};
    const uint8_t flags = b[at + 8];
    at += 9;
    rows.interlaced = (flags & 0x40) != 0;
    if (flags & 0x80) {
        const int32_t entries = 2 << (flags & 7);
        if (at + entries * 3 > size) return -1;
        readColourTable(b + at, entries);
        at += entries * 3;
    }
    if (transparent >= 0) imagePalette[transparent] &= 0x00FFFFFF;

    if (at >= size) return -1;
    const int32_t minCodeSize = b[at++];
    if (minCodeSize < 2 || minCodeSize > 8) return -1;
    if (place.width == 0 || rows.height == 0) return 0;
    BitReader in{b, size, at, 0, 0, 0};
    int32_t x = 0;
    decodeLzw(in, minCodeSize, place, rows, x);
    if (rows.rowsDone == rows.height) return 0;
    if (x) putRow(place, rows.y, rowIndices, x);   // the data ended inside a row
    return IMAGE_CUT;
}
