// render_loops_flat.cpp: the any-size flat rows of polygons and floor sprites. u and v are
// fractions of the texture (2^32 = once across), so one multiply per axis finds the texel
// of a texture of any size. One body templated over the colour mode, as in render_loops.
#include "palette.h"
#include "render_loops.h"
#include "render_polygon.h"
#include "render_state.h"
#include "render_texture.h"

namespace {

template <bool kBlend>
void flatRow(const uint8_t *texture, uint32_t u, int32_t countHigh, uint32_t v, uint8_t *dest)
{
    uint64_t const W = uint32_t(flatTileWidth), H = uint32_t(flatTileHeight);
    const uint8_t *const shade = reinterpret_cast<const uint8_t *>(spanShadeTable);
    const uint8_t *const table = kBlend ? blendtable[curBlendTable] : nullptr;
    bool const reverse = (drawStat & 0x200) != 0;
    uint32_t const du = uint32_t(spanStepU), dv = uint32_t(spanStepV);
    for (int32_t n = countHigh >> 16; n >= 0; --n) {
        uint32_t const column = uint32_t(((u >> 1) * W) >> 31), row = uint32_t(((v >> 1) * H) >> 31);
        uint8_t const texel = texture[column * H + row];
        if (texel != 255) {
            uint8_t const s = shade[texel];
            if constexpr (kBlend)
                *dest = table[reverse ? (uint32_t(s) << 8) | *dest : (uint32_t(*dest) << 8) | s];
            else
                *dest = s;
        }
        ++dest;
        u += du, v += dv;
    }
}

}  // namespace

void classicDrawMaskedFlatRow(const uint8_t *texture, uint32_t u, int32_t countHigh, uint32_t v, uint8_t *dest)
{
    flatRow<false>(texture, u, countHigh, v, dest);
}

void classicDrawTranslucentFlatRow(const uint8_t *texture, uint32_t u, int32_t countHigh, uint32_t v, uint8_t *dest)
{
    if (!blendtable[curBlendTable]) return;   // no blend table loaded
    flatRow<true>(texture, u, countHigh, v, dest);
}
