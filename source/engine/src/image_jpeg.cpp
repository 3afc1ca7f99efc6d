// image_jpeg.cpp: the JPEG branch of the picture decoder. The decoder itself is not written
// yet: until it is, JPEG pictures are measured (their size comes from the start-of-frame
// marker) but refused when decoded.
#include "image.h"

int32_t imageDecodeJpeg(const uint8_t *, int32_t, uint32_t *, int32_t, int32_t, int32_t)
{
    return -1;
}
