// divide.h: truncating division by changing divisors through precomputed reciprocals.
// Divisors 0..16383 come from two tables built at start-up; any other divisor goes
// through a one-entry cache that every module including this header has for itself.
#pragma once
#include <cstdint>

// A divider: magic multiplier and the shift-and-flags byte (shift in the low bits,
// 0x40 add marker, 0x80 negative divisor). Magic 0 is a power of two: a rounded shift,
// so the all-zero divider gives the dividend itself.
struct DivEntry32  { int32_t  magic; uint8_t more; };
struct DivEntry64  { int64_t  magic; uint8_t more; };
struct DivEntryU32 { uint32_t magic; uint8_t more; };
struct DivEntryU64 { uint64_t magic; uint8_t more; };

enum : int32_t { DIVTABLESIZE = 16384 };
enum : uint8_t { DIV_SHIFT32 = 0x1F, DIV_SHIFT64 = 0x3F, DIV_ADD = 0x40, DIV_NEGATIVE = 0x80 };

extern DivEntry32 divTable32[DIVTABLESIZE];   // entry 0 stays zero
extern DivEntry64 divTable64[DIVTABLESIZE];

// Fills both tables for divisors 1..16383, in increasing order.
void tableDivideInit(void);

// The generators behind the tables and the caches. A divisor of 0 gives the zero
// divider, so dividing by 0 returns the dividend.
DivEntry32  divideGenerate32(int32_t d);
DivEntry64  divideGenerate64(int64_t d);
DivEntryU32 divideGenerateU32(uint32_t d);
DivEntryU64 divideGenerateU64(uint64_t d);

static inline int32_t divideApply32(int32_t n, const DivEntry32 &e)
{
    uint32_t const shift = e.more & DIV_SHIFT32;
    if (e.magic == 0) {
        uint32_t const bias = n < 0 ? (uint32_t(1) << shift) - 1 : 0;
        int32_t q = int32_t(uint32_t(n) + bias) >> shift;
        return (e.more & DIV_NEGATIVE) ? int32_t(0u - uint32_t(q)) : q;
    }
    uint32_t uq = uint32_t((int64_t(e.magic) * int64_t(n)) >> 32);
    if (e.more & DIV_ADD) uq += (e.more & DIV_NEGATIVE) ? 0u - uint32_t(n) : uint32_t(n);
    int32_t q = int32_t(uq) >> shift;
    return q + (q < 0);
}

static inline int64_t divideApply64(int64_t n, const DivEntry64 &e)
{
    uint32_t const shift = e.more & DIV_SHIFT64;
    if (e.magic == 0) {
        uint64_t const bias = n < 0 ? (uint64_t(1) << shift) - 1 : 0;
        int64_t q = int64_t(uint64_t(n) + bias) >> shift;
        return (e.more & DIV_NEGATIVE) ? int64_t(0u - uint64_t(q)) : q;
    }
    uint64_t uq = uint64_t((__int128(e.magic) * __int128(n)) >> 64);
    if (e.more & DIV_ADD) uq += (e.more & DIV_NEGATIVE) ? 0u - uint64_t(n) : uint64_t(n);
    int64_t q = int64_t(uq) >> shift;
    return q + (q < 0);
}

static inline uint32_t divideApplyU32(uint32_t n, const DivEntryU32 &e)
{
    if (e.magic == 0) return n >> e.more;
    uint32_t const q = uint32_t((uint64_t(e.magic) * n) >> 32);
    if (e.more & DIV_ADD) return (((n - q) >> 1) + q) >> (e.more & DIV_SHIFT32);
    return q >> e.more;
}

static inline uint64_t divideApplyU64(uint64_t n, const DivEntryU64 &e)
{
    if (e.magic == 0) return n >> e.more;
    uint64_t const q = uint64_t((unsigned __int128)e.magic * n >> 64);
    if (e.more & DIV_ADD) return (((n - q) >> 1) + q) >> (e.more & DIV_SHIFT64);
    return q >> e.more;
}

// This module's own caches: divisions elsewhere never evict them. They start at
// divisor 0 with the zero divider, which is exactly what 0 must give.
static struct { int32_t  divisor; DivEntry32  divider; } divCache32;
static struct { int64_t  divisor; DivEntry64  divider; } divCache64;
static struct { uint32_t divisor; DivEntryU32 divider; } divCacheU32;
static struct { uint64_t divisor; DivEntryU64 divider; } divCacheU64;

// n / d truncated toward zero; d = 0 gives n.
static inline int32_t tableDivide32(int32_t n, int32_t d)
{
    if (uint32_t(d) < uint32_t(DIVTABLESIZE)) return divideApply32(n, divTable32[d]);
    if (d != divCache32.divisor) {
        divCache32.divider = divideGenerate32(d);
        divCache32.divisor = d;
    }
    return divideApply32(n, divCache32.divider);
}

static inline int64_t tableDivide64(int64_t n, int64_t d)
{
    if (uint64_t(d) < uint64_t(DIVTABLESIZE)) return divideApply64(n, divTable64[d]);
    if (d != divCache64.divisor) {
        divCache64.divider = divideGenerate64(d);
        divCache64.divisor = d;
    }
    return divideApply64(n, divCache64.divider);
}

// Unsigned forms, through the cache only.
static inline uint32_t cachedDivideU32(uint32_t n, uint32_t d)
{
    if (d != divCacheU32.divisor) {
        divCacheU32.divider = divideGenerateU32(d);
        divCacheU32.divisor = d;
    }
    return divideApplyU32(n, divCacheU32.divider);
}

static inline uint64_t cachedDivideU64(uint64_t n, uint64_t d)
{
    if (d != divCacheU64.divisor) {
        divCacheU64.divider = divideGenerateU64(d);
        divCacheU64.divisor = d;
    }
    return divideApplyU64(n, divCacheU64.divider);
}
