// netcrc.cpp: table-driven CRC-16 of the network datagrams.
#include "netcrc.h"

#include <array>

static constexpr std::array<uint16_t, 256> makeTable(void)
{
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i << 8;
        for (int32_t b = 0; b < 8; b++) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        t[i] = uint16_t(c);
    }
    return t;
}

static constexpr std::array<uint16_t, 256> kCrcTable = makeTable();

uint16_t NetCrc16(const uint8_t *bytes, int32_t n)
{
    uint32_t crc = 0;
    // Highest offset first: both ends of the link must agree on this order.
    for (int32_t i = n - 1; i >= 0; i--) crc = ((crc << 8) ^ kCrcTable[((crc >> 8) ^ bytes[i]) & 0xFF]) & 0xFFFF;
    return uint16_t(crc);
}
