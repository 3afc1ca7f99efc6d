// xafile.cpp: CD-XA file writer.
#include "xafile.h"

#include <cstring>

// Everything is zero before writing. The RIFF size is the total minus 8, and the rest of the
// 44-byte header stays zero after "CDXAfmt ".
std::vector<uint8_t> xaFile(const std::vector<XaSector> &sectors, size_t tail)
{
    std::vector<uint8_t> f(44 + sectors.size() * 2352 + tail, 0);
    memcpy(f.data(), "RIFF", 4);
    const uint32_t size = uint32_t(f.size() - 8);
    for (int i = 0; i < 4; i++) f[4 + size_t(i)] = uint8_t(size >> (8 * i));
    memcpy(f.data() + 8, "CDXAfmt ", 8);
    for (size_t k = 0; k < sectors.size(); k++) {
        uint8_t *s = f.data() + 44 + k * 2352;
        s[0] = 0;
        memset(s + 1, 0xFF, 10);
        s[11] = 0;
        s[15] = 2;   // mode 2
        // The submode and coding go in both copies of the subheader, at bytes 18-19 and 22-23.
        for (int copy = 0; copy < 2; copy++) {
            s[16 + copy * 4 + 2] = sectors[k].submode;
            s[16 + copy * 4 + 3] = sectors[k].coding;
        }
        // At most 18 groups of 128 bytes are copied; anything beyond is dropped.
        const size_t n = sectors[k].groups.size() < 18 * 128 ? sectors[k].groups.size() : 18 * 128;
        if (n) memcpy(s + 24, sectors[k].groups.data(), n);
    }
    // The tail bytes are i * 7 wrapped to a byte, so they are not all zero.
    for (size_t i = 0; i < tail; i++) f[44 + sectors.size() * 2352 + i] = uint8_t(i * 7);
    return f;
}

std::vector<uint8_t> xaGroup(const uint8_t params[8], const std::vector<uint8_t> &nibbles)
{
    std::vector<uint8_t> g(128, 0);
    // Bytes 4..11 hold units 0..7; 0..3 and 12..15 repeat the first and last four.
    for (size_t i = 0; i < 8; i++) g[4 + i] = params[i];
    for (size_t i = 0; i < 4; i++) g[i] = params[i], g[12 + i] = params[4 + i];
    for (size_t s = 0; s < 28; s++)
        for (size_t u = 0; u < 8; u++) {
            const uint8_t n = s * 8 + u < nibbles.size() ? nibbles[s * 8 + u] & 15 : 0;
            // Sample s of unit u is in byte 16 + 4s + u/2, with odd units in the high nibble. For
            // example, s = 1 and u = 3 give the high nibble of byte 21.
            g[16 + 4 * s + u / 2] |= uint8_t(u & 1 ? n << 4 : n);
        }
    return g;
}
