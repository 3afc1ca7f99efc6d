// render_text.cpp: the built-in-font text printers and the screen clears. Every routine takes
// the draw lock itself (it nests), and none writes outside the frame: cells that reach past
// an edge are cut there.
#include "render_text.h"

#include <cstring>

#include "framerows.h"
#include "gamehooks.h"
#include "palette.h"
#include "render_view.h"
#include "video.h"

static bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Reads one to three digits after p; p is left on the last one.
static int32_t readNumber(const uint8_t *&p)
{
    // The loop checks the character after p and then steps onto it, so p ends on the last digit
    // read and the caller's p++ moves past it. For "^123x" the value is 123 and the next character
    // is 'x'. A fourth digit is not read: "^1234" gives 123 and then prints '4'.
    int32_t value = 0;
    for (int32_t n = 0; n < 3 && isDigit(p[1]); n++, p++) value = value * 10 + (p[1] - '0');
    return value;
}

void renderPrintText(int32_t x, int32_t y, int16_t colour, int16_t background, const char *text, uint8_t small)
{
    if (!text) return;
    const TextFont &font = small ? textFont4x6 : textFont8x8;
    // s shifts the cell one column left for the small font and also shifts the bit tested. With s
    // = 1, k = 0..3 tests bits 6..3, which is the 4x6 cell.
    const int32_t   width = small ? 4 : 8, s = small ? 1 : 0;

    // Every path after this call ends the drawing it began, including the early return when there
    // is no frame, so the lock's nesting stays balanced.
    videoBeginDrawing();
    if (!frameBuffer) {
        videoEndDrawing();
        return;
    }
    const int32_t rows = frameRowsAddressed(ydim);
    for (const uint8_t *p = reinterpret_cast<const uint8_t *>(text); *p; p++) {
        // A "^" with no digit after it is drawn as a glyph. A code is always read and skipped,
        // even when colour 0 keeps it from taking effect.
        if (*p == '^' && isDigit(p[1])) {
            const int32_t value = readNumber(p);
            if (colour != 0) colour = int16_t(value);
            continue;
        }
        // Only whole cells are drawn at the right edge. With xdim 320 and the 8x8 font, x = 312
        // still draws, while x = 313 (313 + 8 > 320) stops the text. Cells cut by the left edge
        // lose only their pixels left of 0.
        if (x - s + width > xdim) break;
        const uint8_t *glyph = font.glyph[*p];
        // All 8 glyph rows are visited for both fonts, so a background fills the 4x6 font's rows 0
        // and 7 too. Rows outside 0..rows - 1 are skipped one by one.
        for (int32_t row = 0; row < 8; row++) {
            const int32_t fy = y + row;
            if (fy < 0 || fy >= rows) continue;
            uint8_t *line = frameBuffer + frameRowOffsets[fy];
            for (int32_t k = 0; k < width; k++) {
                const int32_t fx = x - s + k;
                if (fx < 0) continue;
                if (glyph[row] & (1 << (7 - s - k)))
                    line[fx] = uint8_t(colour);
                else if (background >= 0)
                    line[fx] = uint8_t(background);
            }
        }
        // The pen moves on even when every row of the cell was off the frame.
        x += width;
    }
    videoEndDrawing();
}

// Glyph rows of a line at y: all 8, fewer at the frame's bottom, 0 or less below it.
static int32_t rowsOnFrame(int32_t y) { return (y >= 0 && y + 7 >= ydim) ? ydim - y : 8; }

int32_t renderPrintColoredText(int32_t x, int32_t y, int16_t colour, int16_t background, const char *text,
                               int32_t flags)
{
    if (!text) return 0;
    // When y is below 0, every row is allowed here and rows above the frame are skipped later. For
    // ydim 200, y = 196 draws 4 rows and y = 200 returns 0 at once.
    int32_t rows = rowsOnFrame(y);
    if (rows <= 0) return 0;
    // The shadow is drawn first, one pixel right and down, in colour 0 with no background. Its
    // flags drop 0x2, so it casts no shadow of its own, and add 0x4, so colour codes leave it
    // black. The text drawn afterwards covers it.
    if (flags & 0x2) renderPrintColoredText(x + 1, y + 1, 0, -1, text, (flags & ~0x6) | 0x4);

    const bool      small = flags & 0x1;
    const TextFont &font = small ? textFont4x6 : textFont8x8;
    const int32_t   width = small ? 4 : 8, s = small ? 1 : 0;
    const int32_t   startX = x;
    const bool      translucent = background < -1;
    // Both the blend table and the frame are read before the loop. With no table, translucent
    // background pixels are left unchanged.
    const uint8_t  *blend = blendtable[0];
    int16_t         fg = colour, bg = background;

    videoBeginDrawing();
    if (!frameBuffer) {
        videoEndDrawing();
        return 0;
    }
    const int32_t frameRows = frameRowsAddressed(ydim);
    for (const uint8_t *p = reinterpret_cast<const uint8_t *>(text); *p; p++) {
        if (*p == '^') {
            if (p[1] == 'O') {
                // "^O" goes back to the colour and background passed in. The p++ steps over the
                // 'O'.
                if (!(flags & 0x4)) fg = colour, bg = background;
                p++;
            } else if (isDigit(p[1])) {
                // Numbers past the 256 colours of the table are read and change nothing.
                const int32_t n = readNumber(p);
                if (!(flags & 0x4) && n < 256) fg = color2dIndex[n];
                // For "^12,34", p sits on '2' after the first number and steps onto ',' here, so
                // readNumber reads 34.
                if (p[1] == ',' && isDigit(p[2])) {
                    p++;
                    const int32_t m = readNumber(p);
                    if (!(flags & 0x4) && m < 256) bg = color2dIndex[m];
                }
            }
            continue;
        }
        // A line feed returns the pen to startX, eight rows down. The first line that falls wholly
        // below the frame returns 0, even when earlier lines were drawn.
        if (*p == '\n') {
            x = startX;
            y += 8;
            rows = rowsOnFrame(y);
            if (rows <= 0) {
                videoEndDrawing();
                return 0;
            }
            continue;
        }
        // A cell whose pen x is below 0 is skipped whole. Its advance still counts.
        if (x >= 0) {
            const uint8_t *glyph = font.glyph[*p];
            for (int32_t row = 0; row < rows && row < 8; row++) {
                const int32_t fy = y + row;
                if (fy < 0 || fy >= frameRows) continue;
                uint8_t *line = frameBuffer + frameRowOffsets[fy];
                for (int32_t k = 0; k < width; k++) {
                    const int32_t fx = x - s + k;
                    if (fx < 0) continue;
                    // Unlike renderPrintText, a cell cut by the right edge is drawn up to the
                    // edge.
                    if (fx >= xdim) break;
                    if (glyph[row] & (1 << (7 - s - k))) {
                        line[fx] = uint8_t(fg);
                    } else if (translucent) {
                        // The negation keeps the background non-negative from here on, so a
                        // background of -5 blends index 5. A later "^n,m" code can replace it with
                        // a table colour, which then also blends.
                        if (bg < 0) bg = int16_t(-bg);
                        if (blend) line[fx] = blend[line[fx] * 256 + uint8_t(bg)];
                    } else if (bg >= 0) {
                        line[fx] = uint8_t(bg);
                    }
                }
            }
        }
        x += width;
        // The text stops once the pen reaches the right edge, line feeds included, so the returned
        // x can be xdim or more.
        if (x >= xdim) break;
    }
    videoEndDrawing();
    return x;
}

void renderClearScreen(int32_t colour)
{
    videoBeginDrawing();
    // The clear covers every addressed row and is done under the lock. The clock is polled after
    // the lock is released.
    if (frameBuffer) memset(frameBuffer, uint8_t(colour), size_t(frameBytesOfRows(frameRowsAddressed(ydim))));
    videoEndDrawing();
    PollGameClock();
}

void renderClearScreenInGameMode(int32_t colour)
{
    if (videoModeKind == 200) renderClearScreen(colour);
}

void renderClearViewWindow(int32_t colour)
{
    // In mode 200 a colour of -1 also means 0. The window is cut to the frame: x1 and y1 at 0, x2
    // at xdim - 1 and y2 at the last addressed row. A window with x1 > x2 clears nothing.
    if (videoModeKind != 200 && colour != -1) return;
    if (colour == -1) colour = 0;
    const int32_t x1 = viewWindowX1 > 0 ? viewWindowX1 : 0, x2 = viewWindowX2 < xdim ? viewWindowX2 : xdim - 1;
    const int32_t y1 = viewWindowY1 > 0 ? viewWindowY1 : 0;
    videoBeginDrawing();
    const int32_t rows = frameRowsAddressed(ydim), y2 = viewWindowY2 < rows ? viewWindowY2 : rows - 1;
    if (frameBuffer && x1 <= x2)
        for (int32_t row = y1; row <= y2; row++)
            memset(frameBuffer + frameRowOffsets[row] + x1, uint8_t(colour), size_t(x2 - x1 + 1));
    videoEndDrawing();
    PollGameClock();
}
