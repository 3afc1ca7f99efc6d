// render_map2d_items.cpp: what the 2D map view draws per item: a wall with its colour rules,
// height steps, tick and point circle; a sprite as circles, facing line and footprint; the
// round circle walk; and the representative colour of a sprite's tile.
#include "render_map2d.h"

#include "def.h"
#include "engine.h"
#include "framerows.h"
#include "geometry.h"
#include "palette.h"
#include "palette_output.h"
#include "render_lines.h"
#include "render_state.h"
#include "render_visit.h"
#include "ror.h"
#include "sector.h"
#include "tiles.h"
#include "timer.h"
#include "video.h"
#include "wall.h"

namespace {

// Masks the number to a 0..255 index into the 2D colour table.
int32_t textColour(int32_t n) { return color2dIndex[n & 255]; }

// Out-of-range wall numbers count as not seen.
bool wallSeen(int32_t w) { return w >= 0 && w < kMaxWalls && renderBitTest(automapWallBits, w); }

// Invalid sector numbers give a floor height of 0.
int32_t floorAt(int32_t sector, int32_t x, int32_t y)
{
    return sector >= 0 && sector < sectorCount ? sectorGetFloorZAt(&sectors[sector], x, y) : 0;
}

// Returns sine(angle) * zoom >> shift, divided by divisor. Adding 512 to the angle gives the
// cosine instead.
int32_t sineTimes(int32_t angle, int32_t zoom, int32_t shift, int32_t divisor)
{
    return int32_t(((int64_t(sineTable[angle & 2047]) * zoom) >> shift) / divisor);
}

void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour)
{
    renderDrawPatternLine(x1, y1, x2, y2, colour);
}

// The line and four copies one pixel down, up, left and right.
void thickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, bool thick)
{
    line(x1, y1, x2, y2, colour);
    if (!thick) return;
    line(x1, y1 + 1, x2, y2 + 1, colour);
    line(x1, y1 - 1, x2, y2 - 1, colour);
    line(x1 - 1, y1, x2 - 1, y2, colour);
    line(x1 + 1, y1, x2 + 1, y2, colour);
}

// A point is dropped unless it lies inside both the 2D area and the addressed frame rows and
// bytes; points that pass are written straight through the row offset table.
void putPoint(int32_t x, int32_t y, uint8_t colour)
{
    if (x < 0 || x >= xdim || y < 0 || y >= map2dAreaHeight) return;
    int32_t const rows = frameRowsAddressed(ydim);
    if (y >= rows) return;
    int64_t const at = int64_t(frameRowOffsets[y]) + x;
    if (at >= frameBytesOfRows(rows)) return;
    frameBuffer[at] = colour;
}

void sideHeight(int32_t *row, int32_t h, int32_t z, int32_t zoom)
{
    // In the top view the row is left unchanged.
    if (map2dSideView) *row += map2dSideViewOffsetZ(h - z, zoom);
}

}  // namespace

void map2dDrawCircle(int32_t x, int32_t y, int32_t radius, int32_t aspect, int32_t colour)
{
    // Any aspect other than 16384 draws 32 chords through points 64 steps apart, a full turn, with
    // rows scaled by aspect/16384. The 33rd point repeats the first to close the shape.
    if (aspect != 16384) {
        int32_t px[33], py[33];
        for (int32_t k = 0; k < 32; ++k) {
            px[k] = x + int32_t((int64_t(radius) * sineTable[(64 * k) & 2047]) >> 14);
            int32_t const v = int32_t((int64_t(radius) * sineTable[(64 * k + 512) & 2047]) >> 14);
            py[k] = y + int32_t((int64_t(v) * aspect) >> 14);
        }
        px[32] = px[0], py[32] = py[0];
        for (int32_t k = 0; k < 32; ++k) line(px[k], py[k], px[k + 1], py[k + 1], colour);
        return;
    }
    int64_t const r = radius < 0 ? -int64_t(radius) : radius;
    // The circle is skipped when its bounding square lies wholly outside the area; radii are used
    // as absolute values.
    if (x + r < 0 || y + r < 0 || x - r >= xdim || y - r >= map2dAreaHeight) return;
    int32_t const R = int32_t(r);
    uint8_t const c = uint8_t(colour);
    videoBeginDrawing();
    if (frameBuffer) {
        // The four axis points follow bit 0 of the pattern, while the octant points below follow
        // bit i of the pattern.
        if (linePattern == -1 || (linePattern & 1)) {
            putPoint(x + R, y, c), putPoint(x - R, y, c), putPoint(x, y + R, c), putPoint(x, y - R, c);
        }
        // This is a midpoint walk over one octant: i is the step along one axis, cc the other
        // coordinate, and d decides when cc drops. For radius 4 it plots (1,4), (2,4) and (3,3),
        // then stops because cc <= i.
        int64_t d = 1 - r, e = 5 - 2 * r, cc = r;
        for (int64_t i = 1;; ++i) {
            if (d >= 0) {
                d += e, e += 4, cc -= 1;
            } else {
                d += 2 * i, e += 2;
            }
            if (linePattern == -1 || (linePattern & linePatternMasks[i & 31])) {
                int32_t const a = int32_t(i), b = int32_t(cc);
                putPoint(x + a, y + b, c), putPoint(x - a, y + b, c), putPoint(x + a, y - b, c), putPoint(x - a, y - b, c);
                putPoint(x + b, y + a, c), putPoint(x - b, y + a, c), putPoint(x + b, y - a, c), putPoint(x - b, y - a, c);
            }
            if (cc <= i) break;
        }
    }
    videoEndDrawing();
}

void map2dDrawSpriteSymbol(int32_t x, int32_t y, int32_t colour)
{
    map2dDrawCircle(x, y, 4, 16384, colour);
    line(x - 2, y - 2, x + 2, y + 2, colour);
    line(x + 2, y - 2, x - 2, y + 2, colour);
}

void map2dDrawLineStrip(const int32_t *xs, const int32_t *ys, int32_t count, int32_t colour)
{
    // The strip is always drawn solid, and the caller's pattern is put back afterwards. A count
    // below 2 draws nothing.
    int32_t const saved = linePattern;
    linePattern = -1;
    videoBeginDrawing();
    for (int32_t k = 0; k + 1 < count; ++k) line(xs[k], ys[k], xs[k + 1], ys[k + 1], colour);
    videoEndDrawing();
    linePattern = saved;
}

uint8_t map2dTileColor(int32_t sprite)
{
    const SpriteRecord &spr = sprites[sprite];
    int32_t const t = spr.picnum;
    // An invalid tile, or one with no pixel data, falls back to colour 3.
    if (t < 0 || t >= MAXTILES) return uint8_t(textColour(3));
    const uint8_t *lut = palookup[spr.pal];
    const uint8_t *base = palookup[0];
    int32_t const k = map2dTileColors[t];
    // A stored colour goes through the sprite's palette lookup when that entry is nonzero,
    // otherwise through palette 0. A stored 0 counts as not cached, so such tiles are counted
    // again on every call.
    if (k != 0) {
        if (lut && lut[k]) return lut[k];
        return base ? base[k] : uint8_t(k);
    }
    if (!lut) lut = base;
    // The tile is loaded before its pixels are counted.
    tileLoad(int16_t(t));
    int32_t const w = tileSizes[t].width, h = tileSizes[t].height;
    if (!tileData[t] || w <= 0 || h <= 0) return uint8_t(textColour(3));
    int32_t counts[256] = {};
    const uint8_t *p = tileData[t];
    for (int64_t i = 0, n = int64_t(w) * h; i < n; ++i) counts[p[i]]++;
    int32_t mode = 0;
    // The most frequent index among 0..239 wins, and ties keep the lower index.
    for (int32_t v = 1; v < 240; ++v)
        if (counts[v] > counts[mode]) mode = v;
    while (mode < 240 && curPalette[mode + 1].r > curPalette[mode].r) ++mode;
    uint8_t const result = uint8_t((mode - 4) & 255);
    map2dTileColors[t] = result;
    return lut ? lut[result] : result;
}

void map2dDrawWall(int32_t w, int32_t x, int32_t y, int32_t z, int32_t zoom, int32_t mode)
{
    if (w < 0 || w >= wallCount) return;
    const WallRecord &wal = walls[w];
    int32_t const np = wal.nextpoint;
    if (np < 0 || np >= wallCount) return;
    const WallRecord &p = walls[np];
    int32_t nw = wal.nextwall;
    if (nw >= wallCount) nw = -1;
    // In the top view without mode bit 1, a two-sided pair is drawn only once, by the
    // higher-numbered wall.
    if (!map2dSideView && !(mode & 2) && nw >= 0 && nw < w) return;

    int32_t const pulse = map2dPulse();
    int32_t const hw = map2dHighlightWall < wallCount ? map2dHighlightWall : -1;
    // A highlight covers the highlighted wall and its partner.
    bool const highlighted = hw >= 0 && (w == hw || w == walls[hw].nextwall);

    // Colour, first match.
    int32_t colour, combined;
    // The flags for the colour rules come from the wall alone when it is one-sided or is itself
    // highlighted, from the partner when the partner is highlighted, and otherwise from both
    // combined.
    if (nw < 0 || w == hw) combined = wal.flags;
    else if (nw == hw) combined = walls[nw].flags;
    else combined = wal.flags | walls[nw].flags;
    if (mode & 1) {
        colour = textColour(8);
        // A hidden wall uses colour 8. Clearing the combined flags keeps the flag-based colour and
        // side lines from applying to it.
        combined = 0;
    } else if (nw < 0) {
        colour = textColour(15) - (w == hw ? pulse : 0);
    } else {
        // A pair whose bit 0 differs between its two sides gets colour 2. Otherwise the blocking
        // bit, whose position depends on the layout, picks 5 or 4.
        if ((wal.flags & 1) != (walls[nw].flags & 1)) {
            colour = textColour(2);
        } else {
            bool const blocking = wallFlagsAltLayout ? (wal.flags & 0x40) : (wal.flags & 1);
            colour = textColour(blocking ? 5 : 4);
        }
        if (highlighted) colour += pulse >> 2;
    }
    if (wallFlagsAltLayout && (combined & 0xC000)) {
        colour = textColour((combined & 0x8000) ? 10 : 9);
        if (highlighted) colour -= pulse >> 3;
    }

    // Overrides by length and selection.
    int64_t const ldx = int64_t(p.x) - wal.x, ldy = int64_t(p.y) - wal.y;
    bool const bothSeen = wallSeen(w) && wallSeen(np);
    bool const pickHit = map2dFirstWallHighlight && pickSector >= 0 && pickSector < sectorCount &&
                         (sectors[pickSector].firstwall == w || (nw >= 0 && sectors[pickSector].firstwall == nw));
    // The length is squared in 64 bits. Walls longer than about 46341 units take colour 9, ahead
    // of the seen and selection colours.
    if (ldx * ldx + ldy * ldy > 2147483647) {
        colour = textColour(9);
        if (highlighted) colour -= pulse >> 3;
    } else if (pickHit || bothSeen) {
        colour = textColour(14);
        if (highlighted || bothSeen) colour -= pulse >> 1;
    } else if (map2dSelectedWall >= 0 && (map2dSelectedWall == w || (nw >= 0 && map2dSelectedWall == nw))) {
        colour = textColour(14);
    }

    // Ends.
    int32_t x1, y1, x2, y2;
    map2dWorldToScreen(&x1, &y1, wal.x - x, wal.y - y, zoom);
    map2dWorldToScreen(&x2, &y2, p.x - x, p.y - y, zoom);
    x1 += map2dHalfWidth, y1 += map2dHalfHeight, x2 += map2dHalfWidth, y2 += map2dHalfHeight;
    int32_t const own = wallGetSector(int16_t(w));
    int32_t const ownFloor1 = floorAt(own, wal.x, wal.y);
    // In the side view each end is lifted by its own sector's floor at that point, relative to the
    // viewer.
    if (map2dSideView) {
        y1 += map2dSideViewOffsetZ(ownFloor1 - z, zoom);
        y2 += map2dSideViewOffsetZ(floorAt(own, p.x, p.y) - z, zoom);
        if (nw >= 0) {
            int32_t const nextFloor = floorAt(wal.nextsector, wal.x, wal.y);
            // For a two-sided wall, a vertical line from the first end shows the step to the
            // neighbour's floor at the same point.
            line(x1, y1, x1, y1 + map2dSideViewOffsetZ(nextFloor - ownFloor1, zoom), colour);
        }
        int32_t const linked = rorGetNextWall(int16_t(w), 0);
        if (linked >= 0) {
            int32_t const linkedFloor = floorAt(wallGetSector(int16_t(linked)), walls[linked].x, walls[linked].y);
            int32_t const saved = linePattern;
            // The pattern 0x11111111 sets every fourth bit, so the step to a linked wall's floor
            // is drawn one pixel in four. The previous pattern is then restored.
            linePattern = 0x11111111;
            line(x1, y1, x1, y1 + map2dSideViewOffsetZ(linkedFloor - ownFloor1, zoom), colour);
            linePattern = saved;
        }
        map2dWallScreenPos[w][0] = x1;
        map2dWallScreenPos[w][1] = y1;
    }

    // The wall, with its side lines.
    line(x1, y1, x2, y2, colour);
    // Side lines are two parallel copies, offset across the line's main direction: sideways for
    // steep lines and vertically for flat ones.
    bool const sideLines = wallFlagsAltLayout ? (combined & 1) : (wal.flags & 0x40);
    if (sideLines) {
        int32_t const adx = x1 > x2 ? x1 - x2 : x2 - x1, ady = y1 > y2 ? y1 - y2 : y2 - y1;
        if (adx < ady) {
            line(x1 - 1, y1, x2 - 1, y2, colour);
            line(x1 + 1, y1, x2 + 1, y2, colour);
        } else {
            line(x1, y1 - 1, x2, y2 - 1, colour);
            line(x1, y1 + 1, x2, y2 + 1, colour);
        }
    }

    // Tick from the middle of the wall.
    if (!map2dSideView && map2dWallTickMode != 0) {
        int32_t mx, my;
        // The midpoint is summed in 64 bits before halving.
        map2dWorldToScreen(&mx, &my, int32_t((int64_t(wal.x) + p.x) >> 1) - x, int32_t((int64_t(wal.y) + p.y) >> 1) - y,
                           zoom);
        mx += map2dHalfWidth, my += map2dHalfHeight;
        // The zoom is capped at 4096 so the tick stops growing at high zoom. With a sine entry of
        // 16384 the tick is 16384 * 4096 >> 11 / 2560, which is 12 pixels.
        int32_t const a = mathGetAngle(x1 - x2, y1 - y2), K = zoom < 4096 ? zoom : 4096;
        if (nw >= 0) {
            int32_t const ownZ = own >= 0 && own < sectorCount ? sectors[own].floorz : 0;
            int32_t const nextZ = wal.nextsector >= 0 && wal.nextsector < sectorCount ? sectors[wal.nextsector].floorz : 0;
            if (ownZ != nextZ || map2dWallTickMode == 2) {
                // A smaller floorz in the next sector turns the tick half a turn, to the other
                // side of the wall.
                int32_t const q = nextZ < ownZ ? 1024 : 0;
                line(mx, my, mx + sineTimes(a + q + 1024, K, 11, 2560), my + sineTimes(a + q + 512, K, 11, 2560), colour);
            }
        } else if (map2dWallTickMode == 2) {
            line(mx, my, mx + sineTimes(a, K, 11, 2560), my + sineTimes(a - 512, K, 11, 2560), colour);
        }
    }

    // Point circle at the first end.
    if (((zoom > 255 && rorEditorMode == 1) || wallSeen(w)) && x1 >= 2 && x1 <= xdim - 3 && y1 >= 2 &&
        y1 <= map2dAreaHeight - 3) {
        int32_t pc = textColour(15), radius = 2;
        int32_t const hp = map2dHighlightPoint;
        // The highlighted point matches by index, or by any wall sharing the same position; it
        // blinks between radius 2 and 3 every 16 ticks.
        if (hp == w || (hp >= 0 && hp < kMaxWalls && hp < wallCount && walls[hp].x == wal.x && walls[hp].y == wal.y)) {
            pc -= pulse >> 1;
            if (timerTickCount & 16) radius = 3;
        }
        if (wallSeen(w)) pc = textColour(14) - pulse / 2;
        // In the side view a two-sided point is coloured 7 when the neighbour's floor is higher in
        // z, and 4 when both floors are equal.
        if (map2dSideView && nw >= 0) {
            int32_t const nextFloor = floorAt(wal.nextsector, wal.x, wal.y);
            if (ownFloor1 < nextFloor) pc = textColour(7);
            else if (ownFloor1 == nextFloor) pc = textColour(4);
        }
        map2dDrawCircle(x1, y1, radius, 16384, pc);
    }
}

void map2dDrawSprite(int32_t i, int32_t x, int32_t y, int32_t z, int32_t zoom)
{
    if (i < 0 || i >= kMaxSprites) return;
    const SpriteRecord &spr = sprites[i];
    int32_t const f = spr.flags;
    int32_t const r = map2dSideView ? map2dSideViewAngle : 0;
    // The margin of zoom >> 5 pixels lets sprites just off the area still draw the parts that
    // reach into it.
    int32_t const m = zoom >> 5;
    int32_t const pulse = map2dPulse();
    bool const tileValid = spr.picnum >= 0 && spr.picnum < MAXTILES;
    bool const symbol = wallFlagsAltLayout && (spr.statnum == 10 || spr.statnum == 12);

    // Colour.
    int32_t v = tileValid ? spriteColor2d[spr.picnum][(f & 1) ? 1 : 0] : 0;
    // In the alternate layout later flag tests win, so 0x4000 gives 10 even when 0x2000 is set.
    if (wallFlagsAltLayout) {
        if (f & 0x100) v = 5;
        if (f & 0x8000) v = 8;
        if ((f & 0x2000) && !(f & 0x4000)) v = 9;
        if (f & 0x4000) v = 10;
    }
    int32_t colour;
    // Symbol sprites use 4 with no sector, 15 when their owner is the highlighted owner, and 14
    // otherwise. Other sprites fall back from the table colour to the tile's own colour.
    if (symbol) colour = spr.sectnum < 0 ? textColour(4) : spr.owner == map2dHighlightOwner ? textColour(15) : textColour(14);
    else if (spr.sectnum < 0) colour = textColour(4);
    else if (v != 0) colour = textColour(v);
    else if (f & 1) colour = textColour(5);
    else colour = map2dTileColor(i);

    // Highlight.
    if (rorEditorMode == 1) {
        int32_t const hp = map2dHighlightPoint;
        bool hit = hp == kMaxWalls + i;
        // In the top view a highlight also matches any sprite at the same x and y as the
        // highlighted sprite.
        if (!hit && !map2dSideView && hp >= kMaxWalls) {
            const SpriteRecord &o = sprites[hp - kMaxWalls];
            hit = o.x == spr.x && o.y == spr.y;
        }
        if (hit) {
            // Table colours 8..15 are darkened by the pulse, and the others are brightened.
            if (v >= 8 && v <= 15) colour -= wallFlagsAltLayout ? pulse >> 2 : pulse >> 1;
            else colour += pulse >> 2;
        } else if (renderBitTest(automapSpriteBits, i)) {
            colour = textColour(14) - (pulse >> 1);
        }
    }

    // Position.
    int32_t X, Y;
    map2dWorldToScreen(&X, &Y, spr.x - x, spr.y - y, zoom);
    X += map2dHalfWidth, Y += map2dHalfHeight;
    sideHeight(&Y, spr.z, z, zoom);
    // Sprites whose projected position falls outside the area plus the margin are not drawn.
    if (!(-m <= X && X < xdim + m && -m <= Y && Y < map2dAreaHeight + m)) return;

    // The facing vector has the same length formula as the viewer's arrow; its row part is then
    // tilted.
    int32_t c = sineTimes(spr.ang + r + 2560, zoom, 11, 768), s = sineTimes(spr.ang + r, zoom, 11, 768);
    s = map2dScaleY(s);
    bool const thick = (f & 0x100) != 0;

    if (symbol) {
        // Statnum 12 always shows the symbol. Statnum 10 shows it only for tags 3..6, adds a
        // facing line for tags 5 and 6, and draws nothing for other tags.
        if (spr.statnum == 12) {
            map2dDrawSpriteSymbol(X, Y, colour);
        } else if (spr.tag >= 3 && spr.tag <= 6) {
            map2dDrawSpriteSymbol(X, Y, colour);
            if (spr.tag >= 5) thickLine(X, Y, X + c, Y + s, colour, thick);
        }
        return;
    }

    // The clip-distance circle appears only above zoom 512 and for clipdist over 32, with radius
    // clipdist * 4 * zoom >> 14.
    if (zoom > 512 && spr.clipdist > 32)
        map2dDrawCircle(X, Y, int32_t((int64_t(spr.clipdist) * 4 * zoom) >> 14), 16384, colour);
    map2dDrawCircle(X, Y, 4, 16384, colour);
    thickLine(X, Y, X + c, Y + s, colour, thick);

    int32_t const tw = tileValid ? tileSizes[spr.picnum].width : 0, th = tileValid ? tileSizes[spr.picnum].height : 0;
    int32_t const a = spr.ang + r;
    // Short ticks, one eighth of the facing line's length, mark the facing direction; the backward
    // tick is omitted when flag 0x40 is set. Two equal lines at right angles to the facing are
    // scaled by the tile width times xscale / 64.
    if ((f & 0x30) == 0x10) {
        int32_t const h = (tw * spr.xscale) >> 6;
        int32_t const tc = sineTimes(a + 2560, zoom, 11, 6144), ts = map2dScaleY(sineTimes(a, zoom, 11, 6144));
        // This is true when the angle lies within 256 steps of the x axis, so thick ticks are
        // offset vertically; otherwise they are offset sideways.
        bool const inY = ((a + 256) & 512) == 0;
        auto tick = [&](int32_t ex, int32_t ey) {
            line(X, Y, ex, ey, colour);
            if (!thick) return;
            if (inY) line(X, Y - 1, ex, ey - 1, colour), line(X, Y + 1, ex, ey + 1, colour);
            else line(X - 1, Y, ex - 1, ey, colour), line(X + 1, Y, ex + 1, ey, colour);
        };
        tick(X + tc, Y + ts);
        if (!(f & 0x40)) tick(X - tc, Y - ts);
        int32_t const hx = int32_t(((int64_t(sineTable[(a + 1024) & 2047]) * zoom >> 13) * h) / 4096);
        int32_t const hy = map2dScaleY(int32_t(((int64_t(sineTable[(a + 512) & 2047]) * zoom >> 13) * h) / 4096));
        thickLine(X, Y, X - hx, Y - hy, colour, thick);
        thickLine(X, Y, X + hx, Y + hy, colour, thick);
    } else if (f & 0x20) {
        // Only when both bits are set does the slope come from xoffset (low byte) and yoffset
        // (high byte), read as a signed 16-bit value.
        int32_t const sl = (f & 0x30) == 0x30 ? int16_t(uint8_t(spr.xoffset) | uint8_t(spr.yoffset) << 8) : 0;
        int32_t const R = mathSqrtShifted(uint32_t(int64_t(sl) * sl + 16777216));
        // A non-positive root returns before the divisions by R.
        if (R <= 0) return;
        int64_t const q = (int64_t(sl) * 4096) / R;
        int64_t const scaledW = (int64_t(tw) * spr.xscale) >> 6, scaledH = (int64_t(th) * spr.yscale) >> 6;
        int64_t const W = ((scaledW * zoom) >> 10) >> 1;
        int64_t const D = ((((scaledH * zoom) >> 10) >> 1) * 4096) / R;
        int32_t const k = int32_t(uint32_t(zoom) * uint32_t(map2dTiltCos));
        int64_t const Z = ((((q * scaledH) >> 4) >> 1) * k) >> 32;
        int64_t const S = sineTable[(a + 1024) & 2047], C = sineTable[(a + 1536) & 2047];
        // The four footprint corners, as half-width W, half-depth D scaled by 4096/R, and a height
        // term Z that is applied only in the side view.
        int64_t const corner[4][3] = {{-W, -D, -Z}, {W, -D, -Z}, {W, D, Z}, {-W, D, Z}};
        int32_t cx[4], cy[4];
        for (int32_t n = 0; n < 4; ++n) {
            int64_t const px = (S * corner[n][0] - C * corner[n][1]) >> 14;
            int64_t py = (S * corner[n][1] + C * corner[n][0]) >> 14;
            if (map2dSideView) py = ((py * map2dTiltSin) >> 14) + corner[n][2];
            cx[n] = X + int32_t(px);
            // Rows are subtracted, so a positive rotated y moves up on screen.
            cy[n] = Y - int32_t(py);
        }
        // Edges are drawn dashed, together with lines from the centre to each corner. Afterwards
        // the pattern is set back to solid rather than to its earlier value.
        linePattern = int32_t(0xCFCFCFCF);
        for (int32_t n = 0; n < 4; ++n) {
            int32_t const e = (n + 1) & 3;
            thickLine(cx[n], cy[n], cx[e], cy[e], colour, thick);
            line(X, Y, cx[n], cy[n], colour);
        }
        linePattern = -1;
    }
}
