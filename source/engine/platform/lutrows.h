// lutrows.h: rows of 8-bit palette indices through the 256-entry colour look-up into 16- or
// 32-bit pixels, 64 at a time with 64-byte byte permutes (AVX-512 VBMI): each byte of the
// look-up's entries is a 256-byte plane held in four registers, so a look-up is two
// two-register permutes and a blend on the index's top bit, with no memory access per pixel.
// The row functions may only be called where sysCpuFeatures() has SYS_CPU_AVX512VBMI.
#pragma once
#include <cstdint>

// Splits the look-up into its byte planes; every later row conversion uses them.
void lutRowsSetLut(const uint32_t lut[256]);

// 1 when every 64 destination columns of the table show at most 64 consecutive source
// bytes (any frame not wider than its destination), which the scaled rows need; else 0.
int32_t lutRowsColumnsFit(const uint16_t *columns, int32_t width);

// Row functions shaped like the surface's own: pixel c = look-up[src[c]] (direct) or
// look-up[src[columns[c]]] (scaled), for c = 0 .. width - 1. 16-bit pixels keep the low half.
void lutRowDirect32(void *row, const uint8_t *src, const uint16_t *columns, int32_t width);
void lutRowDirect16(void *row, const uint8_t *src, const uint16_t *columns, int32_t width);
void lutRowScaled32(void *row, const uint8_t *src, const uint16_t *columns, int32_t width);
void lutRowScaled16(void *row, const uint8_t *src, const uint16_t *columns, int32_t width);
