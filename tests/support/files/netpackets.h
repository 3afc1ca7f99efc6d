// netpackets.h: network datagrams built independently of the transport, for its tests and
// fuzz seeds: a bit-by-bit CRC-16 and writers of data datagrams, hellos and welcomes.
#pragma once
#include <cstdint>
#include <vector>

#include "bytes.h"

// CRC-16 (polynomial 0x1021, start 0, no final XOR), one bit at a time, over the bytes in
// the order given.
uint16_t crc16Bitwise(const uint8_t *bytes, size_t n);
// The transport's order: from the last byte back to the first.
uint16_t netCrcReference(const uint8_t *bytes, size_t n);

struct NetRecord {
    int32_t              sequence;
    std::vector<uint8_t> data;
};

// A data datagram: length, acknowledgement base, 256-bit bitmap (bit k = base + k held),
// the records, the terminating 0 and the CRC.
std::vector<uint8_t> netDataDatagram(int32_t base, const std::vector<int32_t> &heldOffsets,
                                     const std::vector<NetRecord> &records);
std::vector<uint8_t> netHelloDatagram();
std::vector<uint8_t> netWelcomeDatagram(uint8_t player, uint8_t count);
// Writes the length field and the CRC again after a test changed the body (size unchanged).
void netReseal(std::vector<uint8_t> &datagram);
