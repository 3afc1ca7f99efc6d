// pngwrite.cpp: the indexed PNG writer behind the screenshots. The image data is one zlib
// stream at zlib's default level; every chunk's CRC-32 covers its type and stored data.
#include "pngwrite.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "crc32.h"
#include "log.h"

namespace {

struct PngWriterState {
    FILE    *stream;
    uint8_t *palette;       // paletteCount * 3 bytes, owned until written
    uint16_t paletteCount;
    char    *text;          // keyword, NUL, text; owned until written
    uint8_t  textLength;
};

PngWriterState writer;

const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

void putBe32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

bool put(const void *data, size_t length)
{
    return !length || fwrite(data, 1, length, writer.stream) == length;
}

}  // namespace

void pngSetText(const char *keyword, const char *text)
{
    free(writer.text);
    // The chunk's length is kept in one byte: the text is cut to fit beside the keyword.
    size_t keywordLength = strlen(keyword), textLength = strlen(text);
    if (keywordLength > 254) keywordLength = 254;
    if (keywordLength + 1 + textLength > 255) textLength = 255 - 1 - keywordLength;
    writer.textLength = uint8_t(keywordLength + 1 + textLength);
    writer.text = static_cast<char *>(xmalloc(writer.textLength));
    memcpy(writer.text, keyword, keywordLength);
    writer.text[keywordLength] = 0;
    memcpy(writer.text + keywordLength + 1, text, textLength);
}

void pngSetPalette(const uint8_t *palette, uint16_t count)
{
    free(writer.palette);
    writer.palette = static_cast<uint8_t *>(xmalloc(size_t(count) * 3 + 1));
    memcpy(writer.palette, palette, size_t(count) * 3);
    writer.paletteCount = count;
}

int32_t pngWriteChunk(uint32_t length, const char *type, const uint8_t *data, int32_t compress)
{
    uint8_t *packed = nullptr;
    if (compress) {
        uLongf packedLength = compressBound(length);
        packed = static_cast<uint8_t *>(xmalloc(packedLength));
        if (::compress(packed, &packedLength, data, length) != Z_OK) {
            free(packed);
            return -1;
        }
        data = packed;
        length = uint32_t(packedLength);
    }
    uint8_t head[8], tail[4];
    putBe32(head, length);
    memcpy(head + 4, type, 4);
    putBe32(tail, crc32Update(data, length, crc32Update(type, 4, 0)));
    const bool ok = put(head, 8) && put(data, length) && put(tail, 4);
    free(packed);
    return ok ? 0 : -1;
}

int32_t pngWrite(FILE *stream, uint32_t width, uint32_t height, const uint8_t *pixels)
{
    writer.stream = stream;
    bool ok = put(kSignature, 8);

    uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 3, 0, 0, 0};   // 8-bit indices, no interlace
    putBe32(header, width);
    putBe32(header + 4, height);
    ok = pngWriteChunk(13, "IHDR", header, 0) == 0 && ok;
    if (writer.text) {
        ok = pngWriteChunk(writer.textLength, "tEXt", reinterpret_cast<uint8_t *>(writer.text), 0) == 0 && ok;
        free(writer.text);
        writer.text = nullptr;
    }
    if (writer.palette) {
        ok = pngWriteChunk(uint32_t(writer.paletteCount) * 3, "PLTE", writer.palette, 0) == 0 && ok;
        free(writer.palette);
        writer.palette = nullptr;
    }

    // Each row: filter byte 0 (none), then the row's indices.
    const size_t rowLength = size_t(width) + 1, total = rowLength * height;
    uint8_t *rows = static_cast<uint8_t *>(xcalloc(total + 1, 1));
    for (uint32_t y = 0; y < height; y++) memcpy(rows + y * rowLength + 1, pixels + size_t(y) * width, width);
    ok = pngWriteChunk(uint32_t(total), "IDAT", rows, 1) == 0 && ok;
    free(rows);
    static const uint8_t kNothing = 0;
    ok = pngWriteChunk(0, "IEND", &kNothing, 0) == 0 && ok;
    writer.stream = nullptr;
    return ok ? 0 : -1;
}
