// crc32.cpp: CRC-32: the slice-by-4 tables, and the update through zlib.
#include "crc32.h"

#include <zlib.h>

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
            crc32Tables[k][i] = (prev >> 8) ^ crc32Tables[0][prev & 0xFF];
        }
}

uint32_t crc32Update(const void *data, size_t length, uint32_t crc)
{
    // zlib computes the same CRC (same continuation rule) several times faster than the
    // slice tables; the tables stay for readers that step a byte at a time.
    if (length == 0) return crc;   // zlib answers a null buffer with the start value 0
    return uint32_t(crc32_z(crc, static_cast<const Bytef *>(data), length));
}
