// image_pcx.cpp: the PCX decoder for 8 bits per plane: one plane of palette indices (the
// palette is the file's last 768 bytes) or three planes of red, green and blue.
#include <cstdio>
#include <cstring>

#include "image.h"
#include "image_local.h"

namespace {

enum { kHeader = 128, kPaletteBytes = 768 };

uint8_t lineBytes[3 * 65536];   // one decoded row: every plane's bytes-per-line bytes

template <int Planes>
void convertRow(const uint8_t *line, int32_t bytesPerLine, uint32_t *dst, int32_t count)
{
    for (int32_t x = 0; x < count; x++) {
        if constexpr (Planes == 1)
            dst[x] = imagePalette[line[x]];
        else
            dst[x] = 0xFF000000u | uint32_t(line[x]) << 16 | uint32_t(line[x + bytesPerLine]) << 8 |
                     line[x + 2 * bytesPerLine];
    }
}

}  // namespace

int32_t imagePcxKindIsRead(const uint8_t *b, int32_t size, char *why, int32_t whySize)
{
    if (size < kHeader || b[65] == 1 || b[65] == 3) return 1;
    if (why) snprintf(why, size_t(whySize), "is a PCX picture of %d planes, which the program does not read", b[65]);
    return 0;
}

int32_t imageDecodePcx(const uint8_t *b, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                       int32_t height)
{
    if (size < kHeader) return -1;
    const int32_t w = int32_t(imageLe16(b + 8)) - int32_t(imageLe16(b + 4)) + 1;
    const int32_t h = int32_t(imageLe16(b + 10)) - int32_t(imageLe16(b + 6)) + 1;
    if (w <= 0 || h <= 0) return -1;
    const int32_t planes = b[65], bytesPerLine = int32_t(imageLe16(b + 66));
    if (planes != 1 && planes != 3) return 0;

    int64_t end = size;
    if (planes == 1) {
        if (size < kHeader + kPaletteBytes) return -1;   // no room for the palette after the header
        end = size - kPaletteBytes;
        const uint8_t *p = b + end;
        for (int32_t i = 0; i < 256; i++)
            imagePalette[i] = 0xFF000000u | uint32_t(p[i * 3]) << 16 | uint32_t(p[i * 3 + 1]) << 8 | p[i * 3 + 2];
    }

    // Pixels of a plane are the first width of its bytes; a row wider than the window keeps
    // only what the destination has room for.
    int32_t count = w < bytesPerLine ? w : bytesPerLine;
    if (count > width) count = width;
    const int32_t lineLength = planes * bytesPerLine;
    int64_t at = kHeader;
    for (int32_t y = 0; y < h; y++) {
        // A run never reaches past the end of its row.
        int32_t filled = 0;
        while (filled < lineLength && at < end) {
            const uint8_t c = b[at++];
            if (c > 0xBF) {
                if (at >= end) break;
                int32_t run = c & 0x3F;
                if (run > lineLength - filled) run = lineLength - filled;
                memset(lineBytes + filled, b[at++], size_t(run));
                filled += run;
            } else {
                lineBytes[filled++] = c;
            }
        }
        if (filled < lineLength) memset(lineBytes + filled, 0, size_t(lineLength - filled));
        if (y < height && count > 0) {
            uint32_t *out = imageRow(destination, pitch, y);
            if (planes == 1)
                convertRow<1>(lineBytes, bytesPerLine, out, count);
            else
                convertRow<3>(lineBytes, bytesPerLine, out, count);
        }
        if (filled < lineLength) return IMAGE_CUT;   // the data ended inside this row
    }
    return 0;
}
