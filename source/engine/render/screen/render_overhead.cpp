// render_overhead.cpp: the textured overhead map. Every seen sector's floor, and the flat
// sprites lying in it, become screen polygons of a rotation and scaling of the map, clipped
// to the view window and filled with their tiles seen from above.
#include <cstring>
#include <utility>
#include <vector>

#include "engine.h"
#include "framelimit.h"
#include "geometry.h"
#include "palette.h"
#include "render_loops.h"
#include "render_overhead.h"
#include "render_pass.h"
#include "render_planes.h"
#include "render_polygon.h"
#include "render_screen.h"
#include "render_state.h"
#include "render_texture.h"
#include "render_view.h"
#include "render_visit.h"
#include "ror.h"
#include "sprite.h"
#include "tiles.h"
#include "video.h"
#include "wall.h"

namespace {

// Keeps the low 32 bits of a 64-bit value, wrapping as 32-bit arithmetic would; e.g. 0x100000005
// gives 5.
int32_t lo32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Shifts as unsigned, so bits pushed past bit 31 fall away without signed overflow; e.g.
// shl32(0x40000000, 1) gives the bit pattern 0x80000000.
int32_t shl32(int32_t v, int32_t n) { return int32_t(uint32_t(v) << n); }
// Saturates to the symmetric range -INT32_MAX..INT32_MAX, so INT32_MIN itself is never returned.
int32_t clamp32(int64_t v) { return int32_t(v > INT32_MAX ? INT32_MAX : v < -INT32_MAX ? -INT32_MAX : v); }

// The map-to-screen transform: (x, y) is the map point at the screen centre, xv/yv the zoomed
// rotation, xv2/yv2 the same terms scaled by viewYXAspect for the vertical axis, A/B the inverse
// terms that texture steps are built from, and L/R/T/Bt the view window in screen units of 1/4096
// pixel.
struct MapView {
    int64_t x, y, xv, yv, xv2, yv2;
    int32_t A, B;
    int64_t L, R, T, Bt;

    // Rotates and scales the offset from the centre, then adds half the screen in 1/4096-pixel
    // units; e.g. the centre point itself gives sx = xdim * 2048, that is (xdim / 2) * 4096.
    void toScreen(int64_t px, int64_t py, int32_t *sx, int32_t *sy) const
    {
        int64_t const dx = px - x, dy = py - y;
        *sx = clamp32(((dx * xv - dy * yv) >> 16) + int64_t(xdim) * 2048);
        *sy = clamp32(((dx * yv2 + dy * xv2) >> 16) + int64_t(ydim) * 2048);
    }
    // Outcode of a screen point: 8 left of the window, 4 right, 2 above, 1 below.
    int32_t code(int32_t sx, int32_t sy) const
    {
        return (sx < L ? 8 : 0) | (sx > R ? 4 : 0) | (sy < T ? 2 : 0) | (sy > Bt ? 1 : 0);
    }
};

// The low nibble keeps the outcode, so ORing over all points shows which edges need clipping; the
// high nibble holds its complement, so a high bit survives the OR when at least one point is
// inside that edge. 0xF0 in the high nibble means no edge has every point outside; e.g. code 8
// gives 8 | 0x70 = 0x78.
int32_t unionFlags(int32_t code) { return code | ((code << 4) ^ 0xF0); }

// Texture origin offsets of a polygon's first screen point, as both mappings use them.
void originTerms(int32_t X0, int32_t Y0, int64_t *bx, int64_t *by)
{
    *bx = (X0 >> 4) - int64_t(xdim) * 128;
    // X0 goes from 1/4096 to 1/256 pixel, less half the width; Y0 is first corrected for the
    // aspect about the screen centre, then converted the same way.
    int64_t const yc = ((int64_t(Y0) - int64_t(ydim) * 2048) * viewXYAspect) >> 16;
    *by = ((yc + int64_t(ydim) * 2048) >> 4) - int64_t(ydim) * 128;
}

// The argument is clamped into 0..UINT32_MAX before the table square root.
int32_t tableSqrt(int64_t n) { return mathSqrtShifted(uint32_t(n < 0 ? 0 : n > UINT32_MAX ? UINT32_MAX : n)); }

// The spans address 2^(size nibble) texels each way; a floor tile one texel wide or high
// is drawn from a copy repeated to 2 x 2 at least.
std::vector<uint8_t> paddedFloorTile;

// Tiles are stored column by column (c * h + r); the padded copy repeats columns and rows by
// modulo, e.g. a 1 x 4 tile becomes 2 x 4 with its column twice. The returned buffer is shared and
// rewritten by the next padded tile.
const uint8_t *floorPixels(int32_t tile)
{
    int32_t const w = tileSizes[tile].width, h = tileSizes[tile].height;
    if (w > 1 && h > 1) return tileData[tile];
    int32_t const pw = w < 2 ? 2 : w, ph = h < 2 ? 2 : h;
    paddedFloorTile.resize(size_t(pw) * size_t(ph));
    for (int32_t c = 0; c < pw; ++c)
        for (int32_t r = 0; r < ph; ++r) paddedFloorTile[size_t(c * ph + r)] = tileData[tile][(c % w) * h + r % h];
    return paddedFloorTile.data();
}

// Raises the tile's lock, sets its drawn bit and makes it resident; its pixels or null.
const uint8_t *residentTile(int32_t tile)
{
    // The drawn mark is set even for a tile of zero size, before the size test.
    classicMarkTileDrawn(tile);
    if (tileSizes[tile].width <= 0 || tileSizes[tile].height <= 0) return nullptr;
    if (!tileData[tile]) tileLoad(int16_t(tile));
    return tileData[tile];
}

// The outline of sector s into the primary point lists; the point count, or -1 when the
// outline cannot be used (a broken loop, more points than the lists hold).
int32_t sectorOutline(const MapView &v, int32_t s, int32_t *flags)
{
    // The outline is written into the renderer's primary lists: X/Y hold the points and next links
    // each point to the following one of its loop.
    int32_t *const X = scanViewX1, *const Y = scanViewY1, *const next = scanX1;
    const SectorRecord &sec = sectors[s];
    int32_t n = 0, loopStart = 0;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; ++w) {
        if (uint32_t(w) >= uint32_t(wallCount)) return -1;
        int32_t const p = wallGetPrevious(int16_t(w));
        int32_t const w2 = walls[w].nextpoint;
        if (uint32_t(p) >= uint32_t(wallCount) || uint32_t(w2) >= uint32_t(wallCount)) return -1;
        // A previous wall with a higher index means w starts a new loop; the loop just ended is
        // closed by linking its last kept point back to its first.
        if (p > w) {
            if (n > loopStart) next[n - 1] = loopStart;
            loopStart = n;
        }
        // A point given more than once is one point: its copies but the last are left out,
        // and the last one's turn is taken from the nearest other place back along the loop
        // (both copies would otherwise turn by 0, and the corner vanish).
        const WallRecord &W = walls[w], &N = walls[w2];
        // A copy whose next point is at the same place is dropped, so only the last copy of a
        // repeated point is kept.
        if (N.x == W.x && N.y == W.y) continue;
        int32_t pp = p;
        // Walks back past every wall at this place, bounded by the sector's wall count so a broken
        // loop cannot spin.
        for (int32_t steps = 0; steps < sec.wallcount && walls[pp].x == W.x && walls[pp].y == W.y; ++steps) {
            pp = wallGetPrevious(int16_t(pp));
            if (uint32_t(pp) >= uint32_t(wallCount)) return -1;
        }
        const WallRecord &P = walls[pp];
        // Cross product of the turn at W; zero when P, W and N lie on one line.
        int64_t const cross = (int64_t(N.x) - W.x) * (int64_t(P.y) - W.y) + (int64_t(N.y) - W.y) * (int64_t(W.x) - P.x);
        // The test looks only at the low 32 bits of the halved product.
        if (lo32(cross >> 1) == 0) continue;   // collinear point
        // One more point than the lists hold makes the whole outline unusable.
        if (n >= kPolygonPoints) return -1;
        v.toScreen(W.x, W.y, &X[n], &Y[n]);
        *flags |= unionFlags(v.code(X[n], Y[n]));
        next[n] = n + 1;
        ++n;
    }
    // Closes the last loop the same way.
    if (n > loopStart) next[n - 1] = loopStart;
    return n;
}

// X0, Y0 are the first outline point before clipping, the texture origin both mappings start from.
void drawFloor(const MapView &v, int32_t s, int32_t count, int32_t X0, int32_t Y0)
{
    const SectorRecord &sec = sectors[s];
    drawStat = sec.floorflags;
    if (sec.floorflags & 1) return;   // parallaxed: no floor to show
    drawPalette = sec.floorpal;
    drawShadeTables = classicPaletteShades(drawPalette);
    spanShadeBase = drawShadeTables;
    // An out-of-range floor tile is drawn as tile 0.
    int32_t tile = uint32_t(sec.floorpicnum) < uint32_t(MAXTILES) ? sec.floorpicnum : 0;
    if (tileAnims[tile].speedType & 0xC0) tile = classicAnimatedTile(tile, s);
    drawTile = int16_t(tile);
    if (!residentTile(tile)) return;
    planeTexture = floorPixels(tile);
    int32_t const rows = classicPaletteShadeRows(drawPalette);
    // The shade is clamped to the rows the palette has.
    drawShade = sec.floorshade < 0 ? 0 : sec.floorshade > rows - 1 ? rows - 1 : sec.floorshade;
    polyFillMode = 0;

    int32_t originU, originV;
    // Without 0x40 the texture lies along the map axes from the view position; with it, it is
    // aligned to the sector's first wall and stretched by the slope through q.
    if (!(sec.floorflags & 0x40)) {
        originU = lo32(v.x), originV = lo32(v.y);
        planeStepU = v.A, planeColumnU = v.B, planeColumnV = v.A, planeStepV = v.B;
    } else {
        const WallRecord &W = walls[sec.firstwall];
        if (uint32_t(W.nextpoint) >= uint32_t(wallCount)) return;
        const WallRecord &N = walls[W.nextpoint];
        int64_t const dx = int64_t(N.x) - W.x, dy = int64_t(N.y) - W.y;
        int32_t const len = tableSqrt(dx * dx + dy * dy);
        if (len <= 0) return;
        // Reciprocal of the wall length in 2^20 units; e.g. a length of 1024 gives 1024.
        int32_t const inv = 1048576 / len;
        int32_t const t1 = lo32((int64_t(lo32((dx * v.A + dy * v.B) >> 10)) * inv) >> 10);
        int32_t const t2 = lo32((int64_t(lo32((dx * v.B - dy * v.A) >> 10)) * inv) >> 10);
        int64_t bx, by;
        originTerms(X0, Y0, &bx, &by);
        originU = lo32((-by * t1 - bx * t2) >> 28);
        int64_t const preV = (-bx * t1 + by * t2) >> 28;
        int32_t const q = tableSqrt(int64_t(sec.floorslope) * sec.floorslope + 16777216);
        originV = lo32((preV * q) >> 12);
        planeStepU = t1, planeColumnU = t2;
        planeColumnV = lo32((-int64_t(t1) * q) >> 12);
        planeStepV = lo32((-int64_t(t2) * q) >> 12);
    }
    // Sets planeShiftU/V from the tile's size; they must be known before the steps and origins are
    // shifted below.
    classicSetPlaneTextureShifts();
    loopTexture = planeTexture;
    loopWidthShift = tilePicSizes[tile] & 15;
    loopHeightShift = tilePicSizes[tile] >> 4;
    // 0x04 swaps the texture axes first; the flips of 0x10 (u) and 0x20 (v) then act on the
    // swapped axes.
    if (sec.floorflags & 0x04) {
        int32_t const u = originU;
        originU = -originV, originV = -u;
        std::swap(planeColumnV, planeColumnU);
        int32_t const su = planeStepU;
        planeStepU = -planeStepV, planeStepV = -su;
    }
    if (sec.floorflags & 0x10) planeStepU = -planeStepU, planeColumnU = -planeColumnU, originU = -originU;
    if (sec.floorflags & 0x20) planeColumnV = -planeColumnV, planeStepV = -planeStepV, originV = -originV;
    spanStepU = intptr_t(shl32(planeColumnU, planeShiftU));
    spanStepV = intptr_t(shl32(planeColumnV, planeShiftV));
    planeStepU = shl32(planeStepU, planeShiftU);
    planeStepV = shl32(planeStepV, planeShiftV);
    // Pans enter the top byte of the texture position: the y pan is subtracted, the x pan added.
    viewPosY = int32_t(uint32_t(shl32(originV, planeShiftV + 20)) - (uint32_t(sec.floorypan) << 24));
    viewPosX = int32_t(uint32_t(shl32(originU, planeShiftU + 20)) + (uint32_t(sec.floorxpan) << 24));
    classicFillPolygon(count);
}

void drawMapSprite(const MapView &v, int32_t listIndex)
{
    const SpriteRecord &sp = sprites[viewSprites[listIndex].owner];
    int32_t tile = uint32_t(uint16_t(sp.picnum)) < uint32_t(MAXTILES) ? sp.picnum : 0;
    if (tileAnims[tile].speedType & 0xC0) tile = classicAnimatedTile(tile, listIndex);
    int32_t const tw = tileSizes[tile].width, th = tileSizes[tile].height;
    if (tw <= 0 || th <= 0) return;

    // Only a kind 0x30 sprite has a slope, packed from yoffset (high byte) and xoffset (low byte);
    // such a sprite does not also use those offsets as a position shift.
    int32_t const slope =
        (sp.flags & 0x30) == 0x30 ? int16_t(uint16_t(uint8_t(sp.yoffset) << 8 | uint8_t(sp.xoffset))) : 0;
    int32_t const q = tableSqrt(int64_t(slope) * slope + 16777216);
    if (q <= 0) return;
    // c is the sine a quarter turn (512 of 2048) ahead of the angle, sn the sine of the angle.
    int64_t const c = sineTable[(sp.ang + 512) & 2047], sn = sineTable[sp.ang & 2047];
    int64_t xo = tileAnims[tile].xOffset, yo = tileAnims[tile].yOffset;
    if (slope == 0) xo += sp.xoffset, yo += sp.yoffset;
    if (sp.flags & 0x04) xo = -xo;
    if (sp.flags & 0x08) yo = -yo;
    int64_t const xs = sp.xscale, ys = sp.yscale;
    int64_t const ox = (xo + (tw >> 1)) * xs, oy = (yo + (th >> 1)) * ys;
    int64_t const l = xs * tw, h = ys * th;
    int64_t const eyx = (((c * h) >> 16) << 12) / q, eyy = (((h * sn) >> 16) << 12) / q;
    int64_t const cq = (c << 12) / q, sq = (sn << 12) / q;
    // First corner: the sprite position moved back by the scaled centre offset along and across
    // its facing.
    int64_t const x1 = sp.x + ((sn * ox + cq * oy) >> 16), y1 = sp.y + ((oy * sq - c * ox) >> 16);
    int64_t const x2 = x1 - ((sn * l) >> 16), y2 = y1 + ((c * l) >> 16);

    int32_t *const X = scanViewX1, *const Y = scanViewY1, *const next = scanX1;
    // Corners 0-2 come from the map; corner 3 completes a parallelogram on screen as X2 + X0 - X1.
    v.toScreen(x1, y1, &X[0], &Y[0]);
    v.toScreen(x2, y2, &X[1], &Y[1]);
    v.toScreen(x2 - eyx, y2 - eyy, &X[2], &Y[2]);
    X[3] = clamp32(int64_t(X[2]) + X[0] - X[1]);
    Y[3] = clamp32(int64_t(Y[2]) + Y[0] - Y[1]);
    int32_t flags = 0;
    for (int32_t i = 0; i < 4; ++i) {
        next[i] = (i + 1) & 3;
        flags |= unionFlags(v.code(X[i], Y[i]));
    }
    // Kept before clipping rewrites the lists.
    int32_t const X0 = X[0], Y0 = Y[0];
    // Every point is outside one same edge: nothing to draw.
    if ((flags & 0xF0) != 0xF0) return;
    int32_t count = 4;
    if (flags & 0x0F) {
        count = classicClipPolygon(count, flags);
        if (count <= 2) return;
    }

    drawTile = int16_t(tile);
    drawPalette = sp.pal;
    const uint8_t *const pixels = residentTile(tile);
    if (!pixels) return;
    planeTexture = pixels;
    int32_t shade = 0;
    // The sprite takes the ceiling's shade when the ceiling is parallaxed, else the floor's, plus
    // its own shade and 6, clamped to the palette rows.
    if (uint32_t(sp.sectnum) < uint32_t(sectorCount)) {
        const SectorRecord &sec = sectors[sp.sectnum];
        shade = (sec.ceilingflags & 1) ? sec.ceilingshade : sec.floorshade;
    }
    shade += sp.shade + 6;
    int32_t const rows = classicPaletteShadeRows(drawPalette);
    shade = shade < 0 ? 0 : shade > rows - 1 ? rows - 1 : shade;
    drawShade = shade;
    spanShadeTable = reinterpret_cast<intptr_t>(classicPaletteShades(drawPalette) + intptr_t(shade) * 256);
    // Fill mode 2 for a translucent sprite (0x02), 1 otherwise.
    polyFillMode = (sp.flags & 0x02) ? 2 : 1;

    int64_t const i1 = (x1 - x2) * (x1 - x2) + (y2 - y1) * (y2 - y1);
    int64_t const i2 = eyy * eyy + eyx * eyx;
    // A zero-length edge would divide by zero below.
    if (i1 == 0 || i2 == 0) return;
    int64_t const inv1 = (int64_t(1) << 30) / i1, inv2 = (int64_t(1) << 30) / i2;
    int64_t const A = v.A, B = v.B;
    planeStepU = lo32((int64_t(lo32(((x2 - x1) * A + (y2 - y1) * B) >> 10)) * inv1) >> 10);
    planeColumnU = lo32((int64_t(lo32(((x2 - x1) * B - (y2 - y1) * A) >> 10)) * inv1) >> 10);
    planeColumnV = lo32((int64_t(lo32((eyy * A - eyx * B) >> 10)) * inv2) >> 10);
    planeStepV = lo32((int64_t(lo32((eyy * B + eyx * A) >> 10)) * inv2) >> 10);
    int64_t bx, by;
    originTerms(X0, Y0, &bx, &by);
    int32_t originU = lo32((-by * planeStepU - bx * planeColumnU) >> 28);
    int32_t const originV = lo32((bx * planeColumnV - by * planeStepV) >> 28);
    if (sp.flags & 0x02) {
        paletteSelectBlendTable(sp.blend, sp.flags & 0x200);
        // A translucent sprite is left out when no blend table is loaded.
        if (!drawBlendTable && !blendtable[curBlendTable]) return;   // no blend table loaded
    }
    int32_t const lw = tilePicSizes[tile] & 15, lh = tilePicSizes[tile] >> 4;
    loopWidthShift = lw, loopHeightShift = lh;
    if (sp.flags & 0x04) planeStepU = -planeStepU, planeColumnU = -planeColumnU, originU = -originU;
    // Sprite steps use a fixed shift of 2 and origins 22, where floors use the tile-dependent
    // shifts.
    spanStepU = intptr_t(shl32(planeColumnU, 2));
    planeStepU = shl32(planeStepU, 2);
    viewPosX = shl32(originU, 22);
    spanStepV = intptr_t(shl32(planeColumnV, 2));
    planeStepV = shl32(planeStepV, 2);
    viewPosY = shl32(originV, 22);
    // Marks whether the tile's size is exactly its power-of-two span size; reset to 1 after the
    // fill so later fills see the default.
    flatTilePow2 = (tw == powerOfTwoTable[lw] && th == powerOfTwoTable[lh]) ? 1 : 0;
    flatTileWidth = tw, flatTileHeight = th;
    drawStat = sp.flags;
    classicFillPolygon(count);
    flatTilePow2 = 1;
}

// Sort key for the sprite list: the owning sprite's z.
int32_t mapSpriteZ(int32_t listIndex) { return sprites[viewSprites[listIndex].owner].z; }

}  // namespace

void renderDrawOverheadMap(int32_t x, int32_t y, int32_t zoom, int16_t angle)
{
    // Guards the divisions by zoom below.
    if (zoom <= 0) return;   // no scale to draw at
    // Kept so the aspect can be restored after the square aspect used while drawing.
    int32_t const keepRange = viewingRange, keepAspect = viewYXAspect;
    renderSetViewAspect(65536, 65536);
    renderNoSceneThisFrame = 0;
    // Cleared here and set for each sector reached, before its floor is drawn.
    memset(visitedSectorBits, 0, sizeof visitedSectorBits);

    MapView v;
    v.x = x, v.y = y;
    // Sines of the negated angle and of a three-quarter turn less the angle give the rotation.
    int64_t const s1 = sineTable[(-angle) & 2047], s2 = sineTable[(1536 - angle) & 2047];
    v.xv = s1 * zoom, v.yv = s2 * zoom;
    v.xv2 = (v.xv * viewYXAspect) >> 16, v.yv2 = (v.yv * viewYXAspect) >> 16;
    // Inverse terms: the sines in 2^28 units divided by zoom * 256.
    v.A = lo32((s2 << 28) / (int64_t(zoom) * 256));
    v.B = lo32((s1 << 28) / (int64_t(zoom) * 256));
    // The window in 1/4096-pixel units; +4095 takes in the whole last pixel column and row.
    v.L = int64_t(viewWindowX1) * 4096, v.R = int64_t(viewWindowX2) * 4096 + 4095;
    v.T = int64_t(viewWindowY1) * 4096, v.Bt = int64_t(viewWindowY2) * 4096 + 4095;

    videoBeginDrawing();
    int32_t listed = 0;
    for (int32_t s = 0; s < sectorCount; ++s) {
        // Only sectors marked in automapSectorBits are drawn.
        if (!renderBitTest(automapSectorBits, s)) continue;
        const SectorRecord &sec = sectors[s];
        // A sector with a group at index 1 is skipped unless its floor has one of the 0x180 bits.
        int32_t const group = rorEditorMode ? rorGetSectorGroupFromFields(int16_t(s), 1) : rorSectorGroups[s][1];
        if (group >= 0 && !(sec.floorflags & 0x180)) continue;
        int32_t flags = 0;
        int32_t count = sectorOutline(v, s, &flags);
        // Fewer than three points fill nothing, but an unclipped room is still reached and
        // its sprites shown; only the clip's verdict drops it.
        if (count <= 0 || (flags & 0xF0) != 0xF0) continue;
        // First point before the clip changes the lists, passed on as the texture origin.
        int32_t const X0 = scanViewX1[0], Y0 = scanViewY1[0];
        if (flags & 0x0F) {
            count = classicClipPolygon(count, flags);
            if (count <= 2) continue;
        }
        // Steps bounded by the sprite count keep a damaged list from looping.
        int32_t steps = 0;
        for (int32_t i = sectorSpriteHead[s]; i >= 0 && i < kMaxSprites && steps < kMaxSprites;
             i = sectorSpriteNext[i], ++steps) {
            const SpriteRecord &sp = sprites[i];
            int32_t const kind = sp.flags & 0x30;
            // Skipped: sprites with 0x8000, kinds other than 0x20 and 0x30, and those with both
            // 0x08 and 0x40 set.
            if ((sp.flags & 0x8000) || (kind != 0x20 && kind != 0x30) || (sp.flags & 0x48) == 0x48) continue;
            // Sprites past kMaxViewSprites are not drawn.
            if (listed < kMaxViewSprites) viewSprites[listed++].owner = int16_t(i);
        }
        renderBitSet(visitedSectorBits, s);
        drawFloor(v, s, count, X0, Y0);
    }

    // Lowest in the world (largest z) first, the highest on top.
    int32_t gap = 3;
    while (gap < listed) gap = gap * 2 + 1;
    // Shell sort with gaps of the form 2^k - 1; e.g. 10 sprites grow the gap 3, 7, 15, then sort
    // with 7, 3 and 1, giving ascending z.
    for (gap >>= 1; gap > 0; gap >>= 1)
        for (int32_t i = gap; i < listed; ++i)
            for (int32_t j = i; j >= gap && mapSpriteZ(j - gap) > mapSpriteZ(j); j -= gap)
                std::swap(viewSprites[j - gap].owner, viewSprites[j].owner);
    // Drawn from the end of the ascending list back to its start.
    for (int32_t k = listed - 1; k >= 0; --k) drawMapSprite(v, k);

    videoEndDrawing();
    // r_usenewaspect restores the saved aspect; otherwise the aspect is set from the screen's
    // shape against 320 x 200.
    if (r_usenewaspect)
        renderSetViewAspect(keepRange, keepAspect);
    else
        renderSetViewAspect(65536, int32_t((int64_t(ydim) * 320 * 65536) / (int64_t(xdim) * 200)));
}
