// jpeg.h: the JPEG branch of the picture decoder: Huffman-coded baseline, extended sequential
// and progressive frames with 8-bit samples, decoded into 0xAARRGGBB pixels.
#pragma once
#include <cstdint>

#include "servicetable.h"

// One Huffman table: code counts per length, symbols, the canonical codes' ranges per length,
// and a direct lookup for codes of up to 10 bits (length 0: longer, decoded slowly).
struct JpegHuffman {
    uint8_t counts[17];   // codes per length 1..16
    uint8_t symbols[256];
    int32_t maxCode[17];      // last code of each length, -1 when none
    int32_t firstIndex[17];   // symbol index of each length's first code, minus that code
    uint8_t fastSymbol[1024];
    uint8_t fastLength[1024];
    bool    defined;
};

// Builds a table from 16 code counts and their symbols; false when the counts pass 256 or
// the codes do not fit their lengths.
bool jpegBuildHuffman(JpegHuffman *table, const uint8_t *counts, const uint8_t *symbols);

// Decodes a whole JPEG file held in memory into a destination of width x height pixels, rows
// pitch bytes apart (pixels outside it are dropped). 0, or -1 for a refused file.
int32_t imageDecodeJpeg(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch,
                        int32_t width, int32_t height);

// The most memory the last decode's buffers held at once: it follows the data that arrived and
// the part of the picture the destination shows, never the size the header claims alone.
int64_t jpegLastPeakBytes(void);

// The scaled inverse DCT of one block of dequantised, pre-scaled coefficients (natural order,
// 8 fractional bits), in place, to level-shifted samples 0..255; only the rows whose bit is set
// in rowMask have non-zero coefficients.
void jpegIdct8x8(int32_t *block, uint32_t rowMask);

// Codes longer than the direct lookup: code holds the bits read so far (bits of them).
// Sets the symbol and the code's length; no match up to 16 bits gives symbol 0, length 16.
void jpegDecodeSlow(const JpegHuffman *table, uint32_t code, int32_t bits, int32_t *symbol, int32_t *length);

// Converts one row of MCUs to pixels (the output step, replaceable).
#define JPEG_OUTPUT_ENTRIES(X) \
    X(void, jpegOutputMcuRow, (int32_t firstColumn, int32_t firstRow, const uint8_t *const *planes), kServiceFilled)
DZ_SERVICE_GLOBALS(JpegOutput, JPEG_OUTPUT_ENTRIES)
