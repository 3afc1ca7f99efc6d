// render_floorsprite_loop.cpp: the inner loops of flat sprites. Written like the loops of
// render_loops.cpp: one body templated over the shape that turns (u, v) into a texel offset
// and over the colour mode.
// - The floor-sprite span: fixed instances carry the power-of-two shifts in the type and
//   come from a constexpr table; the Any shape reads them at entry (and serves every shape
//   when classicGeneralLoopsWanted says so). Both write what classicDrawMaskedSpan and
//   classicDrawBlendedSpan write (render_floorsprite_test compares all three).
// - The sloped-sprite column for textures of any size: power-of-two tiles take the fixed
//   shapes of classicDrawSlopeColumnFloat; this Any shape multiplies instead of shifting
//   (the test compares the two on power-of-two tiles).
#include <array>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render_floorsprite.h"
#include "render_slope_quotient.h"
#include "render_state.h"

namespace {

template <int kWidth, int kHeight> struct FloorSpanShift {
    uint32_t texel(uint32_t u, uint32_t v) const { return ((u >> (32 - kWidth)) << kHeight) + (v >> (32 - kHeight)); }
};
struct FloorSpanShiftAny {
    int32_t ws, hs;
    uint32_t texel(uint32_t u, uint32_t v) const { return ((u >> (32 - ws)) << hs) + (v >> (32 - hs)); }
};

struct SpanArgs {
    const uint8_t *tex, *shade, *blendTable;
    int32_t reverse;
    uint32_t u, v, du, dv;
    int32_t n;   // pixels
    uint8_t *dest;
};

template <bool kBlend> inline void floorPut(const SpanArgs &a, uint8_t *dest, uint8_t texel)
{
    if (texel == 255) return;
    uint8_t const s = a.shade[texel];
    if constexpr (kBlend)
        *dest = a.blendTable[a.reverse ? (uint32_t(s) << 8) | *dest : (uint32_t(*dest) << 8) | s];
    else
        *dest = s;
}

template <class Shape, bool kBlend> void floorSpan(Shape shape, SpanArgs a)
{
    uint8_t *dest = a.dest;
    uint32_t u = a.u, v = a.v;
    int32_t n = a.n;
    // Four texels fetched ahead of their stores: the fetches do not wait on the stores.
    for (; n >= 4; n -= 4, dest += 4) {
        uint8_t const t0 = a.tex[shape.texel(u, v)];
        uint8_t const t1 = a.tex[shape.texel(u + a.du, v + a.dv)];
        uint8_t const t2 = a.tex[shape.texel(u + 2 * a.du, v + 2 * a.dv)];
        uint8_t const t3 = a.tex[shape.texel(u + 3 * a.du, v + 3 * a.dv)];
        u += 4 * a.du, v += 4 * a.dv;
        floorPut<kBlend>(a, dest, t0);
        floorPut<kBlend>(a, dest + 1, t1);
        floorPut<kBlend>(a, dest + 2, t2);
        floorPut<kBlend>(a, dest + 3, t3);
    }
    for (; n > 0; --n, ++dest) {
        floorPut<kBlend>(a, dest, a.tex[shape.texel(u, v)]);
        u += a.du, v += a.dv;
    }
}

constexpr int32_t kSpanLog2Min = 3, kSpanLog2Max = 10, kSpanSizes = kSpanLog2Max - kSpanLog2Min + 1;
using SpanFn = void (*)(SpanArgs);

template <int kWidth, int kHeight, bool kBlend> void floorSpanFixed(SpanArgs a)
{
    floorSpan<FloorSpanShift<kWidth, kHeight>, kBlend>({}, a);
}
template <bool kBlend, int... kIndex>
constexpr std::array<SpanFn, kSpanSizes * kSpanSizes> floorSpanTable(std::integer_sequence<int, kIndex...>)
{
    return {floorSpanFixed<kSpanLog2Min + kIndex / kSpanSizes, kSpanLog2Min + kIndex % kSpanSizes, kBlend>...};
}

template <bool kBlend> void floorSpanPick(SpanArgs a)
{
    static constexpr auto table = floorSpanTable<kBlend>(std::make_integer_sequence<int, kSpanSizes * kSpanSizes>{});
    uint32_t const w = uint32_t(loopWidthShift - kSpanLog2Min), h = uint32_t(loopHeightShift - kSpanLog2Min);
    if (w < uint32_t(kSpanSizes) && h < uint32_t(kSpanSizes) && !classicGeneralLoopsWanted())
        table[w * kSpanSizes + h](a);
    else
        floorSpan<FloorSpanShiftAny, kBlend>({loopWidthShift, loopHeightShift}, a);
}

struct SpriteSlopeSizeAny {
    uint32_t w, h;
    uint32_t texel16(uint32_t u, uint32_t v) const { return ((u * w) >> 16) * h + ((v * h) >> 16); }
};

template <bool kBlend>
inline void spritePut(uint8_t *dest, const uint8_t *shade, uint8_t texel, const uint8_t *blendTable, int32_t reverse)
{
    if (texel == 255) return;
    uint8_t const s = shade[texel];
    if constexpr (kBlend)
        *dest = blendTable[reverse ? (uint32_t(s) << 8) | *dest : (uint32_t(*dest) << 8) | s];
    else
        *dest = s;
}

// Every pixel takes its own quotient through the helpers classicDrawSlopeColumnFloat uses,
// so power-of-two tiles come out the same byte for byte whichever column draws them.
template <class Shape, bool kBlend>
void spriteSlopeColumn(Shape shape, uint8_t *dest, const uint8_t *const *shades, int32_t count, SlopeColumnFloat c,
                       const uint8_t *tex, intptr_t destStep, const uint8_t *blendTable, int32_t reverse)
{
    int32_t k = 0;
#if defined(__SSE2__)
    SlopeQuotient4 const q(c);
    for (; k + 4 <= count; k += 4) {
        __m128i u, v;
        q.at(k, &u, &v);
        // SSE2 has no 32-bit lane product: the any-size texel is taken per lane.
        alignas(16) uint32_t us[4], vs[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(us), u);
        _mm_store_si128(reinterpret_cast<__m128i *>(vs), v);
        for (int32_t i = 0; i < 4; ++i) {
            spritePut<kBlend>(dest, *shades, tex[shape.texel16(us[i] & 65535u, vs[i] & 65535u)], blendTable, reverse);
            --shades;
            dest += destStep;
        }
    }
#endif
    for (; k < count; ++k) {
        uint32_t u, v;
        slopeQuotient(c, k, &u, &v);
        spritePut<kBlend>(dest, *shades, tex[shape.texel16(u & 65535u, v & 65535u)], blendTable, reverse);
        --shades;
        dest += destStep;
    }
}

}  // namespace

void classicDrawSpriteSlopeColumn(int32_t mode, uint8_t *dest, const uint8_t *const *shades, int32_t count,
                                  const SlopeColumnFloat &col, int32_t width, int32_t height)
{
    if (count <= 0 || width <= 0 || height <= 0) return;
    SpriteSlopeSizeAny const shape{uint32_t(width), uint32_t(height)};
    if (mode == 0x80)
        spriteSlopeColumn<SpriteSlopeSizeAny, false>(shape, dest, shades, count, col, loopTexture, slopeDestStep,
                                                      nullptr, 0);
    else if (drawBlendTable)
        spriteSlopeColumn<SpriteSlopeSizeAny, true>(shape, dest, shades, count, col, loopTexture, slopeDestStep,
                                                     drawBlendTable, drawBlendReverse);
}

void classicDrawFloorSpriteSpan(int32_t blended, const uint8_t *texture, uint32_t u, int32_t countHigh, uint32_t v,
                                uint8_t *dest)
{
    loopTexture = texture;
    loopShadeTable = reinterpret_cast<const uint8_t *>(spanShadeTable);
    if (countHigh < 0) return;
    SpanArgs const a{texture, loopShadeTable, drawBlendTable, drawBlendReverse, u, v, uint32_t(spanStepU),
                     uint32_t(spanStepV), (countHigh >> 16) + 1, dest};
    if (!blended)
        floorSpanPick<false>(a);
    else if (drawBlendTable)
        floorSpanPick<true>(a);
}
