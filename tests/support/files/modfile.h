// modfile.h: a small 4-channel ProTracker module ("M.K.") with one sample and one pattern,
// for the module tests and fuzz seeds.
#pragma once
#include <cstdint>
#include <vector>

struct ModNote {
    int row, channel;
    uint16_t period;   // 428: C-2
    uint8_t effect = 0, param = 0;
};

// One pattern played once; the sample is a signed 8-bit wave looped whole.
std::vector<uint8_t> modFile(const std::vector<ModNote> &notes, const std::vector<int8_t> &sample);
