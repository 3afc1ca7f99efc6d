// buffer.h: small copy and fill loops of the renderer and the engine start-up.
// Counts are element counts; a count of 0 (or less) does nothing.
#pragma once
#include <cstdint>

// Byte by byte from first to last: a destination overlapping above the source
// repeats the leading bytes, which callers use to replicate a pattern.
void bufCopyBytes(const void *source, void *destination, int32_t count);
// destination[i] = source[-i]: reads backward from the source byte, writes forward.
void bufCopyReverse(const void *source, void *destination, int32_t count);
// Byte i = byte (i mod 4) of value, least significant first.
void bufFillBytesRotating(void *destination, int32_t count, uint32_t value);

void bufCopyInts(const int32_t *source, int32_t *destination, int32_t count);
void bufFillInts(int32_t *destination, int32_t count, int32_t value);
void bufSwapInts(int32_t *first, int32_t *second, int32_t count);

// Element i = (start + i * step) >> 16 (16.16 ramps); both return the end of the
// written range, or null when nothing was written.
int16_t *bufInterpolate16Short(int16_t *destination, int32_t count, int32_t start, int32_t step);
int32_t *bufInterpolate16(int32_t *destination, int32_t count, int32_t start, int32_t step);
