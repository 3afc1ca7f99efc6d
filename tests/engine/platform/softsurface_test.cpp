#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "divide.h"
#include "softsurface.h"
#include "syscpuid.h"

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
    void TearDown() override
    {
        softsurfaceDestroy();
        softsurfaceSetPath(-1);
    }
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

// ---------------------------------------------------------------------------------------------
// Conversion paths: every path this processor can run must give the scalar loop's bytes.
// ---------------------------------------------------------------------------------------------

namespace {

// The paths the test machine can run, the scalar loop first.
std::vector<int32_t> runnablePaths()
{
    std::vector<int32_t> paths;
    for (int32_t path : {SOFTSURFACE_PATH_SCALAR, SOFTSURFACE_PATH_VBMI})
        if (softsurfaceSetPath(path) == path) paths.push_back(path);
    softsurfaceSetPath(-1);
    return paths;
}

// A destination at any offset from a 64-byte boundary, with padded rows and guard rows, all
// filled with a marker; paths are compared on everything from the boundary to the guards' end.
struct PlacedDestination {
    int32_t              width, height, bytesPerPixel, pitch, offset;
    std::vector<uint8_t> block;
    PlacedDestination(int32_t w, int32_t h, int32_t bpp, int32_t padding, int32_t off)
        : width(w), height(h), bytesPerPixel(bpp), pitch(w * bpp + padding), offset(off),
          block(size_t(pitch) * size_t(h + 2) + 128, Destination::kMarker)
    {
    }
    size_t   boundary() const { return size_t(-reinterpret_cast<uintptr_t>(block.data()) & 63); }
    uint8_t *pixels() { return block.data() + boundary() + offset; }
    void     blit(int32_t bitsPerPixel) { softsurfaceBlit(pixels(), bitsPerPixel, pitch, width, height); }
    // The bytes from the boundary on; a last byte 1 when anything before it was written.
    std::vector<uint8_t> seen() const
    {
        std::vector<uint8_t> bytes(block.begin() + ptrdiff_t(boundary()), block.end() - ptrdiff_t(64 - boundary()));
        bool before = false;
        for (size_t i = 0; i < boundary(); i++) before |= block[i] != Destination::kMarker;
        bytes.push_back(before);
        return bytes;
    }
};

struct PathCase {
    int32_t frameW, frameH, destW, destH, bpp, padding;
};

// Palettes whose entries differ in every byte of the look-up between the two mask sets.
struct MaskSet {
    uint32_t red, green, blue;
};
const MaskSet kMaskSets[] = {{0xFF0000, 0xFF00, 0xFF}, {0xFF000000u, 0xFF0000, 0xFF00}, {0xF800, 0x07E0, 0x001F}};

// Converts the case through every runnable path at the destination offset; returns the
// first path whose bytes differ from the scalar loop's, or -1.
int32_t firstDifferingPath(const PathCase &c, const MaskSet &m, int32_t offset, const std::vector<int32_t> &paths)
{
    const std::vector<uint8_t> pal = testPalette();
    std::vector<uint8_t>       reference;
    for (int32_t path : paths) {
        EXPECT_EQ(softsurfaceSetPath(path), path);
        EXPECT_EQ(softsurfaceInit(c.frameW, c.frameH, c.destW, c.destH), 1);
        softsurfaceSetPalette(pal.data(), m.red, m.green, m.blue);
        fillFrame(c.frameW, c.frameH);
        PlacedDestination d(c.destW, c.destH, c.bpp == 15 ? 2 : c.bpp / 8, c.padding, offset);
        d.blit(c.bpp);
        if (reference.empty()) reference = d.seen();
        else if (d.seen() != reference) return path;
    }
    return -1;
}

}  // namespace

// Widths below, at and around the 64-pixel step, odd ones, 1920; odd frame widths put the
// rows at every byte offset; scaled frames by whole and by fractional factors, and one
// narrower destination (the permutes do not apply there and the scalar loop must run).
TEST_F(Softsurface, EveryPathGivesTheScalarBytes)
{
    const std::vector<int32_t> paths = runnablePaths();
    const PathCase             cases[] = {
        {1, 3, 1, 3, 32, 0},         {7, 5, 7, 5, 32, 4},          {63, 4, 63, 4, 32, 0},       {64, 4, 64, 4, 32, 0},
        {65, 64, 65, 64, 32, 8},     {67, 64, 67, 128, 32, 4},     {127, 3, 127, 3, 32, 0},     {128, 3, 128, 3, 32, 60},
        {200, 7, 200, 7, 32, 12},    {1920, 2, 1920, 2, 32, 0},    {67, 64, 67, 64, 16, 2},     {33, 5, 33, 5, 16, 0},
        {1, 1, 1, 1, 16, 0},         {129, 4, 129, 4, 15, 6},      {67, 64, 67, 64, 24, 5},     {320, 200, 640, 400, 32, 0},
        {426, 24, 1280, 72, 32, 52}, {67, 64, 131, 128, 32, 4},    {100, 5, 1000, 11, 32, 0},   {61, 9, 197, 30, 16, 2},
        {320, 20, 300, 15, 32, 0},   {5, 3, 64, 3, 32, 0},         {1, 2, 65, 2, 16, 0},        {63, 2, 127, 5, 32, 8},
    };
    for (const PathCase &c : cases)
        for (const MaskSet &m : kMaskSets)
            EXPECT_EQ(firstDifferingPath(c, m, 0, paths), -1)
                << c.frameW << "x" << c.frameH << " -> " << c.destW << "x" << c.destH << " at " << c.bpp << " bpp, masks "
                << std::hex << m.red;
}

// Pixels sit on their own size's boundary (as in any window surface), at every such offset
// from a 64-byte boundary.
TEST_F(Softsurface, EveryPathGivesTheScalarBytesAtEveryDestinationOffset)
{
    const std::vector<int32_t> paths = runnablePaths();
    const PathCase             cases[] = {{131, 3, 131, 3, 32, 0}, {131, 3, 131, 3, 16, 0}, {50, 3, 150, 3, 32, 4}};
    for (const PathCase &c : cases)
        for (int32_t offset = 0; offset < 64; offset += c.bpp / 8)
            EXPECT_EQ(firstDifferingPath(c, kMaskSets[1], offset, paths), -1)
                << c.destW << " wide at " << c.bpp << " bpp, " << offset << " bytes past a 64-byte boundary";
}

// Every one of the 256 entries through every path, against the look-up itself, and a palette
// changed between two frames shows in the second.
TEST_F(Softsurface, EveryPathShowsEveryPaletteEntryAndPaletteChanges)
{
    std::vector<uint8_t> first = testPalette(), second(1024);
    for (int32_t i = 0; i < 1024; i++) second[size_t(i)] = uint8_t(first[size_t(i)] * 5 + 1);
    for (int32_t path : runnablePaths()) {
        for (int32_t scale : {1, 2}) {
            ASSERT_EQ(softsurfaceSetPath(path), path);
            ASSERT_EQ(softsurfaceInit(300, 2, 300 * scale, 2), 1);
            for (int32_t x = 0; x < 300 * 2; x++) softsurfaceGetBuffer()[x] = uint8_t(x);
            for (const std::vector<uint8_t> *pal : {&first, &second}) {
                softsurfaceSetPalette(pal->data(), 0xFF000000u, 0xFF00, 0xFF);
                uint32_t lut[256];
                memcpy(lut, surfaceLut, sizeof lut);
                Destination d(300 * scale, 2, 4, 0);
                d.blit(32);
                for (int32_t y = 0; y < 2; y++)
                    for (int32_t x = 0; x < 300 * scale; x++)
                        ASSERT_EQ(d.pixel(x, y), lut[uint8_t(300 * y + x / scale)])
                            << "path " << path << ", scale " << scale << ", palette " << (pal == &first ? 1 : 2)
                            << ", at " << x << "," << y;
            }
        }
    }
}

TEST_F(Softsurface, PathsCanBeForcedAndTheFastestIsTheDefault)
{
    const std::vector<int32_t> paths = runnablePaths();
    const int32_t              fastest = paths.back();
    EXPECT_EQ(softsurfaceSetPath(-1), fastest);
    EXPECT_EQ(softsurfaceGetPath(), fastest);
    EXPECT_EQ(softsurfaceSetPath(SOFTSURFACE_PATH_SCALAR), SOFTSURFACE_PATH_SCALAR);
    EXPECT_EQ(softsurfaceGetPath(), SOFTSURFACE_PATH_SCALAR);
    EXPECT_EQ(softsurfaceSetPath(7), -1);   // no such path: nothing changes
    EXPECT_EQ(softsurfaceGetPath(), SOFTSURFACE_PATH_SCALAR);
    const bool vbmi = (sysCpuFeatures() & SYS_CPU_AVX512VBMI) != 0;
    EXPECT_EQ(softsurfaceSetPath(SOFTSURFACE_PATH_VBMI), vbmi ? SOFTSURFACE_PATH_VBMI : -1);
    EXPECT_EQ(fastest, vbmi ? SOFTSURFACE_PATH_VBMI : SOFTSURFACE_PATH_SCALAR);
    softsurfaceSetPath(-1);
}

// A window resized from outside to a size that is no whole multiple of the frame's: every row
// shows the frame, the last one too, on every path, and nothing is written outside. Source row
// y covers the rows its exact share of the height reaches, up to (y + 1) * height / frame
// height, so row r shows source row ceil((r + 1) * frame height / height) - 1; column c shows
// the column table's c * (frame width * 65536 / width) / 65536.
TEST_F(Softsurface, EveryRowShowsTheFrameAtSizesThatAreNoMultiple)
{
    const std::vector<uint8_t> pal = testPalette();
    struct Case {
        int32_t width, height;
    };
    const Case cases[] = {{1366, 768}, {700, 500}, {639, 479}, {1283, 963}, {321, 201}, {640, 480}, {1280, 960}};
    constexpr int32_t kFrameW = 640, kFrameH = 480;
    for (int32_t path : runnablePaths()) {
        for (const Case &c : cases) {
            for (int32_t bytesPerPixel : {4, 2}) {
                SCOPED_TRACE(testing::Message() << "path " << path << ", " << c.width << "x" << c.height << ", "
                                                << bytesPerPixel * 8 << " bpp");
                ASSERT_EQ(softsurfaceSetPath(path), path);
                ASSERT_EQ(softsurfaceInit(kFrameW, kFrameH, kFrameW, kFrameH), 1);   // made for the old size
                softsurfaceSetPalette(pal.data(), bytesPerPixel == 4 ? 0xFF0000 : 0xF800, bytesPerPixel == 4 ? 0xFF00 : 0x07E0,
                                      bytesPerPixel == 4 ? 0xFF : 0x001F);
                fillFrame(kFrameW, kFrameH);
                Destination d(c.width, c.height, bytesPerPixel, 8);
                d.blit(bytesPerPixel * 8);
                EXPECT_EQ(d.strayWrites(), 0);
                std::vector<int32_t> unwritten;   // rows still all marker
                for (int32_t y = 0; y < c.height; y++) {
                    const uint8_t *row = &d.bytes[size_t(y) * size_t(d.pitch)];
                    if (std::all_of(row, row + c.width * bytesPerPixel, [](uint8_t b) { return b == Destination::kMarker; }))
                        unwritten.push_back(y);
                }
                EXPECT_TRUE(unwritten.empty()) << unwritten.size() << " rows never written, the first " << (unwritten.empty() ? -1 : unwritten[0]);
                const uint32_t mask  = bytesPerPixel == 4 ? 0xFFFFFFFFu : 0xFFFFu;
                const int64_t  xStep = (int64_t(kFrameW) << 16) / c.width;
                int32_t        wrong = 0, firstWrongRow = -1;
                for (int32_t y = 0; y < c.height; y++) {
                    const int32_t row = int32_t((int64_t(y + 1) * kFrameH + c.height - 1) / c.height - 1);
                    for (int32_t x = 0; x < c.width; x++) {
                        const int32_t column = int32_t(std::min<int64_t>((x * xStep) >> 16, kFrameW - 1));
                        if (d.pixel(x, y) != (surfaceLut[framePattern(column, row)] & mask)) {
                            if (!wrong++) firstWrongRow = y;
                        }
                    }
                }
                EXPECT_EQ(wrong, 0) << "first in row " << firstWrongRow;
            }
        }
    }
}
