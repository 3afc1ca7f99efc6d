// render_loops.cpp: the innermost drawing loops of the 8-bit renderer and their state.
// Parameters travel in globals so that callers set them once per surface and the loops
// only read, sample, colour and step. No bounds checks: the callers' runs are exact.
//
// How a loop is written here (the span, wall column and wall quad loops do it, and so do the
// masked and translucent column loops of render_loops_masked.cpp): the loop body is one
// template over a shape type that turns coordinates into a texel offset. Fixed shapes
// carry the shift counts in the type, so the body has no variable shifts and no flag
// tests; an Any shape reads them at entry and serves every size. The public function
// reads the state once per call, picks the fixed instance from a small constexpr table
// and falls back to the general instance for shapes outside the table (or when
// classicUseGeneralLoops asks for it). A fixed instance may go wider (SSE2) or take a
// shortcut its shape allows (magnified walls and floors drawn in blocks that each read
// two texels a column or four a span), but must write the same bytes, leave the same
// state and read nothing outside what the general instance may read (a column: the rows
// it reads; a span: the shape); render_loop_shapes_test compares every instance with the
// general one, whole frames included.
#include "render_loops.h"

#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define LOOPS_SSE2 1
#else
#define LOOPS_SSE2 0
#endif

#include "engine.h"
#include "palette.h"
#include "render_state.h"

const uint8_t *loopShadeTable;
const uint8_t *loopShadeTable2;
int32_t        loopHeightShift;
int32_t        loopClampMask;
uint32_t       loopTexHeight;
int32_t        loopWidthShift;
const uint8_t *loopTexture;
int32_t        loopStepU, loopStepV;
intptr_t       spanStepU, spanStepV;
intptr_t       spanShadeTable;
const uint8_t *spanShadeBase;
int32_t        slopeDestStep;
int32_t        slopeScaleU, slopeScaleV;

uint32_t       quadColumnPos[4];
const uint8_t *quadColumnTexture[4];
int32_t        quadColumnStep[4];
const uint8_t *quadColumnShade[4];

int32_t (*renderShadeHook)(int32_t depth, int32_t shade);

// --- shade rule ---------------------------------------------------------------------

int32_t classicShadeRowLimited(int32_t depth, int32_t shade, int32_t rows)
{
    if (renderShadeHook) return renderShadeHook(depth, shade);
    int32_t row = (depth >> 8) + shade;
    if (row > rows - 1) row = rows - 1;
    if (row < 0) row = 0;
    return row;
}

int32_t classicShadeRow(int32_t depth, int32_t shade) { return classicShadeRowLimited(depth, shade, numShades); }

const uint8_t *classicPaletteShades(int32_t palette)
{
    const uint8_t *tables = uint32_t(palette) < 256u ? palookup[palette] : nullptr;
    return tables ? tables : palookup[0];
}

int32_t classicPaletteShadeRows(int32_t palette)
{
    if (uint32_t(palette) >= 256u || !palookup[palette]) palette = 0;
    int32_t const held = paletteGetLookupShades(palette);
    return held < numShades ? held : numShades;
}

const uint8_t *classicShadeTable(int32_t palette, int32_t depth, int32_t shade)
{
    return classicPaletteShades(palette) +
           intptr_t(classicShadeRowLimited(depth, shade, classicPaletteShadeRows(palette))) * 256;
}

// --- setters ----------------------------------------------------------------------------

void classicSetLoopBytesPerLine(int32_t bytesPerLine) { loopBytesPerLine = bytesPerLine; }

void classicSetVoxelSlabState(int32_t bytesPerLine, const uint8_t *shade)
{
    loopBytesPerLine = bytesPerLine;
    loopShadeTable = shade;
}

static void setTileColumnState(const uint8_t *shade, int32_t stepU, int32_t stepV, int32_t tileHeight)
{
    loopShadeTable = shade;
    loopStepU = stepU;
    loopStepV = stepV;
    loopHeightShift = tileHeight;
}

void classicSetOpaqueTileColumnState(const uint8_t *shade, int32_t stepU, int32_t stepV, int32_t tileHeight)
{
    setTileColumnState(shade, stepU, stepV, tileHeight);
}

void classicSetMaskedTileColumnState(const uint8_t *shade, int32_t stepU, int32_t stepV, int32_t tileHeight)
{
    setTileColumnState(shade, stepU, stepV, tileHeight);
}

void classicSetBlendedTileColumnState(const uint8_t *shade, int32_t stepU, int32_t stepV, int32_t tileHeight)
{
    setTileColumnState(shade, stepU, stepV, tileHeight);
}

void classicSetMaskedSpanShifts(int32_t widthShift, int32_t heightShift)
{
    loopWidthShift = widthShift;
    loopHeightShift = heightShift;
}

void classicSetBlendedSpanShifts(int32_t widthShift, int32_t heightShift)
{
    loopWidthShift = widthShift;
    loopHeightShift = heightShift;
}

void classicSetSpanTexture(int32_t widthShift, int32_t heightShift, const uint8_t *texture)
{
    loopWidthShift = widthShift;
    loopHeightShift = heightShift;
    loopTexture = texture;
}

void classicSetSpanSteps(int32_t stepU, int32_t stepV)
{
    loopStepU = stepU;
    loopStepV = stepV;
}

void classicSetSpanShadeBase(const uint8_t *base) { spanShadeBase = base; }
void classicSetWallColumnShift(int32_t heightShift) { loopHeightShift = heightShift; }

void classicSetColumnHeightShift(int32_t heightShift, int32_t clamp)
{
    loopHeightShift = heightShift;
    loopClampMask = clamp ? -1 : 0;
}

void classicSetColumnPairState(int32_t heightShift, const uint8_t *shade1, const uint8_t *shade2)
{
    loopHeightShift = heightShift;
    loopShadeTable = shade1;
    loopShadeTable2 = shade2;
}

void classicSetBlendTable(const uint8_t *table) { drawBlendTable = const_cast<uint8_t *>(table); }
void classicSetBlendReverse(void) { drawBlendReverse = 1; }
void classicClearBlendReverse(void) { drawBlendReverse = 0; }

// --- addressing and colour -------------------------------------------------------------

// Texel row of a column position: the top bits on the power-of-two path (a shift of 32,
// a tile one texel high, gives row 0), the scaled fraction on the exact-height path.
static inline uint32_t columnRowShifted(uint32_t pos, int32_t shift) { return uint32_t(uint64_t(pos) >> shift); }
static inline uint32_t columnRowExact(uint32_t pos, uint32_t height)
{
    return uint32_t((uint64_t(pos) * height) >> 32);
}

static inline uint32_t spanTexel(uint32_t u, uint32_t v, int32_t widthShift, int32_t heightShift)
{
    return ((u >> (32 - widthShift)) << heightShift) + (v >> (32 - heightShift));
}

// Blend-table index: the frame pixel in the high byte unless the operands are reversed.
static inline uint8_t blend(const uint8_t *table, int32_t reverse, uint8_t drawn, uint8_t frame)
{
    uint32_t const index = reverse ? (uint32_t(drawn) << 8) | frame : (uint32_t(frame) << 8) | drawn;
    return table[index];
}

// --- shapes -------------------------------------------------------------------------------
// A shape turns a position into a texel offset. The fixed shapes carry their shift counts
// in the type; the Any shapes read them from the state at entry and serve every size.

template <int kShift> struct ColumnShift {
    uint32_t row(uint32_t pos) const { return pos >> kShift; }
};
struct ColumnShiftAny {
    int32_t shift;
    uint32_t row(uint32_t pos) const { return columnRowShifted(pos, shift); }
};
struct ColumnExact {
    uint32_t height;
    uint32_t row(uint32_t pos) const { return columnRowExact(pos, height); }
};

template <int kWidth, int kHeight> struct SpanShift {
    // The top bits of u above the top bits of v; immediate shifts only.
    uint32_t texel(uint32_t u, uint32_t v) const
    {
        uint32_t const column = u >> (32 - kWidth);
        return (column << kHeight) | (v >> (32 - kHeight));
    }
};
struct SpanShiftAny {
    int32_t ws, hs;
    uint32_t texel(uint32_t u, uint32_t v) const { return spanTexel(u, v, ws, hs); }
};

// The sizes worth an instance of their own: tiles 2..4096 texels high for columns, spans
// of 8..1024 texels either way. Anything else takes the Any shapes.
constexpr int32_t kColumnLog2Min = 1, kColumnLog2Max = 12;
constexpr int32_t kSpanLog2Min = 3, kSpanLog2Max = 10;

static int32_t useGeneralLoops;

void classicUseGeneralLoops(int32_t general) { useGeneralLoops = general; }
int32_t classicGeneralLoopsWanted(void) { return useGeneralLoops; }

// --- single columns ------------------------------------------------------------------------

template <class Shape>
static uint32_t wallColumn(Shape shape, uint32_t step, const uint8_t *shade, int32_t n, uint32_t pos,
                           const uint8_t *texColumn, uint8_t *dest, intptr_t bpl)
{
    while (n >= 4) {
        dest[0] = shade[texColumn[shape.row(pos)]];
        pos += step;
        dest[bpl] = shade[texColumn[shape.row(pos)]];
        pos += step;
        dest[2 * bpl] = shade[texColumn[shape.row(pos)]];
        pos += step;
        dest[3 * bpl] = shade[texColumn[shape.row(pos)]];
        pos += step;
        dest += 4 * bpl;
        n -= 4;
    }
    for (; n > 0; --n) {
        *dest = shade[texColumn[shape.row(pos)]];
        dest += bpl;
        pos += step;
    }
    return pos;
}

using WallColumnFn = uint32_t (*)(uint32_t, const uint8_t *, int32_t, uint32_t, const uint8_t *, uint8_t *, intptr_t);

template <int kShift>
static uint32_t wallColumnFixed(uint32_t step, const uint8_t *shade, int32_t n, uint32_t pos, const uint8_t *tex,
                                uint8_t *dest, intptr_t bpl)
{
    return wallColumn(ColumnShift<kShift>{}, step, shade, n, pos, tex, dest, bpl);
}

// Indexed by log2 of the tile height; null outside the table.
template <int... kLog2>
static constexpr std::array<WallColumnFn, 33> wallColumnTable(std::integer_sequence<int, kLog2...>)
{
    std::array<WallColumnFn, 33> table{};
    ((table[kColumnLog2Min + kLog2] = wallColumnFixed<32 - (kColumnLog2Min + kLog2)>), ...);
    return table;
}

uint32_t classicDrawWallColumn(int32_t step, const uint8_t *shade, int32_t countMinus1, uint32_t pos,
                               const uint8_t *texColumn, uint8_t *dest)
{
    intptr_t const bpl = loopBytesPerLine;
    int32_t const shift = loopHeightShift;
    // At least one pixel whatever the count.
    int32_t const n = countMinus1 > 0 ? countMinus1 + 1 : 1;
    if (!shift) return wallColumn(ColumnExact{loopTexHeight}, uint32_t(step), shade, n, pos, texColumn, dest, bpl);
    static constexpr auto table =
        wallColumnTable(std::make_integer_sequence<int, kColumnLog2Max - kColumnLog2Min + 1>{});
    uint32_t const log2 = uint32_t(32 - shift);
    if (log2 <= 32 && table[log2] && !useGeneralLoops)
        return table[log2](uint32_t(step), shade, n, pos, texColumn, dest, bpl);
    return wallColumn(ColumnShiftAny{shift}, uint32_t(step), shade, n, pos, texColumn, dest, bpl);
}

// --- quads ------------------------------------------------------------------------------------

// Four columns a row at a time. With kOneShade the four share column 0's shade table,
// which frees registers: without SSE2 the fixed instances keep everything in registers.
template <class Shape, bool kOneShade>
static void wallQuad(Shape shape, int32_t n, uint8_t *dest, intptr_t bpl)
{
    uint32_t p0 = quadColumnPos[0], p1 = quadColumnPos[1], p2 = quadColumnPos[2], p3 = quadColumnPos[3];
    uint32_t const s0 = uint32_t(quadColumnStep[0]), s1 = uint32_t(quadColumnStep[1]);
    uint32_t const s2 = uint32_t(quadColumnStep[2]), s3 = uint32_t(quadColumnStep[3]);
    const uint8_t *const t0 = quadColumnTexture[0], *const t1 = quadColumnTexture[1];
    const uint8_t *const t2 = quadColumnTexture[2], *const t3 = quadColumnTexture[3];
    const uint8_t *const c0 = quadColumnShade[0];
    const uint8_t *const c1 = kOneShade ? c0 : quadColumnShade[1];
    const uint8_t *const c2 = kOneShade ? c0 : quadColumnShade[2];
    const uint8_t *const c3 = kOneShade ? c0 : quadColumnShade[3];
    // The loop runs on the destination alone: a separate row counter would be the one
    // value too many for the registers.
    for (uint8_t *const end = dest + (n > 0 ? n : 0) * bpl; dest != end; dest += bpl) {
        dest[0] = c0[t0[shape.row(p0)]];
        dest[1] = c1[t1[shape.row(p1)]];
        dest[2] = c2[t2[shape.row(p2)]];
        dest[3] = c3[t3[shape.row(p3)]];
        p0 += s0, p1 += s1, p2 += s2, p3 += s3;
    }
    quadColumnPos[0] = p0, quadColumnPos[1] = p1, quadColumnPos[2] = p2, quadColumnPos[3] = p3;
}

using WallQuadFn = void (*)(int32_t, uint8_t *, intptr_t);

#if LOOPS_SSE2
static inline void storeRow(uint8_t *dest, uint32_t four) { memcpy(dest, &four, 4); }

// Rows a block of the magnified quad may hold: as many as keep every column within one
// texel boundary (15, 7 or 3 steps shorter than a texel), none when the texture is not
// magnified that far.
template <int kShift> static int32_t wallQuadBlockRows(void)
{
    uint32_t most = 0;
    for (int32_t j = 0; j < 4; ++j)
        if (uint32_t(quadColumnStep[j]) > most) most = uint32_t(quadColumnStep[j]);
    uint64_t const texel = uint64_t(1) << kShift;
    if (uint64_t(most) * 15 < texel) return 16;
    if (uint64_t(most) * 7 < texel) return 8;
    return uint64_t(most) * 3 < texel ? 4 : 0;
}
#endif

template <int kShift, bool kOneShade> static void wallQuadFixed(int32_t n, uint8_t *dest, intptr_t bpl)
{
#if LOOPS_SSE2
    // The four positions side by side: one add and one shift a row, then the rows move
    // to the address registers two at a time.
    __m128i pos = _mm_loadu_si128(reinterpret_cast<const __m128i *>(quadColumnPos));
    __m128i const step = _mm_loadu_si128(reinterpret_cast<const __m128i *>(quadColumnStep));
    const uint8_t *const t0 = quadColumnTexture[0], *const t1 = quadColumnTexture[1];
    const uint8_t *const t2 = quadColumnTexture[2], *const t3 = quadColumnTexture[3];
    const uint8_t *const c0 = quadColumnShade[0];
    const uint8_t *const c1 = kOneShade ? c0 : quadColumnShade[1];
    const uint8_t *const c2 = kOneShade ? c0 : quadColumnShade[2];
    const uint8_t *const c3 = kOneShade ? c0 : quadColumnShade[3];
    if (n < 0) n = 0;
    // A wall close by repeats each texel over many rows. In a block of rows short enough
    // that no column passes more than one texel boundary, a column shows only its first
    // and its last row's texel, so a row's four bytes are picked from two words by the sign
    // of each position's distance to its next boundary: no texel look-ups a row, one store.
    int32_t const block = n >= 32 ? wallQuadBlockRows<kShift>() : 0;
    if (block && n >= block) {
        __m128i const step2 = _mm_add_epi32(step, step), step4 = _mm_add_epi32(step2, step2);
        int32_t const log2Block = block == 16 ? 4 : block == 8 ? 3 : 2;
        __m128i const toLast = _mm_sub_epi32(_mm_sll_epi32(step, _mm_cvtsi32_si128(log2Block)), step);
        __m128i const one = _mm_set1_epi32(1), zero = _mm_setzero_si128();
        intptr_t const bpl2 = 2 * bpl, bpl3 = 3 * bpl, bpl4 = 4 * bpl;
        do {
            alignas(16) uint32_t first[4], last[4];
            __m128i const row = _mm_srli_epi32(pos, kShift);
            _mm_store_si128(reinterpret_cast<__m128i *>(first), row);
            _mm_store_si128(reinterpret_cast<__m128i *>(last), _mm_srli_epi32(_mm_add_epi32(pos, toLast), kShift));
            uint32_t const a = uint32_t(c0[t0[first[0]]]) | uint32_t(c1[t1[first[1]]]) << 8 |
                               uint32_t(c2[t2[first[2]]]) << 16 | uint32_t(c3[t3[first[3]]]) << 24;
            uint32_t const b = uint32_t(c0[t0[last[0]]]) | uint32_t(c1[t1[last[1]]]) << 8 |
                               uint32_t(c2[t2[last[2]]]) << 16 | uint32_t(c3[t3[last[3]]]) << 24;
            __m128i const below = _mm_set1_epi32(int32_t(b)), change = _mm_set1_epi32(int32_t(a ^ b));
            // Distance past the next boundary (wrapping with the position): negative on
            // the first texel, within a texel past it on the next.
            __m128i const boundary = _mm_slli_epi32(_mm_add_epi32(row, one), kShift);
            __m128i d0 = _mm_sub_epi32(pos, boundary), d1 = _mm_add_epi32(d0, step);
            __m128i d2 = _mm_add_epi32(d0, step2), d3 = _mm_add_epi32(d1, step2);
            for (int32_t k = block; k > 0; k -= 4) {
                // Saturating packs keep the signs: byte 4r + j is row r, column j.
                __m128i const sign = _mm_packs_epi16(_mm_packs_epi32(d0, d1), _mm_packs_epi32(d2, d3));
                __m128i const rows = _mm_xor_si128(below, _mm_and_si128(_mm_cmpgt_epi8(zero, sign), change));
                d0 = _mm_add_epi32(d0, step4), d1 = _mm_add_epi32(d1, step4);
                d2 = _mm_add_epi32(d2, step4), d3 = _mm_add_epi32(d3, step4);
                uint64_t const lo = uint64_t(_mm_cvtsi128_si64(rows));
                uint64_t const hi = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(rows, rows)));
                storeRow(dest, uint32_t(lo));
                storeRow(dest + bpl, uint32_t(lo >> 32));
                storeRow(dest + bpl2, uint32_t(hi));
                storeRow(dest + bpl3, uint32_t(hi >> 32));
                dest += bpl4;
            }
            pos = _mm_add_epi32(d0, boundary);
            n -= block;
        } while (n >= block);
    }
    for (uint8_t *const end = dest + n * bpl; dest != end; dest += bpl) {
        __m128i const row = _mm_srli_epi32(pos, kShift);
        pos = _mm_add_epi32(pos, step);
        uint64_t const lo = uint64_t(_mm_cvtsi128_si64(row));
        uint64_t const hi = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(row, row)));
        dest[0] = c0[t0[uint32_t(lo)]];
        dest[1] = c1[t1[lo >> 32]];
        dest[2] = c2[t2[uint32_t(hi)]];
        dest[3] = c3[t3[hi >> 32]];
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(quadColumnPos), pos);
#else
    wallQuad<ColumnShift<kShift>, kOneShade>(ColumnShift<kShift>{}, n, dest, bpl);
#endif
}

// Indexed by log2 of the tile height, then by whether the four share one shade table.
template <int... kLog2>
static constexpr std::array<std::array<WallQuadFn, 2>, 33> wallQuadTable(std::integer_sequence<int, kLog2...>)
{
    std::array<std::array<WallQuadFn, 2>, 33> table{};
    ((table[kColumnLog2Min + kLog2] = {wallQuadFixed<32 - (kColumnLog2Min + kLog2), false>,
                                       wallQuadFixed<32 - (kColumnLog2Min + kLog2), true>}),
     ...);
    return table;
}

void classicDrawWallColumnQuad(int32_t count, uint8_t *dest)
{
    intptr_t const bpl = loopBytesPerLine;
    int32_t const shift = loopHeightShift;
    if (!shift) {
        // The exact-height path draws at least one row.
        wallQuad<ColumnExact, false>(ColumnExact{loopTexHeight}, count > 0 ? count : 1, dest, bpl);
        return;
    }
    static constexpr auto table =
        wallQuadTable(std::make_integer_sequence<int, kColumnLog2Max - kColumnLog2Min + 1>{});
    uint32_t const log2 = uint32_t(32 - shift);
    if (log2 <= 32 && table[log2][0] && !useGeneralLoops) {
        bool const oneShade = quadColumnShade[0] == quadColumnShade[1] && quadColumnShade[0] == quadColumnShade[2] &&
                              quadColumnShade[0] == quadColumnShade[3];
        table[log2][oneShade](count, dest, bpl);
        return;
    }
    wallQuad<ColumnShiftAny, false>(ColumnShiftAny{shift}, count, dest, bpl);
}

// The masked and translucent column loops live in render_loops_masked.cpp.

// --- spans --------------------------------------------------------------------------------------

template <class Shape>
static void opaqueSpan(Shape shape, int32_t n, const uint8_t *shade, const uint8_t *tex, uint32_t u, uint32_t v,
                       uint32_t du, uint32_t dv, uint8_t *dest)
{
    while (n >= 3) {
        dest[0] = shade[tex[shape.texel(u, v)]];
        u -= du, v -= dv;
        dest[-1] = shade[tex[shape.texel(u, v)]];
        u -= du, v -= dv;
        dest[-2] = shade[tex[shape.texel(u, v)]];
        u -= du, v -= dv;
        dest[-3] = shade[tex[shape.texel(u, v)]];
        u -= du, v -= dv;
        dest -= 4;
        n -= 4;
    }
    for (; n >= 0; --n) {
        *dest-- = shade[tex[shape.texel(u, v)]];
        u -= du, v -= dv;
    }
}

using OpaqueSpanFn = void (*)(int32_t, const uint8_t *, const uint8_t *, uint32_t, uint32_t, uint32_t, uint32_t,
                              uint8_t *);

#if LOOPS_SSE2
// Whether sixteen pixels of a span stay within one texel boundary on either axis.
template <int kWidth, int kHeight> static bool spanBlocksFit(uint32_t du, uint32_t dv)
{
    uint64_t const u = int32_t(du) < 0 ? 0u - du : du, v = int32_t(dv) < 0 ? 0u - dv : dv;
    return u * 15 < (uint64_t(1) << (32 - kWidth)) && v * 15 < (uint64_t(1) << (32 - kHeight));
}
#endif

template <int kWidth, int kHeight>
static void opaqueSpanFixed(int32_t n, const uint8_t *shade, const uint8_t *tex, uint32_t u, uint32_t v, uint32_t du,
                            uint32_t dv, uint8_t *dest)
{
#if LOOPS_SSE2
    // A floor close by repeats each texel over many pixels. In a block of sixteen pixels
    // where neither coordinate passes more than one texel boundary, each axis shows its
    // first or its last pixel's texel, told apart by the sign of the coordinate's distance
    // to the boundary between them; the block is one store of bytes picked from four
    // texels. Any texel of the four lies inside the shape.
    if (n >= 31 && spanBlocksFit<kWidth, kHeight>(du, dv)) {
        constexpr int kShiftU = 32 - kWidth, kShiftV = 32 - kHeight;
        bool const backU = int32_t(du) >= 0, backV = int32_t(dv) >= 0;   // u -= du: going back
        // Vector q lane r holds pixel 15 - 4q - r, so that the block stores from its left end.
        __m128i uu[4], vv[4];
        uu[3] = _mm_set_epi32(int32_t(u), int32_t(u - du), int32_t(u - 2 * du), int32_t(u - 3 * du));
        vv[3] = _mm_set_epi32(int32_t(v), int32_t(v - dv), int32_t(v - 2 * dv), int32_t(v - 3 * dv));
        __m128i const du4 = _mm_set1_epi32(int32_t(4 * du)), dv4 = _mm_set1_epi32(int32_t(4 * dv));
        for (int32_t q = 2; q >= 0; --q) uu[q] = _mm_sub_epi32(uu[q + 1], du4), vv[q] = _mm_sub_epi32(vv[q + 1], dv4);
        __m128i const du16 = _mm_set1_epi32(int32_t(16 * du)), dv16 = _mm_set1_epi32(int32_t(16 * dv));
        __m128i const zero = _mm_setzero_si128();
        do {
            uint32_t const u0 = u >> kShiftU, u15 = (u - 15 * du) >> kShiftU;
            uint32_t const v0 = v >> kShiftV, v15 = (v - 15 * dv) >> kShiftV;
            // Going back the distance turns negative past the boundary, going on it turns
            // positive: either way a negative distance means one texel, the rest the other.
            uint32_t const boundU = (backU ? u0 : u0 + 1) << kShiftU, boundV = (backV ? v0 : v0 + 1) << kShiftV;
            uint32_t const negU = (backU ? u15 : u0) << kHeight, posU = (backU ? u0 : u15) << kHeight;
            uint32_t const negV = backV ? v15 : v0, posV = backV ? v0 : v15;
            __m128i const nn = _mm_set1_epi8(char(shade[tex[negU | negV]]));
            __m128i const np = _mm_set1_epi8(char(shade[tex[negU | posV]]));
            __m128i const pn = _mm_set1_epi8(char(shade[tex[posU | negV]]));
            __m128i const pp = _mm_set1_epi8(char(shade[tex[posU | posV]]));
            __m128i const bu = _mm_set1_epi32(int32_t(boundU)), bv = _mm_set1_epi32(int32_t(boundV));
            // Saturating packs keep the signs: byte i is pixel 15 - i.
            __m128i const signU = _mm_packs_epi16(_mm_packs_epi32(_mm_sub_epi32(uu[0], bu), _mm_sub_epi32(uu[1], bu)),
                                                  _mm_packs_epi32(_mm_sub_epi32(uu[2], bu), _mm_sub_epi32(uu[3], bu)));
            __m128i const signV = _mm_packs_epi16(_mm_packs_epi32(_mm_sub_epi32(vv[0], bv), _mm_sub_epi32(vv[1], bv)),
                                                  _mm_packs_epi32(_mm_sub_epi32(vv[2], bv), _mm_sub_epi32(vv[3], bv)));
            __m128i const maskU = _mm_cmpgt_epi8(zero, signU), maskV = _mm_cmpgt_epi8(zero, signV);
            __m128i const onPos = _mm_xor_si128(pp, _mm_and_si128(maskV, _mm_xor_si128(pn, pp)));
            __m128i const onNeg = _mm_xor_si128(np, _mm_and_si128(maskV, _mm_xor_si128(nn, np)));
            __m128i const pixels = _mm_xor_si128(onPos, _mm_and_si128(maskU, _mm_xor_si128(onNeg, onPos)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dest - 15), pixels);
            for (int32_t q = 0; q < 4; ++q) uu[q] = _mm_sub_epi32(uu[q], du16), vv[q] = _mm_sub_epi32(vv[q], dv16);
            u -= 16 * du, v -= 16 * dv;
            dest -= 16;
            n -= 16;
        } while (n >= 15);
    }
    // Four texel offsets at once: lanes k = 0..3 hold the coordinates of pixel dest - k.
    if (n >= 3) {
        __m128i uu = _mm_set_epi32(int32_t(u - 3 * du), int32_t(u - 2 * du), int32_t(u - du), int32_t(u));
        __m128i vv = _mm_set_epi32(int32_t(v - 3 * dv), int32_t(v - 2 * dv), int32_t(v - dv), int32_t(v));
        __m128i const du4 = _mm_set1_epi32(int32_t(4 * du)), dv4 = _mm_set1_epi32(int32_t(4 * dv));
        do {
            __m128i const column = _mm_slli_epi32(_mm_srli_epi32(uu, 32 - kWidth), kHeight);
            __m128i const texel = _mm_or_si128(column, _mm_srli_epi32(vv, 32 - kHeight));
            uu = _mm_sub_epi32(uu, du4);
            vv = _mm_sub_epi32(vv, dv4);
            uint64_t const lo = uint64_t(_mm_cvtsi128_si64(texel));
            uint64_t const hi = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(texel, texel)));
            dest[0] = shade[tex[uint32_t(lo)]];
            dest[-1] = shade[tex[lo >> 32]];
            dest[-2] = shade[tex[uint32_t(hi)]];
            dest[-3] = shade[tex[hi >> 32]];
            dest -= 4;
            n -= 4;
        } while (n >= 3);
        u = uint32_t(_mm_cvtsi128_si32(uu));
        v = uint32_t(_mm_cvtsi128_si32(vv));
    }
#endif
    opaqueSpan(SpanShift<kWidth, kHeight>{}, n, shade, tex, u, v, du, dv, dest);
}

constexpr int32_t kSpanSizes = kSpanLog2Max - kSpanLog2Min + 1;

// Indexed by (log2 width - min) * sizes + log2 height - min.
template <int... kIndex>
static constexpr std::array<OpaqueSpanFn, kSpanSizes * kSpanSizes> opaqueSpanTable(std::integer_sequence<int, kIndex...>)
{
    return {opaqueSpanFixed<kSpanLog2Min + kIndex / kSpanSizes, kSpanLog2Min + kIndex % kSpanSizes>...};
}

void classicDrawSpan(int32_t count, int32_t keepSteps, intptr_t shadeOffset, uint32_t v, uint32_t u, uint8_t *dest)
{
    if (!keepSteps) {
        loopStepU = int32_t(spanStepU);
        loopStepV = int32_t(spanStepV);
    }
    const uint8_t *const shade = spanShadeBase + shadeOffset;
    const uint8_t *const tex = loopTexture;
    int32_t const ws = loopWidthShift, hs = loopHeightShift;
    uint32_t const du = uint32_t(loopStepU), dv = uint32_t(loopStepV);
    static constexpr auto table = opaqueSpanTable(std::make_integer_sequence<int, kSpanSizes * kSpanSizes>{});
    uint32_t const w = uint32_t(ws - kSpanLog2Min), h = uint32_t(hs - kSpanLog2Min);
    if (w < uint32_t(kSpanSizes) && h < uint32_t(kSpanSizes) && !useGeneralLoops)
        table[w * kSpanSizes + h](count, shade, tex, u, v, du, dv, dest);
    else
        opaqueSpan(SpanShiftAny{ws, hs}, count, shade, tex, u, v, du, dv, dest);
}

void classicDrawMaskedSpan(const uint8_t *texture, uint32_t u, int32_t countHigh, int32_t, uint32_t v, uint8_t *dest)
{
    loopTexture = texture;
    loopShadeTable = reinterpret_cast<const uint8_t *>(spanShadeTable);
    const uint8_t *const shade = loopShadeTable;
    int32_t const ws = loopWidthShift, hs = loopHeightShift;
    uint32_t const du = uint32_t(spanStepU), dv = uint32_t(spanStepV);
    for (int32_t n = countHigh >> 16; n >= 0; --n) {
        uint8_t const texel = texture[spanTexel(u, v, ws, hs)];
        if (texel != 255) *dest = shade[texel];
        ++dest;
        u += du, v += dv;
    }
}

void classicDrawBlendedSpan(const uint8_t *texture, uint32_t u, int32_t countHigh, int32_t, uint32_t v,
                            uint8_t *dest)
{
    loopTexture = texture;
    loopShadeTable = reinterpret_cast<const uint8_t *>(spanShadeTable);
    const uint8_t *const shade = loopShadeTable;
    const uint8_t *const table = drawBlendTable;
    int32_t const reverse = drawBlendReverse;
    int32_t const ws = loopWidthShift, hs = loopHeightShift;
    uint32_t const du = uint32_t(spanStepU), dv = uint32_t(spanStepV);
    for (int32_t n = countHigh >> 16; n >= 0; --n) {
        uint8_t const texel = texture[spanTexel(u, v, ws, hs)];
        if (texel != 255) *dest = blend(table, reverse, shade[texel], *dest);
        ++dest;
        u += du, v += dv;
    }
}

// --- screen-tile columns ----------------------------------------------------------------------

static inline int32_t tileTexel(int32_t u, int32_t v, int32_t height) { return (u >> 16) * height + (v >> 16); }

void classicDrawOpaqueTileColumn(int32_t u, int32_t v, int32_t count, const uint8_t *texture, uint8_t *dest)
{
    loopTexture = texture;
    const uint8_t *const shade = loopShadeTable;
    int32_t const bpl = loopBytesPerLine, h = loopHeightShift, du = loopStepU, dv = loopStepV;
    for (int32_t n = count - 1; n > 0; --n) {
        *dest = shade[texture[tileTexel(u, v, h)]];
        u += du, v += dv;
        dest += bpl;
    }
}

void classicDrawMaskedTileColumn(int32_t u, int32_t v, int32_t count, const uint8_t *texture, uint8_t *dest)
{
    loopTexture = texture;
    const uint8_t *const shade = loopShadeTable;
    int32_t const bpl = loopBytesPerLine, h = loopHeightShift, du = loopStepU, dv = loopStepV;
    for (int32_t n = count - 1; n > 0; --n) {
        uint8_t const texel = texture[tileTexel(u, v, h)];
        if (texel != 255) *dest = shade[texel];
        u += du, v += dv;
        dest += bpl;
    }
}

void classicDrawBlendedTileColumn(int32_t u, int32_t v, int32_t count, const uint8_t *texture, uint8_t *dest)
{
    loopTexture = texture;
    const uint8_t *const shade = loopShadeTable;
    const uint8_t *const table = drawBlendTable;
    int32_t const reverse = drawBlendReverse;
    int32_t const bpl = loopBytesPerLine, h = loopHeightShift, du = loopStepU, dv = loopStepV;
    for (int32_t n = count - 1; n > 0; --n) {
        uint8_t const texel = texture[tileTexel(u, v, h)];
        if (texel != 255) *dest = blend(table, reverse, shade[texel], *dest);
        u += du, v += dv;
        dest += bpl;
    }
}

// The voxel slab lives in render_loops_voxel.cpp.
