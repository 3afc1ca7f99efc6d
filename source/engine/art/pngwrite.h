// pngwrite.h: the writer of indexed PNG files: signature, header, an optional text chunk and
// palette, one compressed image-data chunk and the end chunk, each with its CRC-32.
#pragma once
#include <cstdint>
#include <cstdio>

// The pending text chunk: keyword, a NUL and the text, cut so its length fits one byte.
void pngSetText(const char *keyword, const char *text);
// The pending palette: count entries of red, green, blue, copied.
void pngSetPalette(const uint8_t *palette, uint16_t count);

// Writes a complete picture of width x height indices (rows one after another) with the
// pending text and palette, which are released. 0, or -1 when anything failed to write.
int32_t pngWrite(FILE *stream, uint32_t width, uint32_t height, const uint8_t *pixels);
// One chunk to the stream that pngWrite set; compress deflates the data into a zlib stream
// first. 0 or -1.
int32_t pngWriteChunk(uint32_t length, const char *type, const uint8_t *data, int32_t compress);
