// netcrc.h: the CRC-16 that guards every network datagram: polynomial 0x1021, start 0, most
// significant bit first, no final XOR, but fed from the last byte back to the first.
#pragma once
#include <cstdint>

// CRC of bytes[0..n-1], taken from bytes[n-1] down to bytes[0]; 0 for n <= 0.
uint16_t NetCrc16(const uint8_t *bytes, int32_t n);
