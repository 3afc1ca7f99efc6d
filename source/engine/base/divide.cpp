// divide.cpp: the reciprocal tables and the divider generators behind tableDivide32/64.
#include "divide.h"

#include <libdivide.h>

DivEntry32 divTable32[DIVTABLESIZE];
DivEntry64 divTable64[DIVTABLESIZE];

// libdivide refuses a zero divisor; ours stands for "return the dividend".
DivEntry32 divideGenerate32(int32_t d)
{
    if (d == 0) return {};
    libdivide::libdivide_s32_t const g = libdivide::libdivide_s32_gen(d);
    return {g.magic, g.more};
}

// The 64-bit generator finds its magic through libdivide's 128-by-64-bit division.
DivEntry64 divideGenerate64(int64_t d)
{
    if (d == 0) return {};
    libdivide::libdivide_s64_t const g = libdivide::libdivide_s64_gen(d);
    return {g.magic, g.more};
}

DivEntryU32 divideGenerateU32(uint32_t d)
{
    if (d == 0) return {};
    libdivide::libdivide_u32_t const g = libdivide::libdivide_u32_gen(d);
    return {g.magic, g.more};
}

DivEntryU64 divideGenerateU64(uint64_t d)
{
    if (d == 0) return {};
    libdivide::libdivide_u64_t const g = libdivide::libdivide_u64_gen(d);
    return {g.magic, g.more};
}

void tableDivideInit(void)
{
    divTable32[0] = {};
    divTable64[0] = {};
    for (int32_t d = 1; d < DIVTABLESIZE; d++) {
        divTable32[d] = divideGenerate32(d);
        divTable64[d] = divideGenerate64(d);
    }
}
