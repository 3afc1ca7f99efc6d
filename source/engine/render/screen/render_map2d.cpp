// render_map2d.cpp: the 2D map view's frame: the transform from world offsets to the screen
// (top view, or the rotated and tilted side view with its height term and depth order), the
// clear, the grid and the viewer's arrow. Walls, sprites and circles are in render_map2d_items.
#include "render_map2d.h"

#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "framerows.h"
#include "gamehooks.h"
#include "palette.h"
#include "render_lines.h"
#include "render_state.h"
#include "render_visit.h"
#include "ror.h"
#include "sector.h"
#include "timer.h"
#include "video.h"

// Read by toScreen, map2dScaleY, map2dDrawWall and map2dDrawSprite. When set, map2dDrawScreen also
// defers walls and sprites to a depth-sorted list instead of drawing them at once.
int32_t map2dSideView;
int16_t map2dSideViewAngle = 200;
int32_t map2dSideViewTilt = 256;
// Both are refreshed by map2dSideViewSetAngle from map2dSideViewTilt. The sine compresses the rows
// of ground offsets (toScreen, map2dScaleY), and the cosine scales height offsets
// (map2dSideViewOffsetZ).
int32_t map2dTiltSin, map2dTiltCos;
// Written by map2dSideViewSetAngle and read by map2dSideViewDepth, so the angle and tilt must be
// set before depths are computed.
int32_t map2dDepthAxis[3];
int32_t map2dExtent = 131072;
int16_t map2dShowFarSprites;
int32_t map2dWallTickMode = 1;
int32_t wallFlagsAltLayout;

int16_t map2dHighlightWall = -1;
int32_t map2dSelectedWall = -1;
int32_t map2dFirstWallHighlight;
int16_t map2dHighlightPoint = -1;
int16_t map2dHighlightOwner = -1;

// Indexed by item number, that is, a wall index or kMaxWalls plus a sprite index. It is filled by
// map2dSideViewDepth and read only through map2dCompareDepth.
int32_t map2dItemDepth[kMap2dItems];
// Only the first map2dSortCount entries are valid, and map2dDrawScreen resets the count to 0 at
// the start of each frame.
int16_t map2dSortList[kMap2dItems];
int32_t map2dSortCount;
// Rebuilt every frame by map2dDrawScreen, and only for the first wallCount walls.
uint8_t map2dWallHiddenBits[kMaxWalls / 8];
// The screen position of each wall's first end, written by map2dDrawWall in the side view only.
int32_t map2dWallScreenPos[kMaxWalls][2];

namespace {

constexpr int32_t kMaxGridLevel = 11;   // 2048 >> 11 = 1: any finer grid would have a step of 0

// Offsets of a world point from the viewer as screen offsets from the centre; 64-bit inputs
// so that grid ends far off the map do not wrap before they are scaled.
void toScreen(int64_t dx, int64_t dy, int32_t zoom, int64_t *column, int64_t *row)
{
    // Rotates the offset by the side-view angle. The entry 512 steps further on is the cosine, and
    // each >>14 removes the fixed-point scale of the sine entries.
    if (map2dSideView) {
        int32_t const r = map2dSideViewAngle;
        int64_t const c = sineTable[(r + 512) & 2047], s = sineTable[r & 2047];
        int64_t const rx = (c * dx - s * dy) >> 14, ry = (s * dx + c * dy) >> 14;
        dx = rx, dy = ry;
    }
    *column = (dx * zoom) >> 14;
    int64_t r = (dy * zoom) >> 14;
    // The tilt shrinks only rows, so a tilt sine of 8192 halves vertical spacing while columns
    // keep their size.
    if (map2dSideView) r = (r * map2dTiltSin) >> 14;
    *row = r;
}

bool hiddenWall(int32_t w) { return renderBitTest(map2dWallHiddenBits, w); }

// Sector numbers outside 0..kMaxSectors-1, such as those of sprites with no sector, count as not
// hidden.
bool hiddenSector(int32_t s) { return s >= 0 && s < kMaxSectors && renderBitTest(rorHiddenSectorBits, s); }

// Appends an item to the side view's list; an item that does not fit is skipped.
void appendItem(int32_t item, int16_t sector)
{
    // The depth is stored before the item is listed, so the comparator always finds a current
    // value.
    if (map2dSortCount >= kMap2dItems) return;
    map2dSideViewDepth(item, sector);
    map2dSortList[map2dSortCount++] = int16_t(item);
}

void drawArrow(int16_t angle, int32_t zoom, int32_t r)
{
    // Adding 2560 to the angle is 512 modulo 2048, so c is the cosine component and s the sine
    // component; both are scaled by zoom and reduced by >>11 and /768. The side-view angle r turns
    // the arrow with the map.
    int32_t const c = int32_t(((int64_t(sineTable[(angle + r + 2560) & 2047]) * zoom) >> 11) / 768);
    int32_t const s = int32_t(((int64_t(sineTable[(angle + r) & 2047]) * zoom) >> 11) / 768);
    int32_t sp = s, cp = c;
    if (map2dSideView) {
        sp = int32_t((int64_t(s) * map2dTiltSin) >> 14);
        cp = int32_t((int64_t(c) * map2dTiltSin) >> 14);
    }
    int32_t const X = map2dHalfWidth, Y = map2dHalfHeight, colour = color2dIndex[15];
    // The shaft runs from its tip (X+c, Y+sp) through the centre to the tail. The next two calls
    // draw the barbs from the same tip, using perpendicular offsets.
    renderDrawPatternLine(X + c, Y + sp, X - c, Y - sp, colour);
    renderDrawPatternLine(X + c, Y + sp, X + s, Y - cp, colour);
    renderDrawPatternLine(X + c, Y + sp, X - s, Y + cp, colour);
}

// One family of parallel side-view grid lines, outward from the start coordinate both ways.
// constantY: lines of constant y spanning x; else lines of constant x spanning y.
void sideGridFamily(bool constantY, int64_t start, int64_t step, int32_t x, int32_t y, int32_t zoom, int32_t rowOffset,
                    int32_t colour)
{
    int64_t const E = map2dExtent;
    // Maps a grid point, given as its position along the line and across the family, to absolute
    // screen coordinates, including the centre and the floor lift.
    auto end = [&](int64_t along, int64_t across, int64_t *c, int64_t *r) {
        int64_t const wx = constantY ? along : across, wy = constantY ? across : along;
        toScreen(wx - x, wy - y, zoom, c, r);
        *c += map2dHalfWidth;
        *r += int64_t(map2dHalfHeight) + rowOffset;
    };
    int64_t c0, r0, c1, r1;
    // Every line in a family is parallel, so the screen vector of one full -E..E line is computed
    // once and added to each line's start instead of transforming both ends.
    end(-E, start, &c0, &r0);
    end(E, start, &c1, &r1);
    int64_t const dc = c1 - c0, dr = r1 - r0;
    // Walks outward first in the positive direction, then in the negative one; both walks start at
    // the start line, so that line is drawn twice.
    for (int32_t dir = 1; dir >= -1; dir -= 2) {
        for (int64_t k = start; k >= -E && k <= E; k += dir * step) {
            int64_t c, r;
            end(-E, k, &c, &r);
            // A direction stops as soon as an end leaves the 32-bit range or the pattern line
            // reports the line wholly outside. Evenly spaced parallel lines only move further off,
            // so the rest are treated as off-screen too.
            if (c < INT32_MIN || c > INT32_MAX || r < INT32_MIN || r > INT32_MAX) break;
            int64_t const c2 = c + dc, r2 = r + dr;
            if (c2 < INT32_MIN || c2 > INT32_MAX || r2 < INT32_MIN || r2 > INT32_MAX) break;
            if (!renderDrawPatternLine(int32_t(c), int32_t(r), int32_t(c2), int32_t(r2), colour)) break;
        }
    }
}

}  // namespace

int32_t map2dPulse(void)
{
    // The 128 tick values times 16 cover one full 2048-step period. The absolute value therefore
    // peaks twice per period: at tick 32 the index is 512, the sine peak, which gives 16.
    int32_t const v = sineTable[(timerTickCount & 127) * 16] >> 10;
    return v < 0 ? -v : v;
}

void map2dWorldToScreen(int32_t *column, int32_t *row, int32_t dx, int32_t dy, int32_t zoom)
{
    int64_t c, r;
    // The 64-bit results are cut to 32 bits here, so this form is meant for on-screen offsets; the
    // grid code calls toScreen directly.
    toScreen(dx, dy, zoom, &c, &r);
    *column = int32_t(c);
    *row = int32_t(r);
}

void map2dSideViewSetAngle(void)
{
    int32_t const t = map2dSideViewTilt;
    map2dTiltSin = sineTable[t & 2047];
    map2dTiltCos = sineTable[(t + 512) & 2047];
    // The depth axis is built from the negated view angle. Each ground component is taken >>5 and
    // weighted by the tilt cosine, and height is weighted by the tilt sine >>5.
    int32_t const n = -map2dSideViewAngle;
    int64_t const a = -int64_t(sineTable[(n + 512) & 2047]) >> 5;
    int64_t const b = int64_t(sineTable[n & 2047]) >> 5;
    map2dDepthAxis[0] = int32_t((b * map2dTiltCos) >> 14);
    map2dDepthAxis[1] = int32_t((a * map2dTiltCos) >> 14);
    map2dDepthAxis[2] = map2dTiltSin >> 5;
}

void map2dSideViewRefresh(void)
{
    // A top-view frame leaves the tilt and depth values untouched.
    if (map2dSideView) map2dSideViewSetAngle();
}

void map2dSideViewDepth(int32_t item, int16_t sector)
{
    if (item < 0 || item >= kMap2dItems) return;
    int32_t x, y, z;
    // A sprite item uses the sprite's own position and height.
    if (item >= kMaxWalls) {
        const SpriteRecord &spr = sprites[item - kMaxWalls];
        x = spr.x, y = spr.y, z = spr.z;
    } else {
        const WallRecord &w = walls[item];
        // When nextpoint is out of range the wall pairs with itself, so its depth uses just its
        // first end.
        const WallRecord &p = walls[uint32_t(w.nextpoint) < uint32_t(wallCount) ? w.nextpoint : item];
        // The sum is done in 64 bits so that two large coordinates do not overflow before halving.
        x = int32_t((int64_t(w.x) + p.x) >> 1);
        y = int32_t((int64_t(w.y) + p.y) >> 1);
        // A wall's height is the given sector's floor at the wall's midpoint, or 0 without a valid
        // sector.
        z = sector >= 0 && sector < sectorCount ? sectorGetFloorZAt(&sectors[sector], x, y) : 0;
    }
    // Wrapping 32-bit arithmetic, done unsigned so that the wrap is defined.
    uint32_t const d = uint32_t(x) * uint32_t(map2dDepthAxis[0]) + uint32_t(y) * uint32_t(map2dDepthAxis[1]) +
                       uint32_t(z >> 4) * uint32_t(map2dDepthAxis[2]);
    map2dItemDepth[item] = int32_t(d);
}

int map2dCompareDepth(const void *a, const void *b)
{
    // Masking with 0x7FFF keeps the index within 0..32767 even if the stored value has its sign
    // bit set.
    int32_t const da = map2dItemDepth[*static_cast<const int16_t *>(a) & 0x7FFF];
    int32_t const db = map2dItemDepth[*static_cast<const int16_t *>(b) & 0x7FFF];
    // The comparator returns 1 when a is shallower, so qsort places the largest depth first and
    // drawing runs from far to near. Equal depths come out in no fixed order, because qsort is not
    // stable.
    return da < db ? 1 : da > db ? -1 : 0;
}

int32_t map2dSideViewOffsetZ(int32_t z, int32_t zoom)
{
    // Yields z * zoom * tiltCos / 2^32 pixels. With zoom 16384 and a cosine of 16384, k is 2^28,
    // so each 16 height units give one pixel.
    int32_t const k = int32_t(uint32_t(zoom) * uint32_t(map2dTiltCos));
    return int32_t((int64_t(z) * k) >> 32);
}

int32_t map2dSideViewInverse(int32_t *outX, int32_t *outY, int32_t screenHeight)
{
    // A tilt sine of 0 returns early, so the division below is never by zero.
    if (map2dTiltSin == 0) return 1;
    // d is the ground distance that screenHeight corresponds to at this tilt, taken >>4. It is
    // then turned by the negated view angle into x and y world offsets.
    int64_t const d = ((int64_t(screenHeight) * map2dTiltCos) / map2dTiltSin) >> 4;
    int32_t const n = -map2dSideViewAngle;
    *outX = int32_t((sineTable[n & 2047] * -d) >> 14);
    *outY = int32_t((sineTable[(n + 512) & 2047] * d) >> 14);
    return 0;
}

int32_t map2dScaleY(int32_t value)
{
    // Applies the same row compression as toScreen, for lengths that are computed outside it.
    return map2dSideView ? int32_t((int64_t(value) * map2dTiltSin) >> 14) : value;
}

void map2dClearScreen(void)
{
    int32_t n = ydim;
    // When more than 25 rows lie below the 2D area, the bottom 26 rows are kept. For example, with
    // ydim 600 and an area height of 500, only 574 rows are cleared.
    if (ydim - 25 > map2dAreaHeight) n = ydim - 26;
    if (n <= 0) return;
    videoBeginDrawing();
    // With no frame buffer the clear is skipped, but the begin and end calls still pair up.
    if (frameBuffer) memset(frameBuffer, 0, size_t(frameBytesOfRows(frameRowsAddressed(n))));
    videoEndDrawing();
}

void map2dDrawGridDefault(int32_t x, int32_t y, int32_t z, int16_t sector, int32_t, int32_t zoom, int16_t gridLevel)
{
    // The sixth argument is ignored, and a grid level of 0 or below draws no grid.
    if (gridLevel > 0) map2dDrawGrid(x, y, z, sector, zoom, gridLevel);
}

void map2dDrawGrid(int32_t x, int32_t y, int32_t z, int16_t sector, int32_t zoom, int16_t gridLevel)
{
    // The level is clamped to 0..11, so the step runs from 2048 world units down to 1; for
    // example, level 4 gives 128.
    int32_t level = gridLevel < 0 ? 0 : gridLevel > kMaxGridLevel ? kMaxGridLevel : gridLevel;
    int64_t step = 2048 >> level;
    int64_t const E = map2dExtent;
    int32_t const colour = color2dIndex[25];
    int32_t const H = map2dAreaHeight, HW = map2dHalfWidth, HH = map2dHalfHeight;

    if (!map2dSideView) {
        // The rows of world y = +E and y = -E bound the vertical lines. They are drawn only when
        // part of that span falls inside the area.
        int64_t const top = HH - (((int64_t(y) + E) * zoom) >> 14);
        int64_t bottom = HH - (((int64_t(y) - E) * zoom) >> 14);
        if (bottom >= H) bottom = H - 1;
        int64_t const topClamped = top > 0 ? top : 0;
        if (topClamped < H && bottom >= 0 && bottom >= topClamped) {
            bool    first = true;
            int64_t previous = 0;
            for (int64_t wx = -E; wx <= E; wx += step) {
                int64_t const column = HW - (((int64_t(x) - wx) * zoom) >> 14);
                // With a positive zoom, columns grow with wx, so the first column past the right
                // edge ends the loop.
                if (column >= xdim) break;
                // When a step is under one pixel, neighbouring grid x values share a column, and
                // each such column is drawn only once.
                if (column >= 0 && (first || column != previous))
                    renderDrawPatternLine(int32_t(column), int32_t(topClamped), int32_t(column), int32_t(bottom), colour);
                first = false;
                previous = column;
            }
        }
        int64_t const left = HW - (((int64_t(x) + E) * zoom) >> 14), right = HW - (((int64_t(x) - E) * zoom) >> 14);
        // Both ends must fit in 32 bits before the horizontal lines are drawn with them.
        if (left < INT32_MIN || right > INT32_MAX) return;
        bool    drawnAny = false;
        int64_t lastDrawn = 0;
        for (int64_t wy = -E; wy <= E; wy += step) {
            int64_t const o = ((int64_t(y) - wy) * zoom) >> 14;
            // A line is kept only when its row HH - o lies in 0..H-1 and differs from the last one
            // drawn. For example, with HH 240 and H 480, o runs from -239 to 240.
            if ((drawnAny && o == lastDrawn) || !(HH - H < o && o <= HH)) continue;
            renderDrawPatternLine(int32_t(left), int32_t(HH - o), int32_t(right), int32_t(HH - o), colour);
            drawnAny = true;
            lastDrawn = o;
        }
        return;
    }

    // The side-view grid lies on the floor of the viewer's sector, lifted relative to the viewer's
    // height.
    int32_t const planeZ = sector >= 0 && sector < sectorCount ? sectorGetFloorZAt(&sectors[sector], x, y) : 0;
    int32_t const rowOffset = map2dSideViewOffsetZ(planeZ - z, zoom);
    // The grid is coarsened while one step maps to zero pixels after zoom and tilt, but never
    // below level 2. With zoom 256 and a tilt sine of 16384, level 11 (step 1) drops to level 5
    // (step 64).
    while (((((step * zoom) >> 14) * map2dTiltSin) >> 14) == 0 && level >= 3) {
        --level;
        step = 2048 >> level;
    }
    // The step is a power of two, so this rounds to the nearest grid multiple: with step 128, x =
    // 300 gives 364 & ~127 = 256.
    int64_t const gx0 = (int64_t(x) + step / 2) & ~(step - 1);
    int64_t const gy0 = (int64_t(y) + step / 2) & ~(step - 1);
    sideGridFamily(true, gy0, step, x, y, zoom, rowOffset, colour);
    sideGridFamily(false, gx0, step, x, y, zoom, rowOffset, colour);
}

void map2dDrawScreen(const int32_t *position, int16_t sector, int16_t angle, int32_t zoom, int16_t gridLevel)
{
    bool const zRange = rorZRangeActive() != 0;
    // Mode kind 200 draws nothing at all, not even the clear or the arrow.
    if (videoModeKind == 200) return;
    int32_t const x = position[0], y = position[1], z = position[2];
    int32_t r = 0;
    if (map2dSideView) {
        // The tilt and depth axis must be current before the grid, wall ends or depths are
        // computed.
        map2dSideViewSetAngle();
        r = map2dSideViewAngle;
    }

    videoBeginDrawing();
    // The screen is cleared and the grid drawn only when rorEditorMode is 0; otherwise the
    // previous frame content stays.
    if (rorEditorMode == 0) {
        map2dClearScreen();
        if (gridLevel > 0) map2dDrawGrid(x, y, z, sector, zoom, gridLevel);
    }
    // The game clock is polled between the heavy phases of the frame.
    PollGameClock();

    map2dSortCount = 0;
    int32_t const nWalls = wallCount < kMaxWalls ? wallCount : kMaxWalls;
    memset(map2dWallHiddenBits, 0, size_t((nWalls + 7) / 8));
    if (rorHiddenSectorCount != 0)
        for (int32_t w = 0; w < nWalls; ++w) {
            int32_t const n = walls[w].nextwall;
            // A wall is hidden when its own hidden bit is set and it is either one-sided or its
            // partner is hidden too. Without hidden sectors every bit stays clear.
            if (renderBitTest(rorHiddenWallBits, w) &&
                (n < 0 || (n < kMaxWalls && renderBitTest(rorHiddenWallBits, n))))
                renderBitSet(map2dWallHiddenBits, w);
        }

    if (!map2dSideView) {
        // The top view draws hidden walls first, in the dimmed mode 3 and only with a z range
        // active, so visible walls are drawn over them. Both modes include bit 1, so two-sided
        // pairs are drawn from both sides.
        if (zRange)
            for (int32_t w = nWalls - 1; w >= 0; --w)
                if (hiddenWall(w)) map2dDrawWall(w, x, y, z, zoom, 3);
        for (int32_t w = nWalls - 1; w >= 0; --w)
            if (!hiddenWall(w)) map2dDrawWall(w, x, y, z, zoom, 2);
    } else {
        int32_t reached = 0;
        // Walls are queued per sector so that their depth uses that sector's floor. The end is
        // clamped to nWalls, and walls beyond the furthest sector end are queued with sector 0.
        for (int32_t s = 0; s < sectorCount; ++s) {
            const SectorRecord &sec = sectors[s];
            int32_t const first = sec.firstwall < 0 ? 0 : sec.firstwall;
            int32_t const end = int32_t(sec.firstwall) + sec.wallcount > nWalls ? nWalls : sec.firstwall + sec.wallcount;
            for (int32_t w = first; w < end; ++w) appendItem(w, int16_t(s));
            if (end > reached) reached = end;
        }
        for (int32_t w = reached; w < nWalls; ++w) appendItem(w, 0);
    }
    PollGameClock();

    for (int32_t i = 0; i < kMaxSprites; ++i) {
        const SpriteRecord &spr = sprites[i];
        // Sprites whose statnum is outside 0..kMaxStatus-1 are treated as unused and skipped.
        if (spr.statnum >= kMaxStatus || spr.statnum < 0) continue;
        bool const seen = renderBitTest(automapSpriteBits, i);
        // Above zoom 255 every used sprite is shown, in the top view only if seen or not in a
        // hidden sector. At lower zooms only seen sprites are shown, and only when
        // map2dShowFarSprites is positive.
        if (zoom > 255) {
            if (map2dSideView) appendItem(kMaxWalls + i, spr.sectnum);
            else if (seen || !hiddenSector(spr.sectnum)) map2dDrawSprite(i, x, y, z, zoom);
        } else if (map2dShowFarSprites > 0 && seen) {
            if (map2dSideView) appendItem(kMaxWalls + i, spr.sectnum);
            else map2dDrawSprite(i, x, y, z, zoom);
        }
    }
    PollGameClock();

    if (map2dSideView) {
        // After sorting, deepest first, the side view draws items far to near so that nearer ones
        // overwrite them.
        qsort(map2dSortList, size_t(map2dSortCount), sizeof(int16_t), map2dCompareDepth);
        for (int32_t k = 0; k < map2dSortCount; ++k) {
            int32_t const item = map2dSortList[k];
            if (item >= kMaxWalls) {
                int32_t const i = item - kMaxWalls;
                if (zRange || !hiddenSector(sprites[i].sectnum)) map2dDrawSprite(i, x, y, z, zoom);
            } else if (zRange) {
                // With a z range, hidden walls are drawn in the dimmed mode 1; without one they
                // are skipped. Mode 0 lacks bit 1, but the side view never skips pair halves
                // anyway.
                map2dDrawWall(item, x, y, z, zoom, hiddenWall(item) ? 1 : 0);
            } else if (!hiddenWall(item)) {
                map2dDrawWall(item, x, y, z, zoom, 0);
            }
        }
        PollGameClock();
    }

    // The arrow is drawn last so that it stays on top of walls and sprites.
    drawArrow(angle, zoom, r);
    videoEndDrawing();
}
