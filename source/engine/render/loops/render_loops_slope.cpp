// render_loops_slope.cpp: the loops of sloped planes: the fixed-point slope run (a table
// reciprocal of the depth per pixel) in its opaque, masked and blended forms, and the
// floating-point sloped column (an exact quotient per pixel).
// Written like the loops of render_loops.cpp: one body per loop, templated over a shape
// that turns (u, v) into a texel offset and over the colour mode; fixed shapes carry the
// shift counts in the type, the Any shape reads them at entry. The public functions pick
// the fixed instance from a constexpr table and fall back to Any (or use Any for every
// shape when classicGeneralLoopsWanted says so); render_slope_loops_test compares them.
#include <array>
#include <cmath>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine.h"
#include "render_loops.h"
#include "render_slope_quotient.h"
#include "render_state.h"

namespace {

// texel16 takes coordinates of 16 bits (the floating-point column), texel16x4 the same
// for four pixels at once: (u & 65535) >> (16 - w) as (u << 16) >> (32 - w).
template <int kWidth, int kHeight> struct SlopeShift {
    uint32_t texel(uint32_t u, uint32_t v) const { return ((u >> (32 - kWidth)) << kHeight) + (v >> (32 - kHeight)); }
    uint32_t texel16(uint32_t u, uint32_t v) const { return ((u >> (16 - kWidth)) << kHeight) + (v >> (16 - kHeight)); }
#if defined(__SSE2__)
    __m128i texel16x4(__m128i u, __m128i v) const
    {
        __m128i const column = _mm_slli_epi32(_mm_srli_epi32(_mm_slli_epi32(u, 16), 32 - kWidth), kHeight);
        return _mm_add_epi32(column, _mm_srli_epi32(_mm_slli_epi32(v, 16), 32 - kHeight));
    }
#endif
};
struct SlopeShiftAny {
    int32_t ws, hs;
    uint32_t texel(uint32_t u, uint32_t v) const { return ((u >> (32 - ws)) << hs) + (v >> (32 - hs)); }
    uint32_t texel16(uint32_t u, uint32_t v) const { return ((u >> (16 - ws)) << hs) + (v >> (16 - hs)); }
#if defined(__SSE2__)
    __m128i texel16x4(__m128i u, __m128i v) const
    {
        __m128i const column = _mm_sll_epi32(_mm_srl_epi32(_mm_slli_epi32(u, 16), _mm_cvtsi32_si128(32 - ws)),
                                             _mm_cvtsi32_si128(hs));
        return _mm_add_epi32(column, _mm_srl_epi32(_mm_slli_epi32(v, 16), _mm_cvtsi32_si128(32 - hs)));
    }
#endif
};

enum : int { kOpaque = 0, kMasked = 1, kBlended = 2 };

struct Colour {
    const uint8_t *blendTable;
    int32_t reverse;
};

template <int kMode> inline void put(uint8_t *dest, const uint8_t *shade, uint8_t texel, const Colour &c)
{
    if constexpr (kMode == kOpaque) {
        *dest = shade[texel];
    } else if constexpr (kMode == kMasked) {
        if (texel != 255) *dest = shade[texel];
    } else {
        if (texel == 255) return;
        uint8_t const s = shade[texel], d = *dest;
        *dest = c.blendTable[c.reverse ? (uint32_t(s) << 8) | d : (uint32_t(d) << 8) | s];
    }
}

struct RunArgs {
    uint8_t *dest;
    const uint8_t *const *shades;
    int32_t count;
    uint32_t z, dz;   // depth and its step, wrapping; kept inside the table by the caller
    uint32_t su, sv, ub, vb;
    const uint8_t *tex;
    intptr_t destStep;
    Colour colour;
};

template <class Shape, int kMode> void slopeRun(Shape shape, RunArgs a)
{
    uint8_t *dest = a.dest;
    const uint8_t *const *shades = a.shades;
    uint32_t z = a.z;
    for (int32_t n = a.count; n > 0; --n) {
        uint32_t const r = uint32_t(reciprocalTableFloat[(int32_t(z) >> 6) + 16384]);
        z += a.dz;
        uint32_t const u = a.su * r + a.ub, v = a.sv * r + a.vb;
        put<kMode>(dest, *shades, a.tex[shape.texel(u, v)], a.colour);
        --shades;
        dest += a.destStep;
    }
}

// The texture position along a column is N / Z with Z linear in the row. Interpolating it
// linearly between exact divisions 16 rows apart bends away from the hyperbola by up to
// several texels towards the horizon on small views, so every pixel takes its own
// quotient: row k's depth is depth + k * depthStep (no accumulated rounding), its
// coordinates N times the reciprocal of that. Four pixels share one vector division where
// SSE2 is there; the scalar tail computes the same values.
template <class Shape, int kMode> void slopeColumnFloat(Shape shape, uint8_t *dest, const uint8_t *const *shades,
                                                        int32_t count, SlopeColumnFloat c, const uint8_t *tex,
                                                        intptr_t destStep, Colour colour)
{
    int32_t k = 0;
#if defined(__SSE2__)
    SlopeQuotient4 const q(c);
    for (; k + 4 <= count; k += 4) {
        __m128i u, v;
        q.at(k, &u, &v);
        alignas(16) uint32_t offsets[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(offsets), shape.texel16x4(u, v));
        for (int32_t i = 0; i < 4; ++i) {
            put<kMode>(dest, *shades, tex[offsets[i]], colour);
            --shades;
            dest += destStep;
        }
    }
#endif
    for (; k < count; ++k) {
        uint32_t u, v;
        slopeQuotient(c, k, &u, &v);
        put<kMode>(dest, *shades, tex[shape.texel16(u & 65535u, v & 65535u)], colour);
        --shades;
        dest += destStep;
    }
}

constexpr int32_t kLog2Min = 4, kLog2Max = 9, kSizes = kLog2Max - kLog2Min + 1;

using RunFn = void (*)(RunArgs);
using ColumnFn = void (*)(uint8_t *, const uint8_t *const *, int32_t, SlopeColumnFloat, const uint8_t *, intptr_t,
                          Colour);

template <int W, int H, int kMode> void runFixed(RunArgs a) { slopeRun<SlopeShift<W, H>, kMode>({}, a); }
template <int W, int H, int kMode>
void columnFixed(uint8_t *d, const uint8_t *const *s, int32_t n, SlopeColumnFloat c, const uint8_t *t, intptr_t st,
                 Colour col)
{
    slopeColumnFloat<SlopeShift<W, H>, kMode>({}, d, s, n, c, t, st, col);
}

template <int kMode, int... kIndex>
constexpr std::array<RunFn, kSizes * kSizes> runTable(std::integer_sequence<int, kIndex...>)
{
    return {runFixed<kLog2Min + kIndex / kSizes, kLog2Min + kIndex % kSizes, kMode>...};
}
template <int kMode, int... kIndex>
constexpr std::array<ColumnFn, kSizes * kSizes> columnTable(std::integer_sequence<int, kIndex...>)
{
    return {columnFixed<kLog2Min + kIndex / kSizes, kLog2Min + kIndex % kSizes, kMode>...};
}

// Index of the fixed instance for the current shifts, or -1 for the general one.
int32_t fixedIndex()
{
    uint32_t const w = uint32_t(loopWidthShift - kLog2Min), h = uint32_t(loopHeightShift - kLog2Min);
    if (w >= uint32_t(kSizes) || h >= uint32_t(kSizes) || classicGeneralLoopsWanted()) return -1;
    return int32_t(w * kSizes + h);
}

template <int kMode> void runSegment(RunArgs a)
{
    if (a.count <= 0) return;
    static constexpr auto table = runTable<kMode>(std::make_integer_sequence<int, kSizes * kSizes>{});
    int32_t const i = fixedIndex();
    if (i >= 0)
        table[i](a);
    else
        slopeRun<SlopeShiftAny, kMode>({loopWidthShift, loopHeightShift}, a);
}

// The reciprocal table covers depths whose index z >> 6 lies in -16384..16383. z is linear
// along a run, so the pixels inside that window form one stretch; those before and after
// it are drawn at the nearest depth of the window instead of reading outside the table.
template <int kMode> void slopeRunClamped(uint8_t *dest, const uint8_t *const *shades, int32_t count,
                                          uint32_t columnBase, uint32_t rowBase)
{
    if (count <= 0) return;
    int64_t const zMin = -16384 * 64, zMax = 16383 * 64 + 63;
    int64_t const z0 = int32_t(spanShadeTable), dz = int32_t(spanStepU) >> 3;
    int64_t const zEnd = z0 + dz * (count - 1);
    RunArgs a{dest, shades, count, uint32_t(z0), uint32_t(dz), uint32_t(slopeScaleU), uint32_t(slopeScaleV),
              columnBase, rowBase, loopTexture, slopeDestStep, {drawBlendTable, drawBlendReverse}};
    if (z0 >= zMin && z0 <= zMax && zEnd >= zMin && zEnd <= zMax) {
        runSegment<kMode>(a);
        return;
    }
    // First and last pixel inside the window (ia > ib: none).
    int64_t ia, ib;
    if (dz > 0) {
        ia = z0 >= zMin ? 0 : (zMin - z0 + dz - 1) / dz;
        ib = z0 > zMax ? -1 : (zMax - z0) / dz;
    } else if (dz < 0) {
        ia = z0 <= zMax ? 0 : (z0 - zMax - dz - 1) / -dz;
        ib = z0 < zMin ? -1 : (z0 - zMin) / -dz;
    } else {
        bool const in = z0 >= zMin && z0 <= zMax;
        ia = in ? 0 : count;
        ib = in ? count - 1 : -1;
    }
    if (ia > count) ia = count;
    if (ib > count - 1) ib = count - 1;
    auto clampZ = [&](int64_t z) { return uint32_t(int32_t(z < zMin ? zMin : z > zMax ? zMax : z)); };
    auto part = [&](int64_t from, int64_t to, uint32_t z, uint32_t step) {
        if (to <= from) return;
        RunArgs p = a;
        p.dest = dest + from * slopeDestStep;
        p.shades = shades - from;
        p.count = int32_t(to - from);
        p.z = z;
        p.dz = step;
        runSegment<kMode>(p);
    };
    part(0, ia, clampZ(z0), 0);
    if (ia <= ib) {
        part(ia, ib + 1, uint32_t(int32_t(z0 + dz * ia)), uint32_t(dz));
        part(ib + 1, count, clampZ(zEnd), 0);
    } else {
        part(ia, count, clampZ(zEnd), 0);
    }
}

}  // namespace

int32_t classicSlopeNearest(float q)
{
    if (!(q == q)) return 0;
    if (q >= 2147483520.0f) return 2147483647;
    if (q <= -2147483648.0f) return INT32_MIN;
    return int32_t(std::nearbyint(q));
}

void classicDrawSlopeRun(uint8_t *dest, int32_t, const uint8_t *const *shades, int32_t count, uint32_t columnBase,
                         uint32_t rowBase)
{
    slopeRunClamped<kOpaque>(dest, shades, count, columnBase, rowBase);
}

void classicDrawMaskedSlopeRun(uint8_t *dest, const uint8_t *const *shades, int32_t count, uint32_t columnBase,
                               uint32_t rowBase)
{
    slopeRunClamped<kMasked>(dest, shades, count, columnBase, rowBase);
}

void classicDrawBlendedSlopeRun(uint8_t *dest, const uint8_t *const *shades, int32_t count, uint32_t columnBase,
                                uint32_t rowBase)
{
    slopeRunClamped<kBlended>(dest, shades, count, columnBase, rowBase);
}

template <int kMode> static void columnFloat(uint8_t *dest, const uint8_t *const *shades, int32_t count,
                                             const SlopeColumnFloat &col)
{
    if (count <= 0) return;
    static constexpr auto table = columnTable<kMode>(std::make_integer_sequence<int, kSizes * kSizes>{});
    Colour const c{drawBlendTable, drawBlendReverse};
    int32_t const i = fixedIndex();
    if (i >= 0)
        table[i](dest, shades, count, col, loopTexture, slopeDestStep, c);
    else
        slopeColumnFloat<SlopeShiftAny, kMode>({loopWidthShift, loopHeightShift}, dest, shades, count, col, loopTexture,
                                               slopeDestStep, c);
}

void classicDrawSlopeColumnFloat(int32_t mode, uint8_t *dest, const uint8_t *const *shades, int32_t count,
                                 const SlopeColumnFloat &col)
{
    if (mode == 0)
        columnFloat<kOpaque>(dest, shades, count, col);
    else if (mode == 0x80)
        columnFloat<kMasked>(dest, shades, count, col);
    else
        columnFloat<kBlended>(dest, shades, count, col);
}
