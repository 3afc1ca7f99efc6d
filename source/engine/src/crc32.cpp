// crc32.cpp: CRC-32 by the slice-by-4 method.
#include "crc32.h"

#include <cstring>

// Computes the reflected CRC-32 with polynomial 0xEDB88320, four bytes per step. crc32Init must
// run first: it fills table 0 with the one-byte table and tables 1 to 3 with each entry advanced
// by one more zero byte. crc32Update folds each little-endian word in with four lookups, then
// finishes leftover bytes one at a time.
uint32_t crc32Tables[4][256];

void crc32Init(void)
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int32_t k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crc32Tables[0][i] = c;
    }
    for (int32_t k = 1; k < 4; k++)
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t const prev = crc32Tables[k - 1][i];
            // Table k gives the effect of a byte followed by k zero bytes.
            crc32Tables[k][i] = (prev >> 8) ^ crc32Tables[0][prev & 0xFF];
        }
}

uint32_t crc32Update(const void *data, size_t length, uint32_t crc)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // The value is kept inverted, so passing 0 starts a checksum and passing an earlier result
    // continues it.
    uint32_t c = ~crc;

    // Callers hand in file buffers at any offset, so words are read through memcpy.
    for (; length >= 4; length -= 4, p += 4) {
        uint32_t w;
        memcpy(&w, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        w = __builtin_bswap32(w);
#endif
        c ^= w;
        c = crc32Tables[3][c & 0xFF] ^ crc32Tables[2][(c >> 8) & 0xFF] ^ crc32Tables[1][(c >> 16) & 0xFF] ^
            crc32Tables[0][c >> 24];
    }
    for (; length; length--, p++) c = (c >> 8) ^ crc32Tables[0][(c ^ *p) & 0xFF];
    return ~c;
}
