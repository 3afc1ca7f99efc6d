// image.cpp: the whole-file buffer of the picture decoders, format recognition, picture sizes,
// and the decode into a new pixel array that the tile import uses.
#include "image.h"

#include <cstdlib>
#include <cstring>

#include "filebuf.h"
#include "image_local.h"
#include "log.h"
#include "vfs.h"

uint8_t *imageFileBuffer;
int32_t  imageFileBufferSize;
uint32_t imagePalette[256];

// --- the whole-file buffer ---------------------------------------------------------------------

int32_t imageReadWholeFile(int32_t handle)
{
    // The read grows with the data that really arrives; a short read keeps what came.
    FileBuffer file;
    const int32_t status = fileReadWhole(handle, &file, 1);
    if (status == FILEBUF_NOMEM) utilOutOfMemory();
    if (!file.data) return 0;
    free(imageFileBuffer);
    imageFileBuffer = file.data;
    imageFileBufferSize = file.length;
    return file.length;
}

int32_t imageLoadWholeFile(const char *name)
{
    const int32_t handle = vfsOpen(name, 0);
    if (handle < 0) return 0;
    const int32_t size = imageReadWholeFile(handle);
    vfsClose(handle);
    return size;
}

void imageFreeFileBuffer(void)
{
    free(imageFileBuffer);
    imageFileBuffer = nullptr;
    imageFileBufferSize = 0;
}

// --- recognition -------------------------------------------------------------------------------

namespace {

enum class Format { None, Png, Jpeg, Gif, Bmp, Pcx, Tga };

const uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

Format recognise(const uint8_t *b, int32_t size)
{
    if (size >= 8 && !memcmp(b, kPngSignature, 8)) return Format::Png;
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xD8) return Format::Jpeg;
    if (size >= 3 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return Format::Gif;
    if (size >= 2 && b[0] == 'B' && b[1] == 'M') return Format::Bmp;
    if (size >= 4 && b[0] == 0x0A && b[1] == 0x05 && b[2] == 0x01 && b[3] == 0x08) return Format::Pcx;
    if (imageIsTga(b, size)) return Format::Tga;
    return Format::None;
}

// Chunk walks run in 64 bits so that no claimed length can wrap the position back.
void pngDimensions(const uint8_t *b, int64_t size, int32_t *width, int32_t *height)
{
    for (int64_t at = 8; at < size - 16; at += 12 + int64_t(imageBe32(b + at))) {
        if (!memcmp(b + at + 4, "IHDR", 4)) {
            *width = int32_t(imageBe32(b + at + 8));
            *height = int32_t(imageBe32(b + at + 12));
            return;
        }
    }
}

void jpegDimensions(const uint8_t *b, int64_t size, int32_t *width, int32_t *height)
{
    int64_t at = 2;
    while (at < size - 8) {
        if (b[at] != 0xFF || b[at + 1] == 0xFF) {
            at++;
            continue;
        }
        const uint8_t marker = b[at + 1];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            *height = int32_t(imageBe16(b + at + 5));
            *width = int32_t(imageBe16(b + at + 7));
            return;
        }
        const int64_t length = imageBe16(b + at + 2);
        if (length < 2) return;   // a segment that cannot hold its own length field
        at += 2 + length;
    }
}

void bmpDimensions(const uint8_t *b, int32_t size, int32_t *width, int32_t *height)
{
    if (size < 26) return;
    // The header's own length tells the old 12-byte layout from the newer ones.
    if (imageLe32(b + 14) == 12) {
        if (imageLe16(b + 22) != 1) return;
        *width = int32_t(imageLe16(b + 18));
        *height = int32_t(imageLe16(b + 20));
        return;
    }
    if (size < 28 || imageLe16(b + 26) != 1) return;
    const int32_t h = int32_t(imageLe32(b + 22));
    if (h == INT32_MIN) return;
    *width = int32_t(imageLe32(b + 18));
    *height = h < 0 ? -h : h;
}

}  // namespace

bool imageIsTga(const uint8_t *b, int32_t size)
{
    if (size <= 18) return false;
    const uint8_t mapType = b[1], type = b[2], bits = b[16];
    if (mapType > 1) return false;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    return (b[17] & 0xC0) == 0;
}

void imageGetDimensions(const uint8_t *b, int32_t size, int32_t *width, int32_t *height)
{
    switch (recognise(b, size)) {
    case Format::Png: pngDimensions(b, size, width, height); break;
    case Format::Jpeg: jpegDimensions(b, size, width, height); break;
    case Format::Gif:
        if (size < 10) return;
        *width = int32_t(imageLe16(b + 6));
        *height = int32_t(imageLe16(b + 8));
        break;
    case Format::Bmp: bmpDimensions(b, size, width, height); break;
    case Format::Pcx:
        if (size < 12) return;
        *width = int32_t(imageLe16(b + 8)) - int32_t(imageLe16(b + 4)) + 1;
        *height = int32_t(imageLe16(b + 10)) - int32_t(imageLe16(b + 6)) + 1;
        break;
    case Format::Tga:
        *width = int32_t(imageLe16(b + 12));
        *height = int32_t(imageLe16(b + 14));
        break;
    case Format::None: break;
    }
}

void imageProbeDimensions(const uint8_t *buffer, int32_t size, int32_t *width, int32_t *height)
{
    *width = *height = 0;
    if (size > 15) imageGetDimensions(buffer, size, width, height);
}

int32_t imageDecode(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                    int32_t height)
{
    switch (recognise(buffer, size)) {
    case Format::Png: return imageDecodePng(buffer, size, destination, pitch, width, height);
    case Format::Jpeg: return imageDecodeJpeg(buffer, size, destination, pitch, width, height);
    case Format::Gif: return imageDecodeGif(buffer, size, destination, pitch, width, height);
    case Format::Bmp: return imageDecodeBmp(buffer, size, destination, pitch, width, height);
    case Format::Pcx: return imageDecodePcx(buffer, size, destination, pitch, width, height);
    case Format::Tga: return imageDecodeTga(buffer, size, destination, pitch, width, height);
    case Format::None: break;
    }
    return -1;
}

// --- decoding into a new array -------------------------------------------------------------------

void imageDecodeToBuffer(int32_t size, uint32_t **pixels, int32_t *width, int32_t *height)
{
    *pixels = nullptr;
    *width = *height = 0;
    if (size > 15) imageGetDimensions(imageFileBuffer, size, width, height);
    const int64_t w = *width, h = *height;
    // The size comes straight from the file's header: bounded before anything is allocated.
    if (w <= 0 || h <= 0) return;
    if (w > IMAGE_MAXSIDE || h > IMAGE_MAXSIDE) {
        logPrintf("Picture of %dx%d pixels is larger than the limit of %d pixels a side\n", *width, *height,
                  int32_t(IMAGE_MAXSIDE));
        return;
    }
    if (w * h > IMAGE_MAXPIXELS) {
        logPrintf("Picture of %dx%d pixels is larger than the limit of %d pixels\n", *width, *height,
                  int32_t(IMAGE_MAXPIXELS));
        return;
    }
    // Zero-filled: pixels a picture leaves out are transparent black.
    uint32_t *out = static_cast<uint32_t *>(calloc(size_t(w * h), 4));
    if (!out) {
        logPrintf("Out of memory for a picture of %dx%d pixels\n", *width, *height);
        return;
    }
    if (imageDecode(imageFileBuffer, size, out, int32_t(w * 4), int32_t(w), int32_t(h)) < 0) {
        free(out);
        return;
    }
    *pixels = out;
}

void imageLoadFile(const char *name, uint32_t **pixels, int32_t *width, int32_t *height)
{
    imageDecodeToBuffer(imageLoadWholeFile(name), pixels, width, height);
}
