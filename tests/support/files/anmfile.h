// anmfile.h: ANM animations for tests: a palette, and records (frame deltas) laid out over
// large pages as the format has them.
#pragma once
#include <cstdint>
#include <vector>

struct AnmRecord {
    std::vector<uint8_t> delta{};
    std::vector<uint8_t> extra{};   // an extra block before the delta (flagged in the record header)
};

struct AnmPage {
    std::vector<AnmRecord> records;
};

// Pages hold consecutive records; palette entries are given as red, green, blue.
std::vector<uint8_t> anmFile(const std::vector<AnmPage> &pages, const uint8_t rgb[768]);
