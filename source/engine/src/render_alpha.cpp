// render_alpha.cpp: alpha to blend-table selection. The tables cover 0..1 twice: the lower
// half directly, the upper half with the operands swapped, so alphas near 0 and near 1
// share the small table numbers.
#include "render_alpha.h"

#include <cmath>

#include "palette.h"

int32_t classicAlphaToBlend(int32_t &flags, uint8_t &blend, int32_t translucentBit, float alpha, int32_t reverseBit)
{
    int32_t const n = numAlphaTables;
    int32_t const range = 2 * n + (n & 1);
    // Single precision, nearest with ties to even (the default rounding mode).
    float const product = alpha * float(range);
    if (!(product > -2147483520.0f && product < 2147483520.0f)) return product > 0 ? reverseBit : 0;
    int32_t const v = int32_t(std::nearbyint(product));
    if (v <= n) {
        if (v > 0) {
            flags = (flags | translucentBit) & ~reverseBit;
            blend = uint8_t(v);
        }
        return 0;
    }
    int32_t const idx = range - v;
    if (idx > 0) {
        flags |= translucentBit | reverseBit;
        blend = uint8_t(idx);
        return 0;
    }
    return reverseBit;
}
