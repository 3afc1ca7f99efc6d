// image.cpp: the whole-file buffer of the picture decoders, format recognition, picture sizes,
// and the decode into a new pixel array that the tile import uses.
#include "image.h"

#include <algorithm>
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

// --- what the data can hold --------------------------------------------------------------------

// Whether the data can hold the pixels its header claims, by the most any of its bytes can
// yield: a run-length packet, a deflated byte (at most 1032 bytes), a Huffman-coded block (at
// least a bit). A header that claims a large picture over a few bytes is refused here, before
// the picture is allocated or decoded; a file that passes may still end early, which the
// decoder reports. True where the format's fields are not there to judge (the decoder refuses).
namespace {

bool pngDataCanHold(const uint8_t *b, int64_t size, int64_t w, int64_t h)
{
    int64_t idat = 0, bitsPerPixel = 0;
    for (int64_t at = 8; at + 8 <= size; at += 12 + int64_t(imageBe32(b + at))) {
        const int64_t length = imageBe32(b + at), held = std::min(length, size - (at + 8));
        if (!memcmp(b + at + 4, "IHDR", 4) && held >= 13 && !bitsPerPixel) {
            static const int32_t kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
            const int32_t type = b[at + 17];
            bitsPerPixel = int64_t(b[at + 16]) * (type < 7 ? kSamples[type] : 0);
        } else if (!memcmp(b + at + 4, "IDAT", 4)) {
            idat += held;
        }
    }
    // Every row of every pass holds its pixels' bytes (filter bytes are not counted).
    return !bitsPerPixel || (idat + 1) * 1032 >= w * h * bitsPerPixel / 8;
}

bool bmpDataCanHold(const uint8_t *b, int64_t size, int64_t w, int64_t h)
{
    if (size < 30) return true;
    const int64_t dataOffset = imageLe32(b + 10);
    const int64_t bits = imageLe32(b + 14) == 12 ? imageLe16(b + 24) : imageLe16(b + 28);
    const int64_t stride = (w * bits + 31) / 32 * 4, last = (w * bits + 7) / 8;
    return dataOffset + (h - 1) * stride + last <= size;
}

bool tgaDataCanHold(const uint8_t *b, int64_t size, int64_t w, int64_t h)
{
    int64_t at = 18 + int64_t(b[0]);
    if (b[1] == 1) at += int64_t(imageLe16(b + 5)) * ((b[7] + 7) / 8);
    const int64_t pixelBytes = b[16] / 8, held = size - at;
    if (b[2] >= 9) return held >= (w * h + 127) / 128 * (1 + pixelBytes);   // every packet a longest run
    return held >= w * h * pixelBytes;
}

bool pcxDataCanHold(const uint8_t *b, int64_t size, int64_t h)
{
    if (size < 128) return true;
    const int64_t end = b[65] == 1 ? size - 768 : size;
    const int64_t line = int64_t(b[65]) * imageLe16(b + 66);
    return (end - 128) * 63 >= h * line * 2 - 63;   // every two bytes a run of 63
}

bool jpegDataCanHold(int64_t size, int64_t w, int64_t h)
{
    // The component of the finest sampling has a block per 8 x 8 pixels, each coded in a bit
    // at the least.
    return size * 8 >= ((w + 7) / 8) * ((h + 7) / 8);
}

bool dataCanHold(const uint8_t *b, int32_t size, int64_t w, int64_t h)
{
    switch (recognise(b, size)) {
    case Format::Png: return pngDataCanHold(b, size, w, h);
    case Format::Jpeg: return jpegDataCanHold(size, w, h);
    case Format::Bmp: return bmpDataCanHold(b, size, w, h);
    case Format::Pcx: return pcxDataCanHold(b, size, h);
    case Format::Tga: return tgaDataCanHold(b, size, w, h);
    case Format::Gif:   // the screen may be far larger than the image it holds
    case Format::None: break;
    }
    return true;
}

// Whether the decoders read the picture's kind; the reason in why when they do not. Judged
// before its size is: a kind that is not read says nothing of how long its data should be.
int32_t kindIsRead(const uint8_t *b, int32_t size, char *why, int32_t whySize)
{
    switch (recognise(b, size)) {
    case Format::Bmp: return imageBmpKindIsRead(b, size, why, whySize);
    case Format::Png:
        for (int64_t at = 8; at + 8 + 13 <= size; at += 12 + int64_t(imageBe32(b + at)))
            if (!memcmp(b + at + 4, "IHDR", 4))
                return imageBe32(b + at) < 13 ? 1 : imagePngKindIsRead(b + at + 8, why, whySize);
        return 1;
    // Other planes than one or three decode to nothing: a tile of them would be blank.
    case Format::Pcx: return imagePcxKindIsRead(b, size, why, whySize);
    // A JPEG is measured from its baseline, extended or progressive frame only, each of which
    // is read; a TGA is recognised only in kinds that are read; a GIF's size is not bounded
    // by its data.
    default: return 1;
    }
}

const char *refusal;
const char  kCut[] = "is a picture whose data ends before its pixels";
char        kindRefusal[128];

}  // namespace

const char *imageRefusal(void) { return refusal; }

// --- decoding into a new array -------------------------------------------------------------------

void imageDecodeToBuffer(int32_t size, uint32_t **pixels, int32_t *width, int32_t *height)
{
    *pixels = nullptr;
    *width = *height = 0;
    refusal = nullptr;
    if (size > 15) imageGetDimensions(imageFileBuffer, size, width, height);
    const int64_t w = *width, h = *height;
    // The size comes straight from the file's header: bounded before anything is allocated.
    if (w <= 0 || h <= 0) return;
    if (!kindIsRead(imageFileBuffer, size, kindRefusal, int32_t(sizeof kindRefusal))) {
        refusal = kindRefusal;
        return;
    }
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
    if (!dataCanHold(imageFileBuffer, size, w, h)) {
        refusal = kCut;
        return;
    }
    // Zero-filled: pixels a picture leaves out are transparent black.
    uint32_t *out = static_cast<uint32_t *>(calloc(size_t(w * h), 4));
    if (!out) {
        logPrintf("Out of memory for a picture of %dx%d pixels\n", *width, *height);
        return;
    }
    const int32_t result = imageDecode(imageFileBuffer, size, out, int32_t(w * 4), int32_t(w), int32_t(h));
    if (result < 0) {
        if (result == IMAGE_CUT) refusal = kCut;
        free(out);
        return;
    }
    *pixels = out;
}

void imageLoadFile(const char *name, uint32_t **pixels, int32_t *width, int32_t *height)
{
    imageDecodeToBuffer(imageLoadWholeFile(name), pixels, width, height);
}
