// netpackets.cpp: datagram writers for the transport's tests.
#include "netpackets.h"

#include <algorithm>

uint16_t crc16Bitwise(const uint8_t *bytes, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= uint16_t(bytes[i] << 8);
        // Most significant bit first: shift left, and XOR the polynomial whenever the top bit
        // falls out.
        for (int b = 0; b < 8; b++) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

uint16_t netCrcReference(const uint8_t *bytes, size_t n)
{
    // Works on a copy so the caller's bytes keep their order; the CRC then runs from the last byte
    // back.
    std::vector<uint8_t> flipped(bytes, bytes + n);
    std::reverse(flipped.begin(), flipped.end());
    return crc16Bitwise(flipped.data(), flipped.size());
}

static void seal(std::vector<uint8_t> &d)
{
    const size_t length = d.size();
    // The length counts the body without the CRC, little-endian, in the two bytes reserved at the
    // front; the CRC then covers that length too and is appended low byte first.
    d[0] = uint8_t(length), d[1] = uint8_t(length >> 8);
    const uint16_t crc = netCrcReference(d.data(), length);
    d.push_back(uint8_t(crc));
    d.push_back(uint8_t(crc >> 8));
}

void netReseal(std::vector<uint8_t> &d)
{
    d.resize(d.size() < 2 ? 0 : d.size() - 2);   // the old checksum off
    seal(d);
}

std::vector<uint8_t> netDataDatagram(int32_t base, const std::vector<int32_t> &heldOffsets,
                                     const std::vector<NetRecord> &records)
{
    ByteWriter w;
    // Length placeholder, filled in by seal.
    w.le16(0).le32(uint32_t(base));
    uint8_t bitmap[32] = {};
    // Offset k sets bit k % 8 of byte k / 8, so 10 sets bit 2 of byte 1; k must be 0..255.
    for (int32_t k : heldOffsets) bitmap[k / 8] |= uint8_t(1 << (k % 8));
    w.bytes(bitmap, sizeof bitmap);
    for (const NetRecord &r : records) w.le16(uint16_t(r.data.size())).le32(uint32_t(r.sequence)).bytes(r.data.data(), r.data.size());
    w.le16(0);
    seal(w.data);
    return w.data;
}

std::vector<uint8_t> netHelloDatagram()
{
    ByteWriter w;
    w.le16(0).le32(0xFFFFFFFFu).u8(0xAA);
    seal(w.data);
    return w.data;
}

std::vector<uint8_t> netWelcomeDatagram(uint8_t player, uint8_t count)
{
    ByteWriter w;
    w.le16(0).le32(0xFFFFFFFFu).u8(0xAB).u8(player).u8(count);
    seal(w.data);
    return w.data;
}
