#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "divide.h"
#include "softsurface.h"

namespace {

// A destination with padded rows and guard rows below, all filled with a marker, so that
// any write past a row's pixels or past the last row shows.
struct Destination {
    int32_t              width, height, bytesPerPixel, pitch;
    std::vector<uint8_t> bytes;
    static constexpr uint8_t kMarker = 0xAB;
    static constexpr int32_t kGuardRows = 3;

    Destination(int32_t w, int32_t h, int32_t bpp, int32_t padding)
        : width(w), height(h), bytesPerPixel(bpp), pitch(w * bpp + padding),
          bytes(size_t(pitch) * size_t(h + kGuardRows), kMarker)
    {
    }
    uint32_t pixel(int32_t x, int32_t y) const
    {
        const uint8_t *p = &bytes[size_t(y) * pitch + size_t(x) * bytesPerPixel];
        uint32_t       v = 0;
        for (int32_t i = 0; i < bytesPerPixel; i++) v |= uint32_t(p[i]) << (8 * i);
        return v;
    }
    // Bytes outside the width x height pixels that are not the marker any more.
    int32_t strayWrites() const
    {
        int32_t n = 0;
        for (size_t i = 0; i < bytes.size(); i++) {
            const int64_t y = int64_t(i) / pitch, xByte = int64_t(i) % pitch;
            const bool    inside = y < height && xByte < int64_t(width) * bytesPerPixel;
            if (!inside && bytes[i] != kMarker) n++;
        }
        return n;
    }
    void blit(int32_t bitsPerPixel) { softsurfaceBlit(bytes.data(), bitsPerPixel, pitch, width, height); }
};

// Palette entry i = (i, 255 - i, i ^ 0x5A): every index gives a different colour.
std::vector<uint8_t> testPalette()
{
    std::vector<uint8_t> pal(1024);
    for (int32_t i = 0; i < 256; i++) {
        pal[size_t(i) * 4 + 0] = uint8_t(i);
        pal[size_t(i) * 4 + 1] = uint8_t(255 - i);
        pal[size_t(i) * 4 + 2] = uint8_t(i ^ 0x5A);
        pal[size_t(i) * 4 + 3] = 0xEE;   // ignored
    }
    return pal;
}

uint8_t framePattern(int32_t x, int32_t y) { return uint8_t(x + 37 * y); }

void fillFrame(int32_t width, int32_t height)
{
    uint8_t *frame = softsurfaceGetBuffer();
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) frame[y * width + x] = framePattern(x, y);
}

class Softsurface : public testing::Test {
protected:
    void SetUp() override { tableDivideInit(); }
    void TearDown() override { softsurfaceDestroy(); }
};

}  // namespace

TEST_F(Softsurface, WidescreenFrameIsTripledInto1280x720With32BitPixels)
{
    ASSERT_EQ(softsurfaceInit(426, 240, 1280, 720), 1);
    EXPECT_EQ(softsurfaceGetFrameSize().width, 426);
    EXPECT_EQ(softsurfaceGetDestSize().height, 720);
    const std::vector<uint8_t> pal = testPalette();
    softsurfaceSetPalette(pal.data(), 0xFF0000, 0xFF00, 0xFF);
    fillFrame(426, 240);

    Destination d(1280, 720, 4, 52);   // pitch 5172: not width x 4
    d.blit(32);

    // x step 21811 (426 * 65536 / 1280): destination column c shows source column c * 21811 >> 16.
    for (int32_t y = 0; y < 720; y += 7)
        for (int32_t c = 0; c < 1280; c++)
            ASSERT_EQ(d.pixel(c, y), surfaceLut[framePattern((c * 21811) >> 16, y / 3)]) << c << "," << y;
    EXPECT_EQ(surfaceLut[framePattern(425, 0)], d.pixel(1279, 0));   // the last column is the last source column
    EXPECT_NE(surfaceLut[framePattern(424, 0)], d.pixel(1279, 0));
    for (int32_t y = 0; y < 720; y += 3) {   // every source row three times
        ASSERT_EQ(memcmp(&d.bytes[size_t(y) * d.pitch], &d.bytes[size_t(y + 1) * d.pitch], 1280 * 4), 0) << y;
        ASSERT_EQ(memcmp(&d.bytes[size_t(y) * d.pitch], &d.bytes[size_t(y + 2) * d.pitch], 1280 * 4), 0) << y;
    }
    EXPECT_EQ(d.strayWrites(), 0);
}

TEST_F(Softsurface, DoubledFrameInto16BitPixelsWithOddPitch)
{
    ASSERT_EQ(softsurfaceInit(320, 200, 640, 400), 1);
    const std::vector<uint8_t> pal = testPalette();
    softsurfaceSetPalette(pal.data(), 0xF800, 0x07E0, 0x001F);
    fillFrame(320, 200);

    Destination d(640, 400, 2, 6);
    d.blit(16);
    for (int32_t y = 0; y < 400; y++)
        for (int32_t c = 0; c < 640; c++)   // column table 0, 0, 1, 1, ..., 319, 319
            ASSERT_EQ(d.pixel(c, y), surfaceLut[framePattern(c / 2, y / 2)] & 0xFFFF) << c << "," << y;
    EXPECT_EQ(d.strayWrites(), 0);

    Destination d15(640, 400, 2, 2);   // 15 bits per pixel uses the same 2-byte conversion
    d15.blit(15);
    EXPECT_EQ(d15.pixel(639, 399), surfaceLut[framePattern(319, 199)] & 0xFFFF);
    EXPECT_EQ(d15.strayWrites(), 0);
}

TEST_F(Softsurface, EqualSizesCopyOneToOneAnd24BitPixelsTakeThreeBytes)
{
    ASSERT_EQ(softsurfaceInit(64, 40, 64, 40), 1);
    const std::vector<uint8_t> pal = testPalette();
    softsurfaceSetPalette(pal.data(), 0xFF, 0xFF00, 0xFF0000);
    fillFrame(64, 40);

    Destination d(64, 40, 3, 5);
    d.blit(24);
    for (int32_t y = 0; y < 40; y++)
        for (int32_t x = 0; x < 64; x++) ASSERT_EQ(d.pixel(x, y), surfaceLut[framePattern(x, y)]) << x << "," << y;
    EXPECT_EQ(d.strayWrites(), 0);
}

// Frames as wide as the destination take the direct row conversion; taller destinations
// still repeat rows. Odd widths leave a tail after any unrolled part.
TEST_F(Softsurface, UnscaledFramesConvertEveryPixelAtEveryDepth)
{
    struct Case {
        int32_t frameH, destH, bpp, bytesPerPixel;
    };
    const Case cases[] = {{40, 40, 32, 4}, {40, 40, 16, 2}, {40, 80, 32, 4}, {40, 120, 16, 2}, {40, 80, 24, 3}};
    const std::vector<uint8_t> pal = testPalette();
    for (const Case &c : cases) {
        ASSERT_EQ(softsurfaceInit(67, c.frameH, 67, c.destH), 1);
        softsurfaceSetPalette(pal.data(), 0xF800, 0x07E0, 0x001F);
        fillFrame(67, c.frameH);
        Destination d(67, c.destH, c.bytesPerPixel, 8);
        d.blit(c.bpp);
        uint32_t const mask = c.bytesPerPixel == 4 ? 0xFFFFFFFFu : (1u << (8 * c.bytesPerPixel)) - 1;
        int32_t const repeat = c.destH / c.frameH;
        for (int32_t y = 0; y < c.destH; y++)
            for (int32_t x = 0; x < 67; x++)
                ASSERT_EQ(d.pixel(x, y), surfaceLut[framePattern(x, y / repeat)] & mask)
                    << c.bpp << " bpp to " << c.destH << " rows, at " << x << "," << y;
        EXPECT_EQ(d.strayWrites(), 0);
    }
}

TEST_F(Softsurface, PaletteFollowsTheColourMasks)
{
    ASSERT_EQ(softsurfaceInit(8, 8, 8, 8), 1);
    std::vector<uint8_t> pal(1024, 0);
    const uint8_t        colours[][3] = {{255, 255, 255}, {8, 4, 8}, {0x12, 0x34, 0x56}, {255, 0, 0}};
    for (int32_t i = 0; i < 4; i++) memcpy(&pal[size_t(i) * 4], colours[i], 3);

    softsurfaceSetPalette(pal.data(), 0xF800, 0x07E0, 0x001F);   // 5-6-5
    EXPECT_EQ(surfaceLut[0], 0xFFFFu);
    EXPECT_EQ(surfaceLut[1], (1u << 11) | (1u << 5) | 1u);
    EXPECT_EQ(surfaceLut[2], (0x12u >> 3 << 11) | (0x34u >> 2 << 5) | (0x56u >> 3));
    EXPECT_EQ(surfaceLut[3], 0xF800u);

    softsurfaceSetPalette(pal.data(), 0xFF0000, 0xFF00, 0xFF);   // plain 8-8-8
    EXPECT_EQ(surfaceLut[2], 0x123456u);
    softsurfaceSetPalette(pal.data(), 0x7C00, 0x03E0, 0x001F);   // 5-5-5
    EXPECT_EQ(surfaceLut[0], 0x7FFFu);
}

// The window surface may not be the size the surface was made for (a resize, a full-screen
// switch the display refused): the conversion follows the size it is given.
TEST_F(Softsurface, DestinationOfAnotherSizeIsNeverWrittenOutside)
{
    const std::vector<uint8_t> pal = testPalette();
    struct Case {
        int32_t width, height, bytesPerPixel;
    };
    const Case cases[] = {{1000, 700, 4}, {300, 150, 4}, {640, 401, 2}, {17, 3, 3}, {1, 1, 4}};
    for (const Case &c : cases) {
        ASSERT_EQ(softsurfaceInit(320, 200, 640, 400), 1);
        softsurfaceSetPalette(pal.data(), 0xFF0000, 0xFF00, 0xFF);
        fillFrame(320, 200);

        Destination d(c.width, c.height, c.bytesPerPixel, 12);
        d.blit(c.bytesPerPixel * 8);
        EXPECT_EQ(d.strayWrites(), 0) << c.width << "x" << c.height;
        EXPECT_EQ(softsurfaceGetDestSize().width, c.width);
        EXPECT_EQ(softsurfaceGetDestSize().height, c.height);
        // The frame survives the new mapping, and the last column of the last row the scale
        // reaches shows a pixel of the right source column.
        EXPECT_EQ(softsurfaceGetBuffer()[199 * 320 + 319], framePattern(319, 199));
        const int32_t rows = int32_t((int64_t((c.height << 16) / 200) * 200) >> 16);
        if (rows == 0) continue;
        const uint32_t mask = c.bytesPerPixel == 4 ? 0xFFFFFFFFu : c.bytesPerPixel == 3 ? 0xFFFFFFu : 0xFFFFu;
        const int32_t  sourceColumn = int32_t((int64_t(c.width - 1) * ((320 << 16) / c.width)) >> 16);
        bool           found = false;
        for (int32_t y = 0; y < 200; y++)
            found |= d.pixel(c.width - 1, rows - 1) == (surfaceLut[framePattern(sourceColumn, y)] & mask);
        EXPECT_TRUE(found) << c.width << "x" << c.height;
    }
}

TEST_F(Softsurface, RefusedDestinationsAreLeftUntouched)
{
    ASSERT_EQ(softsurfaceInit(32, 20, 64, 40), 1);
    fillFrame(32, 20);
    Destination d(64, 40, 4, 0);

    softsurfaceBlit(d.bytes.data(), 8, d.pitch, 64, 40);        // a depth with no conversion
    softsurfaceBlit(d.bytes.data(), 32, 64 * 4 - 1, 64, 40);    // rows shorter than their pixels
    softsurfaceBlit(d.bytes.data(), 32, d.pitch, 0, 40);
    softsurfaceBlit(nullptr, 32, d.pitch, 64, 40);
    for (uint8_t b : d.bytes) ASSERT_EQ(b, Destination::kMarker);

    softsurfaceDestroy();
    EXPECT_EQ(softsurfaceGetBuffer(), nullptr);
    softsurfaceBlit(d.bytes.data(), 32, d.pitch, 64, 40);   // no surface
    for (uint8_t b : d.bytes) ASSERT_EQ(b, Destination::kMarker);
    EXPECT_EQ(softsurfaceInit(0, 20, 64, 40), -1);
    EXPECT_EQ(softsurfaceGetBuffer(), nullptr);
}
