// render_screentile.cpp: screen tiles. The tile becomes a screen-space parallelogram, is
// clipped to the clip rectangle, scan-converted into one run of rows per column and each
// run is drawn by inverse mapping: upright opaque and masked tiles with the four-column
// wall loops, everything else with the per-column loops that step in both directions.
#include "render_screentile.h"

#include <algorithm>

#include "engine.h"
#include "gamehooks.h"
#include "palette.h"
#include "render_alpha.h"
#include "render_loops.h"
#include "render_state.h"
#include "render_texture.h"
#include "render_view.h"
#include "tiles.h"
#include "video.h"

static int32_t screenTileGeneralOnly;

void classicScreenTileUseGeneralPath(int32_t general) { screenTileGeneralOnly = general; }

static bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// At least as wide as 4:3: the virtual screen sits in a 4:3 box of the screen's height.
static bool screenIsWide(void) { return int64_t(4) * ydim <= int64_t(3) * xdim; }

int32_t classicScaleScreenTile(int32_t *x, int32_t *y, int32_t *zoom, int32_t flags, int32_t x1PlusX2,
                               int32_t y1PlusY2, int32_t *yxAspect, int32_t *xyAspect)
{
    bool const boxed = !(flags & SCREENTILE_STRETCH) && screenIsWide();
    if (!(flags & SCREENTILE_VIRTUAL)) {
        *yxAspect = boxed ? 78643 : viewYXAspect;
        *xyAspect = boxed ? 54613 : viewXYAspect;
        return 0;
    }
    int64_t const scale = screenTileYXAspect;
    if (scale <= 0 || xdim <= 0 || ydim <= 0) return -1;

    int64_t const align = flags & (SCREENTILE_ALIGNLEFT | SCREENTILE_ALIGNRIGHT);
    bool const    fullWidth = align == (SCREENTILE_ALIGNLEFT | SCREENTILE_ALIGNRIGHT);
    int64_t       px = *x, py = int64_t(*y) + screenTileYOffset;
    int64_t       bigX = xdim, bigY = ydim, yx = viewYXAspect, xy = viewXYAspect;
    if (boxed) {
        // One edge alignment slides the virtual screen by half the extra width.
        if (align == SCREENTILE_ALIGNLEFT || align == SCREENTILE_ALIGNRIGHT) {
            int64_t const slide = (int64_t(120) << 16) * xdim / ydim - (int64_t(160) << 16);
            px += align == SCREENTILE_ALIGNRIGHT ? slide : -slide;
        }
        if (fullWidth)
            bigY = int64_t(xdim) * 3 / 4;
        else
            bigX = int64_t(ydim) * 4 / 3;
        yx = 78643, xy = 54613;
    }
    yx = (yx * scale) >> 16;
    xy = (xy << 16) / scale;
    int64_t const nx = px - (int64_t(160) << 16), ny = py - (int64_t(100) << 16);
    int64_t       zs;
    if (!(flags & SCREENTILE_NOCLIP)) {
        // Scaled to the view window, centred on the clip rectangle.
        px = ((int64_t(x1PlusX2) + 2) << 15) + nx * (int64_t(viewWidth) * bigX / xdim) / 320;
        zs = (int64_t(viewProjectionScale) * scale) >> 16;
        if (fullWidth) zs = zs * bigY / ydim;
        py = ((int64_t(y1PlusY2) + 2) << 15) + ((ny * zs) >> 16);
    } else {
        // Over the whole screen.
        px = (bigX << 15) + 32768 + nx * bigX / 320;
        zs = bigX * yx / 320;
        py = (bigY << 15) + 32768 + ((zs * ny) >> 16);
        if (fullWidth)
            py += (ydim - bigY) << 15;
        else
            px += (xdim - bigX) << 15;
        if (flags & SCREENTILE_HALFSHIFT) px += int64_t(xdim) << 15;
    }
    int64_t const z = (int64_t(*zoom) * zs) >> 16;
    if (!fitsInt32(px) || !fitsInt32(py) || !fitsInt32(z) || !fitsInt32(yx) || !fitsInt32(xy)) return -1;
    *x = int32_t(px), *y = int32_t(py), *zoom = int32_t(z);
    *yxAspect = int32_t(yx), *xyAspect = int32_t(xy);
    return 0;
}

// --- clipping -------------------------------------------------------------------------------

namespace {

struct Vertex {
    int32_t x, y;
};

// Enough for a parallelogram cut by four bounds, with room for repeated points on a bound.
constexpr int32_t kMaxVertices = 16;

// Clips the polygon to lo <= coordinate <= hi on one axis (x, or y when onY). A vertex on a
// bound counts as the lower side when an edge is tested for crossing it. Returns the new
// count, or 0 when fewer than three remain or the buffer would overflow.
int32_t clipToBand(const Vertex *in, int32_t n, Vertex *out, int32_t lo, int32_t hi, bool onY)
{
    auto along = [onY](const Vertex &v) { return onY ? v.y : v.x; };
    auto across = [onY](const Vertex &v) { return onY ? v.x : v.y; };
    auto make = [onY](int32_t a, int32_t b) { return onY ? Vertex{b, a} : Vertex{a, b}; };
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
        const Vertex &va = in[i], &vb = in[i + 1 < n ? i + 1 : 0];
        int32_t const a = along(va), b = along(vb);
        if (a >= lo && a <= hi) {
            if (m >= kMaxVertices) return 0;
            out[m++] = va;
        }
        int32_t bounds[2] = {lo, hi};
        if (a > b) std::swap(bounds[0], bounds[1]);   // the bound nearer to a first
        for (int32_t bound : bounds) {
            if ((a > bound) == (b > bound)) continue;
            int64_t const ca = across(va), cb = across(vb);
            int64_t const c = ca + (cb - ca) * (int64_t(bound) - a) / (int64_t(b) - a);
            if (m >= kMaxVertices) return 0;
            out[m++] = make(bound, int32_t(c));
        }
    }
    return m >= 3 ? m : 0;
}

// Top rows (in ceilingEdgeRows) and bottom limits (in floorEdgeRows) of the polygon per
// column, rows kept within top..bottom. Returns the first and one past the last column.
void scanConvert(const Vertex *v, int32_t n, int32_t top, int32_t bottom, int32_t *firstColumn, int32_t *endColumn)
{
    int32_t minX = v[0].x, maxX = v[0].x;
    for (int32_t i = 1; i < n; i++) minX = std::min(minX, v[i].x), maxX = std::max(maxX, v[i].x);
    int32_t const c0 = minX >> 16, c1 = maxX >> 16;
    // Columns closed until an edge opens them, whatever the arrays held before.
    for (int32_t c = c0; c < c1; c++) ceilingEdgeRows[c] = int16_t(bottom), floorEdgeRows[c] = int16_t(top);
    for (int32_t i = n - 1; i >= 0; i--) {
        Vertex a = v[i], b = v[i + 1 < n ? i + 1 : 0];
        int32_t const ca = a.x >> 16, cb = b.x >> 16;
        if (ca == cb) continue;
        int64_t const slope = ((int64_t(b.y) - a.y) << 16) / (int64_t(b.x) - a.x);
        int16_t      *rows = ceilingEdgeRows;
        if (ca > cb) {   // going left: bottom limits, from the left end
            std::swap(a, b);
            rows = floorEdgeRows;
        }
        int64_t y = a.y + (((65535 - (a.x & 65535)) * slope) >> 16);
        for (int32_t c = a.x >> 16; c < b.x >> 16; c++, y += slope)
            rows[c] = int16_t(std::clamp<int64_t>(y >> 16, top, bottom));
    }
    *firstColumn = c0, *endColumn = c1;
}

// --- runs ---------------------------------------------------------------------------------------

// One column's run: rows top..bottom - 1, texture coordinates (16.16 texels) at the top and
// the steps per row, both ends inside the tile.
struct Run {
    int32_t top, bottom;
    int32_t u, v, stepU, stepV;
};

// Keeps both ends of a linear run inside 0..limit - 1. The mapping is linear, so the pixels
// between stay inside too; truncation leaves an end up to a texel outside at the edges.
void clampRun(int64_t &start, int64_t &step, int32_t pixels, int64_t limit)
{
    int64_t const end = start + step * (pixels - 1);
    int64_t const s = std::clamp<int64_t>(start, 0, limit - 1), e = std::clamp<int64_t>(end, 0, limit - 1);
    if (pixels == 1)
        step = 0;
    else if (s != start || e != end)
        step = (e - s) / (pixels - 1);
    start = s;
}

struct Mapping {
    int64_t u0, v0;           // coordinates sampled for the column before the first, row 0
    int64_t colDu, colDv;     // per column
    int64_t rowDu, rowDv;     // per row
    int32_t firstColumn;
    int32_t width, height;    // of the tile
    bool    flip;
};

Run runAt(const Mapping &m, int32_t c, int32_t top, int32_t bottom)
{
    int64_t const k = c - m.firstColumn + 1;
    int64_t       u = m.u0 + k * m.colDu + top * m.rowDu, v = m.v0 + k * m.colDv + top * m.rowDv;
    int64_t       du = m.rowDu, dv = m.rowDv;
    // A flipped tile reads its rows from the bottom: every v mirrored, the steps turned.
    if (m.flip) v = (int64_t(m.height) << 16) - 1 - v, dv = -dv;
    int32_t const pixels = bottom - top;
    clampRun(u, du, pixels, int64_t(m.width) << 16);
    clampRun(v, dv, pixels, int64_t(m.height) << 16);
    return {top, bottom, int32_t(u), int32_t(v), int32_t(du), int32_t(dv)};
}

enum Kind { kOpaque, kMasked, kBlended };

// The per-column loops: any angle, any height, translucent or not.
void drawGeneral(const Mapping &m, Kind kind, const uint8_t *shade, const uint8_t *texture, int32_t c0, int32_t c1,
                 bool limitToView)
{
    auto const loop = kind == kBlended  ? classicDrawBlendedTileColumn
                      : kind == kOpaque ? classicDrawOpaqueTileColumn
                                        : classicDrawMaskedTileColumn;
    classicSetOpaqueTileColumnState(shade, 0, 0, m.height);
    for (int32_t c = c0; c < c1; c++) {
        int32_t top = ceilingEdgeRows[c], bottom = floorEdgeRows[c];
        if (limitToView) top = std::max<int32_t>(top, viewColumnTop[c]), bottom = std::min<int32_t>(bottom, viewColumnBottom[c]);
        if (top < bottom) {
            Run const r = runAt(m, c, top, bottom);
            loopStepU = r.stepU, loopStepV = r.stepV;
            loop(r.u & 65535, r.v & 65535, r.bottom - r.top + 1,
                 texture + (r.u >> 16) * m.height + (r.v >> 16), frameBuffer + frameRowOffsets[r.top] + c);
        }
        PollGameClock();
    }
}

// The wall loops, four columns at a time: the tile is upright or half-turned, so a column
// reads one texture column, with the row in the top 8 bits of the position.
void drawFast(const Mapping &m, Kind kind, const uint8_t *shade, const uint8_t *texture, int32_t c0, int32_t c1,
              bool limitToView)
{
    classicSetWallColumnShift(24);
    loopClampMask = 0;
    auto const single = kind == kOpaque ? classicDrawWallColumn : classicDrawMaskedColumn;
    auto const quad = kind == kOpaque ? classicDrawWallColumnQuad : classicDrawMaskedColumnQuad;
    for (int32_t g = c0; g < c1; g += 4) {
        int32_t        top[4], bottom[4], step[4];
        uint32_t       pos[4];
        const uint8_t *column[4];
        int32_t        open = 0, maxTop = INT32_MIN, minBottom = INT32_MAX;
        for (int32_t j = 0; j < 4; j++) {
            int32_t const c = g + j;
            top[j] = bottom[j] = 0;
            if (c >= c1) continue;
            int32_t t = ceilingEdgeRows[c], b = floorEdgeRows[c];
            if (limitToView) t = std::max<int32_t>(t, viewColumnTop[c]), b = std::min<int32_t>(b, viewColumnBottom[c]);
            if (t >= b) continue;
            Run const r = runAt(m, c, t, b);
            top[j] = t, bottom[j] = b;
            column[j] = texture + (r.u >> 16) * m.height;
            pos[j] = uint32_t(r.v) << 8;
            step[j] = int32_t(uint32_t(r.stepV) << 8);
            open++;
            maxTop = std::max(maxTop, t), minBottom = std::min(minBottom, b);
        }
        auto dest = [g](int32_t j, int32_t row) { return frameBuffer + frameRowOffsets[row] + g + j; };
        if (open == 4 && minBottom - maxTop >= 2) {
            for (int32_t j = 0; j < 4; j++)
                if (top[j] < maxTop) pos[j] = single(step[j], shade, maxTop - top[j] - 1, pos[j], column[j], dest(j, top[j]));
            for (int32_t j = 0; j < 4; j++) {
                quadColumnPos[j] = pos[j], quadColumnStep[j] = step[j];
                quadColumnTexture[j] = column[j], quadColumnShade[j] = shade;
            }
            quad(minBottom - maxTop, dest(0, maxTop));
            for (int32_t j = 0; j < 4; j++)
                if (bottom[j] > minBottom)
                    single(step[j], shade, bottom[j] - minBottom - 1, quadColumnPos[j], column[j], dest(j, minBottom));
        } else {
            for (int32_t j = 0; j < 4; j++)
                if (top[j] < bottom[j]) single(step[j], shade, bottom[j] - top[j] - 1, pos[j], column[j], dest(j, top[j]));
        }
        PollGameClock();
    }
}

}  // namespace

// --- the draw -----------------------------------------------------------------------------------

void classicDrawScreenTile(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade,
                           uint8_t palette, int32_t flags, uint8_t alpha, uint8_t blend, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2)
{
    if (!frameBuffer || !frameRowOffsets || xdim <= 0 || ydim <= 0 || tile < 0 || tile >= MAXTILES) return;
    int32_t const w = tileSizes[tile].width, h = tileSizes[tile].height;
    if (w <= 0 || h <= 0) return;

    x1 = std::clamp(x1, 0, xdim - 1), x2 = std::clamp(x2, 0, xdim - 1);
    y1 = std::clamp(y1, 0, ydim - 1), y2 = std::clamp(y2, 0, ydim - 1);
    if (x1 > x2 || y1 > y2) return;

    int64_t ox = 0, oy = 0;
    if (!(flags & SCREENTILE_TOPLEFT)) ox = tileAnims[tile].xOffset + w / 2, oy = tileAnims[tile].yOffset + h / 2;
    if (flags & SCREENTILE_YFLIP) oy = h - oy;
    int64_t const cosA = sineTable[(angle + 512) & 2047], sinA = sineTable[angle & 2047];

    int32_t yx, xy;
    if (classicScaleScreenTile(&x, &y, &zoom, flags, x1 + x2, y1 + y2, &yx, &xy) < 0) return;
    // Small windows can scale the zoom down to nothing.
    if (zoom <= 0) return;
    bool const    rawScreen = (flags & (SCREENTILE_NOCLIP | SCREENTILE_VIRTUAL)) == SCREENTILE_NOCLIP;
    int64_t const cz = (cosA * zoom) >> 14, sz = (sinA * zoom) >> 14;
    int64_t const xc = rawScreen ? cz : (cz * xy) >> 16, xs = rawScreen ? sz : (sz * xy) >> 16;

    // Corners in 64 bits; a tile whose corners leave 32 bits is not drawn.
    int64_t const x0 = x - (ox * xc - oy * xs), y0 = y - (ox * sz + oy * cz);
    int64_t const cx[4] = {x0, x0 + xc * w, x0 + xc * w - xs * h, x0 - xs * h};
    int64_t const cy[4] = {y0, y0 + sz * w, y0 + sz * w + cz * h, y0 + cz * h};
    for (int32_t i = 0; i < 4; i++)
        if (!fitsInt32(cx[i]) || !fitsInt32(cy[i])) return;

    int64_t const left = int64_t(x1) << 16, right = int64_t(x2) << 16;
    int64_t const upper = int64_t(y1) << 16, lower = int64_t(y2) << 16;
    if (std::all_of(cy, cy + 4, [&](int64_t v) { return v < upper; }) ||
        std::all_of(cy, cy + 4, [&](int64_t v) { return v > lower; }) ||
        std::all_of(cx, cx + 4, [&](int64_t v) { return v < left; }) ||
        std::all_of(cx, cx + 4, [&](int64_t v) { return v > right; }))
        return;

    Vertex quad[4], band[kMaxVertices], poly[kMaxVertices];
    for (int32_t i = 0; i < 4; i++) quad[i] = {int32_t(cx[i]), int32_t(cy[i])};
    int32_t n = clipToBand(quad, 4, band, x1 << 16, (x2 + 1) << 16, false);
    if (!n) return;
    n = clipToBand(band, n, poly, y1 << 16, (y2 + 1) << 16, true);
    if (!n) return;

    // The inverse mapping: texels per pixel along rows and columns, in 64 bits. A step of
    // 2^30 or more (a tile far smaller than a pixel) is not drawn.
    int64_t const iz = (int64_t(1) << 32) / zoom;
    int64_t const ci = (cosA * iz) >> 14, si = (sinA * iz) >> 14;
    Mapping m;
    m.rowDu = si, m.rowDv = ci;
    m.colDu = rawScreen ? ci : (ci * yx) >> 16;
    m.colDv = rawScreen ? -si : (-si * yx) >> 16;
    for (int64_t s : {m.rowDu, m.rowDv, m.colDu, m.colDv})
        if (s <= -(int64_t(1) << 30) || s >= (int64_t(1) << 30)) return;

    if (!tileData[tile]) tileLoad(tile);
    const uint8_t *const texture = tileData[tile];
    if (!texture) return;
    classicMarkTileDrawn(tile);
    if (!palookup[0]) return;
    const uint8_t *const shadeTable = classicShadeTable(palette, 0, shade);

    if (!(flags & SCREENTILE_TRANSLUCENT) && alpha != 0) {
        if (alpha == 255) return;
        if (numAlphaTables) {
            uint32_t bits = uint32_t(flags);
            if (classicAlphaToBlend(&bits, &blend, SCREENTILE_TRANSLUCENT, float(alpha) / 255.0f, SCREENTILE_REVERSE))
                return;
            flags = int32_t(bits);
        } else if (alpha >= 169) {
            flags |= SCREENTILE_TRANSLUCENT | SCREENTILE_REVERSE;
        } else if (alpha >= 85) {
            flags = (flags | SCREENTILE_TRANSLUCENT) & ~SCREENTILE_REVERSE;
        }
    }

    int32_t c0, c1;
    scanConvert(poly, n, y1, y2 + 1, &c0, &c1);
    int64_t const dx = (int64_t(c0) << 16) - 1 - cx[0], dy = 65535 - cy[0];
    m.u0 = (dx * m.colDu + dy * m.rowDu) >> 16;
    m.v0 = (dx * m.colDv + dy * m.rowDv) >> 16;
    m.firstColumn = c0;
    m.width = w, m.height = h;
    m.flip = flags & SCREENTILE_YFLIP;

    bool const limitToView = !(flags & SCREENTILE_NOCLIP);
    if (flags & SCREENTILE_TRANSLUCENT) {
        paletteSelectBlendTable(blend, flags & SCREENTILE_REVERSE);
        if (!drawBlendTable) return;
        drawGeneral(m, kBlended, shadeTable, texture, c0, c1, limitToView);
        return;
    }
    Kind const kind = (flags & SCREENTILE_OPAQUE) ? kOpaque : kMasked;
    if (!(angle & 1023) && h <= 256 && m.rowDu == 0 && !screenTileGeneralOnly)
        drawFast(m, kind, shadeTable, texture, c0, c1, limitToView);
    else
        drawGeneral(m, kind, shadeTable, texture, c0, c1, limitToView);
}
