// image_fuzz.cpp: the picture decoders. The first byte picks the destination: the picture's
// own size (at most 256 x 256), or a small fixed one, with or without spare columns at the
// end of each row; the rest is the picture, held in a buffer of exactly its size.
#include <vector>

#include "fuzz_common.h"
#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t mode = fuzz::takeSelector(data, size);
    if (size > (1u << 24)) return 0;
    const std::vector<uint8_t> picture(data, data + size);
    int32_t width = 0, height = 0;
    switch (mode & 3) {
    case 0:
        imageGetDimensions(picture.data(), int32_t(size), &width, &height);
        width = width < 1 ? 1 : width > 256 ? 256 : width;
        height = height < 1 ? 1 : height > 256 ? 256 : height;
        break;
    case 1: width = 7, height = 5; break;
    case 2: width = 1, height = 1; break;
    default: width = 64, height = 3; break;
    }
    const int32_t pitch = width + ((mode & 4) ? 3 : 0);
    std::vector<uint32_t> destination(size_t(pitch) * size_t(height));
    imageDecode(picture.data(), int32_t(size), destination.data(), pitch * 4, width, height);
    return 0;
}
