#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "palette.h"
#include "render_text.h"
#include "render_view.h"
#include "softsurface.h"
#include "video.h"
#include "videofake.h"

namespace {

constexpr uint8_t kPaper = 0x55;   // what the frame holds before the text

// A frame of its own, without a window, filled with kPaper.
class Text : public testing::Test {
protected:
    void makeFrame(int32_t width, int32_t height)
    {
        startVideoForTests();
        resetVideo();
        bpp = 8;
        xdim = width;
        ydim = height;
        ASSERT_EQ(softsurfaceInit(width, height, width, height), 1);
        memset(softsurfaceGetBuffer(), kPaper, size_t(width) * size_t(height));
    }
    void SetUp() override { makeFrame(40, 16); }
    void TearDown() override { resetVideo(); }

    uint8_t at(int32_t x, int32_t y) const { return softsurfaceGetBuffer()[y * xdim + x]; }

    // Checks the cell at (x, y) against the glyph: set bits in colour, clear bits in
    // background (or kPaper when none is drawn).
    void expectGlyph(const TextFont &font, uint8_t code, int32_t x, int32_t y, uint8_t colour, int32_t background,
                     bool small = false)
    {
        const int32_t width = small ? 4 : 8, s = small ? 1 : 0;
        for (int32_t row = 0; row < 8; row++)
            for (int32_t k = 0; k < width; k++) {
                const bool    set = font.glyph[code][row] & (1 << (7 - s - k));
                const uint8_t want = set ? colour : background >= 0 ? uint8_t(background) : kPaper;
                ASSERT_EQ(at(x - s + k, y + row), want) << "'" << char(code) << "' row " << row << " column " << k;
            }
    }
    int32_t untouched(int32_t x1, int32_t x2) const   // pixels still kPaper in columns x1..x2
    {
        int32_t n = 0;
        for (int32_t y = 0; y < ydim; y++)
            for (int32_t x = x1; x <= x2; x++) n += at(x, y) == kPaper;
        return n;
    }
};

}  // namespace

TEST(Font, PrintableCharactersHaveShapesAndTheRestAreMarked)
{
    for (const TextFont *font : {&textFont8x8, &textFont4x6}) {
        for (int32_t c = 33; c < 127; c++) {
            int32_t bits = 0;
            for (uint8_t row : font->glyph[c]) bits |= row;
            EXPECT_NE(bits, 0) << "code " << c;
        }
        for (uint8_t row : font->glyph[uint8_t(' ')]) EXPECT_EQ(row, 0);
        for (uint8_t row : font->glyph[0]) EXPECT_EQ(row, 0);
        EXPECT_EQ(memcmp(font->glyph[1], font->glyph[200], 8), 0);   // the unknown-code box
        EXPECT_NE(memcmp(font->glyph[uint8_t('A')], font->glyph[uint8_t('B')], 8), 0);
    }
    for (int32_t c = 0; c < 256; c++) {   // the 4x6 cell: bits 6..3 only, row 0 and row 7 empty
        EXPECT_EQ(textFont4x6.glyph[c][0], 0) << c;
        EXPECT_EQ(textFont4x6.glyph[c][7], 0) << c;
        for (uint8_t row : textFont4x6.glyph[c]) EXPECT_EQ(row & 0x87, 0) << c;
        for (uint8_t row : textFont8x8.glyph[c]) EXPECT_EQ(row & 0x01, 0) << c;   // the gap column
    }
}

TEST_F(Text, GlyphPixelsInColourOverOrWithBackground)
{
    renderPrintText(3, 2, 15, -1, "Ag", 0);
    expectGlyph(textFont8x8, 'A', 3, 2, 15, -1);
    expectGlyph(textFont8x8, 'g', 11, 2, 15, -1);
    EXPECT_EQ(untouched(0, 2), 16 * 3);
    EXPECT_EQ(untouched(19, 39), 16 * 21);

    renderPrintText(20, 8, 7, 200, "#", 0);
    expectGlyph(textFont8x8, '#', 20, 8, 7, 200);

    renderPrintText(29, 1, 9, 3, "Q", 1);   // the small cell starts one column left of x
    expectGlyph(textFont4x6, 'Q', 29, 1, 9, 3, true);
    EXPECT_EQ(at(27, 4), kPaper);
    EXPECT_EQ(at(32, 4), kPaper);

    renderPrintText(12, 8, 9, 0, "Z", 0);   // a background of 0 is a colour like any other
    expectGlyph(textFont8x8, 'Z', 12, 8, 9, 0);
}

TEST_F(Text, CaretCodesSwitchTheColourUnlessItIsZero)
{
    renderPrintText(0, 0, 15, -1, "A^4B^123C", 0);   // the codes take no room
    expectGlyph(textFont8x8, 'A', 0, 0, 15, -1);
    expectGlyph(textFont8x8, 'B', 8, 0, 4, -1);
    expectGlyph(textFont8x8, 'C', 16, 0, 123, -1);

    makeFrame(40, 16);
    renderPrintText(0, 0, 0, -1, "^123A^7", 0);   // colour 0 keeps its colour; the code is still swallowed
    expectGlyph(textFont8x8, 'A', 0, 0, 0, -1);
    EXPECT_EQ(untouched(8, 39), 16 * 32);

    makeFrame(40, 16);
    renderPrintText(0, 0, 15, -1, "^x^", 0);   // not followed by a digit: an ordinary character
    expectGlyph(textFont8x8, '^', 0, 0, 15, -1);
    expectGlyph(textFont8x8, 'x', 8, 0, 15, -1);
    expectGlyph(textFont8x8, '^', 16, 0, 15, -1);

    makeFrame(40, 16);
    renderPrintText(0, 0, 15, -1, "^2345", 0);   // three digits at most: "5" is drawn in 234
    expectGlyph(textFont8x8, '5', 0, 0, 234, -1);
}

TEST_F(Text, DrawingStopsAtTheRightEdge)
{
    renderPrintText(0, 0, 15, 1, "ABCDEFG", 0);   // 40 columns: five cells fit exactly
    expectGlyph(textFont8x8, 'E', 32, 0, 15, 1);
    renderPrintText(1, 8, 15, 1, "ABCDEFG", 0);   // from x = 1 the fifth would reach column 40
    expectGlyph(textFont8x8, 'D', 25, 8, 15, 1);
    for (int32_t x = 33; x < 40; x++) EXPECT_EQ(at(x, 12), kPaper) << x;

    makeFrame(640, 8);   // the 80th cell at x = 632 fits; one at x = 633 does not
    const std::string line(81, '#');
    renderPrintText(0, 0, 15, 1, line.c_str(), 0);
    EXPECT_EQ(at(639, 3), textFont8x8.glyph[uint8_t('#')][3] & 0x01 ? 15 : 1);
    renderPrintText(633, 0, 9, 9, "#", 0);
    EXPECT_NE(at(634, 0), 9);
    EXPECT_EQ(untouched(0, 639), 0);
}

TEST_F(Text, CellsCrossingTheFrameEdgesAreCut)
{
    renderPrintText(-3, -4, 15, 2, "W", 0);
    renderPrintText(10, 12, 15, 2, "W", 0);
    renderPrintText(0, 8, 15, 2, "W", 1);   // the small cell's blank first column falls left of the frame
    for (int32_t row = 0; row < 8; row++)
        for (int32_t k = 1; k < 4; k++)
            EXPECT_EQ(at(k - 1, 8 + row), textFont4x6.glyph[uint8_t('W')][row] & (0x40 >> k) ? 15 : 2) << row << "," << k;
    for (int32_t row = 0; row < 4; row++)
        for (int32_t k = 3; k < 8; k++) {
            const bool set = textFont8x8.glyph[uint8_t('W')][row + 4] & (1 << (7 - k));
            EXPECT_EQ(at(k - 3, row) == 15, set) << row << "," << k;
        }
    EXPECT_EQ(at(10, 15), textFont8x8.glyph[uint8_t('W')][3] & 0x80 ? 15 : 2);
}

TEST_F(Text, ColouredTextUsesTheTextColourTable)
{
    for (int32_t i = 0; i < 256; i++) color2dIndex[i] = uint8_t(255 - i);
    EXPECT_EQ(renderPrintColoredText(0, 0, 15, -1, "A^2,4B^OC", 0), 24);
    expectGlyph(textFont8x8, 'A', 0, 0, 15, -1);
    expectGlyph(textFont8x8, 'B', 8, 0, 253, 251);
    expectGlyph(textFont8x8, 'C', 16, 0, 15, -1);

    makeFrame(40, 16);
    EXPECT_EQ(renderPrintColoredText(0, 0, 15, -1, "^2,4A^OB", 0x4), 16);   // codes swallowed, nothing changes
    expectGlyph(textFont8x8, 'A', 0, 0, 15, -1);
    expectGlyph(textFont8x8, 'B', 8, 0, 15, -1);

    makeFrame(40, 16);   // a line feed returns to the starting x, 8 rows down
    EXPECT_EQ(renderPrintColoredText(4, 0, 15, 1, "AB\nC", 0), 12);
    expectGlyph(textFont8x8, 'C', 4, 8, 15, 1);

    makeFrame(40, 16);   // the pen stops at the right edge and reports where it is
    EXPECT_EQ(renderPrintColoredText(30, 0, 15, 1, "ABCD", 0), 46);
    EXPECT_EQ(renderPrintColoredText(0, 16, 15, 1, "A", 0), 0);   // wholly below the frame
    EXPECT_EQ(renderPrintColoredText(0, 8, 15, 1, "A\nB", 0), 0);   // so is its second line
    for (int32_t i = 0; i < 256; i++) color2dIndex[i] = 0;
}

TEST_F(Text, ColouredTextShadowAndTranslucentBackground)
{
    std::vector<uint8_t> blend(65536);
    for (int32_t i = 0; i < 65536; i++) blend[size_t(i)] = uint8_t((i >> 8) ^ (i & 0xFF));
    blendtable[0] = blend.data();
    renderPrintColoredText(0, 0, 15, -5, "H", 0);
    renderPrintColoredText(8, 0, 15, -2, "H", 0);   // -2 is the first translucent background
    blendtable[0] = nullptr;
    expectGlyph(textFont8x8, 'H', 0, 0, 15, kPaper ^ 5);   // clear pixels: blend of the frame with 5
    expectGlyph(textFont8x8, 'H', 8, 0, 15, kPaper ^ 2);

    makeFrame(40, 16);
    renderPrintColoredText(0, 0, 15, -1, "I", 0x2);
    for (int32_t row = 0; row < 8; row++)
        for (int32_t k = 0; k < 8; k++) {
            const bool    own = textFont8x8.glyph[uint8_t('I')][row] & (0x80 >> k);
            const bool    shadow = row > 0 && k > 0 && (textFont8x8.glyph[uint8_t('I')][row - 1] & (0x80 >> (k - 1)));
            const uint8_t want = own ? 15 : shadow ? 0 : kPaper;
            ASSERT_EQ(at(k, row), want) << row << "," << k;
        }

    // The shadow keeps colour 0 through the text's colour codes.
    makeFrame(40, 16);
    for (int32_t i = 0; i < 256; i++) color2dIndex[i] = uint8_t(255 - i);
    renderPrintColoredText(0, 0, 15, -1, "^2I", 0x2);
    for (int32_t i = 0; i < 256; i++) color2dIndex[i] = 0;
    for (int32_t row = 0; row < 8; row++)
        for (int32_t k = 0; k < 8; k++) {
            const bool    own = textFont8x8.glyph[uint8_t('I')][row] & (0x80 >> k);
            const bool    shadow = row > 0 && k > 0 && (textFont8x8.glyph[uint8_t('I')][row - 1] & (0x80 >> (k - 1)));
            const uint8_t want = own ? 253 : shadow ? 0 : kPaper;
            ASSERT_EQ(at(k, row), want) << row << "," << k;
        }
}

TEST_F(Text, ClearsFillTheFrameOrTheViewWindow)
{
    videoModeKind = 200;
    renderClearScreenInGameMode(0x44);   // in the game's mode it clears
    for (int32_t i = 0; i < 40 * 16; i++) ASSERT_EQ(softsurfaceGetBuffer()[i], 0x44);
    renderClearScreen(0x1C3);   // the low byte
    EXPECT_EQ(untouched(0, 39), 0);
    for (int32_t i = 0; i < 40 * 16; i++) ASSERT_EQ(softsurfaceGetBuffer()[i], 0xC3);

    viewWindowX1 = 2, viewWindowY1 = 3, viewWindowX2 = 5, viewWindowY2 = 4;
    renderClearViewWindow(7);
    EXPECT_EQ(at(2, 3), 7);
    EXPECT_EQ(at(5, 4), 7);
    EXPECT_EQ(at(6, 4), 0xC3);
    EXPECT_EQ(at(5, 5), 0xC3);

    videoModeKind = 640 * 65536 + 480;   // outside the 3D mode only -1 clears (to 0)
    renderClearViewWindow(31);
    renderClearScreenInGameMode(31);
    EXPECT_EQ(at(2, 3), 7);
    EXPECT_EQ(at(0, 0), 0xC3);
    renderClearViewWindow(-1);
    EXPECT_EQ(at(2, 3), 0);
    EXPECT_EQ(at(5, 4), 0);
    EXPECT_EQ(at(1, 3), 0xC3);
}
