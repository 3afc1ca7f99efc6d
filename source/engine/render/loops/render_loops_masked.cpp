// render_loops_masked.cpp: the masked and translucent column loops: single masked and
// blended columns, the masked quad and the translucent pair. Written the way
// render_loops.cpp describes: one body per loop, templated on the column shape; fixed
// power-of-two shapes come from a constexpr table indexed by log2 of the tile height,
// everything else (and classicUseGeneralLoops) takes the general shape. Index 255 of a
// texel is transparent: the frame pixel stays.
#include <array>
#include <utility>

#include "render_loops.h"
#include "render_state.h"

namespace {

template <int kShift> struct FixedRows {
    uint32_t row(uint32_t pos) const { return pos >> kShift; }
};
// Shift 0 is the exact-height path: the position scaled by the height.
struct AnyRows {
    int32_t  shift;
    uint32_t height;
    uint32_t row(uint32_t pos) const
    {
        return shift ? uint32_t(uint64_t(pos) >> shift) : uint32_t((uint64_t(pos) * height) >> 32);
    }
};

constexpr int32_t kLog2Min = 1, kLog2Max = 12;

// A masked column sticks at its last texel when the clamp mask is set and the step
// carries the position past the end.
inline uint32_t clampedAdvance(uint32_t pos, uint32_t step, uint32_t mask)
{
    uint32_t const next = pos + step;
    return next < pos ? next | mask : next;
}

// Blend-table index: the frame pixel in the high byte unless the operands are reversed.
inline uint8_t blend(const uint8_t *table, int32_t reverse, uint8_t drawn, uint8_t frame)
{
    return table[reverse ? (uint32_t(drawn) << 8) | frame : (uint32_t(frame) << 8) | drawn];
}

// --- bodies -------------------------------------------------------------------------------

template <class Shape>
uint32_t maskedColumn(Shape shape, uint32_t step, const uint8_t *shade, int32_t n, uint32_t pos, const uint8_t *tex,
                      uint8_t *dest)
{
    intptr_t const bpl = loopBytesPerLine;
    uint32_t const mask = uint32_t(loopClampMask);
    do {
        uint8_t const texel = tex[shape.row(pos)];
        if (texel != 255) *dest = shade[texel];
        dest += bpl;
        pos = clampedAdvance(pos, step, mask);
    } while (--n >= 0);
    return pos;
}

template <class Shape>
uint32_t blendedColumn(Shape shape, uint32_t step, const uint8_t *shade, int32_t n, uint32_t pos, const uint8_t *tex,
                       uint8_t *dest)
{
    intptr_t const bpl = loopBytesPerLine;
    const uint8_t *const table = drawBlendTable;
    int32_t const reverse = drawBlendReverse;
    do {
        uint8_t const texel = tex[shape.row(pos)];
        if (texel != 255) *dest = blend(table, reverse, shade[texel], *dest);
        dest += bpl;
        pos += step;
    } while (--n >= 0);
    return pos;
}

template <class Shape> void maskedQuad(Shape shape, int32_t n, uint8_t *dest)
{
    intptr_t const bpl = loopBytesPerLine;
    uint32_t const mask = uint32_t(loopClampMask);
    uint32_t p0 = quadColumnPos[0], p1 = quadColumnPos[1], p2 = quadColumnPos[2], p3 = quadColumnPos[3];
    uint32_t const s0 = uint32_t(quadColumnStep[0]), s1 = uint32_t(quadColumnStep[1]);
    uint32_t const s2 = uint32_t(quadColumnStep[2]), s3 = uint32_t(quadColumnStep[3]);
    const uint8_t *const t0 = quadColumnTexture[0], *const t1 = quadColumnTexture[1];
    const uint8_t *const t2 = quadColumnTexture[2], *const t3 = quadColumnTexture[3];
    const uint8_t *const c0 = quadColumnShade[0], *const c1 = quadColumnShade[1];
    const uint8_t *const c2 = quadColumnShade[2], *const c3 = quadColumnShade[3];
    do {
        uint8_t const a = t0[shape.row(p0)], b = t1[shape.row(p1)], c = t2[shape.row(p2)], d = t3[shape.row(p3)];
        if (a != 255) dest[0] = c0[a];
        if (b != 255) dest[1] = c1[b];
        if (c != 255) dest[2] = c2[c];
        if (d != 255) dest[3] = c3[d];
        p0 = clampedAdvance(p0, s0, mask), p1 = clampedAdvance(p1, s1, mask);
        p2 = clampedAdvance(p2, s2, mask), p3 = clampedAdvance(p3, s3, mask);
        dest += bpl;
    } while (--n > 0);
    quadColumnPos[0] = p0, quadColumnPos[1] = p1, quadColumnPos[2] = p2, quadColumnPos[3] = p3;
}

template <class Shape>
void blendedPair(Shape shape, uint32_t pos2, uint32_t step1, const uint8_t *tex1, const uint8_t *tex2, uint32_t pos1,
                 uint8_t *dest)
{
    intptr_t const bpl = loopBytesPerLine;
    const uint8_t *const table = drawBlendTable;
    int32_t const reverse = drawBlendReverse;
    const uint8_t *const shade1 = loopShadeTable, *const shade2 = loopShadeTable2;
    uint32_t const step2 = uint32_t(spanStepU);
    intptr_t rows = (spanStepV - reinterpret_cast<intptr_t>(dest) - 1) / bpl + 1;
    if (rows < 1) rows = 1;
    for (; rows > 0; --rows) {
        uint8_t const a = tex1[shape.row(pos1)];
        if (a != 255) dest[0] = blend(table, reverse, shade1[a], dest[0]);
        uint8_t const b = tex2[shape.row(pos2)];
        if (b != 255) dest[1] = blend(table, reverse, shade2[b], dest[1]);
        pos1 += step1;
        pos2 += step2;
        dest += bpl;
    }
    spanStepU = intptr_t(int32_t(pos1));
    spanStepV = intptr_t(int32_t(pos2));
}

// --- instance tables ---------------------------------------------------------------------------

using ColumnFn = uint32_t (*)(uint32_t, const uint8_t *, int32_t, uint32_t, const uint8_t *, uint8_t *);
using QuadFn = void (*)(int32_t, uint8_t *);
using PairFn = void (*)(uint32_t, uint32_t, const uint8_t *, const uint8_t *, uint32_t, uint8_t *);

template <int kShift>
uint32_t maskedColumnFixed(uint32_t step, const uint8_t *shade, int32_t n, uint32_t pos, const uint8_t *tex, uint8_t *d)
{
    return maskedColumn(FixedRows<kShift>{}, step, shade, n, pos, tex, d);
}
template <int kShift>
uint32_t blendedColumnFixed(uint32_t step, const uint8_t *shade, int32_t n, uint32_t pos, const uint8_t *tex, uint8_t *d)
{
    return blendedColumn(FixedRows<kShift>{}, step, shade, n, pos, tex, d);
}
template <int kShift> void maskedQuadFixed(int32_t n, uint8_t *d) { maskedQuad(FixedRows<kShift>{}, n, d); }
// The pair's loop runs about 4% slower with its top at the start of a 64-byte block (where the
// file's 64-byte function alignment and the prologue put it) or 0x60 bytes into a 256-byte
// block than 0x20, 0xa0 or 0xe0 into one; at 0xa0, where in the 4 KiB page it falls made no
// difference. So each instance starts on a 256-byte boundary with 32 bytes of padding ahead
// of its entry (the patchable-entry area: never executed), which puts the loop top 0xa0 into a
// 256-byte block wherever the linker places the file. No compiler option offsets a loop top.
template <int kShift>
__attribute__((aligned(256), patchable_function_entry(32, 32))) void blendedPairFixed(uint32_t pos2, uint32_t step1, const uint8_t *t1, const uint8_t *t2, uint32_t pos1, uint8_t *d)
{
    blendedPair(FixedRows<kShift>{}, pos2, step1, t1, t2, pos1, d);
}

struct Instances {
    std::array<ColumnFn, 33> masked{}, blended{};
    std::array<QuadFn, 33>   quad{};
    std::array<PairFn, 33>   pair{};
};

template <int... kI> constexpr Instances makeInstances(std::integer_sequence<int, kI...>)
{
    Instances t{};
    ((t.masked[kLog2Min + kI] = maskedColumnFixed<32 - (kLog2Min + kI)>), ...);
    ((t.blended[kLog2Min + kI] = blendedColumnFixed<32 - (kLog2Min + kI)>), ...);
    ((t.quad[kLog2Min + kI] = maskedQuadFixed<32 - (kLog2Min + kI)>), ...);
    ((t.pair[kLog2Min + kI] = blendedPairFixed<32 - (kLog2Min + kI)>), ...);
    return t;
}

constexpr Instances kInstances = makeInstances(std::make_integer_sequence<int, kLog2Max - kLog2Min + 1>{});

// Index into the tables for the current shift, or 0 (no fixed instance).
inline uint32_t fixedIndex(void)
{
    int32_t const shift = loopHeightShift;
    if (shift <= 0 || shift > 32 || classicGeneralLoopsWanted()) return 0;
    uint32_t const log2 = uint32_t(32 - shift);
    return log2 >= uint32_t(kLog2Min) && log2 <= uint32_t(kLog2Max) ? log2 : 0;
}

inline AnyRows anyRows(void) { return AnyRows{loopHeightShift, loopTexHeight}; }

}  // namespace

uint32_t classicDrawMaskedColumn(int32_t step, const uint8_t *shade, int32_t countMinus1, uint32_t pos,
                                 const uint8_t *texColumn, uint8_t *dest)
{
    if (uint32_t const i = fixedIndex()) return kInstances.masked[i](uint32_t(step), shade, countMinus1, pos, texColumn, dest);
    return maskedColumn(anyRows(), uint32_t(step), shade, countMinus1, pos, texColumn, dest);
}

uint32_t classicDrawBlendedColumn(int32_t step, const uint8_t *shade, int32_t countMinus1, uint32_t pos,
                                  const uint8_t *texColumn, uint8_t *dest)
{
    if (uint32_t const i = fixedIndex())
        return kInstances.blended[i](uint32_t(step), shade, countMinus1, pos, texColumn, dest);
    return blendedColumn(anyRows(), uint32_t(step), shade, countMinus1, pos, texColumn, dest);
}

void classicDrawMaskedColumnQuad(int32_t count, uint8_t *dest)
{
    if (uint32_t const i = fixedIndex()) return kInstances.quad[i](count, dest);
    maskedQuad(anyRows(), count, dest);
}

void classicDrawBlendedColumnPair(uint32_t pos2, int32_t step1, const uint8_t *tex1, const uint8_t *tex2,
                                  uint32_t pos1, uint8_t *dest)
{
    if (uint32_t const i = fixedIndex()) return kInstances.pair[i](pos2, uint32_t(step1), tex1, tex2, pos1, dest);
    blendedPair(anyRows(), pos2, uint32_t(step1), tex1, tex2, pos1, dest);
}
