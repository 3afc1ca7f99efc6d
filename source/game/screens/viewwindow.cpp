// viewwindow.cpp: the view window and its border. Every band of the border starts its grid
// at the screen's top-left corner, so the checkered pattern runs on across the bands.
#include "viewwindow.h"

#include "gamecvars.h"
#include "palfx.h"
#include "render_screen.h"
#include "render_text.h"
#include "render_view.h"
#include "screentext.h"
#include "sequence.h"
#include "status.h"
#include "tiles.h"
#include "video.h"

int16_t nViewX1, nViewY1, nViewX2, nViewY2;
int16_t nViewTop;
// This is 1 after RestoreViewWindow and 0 after SetFullScreenView. SetViewWindow leaves it as it
// is.
int16_t bViewWindowActive;

void ClearView(int32_t colour) { renderClearScreenInGameMode(colour == -1 ? nBackgroundColor : colour); }

void SetViewWindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    nViewX1  = int16_t(x1);
    nViewY1  = int16_t(y1);
    nViewX2  = int16_t(x2);
    nViewY2  = int16_t(y2);
    nViewTop = int16_t(y1);
    renderSetViewWindow(x1, y1, x2, y2);
}

void RestoreViewWindow(void)
{
    renderSetViewWindow(nViewX1, nViewY1, nViewX2, nViewY2);
    bViewWindowActive = 1;
}

void SetFullScreenView(void)
{
    renderSetViewWindow(0, 0, xdim - 1, ydim - 1);
    bViewWindowActive = 0;
}

void ResizeViewWindow(void)
{
    if (xdim <= 0 || ydim <= 0) return;
    // At 640 x 480 with screen size 2, the border is 64 wide. The window is then 576 x 432 at (32,
    // 24), ending at (607, 455).
    const int32_t border = (xdim * nScreenSize * 16) / 320;
    const int32_t width  = xdim - border;
    const int32_t height = (ydim * width) / xdim;
    const int32_t x1     = (xdim >> 1) - (width >> 1);
    const int32_t y1     = (ydim >> 1) - (height >> 1);
    SetViewWindow(x1, y1, x1 + width - 1, y1 + height - 1);
    status_Refresh();
}

int32_t ViewBorderBands(BorderBand bands[4])
{
    const int16_t tile = nBackgroundTile;
    if (tile < 0 || tile >= MAXTILES) return 0;
    const int32_t w = tileSizes[tile].width, h = tileSizes[tile].height;
    if (w <= 0 || h <= 0) return 0;
    const int32_t x1 = nViewX1, y1 = nViewY1, x2 = nViewX2, y2 = nViewY2;
    // Each band's first grid cell is found from its own top-left corner, so its tiles line up with
    // a grid laid from (0, 0). With a window touching the screen's top, the top band ends at row
    // -1 and is skipped as empty.
    bands[0] = {0, 0, 0, 0, xdim - 1, y1 - 1};
    bands[1] = {y1 / h, 0, 0, y1, x1 - 1, y2};
    bands[2] = {y1 / h, (x2 + 1) / w, x2 + 1, y1, xdim - 1, y2};
    bands[3] = {(y2 + 1) / h, 0, 0, y2 + 1, xdim - 1, ydim - 1};
    return 4;
}

void TileViewBorder(void)
{
    BorderBand bands[4];
    if (!ViewBorderBands(bands)) return;
    const int16_t tile = nBackgroundTile;
    const int32_t w = tileSizes[tile].width, h = tileSizes[tile].height;
    // The border is drawn across the whole screen, and the stored window is then set back.
    renderSetViewWindow(0, 0, xdim - 1, ydim - 1);
    for (const BorderBand &b : bands) {
        if (b.clipX1 > b.clipX2 || b.clipY1 > b.clipY2) continue;   // an empty band
        for (int32_t r = b.firstRow; r * h <= b.clipY2; r++)
            for (int32_t c = b.firstColumn; c * w <= b.clipX2; c++)
                hudScreenTileDrawer(c * w << 16, r * h << 16, 65536, 0, int16_t(tile + ((c + r) & 1)), -32, 0, 0x58,
                                    0, 0, b.clipX1, b.clipY1, b.clipX2, b.clipY2);
    }
    renderSetViewWindow(nViewX1, nViewY1, nViewX2, nViewY2);
}

void DrawBorderIfNeeded(void)
{
    if (nScreenSize > 0) TileViewBorder();
}

void FillBackgroundTiles(void)
{
    const int16_t tile = nBackgroundTile;
    if (tile < 0 || tile >= MAXTILES || tileSizes[tile].width <= 0) return;
    const int32_t w = tileSizes[tile].width;
    // Lays one row along the top, alternating between the two tiles across the width.
    for (int32_t x = 0, k = 0; x < xdim; x += w, k ^= 1) DrawHudTile(x, 0, int16_t(tile + k), -32, 0, 0);
}
