// moviefile.cpp: the small complete movie the tests and the fuzz seeds play.
#include "moviefile.h"

std::vector<uint8_t> movieFile(int32_t frames)
{
    uint8_t pal[768];
    for (int32_t i = 0; i < 768; i++) pal[i] = uint8_t((i / 3) & 63);
    MovieWriter m;
    m.palette(pal);
    for (int32_t f = 0; f < frames; f++) {
        m.sound(std::vector<uint8_t>(2205, uint8_t(0x80 + f)));
        m.column(uint16_t(f), {{0, std::vector<uint8_t>(200, uint8_t(f + 1))}});
        m.endFrame();
    }
    return m.bytes();
}
