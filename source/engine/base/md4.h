// md4.h: the MD4 message digest (RFC 1320), the 16-byte fingerprint of every map loaded.
#pragma once
#include <cstddef>
#include <cstdint>

struct Md4Context {
    uint32_t state[4];
    uint32_t count[2];      // bits hashed, low word first
    uint8_t  buffer[64];    // the block being filled
};

void md4Init(Md4Context *context);
void md4Update(Md4Context *context, const void *data, size_t length);
// Pads, appends the bit count, writes the digest and clears the context.
void md4Final(uint8_t digest[16], Md4Context *context);
void md4Transform(uint32_t state[4], const uint8_t block[64]);
// Stores words little-endian; length counts bytes.
void md4Encode(uint8_t *bytes, const uint32_t *words, size_t length);
void md4Once(const void *data, size_t length, uint8_t digest[16]);
