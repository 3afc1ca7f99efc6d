// drawref.cpp: the reference drawings. Every step follows the drawing rules one by one, in
// plain 64-bit arithmetic, with none of the program's shortcuts (no block fills, no shared
// transforms): what it shares with the program are the world, the tables and the settings.
#include "drawref.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "def.h"
#include "engine_tables.h"
#include "geometry.h"
#include "map.h"
#include "palette.h"
#include "palette_output.h"
#include "render_lines.h"
#include "render_map2d.h"
#include "render_state.h"
#include "ror.h"
#include "sector.h"
#include "tiles.h"
#include "timer.h"
#include "video.h"
#include "wall.h"

namespace {

int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
int64_t absOf(int64_t v) { return v < 0 ? -v : v; }
// Masking wraps any angle into the 2048 entries, negative ones included.
int32_t sine(int64_t angle) { return sineTable[angle & 2047]; }
// Entry k of the pattern masks: pixel k mod 32; bit 31 of the pattern is never consulted.
int32_t patternMask(int64_t i) { return i % 32 == 31 ? 0x7FFFFFFF : int32_t(1u << (i % 32)); }
// Bits are numbered from the least significant bit of each byte.
bool    bitOf(const uint8_t *bits, int32_t n) { return (bits[n >> 3] >> (n & 7)) & 1; }

// Drawing stops at the smaller of the area height and the frame height.
int32_t rows(const RefFrame &f) { return std::min(f.areaHeight, f.ydim); }

}  // namespace

// Returns 0 when the line lies wholly outside the frame and nothing is drawn, and 1 otherwise; the
// grid stops on a 0.
int32_t refPatternLine(RefFrame &f, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t colour)
{
    int64_t const H = rows(f), W = f.xdim;
    if (H <= 0 || W <= 0) return 0;
    int64_t const dx = x2 - x1, dy = y2 - y1;
    int64_t       ex[2] = {x1, x2}, ey[2] = {y1, y2};
    // lo indexes the endpoint with the smaller x, and p below the one with the smaller y.
    int32_t const lo = dx >= 0 ? 0 : 1, hi = 1 - lo;
    if (ex[lo] >= W || ex[hi] < 0) return 0;
    // Clipping moves the end along the line by the slope with truncating division:
    // (-10,0)->(10,20) becomes (0,10)->(10,20).
    if (ex[lo] < 0) {
        if (dy != 0) ey[lo] += -ex[lo] * dy / dx;
        ex[lo] = 0;
    }
    if (ex[hi] >= W) {
        if (dy != 0) ey[hi] += (W - 1 - ex[hi]) * dy / dx;
        ex[hi] = W - 1;
    }
    int32_t const p = dy >= 0 ? 0 : 1, q = 1 - p;
    if (ey[p] >= H || ey[q] < 0) return 0;
    if (ey[p] < 0) {
        // The new x is clamped into the frame's columns.
        if (dx != 0) ex[p] = clampTo(ex[p] + -ey[p] * dx / dy, 0, W - 1);
        ey[p] = 0;
    }
    if (ey[q] >= H) {
        if (dx != 0) ex[q] = clampTo(ex[q] + (H - 1 - ey[q]) * dx / dy, 0, W - 1);
        ey[q] = H - 1;
    }
    // Steps run along the longer axis from endpoint s; err adds the minor count each step and
    // moves the minor axis once it reaches the step count. For 5 columns and 3 rows the rows drawn
    // are 0, 0, 1, 1, 2.
    int64_t const cols = absOf(ex[0] - ex[1]) + 1, rowCount = absOf(ey[0] - ey[1]) + 1;
    bool const    xMajor = cols >= rowCount;
    int32_t const s = xMajor ? (ex[0] <= ex[1] ? 0 : 1) : (ey[0] <= ey[1] ? 0 : 1);
    int64_t const steps = xMajor ? cols : rowCount, minorCount = xMajor ? rowCount : cols;
    int64_t const minorSign = xMajor ? (ey[1 - s] > ey[s] ? 1 : -1) : (ex[1 - s] > ex[s] ? 1 : -1);
    int64_t       cx = ex[s], cy = ey[s], err = 0;
    for (int64_t i = 0; i < steps; ++i) {
        // The pattern is indexed by steps from the start endpoint after clipping, so clipping
        // shifts the pattern.
        if (linePattern & patternMask(i)) {
            uint8_t &pixel = f.at(int32_t(cx), int32_t(cy));
            // A negative colour blends: the new pixel is read from the blend table at row old
            // pixel, column the low byte of -colour.
            pixel = colour >= 0 ? uint8_t(colour) : f.blend[pixel * 256 + (-colour & 255)];
        }
        err += minorCount;
        if (err >= steps) {
            err -= steps;
            if (xMajor) cy += minorSign;
            else cx += minorSign;
        }
        if (xMajor) ++cx;
        else ++cy;
    }
    return 1;
}

void refCircle(RefFrame &f, int32_t x, int32_t y, int32_t radius, int32_t aspect, int32_t colour)
{
    // Any aspect but 16384 draws a 32-sided polygon with vertices 64 table steps apart and rows
    // scaled by aspect/16384; each edge restarts the pattern.
    if (aspect != 16384) {
        int64_t px[33], py[33];
        for (int32_t k = 0; k < 32; ++k) {
            px[k] = x + ((int64_t(radius) * sine(64 * k)) >> 14);
            py[k] = y + ((((int64_t(radius) * sine(64 * k + 512)) >> 14) * aspect) >> 14);
        }
        px[32] = px[0], py[32] = py[0];
        for (int32_t k = 0; k < 32; ++k) refPatternLine(f, px[k], py[k], px[k + 1], py[k + 1], colour);
        return;
    }
    int64_t const r = absOf(radius);
    // The box test uses areaHeight, not rows; put clips each point to the frame anyway.
    if (x + r < 0 || y + r < 0 || x - r >= f.xdim || y - r >= f.areaHeight) return;
    auto put = [&](int64_t px, int64_t py) {
        // The colour is written as it is, with no blend.
        if (px >= 0 && px < f.xdim && py >= 0 && py < rows(f)) f.at(int32_t(px), int32_t(py)) = uint8_t(colour);
    };
    // The four axis points use pattern bit 0 and step i uses patternMask(i); a pattern of -1 draws
    // every point.
    if (linePattern == -1 || (linePattern & 1)) put(x + r, y), put(x - r, y), put(x, y + r), put(x, y - r);
    // Midpoint circle over one octant, mirrored eight ways: i is the minor offset, c the major
    // one, d the decision term and e its increment when c shrinks. For r 2 it plots the axis
    // points, then (±1,±2) and (±2,±1), and stops once c is 1 and i is 2.
    int64_t d = 1 - r, e = 5 - 2 * r, c = r;
    for (int64_t i = 1;; ++i) {
        if (d >= 0) {
            d += e, e += 4, c -= 1;
        } else {
            d += 2 * i, e += 2;
        }
        if (linePattern == -1 || (linePattern & patternMask(i))) {
            for (int64_t sx : {-1, 1})
                for (int64_t sy : {-1, 1}) put(x + sx * i, y + sy * c), put(x + sx * c, y + sy * i);
        }
        if (c <= i) break;
    }
}

namespace {

// The view of one frame: its settings read once, its transform and its tile colour cache.
struct View {
    View(RefFrame &frame, int32_t x, int32_t y, int32_t z, int32_t scale, bool sideView)
        : f(frame), vx(x), vy(y), vz(z), zoom(scale), side(sideView)
    {
    }
    RefFrame &f;
    int32_t   vx, vy, vz, zoom;
    bool      side;
    // r is the side-view rotation (0 in the top view), tiltSin and tiltCos come from the tilt, and
    // pulse is the blink amount.
    int32_t   r = 0, tiltSin = 0, tiltCos = 0, pulse = 0;
    // Colour per tile, where 0 means not yet computed, so a tile whose result is 0 is counted
    // again on every call.
    uint8_t   tileColours[MAXTILES] = {};

    // Maps a palette slot through color2dIndex by its low byte.
    int32_t T(int32_t n) const { return color2dIndex[n & 255]; }
    int32_t H() const { return f.areaHeight; }

    // A world offset from the viewer as a screen position.
    void screen(int64_t dx, int64_t dy, int32_t *column, int32_t *row) const
    {
        // The side view first rotates by r, truncating to 32 bits; then zoom scales in 14-bit
        // fixed point and the side view squeezes rows by tiltSin, centred on the half width and
        // height.
        if (side) {
            int64_t const c = sine(r + 512), s = sine(r);
            int64_t const rx = (c * dx - s * dy) >> 14, ry = (s * dx + c * dy) >> 14;
            dx = int32_t(rx), dy = int32_t(ry);
        }
        int64_t const col = (dx * zoom) >> 14;
        int64_t       down = (dy * zoom) >> 14;
        if (side) down = (down * tiltSin) >> 14;
        *column = int32_t(col) + map2dHalfWidth;
        *row = int32_t(down) + map2dHalfHeight;
    }
    // Rows a height difference h moves a point in the side view.
    int32_t height(int64_t h) const
    {
        // k is zoom times tiltCos wrapped to 32 bits, and the result is the upper half of h*k.
        // With zoom 16384 and tiltCos 16384, k is 2^28, and h 1024 gives 64 rows.
        int32_t const k = int32_t(uint32_t(zoom) * uint32_t(tiltCos));
        return int32_t((int64_t(int32_t(h)) * k) >> 32);
    }
    int32_t line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t colour)
    {
        return refPatternLine(f, x1, y1, x2, y2, colour);
    }
    void thick(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t colour, bool extra)
    {
        line(x1, y1, x2, y2, colour);
        if (!extra) return;
        // The four extra copies are offset one pixel down, up, left and right.
        line(x1, y1 + 1, x2, y2 + 1, colour);
        line(x1, y1 - 1, x2, y2 - 1, colour);
        line(x1 - 1, y1, x2 - 1, y2, colour);
        line(x1 + 1, y1, x2 + 1, y2, colour);
    }
    int32_t floorAt(int32_t sector, int32_t x, int32_t y) const
    {
        // A sector out of range gives floor 0.
        return sector >= 0 && sector < sectorCount ? sectorGetFloorZAt(&sectors[sector], x, y) : 0;
    }
    // (sine * zoom >> shift) / divisor, rounding towards zero.
    static int32_t sineTimes(int64_t angle, int64_t zoom, int32_t shift, int64_t divisor)
    {
        // Shift first, then a truncating division: a table value of 16384 at zoom 16384, shift 11
        // and divisor 768 gives 131072/768 = 170.
        return int32_t(((sine(angle) * zoom) >> shift) / divisor);
    }

    uint8_t tileColour(const SpriteRecord &spr)
    {
        int32_t const t = spr.picnum;
        const uint8_t *lut = palookup[spr.pal];
        int32_t const  k = tileColours[t];
        // A cached entry goes through the sprite's palette table, falling back to palette 0 where
        // that table holds 0 or is absent.
        if (k != 0) {
            if (lut) return lut[k] ? lut[k] : palookup[0][k];
            return palookup[0][k];
        }
        if (!lut) lut = palookup[0];
        tileLoad(int16_t(t));
        int32_t const w = tileSizes[t].width, h = tileSizes[t].height;
        // A missing or empty tile gives slot 3 and is not cached.
        if (!tileData[t] || w <= 0 || h <= 0) return uint8_t(T(3));
        std::vector<int64_t> counts(256);
        for (int64_t i = 0; i < int64_t(w) * h; ++i) counts[tileData[t][i]]++;
        int32_t best = 0;
        // The most frequent value among 0..239; ties keep the lowest.
        for (int32_t v = 0; v < 240; ++v)
            if (counts[size_t(v)] > counts[size_t(best)]) best = v;
        while (best < 240 && curPalette[best + 1].r > curPalette[best].r) ++best;
        int32_t const result = (best - 4) & 255;
        tileColours[t] = uint8_t(result);
        return lut[result];
    }

    void wall(int32_t w, int32_t mode);
    void sprite(int32_t i);
    void grid(int16_t sector, int16_t level);
};

void View::wall(int32_t w, int32_t mode)
{
    const WallRecord &wal = walls[w];
    int32_t const     nw = wal.nextwall, np = wal.nextpoint;
    const WallRecord &p = walls[np];
    // In the top view, unless mode has the 2 bit, a two-sided wall is drawn only from the side
    // with the lower index.
    if (!side && !(mode & 2) && nw >= 0 && nw < w) return;

    int32_t const hw = map2dHighlightWall;
    bool const    highlighted = hw >= 0 && (w == hw || w == walls[hw].nextwall);
    bool const    seenW = bitOf(automapWallBits, w), seenP = bitOf(automapWallBits, np);
    int32_t       colour, combined;
    // When either side is the highlighted wall only that side's flags count; a one-sided wall uses
    // its own.
    if (nw < 0 || w == hw) combined = wal.flags;
    else if (nw == hw) combined = walls[nw].flags;
    else combined = wal.flags | walls[nw].flags;
    // The low mode bit draws in slot 8 and clears combined, so the rules that read combined below
    // do nothing.
    if (mode & 1) {
        colour = T(8), combined = 0;
    } else if (nw < 0) {
        colour = T(15) - (w == hw ? pulse : 0);
    } else {
        // A portal whose sides differ in flag bit 0 gets slot 2; otherwise slot 5 or 4 follows one
        // flag of this side, chosen by the layout.
        if ((wal.flags & 1) != (walls[nw].flags & 1)) colour = T(2);
        else colour = T((wallFlagsAltLayout ? wal.flags & 0x40 : wal.flags & 1) ? 5 : 4);
        if (highlighted) colour += pulse >> 2;
    }
    if (wallFlagsAltLayout && (combined & 0xC000)) {
        colour = T((combined & 0x8000) ? 10 : 9);
        if (highlighted) colour -= pulse >> 3;
    }
    int64_t const lx = int64_t(p.x) - wal.x, ly = int64_t(p.y) - wal.y;
    bool const    picked = map2dFirstWallHighlight && pickSector >= 0 &&
                        (sectors[pickSector].firstwall == w || sectors[pickSector].firstwall == nw);
    // The rules below override one another in order: a squared length above the 32-bit maximum
    // gives slot 9, a picked first wall or both ends seen give slot 14 with the pulse, and a
    // selected wall gives slot 14.
    if (lx * lx + ly * ly > 2147483647) {
        colour = T(9);
        if (highlighted) colour -= pulse >> 3;
    } else if (picked || (seenW && seenP)) {
        colour = T(14);
        if (highlighted || (seenW && seenP)) colour -= pulse >> 1;
    } else if (map2dSelectedWall >= 0 && (map2dSelectedWall == w || map2dSelectedWall == nw)) {
        colour = T(14);
    }

    int32_t x1, y1, x2, y2;
    screen(int64_t(wal.x) - vx, int64_t(wal.y) - vy, &x1, &y1);
    screen(int64_t(p.x) - vx, int64_t(p.y) - vy, &x2, &y2);
    int32_t const own = wallGetSector(int16_t(w));
    int32_t const ownFloor = floorAt(own, wal.x, wal.y);
    if (side) {
        // In the side view each end moves by its floor height against the viewer's z, and a portal
        // adds a vertical stroke to the next sector's floor.
        y1 += height(int64_t(ownFloor) - vz);
        y2 += height(int64_t(floorAt(own, p.x, p.y)) - vz);
        if (nw >= 0) line(x1, y1, x1, y1 + height(int64_t(floorAt(wal.nextsector, wal.x, wal.y)) - ownFloor), colour);
        int32_t const linked = rorGetNextWall(int16_t(w), 0);
        if (linked >= 0) {
            int32_t const linkedFloor = floorAt(wallGetSector(int16_t(linked)), walls[linked].x, walls[linked].y);
            // A linked wall's stroke uses pattern 0x11111111, and the previous pattern is put back
            // afterwards.
            int32_t const saved = linePattern;
            linePattern = 0x11111111;
            line(x1, y1, x1, y1 + height(int64_t(linkedFloor) - ownFloor), colour);
            linePattern = saved;
        }
    }
    line(x1, y1, x2, y2, colour);
    // The doubled lines go beside the main one across its longer axis: columns beside a steep
    // line, rows beside a flat one.
    if (wallFlagsAltLayout ? (combined & 1) : (wal.flags & 0x40)) {
        if (absOf(x1 - x2) < absOf(y1 - y2)) {
            line(x1 - 1, y1, x2 - 1, y2, colour);
            line(x1 + 1, y1, x2 + 1, y2, colour);
        } else {
            line(x1, y1 - 1, x2, y2 - 1, colour);
            line(x1, y1 + 1, x2, y2 + 1, colour);
        }
    }
    // Ticks start at the wall's midpoint, with a length from zoom capped at 4096 and a direction
    // from the wall's screen angle. On a portal q turns the tick to the other side when the next
    // floor is lower; tick mode 2 also draws them on level and one-sided walls.
    if (!side && map2dWallTickMode != 0) {
        int32_t mx, my;
        screen(((int64_t(wal.x) + p.x) >> 1) - vx, ((int64_t(wal.y) + p.y) >> 1) - vy, &mx, &my);
        int32_t const a = mathGetAngle(x1 - x2, y1 - y2), K = std::min(zoom, 4096);
        if (nw >= 0) {
            int32_t const ownZ = sectors[own].floorz, nextZ = sectors[wal.nextsector].floorz;
            if (ownZ != nextZ || map2dWallTickMode == 2) {
                int32_t const q = nextZ < ownZ ? 1024 : 0;
                line(mx, my, mx + sineTimes(a + q + 1024, K, 11, 2560), my + sineTimes(a + q + 512, K, 11, 2560), colour);
            }
        } else if (map2dWallTickMode == 2) {
            line(mx, my, mx + sineTimes(a, K, 11, 2560), my + sineTimes(a - 512, K, 11, 2560), colour);
        }
    }
    // The point marker needs the first end at least 2 pixels inside the frame.
    if (((zoom > 255 && rorEditorMode == 1) || seenW) && x1 >= 2 && x1 <= f.xdim - 3 && y1 >= 2 && y1 <= H() - 3) {
        int32_t    pc = T(15), radius = 2;
        int32_t const hp = map2dHighlightPoint;
        // The highlight point matches this wall or any wall index below 16384 at the same
        // position; the radius alternates between 2 and 3 every 16 ticks.
        if (hp == w || (hp >= 0 && hp < 16384 && walls[hp].x == wal.x && walls[hp].y == wal.y)) {
            pc -= pulse >> 1;
            if (timerTickCount & 16) radius = 3;
        }
        if (seenW) pc = T(14) - pulse / 2;
        // In the side view a portal's marker takes slot 7 when this floor's z is less than the
        // next one's, and slot 4 when they are equal.
        if (side && nw >= 0) {
            int32_t const nextFloor = floorAt(wal.nextsector, wal.x, wal.y);
            if (ownFloor < nextFloor) pc = T(7);
            else if (ownFloor == nextFloor) pc = T(4);
        }
        refCircle(f, x1, y1, radius, 16384, pc);
    }
}

void View::sprite(int32_t i)
{
    const SpriteRecord &spr = sprites[i];
    // m, zoom/32 pixels, is the margin past the frame within which a sprite is still drawn.
    int32_t const       fl = spr.flags, m = zoom >> 5;
    bool const          symbol = wallFlagsAltLayout && (spr.statnum == 10 || spr.statnum == 12);
    // v starts from the tile's table entry chosen by flag bit 0; under the alternative layout
    // later flag tests override earlier ones, so 0x4000 wins.
    int32_t             v = spriteColor2d[spr.picnum][(fl & 1) ? 1 : 0];
    if (wallFlagsAltLayout) {
        if (fl & 0x100) v = 5;
        if (fl & 0x8000) v = 8;
        if ((fl & 0x2000) && !(fl & 0x4000)) v = 9;
        if (fl & 0x4000) v = 10;
    }
    int32_t colour;
    // Colour priority: symbols first, then no sector (slot 4), then v, then flag bit 0, and last
    // the tile's counted colour.
    if (symbol) colour = spr.sectnum < 0 ? T(4) : spr.owner == map2dHighlightOwner ? T(15) : T(14);
    else if (spr.sectnum < 0) colour = T(4);
    else if (v != 0) colour = T(v);
    else if (fl & 1) colour = T(5);
    else colour = tileColour(spr);
    if (rorEditorMode == 1) {
        int32_t const hp = map2dHighlightPoint;
        // Outside the side view, a highlighted sprite at the same position as this one also counts
        // as a hit.
        bool const    hit = hp == 16384 + i ||
                         (!side && hp >= 16384 && sprites[hp - 16384].x == spr.x && sprites[hp - 16384].y == spr.y);
        if (hit) {
            if (v >= 8 && v <= 15) colour -= wallFlagsAltLayout ? pulse >> 2 : pulse >> 1;
            else colour += pulse >> 2;
        } else if (bitOf(automapSpriteBits, i)) {
            colour = T(14) - (pulse >> 1);
        }
    }
    int32_t X, Y;
    screen(int64_t(spr.x) - vx, int64_t(spr.y) - vy, &X, &Y);
    if (side) Y += height(int64_t(spr.z) - vz);
    if (!(-m <= X && X < f.xdim + m && -m <= Y && Y < H() + m)) return;

    // c and s are the facing scaled by zoom; +2560 wraps to +512, a quarter of the 2048 table
    // steps.
    int32_t c = sineTimes(spr.ang + r + 2560, zoom, 11, 768), s = sineTimes(spr.ang + r, zoom, 11, 768);
    if (side) s = int32_t((int64_t(s) * tiltSin) >> 14);
    bool const extra = fl & 0x100;
    if (symbol) {
        auto mark = [&] {
            refCircle(f, X, Y, 4, 16384, colour);
            line(X - 2, Y - 2, X + 2, Y + 2, colour);
            line(X + 2, Y - 2, X - 2, Y + 2, colour);
        };
        // Status 12 always gets the mark; status 10 gets it only with tags 3..6, and tags 5 and 6
        // add the facing line.
        if (spr.statnum == 12) mark();
        else if (spr.tag >= 3 && spr.tag <= 6) {
            mark();
            if (spr.tag >= 5) thick(X, Y, X + c, Y + s, colour, extra);
        }
        return;
    }
    // The clip distance circle, of radius clipdist*4*zoom/16384, is drawn only above zoom 512 with
    // clipdist above 32.
    if (zoom > 512 && spr.clipdist > 32) refCircle(f, X, Y, int32_t((int64_t(spr.clipdist) * 4 * zoom) >> 14), 16384, colour);
    refCircle(f, X, Y, 4, 16384, colour);
    thick(X, Y, X + c, Y + s, colour, extra);

    int64_t const tw = tileSizes[spr.picnum].width, th = tileSizes[spr.picnum].height;
    int32_t const a = spr.ang + r;
    // Flags 0x10: a short line each way along the facing (forward only with 0x40), and across it a
    // segment each way whose length comes from tile width*xscale/64 and zoom.
    if ((fl & 0x30) == 0x10) {
        int64_t const h = (tw * spr.xscale) >> 6;
        int32_t const tc = sineTimes(a + 2560, zoom, 11, 6144);
        int32_t       ts = sineTimes(a, zoom, 11, 6144);
        if (side) ts = int32_t((int64_t(ts) * tiltSin) >> 14);
        bool const inY = ((a + 256) & 512) == 0;
        for (int32_t dir : {1, -1}) {
            if (dir < 0 && (fl & 0x40)) break;
            int64_t const ex = X + dir * tc, ey = Y + dir * ts;
            line(X, Y, ex, ey, colour);
            if (!extra) continue;
            if (inY) line(X, Y - 1, ex, ey - 1, colour), line(X, Y + 1, ex, ey + 1, colour);
            else line(X - 1, Y, ex - 1, ey, colour), line(X + 1, Y, ex + 1, ey, colour);
        }
        int64_t const hx = (((sine(a + 1024) * zoom) >> 13) * h) / 4096;
        int64_t       hy = (((sine(a + 512) * zoom) >> 13) * h) / 4096;
        if (side) hy = (int64_t(int32_t(hy)) * tiltSin) >> 14;
        thick(X, Y, X - hx, Y - hy, colour, extra);
        thick(X, Y, X + hx, Y + hy, colour, extra);
    } else if ((fl & 0x30) == 0x20 || (fl & 0x30) == 0x30) {
        // For 0x30 a signed 16-bit value is built with yoffset as the high byte and xoffset as the
        // low one; it tilts the rectangle through R and q, and for 0x20 it is 0.
        int64_t const sl = (fl & 0x30) == 0x30 ? int16_t(uint16_t(uint8_t(spr.yoffset)) << 8 | uint8_t(spr.xoffset)) : 0;
        int64_t const R = mathSqrtShifted(uint32_t(sl * sl + 16777216));
        int64_t const q = sl * 4096 / R;
        int64_t const sw = (tw * spr.xscale) >> 6, sh = (th * spr.yscale) >> 6;
        int64_t const W = ((sw * zoom) >> 10) >> 1;
        int64_t const D = ((((sh * zoom) >> 10) >> 1) * 4096) / R;
        int32_t const k = int32_t(uint32_t(zoom) * uint32_t(tiltCos));
        int64_t const Z = ((((q * sh) >> 4) >> 1) * k) >> 32;
        int64_t const S = sine(a + 1024), C = sine(a + 1536);
        // The rectangle's corners are rotated by the facing; in the side view rows are squeezed by
        // tiltSin and shifted by each corner's Z.
        int64_t const corners[4][3] = {{-W, -D, -Z}, {W, -D, -Z}, {W, D, Z}, {-W, D, Z}};
        int64_t       cx[4], cy[4];
        for (int32_t n = 0; n < 4; ++n) {
            int64_t const px = (S * corners[n][0] - C * corners[n][1]) >> 14;
            int64_t       py = (S * corners[n][1] + C * corners[n][0]) >> 14;
            if (side) py = ((py * tiltSin) >> 14) + corners[n][2];
            cx[n] = X + px, cy[n] = Y - py;
        }
        // Outline and spokes use pattern 0xCFCFCFCF, and the pattern is then set to -1.
        linePattern = int32_t(0xCFCFCFCF);
        for (int32_t n = 0; n < 4; ++n) {
            thick(cx[n], cy[n], cx[(n + 1) % 4], cy[(n + 1) % 4], colour, extra);
            line(X, Y, cx[n], cy[n], colour);
        }
        linePattern = -1;
    }
}

void View::grid(int16_t sector, int16_t gridLevel)
{
    int32_t       level = gridLevel;
    // Grid spacing in world units halves with each level: 1024 at level 1, 256 at level 3.
    int64_t       step = 2048 >> level;
    int64_t const E = map2dExtent, HW = map2dHalfWidth, HH = map2dHalfHeight, Hh = H();
    int32_t const colour = T(25);
    if (!side) {
        // Top view: vertical lines span the rows of y from -E to E, clamped to the frame; a line
        // that lands on the same column as the previous one is skipped, and the walk stops past
        // the right edge.
        int64_t const top = HH - (((int64_t(vy) + E) * zoom) >> 14);
        int64_t       bottom = HH - (((int64_t(vy) - E) * zoom) >> 14);
        if (bottom >= Hh) bottom = Hh - 1;
        int64_t const top0 = std::max<int64_t>(top, 0);
        if (top0 < Hh && bottom >= 0 && bottom >= top0) {
            bool    any = false;
            int64_t previous = 0;
            for (int64_t wx = -E; wx <= E; wx += step) {
                int64_t const column = HW - (((int64_t(vx) - wx) * zoom) >> 14);
                if (column >= f.xdim) break;
                if (column >= 0 && (!any || column != previous)) line(column, top0, column, bottom, colour);
                any = true;
                previous = column;
            }
        }
        bool    drawn = false;
        int64_t last = 0;
        for (int64_t wy = -E; wy <= E; wy += step) {
            int64_t const o = ((int64_t(vy) - wy) * zoom) >> 14;
            // A horizontal line is drawn only when its row HH-o lies in 0..Hh-1 and differs from
            // the last one drawn.
            if ((drawn && o == last) || !(HH - Hh < o && o <= HH)) continue;
            line(HW - (((int64_t(vx) + E) * zoom) >> 14), HH - o, HW - (((int64_t(vx) - E) * zoom) >> 14), HH - o, colour);
            drawn = true;
            last = o;
        }
        return;
    }
    int32_t const planeZ = sector >= 0 && sector < sectorCount ? floorAt(sector, vx, vy) : 0;
    int32_t const rowOffset = height(int64_t(planeZ) - vz);
    while (((((step * zoom) >> 14) * tiltSin) >> 14) == 0 && level >= 3) step = 2048 >> --level;
    auto project = [&](int64_t wx, int64_t wy, int32_t *c, int32_t *rr) {
        screen(wx - vx, wy - vy, c, rr);
        *rr += rowOffset;
    };
    for (bool constantY : {true, false}) {
        // Lines start from the multiple of step nearest the viewer (step is a power of two) and
        // run each way to ±E; every line uses the first line's screen vector, and a direction
        // stops at the first line lying wholly outside.
        int64_t const start = ((constantY ? int64_t(vy) : int64_t(vx)) + step / 2) & ~(step - 1);
        auto          ends = [&](int64_t k, int32_t *c1, int32_t *r1, int32_t *c2, int32_t *r2) {
            if (constantY) project(-E, k, c1, r1), project(E, k, c2, r2);
            else project(k, -E, c1, r1), project(k, E, c2, r2);
        };
        int32_t sc1, sr1, sc2, sr2;
        ends(start, &sc1, &sr1, &sc2, &sr2);
        int64_t const dc = int64_t(sc2) - sc1, dr = int64_t(sr2) - sr1;
        for (int64_t dir : {step, -step})
            for (int64_t k = start; k >= -E && k <= E; k += dir) {
                int32_t c1, r1, c2, r2;
                ends(k, &c1, &r1, &c2, &r2);
                if (!line(c1, r1, c1 + dc, r1 + dr, colour)) break;
            }
    }
}

// Depth per item: wall indices below 16384, and sprites at 16384 plus their index.
int32_t refDepth[32768];
int refCompareDepth(const void *a, const void *b)
{
    int32_t const da = refDepth[*static_cast<const int16_t *>(a)], db = refDepth[*static_cast<const int16_t *>(b)];
    // Larger depths sort first; qsort leaves equal depths in no fixed order.
    return da < db ? 1 : da > db ? -1 : 0;
}

}  // namespace

void refMap2dScreen(RefFrame &f, int32_t x, int32_t y, int32_t z, int16_t sector, int16_t angle, int32_t zoom,
                    int16_t gridLevel)
{
    bool const zRange = rorZRangeActive() != 0;
    if (videoModeKind == 200) return;
    View v(f, x, y, z, zoom, map2dSideView != 0);
    // The tile colour cache starts from the program's own map2dTileColors.
    std::copy(map2dTileColors, map2dTileColors + MAXTILES, v.tileColours);
    // The pulse follows the table through 16 entries per tick, repeating every 128 ticks, shifted
    // down 10 bits.
    v.pulse = int32_t(absOf(sine((timerTickCount & 127) * 16) >> 10));
    v.tiltSin = sine(map2dSideViewTilt), v.tiltCos = sine(int64_t(map2dSideViewTilt) + 512);
    // Only the side view rotates.
    if (v.side) v.r = map2dSideViewAngle;

    // The frame is cleared and a grid drawn only in editor mode 0; when more than 25 rows lie
    // below the area, the last 26 rows are kept.
    if (rorEditorMode == 0) {
        int32_t n = f.ydim;
        if (f.ydim - 25 > f.areaHeight) n = f.ydim - 26;
        for (int32_t row = 0; row < n; ++row)
            for (int32_t col = 0; col < f.xdim; ++col) f.at(col, row) = 0;
        if (gridLevel > 0) v.grid(sector, gridLevel);
    }

    std::vector<bool> hidden(size_t(wallCount), false);
    if (rorHiddenSectorCount != 0)
        for (int32_t w = 0; w < wallCount; ++w) {
            int32_t const n = walls[w].nextwall;
            // A wall is hidden when its bit is set and it is one-sided or its other side is hidden
            // too.
            hidden[size_t(w)] = bitOf(rorHiddenWallBits, w) && (n < 0 || bitOf(rorHiddenWallBits, n));
        }
    auto hiddenSector = [&](int32_t s) { return s >= 0 && bitOf(rorHiddenSectorBits, s); };

    // Side-view depth factors.
    int32_t const n = -map2dSideViewAngle;
    int64_t const da = -int64_t(sine(n + 512)) >> 5, db = int64_t(sine(n)) >> 5;
    // Depth weighs x and y by the rotated direction times tiltCos, and z by tiltSin.
    int32_t const fx = int32_t((db * v.tiltCos) >> 14), fy = int32_t((da * v.tiltCos) >> 14), fz = v.tiltSin >> 5;
    std::vector<int16_t> list;
    auto append = [&](int32_t item, int32_t s) {
        int32_t px, py, pz;
        if (item >= 16384) {
            const SpriteRecord &spr = sprites[item - 16384];
            px = spr.x, py = spr.y, pz = spr.z;
        } else {
            const WallRecord &w = walls[item], &p = walls[w.nextpoint];
            // A wall's depth uses its midpoint and the floor of sector s there.
            px = int32_t((int64_t(w.x) + p.x) >> 1), py = int32_t((int64_t(w.y) + p.y) >> 1);
            pz = sectorGetFloorZAt(&sectors[s], px, py);
        }
        // Computed in wrapping 32-bit unsigned arithmetic and read back as signed.
        refDepth[item] = int32_t(uint32_t(px) * uint32_t(fx) + uint32_t(py) * uint32_t(fy) + uint32_t(pz >> 4) * uint32_t(fz));
        list.push_back(int16_t(item));
    };

    // Top view: under a z-range the hidden walls come first in slot 8, then the visible ones; both
    // run from the highest index down, so lower indices end up on top.
    if (!v.side) {
        if (zRange)
            for (int32_t w = wallCount - 1; w >= 0; --w)
                if (hidden[size_t(w)]) v.wall(w, 3);
        for (int32_t w = wallCount - 1; w >= 0; --w)
            if (!hidden[size_t(w)]) v.wall(w, 2);
    } else {
        int32_t reached = 0;
        for (int32_t s = 0; s < sectorCount; ++s) {
            for (int32_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallcount; ++w) append(w, s);
            reached = std::max(reached, sectors[s].firstwall + sectors[s].wallcount);
        }
        // Walls past the end of every sector's range are sorted with sector 0's floor.
        for (int32_t w = reached; w < wallCount; ++w) append(w, 0);
    }
    for (int32_t i = 0; i < 16384; ++i) {
        const SpriteRecord &spr = sprites[i];
        if (spr.statnum > 1023 || spr.statnum < 0) continue;
        bool const seen = bitOf(automapSpriteBits, i);
        // Above zoom 255 a sprite shows in the side view, when seen, or outside hidden sectors; at
        // lower zoom only seen sprites show, and only with map2dShowFarSprites set.
        bool const show = zoom > 255 ? (v.side || seen || !hiddenSector(spr.sectnum)) : (map2dShowFarSprites > 0 && seen);
        if (!show) continue;
        if (v.side) append(16384 + i, spr.sectnum);
        else v.sprite(i);
    }
    if (v.side) {
        qsort(list.data(), list.size(), sizeof(int16_t), refCompareDepth);
        for (int16_t item : list) {
            if (item >= 16384) {
                // In sorted order, sprites of hidden sectors appear only under a z-range, and
                // hidden walls are drawn then with mode 1.
                if (zRange || !hiddenSector(sprites[item - 16384].sectnum)) v.sprite(item - 16384);
            } else if (zRange) {
                v.wall(item, hidden[size_t(item)] ? 1 : 0);
            } else if (!hidden[size_t(item)]) {
                v.wall(item, 0);
            }
        }
    }

    // The viewer's arrow.
    int32_t const c = View::sineTimes(angle + v.r + 2560, zoom, 11, 768), s = View::sineTimes(angle + v.r, zoom, 11, 768);
    int32_t const sp = v.side ? int32_t((int64_t(s) * v.tiltSin) >> 14) : s;
    int32_t const cp = v.side ? int32_t((int64_t(c) * v.tiltSin) >> 14) : c;
    int32_t const X = map2dHalfWidth, Y = map2dHalfHeight, colour = v.T(15);
    v.line(X + c, Y + sp, X - c, Y - sp, colour);
    v.line(X + c, Y + sp, X + s, Y - cp, colour);
    v.line(X + c, Y + sp, X - s, Y + cp, colour);
}
