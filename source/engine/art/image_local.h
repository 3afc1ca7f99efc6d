// image_local.h: what the picture decoders share: the decoder palette, little- and big-endian
// field readers, and the destination's rows.
#pragma once
#include <cstdint>

extern uint32_t imagePalette[256];   // 0xAARRGGBB, shared by the formats that use one

inline uint32_t imageLe16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t imageLe32(const uint8_t *p) { return imageLe16(p) | imageLe16(p + 2) << 16; }
inline uint32_t imageBe16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t imageBe32(const uint8_t *p) { return imageBe16(p) << 16 | imageBe16(p + 2); }

inline uint32_t *imageRow(uint32_t *destination, int32_t pitch, int32_t y)
{
    return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(destination) + int64_t(pitch) * y);
}

// A 5-5-5 pixel (BMP and TGA) widened by moving each channel to the top of its byte.
inline uint32_t imageFrom555(uint32_t v)
{
    return 0xFF000000u | (v & 0x7C00) << 9 | (v & 0x03E0) << 6 | (v & 0x001F) << 3;
}

// Whether the decoders read a picture of this kind: a BMP's compression and bits a pixel; a
// PNG's depth, colour type and methods (from the 13 bytes of its header chunk); a PCX's
// planes. 1 when they do; 0 when they do not, with the reason (words for the tile import's
// report, after the file's name) in why when it is not null. The BMP and PNG decoders refuse
// by the same rule; the PCX decoder passes other planes over without a word, writing nothing.
int32_t imageBmpKindIsRead(const uint8_t *b, int32_t size, char *why, int32_t whySize);
int32_t imagePngKindIsRead(const uint8_t *ihdr, char *why, int32_t whySize);
int32_t imagePcxKindIsRead(const uint8_t *b, int32_t size, char *why, int32_t whySize);
