// render_voxel.cpp: voxel models. Without a depth buffer the cells are visited in eight
// passes from the model's edges towards the cell under the camera, so nearer cells
// overwrite farther ones; each visible slab becomes a screen rectangle of one colour per
// row. Screen columns and row scales come from the per-view scale table by depth.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine.h"
#include "framelimit.h"
#include "palette.h"
#include "render_bunch.h"
#include "render_floorsprite.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_state.h"
#include "render_texture.h"
#include "render_view.h"
#include "video.h"
#include "voxel.h"

namespace {

// Builds the slab-height reciprocals: entry h holds 16777215 / h (about 2^24 / h) for h from 1 to
// 1023, and entry 0 stays 0. drawCell multiplies the slab's cell count by an entry and shifts
// right by 8 to get a 16.16 step. For example, k = 4 and h = 8 give 4 * 2097151 >> 8 = 32767,
// close to (4 << 16) / 8 = 32768.
constexpr std::array<int32_t, 1024> slabReciprocals()
{
    std::array<int32_t, 1024> a{};
    for (int32_t h = 1; h < 1024; ++h) a[size_t(h)] = 16777215 / h;
    return a;
}

// SX and SY are indexed from 0 up to max(xsize, ysize) inclusive, hence one entry more than the
// cell limit. scaleIndex clamps its indices to 1..kScaleEntries - 1.
constexpr int32_t kStepEntries = kVoxelMaxCells + 1;
constexpr int32_t kScaleEntries = 131072;

// Keeps the low 32 bits and wraps rather than saturates, so for example 2^32 + 5 becomes 5.
int32_t lo32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Little-endian 32-bit read from an unaligned byte pointer, used for the model header and the
// column offsets.
int32_t readInt32(const uint8_t *p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// Little-endian 16-bit read, sign-extended, used for the per-cell slab offsets.
int32_t readInt16(const uint8_t *p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// Upper 32 bits of a product, kept inside int32 (the operands here may pass 32 bits).
int64_t hi(int64_t a, int64_t b)
{
    // The product is formed in 128 bits, so 64-bit operands cannot overflow before the shift; the
    // result is then saturated to the int32 range. For example, hi(2^32, 5) = 5.
    __int128 const p = (__int128(a) * b) >> 32;
    return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : int64_t(p);
}

// Passed as the opaque context of the column clipper, carrying the model's depth d and its map
// position x, y to voxelInFront.
struct VoxelClip {
    int32_t d, x, y;
};

// The face-sprite rule: the scan's wall is nearer than the model standing at (x, y).
int32_t voxelInFront(int32_t scan, int32_t *, int32_t *, void *context)
{
    // Returns 0 when both ends of the wall are at or beyond the model's depth. When both ends are
    // nearer, it returns 1 without the side test. When the wall straddles that depth, the sign of
    // the cross product of P->Q with P->(x, y) decides the result: 0 or above keeps the model in
    // front. The two pointer arguments are not read.
    const VoxelClip &f = *static_cast<const VoxelClip *>(context);
    int32_t const e1 = scanDepth1[scan], e2 = scanDepth2[scan];
    if (e1 >= f.d && e2 >= f.d) return 0;
    const WallRecord &P = walls[scanWall[scan]];
    const WallRecord &Q = walls[P.nextpoint];
    int64_t const side = (int64_t(Q.x) - P.x) * (int64_t(f.y) - P.y) - (int64_t(f.x) - P.x) * (int64_t(Q.y) - P.y);
    if (side >= 0 && (e1 >= f.d || e2 >= f.d)) return 0;
    return 1;
}

// Everything the passes read.
struct Model {
    const uint8_t *level;
    int32_t xsize, ysize, zsize;
    const uint8_t *columns;   // columnOffsets; slab offsets count from here
    const uint8_t *cells;     // cellOffsets
    bool xflip, yflip;
    // vk holds the sprite's 0x30 flag bits. mP is the mip shift still to apply when level 0 is
    // drawn in place of the chosen mip level.
    int32_t vk, mP;
    // L0 and D0 are the lateral position and depth of the model's (0, 0) cell corner. gx and gy
    // are the view-space steps of one cell. spread is half of |gx| + |gy|, the depth taken either
    // side of a cell's reference corner.
    int64_t L0, D0, gx, gy, spread;
    // SX[i] = i * gx and SY[i] = i * gy, precomputed so the passes index them rather than
    // multiply; either table may be indexed by an x or a y cell number.
    int64_t SX[kStepEntries], SY[kStepEntries];
    // ez, tz and bz are in model z units of 1/32768 cell: ez is the eye's height, and tz and bz
    // are the clipped model top and bottom, both relative to the eye. yf is the vertical screen
    // scale.
    int64_t yf, ez, tz, bz;
    // The cell under the camera, which may lie outside the model; the drawing code clamps its own
    // copies to the grid.
    int64_t cxr, cyr;
    const int32_t *T;
    const int32_t *top, *bottom;   // per view column
};

// Maps a depth to a scale-table index of depth >> 14, clamped to 1..131071. For example, depth
// 65536 gives 4, and any depth under 32768 gives 1.
int32_t scaleIndex(int64_t v)
{
    int64_t const i = v >> 14;
    return int32_t(i < 1 ? 1 : i > kScaleEntries - 1 ? kScaleEntries - 1 : i);
}

// Lateral and depth offsets of a cell corner from its reference corner (x, y).
struct CornerOffset {
    int64_t lateral, depth;
};

// Rotates a corner step (dx, dy) by the cell axes: (1, 0) gives (gx, gy) and (0, 1) gives (gy,
// -gx), which match how drawPass steps lambda and delta along x and y.
CornerOffset cornerOffset(const Model &m, int32_t dx, int32_t dy)
{
    return {dx * m.gx + dy * m.gy, dx * m.gy - dy * m.gx};
}

void drawCell(const Model &m, int32_t c, int32_t y, int64_t lambda, int64_t delta, const CornerOffset &left,
              const CornerOffset &right, uint8_t faceMask, uint8_t topBit, uint8_t bottomBit)
{
    // Cells at or nearer than voxelNearLimit, or deeper than 2146435071, are skipped.
    if (!(delta > voxelNearLimit && delta <= 2146435071)) return;
    // Each column c has ysize + 1 16-bit offsets. Entries y and y + 1 bound cell (c, y)'s slab
    // bytes within the column's data, and equal offsets mean an empty cell.
    const uint8_t *const offsets = m.cells + 2 * (int64_t(c) * (m.ysize + 1) + y);
    int32_t const from = readInt16(offsets), to = readInt16(offsets + 2);
    if (from == to) return;
    int64_t const vri = viewingRangeInverse;
    // The left column is the half width plus the left corner's lateral scaled by the table entry
    // for that corner's depth, held at 0 or more. The right column adds the corner difference
    // converted by viewingRangeInverse, as drawPass does, and is capped at viewWidth; it is
    // exclusive, since rx - lx is the drawn width.
    int64_t const lx = std::max<int64_t>(0, viewHalfWidth + hi(lambda >> 3, m.T[scaleIndex(delta + left.depth)]));
    int64_t const lambdaR = lambda + (((right.lateral - left.lateral) * vri) >> 16);
    int64_t const rx =
        std::min<int64_t>(viewWidth, viewHalfWidth + hi(lambdaR >> 3, m.T[scaleIndex(delta + right.depth)]));
    if (rx <= lx) return;
    // sN and sF are the row scales at the cell's near and far depths. The extra mP shift pairs
    // with the view cosine and sine being shifted by mP.
    int64_t const sN = (m.yf * m.T[scaleIndex(delta - m.spread)]) >> (12 + m.mP);
    int64_t const sF = (m.yf * m.T[scaleIndex(delta + m.spread)]) >> (12 + m.mP);
    // The defaults leave rows unclipped; the sector's ceiling and floor clip every sprite kind
    // except vk 0x30.
    int64_t rt = 0, rb = INT32_MAX;
    if (m.vk != 0x30) {
        // Each bound takes the scale that puts it farther from the horizon, so the clip is the
        // looser of the cell's near and far edges.
        rt = viewHorizon + hi(m.tz, m.tz < 0 ? sN : sF);
        rb = viewHorizon + hi(m.bz, m.bz >= 0 ? sN : sF);
    }
    // Vertical limits are read at column lx only and then applied to the whole rectangle of the
    // cell.
    int64_t const tl = std::max<int64_t>({m.top[lx], rt, 0});
    int64_t const bl = std::min<int64_t>({m.bottom[lx], rb, viewHeight});
    if (bl <= tl) return;

    // A slab is laid out as its top z, its cell count k, its face bits, and then k colours. The
    // column's 32-bit offset plus from and to bound this cell's slabs.
    const uint8_t *p = m.columns + readInt32(m.columns + 4 * c) + from;
    const uint8_t *const end = m.columns + readInt32(m.columns + 4 * c) + to;
    while (p < end) {
        int32_t const k = p[1];
        uint8_t const faces = p[2];
        const uint8_t *const colours = p + 3;
        // A flipped model mirrors the slab vertically. For example, with zsize 64, t 10 and k 4
        // the slab starts at 50.
        int64_t const t = m.yflip ? int64_t(m.zsize) - p[0] - k : p[0];
        p += 3 + k;
        int64_t const z1 = (t << 15) - m.ez, z2 = z1 + (int64_t(k) << 15);
        int64_t y1, y2;
        // A slab wholly below the eye shows its top face, and one wholly above shows its bottom; a
        // slab crossing the eye shows only side faces. The far and near scales are picked per end
        // so that the visible face is covered.
        if (z1 >= 0) {
            if (!(faces & (faceMask | topBit))) continue;
            y1 = viewHorizon + hi(z1, sF), y2 = viewHorizon + hi(z2, sN);
        } else if (z2 < 0) {
            if (!(faces & (faceMask | bottomBit))) continue;
            y1 = viewHorizon + hi(z1, sN), y2 = viewHorizon + hi(z2, sF);
        } else {
            if (!(faces & faceMask)) continue;
            y1 = viewHorizon + hi(z1, sN), y2 = viewHorizon + hi(z2, sN);
        }
        int64_t position = 0, step = 0;
        // With one colour, no step is needed: position and step stay 0 and only the top clip
        // applies.
        if (k == 1) {
            y1 = std::max(y1, tl);
        } else {
            int64_t const h = y2 - y1;
            // step is the 16.16 colour advance per row. For example, k = 2 over h = 16 rows gives
            // about 8192, that is 1/8 colour per row. A height under 1 leaves the step at 0.
            if (h >= 1 && h <= 1023) step = (uint32_t(k) * uint32_t(voxelSlabReciprocals[size_t(h)])) >> 8;
            else if (h > 1023) step = (int64_t(k) << 16) / h;
            // When the top is clipped, the colour position is advanced by the rows skipped.
            if (y1 < tl) {
                position = (tl - y1) * step;
                y1 = tl;
            }
            // A flipped slab reads its colours from the far end: it starts one step short of k <<
            // 16 and steps backwards.
            if (m.yflip) {
                position = (int64_t(k) << 16) - position - step;
                step = -step;
            }
        }
        y2 = std::min(y2, bl);
        if (y2 > y1)
            classicDrawVoxelSlab(int32_t(rx - lx), int32_t(position), int32_t(y2 - y1), int32_t(step), colours,
                                 viewWindowOrigin + frameRowOffsets[y1] + lx);
    }
}

// One pass: x from x0 towards x1 (inclusive), y from y0 towards y1 (inclusive).
void drawPass(const Model &m, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    int32_t const xs = x1 >= x0 ? 1 : -1, ys = y1 >= y0 ? 1 : -1;
    auto sign = [](int64_t v) { return v < 0 ? 0 : v == 0 ? 1 : 2; };
    // Classifies the pass's first cell as below (0), equal to (1) or above (2) the camera's cell
    // on each axis. kEdges then picks the two corners giving the cell's leftmost and rightmost
    // screen extent.
    int32_t const sx = sign(x0 - m.cxr), sy = sign(y0 - m.cyr);
    // Corners giving the cell's left and right screen columns, as (dx, dy) from (x, y).
    static constexpr int8_t kEdges[3][3][4] = {
        {{0, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 0, 0}},
        {{0, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {{0, 0, 1, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}},
    };
    const int8_t *const e = kEdges[sx][sy];
    CornerOffset const left = cornerOffset(m, e[0], e[1]), right = cornerOffset(m, e[2], e[3]);
    // Marks the two side faces that can face the camera, with bits 0x01/0x02 for x and 0x04/0x08
    // for y. An x-flipped model swaps bits 0 and 1, so 0x09 becomes 0x0A.
    uint8_t faceMask = uint8_t((x0 < m.cxr ? 0x02 : 0x01) + (y0 < m.cyr ? 0x08 : 0x04));
    if (m.xflip) faceMask = uint8_t((faceMask & ~3) | ((faceMask & 1) << 1) | ((faceMask & 2) >> 1));
    // Vertical flipping swaps which face bit counts as the top and which as the bottom.
    uint8_t const topBit = m.yflip ? 0x20 : 0x10, bottomBit = m.yflip ? 0x10 : 0x20;
    int64_t const vri = viewingRangeInverse;
    // One step in y moves the lateral by gy and the depth by -gx, matching cornerOffset(0, 1).
    int64_t const lambdaStep = (m.gy * vri) >> 16;
    for (int32_t x = x0;; x += xs) {
        int32_t const c = m.xflip ? m.xsize - 1 - x : x;
        int64_t lambda = (((m.L0 + m.SY[y0]) + m.SX[x]) * vri >> 16) + ((left.lateral * vri) >> 16);
        int64_t delta = m.D0 - m.SX[y0] + m.SY[x];
        for (int32_t y = y0;; y += ys) {
            drawCell(m, c, y, lambda, delta, left, right, faceMask, topBit, bottomBit);
            if (y == y1) break;
            if (ys > 0) lambda += lambdaStep, delta -= m.gx;
            else lambda -= lambdaStep, delta += m.gx;
        }
        if (x == x1) break;
    }
}

// A level is drawable only when its data exists and its flag in voxelLevelOk is set.
bool levelUsable(int32_t voxel, int32_t level) { return voxelData[voxel][level] && voxelLevelOk[voxel][level]; }

}  // namespace

extern const std::array<int32_t, 1024> voxelSlabReciprocals = slabReciprocals();

// Returns 0 when there is no valid model or scale table, no open view column, or a model scaled to
// nothing. It returns 1 when the model is drawn or lies wholly off screen above or below. It
// adjusts the view sprite's x, y and z in place.
int32_t classicDrawVoxelSprite(SpriteRecord *s, int32_t voxel, uint32_t flags, int32_t d)
{
    if (uint32_t(voxel) >= uint32_t(MAXVOXELS) || !levelUsable(voxel, 0) || !voxelScaleTable) return 0;
    if (viewWidth <= 0) return 0;
    int32_t const vk = s->flags & 0x30;
    bool const xflip = (flags & 0x04) != 0, yflip = (flags & 0x08) != 0;

    int64_t xr = s->xscale;
    // When the owner sprite's 0x30 bits equal 0x10, the width is widened by 5/4, so an xscale of
    // 64 becomes 80.
    if (uint32_t(s->owner) < uint32_t(kMaxSprites) && (sprites[s->owner].flags & 0x30) == 0x10) xr = (xr * 5) >> 2;

    // Column limits of the view, then the walls drawn nearer.
    for (int32_t x = 0; x < viewWidth; ++x) {
        // Seeds per-column top and bottom rows, relative to the window, from the open view span.
        // The clipper then narrows them wherever voxelInFront reports a nearer wall.
        nextFloorEdgeRows[x] = int16_t(viewColumnTop[viewWindowX1 + x] - viewWindowY1);
        nextCeilingEdgeRows[x] = int16_t(viewColumnBottom[viewWindowX1 + x] - viewWindowY1);
    }
    VoxelClip clip{d, s->x, s->y};
    if (!classicClipSpriteColumns(0, viewWidth - 1, 0, voxelInFront, &clip)) return 0;
    // The wall-column buffers are reused as the model's column limits, so their wall data is
    // overwritten here.
    int32_t *const top = wallColumnTexX, *const bottom = wallColumnScale;
    bool open = false;
    for (int32_t x = 0; x < viewWidth; ++x) {
        top[x] = nextFloorEdgeRows[x];
        bottom[x] = nextCeilingEdgeRows[x];
        open |= top[x] < bottom[x];
    }
    if (!open) return 0;

    // Offsets, written back into the view sprite.
    int32_t xo = int8_t(s->xoffset), yo = int8_t(s->yoffset);
    if (xflip) xo = -xo;
    if (yflip && vk != 0) yo = -yo;
    s->z -= yo * s->yscale * 4;
    float const f = vk == 0x10 ? 1.0f : 0.8f;
    int32_t const kx = int32_t(f * float(sineTable[s->ang & 2047]) * float(s->xscale));
    int32_t const ky = int32_t(f * float(sineTable[(s->ang + 1536) & 2047]) * float(s->xscale));
    s->x -= lo32((int64_t(kx) * xo) >> 16);
    s->y -= lo32((int64_t(ky) * xo) >> 16);

    const SectorRecord &sec = sectors[s->sectnum];
    // A nonzero sector visibility v scales the pass value by ((v + 16) & 255) / 16. For example, v
    // = 16 doubles it, while v = 240 wraps to 0.
    drawVisibility = sec.visibility == 0 ? passVisibility
                                         : lo32((int64_t((sec.visibility + 16) & 255) * passVisibility) >> 4);
    const SpriteExt &ext = spriteExt[s->owner];
    int64_t const px = int64_t(s->x) + ext.mdposxoff, py = int64_t(s->y) + ext.mdposyoff,
                  pz = int64_t(s->z) + ext.mdposzoff;
    int32_t const a = s->ang + ext.angoff + 1536;
    // A ceiling or floor whose flags have either of the low two bits set does not clip the model.
    int64_t const zc = (sec.ceilingflags & 3) == 0 ? sec.ceilingz : INT32_MIN;
    int64_t const zf = (sec.floorflags & 3) == 0 ? sec.floorz : INT32_MAX;

    // e is the model's depth along the view direction, and it sets both the shade and the mip
    // choice.
    int64_t const e = ((px - viewPosX) * viewCos + (py - viewPosY) * viewSin) >> 6;
    int64_t const ae = std::llabs(e);
    loopShadeTable = classicShadeTable(drawPalette, lo32((ae * drawVisibility) >> 21), drawShade);
    loopBytesPerLine = frameRowOffsets[1];

    // The mip level goes up by one at each doubling of depth beyond 1310720. For example, a depth
    // of 3000000 gives mip 2, and depths of 10485760 or more give 4.
    int32_t const mip = ae < 1310720 ? 0 : ae < 2621440 ? 1 : ae < 5242880 ? 2 : ae < 10485760 ? 3 : 4;
    int32_t level = 0, mS = 0, mP = mip;
    // Without a usable mip level, or with mips switched off, level 0 is drawn and mP carries the
    // mip shift instead of mS.
    if (!r_novoxmips && levelUsable(voxel, mip)) level = mip, mS = mip, mP = 0;

    int64_t const v = voxelScales[voxel];
    // voxelScales is applied in 8.8 form. For example, with v = 256, xscale 64 and mS 1, xs = 128.
    int64_t const xs = ((xr << mS) * v) >> 8, ys = ((int64_t(s->yscale) << mS) * v) >> 8;
    int64_t const xf = (((xs * viewXYAspect) >> 16) * viewProjectionScale) / (int64_t(viewWidth) << 8);
    int64_t const yf = (((int64_t(viewingRangeInverse) * viewProjectionScale) >> 16) * ys) / (int64_t(viewWidth) << 8);
    // A model scaled to nothing has no size to divide by: nothing to draw.
    if (xf <= 0 || xf > INT32_MAX || ys <= 0) return 0;

    // A single static instance is shared by every call. Each call sets all the fields the passes
    // read before any pass runs.
    static Model m;
    m.level = voxelData[voxel][level];
    // The header holds the x, y and z cell counts, followed by the pivots in 1/256 cell. Flipping
    // mirrors the x pivot: with xsize 32 and pivot 1024 it becomes 8192 - 1024 = 7168.
    m.xsize = readInt32(m.level), m.ysize = readInt32(m.level + 4), m.zsize = readInt32(m.level + 8);
    int64_t xpivot = readInt32(m.level + 12);
    int64_t const ypivot = readInt32(m.level + 16), zpivot = readInt32(m.level + 20);
    if (xflip) xpivot = (int64_t(m.xsize) << 8) - xpivot;
    // After the header come xsize + 1 32-bit column offsets, and the per-cell offset table follows
    // them.
    m.columns = m.level + kVoxelHeaderBytes;
    m.cells = m.columns + 4 * (m.xsize + 1);
    m.xflip = xflip, m.yflip = yflip, m.vk = vk, m.mP = mP;

    // gx and gy combine the model's rotation, scaled by xf, with the view's cosine and sine.
    int64_t const ca = sineTable[(a + 512) & 2047], sa = sineTable[a & 2047];
    int64_t const sc = (ca * xf) >> 14, ss = (sa * xf) >> 14;
    int64_t const cv = (int64_t(viewCos) << 2) >> mP, sv = (int64_t(viewSin) << 2) >> mP;
    m.gx = (ss * cv - sv * sc) >> 10;
    m.gy = (sc * cv + ss * sv) >> 10;
    // This requires max(xsize, ysize) to be no more than kVoxelMaxCells, or SX and SY overflow.
    for (int32_t i = 0; i <= std::max(m.xsize, m.ysize); ++i) m.SX[i] = i * m.gx, m.SY[i] = i * m.gy;

    int64_t const dz = int64_t(viewPosZ) - pz;
    if ((std::llabs(dz) >> 10) >= ys) return 1;   // far above or below: nothing on screen

    // The z reference is half the model's height plus the z pivot, in 1/32768 cell. With flag 0x80
    // it is the half height alone for vk 0x30, and the pivot alone otherwise.
    int64_t zo = (int64_t(m.zsize) << 14) + (zpivot << 7);
    if (s->flags & 0x80) zo = vk == 0x30 ? int64_t(m.zsize) << 14 : zpivot << 7;

    // The camera's offset is brought into model units by 2^30 / xf, rotated into the model's axes,
    // and added to the pivot. Shifting the result by 8 gives the camera's cell.
    uint32_t const q = uint32_t(1u << 30) / uint32_t(xf);
    int64_t const cdx = ((int64_t(viewPosX) - px) * q) >> 16, cdy = ((int64_t(viewPosY) - py) * q) >> 16;
    int64_t const cmx = xpivot + ((ca * cdx + sa * cdy) >> 10), cmy = ypivot + ((ca * cdy - sa * cdx) >> 10);
    m.cxr = cmx >> 8, m.cyr = cmy >> 8;
    int32_t const cx = int32_t(std::clamp<int64_t>(m.cxr, 0, m.xsize - 1));
    int32_t const cy = int32_t(std::clamp<int64_t>(m.cyr, 0, m.ysize - 1));

    // X0 and Y0 are the map offset from the camera to the model's (0, 0) corner, found by removing
    // the rotated and scaled pivot.
    int64_t const X0 = (px - viewPosX) - ((xpivot * sc - ss * ypivot) >> 18);
    int64_t const Y0 = (py - viewPosY) - ((sc * ypivot + xpivot * ss) >> 18);
    m.L0 = cv * Y0 - sv * X0;
    m.D0 = sv * Y0 + cv * X0;
    m.ez = (dz << 21) / ys + zo;
    // The model's top and bottom are clipped to the sector ceiling and floor, then expressed
    // relative to the eye in model units.
    int64_t const zt = std::max(zc, pz + ((-zo * ys) >> 21));
    int64_t const zb = std::min(zf, pz + ((((int64_t(m.zsize) << 15) - zo) * ys) >> 21));
    m.tz = ((zt - viewPosZ) << 21) / ys;
    m.bz = ((zb - viewPosZ) << 21) / ys;
    m.spread = (std::llabs(m.gx) + std::llabs(m.gy)) >> 1;
    m.yf = yf;
    m.T = voxelScaleTable;
    m.top = top, m.bottom = bottom;

    // The passes run as four quadrants away from the camera's row and column, then that row and
    // column from both ends, each pass moving from the model's edge towards the camera cell. Cell
    // (cx, cy) is drawn by each of the last four passes.
    int32_t const X = m.xsize, Y = m.ysize;
    videoBeginDrawing();
    if (cx > 0 && cy > 0) drawPass(m, 0, cx - 1, 0, cy - 1);
    if (cx < X - 1 && cy > 0) drawPass(m, X - 1, cx + 1, 0, cy - 1);
    if (cx > 0 && cy < Y - 1) drawPass(m, 0, cx - 1, Y - 1, cy + 1);
    if (cx < X - 1 && cy < Y - 1) drawPass(m, X - 1, cx + 1, Y - 1, cy + 1);
    drawPass(m, 0, cx, cy, cy);
    drawPass(m, X - 1, cx, cy, cy);
    drawPass(m, cx, cx, 0, cy);
    drawPass(m, cx, cx, Y - 1, cy);
    videoEndDrawing();
    return 1;
}
