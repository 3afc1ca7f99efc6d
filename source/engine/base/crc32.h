// crc32.h: the CRC-32 of zip and PNG (reflected polynomial 0xEDB88320, all-ones start
// and final XOR). The slice-by-4 tables are kept for byte-at-a-time readers; whole
// buffers go through zlib's implementation of the same function.
#pragma once
#include <cstddef>
#include <cstdint>

extern uint32_t crc32Tables[4][256];

// Builds the tables; once at start-up, before any CRC is computed.
void crc32Init(void);

// Continues a CRC: start with 0; feeding data in pieces, each call taking the
// previous result, gives the CRC of the whole.
uint32_t crc32Update(const void *data, size_t length, uint32_t crc);
