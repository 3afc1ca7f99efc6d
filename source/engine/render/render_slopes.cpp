// render_slopes.cpp: sloped ceilings and floors. Along a screen column a sloped plane's
// depth changes per pixel, so texture coordinates need a reciprocal per pixel; shade
// follows screen lines of equal depth, which are tilted, through slopalookup. Two
// implementations of the same mapping: integers with a table reciprocal per pixel, or
// single precision with an exact quotient per pixel.
#include "render_slopes.h"

#include <cmath>
#include <utility>
#include <vector>

#include "framelimit.h"
#include "gamehooks.h"
#include "geometry.h"
#include "osd.h"
#include "palette.h"
#include "render_pass.h"
#include "render_state.h"
#include "render_view.h"
#include "sector.h"
#include "tiles.h"
#include "world.h"

// Each entry points at a 256-byte shade table for one screen line. walkColumns starts a new
// SlopeLookupWindow per plane, so only the entries grown during the current call are valid while
// it draws.
const uint8_t *slopalookup[kSlopeLookupEntries];

namespace {

// These helpers compute in unsigned types, so products and negations wrap modulo 2^32 (or 2^64)
// and narrowing keeps the low bits. This gives two's-complement fixed-point results without
// signed-overflow undefined behaviour.
int32_t lo32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int64_t mul64(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }   // wrapping
int32_t neg32(int32_t a) { return int32_t(0u - uint32_t(a)); }
int32_t shl32(int32_t a, int32_t n) { return int32_t(uint32_t(a) << n); }

// A float product taken to a 64-bit integer, kept in range.
int64_t toInt64(float f)
{
    // Only NaN fails f == f. Values near or beyond ±2^63 saturate, because converting an
    // out-of-range float to int64_t is undefined.
    if (!(f == f)) return 0;
    if (f >= 9.2233715e18f) return INT64_MAX;
    if (f <= -9.2233715e18f) return INT64_MIN;
    return int64_t(f);
}

// Texels for the slope loops, which address 2^w columns of 2^h rows: a tile smaller than
// that (one texel wide or high) is drawn from a copy repeated to that size.
std::vector<uint8_t> paddedSlopeTile;

// The tile store is column-major with H rows per column (index c·H + r). A tile at least 2^w by
// 2^h is used as is. Otherwise the shared vector is refilled by wrapping columns and rows: a 1×8
// tile with w = 1, h = 3 gives 2 columns of 8, column 1 copying column 0. The returned pointer
// lasts until the next padded call.
const uint8_t *slopePixels(int32_t tile, int32_t w, int32_t h)
{
    int32_t const W = tileSizes[tile].width, H = tileSizes[tile].height;
    if ((1 << w) <= W && (1 << h) <= H) return tileData[tile];
    int32_t const pw = 1 << w, ph = 1 << h;
    paddedSlopeTile.resize(size_t(pw) * size_t(ph));
    for (int32_t c = 0; c < pw; ++c)
        for (int32_t r = 0; r < ph; ++r) paddedSlopeTile[size_t(c * ph + r)] = tileData[tile][(c % W) * H + r % H];
    return paddedSlopeTile.data();
}

// Per-call values both paths share once their geometry is done.
struct PlaneCall {
    // name and the three check numbers only label the overflow messages in walkColumns: checkFirst
    // for the starting entry, checkTop and checkBottom for a column's first and last entry.
    const char *name;
    int32_t checkFirst, checkTop, checkBottom;
    // mode is drawStat & 0x180. fixedPath draws 0 opaque, 0x80 masked and anything else blended;
    // floatPath hands it on to the column drawer.
    int32_t sector, isFloor, mode;
};

// The ceiling or floor fields of one sector, chosen by planeSource, so both paths read a single
// set.
struct PlaneSource {
    int32_t z0, flags, tile, shade, palette, slope, xpan, ypan;
};

PlaneSource planeSource(const SectorRecord &S, int32_t isFloor)
{
    if (isFloor)
        return {S.floorz, S.floorflags, S.floorpicnum, S.floorshade, S.floorpal, S.floorslope, S.floorxpan, S.floorypan};
    return {S.ceilingz,     S.ceilingflags, S.ceilingpicnum, S.ceilingshade,
            S.ceilingpal,   S.ceilingslope, S.ceilingxpan,   S.ceilingypan};
}

// This is the first row of the plane in column x. For a floor, it is the ceiling limit or the
// floor edge, whichever is lower on screen: with a limit of 100 and an edge of 120, rows start at
// 120.
int32_t topRow(int32_t x, int32_t isFloor)
{
    int32_t t = columnCeilingLimit[x];
    if (isFloor && floorEdgeRows[x] > t) t = floorEdgeRows[x];
    return t;
}

// This is one past the last row, so callers subtract 1. A ceiling ends at its edge row or the
// floor limit, whichever comes first.
int32_t bottomRow(int32_t x, int32_t isFloor)
{
    if (isFloor) return columnFloorLimit[x];
    return ceilingEdgeRows[x] < columnFloorLimit[x] ? ceilingEdgeRows[x] : columnFloorLimit[x];
}

// With a sector value v, passVisibility is scaled by ((v + 16) & 255) / 16. For example, v = 16
// doubles it, and v = 240 wraps to 0.
int32_t sectorVisibility(const SectorRecord &S)
{
    if (S.visibility == 0) return passVisibility;
    return lo32((int64_t(passVisibility) * ((S.visibility + 16) & 255)) >> 4);
}

// The column walk both paths share: row range, lookup checks and growth, the draw, the
// clock. draw(x, y1, y2, i2) draws one column; advance() steps the column factors.
template <class Draw, class Advance>
void walkColumns(const PlaneCall &c, int32_t x1, int32_t x2, int32_t biasAcc, int32_t t, int32_t a0, int32_t dstep,
                 Draw draw, Advance advance)
{
    // A bad starting entry skips the whole plane, while a bad entry later only skips that column.
    int32_t const j0 = (biasAcc >> 15) + topRow(x1, c.isFloor);
    if (uint32_t(j0) >= uint32_t(kSlopeLookupEntries - 1)) {
        OSD_Printf("%s:%d: slopalookup[%d] overflow drawing sector %d!\n", c.name, c.checkFirst, j0, c.sector);
        return;
    }
    SlopeLookupWindow window;
    // The window is seeded at entry j0 with depth counter a0; entry j0 + 1 starts one dstep
    // further.
    window.start(j0, a0, dstep, classicPaletteShades(drawPalette), classicPaletteShadeRows(drawPalette));
    for (int32_t x = x1; x <= x2; ++x) {
        int32_t const bias = biasAcc >> 15;
        int32_t const y1 = topRow(x, c.isFloor), y2 = bottomRow(x, c.isFloor) - 1;
        if (y1 <= y2) {
            int32_t const i1 = bias + y1, i2 = bias + y2;
            if (uint32_t(i1) >= uint32_t(kSlopeLookupEntries)) {
                OSD_Printf("%s:%d: slopalookup[%d] overflow drawing sector %d!\n", c.name, c.checkTop, i1, c.sector);
            } else if (uint32_t(i2) >= uint32_t(kSlopeLookupEntries)) {
                OSD_Printf("%s:%d: slopalookup[%d] overflow drawing sector %d!\n", c.name, c.checkBottom, i2, c.sector);
            } else {
                // Growing before the draw ensures every entry i1..i2 that the draw reads is filled
                // for this plane.
                window.grow(i1, i2);
                draw(x, y1, y2, i2);
                // The clock is polled on columns whose x is a multiple of 16, and only when a
                // column was drawn.
                if ((x & 15) == 0) PollGameClock();
            }
        }
        // Stepping happens for empty or rejected columns too, so the factors stay aligned with x.
        advance();
        // biasAcc counts lines in units of 2^-15: t = 16384 moves the bias by half a line per
        // column.
        biasAcc = int32_t(uint32_t(biasAcc) + uint32_t(t));
    }
}

// A falling bias starts high enough that every row still fits below 16384. With viewHeight 200,
// the start is 16180 lines, and row 199 lands on entry 16379. A rising bias starts at 4 lines.
int32_t biasStart(int32_t t) { return (t < 1 ? 16380 - viewHeight : 4) * 32768; }

// Runs are addressed from their bottom row y2, whose entry is slopalookup[i2]. grouscan sets
// slopeDestStep to minus one row offset.
uint8_t *columnDest(int32_t x, int32_t y2) { return viewWindowOrigin + frameRowOffsets[y2] + x; }

void fixedPath(const PlaneCall &c, const PlaneSource &p, const SectorRecord &S, int32_t x1, int32_t x2, int32_t w,
               int32_t h, int32_t sx, int32_t sy)
{
    // The slope is measured against the sector's first wall: (fx, fy) is that wall's vector and L
    // is its length. (fxi, nfyi) is that vector scaled by slope / L, the plane's height change per
    // map unit.
    const WallRecord &F = walls[S.firstwall];
    const WallRecord &G = walls[F.nextpoint];
    int32_t const fx = int32_t(uint32_t(G.x) - uint32_t(F.x)), fy = int32_t(uint32_t(G.y) - uint32_t(F.y));
    int32_t const L = mathSqrtShifted(uint32_t(int64_t(fx) * fx + int64_t(fy) * fy));
    // A zero-length reference wall has fx = fy = 0: its reciprocal never matters.
    int32_t const r = L > 0 ? classicTableReciprocal(L) : 1 << 30;
    int32_t const i = lo32((int64_t(p.slope) * r) >> 21);
    int32_t const fxi = mul32(fx, i), nfyi = neg32(mul32(i, fy));

    // a and b are the per-column changes of the ray direction. Au and Av are the ray direction at
    // column x1, forward scaled by viewingRangeInverse plus the sideways offset k.
    int32_t a = neg32(lo32((int64_t(viewSin) * viewWidthRecip) >> 19));
    int32_t b = lo32((int64_t(viewCos) * viewWidthRecip) >> 19);
    int32_t const k = mul32(viewWidthRecip, x1 - viewHalfWidth);
    int64_t const R = viewingRangeInverse;
    int32_t Au = lo32((int64_t(viewCos) * 16 * R) >> 16) - lo32((int64_t(viewSin) * k) >> 27);
    int32_t Av = lo32((int64_t(viewSin) * 16 * R) >> 16) + lo32((int64_t(viewCos) * k) >> 27);
    int32_t const Au0 = Au, Av0 = Av;
    // This is the eye position in texture units; V runs opposite to map y.
    int32_t U0 = mul32(viewPosX, 256), V0 = mul32(neg32(viewPosY), 256);
    int64_t const D = int64_t(viewClipScale) * 512;
    int32_t const Dlo = lo32(D);
    int32_t const dz = lo32((mul64(b, fxi) + mul64(a, nfyi)) >> 25);

    // With flag 0x40, the texture follows the first wall. (dxn, dyn) is its direction in 16.16,
    // and every term is rotated into that frame. The V-side terms are further multiplied by Ls and
    // shifted right 12, with Ls derived from slope² + 2^24.
    if (p.flags & 0x40) {
        int32_t const dxn = lo32((int64_t(fx) * r) >> 14), dyn = lo32((int64_t(r) * fy) >> 14);
        int64_t const Ls = mathSqrtShifted(uint32_t(int64_t(p.slope) * p.slope + (1 << 24)));
        int64_t const d1 = int64_t(F.x) - viewPosX, d2 = mul64(int64_t(viewPosY) - F.y, 256);
        int32_t const a2 = lo32((mul64(b, dyn) + mul64(a, dxn)) >> 16);
        int32_t const b2 = lo32(mul64(lo32((mul64(a, dyn) + mul64(-int64_t(b), dxn)) >> 16), Ls) >> 12);
        int32_t const U2 = lo32((mul64(dyn, d2) + mul64(mul64(-256, d1), dxn)) >> 16);
        int32_t const V2 = lo32(mul64(lo32((mul64(mul64(256, d1), dyn) + mul64(d2, dxn)) >> 16), Ls) >> 12);
        int32_t const Au2 = lo32((mul64(Av, dyn) + mul64(Au, dxn)) >> 16);
        int32_t const Av2 = lo32(mul64(lo32((mul64(dyn, Au) - mul64(dxn, Av)) >> 16), Ls) >> 12);
        a = a2, b = b2, U0 = U2, V0 = V2, Au = Au2, Av = Av2;
    }
    // Flag 0x04 swaps the texture axes. The step terms swap with a sign change so that U and V
    // keep their orientation.
    if (p.flags & 0x04) {
        std::swap(U0, V0);
        int32_t const t = Au;
        Au = neg32(Av), Av = neg32(t);
        int32_t const s = a;
        a = neg32(b), b = neg32(s);
    }
    // Flags 0x10 and 0x20 mirror U and V by negating the origin and both step terms of that axis.
    if (p.flags & 0x10) U0 = neg32(U0), Au = neg32(Au), a = neg32(a);
    if (p.flags & 0x20) V0 = neg32(V0), Av = neg32(Av), b = neg32(b);

    // zr is the plane's height relative to the eye, taken at the eye's x, y: the z difference at
    // the first wall plus the slope's rise from there.
    int32_t const zr = mul32(int32_t(uint32_t(p.z0) - uint32_t(viewPosZ)), 256) +
                       lo32((mul64(int64_t(viewPosY) - F.y, fxi) + mul64(int64_t(viewPosX) - F.x, nfyi)) >> 9);
    // B is the depth accumulator. Depth at row y of the current column is (B >> 6) + (y·D >> 16),
    // and it falls by dz per column.
    int32_t B = lo32(mul64(1 - int64_t(viewHorizon), Dlo) >> 10) - lo32((mul64(nfyi, Au0) + mul64(fxi, Av0)) >> 17);
    // These are texture offsets: the eye position shifted up by 12 + sx (or sy), plus the pan at
    // 2^24 per unit.
    uint32_t const Ub = (uint32_t(U0) << (sx + 12)) + uint32_t(p.xpan) * (1u << 24);
    uint32_t const Vb = (uint32_t(V0) << (sy + 12)) + uint32_t(p.ypan) * (1u << 24);
    // These are per-column texture numerators, kept at 2^sx and 2^sy scale and handed to the loops
    // shifted right 10.
    int32_t Uc = shl32(lo32(mul64(Au, zr) >> 20), sx);
    int32_t Vc = shl32(lo32(mul64(Av, -int64_t(zr)) >> 20), sy);
    // dstep is the depth change per screen row and the lookup window's step.
    int32_t const dstep = int32_t(D >> 16);
    spanStepU = intptr_t(-int32_t(D >> 13));
    int32_t const vis = sectorVisibility(S);
    // The sector visibility is weighted by zr, so the shade a depth gets depends on how far the
    // plane is from the eye height.
    drawVisibility = lo32(mul64(mul32(zr, vis) >> 13, viewClipScale) >> 16);
    // t is the per-column change in lookup bias, in 2^-15 lines, derived from the depth change dz.
    int32_t const t = lo32(mul64(neg32(dz), viewProjectionScale) >> 16);
    // a0 is the depth counter for entry j0: the depth at x1's first row plus |dstep|.
    int32_t const a0 = lo32(mul64(Dlo, topRow(x1, c.isFloor)) >> 16) + (B >> 6) + (dstep < 0 ? -dstep : dstep);
    (void)w, (void)h;

    walkColumns(
        c, x1, x2, biasStart(t), t, a0, dstep,
        [&](int32_t x, int32_t y1, int32_t y2, int32_t i2) {
            slopeScaleU = Uc >> 10;
            slopeScaleV = Vc >> 10;
            // This holds the depth of row y2, not a table address.
            spanShadeTable = intptr_t((B >> 6) + lo32(mul64(y2, Dlo) >> 16));
            uint8_t *const dest = columnDest(x, y2);
            int32_t const n = y2 - y1 + 1;
            if (c.mode == 0)
                classicDrawSlopeRun(dest, 0, &slopalookup[i2], n, Ub, Vb);
            else if (c.mode == 0x80)
                classicDrawMaskedSlopeRun(dest, &slopalookup[i2], n, Ub, Vb);
            else
                classicDrawBlendedSlopeRun(dest, &slopalookup[i2], n, Ub, Vb);
        },
        [&] {
            // Each column adds the a and b step terms times zr to the numerators and moves the
            // depth accumulator by dz, matching the setup above.
            Uc = int32_t(uint32_t(Uc) + (uint32_t(lo32(mul64(zr, a) >> 28)) << sx));
            Vc = int32_t(uint32_t(Vc) + (uint32_t(lo32(mul64(b, -int64_t(zr)) >> 28)) << sy));
            B = int32_t(uint32_t(B) - uint32_t(dz));
        });
}

// This is the same mapping in single precision. Here a zero-length reference wall draws nothing,
// and the drawer divides exactly per pixel instead of using a table reciprocal.
void floatPath(const PlaneCall &c, const PlaneSource &p, const SectorRecord &S, int32_t x1, int32_t x2, int32_t sx,
               int32_t sy)
{
    const WallRecord &F = walls[S.firstwall];
    const WallRecord &G = walls[F.nextpoint];
    float const fx = float(int64_t(G.x) - F.x), fy = float(int64_t(G.y) - F.y);
    int32_t const L = mathSqrtShifted(uint32_t(int64_t(G.x - F.x) * (G.x - F.x) + int64_t(G.y - F.y) * (G.y - F.y)));
    if (L <= 0) return;   // no reference direction: nothing to slope along
    float const r = 1073741824.0f / float(L);
    float const i = float(p.slope) * r * 0x1p-21f;
    float const fxi = fx * i, nfyi = -(i * fy);

    float a = -(float(viewSin) * float(viewWidthRecip) * 0x1p-19f);
    float b = float(viewCos) * float(viewWidthRecip) * 0x1p-19f;
    float const k = float(viewWidthRecip) * float(x1 - viewHalfWidth);
    float const R = float(viewingRangeInverse);
    float Au = float(viewCos) * 16.0f * R * 0x1p-16f - float(viewSin) * k * 0x1p-27f;
    float Av = float(viewSin) * 16.0f * R * 0x1p-16f + float(viewCos) * k * 0x1p-27f;
    float const Au0 = Au, Av0 = Av;
    int32_t U0 = mul32(viewPosX, 256), V0 = mul32(neg32(viewPosY), 256);
    float const D = float(viewClipScale) * 512.0f;
    float const dz = (b * fxi + a * nfyi) * 0x1p-25f;

    if (p.flags & 0x40) {
        float const dxn = fx * r * 0x1p-14f, dyn = r * fy * 0x1p-14f;
        float const Ls = float(mathSqrtShifted(uint32_t(int64_t(p.slope) * p.slope + (1 << 24))));
        float const d1 = float(int64_t(F.x) - viewPosX), d2 = float(int64_t(viewPosY) - F.y) * 256.0f;
        float const a2 = (b * dyn + a * dxn) * 0x1p-16f;
        float const b2 = (a * dyn - b * dxn) * 0x1p-16f * Ls * 0x1p-12f;
        U0 = classicSlopeNearest((dyn * d2 - 256.0f * d1 * dxn) * 0x1p-16f);
        V0 = classicSlopeNearest((256.0f * d1 * dyn + d2 * dxn) * 0x1p-16f * Ls * 0x1p-12f);
        float const Au2 = (Av * dyn + Au * dxn) * 0x1p-16f;
        float const Av2 = (dyn * Au - dxn * Av) * 0x1p-16f * Ls * 0x1p-12f;
        a = a2, b = b2, Au = Au2, Av = Av2;
    }
    if (p.flags & 0x04) {
        std::swap(U0, V0);
        float const t = Au;
        Au = -Av, Av = -t;
        float const s = a;
        a = -b, b = -s;
    }
    if (p.flags & 0x10) U0 = neg32(U0), Au = -Au, a = -a;
    if (p.flags & 0x20) V0 = neg32(V0), Av = -Av, b = -b;

    float const zr = float(int64_t(p.z0) - viewPosZ) * 256.0f +
                     (float(int64_t(viewPosY) - F.y) * fxi + float(int64_t(viewPosX) - F.x) * nfyi) * 0x1p-9f;
    float B = float(1 - int64_t(viewHorizon)) * D * 0x1p-10f - (nfyi * Au0 + fxi * Av0) * 0x1p-17f;
    // Only the high 16 bits of the offsets are kept for the float drawer.
    uint32_t const Ub = ((uint32_t(U0) << (sx + 12)) + uint32_t(p.xpan) * (1u << 24)) >> 16;
    uint32_t const Vb = ((uint32_t(V0) << (sy + 12)) + uint32_t(p.ypan) * (1u << 24)) >> 16;
    float const su = float(1 << sx), sv = float(1 << sy);
    float Uc = Au * zr * 0x1p-20f * su;
    float Vc = Av * -zr * 0x1p-20f * sv;
    float const stepU = zr * a * 0x1p-28f * su, stepV = b * -zr * 0x1p-28f * sv;
    int32_t const dstep = classicSlopeNearest(D * 0x1p-16f);
    int32_t const vis = sectorVisibility(S);
    // toInt64 keeps the float product's conversion defined before the same shifts as the integer
    // path.
    drawVisibility = lo32(mul64(toInt64(zr * float(vis)) >> 13, viewClipScale) >> 16);
    int32_t const t = classicSlopeNearest(-dz * float(viewProjectionScale) * 0x1p-16f);
    int32_t const a0 =
        classicSlopeNearest(D * float(topRow(x1, c.isFloor)) * 0x1p-16f + B * 0x1p-6f + float(dstep < 0 ? -int64_t(dstep) : dstep));
    // rowDepth is D / 2^16, the depth of one row. Each column starts at the depth of row y2 and
    // moves toward y1 by -rowDepth per pixel.
    float const rowDepth = 512.0f * float(viewClipScale) * 0x1p-16f;

    walkColumns(
        c, x1, x2, biasStart(t), t, a0, dstep,
        [&](int32_t x, int32_t y1, int32_t y2, int32_t i2) {
            SlopeColumnFloat col;
            col.depth = B * 0x1p-6f + rowDepth * float(y2);
            col.depthStep = -rowDepth;
            col.nu = Uc * 1024.0f;
            col.nv = Vc * 1024.0f;
            col.ub = Ub;
            col.vb = Vb;
            classicDrawSlopeColumnFloat(c.mode, columnDest(x, y2), &slopalookup[i2], y2 - y1 + 1, col);
        },
        [&] {
            Uc += stepU;
            Vc += stepV;
            B -= dz;
        });
}

}  // namespace

void grouscan(int32_t x1, int32_t x2, int32_t sector, int32_t isFloor)
{
    const SectorRecord &S = sectors[sector];
    PlaneSource const p = planeSource(S, isFloor);
    // Flag 2 marks a sloped plane, whose height under the eye comes from its slope; a flat plane
    // uses z0.
    int32_t const eyeZ = (p.flags & 2) ? (isFloor ? sectorGetSlopedFloorZ(&S, viewPosX, viewPosY)
                                                  : sectorGetSlopedCeilingZ(&S, viewPosX, viewPosY))
                                       : p.z0;
    // z grows downward, so a floor must lie below the eye and a ceiling above it. Otherwise its
    // back faces the view and nothing is drawn.
    if (isFloor ? eyeZ <= viewPosZ : viewPosZ <= eyeZ) return;

    drawStat = p.flags;
    // A tile number outside the range becomes tile 0.
    int32_t tile = uint32_t(p.tile) < uint32_t(MAXTILES) ? p.tile : 0;
    // An animation leaving the tile range keeps the unanimated tile.
    if (tileAnims[tile].speedType & 0xC0) tile = classicAnimatedTile(tile, sector);
    drawTile = int16_t(tile);
    drawShade = p.shade;
    drawPalette = p.palette;
    classicMarkTileDrawn(tile);
    // An empty tile, or one that fails to load, is still marked drawn but not drawn.
    if (tileSizes[tile].width < 1 || tileSizes[tile].height < 1) return;
    if (!tileData[tile]) tileLoad(int16_t(tile));
    if (!tileData[tile]) return;

    int32_t const pic = tilePicSizes[tile];
    int32_t w = pic & 15, h = pic >> 4;
    // sx and sy enlarge texture coordinates of small tiles up to 2^8 (2^9 with flag 0x08). For
    // example, a 64-wide tile (w = 6) with the flag clear gets sx = 2.
    int32_t const extra = (drawStat & 0x08) ? 9 : 8;
    int32_t const sx = extra - w < 0 ? 0 : extra - w, sy = extra - h < 0 ? 0 : extra - h;
    // The loops shift by 32 - w: a tile whose size nibble is 0 is addressed as 2 texels.
    if (w < 1) w = 1;
    if (h < 1) h = 1;

    slopeDestStep = -frameRowOffsets[1];
    loopWidthShift = w;
    loopHeightShift = h;
    // This is taken after the clamp, so one-texel tiles are padded to the two texels the loops
    // address.
    loopTexture = slopePixels(tile, w, h);

    // Modes 0x100 and 0x180 select the two blend-table variants. Without a loaded table the plane
    // is skipped.
    int32_t const mode = drawStat & 0x180;
    if (mode == 0x100) paletteSelectBlendTable(0, 0);
    if (mode == 0x180) paletteSelectBlendTable(0, 1);
    if ((mode & 0x100) && !drawBlendTable) return;   // no blend table loaded
    // Tile state and loop globals are set even when no column is drawn.
    if (x1 > x2) return;

    // The PlaneCall numbers only label overflow messages; the path choice follows r_fpgrouscan.
    if (r_fpgrouscan) {
        PlaneCall const c{"fgrouscan", 3558, 3576, 3581, sector, isFloor, mode};
        floatPath(c, p, S, x1, x2, sx, sy);
    } else {
        PlaneCall const c{"grouscan", 3860, 3878, 3883, sector, isFloor, mode};
        fixedPath(c, p, S, x1, x2, w, h, sx, sy);
    }
}
