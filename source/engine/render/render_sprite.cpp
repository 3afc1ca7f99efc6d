// render_sprite.cpp: drawing one view sprite: the entry checks, tile animation, alpha,
// palette and offsets common to every kind, then the kind's drawer; face sprites, the
// sprite tile set-up, clipping against the walls drawn nearer, and the hand-off to the
// masked and translucent column runs.
#include <cmath>

#include "engine.h"
#include "framelimit.h"
#include "palette.h"
#include "render_bunch.h"
#include "render_floorsprite.h"
#include "render_loops.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_texture.h"
#include "render_view.h"
#include "render_visit.h"
#include "tiles.h"
#include "voxel.h"

namespace {

// Multiplies in 64 bits and shifts right arithmetically before truncating to 32 bits, so products
// such as a depth times a 16.16 scale do not overflow on the way; for example, mulShift(3, 5, 1)
// is 7.
inline int32_t mulShift(int64_t a, int64_t b, int32_t n) { return int32_t((a * b) >> n); }

// The context that classicClipSpriteColumns hands to faceInFront: the sprite's depth and its world
// position.
struct FaceClip {
    int32_t d;
    int32_t x, y;
};

// The wall of the scan is nearer than a face sprite at depth d standing at (x, y).
int32_t faceInFront(int32_t scan, int32_t *, int32_t *, void *context)
{
    const FaceClip &f = *static_cast<const FaceClip *>(context);
    int32_t const e1 = scanDepth1[scan], e2 = scanDepth2[scan];
    // When both ends of the wall lie at or beyond the sprite's depth, the wall is behind it and
    // does not clip.
    if (e1 >= f.d && e2 >= f.d) return 0;
    const WallRecord &P = walls[scanWall[scan]];
    const WallRecord &Q = walls[P.nextpoint];
    // The sign of the cross product tells which side of the wall line, running from P to Q, the
    // sprite stands on; it is computed in 64 bits because the coordinate differences multiply past
    // 32 bits.
    int64_t const side = (int64_t(Q.x) - P.x) * (int64_t(f.y) - P.y) - (int64_t(f.x) - P.x) * (int64_t(Q.y) - P.y);
    if (side >= 0 && (e1 >= f.d || e2 >= f.d)) return 0;
    return 1;
}

// The face sprite's picture on screen, its columns and rows; 1 when drawn.
int32_t faceSprite(SpriteRecord *s, int32_t xs, int32_t d, uint32_t flags, int32_t ox, int32_t oy)
{
    // Sprites at depth 1024 or nearer are not drawn, which also keeps the scale division below
    // well away from small divisors.
    if (d <= 1024) return 0;
    int32_t const tile = s->picnum;
    int32_t const w = tileSizes[tile].width, h = tileSizes[tile].height;
    int32_t const scale = int32_t((int64_t(viewProjectionScale) << 19) / d);
    int32_t const xv = mulShift(int64_t(s->xscale) << 16, viewXYAspect, 16);
    // W and H are the projected width and height with 8 fractional bits, so shifting them right by
    // 8 gives pixels.
    int32_t const W = mulShift(int64_t(w) * xv, scale, 30);
    int32_t const H = mulShift(int64_t(h) * s->yscale, scale, 14);
    // Drops slivers: the height test rejects any H below 2h + 2, so a 64-texel-tall tile needs H
    // of at least 130, about half a pixel.
    if ((w >> 11) >= W || h >= (H >> 1)) return 0;

    int64_t xl = int64_t(xs) - (W >> 1);
    // Odd widths are shifted by half a texel so that the centre column stays centred.
    if (w & 1) xl += mulShift(scale, xv, 31);
    int32_t const t = mulShift(int64_t(ox) * xv, scale, 30);
    // Flag 0x04 mirrors the sprite, so the x offset moves it the other way.
    xl = (flags & 0x04) ? xl + t : xl - t;
    int64_t top = int64_t(mulShift(int64_t(s->z) - viewPosZ, scale, 16)) - mulShift(int64_t(s->yscale) * oy, scale, 14) +
                  (int64_t(viewHorizon) << 8) - H;
    // Flag 0x80 anchors the sprite at its middle rather than its bottom, moving it down by half
    // its height, plus half a texel for odd heights.
    if (flags & 0x80) {
        top += H >> 1;
        if (h & 1) top += mulShift(s->yscale, scale, 15);
    }
    int64_t const bottom = top + H - 1;
    // If top and bottom fall inside the same pixel row, no row's centre is covered.
    if ((top | 255) >= (bottom | 255)) return 0;

    int64_t lx = (xl >> 8) + 1, rx = (xl + W - 1) >> 8;
    if (lx < 0) lx = 0;
    if (rx > viewWidth - 1) rx = viewWidth - 1;
    if (lx > rx) return 0;

    const SectorRecord &sec = sectors[s->sectnum];
    int64_t cr = 0, fr = bottom >> 8;
    // A ceiling or floor whose flags have neither low bit set bounds the sprite at that plane
    // projected to depth d; otherwise only the sprite's own extent applies.
    if (!(sec.ceilingflags & 3)) cr = int64_t(mulShift(int64_t(sec.ceilingz) - viewPosZ, scale, 24)) + viewHorizon - 1;
    if (!(sec.floorflags & 3)) fr = int64_t(mulShift(int64_t(sec.floorz) - viewPosZ, scale, 24)) + viewHorizon + 1;
    if (cr < (top >> 8)) cr = top >> 8;
    if (fr > (bottom >> 8)) fr = bottom >> 8;
    // The bounds are stored as int16, so they are clamped to that range first.
    if (cr < -32768) cr = -32768;
    if (fr > 32767) fr = 32767;
    if (fr <= cr) return 0;

    // xinc is texels per pixel in 16.16; u0 is the texel at column lx's left edge. When mirrored,
    // the walk starts from the right edge with a negative step.
    int64_t xinc = (int64_t(w) << 24) / W;
    int64_t u0 = ((((lx << 8) - xl)) * xinc) >> 8;
    if (flags & 0x04) {
        xinc = -xinc;
        u0 = (((lx << 8) - (xl + W - 1)) * xinc) >> 8;
    }

    int32_t const first = int32_t(lx), last = int32_t(rx);
    for (int32_t x = first; x <= last; ++x) {
        // Here nextFloorEdgeRows holds each column's top bound and nextCeilingEdgeRows its bottom
        // bound. Each starts as the view column's limits, relative to the window, intersected with
        // the sector rows.
        int64_t const ct = int64_t(viewColumnTop[viewWindowX1 + x]) - viewWindowY1;
        int64_t const cb = int64_t(viewColumnBottom[viewWindowX1 + x]) - viewWindowY1;
        nextFloorEdgeRows[x] = int16_t(ct > cr ? ct : cr);
        nextCeilingEdgeRows[x] = int16_t(cb < fr ? cb : fr);
    }
    FaceClip clip{d, s->x, s->y};
    // Nearer walls tighten the bounds; a 0 result means the sprite is fully hidden.
    if (!classicClipSpriteColumns(first, last, 1, faceInFront, &clip)) return 0;
    bool open = false;
    // At least one column must still have a row between its bounds, otherwise the set-up and the
    // draw are skipped.
    for (int32_t x = first; x <= last && !open; ++x) open = nextFloorEdgeRows[x] < nextCeilingEdgeRows[x];
    if (!open) return 0;

    int32_t topZ, bottomZ;
    classicSetupSpriteTile(s->z, s->yscale, s->owner, sec.visibility, h, oy, tile, flags, &topZ, &bottomZ);
    int32_t const columnScale = mulShift(d, viewClipScale, 19);
    float const step = float((double(d) * double(viewClipScale) * 8.0) / (double(s->yscale) * h));
    for (int32_t x = first; x <= last; ++x) {
        wallColumnTexX[x] = int32_t((u0 + int64_t(x - first) * xinc) >> 16);
        wallColumnScale[x] = columnScale;
        // Flag 0x08 flips the sprite vertically, so each column steps up the texture.
        spriteColumnSteps[x] = (flags & 0x08) ? -step : step;
    }
    classicDrawSpriteColumns(first, last, flags);
    return 1;
}

}  // namespace

// Walks the clip records from the last stored to the first. inFront may narrow X1 and X2 through
// its pointers. rows is rebased so that rows[x] indexes by screen column. A full-width record of
// the kind kClipHidesAll rejects the whole sprite; a partial one closes its columns by setting the
// bottom bound to 0. kClipUpper raises the top bound and kClipLower lowers the bottom bound.
int32_t classicClipSpriteColumns(int32_t first, int32_t last, int32_t useMask, SpriteClipTest inFront, void *context)
{
    int32_t mask = 0;
    for (int32_t i = spriteClipCount - 1; i >= 0; --i) {
        int32_t const kind = spriteClipKinds[i];
        if (useMask && (kind & mask)) continue;
        int32_t const j = spriteClipScans[i];
        int32_t X1 = scanX1[j], X2 = scanX2[j];
        if (X1 > last || X2 < first) continue;
        if (!inFront(j, &X1, &X2, context)) continue;
        int32_t const lx = X1 > first ? X1 : first, rx = X2 < last ? X2 : last;
        const int16_t *const rows = spriteClipBuffer + spriteClipStarts[i] - scanX1[j];
        switch (kind) {
        case kClipHidesAll:
            if (lx > rx) break;
            if (X1 <= first && X2 >= last) return 0;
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
        // With useMask set, once an upper or lower record has spanned the whole range, later
        // records of that kind are skipped.
        if (useMask && (kind == kClipUpper || kind == kClipLower) && X1 <= first && X2 >= last) mask |= kind;
    }
    return 1;
}

void classicSetupSpriteTile(int32_t z, uint8_t yscale, int16_t owner, uint8_t sectorVisibility, int32_t tileHeight,
                            int32_t yOffset, int32_t tile, uint32_t flags, int32_t *top, int32_t *bottom)
{
    // b is the bottom z and t the top z, in world units: four units per texel row per yscale step.
    // For example, a height of 64 at yscale 32 with no offset gives t = z - 8192.
    int32_t b = z - yOffset * yscale * 4;
    if (flags & 0x80) {
        b += tileHeight * yscale * 2;
        if (tileHeight & 1) b += yscale * 2;
    }
    int32_t const t = b - tileHeight * yscale * 4;
    drawStat = 0;
    if (uint32_t(tile) >= uint32_t(MAXTILES)) tile = 0;
    drawTile = int16_t(tile);
    uint8_t const xpan = uint32_t(owner) < uint32_t(kMaxSpriteExt) ? spriteExt[owner].xpan : 0;
    // The extension's xpan becomes a texel pan; for example, xpan 64 on a width of 128 gives (192
    // * 128) >> 8 = 96.
    drawPanX = (((256 - xpan) & 255) * tileSizes[tile].width) >> 8;
    drawPanY = 0;
    // A sector visibility of 0 keeps the pass value; otherwise vis 16 gives (32 * pass) >> 4,
    // twice the pass value.
    drawVisibility = sectorVisibility == 0 ? passVisibility
                                           : int32_t((int64_t((sectorVisibility + 16) & 255) * passVisibility) >> 4);
    int32_t const log2h = tilePicSizes[tile] >> 4;
    drawHeightShift = int16_t(log2h);
    int32_t const ys = yscale ? yscale : 1;
    // Power-of-two heights up to 511 wrap by shift: height 64 at yscale 32 gives a shift of 26 and
    // a step of (512 << 7) / 32 = 2048. Other heights use loopTexHeight: 100 at yscale 32 gives
    // 4194304 / 3200 = 1310.
    if (tileHeight == (1 << log2h) && tileHeight <= 511) {
        drawHeightShift = int16_t(32 - log2h);
        drawStepV = (512 << (13 - log2h)) / ys;
    } else {
        loopTexHeight = uint32_t(tileHeight);
        drawStepV = tileHeight > 0 ? int32_t(4194304 / (int64_t(ys) * tileHeight)) : 0;
        drawHeightShift = 0;
    }
    drawOffsetV = int64_t(uint64_t((int64_t(viewPosZ) - t) * drawStepV) << 8);
    // When flipped, texture v is measured from the bottom edge with a negated step.
    if (flags & 0x08) {
        drawStepV = -drawStepV;
        drawOffsetV = int64_t(uint64_t((int64_t(viewPosZ) - b) * drawStepV) << 8);
    }
    *top = t;
    *bottom = b;
}

void classicDrawSpriteColumns(int32_t first, int32_t last, uint32_t flags)
{
    // The flag is raised only for this run, so the column drawers read spriteColumnSteps only for
    // sprites.
    spriteColumnStepsActive = 1;
    int32_t const clamp = (flags & 0x08) ? 0 : 1;
    if (flags & 0x02)
        classicDrawTranslucentWallColumns(first, last, clamp);
    else
        classicDrawMaskedWallColumns(first, last, clamp);
    spriteColumnStepsActive = 0;
}

int32_t classicDrawFaceSprite(SpriteRecord *s, int32_t xs, int32_t d, uint32_t flags, int32_t ox, int32_t oy)
{
    return faceSprite(s, xs, d, flags, ox, oy);
}

void classicDrawSprite(int32_t i)
{
    SpriteRecord *const s = viewSpriteOrder[i];
    if (!s) return;
    // View sprites come from the game unchecked: the owner indexes the extensions and the
    // automap bits, the sector the sector table.
    if (s->sectnum < 0 || s->sectnum >= sectorCount || s->owner < 0 || s->owner >= kMaxSprites) return;
    // The index is narrowed through uint16, so a negative picnum tests as large and is refused.
    if (uint32_t(uint16_t(s->picnum)) >= uint32_t(MAXTILES)) return;
    int32_t const xs = viewSpriteProjections[i].screenX, d = viewSpriteProjections[i].depth;
    float const alpha = spriteExt[s->owner].alpha;
    uint32_t flags = s->flags;
    uint8_t  blendNumber = s->blend;

    // The animation frame is written back into the sprite's own picnum, except for kind 0x30,
    // whose picnum names a voxel.
    if ((flags & 0x30) != 0x30 && (tileAnims[s->picnum].speedType & 0xC0)) {
        int32_t const animated = s->picnum + tileAnimOffset(s->picnum, 32768 + s->owner);
        if (uint32_t(animated) >= uint32_t(MAXTILES)) return;
        s->picnum = int16_t(animated);
    }
    // An alpha of 1 or more hides the sprite. Without alpha tables it rounds to thirds: 0.5 gives
    // translucent without 0x200, 0.8 gives 0x202, and 0.2 stays opaque.
    if (!(flags & 0x02) && alpha > 0.0f) {
        if (alpha >= 1.0f) return;
        if (numAlphaTables) {
            if (classicAlphaToBlend(&flags, &blendNumber, 0x02, alpha, 0x200)) return;
        } else if (alpha >= 2.0f / 3.0f) {
            flags |= 0x202;
        } else if (alpha >= 1.0f / 3.0f) {
            flags = (flags | 0x02) & ~0x200u;
        }
        s->flags = uint16_t(flags);
    }

    int32_t const tile = s->picnum;
    int32_t kind = flags & 0x30;
    int32_t voxel = -1;
    // Kind 0x30 takes picnum as the voxel. Other kinds except floor sprites switch to the tile's
    // voxel when voxels are on and the extension's bit 0 is clear.
    if (kind == 0x30) {
        voxel = tile;
    } else if (kind != 0x20 && r_voxels && tileVoxels[tile] != -1 && !(spriteExt[s->owner].flags & 1)) {
        voxel = tileVoxels[tile];
        flags |= 0x30;
        kind = 0x30;
    }
    if (kind != 0x30 && (tileSizes[tile].width <= 0 || tileSizes[tile].height <= 0)) return;
    if (s->xscale == 0 || s->yscale == 0) return;

    drawPalette = palookup[s->pal] ? s->pal : 0;
    drawShade = s->shade;
    if (flags & 0x02) paletteSelectBlendTable(blendNumber, flags & 0x200);
    int32_t ox = tileAnims[tile].xOffset, oy = tileAnims[tile].yOffset;
    // The y offset is the high byte and the x offset the low byte of a signed slope; for example,
    // x 0x10 with y 0xFF gives -240. A sloped sprite does not add them as offsets.
    int32_t const slope = int16_t(uint16_t((uint8_t(s->yoffset) << 8) | uint8_t(s->xoffset)));
    bool const sloped = (s->clipdist & 0x10) && slope != 0;
    if (!sloped) ox += s->xoffset, oy += s->yoffset;

    int32_t drawn = 0;
    switch (kind) {
    case 0x00: drawn = faceSprite(s, xs, d, flags, ox, oy); break;
    case 0x10: drawn = classicDrawWallSprite(s, flags, ox, oy); break;
    case 0x20: drawn = classicDrawFloorSprite(s, flags, ox, oy, sloped ? slope : 0, d); break;
    default:
        if (uint32_t(voxel) >= uint32_t(MAXVOXELS) || !voxelData[voxel][0] || !voxelLevelOk[voxel][0]) {
            // No model to draw: the sprite's own tile, plain and large, marks the spot.
            if (tileSizes[tile].width <= 0 || tileSizes[tile].height <= 0) return;
            drawShade = 32;
            s->xscale = s->yscale = 255;
            drawn = faceSprite(s, xs, d, flags & ~0x30u, ox, oy);
        } else {
            drawn = classicDrawVoxelSprite(s, voxel, flags, d);
        }
        break;
    }
    // Only drawn sprites are marked, and only when automapEnabled is exactly 1.
    if (drawn && automapEnabled == 1) renderBitSet(automapSpriteBits, s->owner);
}
