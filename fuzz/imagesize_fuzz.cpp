// imagesize_fuzz.cpp: the picture size reader and the decode into a new array. The input is
// measured from a buffer of exactly its size, then read as a file through the whole-file
// buffer and decoded into an array of the size its header gives (within the limits).
#include <cstdlib>
#include <vector>

#include "fuzz_common.h"
#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    if (size > (1u << 24)) return 0;
    const std::vector<uint8_t> picture(data, data + size);
    int32_t width = 0, height = 0;
    imageGetDimensions(picture.data(), int32_t(size), &width, &height);
    imageProbeDimensions(picture.data(), int32_t(size), &width, &height);
    imageIsTga(picture.data(), int32_t(size));

    fuzz::writeFile("picture.img", data, size);
    uint32_t *pixels = nullptr;
    imageLoadFile("picture.img", &pixels, &width, &height);
    free(pixels);
    imageFreeFileBuffer();
    return 0;
}
