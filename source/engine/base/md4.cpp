// md4.cpp: the MD4 message digest (RFC 1320).
#include "md4.h"

#include <cstring>

// Every shift used here is between 3 and 19, so neither side shifts by 32.
static inline uint32_t rotl(uint32_t x, int32_t n) { return (x << n) | (x >> (32 - n)); }

// F picks bits of y where x is set, otherwise bits of z. G is the bitwise majority, and H the
// parity.
static inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
static inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
static inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

// Reads words little-endian. length is a count of bytes and a multiple of 4.
static void md4Decode(uint32_t *words, const uint8_t *bytes, size_t length)
{
    for (size_t i = 0, j = 0; j < length; i++, j += 4)
        words[i] = uint32_t(bytes[j]) | (uint32_t(bytes[j + 1]) << 8) | (uint32_t(bytes[j + 2]) << 16) |
                   (uint32_t(bytes[j + 3]) << 24);
}

void md4Encode(uint8_t *bytes, const uint32_t *words, size_t length)
{
    for (size_t i = 0, j = 0; j < length; i++, j += 4) {
        bytes[j] = uint8_t(words[i]);
        bytes[j + 1] = uint8_t(words[i] >> 8);
        bytes[j + 2] = uint8_t(words[i] >> 16);
        bytes[j + 3] = uint8_t(words[i] >> 24);
    }
}

// Three rounds of 16 steps each use every message word once, and the results are added onto the
// incoming state.
void md4Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    md4Decode(x, block, 64);

    static const int32_t s1[4] = {3, 7, 11, 19}, s2[4] = {3, 5, 9, 13}, s3[4] = {3, 9, 11, 15};
    // Round three takes words in 4-bit reversed index order: 1 goes to 8, and 3 goes to 12.
    static const int32_t order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

    // Each step updates one of a, d, c, b in turn; rotating the four names keeps it one line.
    for (int32_t i = 0; i < 16; i++) {
        uint32_t const t = rotl(a + F(b, c, d) + x[i], s1[i & 3]);
        a = d, d = c, c = b, b = t;
    }
    for (int32_t i = 0; i < 16; i++) {
        // Round two reads down columns: for i = 0 to 5, k runs 0, 4, 8, 12, 1, 5.
        int32_t const k = (i & 3) * 4 + (i >> 2);
        uint32_t const t = rotl(a + G(b, c, d) + x[k] + 0x5A827999u, s2[i & 3]);
        a = d, d = c, c = b, b = t;
    }
    for (int32_t i = 0; i < 16; i++) {
        uint32_t const t = rotl(a + H(b, c, d) + x[order3[i]] + 0x6ED9EBA1u, s3[i & 3]);
        a = d, d = c, c = b, b = t;
    }

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // Leaves none of the block's words in the stack frame.
    memset(x, 0, sizeof x);
}

void md4Init(Md4Context *context)
{
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
    // The bit count starts at zero. The buffer needs no clearing, because index 0 overwrites it.
    context->count[0] = context->count[1] = 0;
}

void md4Update(Md4Context *context, const void *data, size_t length)
{
    const uint8_t *input = static_cast<const uint8_t *>(data);
    // The bytes already waiting in buffer: the bit count divided by 8, mod 64. After 70 bytes that
    // is 6.
    size_t const   index = (context->count[0] >> 3) & 0x3F;

    // A 64-bit sum, so a carry from the low word reaches the high one.
    uint64_t const bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + (uint64_t(length) << 3);
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);

    size_t const partLen = 64 - index;
    size_t       i = 0;
    // With index 6 and 60 new bytes, partLen is 58. Those 58 bytes fill and transform the buffer,
    // no whole block follows, and 2 bytes wait.
    if (length >= partLen) {
        memcpy(&context->buffer[index], input, partLen);
        md4Transform(context->state, context->buffer);
        // Whole blocks are transformed straight from input, without copying.
        for (i = partLen; i + 63 < length; i += 64) md4Transform(context->state, &input[i]);
        memcpy(context->buffer, &input[i], length - i);
    } else if (length) {
        memcpy(&context->buffer[index], input, length);
    }
}

void md4Final(uint8_t digest[16], Md4Context *context)
{
    static const uint8_t padding[64] = {0x80};
    uint8_t bits[8];
    // The length is encoded before padding, because padding through md4Update raises the count.
    md4Encode(bits, context->count, 8);

    size_t const index = (context->count[0] >> 3) & 0x3F;
    // Pads to 56 mod 64, leaving room for the 8-byte length. Index 55 needs 1 byte, and index 60
    // needs 60 bytes, reaching 120.
    size_t const padLen = index < 56 ? 56 - index : 120 - index;
    md4Update(context, padding, padLen);
    md4Update(context, bits, 8);

    md4Encode(digest, context->state, 16);
    // The context is zeroed, so it needs md4Init before reuse.
    memset(context, 0, sizeof *context);
}

void md4Once(const void *data, size_t length, uint8_t digest[16])
{
    Md4Context context;
    md4Init(&context);
    md4Update(&context, data, length);
    md4Final(digest, &context);
}
