// buffer.cpp: small copy and fill loops of the renderer and the engine start-up.
#include "buffer.h"

void bufCopyBytes(const void *source, void *destination, int32_t count)
{
    const uint8_t *s = static_cast<const uint8_t *>(source);
    uint8_t       *d = static_cast<uint8_t *>(destination);
    // With destination at source + 1 and count 4, each write lands where the next read comes from,
    // so source[0] fills all four bytes.
    for (int32_t i = 0; i < count; i++) d[i] = s[i];
}

void bufCopyReverse(const void *source, void *destination, int32_t count)
{
    const uint8_t *s = static_cast<const uint8_t *>(source);
    uint8_t       *d = static_cast<uint8_t *>(destination);
    // The source points at the last byte of the range: count 3 writes source[0], source[-1],
    // source[-2] in that order.
    for (int32_t i = 0; i < count; i++) d[i] = *(s - i);
}

void bufFillBytesRotating(void *destination, int32_t count, uint32_t value)
{
    uint8_t *d = static_cast<uint8_t *>(destination);
    // For value 0x11223344 the bytes run 44 33 22 11 44 33 and so on.
    for (int32_t i = 0; i < count; i++) d[i] = uint8_t(value >> ((i & 3) * 8));
}

void bufCopyInts(const int32_t *source, int32_t *destination, int32_t count)
{
    for (int32_t i = 0; i < count; i++) destination[i] = source[i];
}

void bufFillInts(int32_t *destination, int32_t count, int32_t value)
{
    for (int32_t i = 0; i < count; i++) destination[i] = value;
}

void bufSwapInts(int32_t *first, int32_t *second, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        // The old first[i] is held here before second[i] overwrites it.
        int32_t const t = first[i];
        first[i] = second[i];
        second[i] = t;
    }
}

// The position is 16.16 and wraps like the 32-bit registers it was made for.
int16_t *bufInterpolate16Short(int16_t *destination, int32_t count, int32_t start, int32_t step)
{
    if (count <= 0) return nullptr;
    // Unsigned, so adding step wraps instead of overflowing; the signed shift floors, e.g. start
    // 0x18000 with step 0x8000 gives 1, 2, 2, 3.
    uint32_t pos = uint32_t(start);
    for (int32_t i = 0; i < count; i++, pos += uint32_t(step)) destination[i] = int16_t(int32_t(pos) >> 16);
    return destination + count;
}

int32_t *bufInterpolate16(int32_t *destination, int32_t count, int32_t start, int32_t step)
{
    if (count <= 0) return nullptr;
    uint32_t pos = uint32_t(start);
    // The same wrap and flooring: start -0x8000 (-0.5) gives -1, not 0.
    for (int32_t i = 0; i < count; i++, pos += uint32_t(step)) destination[i] = int32_t(pos) >> 16;
    return destination + count;
}
