// osd_draw.cpp: the console on screen: the built-in 8x8 glyphs it draws with unless the game
// gives its own, the slide open and closed, and the text rows, the prompt, the edit line with
// its cursor and the version text drawn into the frame.
#include "osd_draw.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "divide.h"
#include "engine_tables.h"
#include "framerows.h"
#include "osd.h"
#include "osd_local.h"
#include "palette.h"
#include "palette_output.h"
#include "render_text.h"
#include "timer.h"
#include "video.h"

// --- the built-in glyphs ----------------------------------------------------------------------------

// Shade and palette of a character of the text buffer; other text keeps what it was given.
static void textPositionColour(const char *text, int32_t *shade, int32_t *pal)
{
    if (!osd) return;
    uintptr_t p = uintptr_t(text), base = uintptr_t(osd->text);
    if (p < base || p >= base + OSD_BUFFERSIZE) return;
    uint8_t colour = osd->fmt[p - base];
    *shade = 2 * (colour >> 5);
    *pal = colour & 31;
}

// The default colour as palette pal shows it; a palette without a shade table leaves it as it is.
static int16_t paletteColour(int32_t pal)
{
    if (osdDefaultDrawColour < 0) return -1;
    if (pal < 0 || pal > 255 || !palookup[pal]) return osdDefaultDrawColour;
    return palookup[pal][osdDefaultDrawColour];
}

static void defaultDrawChar(int32_t column, int32_t row, int32_t ch, int32_t, int32_t)
{
    char text[2] = {char(ch), 0};
    renderPrintText(8 * column + 4, 8 * row + 4, osdDefaultDrawColour, -1, text, 0);
}

static void defaultDrawString(int32_t column, int32_t row, const char *text, int32_t length, int32_t shade,
                              int32_t pal)
{
    char buf[1024];
    size_t n = length > 0 ? strnlen(text, length < 1023 ? size_t(length) : 1023) : 0;
    memcpy(buf, text, n);
    buf[n] = 0;
    textPositionColour(text, &shade, &pal);
    renderPrintText(8 * column + 4, 8 * row + 4, paletteColour(pal), -1, buf, 0);
}

static int32_t absDiff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

static void defaultShowCursor(int32_t column, int32_t row, int32_t overtype, int32_t)
{
    if (osdDefaultDrawColour < 0) {
        // The palette changes with the mode, so the colour is found on the first cursor after it.
        int32_t best = -1, bestDistance = 256;
        for (int32_t i = 0; i < 256; i++) {
            int32_t d = absDiff(curPalette[i].r, 188) + absDiff(curPalette[i].g, 220) + absDiff(curPalette[i].b, 252);
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        osdDefaultDrawColour = int16_t(best);
        return;
    }
    renderPrintText(8 * column + 4, 8 * row + 6, osdDefaultDrawColour, -1, overtype ? "#" : "_", 0);
}

// The console's defaults and its text mode draw with these glyphs; it sits below the
// renderer, so they are handed over as this object starts.
[[maybe_unused]] static const bool glyphsInstalled =
    (osdSetBuiltInGlyphs({defaultDrawChar, defaultDrawString, defaultShowCursor}), true);

// --- sliding and drawing --------------------------------------------------------------------------

static void slide(void)
{
    enum { NONE, OPEN, CLOSE } step = NONE;
    const int32_t rows = osd->rows;

    if (osdShownRows == rows) {
        osd->slideDir = 0;
        return;  // fully open: the slide time stays where it was
    }
    if ((osdShownRows < rows && osd->slideDir == 1) || osdShownRows < -1)
        step = OPEN;
    else if ((osd->slideDir == -1 && osdShownRows > -1) || osdShownRows > rows)
        step = CLOSE;

    int32_t t = osdNow();
    if (step != NONE) {
        // Whole rows, about 200 ms for the whole slide whatever the rows.
        int32_t budget = t - osdLastSlideTime;
        int32_t cost = tableDivide32(200, rows);
        if (budget >= 0) {
            do {
                osdShownRows += step == OPEN ? 1 : -1;
                budget -= cost;
            } while ((step == OPEN ? osdShownRows < rows : osdShownRows > 0) && budget >= 0);
        }
    }
    osdLastSlideTime = t;
}

void OSD_Draw(void)
{
    if (!osd) return;

    if (osdShownRows == 0) {
        osd->flags ^= OSD_DRAW;
        OSD_CaptureInput((osd->flags & OSD_DRAW) != 0);
    }
    slide();

    const int32_t S = osdShownRows;
    if (!(osd->flags & OSD_DRAW) || S <= 0) return;

    const OsdCallbacks &cb = osdCallbacks;
    const int32_t cols = osd->cols;

    videoBeginDrawing();
    cb.clearBackground(cols, S + 1);

    int32_t n = osd->lines - osd->scroll;
    if (n > S) n = S;
    for (int32_t i = 0; i < n; i++) {
        int32_t offset = (osd->scroll + i) * cols;
        if (offset + cols > OSD_BUFFERSIZE) break;
        cb.drawString(0, S - 1 - i, osd->text + offset, cols, osd->textShade, osd->textPal);
    }

    // The tick count may be anything (the game sets and zeroes the clock), so the index is
    // taken modulo 2048 as an unsigned number and never falls outside the table.
    const int32_t pulse = sineTable[(uint32_t(timerTickCount) * 16u) & 2047u] >> 11;
    const int32_t shade = osd->promptShade ? osd->promptShade : pulse;
    const int32_t pal = osd->promptPal;
    const bool scrolledBack = osd->scroll > 0;
    const bool caps = osd->flags & OSD_CAPS;
    const bool shift = osd->flags & OSD_SHIFT;

    if (osd->scroll == osd->lines - 1)
        cb.drawChar(0, S, '~', shade, pal);
    else if (scrolledBack)
        cb.drawChar(0, S, '^', shade, pal);
    if (caps) cb.drawChar(scrolledBack ? 1 : 0, S, 'C', shade, pal);
    if (shift) cb.drawChar(caps && scrolledBack ? 2 : 1, S, 'H', shade, pal);
    const int32_t E = shift && caps && scrolledBack ? 1 : 0;
    cb.drawChar(2 + E, S, '>', shade, pal);

    int32_t shown = osd->editLength - osd->editStart;
    if (shown > cols - 4 - E) shown = cols - 4 - E;
    for (int32_t i = 0; i < shown; i++)
        cb.drawChar(3 + E + i, S, uint8_t(osd->editText[osd->editStart + i]), 2 * osd->editShade, osd->editPal);

    const int32_t cursorColumn = 3 + E + osd->editPos - osd->editStart;
    cb.showCursor(cursorColumn, S, (osd->flags & OSD_OVERTYPE) ? 1 : 0, osdLastKeyTime);

    if (osd->versionText) {
        int32_t column = cols - osd->versionLength;
        int32_t row = column <= cursorColumn ? S - 1 : S;
        const char *text = osd->versionText;
        int32_t length = osd->versionLength;
        // A version wider than the console starts at its left edge, never left of the frame.
        if (column < 0) {
            text -= column;
            length += column;
            column = 0;
        }
        if (length > 0) cb.drawString(column, row, text, length, pulse, osd->versionPal);
    }

    videoEndDrawing();
}

void OSD_FillBackground(int32_t, int32_t rows)
{
    if (!frameBuffer) return;
    int32_t lines = 8 * rows + 8;
    if (lines > ydim) lines = ydim;
    memset(frameBuffer, colorBlack, size_t(frameBytesOfRows(frameRowsAddressed(lines))));
}
