// modfile.cpp: ProTracker module writer.
#include "modfile.h"

#include <cstring>

std::vector<uint8_t> modFile(const std::vector<ModNote> &notes, const std::vector<int8_t> &sample)
{
    // 1084 header bytes plus one 1024-byte pattern (64 rows, 4 channels, 4 bytes a cell), zeroed
    // so unset cells stay empty.
    std::vector<uint8_t> f(1084 + 1024, 0);
    memcpy(f.data(), "test module", 11);
    uint8_t *h = f.data() + 20;   // sample 1
    memcpy(h, "wave", 4);
    const uint16_t words = uint16_t(sample.size() / 2);
    h[22] = uint8_t(words >> 8), h[23] = uint8_t(words);
    h[24] = 0;      // finetune
    h[25] = 64;     // volume
    h[26] = 0, h[27] = 0;                                  // loop start
    h[28] = uint8_t(words >> 8), h[29] = uint8_t(words);   // loop length
    f[950] = 1;     // song length
    f[951] = 127;
    f[952] = 0;     // order 0: pattern 0
    memcpy(f.data() + 1080, "M.K.", 4);
    for (const ModNote &n : notes) {
        // Row must be 0..63 and channel 0..3 to stay inside the pattern.
        uint8_t *c = f.data() + 1084 + (n.row * 4 + n.channel) * 4;
        // Sample 1 is split into nibbles, the high one here and the low one in c[2]; period 428
        // (0x1AC) gives c[0] 0x01 and c[1] 0xAC.
        c[0] = uint8_t((1 & 0xF0) | (n.period >> 8));
        c[1] = uint8_t(n.period);
        c[2] = uint8_t((1 & 0x0F) << 4 | (n.effect & 15));
        c[3] = n.param;
    }
    for (int8_t s : sample) f.push_back(uint8_t(s));
    return f;
}
