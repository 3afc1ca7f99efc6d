// render_loops.cpp: the innermost drawing loops of the 8-bit renderer and their state.
// Parameters travel in globals so that callers set them once per surface and the loops
// only read, sample, colour and step. No bounds checks: the callers' runs are exact.
#include "render_loops.h"

#include <cstring>

#include "engine.h"
#include "palette.h"
#include "render_state.h"

// Shade row for the tile-column loops and the voxel slab, and the first column's row in
// `classicDrawBlendedColumnPair`. The masked and blended spans overwrite it from `spanShadeTable`
// on each call.
const uint8_t *loopShadeTable;
// Shade row for the second column of `classicDrawBlendedColumnPair`. `classicSetColumnPairState`
// sets it together with the first.
const uint8_t *loopShadeTable2;
// Holds a bit shift on the column and span paths, where zero picks the exact-height path in the
// column loops. The tile-column setters store the tile height here instead, and `tileTexel`
// multiplies by it.
int32_t        loopHeightShift;
// Either 0 or all ones. The masked column loops OR it into a position that wrapped, which pins
// that position at the last texel.
int32_t        loopClampMask;
// Texel count of a column for the exact-height path, which the column loops take when
// `loopHeightShift` is zero.
uint32_t       loopTexHeight;
int32_t        loopWidthShift;
const uint8_t *loopTexture;
// Per-pixel u and v steps. The screen-tile columns read them directly, and `classicDrawSpan`
// copies them from `spanStepU`/`spanStepV` unless `keepSteps` is set.
int32_t        loopStepU, loopStepV;
// Several loops reuse these values. The spans read them as steps, and `classicDrawSlopeRun` takes
// its depth step from `spanStepU`. `classicDrawBlendedColumnPair` reads `spanStepU` as the second
// column's step and `spanStepV` as the run's end address, then writes the final positions back
// into both.
intptr_t       spanStepU, spanStepV;
// The masked and blended spans read this as the address of their shade row. `classicDrawSlopeRun`
// reads it as its starting depth.
intptr_t       spanShadeTable;
const uint8_t *spanShadeBase;
// Byte distance from one slope pixel to the next, read by `classicDrawSlopeRun` and by the sprite
// slope column.
int32_t        slopeDestStep;
// Multipliers of the reciprocal in `classicDrawSlopeRun`: u = `slopeScaleU` * r + `columnBase`,
// and likewise for v, both wrapping modulo 2^32.
int32_t        slopeScaleU, slopeScaleV;

// Per-lane state of the four-wide loops. Lane j draws `dest[j]` from `quadColumnTexture[j]`
// through `quadColumnShade[j]`, starting at `quadColumnPos[j]` and moving by `quadColumnStep[j]`.
// The end positions are stored back, so a later call continues the same columns.
uint32_t       quadColumnPos[4];
const uint8_t *quadColumnTexture[4];
int32_t        quadColumnStep[4];
const uint8_t *quadColumnShade[4];

// When set, this replaces the whole shade rule, including the row clamp.
int32_t (*renderShadeHook)(int32_t depth, int32_t shade);

// --- shade rule ---------------------------------------------------------------------

int32_t classicShadeRowLimited(int32_t depth, int32_t shade, int32_t rows)
{
    // The hook's answer is returned unclamped. Otherwise each 256 of depth darkens by one row; for
    // example, depth 1024 and shade 3 give row 7. That row is clamped into 0..rows-1, and with
    // rows of 0 or less the result is 0.
    if (renderShadeHook) return renderShadeHook(depth, shade);
    int32_t row = (depth >> 8) + shade;
    if (row > rows - 1) row = rows - 1;
    if (row < 0) row = 0;
    return row;
}

int32_t classicShadeRow(int32_t depth, int32_t shade) { return classicShadeRowLimited(depth, shade, numShades); }

const uint8_t *classicPaletteShades(int32_t palette)
{
    // The unsigned cast sends negative palettes past 255 too. Any palette outside 0..255, or one
    // without tables, falls back to palette 0.
    const uint8_t *tables = uint32_t(palette) < 256u ? palookup[palette] : nullptr;
    return tables ? tables : palookup[0];
}

int32_t classicPaletteShadeRows(int32_t palette)
{
    if (uint32_t(palette) >= 256u || !palookup[palette]) palette = 0;
    // Never more rows than `numShades`, so a palette that holds extra rows is still clamped to the
    // common count.
    int32_t const held = paletteGetLookupShades(palette);
    return held < numShades ? held : numShades;
}

const uint8_t *classicShadeTable(int32_t palette, int32_t depth, int32_t shade)
{
    // Each shade row is 256 bytes, one output colour per texel value. For example, palette 2 with
    // depth 512 and shade 1 gives row 3 when the palette holds at least 4 rows, so the result is
    // `palookup[2] + 768`.
    return classicPaletteShades(palette) +
           intptr_t(classicShadeRowLimited(depth, shade, classicPaletteShadeRows(palette))) * 256;
}

// --- setters ----------------------------------------------------------------------------

void classicSetLoopBytesPerLine(int32_t bytesPerLine) { loopBytesPerLine = bytesPerLine; }

// `classicDrawVoxelSlab` reads both of these, so this must run before it.
void classicSetVoxelSlabState(int32_t bytesPerLine, const uint8_t *shade)
{
    loopBytesPerLine = bytesPerLine;
    loopShadeTable = shade;
}

// Shared by the opaque, masked and blended tile-column setters. `tileHeight` lands in
// `loopHeightShift`, where `tileTexel` treats it as the column length in texels, not as a shift.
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

// The masked and blended spans receive their texture as an argument, so only the shifts are set
// here.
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

// `classicDrawSpan` takes its texture and shifts from globals, so this setter, and
// `classicSetSpanSteps` when `keepSteps` is used, must run before it.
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

// Any nonzero `clamp` turns on the position pinning in `clampedAdvance` for the masked column
// loops.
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

// The blended loops copy the table and the reverse flag at the start of each call, so a change
// takes effect from the next call.
void classicSetBlendTable(const uint8_t *table) { drawBlendTable = const_cast<uint8_t *>(table); }
void classicSetBlendReverse(void) { drawBlendReverse = 1; }
void classicClearBlendReverse(void) { drawBlendReverse = 0; }

// --- addressing and colour -------------------------------------------------------------

// Texel row of a column position: the top bits on the power-of-two path (a shift of 32,
// a tile one texel high, gives row 0), the scaled fraction on the exact-height path.
static inline uint32_t columnRowShifted(uint32_t pos, int32_t shift) { return uint32_t(uint64_t(pos) >> shift); }
// Treats pos as a fraction of 2^32 of the texture height. For example, pos 0x80000000 with height
// 100 gives row 50; the 64-bit product keeps the top bits.
static inline uint32_t columnRowExact(uint32_t pos, uint32_t height)
{
    return uint32_t((uint64_t(pos) * height) >> 32);
}
static inline uint32_t columnRow(uint32_t pos, int32_t shift, uint32_t height)
{
    return shift ? columnRowShifted(pos, shift) : columnRowExact(pos, height);
}

// A masked column sticks at its last texel when the clamp mask is set and the step
// carries the position past the end.
static inline uint32_t clampedAdvance(uint32_t pos, int32_t step, uint32_t mask)
{
    // An unsigned wrap shows as `next < pos`. For example, pos 0xFFFF0000 plus step 0x20000 wraps
    // to 0x10000. With the mask all ones it becomes 0xFFFFFFFF, the last row, and each later step
    // wraps and is pinned again.
    uint32_t const next = pos + uint32_t(step);
    return next < pos ? next | mask : next;
}

static inline uint32_t spanTexel(uint32_t u, uint32_t v, int32_t widthShift, int32_t heightShift)
{
    // Textures are column-major. The top `widthShift` bits of u pick the column, each column being
    // 2^`heightShift` texels long, and the top `heightShift` bits of v pick the row. For example,
    // with both shifts 6, u 0x80000000 is column 32 and v 0x40000000 is row 16, so the offset is
    // 32*64+16 = 2064.
    return ((u >> (32 - widthShift)) << heightShift) + (v >> (32 - heightShift));
}

// Blend-table index: the frame pixel in the high byte unless the operands are reversed.
static inline uint8_t blend(const uint8_t *table, int32_t reverse, uint8_t drawn, uint8_t frame)
{
    // For example, drawn colour 5 over frame pixel 200 reads `table[200*256+5]`, or
    // `table[5*256+200]` when reversed.
    uint32_t const index = reverse ? (uint32_t(drawn) << 8) | frame : (uint32_t(frame) << 8) | drawn;
    return table[index];
}

// --- single columns ------------------------------------------------------------------------

uint32_t classicDrawWallColumn(int32_t step, const uint8_t *shade, int32_t countMinus1, uint32_t pos,
                               const uint8_t *texColumn, uint8_t *dest)
{
    int32_t const bpl = loopBytesPerLine;
    int32_t const shift = loopHeightShift;
    // At least one pixel whatever the count.
    int32_t n = countMinus1 > 0 ? countMinus1 + 1 : 1;
    // The power-of-two path is unrolled four pixels at a time, and the remainder is drawn one by
    // one. The exact-height path is not unrolled.
    if (shift) {
        while (n >= 4) {
            dest[0] = shade[texColumn[columnRowShifted(pos, shift)]];
            pos += uint32_t(step);
            dest[bpl] = shade[texColumn[columnRowShifted(pos, shift)]];
            pos += uint32_t(step);
            dest[2 * bpl] = shade[texColumn[columnRowShifted(pos, shift)]];
            pos += uint32_t(step);
            dest[3 * bpl] = shade[texColumn[columnRowShifted(pos, shift)]];
            pos += uint32_t(step);
            dest += 4 * bpl;
            n -= 4;
        }
        for (; n > 0; --n) {
            *dest = shade[texColumn[columnRowShifted(pos, shift)]];
            dest += bpl;
            pos += uint32_t(step);
        }
    } else {
        uint32_t const height = loopTexHeight;
        for (; n > 0; --n) {
            *dest = shade[texColumn[columnRowExact(pos, height)]];
            dest += bpl;
            pos += uint32_t(step);
        }
    }
    // The position after the last pixel is returned, so the caller can continue the same texture
    // column further down.
    return pos;
}

uint32_t classicDrawMaskedColumn(int32_t step, const uint8_t *shade, int32_t countMinus1, uint32_t pos,
                                 const uint8_t *texColumn, uint8_t *dest)
{
    int32_t const bpl = loopBytesPerLine;
    int32_t const shift = loopHeightShift;
    uint32_t const height = loopTexHeight;
    uint32_t const mask = uint32_t(loopClampMask);
    // The do-while draws `countMinus1 + 1` pixels, and still draws one when `countMinus1` is zero
    // or negative.
    int32_t n = countMinus1;
    do {
        uint8_t const texel = texColumn[columnRow(pos, shift, height)];
        // Texel 255 is transparent in every masked and blended loop: the frame pixel is left as it
        // was.
        if (texel != 255) *dest = shade[texel];
        dest += bpl;
        // Unlike the blended column, the masked column pins its position at the last texel instead
        // of letting it wrap.
        pos = clampedAdvance(pos, step, mask);
    } while (--n >= 0);
    return pos;
}

uint32_t classicDrawBlendedColumn(int32_t step, const uint8_t *shade, int32_t countMinus1, uint32_t pos,
                                  const uint8_t *texColumn, uint8_t *dest)
{
    int32_t const bpl = loopBytesPerLine;
    int32_t const shift = loopHeightShift;
    uint32_t const height = loopTexHeight;
    const uint8_t *const table = drawBlendTable;
    int32_t const reverse = drawBlendReverse;
    int32_t n = countMinus1;
    do {
        uint8_t const texel = texColumn[columnRow(pos, shift, height)];
        if (texel != 255) *dest = blend(table, reverse, shade[texel], *dest);
        dest += bpl;
        pos += uint32_t(step);
    } while (--n >= 0);
    return pos;
}

// --- quads ------------------------------------------------------------------------------------

void classicDrawWallColumnQuad(int32_t count, uint8_t *dest)
{
    int32_t const bpl = loopBytesPerLine;
    int32_t const shift = loopHeightShift;
    uint32_t p0 = quadColumnPos[0], p1 = quadColumnPos[1], p2 = quadColumnPos[2], p3 = quadColumnPos[3];
    uint32_t const s0 = uint32_t(quadColumnStep[0]), s1 = uint32_t(quadColumnStep[1]);
    uint32_t const s2 = uint32_t(quadColumnStep[2]), s3 = uint32_t(quadColumnStep[3]);
    const uint8_t *const t0 = quadColumnTexture[0], *const t1 = quadColumnTexture[1];
    const uint8_t *const t2 = quadColumnTexture[2], *const t3 = quadColumnTexture[3];
    const uint8_t *const c0 = quadColumnShade[0], *const c1 = quadColumnShade[1];
    const uint8_t *const c2 = quadColumnShade[2], *const c3 = quadColumnShade[3];

    // A count of zero or less draws nothing on the shift path, but the exact-height do-while
    // always draws at least one row.
    if (shift) {
        int32_t n = count;
        while (n > 0) {
            dest[0] = c0[t0[columnRowShifted(p0, shift)]];
            dest[1] = c1[t1[columnRowShifted(p1, shift)]];
            dest[2] = c2[t2[columnRowShifted(p2, shift)]];
            dest[3] = c3[t3[columnRowShifted(p3, shift)]];
            p0 += s0, p1 += s1, p2 += s2, p3 += s3;
            dest += bpl;
            --n;
        }
    } else {
        uint32_t const height = loopTexHeight;
        int32_t n = count;
        do {
            dest[0] = c0[t0[columnRowExact(p0, height)]];
            dest[1] = c1[t1[columnRowExact(p1, height)]];
            dest[2] = c2[t2[columnRowExact(p2, height)]];
            dest[3] = c3[t3[columnRowExact(p3, height)]];
            p0 += s0, p1 += s1, p2 += s2, p3 += s3;
            dest += bpl;
        } while (--n > 0);
    }
    // The end positions are stored back so the next quad call picks up where this one stopped.
    quadColumnPos[0] = p0, quadColumnPos[1] = p1, quadColumnPos[2] = p2, quadColumnPos[3] = p3;
}

void classicDrawMaskedColumnQuad(int32_t count, uint8_t *dest)
{
    int32_t const bpl = loopBytesPerLine;
    int32_t const shift = loopHeightShift;
    uint32_t const height = loopTexHeight;
    uint32_t const mask = uint32_t(loopClampMask);
    uint32_t pos[4];
    for (int j = 0; j < 4; ++j) pos[j] = quadColumnPos[j];
    int32_t n = count;
    // All four lanes share one height, shift and clamp mask, and the do-while draws at least one
    // row.
    do {
        for (int j = 0; j < 4; ++j) {
            uint8_t const texel = quadColumnTexture[j][columnRow(pos[j], shift, height)];
            if (texel != 255) dest[j] = quadColumnShade[j][texel];
            pos[j] = clampedAdvance(pos[j], quadColumnStep[j], mask);
        }
        dest += bpl;
    } while (--n > 0);
    for (int j = 0; j < 4; ++j) quadColumnPos[j] = pos[j];
}

// --- translucent pair --------------------------------------------------------------------------

void classicDrawBlendedColumnPair(uint32_t pos2, int32_t step1, const uint8_t *tex1, const uint8_t *tex2,
                                  uint32_t pos1, uint8_t *dest)
{
    int32_t const bpl = loopBytesPerLine;
    int32_t const shift = loopHeightShift;
    uint32_t const height = loopTexHeight;
    const uint8_t *const table = drawBlendTable;
    int32_t const reverse = drawBlendReverse;
    const uint8_t *const shade1 = loopShadeTable;
    const uint8_t *const shade2 = loopShadeTable2;
    int32_t const step2 = int32_t(spanStepU);

    // `spanStepV` holds the address just past the run in the first column. For example, an end at
    // `dest + 3*bpl` gives q = (3*bpl - 1)/bpl = 2, so three rows are drawn. An end at or before
    // `dest` still draws one row.
    intptr_t const q = (spanStepV - reinterpret_cast<intptr_t>(dest) - 1) / bpl;
    intptr_t rows = q + 1;
    if (rows < 1) rows = 1;
    for (; rows > 0; --rows) {
        uint8_t const a = tex1[columnRow(pos1, shift, height)];
        if (a != 255) dest[0] = blend(table, reverse, shade1[a], dest[0]);
        uint8_t const b = tex2[columnRow(pos2, shift, height)];
        if (b != 255) dest[1] = blend(table, reverse, shade2[b], dest[1]);
        pos1 += uint32_t(step1);
        pos2 += uint32_t(step2);
        dest += bpl;
    }
    // After the call, `spanStepU` no longer holds the step and `spanStepV` no longer holds the end
    // address: both now carry the final positions, truncated to 32 bits.
    spanStepU = intptr_t(int32_t(pos1));
    spanStepV = intptr_t(int32_t(pos2));
}

// --- spans --------------------------------------------------------------------------------------

void classicDrawSpan(int32_t count, int32_t keepSteps, intptr_t shadeOffset, uint32_t v, uint32_t u, uint8_t *dest)
{
    // A nonzero `keepSteps` reuses `loopStepU`/`loopStepV` as left by an earlier span or by
    // `classicSetSpanSteps`.
    if (!keepSteps) {
        loopStepU = int32_t(spanStepU);
        loopStepV = int32_t(spanStepV);
    }
    const uint8_t *const shade = spanShadeBase + shadeOffset;
    const uint8_t *const tex = loopTexture;
    int32_t const ws = loopWidthShift, hs = loopHeightShift;
    uint32_t const du = uint32_t(loopStepU), dv = uint32_t(loopStepV);
    int32_t n = count;
    // Draws `count + 1` pixels from right to left, from `dest` down to `dest - count`, stepping u
    // and v backward. For example, count 5 runs one group of four and then two single pixels.
    while (n >= 3) {
        dest[0] = shade[tex[spanTexel(u, v, ws, hs)]];
        u -= du, v -= dv;
        dest[-1] = shade[tex[spanTexel(u, v, ws, hs)]];
        u -= du, v -= dv;
        dest[-2] = shade[tex[spanTexel(u, v, ws, hs)]];
        u -= du, v -= dv;
        dest[-3] = shade[tex[spanTexel(u, v, ws, hs)]];
        u -= du, v -= dv;
        dest -= 4;
        n -= 4;
    }
    for (; n >= 0; --n) {
        *dest-- = shade[tex[spanTexel(u, v, ws, hs)]];
        u -= du, v -= dv;
    }
}

void classicDrawMaskedSpan(const uint8_t *texture, uint32_t u, int32_t countHigh, int32_t, uint32_t v, uint8_t *dest)
{
    loopTexture = texture;
    // The shade row is read from `spanShadeTable` as an address and is also left in
    // `loopShadeTable`.
    loopShadeTable = reinterpret_cast<const uint8_t *>(spanShadeTable);
    const uint8_t *const shade = loopShadeTable;
    int32_t const ws = loopWidthShift, hs = loopHeightShift;
    uint32_t const du = uint32_t(spanStepU), dv = uint32_t(spanStepV);
    // `countHigh` carries the pixel count minus one in its upper 16 bits, so `(countHigh >> 16) +
    // 1` pixels are drawn from left to right. The fourth argument is ignored.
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
    // Same count and direction as the masked span. The shaded texel is mixed with the frame pixel
    // through the blend table.
    for (int32_t n = countHigh >> 16; n >= 0; --n) {
        uint8_t const texel = texture[spanTexel(u, v, ws, hs)];
        if (texel != 255) *dest = blend(table, reverse, shade[texel], *dest);
        ++dest;
        u += du, v += dv;
    }
}

void classicDrawSlopeRun(uint8_t *dest, int32_t, const uint8_t *const *shades, int32_t count, uint32_t columnBase,
                         uint32_t rowBase)
{
    // Here `spanShadeTable` is the starting depth, and `spanStepU` divided by 8 is its step per
    // pixel.
    int32_t z = int32_t(spanShadeTable);
    int32_t const dz = int32_t(spanStepU) >> 3;
    uint32_t const su = uint32_t(slopeScaleU), sv = uint32_t(slopeScaleV);
    int32_t const ws = loopWidthShift, hs = loopHeightShift;
    const uint8_t *const tex = loopTexture;
    int32_t const destStep = slopeDestStep;
    for (; count > 0; --count) {
        // `(z >> 6) + 16384` must stay inside the 32768-entry reciprocal table, so `z >> 6` has to
        // lie in -16384..16383.
        uint32_t const r = uint32_t(reciprocalTableFloat[(z >> 6) + 16384]);
        z += dz;
        uint32_t const u = su * r + columnBase;
        uint32_t const v = sv * r + rowBase;
        *dest = (*shades)[tex[spanTexel(u, v, ws, hs)]];
        // `shades` points at the current pixel's shade-row pointer and moves back one entry per
        // pixel.
        --shades;
        dest += destStep;
    }
}

// --- screen-tile columns ----------------------------------------------------------------------

static inline int32_t tileTexel(int32_t u, int32_t v, int32_t height) { return (u >> 16) * height + (v >> 16); }

// Draws `count - 1` pixels downward, so a count of 1 or less draws none. The same holds for the
// masked and blended tile columns.
void classicDrawOpaqueTileColumn(int32_t u, int32_t v, int32_t count, const uint8_t *texture, uint8_t *dest)
{
    loopTexture = texture;
    const uint8_t *const shade = loopShadeTable;
    // `h` is the tile height stored by the tile-column setters. For example, u 0x30000 and v
    // 0x28000 with h 64 read texel 3*64+2 = 194.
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

// --- voxel slab ---------------------------------------------------------------------------------

void classicDrawVoxelSlab(int32_t width, int32_t colourPos, int32_t rows, int32_t colourStep,
                          const uint8_t *colourColumn, uint8_t *dest)
{
    // A width of zero or less returns before any row. Otherwise the do-while fills at least one
    // row, even when `rows` is zero or less.
    if (width <= 0) return;
    const uint8_t *const shade = loopShadeTable;
    int32_t const bpl = loopBytesPerLine;
    do {
        // Each row is one colour taken from a 16.16 position. For example, `colourPos` 0x18000
        // picks `colourColumn[1]`, and `colourStep` moves the position once per row.
        memset(dest, shade[colourColumn[colourPos >> 16]], size_t(width));
        dest += bpl;
        colourPos += colourStep;
    } while (--rows > 0);
}
