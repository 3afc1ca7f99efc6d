// bytes.h: a growable byte buffer with little- and big-endian writers, for building
// synthetic data files in tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ByteWriter {
    std::vector<uint8_t> data;

    ByteWriter &u8(uint8_t v) { data.push_back(v); return *this; }
    ByteWriter &le16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    ByteWriter &le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    ByteWriter &le64(uint64_t v) { return le32(uint32_t(v)).le32(uint32_t(v >> 32)); }
    ByteWriter &be16(uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
    ByteWriter &be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    ByteWriter &be64(uint64_t v) { return be32(uint32_t(v >> 32)).be32(uint32_t(v)); }
    ByteWriter &bytes(const void *p, size_t n)
    {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    ByteWriter &str(const std::string &s) { return bytes(s.data(), s.size()); }
    // A fixed-width text field, zero padded (or cut) to n bytes.
    ByteWriter &fixedStr(const std::string &s, size_t n)
    {
        for (size_t i = 0; i < n; i++) u8(i < s.size() ? uint8_t(s[i]) : 0);
        return *this;
    }
    ByteWriter &fill(uint8_t v, size_t n) { data.insert(data.end(), n, v); return *this; }
    size_t size() const { return data.size(); }
    // Overwrites a little-endian 32-bit value already written (for sizes known later).
    void patchLe32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++) data.at(at + i) = uint8_t(v >> (8 * i));
    }
};

inline uint32_t readLe32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t readLe16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
