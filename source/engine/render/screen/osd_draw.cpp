// osd_draw.cpp: the console on screen: the callbacks it draws through (the built-in 8x8
// font unless the game gives its own), the slide open and closed, the text rows, the prompt,
// the edit line with its cursor and the version text, and the keyboard capture of showing it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "divide.h"
#include "input.h"
#include "log.h"
#include "osd.h"
#include "osd_local.h"
#include "engine.h"
#include "palette.h"
#include "palette_output.h"
#include "render_text.h"
#include "timer.h"
#include "video.h"

uint32_t (*osdGetMilliseconds)(void) = timerGetMilliseconds;

int32_t    osdLastSlideTime;
int32_t    osdLastKeyTime;
OsdSymbol *osdLastCompletion;

static int32_t now(void) { return int32_t(osdGetMilliseconds()); }

// --- the default callbacks ------------------------------------------------------------------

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

static int32_t defaultColumns(int32_t width) { return width / 8 - 1; }
static int32_t defaultRows(int32_t height) { return height / 8; }
static void    defaultClearBackground(int32_t, int32_t) {}
static int32_t defaultGetTime(void) { return 0; }
static void    defaultOnShow(int32_t) {}

static const OsdCallbacks defaultCallbacks = {defaultDrawChar, defaultDrawString, defaultShowCursor,
                                              defaultColumns,  defaultRows,       defaultClearBackground,
                                              defaultGetTime,  defaultOnShow};

OsdCallbacks osdCallbacks = defaultCallbacks;

void OSD_VisitCallbacks(ServiceEntryVisitor visit, void *user)
{
    VisitServiceEntries(osdCallbacks, "osdCallbacks", visit, user);
}

// The five drawing callbacks that the text mode exchanges with the active ones.
struct OsdDrawingSet {
    OsdDrawCharFunc   drawChar;
    OsdDrawStringFunc drawString;
    OsdShowCursorFunc showCursor;
    OsdColumnsFunc    getColumnWidth;
    OsdRowsFunc       getRowHeight;
};
static const OsdDrawingSet defaultDrawing = {defaultDrawChar, defaultDrawString, defaultShowCursor, defaultColumns,
                                             defaultRows};
static OsdDrawingSet alternateDrawing = defaultDrawing;

void osdResetDrawing(void)
{
    osdCallbacks = defaultCallbacks;
    alternateDrawing = defaultDrawing;
    osdLastSlideTime = 0;
    osdLastKeyTime = 0;
    osdLastCompletion = nullptr;
}

void OSD_SetFunctions(OsdDrawCharFunc drawChar, OsdDrawStringFunc drawString, OsdShowCursorFunc showCursor,
                      OsdColumnsFunc columns, OsdRowsFunc rows, OsdClearBackgroundFunc clearBackground,
                      OsdGetTimeFunc getTime, OsdOnShowFunc onShow)
{
    if (!osd) OSD_Init();
    osdCallbacks.drawChar = drawChar ? drawChar : defaultDrawChar;
    osdCallbacks.drawString = drawString ? drawString : defaultDrawString;
    osdCallbacks.showCursor = showCursor ? showCursor : defaultShowCursor;
    osdCallbacks.getColumnWidth = columns ? columns : defaultColumns;
    osdCallbacks.getRowHeight = rows ? rows : defaultRows;
    osdCallbacks.clearBackground = clearBackground ? clearBackground : defaultClearBackground;
    osdCallbacks.getTime = getTime ? getTime : defaultGetTime;
    osdCallbacks.onShow = onShow ? onShow : defaultOnShow;
}

void OSD_SetTextMode(int32_t mode)
{
    if (!osd) return;
    osd->textMode = mode != 0;

    bool builtIn = osdCallbacks.drawChar == defaultDrawChar;
    if ((mode && !builtIn) || (!mode && builtIn)) {
        OsdDrawingSet active = {osdCallbacks.drawChar, osdCallbacks.drawString, osdCallbacks.showCursor,
                                osdCallbacks.getColumnWidth, osdCallbacks.getRowHeight};
        osdCallbacks.drawChar = alternateDrawing.drawChar;
        osdCallbacks.drawString = alternateDrawing.drawString;
        osdCallbacks.showCursor = alternateDrawing.showCursor;
        osdCallbacks.getColumnWidth = alternateDrawing.getColumnWidth;
        osdCallbacks.getRowHeight = alternateDrawing.getRowHeight;
        alternateDrawing = active;
    }
    if (videoModeKind == 200) OSD_ResizeDisplay(xdim, ydim);
}

void OSD_SetVersion(const char *text, int32_t shade, int32_t pal)
{
    if (!osd) OSD_Init();
    free(osd->versionText);
    osd->versionText = text ? xstrdup(text) : nullptr;
    osd->versionLength = text ? uint8_t(strlen(text)) : 0;
    osd->versionShade = uint8_t(shade);
    osd->versionPal = uint8_t(pal);
}

// --- showing and the keyboard ------------------------------------------------------------------

void OSD_CaptureInput(int32_t capture)
{
    if (!osd) return;
    osd->flags &= ~(OSD_CAPTURE | OSD_SHIFT | OSD_CTRL);
    if (capture) osd->flags |= OSD_CAPTURE;
    mouseGrabInput(capture ? 0 : mouseGrabWanted);
    osdCallbacks.onShow(capture);
    keyFlushChars();
}

void OSD_ShowDisplay(int32_t show)
{
    if (!osd) return;
    if (show)
        osd->flags |= OSD_DRAW;
    else
        osd->flags &= ~OSD_DRAW;
    OSD_CaptureInput(show);
}

void osdToggleSlide(void)
{
    if (osdShownRows == -1) {
        osd->slideDir = 1;
        osdShownRows = 0;
        OSD_CaptureInput(1);
    } else if (osdShownRows == osd->rows) {
        osd->slideDir = -1;
        osdShownRows = osd->rows - 1;
        OSD_CaptureInput(0);
    } else {
        // A slide in progress turns round from the row it has reached; the keyboard goes
        // with the direction, as when it started.
        osd->slideDir = osd->slideDir > 0 ? -1 : 1;
        osdShownRows += osd->slideDir;
        OSD_CaptureInput(osd->slideDir == 1);
    }
    osdLastSlideTime = now();
}

void osdCloseSlide(void)
{
    osd->slideDir = -1;
    if (osdShownRows > -1) osdShownRows--;
    OSD_CaptureInput(0);
    osdLastSlideTime = now();
}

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

    int32_t t = now();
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
    if (!frameBuffer || bytesPerLine <= 0) return;
    int32_t lines = 8 * rows + 8;
    if (lines > ydim) lines = ydim;
    if (lines <= 0) return;
    memset(frameBuffer, colorBlack, size_t(lines) * size_t(bytesPerLine));
}
