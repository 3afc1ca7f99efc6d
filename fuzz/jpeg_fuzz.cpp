// jpeg_fuzz.cpp: JPEG pictures. The first byte picks the destination's size (so cropping is
// exercised too); the rest is the file, decoded into a buffer whose surroundings are checked.
#include <cstdlib>
#include <vector>

#include "fuzz_common.h"
#include "jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::DropMessageLog dropLog;   // the message log keeps every line printed: not across inputs
    const uint8_t  selector = fuzz::takeSelector(data, size);
    const int32_t  w = 1 + (selector & 15) * 8, h = 1 + (selector >> 4) * 8;
    const int32_t  stride = w + 3;
    const uint32_t guard = 0xA5A5A5A5u;
    std::vector<uint32_t> area(size_t(stride) * (h + 1), guard);
    std::vector<uint8_t>  file(data, data + size);   // exact size, so reads past it are caught
    imageDecodeJpeg(file.data(), int32_t(file.size()), area.data(), stride * 4, w, h);
    for (int32_t y = 0; y <= h; y++)
        for (int32_t x = 0; x < stride; x++)
            if ((y >= h || x >= w) && area[size_t(y) * stride + x] != guard) abort();
    return 0;
}
