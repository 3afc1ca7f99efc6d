// render_walltex.cpp: the texture state of a wall part. The tile comes from the wall after
// its range check, animation and link; the vertical mapping chooses between the
// power-of-two column path (a shift) and the exact-height path (a multiply), and pins
// the texture to one of two heights.
#include "render_walltex.h"

#include "map.h"
#include "palette.h"
#include "render_loops.h"
#include "render_pass.h"
#include "render_texture.h"
#include "tiles.h"


void classicSetupWallTexture(const WallRecord *wall, int32_t tile)
{
    drawStat = wall->flags;
    if (uint32_t(tile) >= uint32_t(MAXTILES)) tile = 0;
    drawTile = int16_t(tile);
    if (tileAnims[tile].speedType & 0xC0) drawTile = int16_t(classicAnimatedTile(tile, 16384));
    if ((drawStat & 0x1000) && tileLink[drawTile].replacement != -1) drawTile = tileLink[drawTile].replacement;
    drawPanX = wall->xpan;
    drawPanY = wall->ypan;
    drawShade = wall->shade;
    drawPalette = palookup[wall->pal] ? wall->pal : 0;
}

void classicSetupWallSteps(const WallRecord *wall, int32_t visibility, int32_t firstZ, int32_t secondZ)
{
    int32_t const h = tileSizes[drawTile].height;
    if (h <= 0) {
        drawHeightShift = -1;
        return;
    }
    drawVisibility = visibility == 0 ? passVisibility
                                     : int32_t((int64_t((visibility + 16) & 255) * passVisibility) >> 4);

    int32_t const e = tilePicSizes[drawTile] >> 4;
    int32_t period = e;
    bool exact;
    if (loadedMapVersion < 10 && !(tileAnims[drawTile].spare & TILESPARE_TRUENPOT)) {
        // Old maps repeat a tile whose height is not a power of two at the next power of
        // two: the rows past its height come from the next column (the tile storage keeps
        // spare bytes after the last).
        if (h != (1 << e)) period = e + 1;
        exact = h > 511;
    } else {
        exact = h != (1 << e) || h > 511;
    }

    int32_t const yscale = wall->yscale;
    if (exact) {
        loopTexHeight = uint32_t(h);
        drawStepV = int32_t((int64_t(yscale) << 13) / h);
        drawHeightShift = 0;
    } else {
        drawHeightShift = int16_t(32 - period);
        drawStepV = (yscale << 13) >> period;
    }

    int32_t const zref = (drawStat & 0x04) ? secondZ : firstZ;
    int64_t const t = int64_t(viewPosZ - zref) * drawStepV;
    drawOffsetV = int64_t(drawPanY) * (int64_t(1) << 24) + t * 256;
    if (drawStat & 0x100) {
        drawStepV = -drawStepV;
        drawOffsetV = -drawOffsetV;
    }
}
