// render_sky.cpp: parallax skies. Each view column shows the panorama column of its view
// angle; runs of columns are handed to the wall-column drawer per sky piece, between the
// plane's edge and the column limit. Walls into a neighbour with the same parallaxed
// plane leave the sky to that neighbour.
#include "render_sky.h"

#include "engine.h"
#include "geometry.h"
#include "map.h"
#include "render_edges.h"
#include "render_loops.h"
#include "render_pass.h"
#include "render_texture.h"
#include "render_view.h"
#include "render_visit.h"
#include "render_walls.h"
#include "sky.h"
#include "tiles.h"
#include "world.h"

uint8_t skyProjection;

namespace {

// What a level load makes for tile 0; used while no record exists. The renderer never
// adds records itself.
constexpr ParallaxSky kDefaultSky = {65536, 256, 2, {0}, 65536};

const ParallaxSky &skyRecord(int32_t tile)
{
    if (parallaxSkyCount <= 0 || !parallaxSkies) return kDefaultSky;
    for (int32_t i = parallaxSkyCount - 1; i >= 1; --i)
        if (parallaxSkyTiles[i] == tile) return parallaxSkies[i];
    return parallaxSkies[0];
}

// The tile of panorama piece `piece`; an offset leaving the tile range keeps the base.
int32_t pieceTile(int32_t base, const ParallaxSky &sky, int32_t piece, int32_t pieceMask)
{
    int32_t const t = base + sky.tileOffsets[piece & pieceMask];
    return uint32_t(t) < uint32_t(MAXTILES) ? t : base;
}

void drawRun(int32_t a, int32_t b, int32_t isFloor, const ParallaxSky &sky, int32_t pieceMask)
{
    if (b < a) return;
    const int16_t *const top = isFloor ? floorEdgeRows : columnCeilingLimit;
    const int16_t *const bottom = isFloor ? columnFloorLimit : ceilingEdgeRows;
    int32_t const base = drawTile;
    int32_t const w = tilePicSizes[base] & 15;
    auto tileOf = [&](int32_t j) { return pieceTile(base, sky, skyColumnTexX[j] >> w, pieceMask); };
    int32_t start = a;
    drawTile = int16_t(tileOf(a));
    if ((skyColumnTexX[a] >> w) != (skyColumnTexX[b] >> w)) {
        for (int32_t j = a + 1; j <= b; ++j) {
            int32_t const t = tileOf(j);
            if (t == drawTile) continue;
            classicDrawWallColumns(start, j - 1, top, bottom, skyColumnScale, skyColumnTexX);
            drawTile = int16_t(t);
            start = j;
        }
    }
    classicDrawWallColumns(start, b, top, bottom, skyColumnScale, skyColumnTexX);
    drawTile = int16_t(base);
}

}  // namespace

void classicDrawParallaxSky(int32_t isFloor, int32_t bunch)
{
    int32_t const first = bunchStartScan[bunch];
    int32_t const s = scanSector[first];
    const SectorRecord &sec = sectors[s];
    int32_t const savedHorizon = viewHorizon;

    drawVisibility = passSkyVisibility;
    if (sec.visibility != 0)
        drawVisibility = int32_t(uint32_t(uint64_t(int64_t(passSkyVisibility) * ((sec.visibility + 16) & 255)) >> 4));
    int32_t tile;
    if (isFloor) {
        drawPalette = sec.floorpal, tile = sec.floorpicnum, drawShade = sec.floorshade;
        drawPanX = sec.floorxpan, drawPanY = sec.floorypan;
    } else {
        drawPalette = sec.ceilingpal, tile = sec.ceilingpicnum, drawShade = sec.ceilingshade;
        drawPanX = sec.ceilingxpan, drawPanY = sec.ceilingypan;
    }
    if (uint32_t(tile) >= uint32_t(MAXTILES)) tile = 0;
    // An animation leaving the tile range falls back to the base tile.
    if (tileAnims[tile].speedType & 0xC0) tile = classicAnimatedTile(tile, s);
    drawTile = int16_t(tile);
    classicMarkTileDrawn(tile);

    int32_t const h = tileSizes[tile].height;
    if (h <= 0) return;
    const ParallaxSky &sky = skyRecord(tile);

    // Vertical mapping: old maps repeat a height that is not a power of two at the next
    // power of two (the column drawer's reads past the height stay inside the tile store,
    // as for walls).
    int32_t e = tilePicSizes[tile] >> 4;
    bool exact;
    if (loadedMapVersion <= 9 && !(tileAnims[tile].spare & TILESPARE_TRUENPOT)) {
        if (h != (1 << e)) e = e + 1;
        exact = h > 511;
    } else {
        exact = h != (1 << e) || h > 511;
    }
    int64_t baseStep;
    int64_t const centre = int64_t(h >> 1) + sky.yoffset;
    if (!exact) {
        drawHeightShift = int16_t(32 - e);
        baseStep = 65536 >> e;
        drawOffsetV = int64_t(uint64_t(centre) << (32 - e)) + int64_t(drawPanY) * (int64_t(1) << 24);
    } else {
        loopTexHeight = uint32_t(h);
        baseStep = 65536 / h;
        drawHeightShift = 0;
        int64_t const q = int64_t(uint64_t(centre) << 32) / h;
        drawOffsetV = int64_t(uint32_t(uint32_t(uint64_t(q)) + uint32_t(drawPanY) * (1u << 24)));
    }
    int64_t const yscale = sky.yscale != 0 ? sky.yscale : 65536;   // 0 would divide by zero
    drawStepV = int32_t((baseStep * 65536) / yscale);

    if (sky.horizfrac != 65536) {
        int32_t const m = viewHeight >> 1;
        viewHorizon = int32_t(uint32_t(uint64_t((int64_t(viewHorizon) - m) * sky.horizfrac) >> 16)) + m;
    }

    // Keep the piece count within the 16 offsets: at most 2^4 pieces per turn.
    int32_t logPieces = sky.lognumtiles;
    if (logPieces < 0) logPieces = 0;
    if (logPieces > 4) logPieces = 4;
    int32_t const pieceMask = (1 << logPieces) - 1;
    int32_t k = 27 - (tilePicSizes[tile] & 15) - logPieces;
    if (k < 0) k = 0;

    bool const linear = skyProjection == 0 || viewColumnAngleInvalid;
    int32_t const r = int32_t((int64_t(viewingRange) * uint32_t(viewWidthRecip)) >> 16);
    int32_t const scale = int32_t(uint32_t(uint64_t(int64_t(viewingRange) * viewClipScale) >> 16));
    bool const cosine = skyProjection == 2 && !viewColumnAngleInvalid;

    int32_t x = -1;
    for (int32_t z = first; z >= 0; z = scanNext[z]) {
        int32_t const w = scanWall[z];
        const WallRecord &wal = walls[w];
        bool ends = wal.nextsector < 0 || (wal.flags & 0x20);
        if (!ends) {
            const SectorRecord &ns = sectors[wal.nextsector];
            ends = !((isFloor ? ns.floorflags : ns.ceilingflags) & 1);
        }
        if (ends) {
            if (x == -1) x = scanX1[z];
            for (int32_t j = scanX1[z]; j <= scanX2[z]; ++j) {
                if (linear) {
                    int64_t const a = (int64_t(j - viewHalfWidth) * r) >> 7;
                    skyColumnTexX[j] = int32_t(((uint32_t(int32_t(a)) + uint32_t(viewAngleQ16)) & ((1u << 27) - 1)) >> k);
                } else {
                    skyColumnTexX[j] = int32_t(((uint32_t(viewAngleQ16) + uint32_t(viewColumnAngle[j])) & ((1u << 27) - 1)) >> k);
                }
                skyColumnScale[j] =
                    cosine ? int32_t(uint32_t(uint64_t(int64_t(sineTable[((viewColumnAngle[j] >> 16) + 512) & 2047]) * scale) >> 14))
                           : scale;
            }
        } else if (x >= 0) {
            drawRun(x, scanX1[z] - 1, isFloor, sky, pieceMask);
            x = -1;
        }
    }
    if (x >= 0) drawRun(x, scanX2[bunchEndScan[bunch]], isFloor, sky, pieceMask);
    viewHorizon = savedHorizon;
}
