// screentext.cpp: screen text and HUD tiles. HUD tiles are drawn unanimated and by their
// top-left corner, so a picture's offsets mean the same on every screen size.
#include "screentext.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "events.h"
#include "input.h"
#include "localinput.h"
#include "palfx.h"
#include "render_lines.h"
#include "render_screen.h"
#include "render_screentile.h"
#include "render_state.h"
#include "render_view.h"
#include "sequence.h"
#include "startup.h"
#include "status.h"
#include "tiles.h"
#include "video.h"
#include "viewwindow.h"

HudScreenTileDrawer hudScreenTileDrawer = renderDrawScreenTile;

namespace {

constexpr int32_t kUnit = 65536;

// The small font's tiles are placed over the whole screen from the 320x200 layout.
constexpr int32_t kSmallFontFlags = 0x9A;

// Where the renderer puts a layout point of the small font (16.16 screen pixels), and its
// vertical scale (16.16 pixels per layout unit). The character cells are clipped with this
// very transform, so on no screen shape (wider than 4:3, narrower, portrait) can a cell's
// clip and the font tile under it disagree and let a neighbouring glyph show through.
bool smallFontPoint(int32_t x, int32_t y, int32_t *screenX, int32_t *screenY, int32_t *scaleY = nullptr)
{
    int32_t zoom = kUnit, yxAspect = 0, xyAspect = 0;
    if (classicScaleScreenTile(&x, &y, &zoom, kSmallFontFlags, 0, 0, &yxAspect, &xyAspect) != 0) return false;
    *screenX = x, *screenY = y;
    if (scaleY) *scaleY = zoom;
    return true;
}

int32_t fontFrameCount(void) { return GetSeqFrameCount(SeqBaseOfGroup[kSeqFont2]); }

}  // namespace

// A pixel holds the layout points whose renderer position falls inside it: the renderer
// samples pixel c at the right end of the pixel, so a cell from P to P' covers the pixels
// P >> 16 up to P' >> 16, that last one excluded.
int32_t LayoutToScreenX(int32_t x)
{
    int32_t sx = 0, sy = 0;
    return smallFontPoint(x, 100 * kUnit, &sx, &sy) ? sx >> 16 : 0;
}

int32_t LayoutToScreenY(int32_t y)
{
    int32_t sx = 0, sy = 0;
    return smallFontPoint(160 * kUnit, y, &sx, &sy) ? sy >> 16 : 0;
}

// The inverses aim at the middle of the pixel, so rounding cannot move a text off its pixel.
int32_t ScreenToLayoutX(int32_t x)
{
    int32_t centreX = 0, edgeX = 0, sy = 0;
    if (!smallFontPoint(160 * kUnit, 100 * kUnit, &centreX, &sy)) return 0;
    if (!smallFontPoint(480 * kUnit, 100 * kUnit, &edgeX, &sy)) return 0;
    const int64_t span = int64_t(edgeX) - centreX;   // 320 layout units in screen pixels (16.16)
    if (span <= 0) return 0;
    return int32_t(160 * kUnit + ((int64_t(x) * kUnit + kUnit / 2 - centreX) * (320 * kUnit)) / span);
}

int32_t ScreenToLayoutY(int32_t y)
{
    const int32_t middle = 100 * kUnit - screenTileYOffset;   // the layout row on the screen's middle
    int32_t sx = 0, centreY = 0, scale = 0;
    if (!smallFontPoint(160 * kUnit, middle, &sx, &centreY, &scale) || scale <= 0) return 0;
    return int32_t(middle + ((int64_t(y) * kUnit + kUnit / 2 - centreY) * kUnit) / scale);
}

void DrawHudTile(int32_t x, int32_t y, int16_t tile, int8_t shade, uint8_t flags, uint8_t palette)
{
    if (tile < 0 || tile >= MAXTILES) return;
    const int32_t w = tileSizes[tile].width, h = tileSizes[tile].height;
    const int32_t ox = tileAnims[tile].xOffset, oy = tileAnims[tile].yOffset;
    int32_t dx = 0, dy = 0;
    if (flags & kHudCentred) {
        dx = (flags & kHudMirrorX) ? ox - w / 2 : -(w / 2) - ox;
        dy = -(h / 2 + oy);
    }
    if (flags & kHudMirrorX) dx += w;
    if (flags & kHudMirrorY) dy += h;

    int32_t renderFlags = 0x10;
    if (flags & kHudLayout) renderFlags |= 2;
    if (flags & kHudTranslucent) renderFlags |= 1;
    if (!(flags & kHudMirrorX) != !(flags & kHudMirrorY)) renderFlags |= 4;
    const int16_t angle = (flags & kHudMirrorX) ? 1024 : 0;

    // HUD pictures are drawn as they are, whatever animation the tile carries.
    const uint8_t anim         = tileAnims[tile].speedType;
    tileAnims[tile].speedType = 0;
    hudScreenTileDrawer((x + dx) * kUnit, (y + dy) * kUnit, kUnit, angle, tile, shade, palette, renderFlags, 0, 0,
                        viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2);
    tileAnims[tile].speedType = anim;
}

int32_t GameFontGlyph(uint8_t c)
{
    // Control characters and characters past the font's last frame have no glyph.
    if (c < 32 || c - 32 >= fontFrameCount()) return -1;
    return GetSeqPicnum(kSeqFont2, 0, int16_t(c - 32));
}

int32_t DrawGameTextWith(HudTileDrawer drawTile, int32_t x, int32_t y, const char *text, int8_t shade)
{
    for (const char *p = text; *p; p++) {
        const int32_t glyph = GameFontGlyph(uint8_t(*p));
        if (glyph < 0) continue;
        drawTile(x, y, int16_t(glyph), shade, kHudLayout, 0);
        x += tileSizes[glyph].width + 1;
    }
    return x;
}

int32_t DrawGameText(int32_t x, int32_t y, const char *text, int8_t shade)
{
    return DrawGameTextWith(DrawHudTile, x, y, text, shade);
}

void DrawTextLine(int32_t x, int32_t y, const char *text, int8_t shade)
{
    if (y >= -15 && y <= 199) DrawGameText(x, y, text, shade);
}

int32_t GetGameTextWidth(const char *text)
{
    int32_t width = 0;
    for (const char *p = text; *p; p++) {
        const int32_t glyph = GameFontGlyph(uint8_t(*p));
        if (glyph >= 0) width += tileSizes[glyph].width + 1;
    }
    return width;
}

void DrawSmallFontText(int32_t x, int32_t y, const char *text, int16_t fontTile)
{
    int32_t X = ScreenToLayoutX(x);
    const int32_t Y = ScreenToLayoutY(y);
    for (const char *p = text; *p; p++) {
        const uint8_t c      = uint8_t(*p);
        const int32_t left   = LayoutToScreenX(X), top = LayoutToScreenY(Y);
        const int32_t right  = LayoutToScreenX(X + 8 * kUnit), bottom = LayoutToScreenY(Y + 8 * kUnit);
        // The whole font tile is placed so that the wanted cell sits on the character's
        // place, and clipped to that cell.
        hudScreenTileDrawer(X - (c % 16) * 8 * kUnit, Y - (c / 16) * 8 * kUnit, kUnit, 0, fontTile, 0, 0,
                            kSmallFontFlags, 0, 0, left, top, right - 1, bottom - 1);
        X += 8 * kUnit;
    }
}

void DrawSnakeCamCaption(void) { DrawSmallFontText(0, 0, "S E R P E N T   C A M", kSmallFontTile); }

int32_t ShowQuestionBox(int16_t lines, int32_t keys, ...)
{
    constexpr int32_t kMaxLines = 20, kMaxLine = 79, kMaxKeys = 20;
    char    text[kMaxLines][kMaxLine + 1];
    int32_t keyCodes[kMaxKeys];
    const int32_t nLines = lines < 0 ? 0 : lines > kMaxLines ? kMaxLines : lines;
    const int32_t nKeys  = keys < 0 ? 0 : keys > kMaxKeys ? kMaxKeys : keys;
    va_list args;
    va_start(args, keys);
    for (int32_t i = 0; i < lines; i++) {
        const char *line = va_arg(args, const char *);
        if (i >= nLines) continue;
        size_t n = 0;
        for (; line && line[n] && n < kMaxLine; n++) text[i][n] = char(toupper(uint8_t(line[n])));
        text[i][n] = 0;
    }
    for (int32_t i = 0; i < keys; i++) {
        const int32_t code = va_arg(args, int32_t);
        if (i < nKeys) keyCodes[i] = code;
    }
    va_end(args);

    const int16_t wasActive = bViewWindowActive;
    SetFullScreenView();
    int32_t width = 0;
    for (int32_t i = 0; i < nLines; i++) {
        const int32_t w = GetGameTextWidth(text[i]);
        if (w > width) width = w;
    }
    const int32_t boxWidth = width + 30, x0 = (320 - boxWidth) / 2;
    const int32_t boxHeight = 10 * nLines + 10, y0 = (200 - boxHeight) >> 1;
    const int32_t top = y0 * ydim / 200, rows = boxHeight * ydim / 200;
    const int32_t W = 4 * ydim / 3;
    const int32_t left = xdim / 2 + ((x0 - 160) * W) / 320, right = xdim / 2 + ((x0 - 160 + boxWidth) * W) / 320;
    for (int32_t r = 0; r < rows; r++)
        renderDrawLine(left << 12, (top + r) << 12, right << 12, (top + r) << 12, nBackgroundColor);
    for (int32_t i = 0; i < nLines; i++) {
        const int32_t rowY = y0 + 20 + 10 * i;
        if (rowY < 0 || rowY > 214) continue;
        DrawGameText((320 - GetGameTextWidth(text[i])) / 2, y0 + 5 + 10 * i, text[i], 0);
    }
    renderPresentFrame();
    if (wasActive) RestoreViewWindow();

    if (nKeys == 0) {
        status_Refresh();
        ClearKeyState();
        return 0;
    }
    keyFlushChars();
    for (;;) {
        handleEvents();
        const int32_t typed = keyGetChar();
        const int32_t c     = typed > 0 && typed < 128 ? toupper(typed) : typed;
        if (quitRequested) ShutdownAndExit();   // closing the window quits from here too
        for (int32_t k = 0; k < nKeys; k++) {
            if (k > 0 && keyCodes[k] != 0 && keyCodes[k] != c) continue;
            if (k == 0 && keyCodes[0] != 0 && keyCodes[0] != c) continue;
            status_Refresh();
            ClearKeyState();
            return k;
        }
    }
}

void BlitTileIntoTile(int16_t source, int16_t destination, int32_t x, int32_t y)
{
    if (source < 0 || source >= MAXTILES || destination < 0 || destination >= MAXTILES) return;
    if (!tileData[source]) tileLoad(source);
    uint8_t *dst = tileData[destination];
    const uint8_t *src = tileData[source];
    if (!src || !dst) return;   // nothing to copy from or into
    const int32_t sw = tileSizes[source].width, sh = tileSizes[source].height;
    const int32_t dw = tileSizes[destination].width, dh = tileSizes[destination].height;
    for (int32_t c = 0; c < sw; c++) {
        const int32_t dc = x + c;
        if (dc < 0 || dc >= dw) continue;
        for (int32_t r = 0; r < sh; r++) {
            const int32_t dr = y + r;
            if (dr < 0 || dr >= dh) continue;
            const uint8_t pixel = src[c * sh + r];
            if (pixel != 255) dst[dc * dh + dr] = pixel;
        }
    }
}

int32_t DrawCharIntoTile(char c, int16_t destination, int32_t x, int32_t y)
{
    if (c == ' ') return 4;
    const int32_t glyph = GameFontGlyph(uint8_t(toupper(uint8_t(c))));
    if (glyph < 0 || glyph + 102 >= MAXTILES) return 0;
    const int16_t composed = int16_t(glyph + 102);
    BlitTileIntoTile(composed, destination, x, y);
    return tileSizes[composed].width + 1;
}
