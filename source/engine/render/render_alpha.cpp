// render_alpha.cpp: an item's alpha turned into translucency bits and a blend-table
// number. The alpha tables cover the lower half of the range; the upper half reuses them
// with the blend's operands reversed.
#include <cmath>

#include "render_alpha.h"

#include "palette.h"

int32_t classicAlphaToBlend(uint32_t *flags, uint8_t *blend, uint32_t translucentBit, float alpha, uint32_t reverseBit)
{
    int32_t const n = numAlphaTables;
    int32_t const range = 2 * n + (n & 1);
    float const product = alpha * float(range);
    // Ties to even; a value outside the range (or not a number) counts as its end.
    float const rounded = std::nearbyint(product);
    int32_t const v = !(rounded > 0.0f) ? 0 : rounded >= float(range) ? range : int32_t(rounded);
    if (v <= n) {
        if (v > 0) {
            *flags = (*flags | translucentBit) & ~reverseBit;
            *blend = uint8_t(v);
        }
        return 0;
    }
    int32_t const idx = range - v;
    if (idx > 0) {
        *flags |= translucentBit | reverseBit;
        *blend = uint8_t(idx);
        return 0;
    }
    return int32_t(reverseBit);
}
