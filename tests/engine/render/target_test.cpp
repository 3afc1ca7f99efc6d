// Render-to-tile and mirrors: the pushed tile's frame geometry, refused pushes, nesting with
// each level's own limits, a 3D frame drawn into a tile against the same frame on the screen
// (transposed, byte for byte), and the mirror copy against the mirrored camera's own frame.
#include <algorithm>
#include <random>
#include <vector>

#include "render_fixture.h"
#include "render_target.h"
#include "renderkit.h"
#include "sector.h"

namespace {

struct TargetTest : RenderFixture {
    void TearDown() override
    {
        while (renderTargetDepth > 0) renderPopTargetTile();
        renderMirrorPass = 0;
        RenderFixture::TearDown();
    }

    struct View {
        int32_t xdim, ydim, x1, y1, x2, y2;
        uint8_t *frame;
        std::vector<int16_t> top, bottom;
        bool operator==(const View &o) const
        {
            return xdim == o.xdim && ydim == o.ydim && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 &&
                   frame == o.frame && top == o.top && bottom == o.bottom;
        }
    };
    static View snapshot()
    {
        View v{xdim, ydim, viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2, frameBuffer, {}, {}};
        v.top.assign(viewColumnTop + viewWindowX1, viewColumnTop + viewWindowX2 + 1);
        v.bottom.assign(viewColumnBottom + viewWindowX1, viewColumnBottom + viewWindowX2 + 1);
        return v;
    }
};

TEST_F(TargetTest, PushedTileIsTheFrameTransposed)
{
    uint8_t *pixels = tiles.add(100, 64, 128, 0);
    renderPushTargetTile(100, 64, 128);
    EXPECT_EQ(renderTargetDepth, 1);
    EXPECT_EQ(renderTargetIsTile, 1);
    EXPECT_EQ(xdim, 128);
    EXPECT_EQ(ydim, 64);
    EXPECT_EQ(viewWindowX1, 0);
    EXPECT_EQ(viewWindowY1, 0);
    EXPECT_EQ(viewWindowX2, 127);
    EXPECT_EQ(viewWindowY2, 63);
    EXPECT_EQ(tileSizes[100].width, 64);
    EXPECT_EQ(tileSizes[100].height, 128);
    EXPECT_EQ(viewingRange, 65536);
    EXPECT_EQ(viewYXAspect, 65536);
    EXPECT_EQ(frameBuffer, pixels);
    videoBeginDrawing();
    frameBuffer[frameRowOffsets[9] + 5] = 99;   // frame (5, 9)
    videoEndDrawing();
    EXPECT_EQ(pixels[9 * 128 + 5], 99);   // tile column 9, row 5
    EXPECT_EQ(std::count(pixels, pixels + 64 * 128, 99), 1);
}

TEST_F(TargetTest, BadPushesChangeNothing)
{
    tiles.add(100, 64, 128, 0);
    tiles.add(101, 16, 16, 0);
    tiles.add(102, 300, 300, 0);
    View const before = snapshot();
    struct Case { int16_t tile; int32_t width, height; const char *why; };
    const Case kCases[] = {
        {100, 64, 0, "height 0"},         {100, 0, 64, "width 0"},        {100, -5, 64, "negative width"},
        {103, 16, 16, "no pixels"},       {101, 32, 32, "pixels too few"}, {102, 100, 250, "wider than the buffers"},
        {102, 250, 100, "taller than the buffers"}, {-1, 16, 16, "tile out of range"},
    };
    for (const Case &c : kCases) {
        renderPushTargetTile(c.tile, c.width, c.height);
        EXPECT_EQ(renderTargetDepth, 0) << c.why;
        EXPECT_TRUE(snapshot() == before) << c.why;
    }
    EXPECT_EQ(tileSizes[101].width, 16);
    // A fourth push while three are active.
    for (int32_t i = 0; i < 3; ++i) renderPushTargetTile(100, 64, 128);
    View const third = snapshot();
    renderPushTargetTile(100, 32, 32);
    EXPECT_EQ(renderTargetDepth, 3);
    EXPECT_TRUE(snapshot() == third);
    // Pops down to the screen, and one more changes nothing.
    for (int32_t i = 0; i < 4; ++i) renderPopTargetTile();
    EXPECT_EQ(renderTargetDepth, 0);
    EXPECT_TRUE(snapshot() == before);
}

// Every level gets back exactly what it had, its own column limits included, even where an
// inner level's window covers the same columns with other limits.
TEST_F(TargetTest, NestedPushesRestoreEachLevel)
{
    tiles.add(100, 100, 150, 0);
    tiles.add(101, 40, 60, 0);
    for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x)
        viewColumnTop[x] = int16_t(viewWindowY1 + x % 7), viewColumnBottom[x] = int16_t(viewWindowY2 - x % 5);
    View const screen = snapshot();
    uint8_t const savedDirty = frameRowOffsetsDirty;
    frameRowOffsetsDirty = 0;

    renderPushTargetTile(100, 100, 150);
    for (int32_t x = 0; x < 150; ++x) viewColumnTop[x] = int16_t(x % 3), viewColumnBottom[x] = int16_t(99 - x % 4);
    View const outer = snapshot();
    renderPushTargetTile(101, 40, 60);
    EXPECT_EQ(xdim, 60);
    for (int32_t x = 0; x < 60; ++x) viewColumnTop[x] = 20, viewColumnBottom[x] = 21;

    renderPopTargetTile();
    EXPECT_TRUE(snapshot() == outer);
    EXPECT_EQ(renderTargetIsTile, 1);
    EXPECT_EQ(frameRowOffsets[1], 150);   // the outer tile's height is its row pitch
    renderPopTargetTile();
    EXPECT_TRUE(snapshot() == screen);
    EXPECT_EQ(renderTargetIsTile, 0);
    EXPECT_EQ(frameRowOffsets[1], bytesPerLine);
    EXPECT_EQ(frameRowOffsetsDirty, 1);
    EXPECT_EQ(viewingRange, 65536);
    EXPECT_EQ(viewYXAspect, 65536);
    frameRowOffsetsDirty = savedDirty;
    renderTargetIsTile = 1;   // the fixture's frame is a target of its own
}

// A 3D frame drawn into a tile is the screen's frame transposed, byte for byte, in the whole
// frame and in a window that starts below the first row (whose rows lie the tile's pitch apart,
// not the screen's).
TEST_F(TargetTest, RenderIntoATileEqualsTheScreenRenderTransposed)
{
    renderKitAddTiles(tiles);
    renderKitMaze(6, 5, 7);
    uint8_t *tile = tiles.add(500, frameH, frameW, 0);
    std::mt19937 rng(5);
    struct Window { int32_t x1, y1, x2, y2; };
    const Window kWindows[] = {{0, 0, frameW - 1, frameH - 1}, {13, 21, 170, 140}};
    for (int32_t round = 0; round < 8; ++round) {
        Window const &w = kWindows[round % 2];
        setWindow(w.x1, w.y1, w.x2, w.y2);
        int32_t x, y;
        int16_t s;
        do {
            x = int32_t(rng() % 6144), y = int32_t(rng() % 5120);
            s = -1;
            sectorUpdate(x, y, &s);
        } while (s < 0);
        int32_t const z = (sectors[s].ceilingz + sectors[s].floorz) / 2;
        int32_t const angle = int32_t(rng() % 2048), horizon = 70 + int32_t(rng() % 60);
        renderDrawSectors(x, y, z, angle << 16, horizon << 16, s);

        std::fill(tile, tile + frameW * frameH, 0);
        renderPushTargetTile(500, frameH, frameW);
        setWindow(w.x1, w.y1, w.x2, w.y2);
        renderDrawSectors(x, y, z, angle << 16, horizon << 16, s);
        renderPopTargetTile();
        renderTargetIsTile = 1;

        int32_t differ = 0;
        for (int32_t py = w.y1; py <= w.y2; ++py)
            for (int32_t px = w.x1; px <= w.x2; ++px) differ += tile[py * frameW + px] != at(px, py);
        for (int32_t py = 0; py < frameH; ++py)
            for (int32_t px = 0; px < frameW; ++px)
                if (px < w.x1 || px > w.x2 || py < w.y1 || py > w.y2) differ += tile[py * frameW + px] != 0;
        EXPECT_EQ(differ, 0) << "camera " << x << "," << y << " angle " << angle << " window " << w.x1;
    }
}

// Mirrors: a frame whose rows are xdim bytes apart, as the screen's are, so that the scratch
// frame and the frame share their row table.
struct MirrorTest : TargetTest {
    std::vector<uint8_t> screen;
    void SetUp() override
    {
        TargetTest::SetUp();
        screen.assign(size_t(frameW * frameH), kSentinel);
        bytesPerLine = frameW;
        renderMakeRowOffsets(frameW, frameH);
        frameBuffer = screen.data();
    }
    uint8_t px(int32_t x, int32_t y) const { return screen[size_t(y * frameW + x)]; }
};

TEST_F(MirrorTest, CopyReversesTheRectangleIntoTheWindow)
{
    setWindow(0, 0, 199, 149);
    for (int32_t y = 0; y < frameH; ++y)
        for (int32_t x = 0; x < frameW; ++x) renderScratchFrame[y * frameW + x] = uint8_t(x);
    struct Case { int32_t first, last, rowFirst, rowEnd, wantFirst; bool copies; };
    const Case kCases[] = {
        {10, 19, 5, 20, 10, true},
        {0, 0, 0, 150, 1, false},     // column 0 is never copied; nothing left
        {0, 3, 0, 150, 1, true},
        {150, 400, -20, 900, 150, true},   // a rectangle past the window is cut to it
    };
    for (const Case &c : kCases) {
        std::fill(screen.begin(), screen.end(), kSentinel);
        renderMirrorPass = 1;
        mirrorColumnFirst = c.first, mirrorColumnLast = c.last, mirrorRowFirst = c.rowFirst, mirrorRowEnd = c.rowEnd;
        renderCopyMirrorColumns();
        EXPECT_EQ(renderMirrorPass, 0);
        EXPECT_EQ(mirrorColumnFirst, c.wantFirst);
        int32_t const last = std::min(c.last, 199), rf = std::max(c.rowFirst, 0), re = std::min(c.rowEnd, 150);
        for (int32_t y = 0; y < frameH; ++y)
            for (int32_t x = 0; x < frameW; ++x) {
                int32_t const source = 200 - x;   // x1 + x2 + 1 - x
                bool const inside = c.copies && y >= rf && y < re && source >= c.wantFirst && source <= last;
                ASSERT_EQ(px(x, y), inside ? uint8_t(source) : kSentinel) << x << "," << y << " case " << c.first;
            }
    }
    // The example of a 320-column window: scratch columns 19 down to 10 land in 301 up to 310.
    renderMirrorPass = 1;
    mirrorColumnFirst = 10, mirrorColumnLast = 19, mirrorRowFirst = 0, mirrorRowEnd = 1;
    makeFrame(320, 200);
    screen.assign(size_t(320 * 200), kSentinel);
    bytesPerLine = 320;
    renderMakeRowOffsets(320, 200);
    frameBuffer = screen.data();
    setWindow(0, 0, 319, 199);
    for (int32_t x = 0; x < 320; ++x) renderScratchFrame[x] = uint8_t(x);
    renderCopyMirrorColumns();
    for (int32_t x = 301; x <= 310; ++x) EXPECT_EQ(screen[size_t(x)], uint8_t(320 - x)) << x;
    EXPECT_EQ(screen[300], kSentinel);
    EXPECT_EQ(screen[311], kSentinel);
}

// The mirror pass of a camera in a room with a portal draws into the scratch frame and the
// copy shows that camera's own frame flipped inside the mirror rectangle; nothing else of
// the screen changes.
TEST_F(MirrorTest, MirrorCopyEqualsTheMirroredCameraRenderFlipped)
{
    sceneVisibility = 0;
    setWindow(10, 5, 189, 139);
    addSector({{{0, 0}, {4096, 0}, {4096, 1024}, {4096, 3072}, {4096, 4096}, {0, 4096}}}, -16384, 0);
    addSector({{{4096, 1024}, {8192, 1024}, {8192, 3072}, {4096, 3072}}}, -12288, -2048);
    linkPortals();
    for (int32_t w = 0; w < wallCount; ++w) {
        tiles.add(200 + w, 16, 16, uint8_t(40 + w));
        walls[w].picnum = int16_t(200 + w);
        walls[w].xscale = walls[w].yscale = 8;
    }
    for (int32_t s = 0; s < sectorCount; ++s) {
        tiles.add(300 + s, 16, 16, uint8_t(100 + s));
        tiles.add(320 + s, 16, 16, uint8_t(120 + s));
        sectors[s].ceilingpicnum = int16_t(300 + s), sectors[s].floorpicnum = int16_t(320 + s);
    }
    struct Camera { int32_t x, y, z, angle; };
    const Camera kCameras[] = {{1000, 2048, -8000, 0}, {800, 1200, -6000, 100}, {2000, 3500, -9000, 1900}};
    for (const Camera &c : kCameras) {
        std::fill(screen.begin(), screen.end(), kSentinel);
        renderMirrorPass = 0;
        renderDrawSectors(c.x, c.y, c.z, c.angle << 16, 100 << 16, 0);
        std::vector<uint8_t> const plain = screen;

        std::fill(screen.begin(), screen.end(), kSentinel);
        renderMirrorPass = 1;
        ASSERT_EQ(renderDrawSectors(c.x, c.y, c.z, c.angle << 16, 100 << 16, 0), 1);
        EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](uint8_t v) { return v == kSentinel; }));
        int32_t const first = std::max(mirrorColumnFirst, 1), last = mirrorColumnLast;
        int32_t const rowFirst = mirrorRowFirst, rowEnd = mirrorRowEnd;
        ASSERT_LT(first, last);
        ASSERT_LT(rowFirst, rowEnd);
        renderCopyMirrorColumns();
        EXPECT_EQ(renderMirrorPass, 0);
        int32_t copied = 0;
        for (int32_t y = 0; y < frameH; ++y)
            for (int32_t x = 0; x < frameW; ++x) {
                int32_t const source = viewWindowX1 + viewWindowX2 + 1 - x;
                bool const inside = y >= viewWindowY1 + rowFirst && y < viewWindowY1 + rowEnd &&
                                    source >= viewWindowX1 + first && source <= viewWindowX1 + last;
                uint8_t const want = inside ? plain[size_t(y * frameW + source)] : kSentinel;
                ASSERT_EQ(px(x, y), want) << "camera " << c.x << "," << c.y << " pixel " << x << "," << y;
                copied += inside;
            }
        EXPECT_GT(copied, 100);
    }
}

}  // namespace
