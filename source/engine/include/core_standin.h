// core_standin.h: STAND-IN for the division and CRC-32 helpers until they land.
#pragma once
#include <cstddef>
#include <cstdint>
#include <zlib.h>

inline void     tableDivideInit(void) {}
// Division by zero returns n unchanged, and division by -1 negates through unsigned arithmetic, so
// the most negative value wraps to itself rather than overflowing; the 64-bit form follows the
// same rules.
inline int32_t  tableDivide32(int32_t n, int32_t d) { return d == 0 ? n : (d == -1 ? int32_t(0u - uint32_t(n)) : n / d); }
inline int64_t  tableDivide64(int64_t n, int64_t d) { return d == 0 ? n : (d == -1 ? int64_t(0ull - uint64_t(n)) : n / d); }
inline void     crc32Init(void) {}
inline uint32_t crc32Update(const void *data, size_t length, uint32_t crc)
{
    return uint32_t(crc32(crc, static_cast<const Bytef *>(data), uInt(length)));
}
