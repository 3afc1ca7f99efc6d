// render_planes.cpp: flat ceilings and floors. Along a screen row a level plane has one
// depth, so a row shares its shade and texture steps; the row walk draws each row's run
// once it stops being visible, touching per column only the rows where the range moved.
#include "render_planes.h"

#include <utility>
#include <vector>

#include "gamehooks.h"
#include "geometry.h"
#include "palette.h"
#include "render_loops.h"
#include "render_pass.h"
#include "render_state.h"
#include "render_texture.h"
#include "render_view.h"
#include "render_visit.h"
#include "tiles.h"
#include "video.h"

namespace {

// The span loops address a tile as 2^(width nibble) columns of 2^(height nibble) rows. A
// tile one texel wide or high is smaller than that (its nibble is 1), so it is drawn from
// a copy repeated to 2 x 2 at least.
std::vector<uint8_t> paddedPlaneTile;
// Shade rows the current plane's tables hold.
int32_t planeShadeRows;

// Returns the tile's own pixels when both sides are at least 2. Otherwise it fills paddedPlaneTile
// with the tile repeated to at least 2 x 2, column by column (ph rows per column); a 1 x 4 tile
// gives a 2 x 4 copy whose second column repeats the first. The buffer is shared, so the next
// narrow tile overwrites it.
const uint8_t *planePixels(int32_t tile)
{
    int32_t const w = tileSizes[tile].width, h = tileSizes[tile].height;
    if (w > 1 && h > 1) return tileData[tile];
    int32_t const pw = w < 2 ? 2 : w, ph = h < 2 ? 2 : h;
    paddedPlaneTile.resize(size_t(pw) * size_t(ph));
    for (int32_t c = 0; c < pw; ++c)
        for (int32_t r = 0; r < ph; ++r)
            paddedPlaneTile[size_t(c * ph + r)] = tileData[tile][(c % w) * h + r % h];
    return paddedPlaneTile.data();
}

// The index is row - viewHorizon + rowTableBias, the rule classicRowDepth expects; rows past the
// table's ends still get a computed depth.
int32_t rowDistance(int32_t row)
{
    return classicRowDepth(row - viewHorizon + rowTableBias);
}

// Scales the depth by drawVisibility with a shift of 22. The chosen shade row is kept within
// planeShadeRows, which classicDrawFlatPlane sets from the palette before set-up.
int32_t planeShadeRow(int32_t dist)
{
    int32_t const d = int32_t((int64_t(dist) * drawVisibility) >> 22);
    return classicShadeRowLimited(d, drawShade, planeShadeRows);
}

}  // namespace

// The shift is 8, or 9 with flag 0x08, minus the size nibble: a 64-wide tile (nibble 6) gets 2, or
// 3 with the flag. A negative difference wraps in uint8_t above 31 and becomes 0, so nibble 10
// gives 0 rather than -2.
void classicSetPlaneTextureShifts(void)
{
    int32_t const p = tilePicSizes[drawTile];
    int32_t const extra = (drawStat & 0x08) ? 9 : 8;
    uint8_t su = uint8_t(extra - (p & 15)), sv = uint8_t(extra - (p >> 4));
    planeShiftU = su > 31 ? 0 : su;
    planeShiftV = sv > 31 ? 0 : sv;
}

int32_t classicSetupPlane(const SectorRecord *sector, int32_t visibility, int32_t tile, int32_t shade, int32_t flags,
                          int32_t xpan, int32_t ypan, int32_t firstColumn)
{
    if (uint32_t(tile) >= uint32_t(MAXTILES)) tile = 0;
    drawTile = int16_t(tile);
    // Only tiles whose speedType has a bit of 0xC0 set are swapped for their animated frame.
    if (tileAnims[tile].speedType & 0xC0) drawTile = int16_t(classicAnimatedTile(tile, 0));
    int32_t const t = drawTile;
    classicMarkTileDrawn(t);
    // A tile with no size returns 1 before any load is tried.
    if (tileSizes[t].width < 1 || tileSizes[t].height < 1) return 1;
    if (!tileData[t]) tileLoad(int16_t(t));
    if (!tileData[t]) return 1;   // could not be made resident: nothing to draw from
    planeTexture = planePixels(t);

    drawShade = shade;
    // Visibility 0 keeps the pass value; otherwise (visibility + 16) & 255 scales it in
    // sixteenths: 16 gives 32/16 = 2x, while 240 wraps to 0.
    drawVisibility = visibility == 0 ? passPlaneVisibility
                                     : int32_t((int64_t((visibility + 16) & 255) * passPlaneVisibility) >> 4);
    drawStat = flags;

    int32_t const c = viewCos, s = viewSin;
    int32_t cc, ss;
    // Without flag 0x40 the texture axes follow the world axes and the pan comes from the camera
    // position shifted up 20 bits.
    if (!(flags & 0x40)) {
        planeStepU = s;
        planeStepV = c;
        drawPanX = viewPosX << 20;
        drawPanY = -(viewPosY << 20);
        cc = c;
        ss = s;
    } else {
        // With flag 0x40 the axes follow the sector's first wall, from its start F to the next
        // point G. The wall direction is scaled by k = 1048576 / L, with k = 1024 when L is 0 so
        // there is no division by zero; the pan is the camera's offset from F in that frame.
        const WallRecord &F = walls[sector->firstwall];
        const WallRecord &G = walls[F.nextpoint];
        int32_t const dx = G.x - F.x, dy = G.y - F.y;
        int32_t const L = mathSqrtShifted(uint32_t(dx * dx + dy * dy));
        int32_t const k = L ? 1048576 / L : 1024;
        int32_t const dxn = (dx * k) >> 6, dyn = (dy * k) >> 6;
        int32_t const a = int32_t((int64_t(-dyn) * c + int64_t(dxn) * s) >> 14);
        int32_t const b = int32_t((int64_t(c) * dxn + int64_t(s) * dyn) >> 14);
        planeStepU = a;
        planeStepV = -b;
        int32_t const px = (viewPosX - F.x) * 64, py = (viewPosY - F.y) * 64;
        drawPanX = dxn * px + dyn * py;
        drawPanY = dxn * py - dyn * px;
        cc = b;
        ss = -a;
    }
    planeColumnU = int32_t((int64_t(cc) * viewingRangeInverse) >> 16);
    planeColumnV = int32_t((int64_t(ss) * viewingRangeInverse) >> 16);

    classicSetPlaneTextureShifts();

    // The swap comes before the flips, so 0x10 and 0x20 negate the axes as they are after
    // swapping.
    if (flags & 0x04) {
        std::swap(drawPanX, drawPanY);
        int32_t const u = planeColumnU;
        planeColumnU = -planeColumnV;
        planeColumnV = -u;
        std::swap(planeStepU, planeStepV);
    }
    if (flags & 0x10) {
        planeStepU = -planeStepU;
        planeColumnU = -planeColumnU;
        drawPanX = -drawPanX;
    }
    if (flags & 0x20) {
        planeStepV = -planeStepV;
        planeColumnV = -planeColumnV;
        drawPanY = -drawPanY;
    }

    int32_t const su = planeShiftU, sv = planeShiftV;
    // H is the plane's signed height offset truncated to 32 bits. Every step and the visibility
    // are scaled by it, so a plane farther above or below the eye steps faster per row depth.
    // classicDrawFlatPlane calls here only with H <= 0.
    int64_t const H = int32_t(uint32_t(uint64_t(drawOffsetV)));
    int32_t const W = viewHalfWidth, x0 = firstColumn;
    int32_t const U = planeStepU << su, V = planeStepV << sv;
    drawPanX = (drawPanX << su) + xpan * (1 << 24);
    drawPanY = (drawPanY << sv) + ypan * (1 << 24);
    int32_t const p = tilePicSizes[t];
    loopWidthShift = p & 15;
    loopHeightShift = p >> 4;
    loopTexture = planeTexture;
    planeStepU = int32_t((U * H) >> 16);
    planeStepV = int32_t((V * H) >> 16);
    // The column values start at column firstColumn - 1. The row walk adds one step after each
    // column, so when column x ends runs at x - 1, the values belong to x - 1.
    int32_t const colU = (-(planeColumnU << su) - U) * W + U * (x0 - 1);
    int32_t const colV = ((planeColumnV << sv) - V) * W + V * (x0 - 1);
    planeColumnU = int32_t((colU * H) >> 16);
    planeColumnV = int32_t((colV * H) >> 16);
    int64_t const vis = (H * drawVisibility) >> 10;
    drawVisibility = int32_t(vis < 0 ? -vis : vis);
    return 0;
}

// Draws x2 - x1 texels leftward from x2. At the call, planeColumnU/V hold column x2, so u and v
// are taken there. The shade table offset is the row's shade row times 256.
void classicDrawPlaneRow(int32_t x2, int32_t row)
{
    int32_t const x1 = planeRowStart[row];
    if (x1 > x2) return;
    int64_t const dist = rowDistance(row);
    spanStepU = intptr_t(int32_t((dist * planeStepU) >> 6));
    spanStepV = intptr_t(int32_t((dist * planeStepV) >> 6));
    int32_t const r = planeShadeRow(int32_t(dist));
    uint32_t const u = uint32_t(int32_t((dist * planeColumnU) >> 6)) + uint32_t(drawPanX);
    uint32_t const v = uint32_t(int32_t((dist * planeColumnV) >> 6)) + uint32_t(drawPanY);
    classicDrawSpan(x2 - x1, 0, intptr_t(r) * 256, v, u, viewWindowOrigin + frameRowOffsets[row] + x2);
}

// The masked and blended spans run left to right, so u and v are moved back n steps from x2 to x1:
// for x1 = 10 and x2 = 14, four steps are subtracted.
void classicDrawPlaneRowMasked(int32_t x2, int32_t row)
{
    int32_t const x1 = planeRowStart[row];
    if (x1 > x2) return;
    int64_t const dist = rowDistance(row);
    spanStepU = intptr_t(int32_t((dist * planeStepU) >> 6));
    spanStepV = intptr_t(int32_t((dist * planeStepV) >> 6));
    int32_t const r = planeShadeRow(int32_t(dist));
    spanShadeTable = reinterpret_cast<intptr_t>(drawShadeTables + intptr_t(r) * 256);
    int32_t const n = x2 - x1;
    uint32_t const u = uint32_t(int32_t((dist * planeColumnU) >> 6)) + uint32_t(drawPanX) - uint32_t(spanStepU) * uint32_t(n);
    uint32_t const v = uint32_t(int32_t((dist * planeColumnV) >> 6)) + uint32_t(drawPanY) - uint32_t(spanStepV) * uint32_t(n);
    uint8_t *const dest = viewWindowOrigin + frameRowOffsets[row] + x1;
    if (drawStat & 0x100)
        classicDrawBlendedSpan(planeTexture, u, n * 65536, 0, v, dest);
    else
        classicDrawMaskedSpan(planeTexture, u, n * 65536, 0, v, dest);
}

void classicDrawFlatPlane(int32_t bunch, int32_t isFloor)
{
    int32_t const x1 = scanX1[bunchStartScan[bunch]], x2 = scanX2[bunchEndScan[bunch]];
    int32_t const s = scanSector[bunchStartScan[bunch]];
    const SectorRecord &sec = sectors[s];
    int32_t const pal = isFloor ? sec.floorpal : sec.ceilingpal;

    const uint8_t *const tables = palookup[pal];
    if (tables != drawShadeTables) drawShadeTables = tables ? tables : classicPaletteShades(drawPalette);
    // Set each time: other drawing (and the loop tests) point the span loop elsewhere.
    spanShadeBase = drawShadeTables;
    if (!drawShadeTables) return;   // no shade tables loaded at all
    planeShadeRows = classicPaletteShadeRows(tables ? pal : drawPalette);
    drawOffsetV = isFloor ? int64_t(viewPosZ) - sec.floorz : int64_t(sec.ceilingz) - viewPosZ;
    if (drawOffsetV > 0) return;   // facing away from the eye

    int32_t const setup =
        isFloor ? classicSetupPlane(&sec, sec.visibility, sec.floorpicnum, sec.floorshade, sec.floorflags, sec.floorxpan,
                                    sec.floorypan, x1)
                : classicSetupPlane(&sec, sec.visibility, sec.ceilingpicnum, sec.ceilingshade, sec.ceilingflags,
                                    sec.ceilingxpan, sec.ceilingypan, x1);
    if (setup) return;

    // Flag 0x80 alone takes the masked row without a blend table; 0x100 and 0x180 first select
    // blend table 0 or 1.
    void (*drawRow)(int32_t, int32_t) = classicDrawPlaneRow;
    int32_t const kind = drawStat & 0x180;
    if (kind) {
        if (kind == 0x100) paletteSelectBlendTable(0, 0);
        if (kind == 0x180) paletteSelectBlendTable(0, 1);
        if ((kind & 0x100) && !drawBlendTable) return;   // no blend table loaded: nothing to mix with
        loopWidthShift = tilePicSizes[drawTile] & 15;
        loopHeightShift = tilePicSizes[drawTile] >> 4;
        drawRow = classicDrawPlaneRowMasked;
    }

    // T >= B means no rows were open in the previous column.
    int32_t T = 0, B = 0;   // visible rows of the previous column
    for (int32_t x = x1; x <= x2; ++x) {
        int32_t t, b;
        if (isFloor) {
            t = floorEdgeRows[x] > columnCeilingLimit[x] ? floorEdgeRows[x] : columnCeilingLimit[x];
            b = columnFloorLimit[x];
        } else {
            t = columnCeilingLimit[x];
            b = ceilingEdgeRows[x] < columnFloorLimit[x] ? ceilingEdgeRows[x] : columnFloorLimit[x];
        }
        // A closed column ends every pending run at the previous column.
        if (t >= b) {
            for (int32_t r = T; r < B; ++r) drawRow(x - 1, r);
            T = B = 0;
        } else if (T >= B) {
            // After an empty column every visible row starts a fresh run here.
            for (int32_t r = t; r < b; ++r) planeRowStart[r] = x;
            T = t, B = b;
        } else {
            // Rows leaving the range end their runs at the previous column; rows entering
            // it start new ones here. Top edge first, then the bottom edge.
            for (int32_t r = T; r < (t < B ? t : B); ++r) drawRow(x - 1, r);
            // Example: T = 10, B = 20 moving to t = 12, b = 25 ends rows 10 and 11 at x - 1,
            // starts rows 20 to 24 at x, and leaves rows 12 to 19 running.
            for (int32_t r = t; r < (T < b ? T : b); ++r) planeRowStart[r] = x;
            for (int32_t r = (b > T ? b : T); r < B; ++r) drawRow(x - 1, r);
            for (int32_t r = (B > t ? B : t); r < b; ++r) planeRowStart[r] = x;
            T = t, B = b;
        }
        planeColumnU += planeStepU;
        planeColumnV += planeStepV;
    }
    // Runs still open after the last column end at x2.
    for (int32_t r = T; r < B; ++r) drawRow(x2, r);
    PollGameClock();
}
