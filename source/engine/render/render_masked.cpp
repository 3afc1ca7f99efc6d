// render_masked.cpp: the masked pass. The view sprites are projected and sorted by depth;
// the masked walls are drawn from the farthest to the nearest, each after the sprites
// that lie behind it as seen from the camera; the sprites left are drawn last, farthest
// first. Only pointers and projection records move, never the sprite copies.
#include <cstdlib>

#include "engine.h"
#include "geometry.h"
#include "palette.h"
#include "render_bunch.h"
#include "render_edges.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_texture.h"
#include "render_view.h"
#include "render_visit.h"
#include "render_walls.h"
#include "render_walltex.h"
#include "tiles.h"
#include "video.h"

// Pointers into viewSprites in draw-list order, set by renderDrawSpritesAndMaskedWalls. An entry
// is set to null once its sprite is drawn, so later loops skip it. Index 0 is the nearest sprite
// after sorting.
SpriteRecord        *viewSpriteOrder[kMaxViewSprites];
// Parallel to viewSpriteOrder: entry i is the projection of the sprite at viewSpriteOrder[i], so
// every reorder must move both arrays together.
ViewSpriteProjection viewSpriteProjections[kMaxViewSprites];

namespace {

// The unsigned compare rejects negative tile numbers as well as those at or past MAXTILES.
bool tileInRange(int32_t tile) { return uint32_t(tile) < uint32_t(MAXTILES); }

// Swaps the pointers and the screen x and depth of entries a and b. The tie height moves only when
// withTie is set, because the depth sort runs before any tie heights are computed.
void exchange(int32_t a, int32_t b, bool withTie)
{
    SpriteRecord *const p = viewSpriteOrder[a];
    viewSpriteOrder[a] = viewSpriteOrder[b];
    viewSpriteOrder[b] = p;
    ViewSpriteProjection &A = viewSpriteProjections[a], &B = viewSpriteProjections[b];
    ViewSpriteProjection const t = A;
    A.screenX = B.screenX, A.depth = B.depth;
    B.screenX = t.screenX, B.depth = t.depth;
    if (withTie) A.tieHeight = B.tieHeight, B.tieHeight = t.tieHeight;
}

// The height that orders sprites of equal depth: the middle of the picture, or the eye's
// height when the picture spans it. A tile outside the table counts as empty.
int32_t tieHeight(const SpriteRecord &s)
{
    // Floor sprites (flag bits 0x30 equal to 0x20) use z as it is.
    int32_t t = s.z;
    if ((s.flags & 0x30) == 0x20) return t;
    int32_t const tile = s.picnum;
    int32_t const h = tileInRange(tile) ? tileSizes[tile].height : 0;
    int32_t const yo = tileInRange(tile) ? tileAnims[tile].yOffset : 0;
    // y is half the picture's height in z units. For example, height 64 and yscale 32 give 4096.
    int32_t const y = h * s.yscale * 2;
    t -= (yo + s.yoffset) * s.yscale * 4;
    // Without flag 0x80, z is taken as the picture's bottom, so half the height is subtracted to
    // reach the middle.
    if (!(s.flags & 0x80)) t -= y;
    if (std::abs(int64_t(t) - viewPosZ) < y) t = viewPosZ;
    return t;
}

// True when entry m should sit before entry l, which means it is drawn later by the farthest-first
// loops. A lower statnum comes first. Sprites at the same point, of the same kind and with
// different owners come in owner order. Otherwise the sprite whose tie height is nearer the eye
// comes first.
bool ranksBefore(int32_t m, int32_t l)
{
    const SpriteRecord &a = *viewSpriteOrder[m], &b = *viewSpriteOrder[l];
    if (a.statnum != b.statnum) return a.statnum < b.statnum;
    if (a.x == b.x && a.y == b.y && a.z == b.z && (a.flags & 0x30) == (b.flags & 0x30) && a.owner != b.owner)
        return a.owner < b.owner;
    return std::abs(int64_t(viewSpriteProjections[m].tieHeight) - viewPosZ) <
           std::abs(int64_t(viewSpriteProjections[l].tieHeight) - viewPosZ);
}

// Drops or projects entry i; the depth is kept for every kept sprite.
void projectEntry(int32_t i)
{
    const SpriteRecord &s = *viewSpriteOrder[i];
    int64_t const dx = int64_t(s.x) - viewPosX, dy = int64_t(s.y) - viewPosY;
    // Depth is the sprite's offset from the camera projected on the view direction.
    int32_t const depth = int32_t((dx * viewCosRange + dy * viewSinRange) >> 6);
    bool keep = true;
    if (depth > 1024) {
        int32_t const lateral = int32_t((dy * viewCos - dx * viewSin) >> 6);
        // With lateral equal to -depth, sum is 0 and screen x is 0, the left edge. With lateral 0,
        // sum equals depth and screen x is viewWidth * 128, the middle in 1/256 pixels.
        int64_t const sum = int64_t(lateral) + depth;
        int64_t const mag = sum < 0 ? -sum : sum;
        if (int32_t((mag * viewWidth) >> 24) >= depth)
            keep = false;   // its screen x would not fit in 32 bits
        else
            viewSpriteProjections[i].screenX = int32_t((sum * (int64_t(viewWidth) << 7)) / depth);
    } else if ((s.flags & 0x30) == 0) {
        keep = false;
    }
    if (keep) {
        viewSpriteProjections[i].depth = depth;
        return;
    }
    // A dropped entry is replaced by the last entry. Callers walk i downward, so the moved entry
    // has already been projected.
    int32_t const last = --viewSpriteCount;
    if (i != last) {
        viewSpriteOrder[i] = viewSpriteOrder[last];
        viewSpriteProjections[i] = viewSpriteProjections[last];
    }
}

// --- behind-the-wall test ------------------------------------------------------------------------

struct Line {
    float a, b, c;
    // The line a*x + b*y + c; its sign tells which side of the line a point is on.
    float at(float x, float y) const { return a * x + b * y + c; }
};

Line lineThrough(float x1, float y1, float x2, float y2)
{
    // A non-vertical line is written as a*x - y + c; a vertical one as x - x1.
    if (x2 != x1) {
        float const a = (y2 - y1) / (x2 - x1);
        return Line{a, -1.0f, y1 - a * x1};
    }
    return Line{1.0f, 0.0f, -x1};
}

// Strict test: a point lying on either line counts as not on the same side.
bool sameSide(const Line &l, float px, float py, float qx, float qy) { return l.at(px, py) * l.at(qx, qy) > 0.0f; }

// The sprite's outline in plan view: four corners of a floor sprite, two ends otherwise.
int32_t outlinePoints(const SpriteRecord &s, float px[4], float py[4])
{
    int32_t const tile = s.picnum;
    int32_t const w = tileInRange(tile) ? tileSizes[tile].width : 0;
    int32_t const h = tileInRange(tile) ? tileSizes[tile].height : 0;
    int32_t ox = tileInRange(tile) ? tileAnims[tile].xOffset : 0;
    int32_t oy = tileInRange(tile) ? tileAnims[tile].yOffset : 0;
    if ((s.flags & 0x30) == 0x20) {
        // With clipdist bit 0x10, the offset bytes hold a 16-bit slope, so they are added to the
        // picture offsets only when there is no slope.
        int32_t const slope = (s.clipdist & 0x10) ? int16_t(uint16_t((uint8_t(s.yoffset) << 8) | uint8_t(s.xoffset))) : 0;
        int32_t const ratio = mathSqrtShifted(uint32_t(int64_t(slope) * slope + (int64_t(1) << 24)));
        int64_t const C = sineTable[(s.ang + 512) & 2047], S = sineTable[s.ang & 2047];
        if (slope == 0) ox += s.xoffset, oy += s.yoffset;
        if (s.flags & 0x04) ox = -ox;
        if (s.flags & 0x08) oy = -oy;
        int64_t const cx = int64_t(ox + (w >> 1)) * s.xscale, cy = int64_t((h >> 1) + oy) * s.yscale;
        int64_t const rx = int64_t(w) * s.xscale, ry = int64_t(h) * s.yscale;
        int64_t const Cr = (C << 12) / ratio, Sr = (S << 12) / ratio;
        int64_t const dx = (((C * ry) >> 16) << 12) / ratio, dy = (((S * ry) >> 16) << 12) / ratio;
        // Corner 1 is the picture's corner offset from the sprite's centre. Corner 2 is one width
        // along the angle, and corners 3 and 4 are those two moved back by the (slope-scaled)
        // height.
        int32_t const x1 = s.x + int32_t((S * cx + Cr * cy) >> 16), y1 = s.y + int32_t((-C * cx + Sr * cy) >> 16);
        int32_t const x2 = x1 - int32_t((S * rx) >> 16), y2 = y1 + int32_t((C * rx) >> 16);
        int32_t const xs[4] = {x1, x2, x2 - int32_t(dx), x1 - int32_t(dx)};
        int32_t const ys[4] = {y1, y2, y2 - int32_t(dy), y1 - int32_t(dy)};
        for (int32_t k = 0; k < 4; ++k) px[k] = float(xs[k]), py[k] = float(ys[k]);
        return 4;
    }
    // Wall sprites lie along their own angle. Face sprites use the view angle, so their width
    // spans across the view.
    int32_t const ang = (s.flags & 0x30) == 0x10 ? s.ang : viewAngle;
    int32_t o = ox + s.xoffset;
    if (s.flags & 0x04) o = -o;
    int64_t const k = (w >> 1) + o;
    int64_t const ax = int64_t(sineTable[ang & 2047]) * s.xscale, ay = int64_t(sineTable[(ang + 1536) & 2047]) * s.xscale;
    int32_t const x1 = s.x - int32_t((ax * k) >> 16), y1 = s.y - int32_t((ay * k) >> 16);
    px[0] = float(x1), py[0] = float(y1);
    px[1] = float(x1 + int32_t((ax * w) >> 16)), py[1] = float(y1 + int32_t((ay * w) >> 16));
    return 2;
}

// Draws now every remaining sprite that lies behind the masked wall of scan z.
void drawSpritesBehind(int32_t z)
{
    const WallRecord &w = walls[scanWall[z]];
    // A wall whose next point is out of range draws no sprites early.
    if (w.nextpoint < 0 || w.nextpoint >= wallCount) return;
    const WallRecord &w2 = walls[w.nextpoint];
    float const p1x = float(w.x), p1y = float(w.y), p2x = float(w2.x), p2y = float(w2.y);
    float const mx = (p1x + p2x) * 0.5f, my = (p1y + p2y) * 0.5f;
    float const cx = viewPosXFloat, cy = viewPosYFloat;
    Line const wall = lineThrough(p1x, p1y, p2x, p2y);
    // The two edges from the camera through the wall's ends bound the wedge the wall covers. The
    // wall's midpoint marks the inside of that wedge.
    Line const edge1 = lineThrough(cx, cy, p1x, p1y), edge2 = lineThrough(cx, cy, p2x, p2y);
    // Goes farthest first, so sprites drawn early here keep the back-to-front order.
    for (int32_t j = viewSpriteCount - 1; j >= 0; --j) {
        SpriteRecord *const s = viewSpriteOrder[j];
        if (!s) continue;
        float const px = float(s->x), py = float(s->y);
        // A sprite on the camera's side of the wall line is in front of it and waits.
        if (sameSide(wall, px, py, cx, cy)) continue;
        bool const inLeft = sameSide(edge1, px, py, mx, my), inRight = sameSide(edge2, px, py, mx, my);
        bool now = inLeft && inRight;
        if (!now) {
            // pin is the edge on the far side from where the centre falls outside the wedge. An
            // outline point behind the wall and past pin means the sprite straddles the whole
            // wedge.
            const Line &pin = !inLeft ? edge2 : edge1;
            float qx[4], qy[4];
            int32_t const n = outlinePoints(*s, qx, qy);
            for (int32_t k = 0; k < n && !now; ++k) {
                if (sameSide(wall, qx[k], qy[k], cx, cy)) continue;
                bool const inside = sameSide(edge1, qx[k], qy[k], mx, my) && sameSide(edge2, qx[k], qy[k], mx, my);
                now = inside || !sameSide(pin, qx[k], qy[k], mx, my);
            }
        }
        if (now) {
            classicDrawSprite(j);
            // Nulled so the final loop and later walls skip it.
            viewSpriteOrder[j] = nullptr;
        }
    }
}

void drawMaskedWall(int32_t z)
{
    int32_t const wi = scanWall[z], si = scanSector[z];
    const WallRecord &w = walls[wi];
    int32_t const ni = w.nextsector;
    if (ni < 0 || ni >= sectorCount || si < 0 || si >= sectorCount) return;
    const SectorRecord &s = sectors[si], &n = sectors[ni];
    int32_t const x1 = scanX1[z], x2 = scanX2[z];
    // The greater ceiling z and the smaller floor z bound the opening both sectors share.
    int32_t const topZ = s.ceilingz > n.ceilingz ? s.ceilingz : n.ceilingz;
    int32_t const bottomZ = s.floorz < n.floorz ? s.floorz : n.floorz;

    // Each column's first row becomes the larger of the two sectors' side-0 edges, and its end row
    // the smaller of their side-1 edges. So only rows open through both sectors stay.
    classicComputePlaneEdge(nextFloorEdgeRows, z, si, 0);
    classicComputePlaneEdge(ceilingEdgeRows, z, ni, 0);
    for (int32_t x = x1; x <= x2; ++x)
        if (ceilingEdgeRows[x] > nextFloorEdgeRows[x]) nextFloorEdgeRows[x] = ceilingEdgeRows[x];
    classicComputePlaneEdge(nextCeilingEdgeRows, z, si, 1);
    classicComputePlaneEdge(floorEdgeRows, z, ni, 1);
    for (int32_t x = x1; x <= x2; ++x)
        if (floorEdgeRows[x] < nextCeilingEdgeRows[x]) nextCeilingEdgeRows[x] = floorEdgeRows[x];

    classicPrepareWallColumns(z, &w.flags, w.xscale);
    classicSetupWallTexture(&w, w.overpicnum);
    classicSetupWallSteps(&w, s.visibility, topZ, bottomZ);

    // Sprite clip records are applied from the last to the first. Only records that overlap x1..x2
    // and for which classicWallInFront(j, z) returns 0 narrow the rows.
    for (int32_t i = spriteClipCount - 1; i >= 0; --i) {
        int32_t const j = spriteClipScans[i];
        if (scanX1[j] > x2 || scanX2[j] < x1 || classicWallInFront(j, z) != 0) continue;
        int32_t const lx = scanX1[j] > x1 ? scanX1[j] : x1, rx = scanX2[j] < x2 ? scanX2[j] : x2;
        // Offset so that rows[x] is indexed by screen column.
        const int16_t *const rows = spriteClipBuffer + spriteClipStarts[i] - scanX1[j];
        switch (spriteClipKinds[i]) {
        case kClipHidesAll:
            // A record covering every column hides the whole wall, so nothing is drawn. Otherwise
            // its columns get an end row of 0, which leaves them empty.
            if (scanX1[j] <= x1 && scanX2[j] >= x2) return;
            for (int32_t x = lx; x <= rx; ++x) nextCeilingEdgeRows[x] = 0;
            break;
        case kClipUpper:
            for (int32_t x = lx; x <= rx; ++x)
                if (rows[x] > nextFloorEdgeRows[x]) nextFloorEdgeRows[x] = rows[x];
            break;
        case kClipLower:
            for (int32_t x = lx; x <= rx; ++x)
                if (rows[x] < nextCeilingEdgeRows[x]) nextCeilingEdgeRows[x] = rows[x];
            break;
        default: break;
        }
    }

    // Draw-state bit 0x80 draws the wall through its blend table. Bit 0x200 is passed to the table
    // choice.
    if (drawStat & 0x80) {
        paletteSelectBlendTable(wallBlends[wi], drawStat & 0x200);
        classicDrawTranslucentWallColumns(x1, x2, 0);
    } else {
        classicDrawMaskedWallColumns(x1, x2, 0);
    }
}

}  // namespace

void classicSortDrawList(int32_t start, int32_t end)
{
    int32_t const n = end - start;
    if (n <= 1) return;
    // Shell sort with gaps of the form 2^k - 1. For n = 10 the gaps run 7, 3, 1. The result is in
    // ascending depth, so index 0 is nearest.
    int32_t gap = 1;
    while (gap * 2 + 1 < n) gap = gap * 2 + 1;
    for (; gap > 0; gap >>= 1)
        for (int32_t i = start; i < end - gap; ++i)
            for (int32_t l = i; l >= start && viewSpriteProjections[l].depth > viewSpriteProjections[l + gap].depth;
                 l -= gap)
                exchange(l, l + gap, false);

    // Each run of equal depths is reordered by ranksBefore, after its tie heights are filled in.
    for (int32_t a = start; a < end;) {
        int32_t b = a + 1;
        while (b < end && viewSpriteProjections[b].depth == viewSpriteProjections[a].depth) ++b;
        if (b - a >= 2) {
            for (int32_t k = a; k < b; ++k) viewSpriteProjections[k].tieHeight = tieHeight(*viewSpriteOrder[k]);
            for (int32_t m = a + 1; m < b; ++m)
                for (int32_t l = a; l < m; ++l)
                    if (ranksBefore(m, l)) exchange(m, l, true);
        }
        a = b;
    }
}

void renderDrawSpritesAndMaskedWalls(void)
{
    // The game fills the list without looking at its size.
    if (viewSpriteCount > kMaxViewSprites) viewSpriteCount = kMaxViewSprites;
    // A negative count is treated as an empty list.
    if (viewSpriteCount < 0) viewSpriteCount = 0;
    for (int32_t i = 0; i < viewSpriteCount; ++i) viewSpriteOrder[i] = &viewSprites[i];
    // Downward, so that a drop in projectEntry only ever swaps in an entry already projected.
    for (int32_t i = viewSpriteCount - 1; i >= 0; --i) projectEntry(i);
    if (viewSpriteCount > 0) classicSortDrawList(0, viewSpriteCount);
    videoBeginDrawing();

    while (maskedWallCount > 0) {
        // Walls are taken from the end of maskedWallScans, the most recently recorded first. Each
        // wall first lets out the sprites behind it.
        int32_t const z = maskedWallScans[--maskedWallCount];
        drawSpritesBehind(z);
        drawMaskedWall(z);
    }
    for (int32_t j = viewSpriteCount - 1; j >= 0; --j) {
        if (!viewSpriteOrder[j]) continue;
        // While sprite j is drawn, the count excludes it and every entry already drawn above it.
        viewSpriteCount = j;
        classicDrawSprite(j);
        viewSpriteOrder[j] = nullptr;
    }
    // Both lists are empty after the frame, as are the masked walls from the loop above.
    viewSpriteCount = 0;
    videoEndDrawing();
}
