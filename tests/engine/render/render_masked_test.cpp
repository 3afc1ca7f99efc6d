// The masked pass: masked and translucent column runs against a per-pixel reference (and
// their fast and general loop instances against each other), alpha to blend selection,
// the sprite order, the sprite clip records, face sprites against a float projection (with
// their near limit and the rows a flat ceiling and floor leave them) and
// wall-aligned sprites against a float ray-rectangle reference.
#include <algorithm>
#include <cmath>
#include <random>

#include "raycast.h"
#include "render_fixture.h"
#include "render_masked.h"
#include "render_texture.h"
#include "renderkit.h"
#include "sector.h"

namespace {

struct GeneralLoops {
    explicit GeneralLoops(int32_t on) { classicUseGeneralLoops(on); }
    ~GeneralLoops() { classicUseGeneralLoops(0); }
};

int32_t flatShade(int32_t, int32_t) { return 0; }

struct MaskedTest : RenderFixture {
    void TearDown() override
    {
        renderShadeHook = nullptr;
        spriteColumnStepsActive = 0;
        numAlphaTables = 0;
        blendtable[0] = nullptr;
        viewSpriteCount = 0;
        RenderFixture::TearDown();
    }

    // --- the per-pixel reference of a column run ---------------------------------------------
    struct Run {
        int32_t width, height;
        std::vector<uint8_t> pixels;
    };

    void referenceRun(std::vector<uint8_t> &out, const Run &t, int32_t x1, int32_t x2, bool translucent, bool clamp)
    {
        bool const pow2 = (t.height & (t.height - 1)) == 0 && t.height <= 511;
        int32_t const log2h = pow2 ? int32_t(std::log2(t.height)) : 0;
        for (int32_t x = std::max(x1, 0); x <= std::min(x2, viewWidth - 1); ++x) {
            int32_t const top = std::max<int32_t>(viewColumnTop[viewWindowX1 + x] - viewWindowY1, nextFloorEdgeRows[x]);
            int32_t const bottom =
                std::min<int32_t>(viewColumnBottom[viewWindowX1 + x] - viewWindowY1, nextCeilingEdgeRows[x]) - 1;
            if (bottom < top) continue;
            int64_t const d = (int64_t(drawVisibility) * wallColumnScale[x]) >> 16;
            int32_t const row = std::clamp<int32_t>(int32_t(d >> 8) + drawShade, 0, numShades - 1);
            const uint8_t *const shade = palookup[drawPalette] + row * 256;
            uint32_t const col = (uint32_t(drawPanX) + uint32_t(wallColumnTexX[x])) % uint32_t(t.width);
            const uint8_t *const tex = t.pixels.data() + size_t(col) * size_t(t.height);
            uint32_t step, pos;
            if (!spriteColumnStepsActive) {
                step = uint32_t(wallColumnScale[x]) * uint32_t(drawStepV);
                pos = uint32_t(top - viewHorizon + 1) * step + uint32_t(drawOffsetV);
            } else {
                int64_t const s = std::llround(double(spriteColumnSteps[x]));
                step = uint32_t(s);
                pos = uint32_t(std::clamp<int64_t>(int64_t(top - viewHorizon + 1) * s + drawOffsetV, 0, 0xffffffffLL));
            }
            for (int32_t y = top; y <= bottom; ++y) {
                uint32_t const r = pow2 ? pos >> (32 - log2h) : uint32_t((uint64_t(pos) * uint32_t(t.height)) >> 32);
                uint8_t const texel = tex[r];
                uint8_t &dest = out[size_t((y + viewWindowY1 + kGuard) * pitch + viewWindowX1 + x + kGuard)];
                if (texel != 255) {
                    uint8_t const drawn = shade[texel];
                    dest = !translucent ? drawn
                           : drawBlendReverse ? drawBlendTable[(drawn << 8) | dest]
                                              : drawBlendTable[(dest << 8) | drawn];
                }
                uint32_t const next = pos + step;
                pos = (!translucent && clamp && next < pos) ? 0xffffffffu : next;
            }
        }
    }

    // --- frames ------------------------------------------------------------------------------------
    // Walls colour 200 + w, ceilings 100 + s, floors 120 + s; sprite tiles use low colours.
    void paint()
    {
        for (int32_t w = 0; w < wallCount; ++w) {
            tiles.add(200 + w, 16, 16, uint8_t(200 + w));
            walls[w].picnum = int16_t(200 + w);
            walls[w].xscale = walls[w].yscale = 8;
        }
        for (int32_t s = 0; s < sectorCount; ++s) {
            tiles.add(300 + s, 16, 16, uint8_t(100 + s));
            tiles.add(320 + s, 16, 16, uint8_t(120 + s));
            sectors[s].ceilingpicnum = int16_t(300 + s);
            sectors[s].floorpicnum = int16_t(320 + s);
        }
        renderShadeHook = flatShade;   // shade row 0 maps every colour to itself
    }

    SpriteRecord sprite(int32_t x, int32_t y, int32_t z, int32_t tile, int16_t owner, int16_t sector)
    {
        SpriteRecord s{};
        s.x = x, s.y = y, s.z = z;
        s.picnum = int16_t(tile);
        s.xscale = s.yscale = 64;
        s.sectnum = sector;
        s.owner = owner;
        return s;
    }

    // Draws the world, then the world with the sprites; returns the second frame.
    std::vector<uint8_t> drawFrames(int32_t x, int32_t y, int32_t z, int32_t angle, int16_t sector,
                                    const std::vector<SpriteRecord> &list, std::vector<uint8_t> *without = nullptr)
    {
        for (int32_t pass = 0; pass < 2; ++pass) {
            std::fill(frame.begin(), frame.end(), kSentinel);
            renderDrawSectors(x, y, z, angle << 16, 100 << 16, sector);
            viewSpriteCount = 0;
            if (pass == 1)
                for (const SpriteRecord &s : list) viewSprites[viewSpriteCount++] = s;
            renderDrawSpritesAndMaskedWalls();
            if (pass == 0 && without) *without = frame;
        }
        return frame;
    }

    uint8_t pixel(const std::vector<uint8_t> &f, int32_t wx, int32_t wy) const
    {
        return f[size_t((wy + viewWindowY1 + kGuard) * pitch + viewWindowX1 + wx + kGuard)];
    }

    // The float view ray through window pixel (px, py): direction in plan and z units per unit.
    static constexpr double kV = 1.25;
    void ray(double angle, int32_t px, int32_t py, double *dx, double *dy, double *dz) const
    {
        double const half = viewWidth / 2.0;
        double const lateral = (px + 0.5 - half) / half;
        double const vertical = (py + 0.5 - viewHorizon) / half * kV;
        double const a = angle * M_PI / 1024;
        *dx = std::cos(a) - lateral * std::sin(a), *dy = std::sin(a) + lateral * std::cos(a), *dz = vertical * 16;
    }
};

// --- column runs -------------------------------------------------------------------------------------

TEST_F(MaskedTest, ColumnRunsMatchThePerPixelReferenceAndTheGeneralLoops)
{
    std::mt19937 rng(27);
    Run tilesToTry[] = {{64, 64, {}}, {32, 50, {}}, {17, 128, {}}};
    for (Run &t : tilesToTry) {
        RenderTestTile r(t.width, t.height, uint32_t(t.width * 7 + t.height), true);
        t.pixels = r.pixels;
    }
    for (int32_t trial = 0; trial < 240; ++trial) {
        const Run &t = tilesToTry[trial % 3];
        uint8_t *const px = tiles.add(40, t.width, t.height);
        std::copy(t.pixels.begin(), t.pixels.end(), px);
        drawTile = 40;
        bool const pow2 = t.height == 64;
        drawHeightShift = int16_t(pow2 ? 32 - 6 : 0);
        loopTexHeight = uint32_t(t.height);
        drawPanX = int32_t(rng() % 300);
        drawStepV = int32_t(rng() % 4096) + 64;
        drawOffsetV = int64_t(rng()) - (int64_t(1) << 31);
        drawVisibility = int32_t(rng() % 2048);
        drawShade = int32_t(rng() % 5) - 1;
        drawPalette = int32_t(rng() % 2);
        viewHorizon = int32_t(rng() % 100);
        spriteColumnStepsActive = int32_t(trial / 3 % 2);
        bool const translucent = trial / 6 % 2;
        bool const clamp = trial / 12 % 2;
        drawBlendReverse = int32_t(trial / 24 % 2);
        for (int32_t x = 0; x < viewWidth; ++x) {
            wallColumnTexX[x] = int32_t(rng() % 200);
            wallColumnScale[x] = int32_t(rng() % 2048) + 16;
            nextFloorEdgeRows[x] = int16_t(int32_t(rng() % 70) - 10);
            nextCeilingEdgeRows[x] = int16_t(nextFloorEdgeRows[x] + int32_t(rng() % 90) - 20);
            spriteColumnSteps[x] = float(int32_t(rng() % 400000) - 20000) * ((trial & 1) ? 1e4f : 1.0f);
        }
        // A few closed window columns.
        setWindow(20, 10, 179, 109);
        viewWindowOrigin = frameBuffer + intptr_t(viewWindowY1) * pitch + viewWindowX1;
        classicSetLoopBytesPerLine(pitch);
        for (int32_t k = 0; k < 3; ++k) {
            int32_t const c = viewWindowX1 + int32_t(rng() % uint32_t(viewWidth));
            viewColumnTop[c] = 1, viewColumnBottom[c] = 0;
        }
        int32_t const x1 = int32_t(rng() % uint32_t(viewWidth)), x2 = x1 + int32_t(rng() % uint32_t(viewWidth - x1));
        std::fill(frame.begin(), frame.end(), kSentinel);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(rng());
        std::vector<uint8_t> const before = frame;
        std::vector<uint8_t> expected = before;
        referenceRun(expected, t, x1, x2, translucent, clamp);
        std::vector<uint8_t> got[2];
        for (int32_t general = 0; general < 2; ++general) {
            GeneralLoops mode(general);
            frame = before;
            if (translucent) classicDrawTranslucentWallColumns(x1, x2, clamp);
            else classicDrawMaskedWallColumns(x1, x2, clamp);
            got[general] = frame;
        }
        ASSERT_EQ(got[0], got[1]) << "trial " << trial;
        ASSERT_EQ(got[0], expected) << "trial " << trial << (translucent ? " translucent" : " masked");
        tiles.clear();
        tiles.add(0, 64, 64, kRenderTestTileColour);
    }
}

TEST_F(MaskedTest, ColumnRunsSkipEmptyTilesAndRunsOutsideTheWindow)
{
    tiles.add(41, 0, 16);
    drawTile = 41;
    viewWindowOrigin = frameBuffer + intptr_t(viewWindowY1) * pitch + viewWindowX1;
    classicSetLoopBytesPerLine(pitch);
    drawHeightShift = 28;
    for (int32_t x = 0; x < viewWidth; ++x) nextFloorEdgeRows[x] = 0, nextCeilingEdgeRows[x] = int16_t(viewHeight);
    std::vector<uint8_t> const before = frame;
    classicDrawMaskedWallColumns(0, viewWidth - 1, 0);
    classicDrawTranslucentWallColumns(0, viewWidth - 1, 0);
    EXPECT_EQ(frame, before);
    // Top rows below the window at both ends: nothing, not even the tile's drawn bit.
    tiles.add(42, 16, 16, 9);
    drawTile = 42;
    for (int32_t x = 0; x < viewWidth; ++x) nextFloorEdgeRows[x] = int16_t(viewHeight + 1);
    tileDrawnBits[42 >> 3] = 0;
    classicDrawMaskedWallColumns(0, viewWidth - 1, 0);
    EXPECT_EQ(frame, before);
    EXPECT_EQ(tileDrawnBits[42 >> 3] & (1 << (42 & 7)), 0);
}

// --- alpha ----------------------------------------------------------------------------------------------

TEST(MaskedAlpha, AlphaSelectsTableAndOperandOrder)
{
    struct Case {
        int32_t tables;
        float   alpha;
        int32_t result;
        uint32_t flags;
        uint8_t blend;
    } const cases[] = {
        {64, 0.5f, 0, 0x2, 64},          {64, 0.75f, 0, 0x202, 32}, {64, 0.999f, 0x200, 0x200, 9},
        {64, 0.001f, 0, 0x200, 9},       // rounds to 0: untouched, drawn opaque
        {3, 0.5f, 0, 0x2, 4 - 1},        // range 7: 3.5 rounds to 4 > 3, idx 3, reversed
        {64, 0.25f, 0, 0x2, 32},
    };
    for (const Case &c : cases) {
        numAlphaTables = uint8_t(c.tables);
        uint32_t flags = 0x200;
        uint8_t blend = 9;
        int32_t const r = classicAlphaToBlend(&flags, &blend, 0x2, c.alpha, 0x200);
        EXPECT_EQ(r, c.result) << c.alpha;
        EXPECT_EQ(blend, c.blend) << c.alpha;
        if (c.tables == 3) EXPECT_EQ(flags, 0x202u);
        else EXPECT_EQ(flags, c.flags) << c.alpha;
    }
    numAlphaTables = 0;
}

// --- order ---------------------------------------------------------------------------------------------

TEST_F(MaskedTest, EqualDepthsOrderByStatusOwnerAndTieHeight)
{
    renderKitBoxRoom();
    tiles.add(50, 16, 16, 3);
    renderDrawSectors(512, 2048, -4096, 0, 100 << 16, 0);
    struct Case {
        int16_t stat[2], owner[2];
        int32_t z[2];
        int16_t tile[2];
        int32_t drawnLast;   // which of the two ends at index 0: drawn last, on top
    } const cases[] = {
        {{2, 1}, {4, 5}, {0, 0}, {50, 50}, 1},                   // lower status on top
        {{1, 2}, {4, 5}, {0, 0}, {50, 50}, 0},
        {{0, 0}, {7, 3}, {-1000, -1000}, {50, 50}, 1},           // same placement: lower owner on top
        {{0, 0}, {3, 7}, {-1000, -1000}, {50, 50}, 0},
        {{0, 0}, {3, 7}, {-4096 + 2048, -12000}, {50, 50}, 0},  // nearer the eye's height on top
        {{0, 0}, {3, 7}, {-12000, -4096 + 2048}, {50, 50}, 1},
        {{0, 0}, {3, 7}, {-12000, -4000}, {30719, -3}, 1},       // no tile: height 0, ranks by z alone
    };
    for (const Case &c : cases) {
        for (int32_t k = 0; k < 2; ++k) {
            viewSprites[k] = sprite(2048, 2048, c.z[k], c.tile[k], c.owner[k], 0);
            viewSprites[k].statnum = c.stat[k];
            viewSpriteOrder[k] = &viewSprites[k];
            viewSpriteProjections[k] = {0, 5000, 0};
        }
        classicSortDrawList(0, 2);
        EXPECT_EQ(viewSpriteOrder[0], &viewSprites[c.drawnLast]) << c.stat[0] << " " << c.owner[0] << " " << c.z[0];
    }
}

TEST_F(MaskedTest, ShellSortOrdersDepthsNearestFirst)
{
    std::mt19937 rng(5);
    for (int32_t n : {2, 3, 17, 300}) {
        for (int32_t k = 0; k < n; ++k) {
            viewSprites[k] = sprite(0, 0, 0, 0, int16_t(k), 0);
            viewSprites[k].statnum = int16_t(k);   // ties resolved, whatever they are
            viewSpriteOrder[k] = &viewSprites[k];
            viewSpriteProjections[k] = {int32_t(k), int32_t(rng() % 50) * 1000 + 2000, 0};
        }
        classicSortDrawList(0, n);
        for (int32_t k = 1; k < n; ++k) ASSERT_LE(viewSpriteProjections[k - 1].depth, viewSpriteProjections[k].depth);
        for (int32_t k = 0; k < n; ++k)   // screen x travels with its sprite
            ASSERT_EQ(viewSpriteProjections[k].screenX, viewSpriteOrder[k] - viewSprites);
    }
}

TEST_F(MaskedTest, FaceSpritesAtDepth1024AreCulledAt1025Drawn)
{
    renderKitBoxRoom();
    paint();
    tiles.add(51, 8, 8, 5);
    automapEnabled = 1;
    int32_t const ex = 1000, ey = 2000;
    // Looking along x, four units ahead lie at depth 4 * viewCosRange / 64: 1024 with the
    // plain viewing range, 1025 with one 1/1024 wider.
    for (int32_t range : {65536, 65600}) {
        renderSetViewAspect(range, 65536);
        renderDrawSectors(ex, ey, -4096, 0, 100 << 16, 0);
        int32_t const depth = int32_t((int64_t(4) * viewCosRange) >> 6);
        ASSERT_EQ(depth, range == 65536 ? 1024 : 1025);
        memset(automapSpriteBits, 0, sizeof automapSpriteBits);
        SpriteRecord s = sprite(ex + 4, ey, -4096 + 32, 51, 9, 0);
        s.xscale = s.yscale = 1;
        drawFrames(ex, ey, -4096, 0, 0, {s});
        EXPECT_EQ(renderBitTest(automapSpriteBits, 9), depth == 1025 ? 1 : 0) << depth;
        EXPECT_EQ(viewSpriteCount, 0);
    }
}

// The face sprite's own near limit, met by drawing one entry whose projected depth is set
// directly: 1024 is too near, 1025 is drawn.
TEST_F(MaskedTest, FaceSpriteDrawerRefusesDepth1024AndDraws1025)
{
    renderKitBoxRoom();
    paint();
    tiles.add(51, 8, 8, 5);
    automapEnabled = 1;
    int32_t const ex = 1000, ey = 2000, ez = -4096;
    for (int32_t depth : {1024, 1025, 1023, 1026}) {
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(ex, ey, ez, 0, 100 << 16, 0);
        memset(automapSpriteBits, 0, sizeof automapSpriteBits);
        viewSprites[0] = sprite(ex + 4, ey, ez + 32, 51, 9, 0);
        viewSprites[0].xscale = viewSprites[0].yscale = 1;
        viewSpriteOrder[0] = &viewSprites[0];
        viewSpriteProjections[0] = {viewWidth << 7, depth, viewSprites[0].z};   // the centre column
        viewSpriteCount = 1;
        std::vector<uint8_t> const before = frame;
        classicDrawSprite(0);
        int32_t const painted = int32_t(std::count(frame.begin(), frame.end(), uint8_t(5)));
        bool const drawn = depth > 1024;
        EXPECT_EQ(renderBitTest(automapSpriteBits, 9), drawn ? 1 : 0) << depth;
        if (drawn)
            EXPECT_GT(painted, 0) << depth;
        else
            EXPECT_EQ(frame, before) << depth;
        viewSpriteCount = 0;
    }
}

// A tall face sprite sunk into a flat floor and reaching through a flat ceiling, from a few
// eye heights and distances: its columns run from one row above the ceiling's row at its
// depth down to the floor's own row, and no further. Where the ceiling or floor is a sky,
// only the picture's own ends and the window cut it.
TEST_F(MaskedTest, FaceSpriteRowsStopAtTheFlatCeilingAndFloorRows)
{
    renderKitBoxRoom();   // ceiling -16384, floor 0
    paint();
    tiles.add(54, 8, 64, 9);
    automapEnabled = 0;
    int32_t const ceilingZ = sectors[0].ceilingz, floorZ = sectors[0].floorz;
    struct Case {
        int32_t ez, dx;
        bool    sky;
    } const cases[] = {
        {-4096, 1000, false}, {-4096, 2500, false}, {-8192, 1400, false}, {-12000, 1300, false},
        {-1500, 3300, false}, {-15000, 2000, false}, {-6000, 1777, false}, {-8192, 1400, true},
    };
    int32_t const ex = 300, ey = 2048;
    for (const Case &c : cases) {
        sectors[0].ceilingflags = sectors[0].floorflags = c.sky ? 1 : 0;
        SpriteRecord s = sprite(ex + c.dx, ey, floorZ + 2048, 54, 12, 0);   // 64 x 80 x 4 = 20480 high
        s.xscale = 16, s.yscale = 80;
        std::vector<uint8_t> without;
        std::vector<uint8_t> const with = drawFrames(ex, ey, c.ez, 0, 0, {s}, &without);

        // The rows by the projection's own arithmetic: the depth, the scale, the picture's
        // top and bottom in 1/256 row, the ceiling's and the floor's rows at that depth.
        int64_t const d = (int64_t(c.dx) * viewCosRange) >> 6;
        int64_t const scale = (int64_t(viewProjectionScale) << 19) / d;
        int64_t const H = (int64_t(64) * 80 * scale) >> 14;
        int64_t const top = ((int64_t(s.z) - c.ez) * scale >> 16) + (int64_t(viewHorizon) << 8) - H;
        int64_t const bottom = top + H - 1;
        int64_t const ceilingRow = ((int64_t(ceilingZ) - c.ez) * scale >> 24) + viewHorizon;
        int64_t const floorRow = ((int64_t(floorZ) - c.ez) * scale >> 24) + viewHorizon;
        // The same rows in real numbers, as a check that they are the planes' rows.
        double const rowsPerZ = (viewWidth / 2.0) / (16.0 * c.dx * kV);
        EXPECT_NEAR(double(floorRow), viewHorizon + (floorZ - c.ez) * rowsPerZ, 1.0);
        EXPECT_NEAR(double(ceilingRow), viewHorizon + (ceilingZ - c.ez) * rowsPerZ, 1.0);

        int64_t first = c.sky ? top >> 8 : std::max(ceilingRow - 1, top >> 8);
        int64_t last = c.sky ? (bottom >> 8) - 1 : std::min(floorRow, (bottom >> 8) - 1);
        // The picture reaches past both planes, and the floor's row lies inside the window.
        ASSERT_LT(floorRow, (bottom >> 8) - 1);
        ASSERT_GT(ceilingRow - 1, top >> 8);
        ASSERT_TRUE(floorRow >= 0 && floorRow < viewHeight - 1) << "eye " << c.ez << " distance " << c.dx;
        first = std::max<int64_t>(first, 0);
        last = std::min<int64_t>(last, viewHeight - 1);

        int32_t columns = 0;
        for (int32_t x = 0; x < viewWidth; ++x) {
            int32_t minY = viewHeight, maxY = -1;
            for (int32_t y = 0; y < viewHeight; ++y)
                if (pixel(with, x, y) != pixel(without, x, y)) {
                    ASSERT_EQ(pixel(with, x, y), 9) << x << "," << y;
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
            if (maxY < 0) continue;
            columns++;
            EXPECT_EQ(minY, first) << "eye " << c.ez << " distance " << c.dx << " column " << x;
            EXPECT_EQ(maxY, last) << "eye " << c.ez << " distance " << c.dx << " column " << x;
        }
        EXPECT_GT(columns, 0) << "eye " << c.ez << " distance " << c.dx;
    }
    sectors[0].ceilingflags = sectors[0].floorflags = 0;
}

// --- clip records -------------------------------------------------------------------------------------------

int32_t alwaysInFront(int32_t, int32_t *, int32_t *, void *) { return 1; }

TEST_F(MaskedTest, ClipRecordKindsNarrowTheSpriteColumns)
{
    // Scan 0 covers columns 10..30, scan 1 columns 0..100.
    scanX1[0] = 10, scanX2[0] = 30, scanX1[1] = 0, scanX2[1] = 100;
    for (int32_t k = 0; k < 200; ++k) spriteClipBuffer[k] = int16_t(k % 60);
    struct Case {
        uint8_t kind;
        int32_t scan;
        int32_t result;
        int16_t top20, bottom20, top40;   // rows after the clip at columns 20 and 40
    } const cases[] = {
        {kClipHidesAll, 0, 1, 5, 0, 5},     // part covered: its columns closed
        {kClipHidesAll, 1, 0, 5, 90, 5},    // all covered: not drawn
        {kClipUpper, 0, 1, 10, 90, 5},      // rows max'd with the saved rows (20 - 10 = index 10)
        {kClipLower, 1, 1, 5, 20, 5},       // min'd (index 20 -> 20)
        {7, 1, 1, 5, 90, 5},                // unknown kinds change nothing
    };
    for (const Case &c : cases) {
        for (int32_t x = 0; x < viewWidth; ++x) nextFloorEdgeRows[x] = 5, nextCeilingEdgeRows[x] = 90;
        spriteClipCount = 1;
        spriteClipKinds[0] = c.kind, spriteClipScans[0] = c.scan, spriteClipStarts[0] = 0;
        EXPECT_EQ(classicClipSpriteColumns(15, 60, 1, alwaysInFront, nullptr), c.result) << int(c.kind);
        if (!c.result) continue;
        EXPECT_EQ(nextFloorEdgeRows[20], c.top20) << int(c.kind);
        EXPECT_EQ(nextCeilingEdgeRows[20], c.bottom20) << int(c.kind);
        EXPECT_EQ(nextFloorEdgeRows[40], c.top40) << int(c.kind);
    }
    // The mask: a later-tested upper record is redundant after one spanning every column.
    for (int32_t x = 0; x < viewWidth; ++x) nextFloorEdgeRows[x] = 5, nextCeilingEdgeRows[x] = 90;
    spriteClipCount = 2;
    spriteClipKinds[0] = kClipUpper, spriteClipScans[0] = 0, spriteClipStarts[0] = 100;   // rows 40..
    spriteClipKinds[1] = kClipUpper, spriteClipScans[1] = 1, spriteClipStarts[1] = 0;
    EXPECT_EQ(classicClipSpriteColumns(15, 25, 1, alwaysInFront, nullptr), 1);
    EXPECT_EQ(nextFloorEdgeRows[20], 20);   // record 0 skipped
    for (int32_t x = 0; x < viewWidth; ++x) nextFloorEdgeRows[x] = 5;
    EXPECT_EQ(classicClipSpriteColumns(15, 25, 0, alwaysInFront, nullptr), 1);
    EXPECT_EQ(nextFloorEdgeRows[20], (100 + 10) % 60);   // without the mask it applies
    spriteClipCount = 0;
}

// --- face sprites -------------------------------------------------------------------------------------------

TEST_F(MaskedTest, FaceSpriteBoxMatchesTheFloatProjection)
{
    renderKitBoxRoom();
    paint();
    tiles.add(52, 20, 30, 9);
    automapEnabled = 1;
    struct Case {
        int32_t x, y, z;
        uint8_t xs, ys;
        uint16_t flags;
    } const cases[] = {
        {2048, 2048, -2048, 64, 64, 0}, {3000, 1500, -1000, 48, 80, 0}, {2500, 2600, -6000, 100, 30, 0x80},
        {1800, 2200, -3000, 64, 64, 0x04},
    };
    int32_t const ex = 512, ey = 2048, ez = -4096;
    for (const Case &c : cases) {
        SpriteRecord s = sprite(c.x, c.y, c.z, 52, 11, 0);
        s.xscale = c.xs, s.yscale = c.ys, s.flags = c.flags;
        memset(automapSpriteBits, 0, sizeof automapSpriteBits);
        std::vector<uint8_t> without;
        std::vector<uint8_t> const with = drawFrames(ex, ey, ez, 0, 0, {s}, &without);
        int32_t minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
        for (int32_t y = 0; y < viewHeight; ++y)
            for (int32_t x = 0; x < viewWidth; ++x)
                if (pixel(with, x, y) != pixel(without, x, y)) {
                    ASSERT_EQ(pixel(with, x, y), 9);
                    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        ASSERT_GE(maxX, 0) << "not drawn";
        EXPECT_EQ(renderBitTest(automapSpriteBits, 11), 1);
        // Camera at angle 0: depth along x, lateral along y.
        double const D = c.x - ex, L = c.y - ey, half = viewWidth / 2.0;
        double const heightZ = 30.0 * c.ys * 4;
        double const bottomZ = (c.flags & 0x80) ? c.z + heightZ / 2 : c.z;
        double const top = viewHorizon + (bottomZ - heightZ - ez) / 16 / D * half / kV;
        double const bottom = viewHorizon + (bottomZ - ez) / 16 / D * half / kV;
        // Texels stay as wide on screen as they are high (times xscale / yscale), centred on
        // the sprite's projected point.
        double const widthPx = (bottom - top) * (20.0 * c.xs) / (30.0 * c.ys);
        double const centre = half + half * L / D;
        double const left = centre - widthPx / 2, right = centre + widthPx / 2;
        EXPECT_NEAR(minX, left, 1.01) << c.x;
        EXPECT_NEAR(maxX + 1, right, 1.01) << c.x;
        EXPECT_NEAR(minY, top, 1.01) << c.x;
        EXPECT_NEAR(maxY + 1, bottom, 1.01) << c.x;
    }
}

TEST_F(MaskedTest, AlphaMakesFaceSpritesTranslucentOrInvisible)
{
    renderKitBoxRoom();
    paint();
    tiles.add(53, 16, 16, 9);
    blendtable[0] = drawBlendTable;
    automapEnabled = 1;
    struct Case {
        uint8_t tables;
        float alpha;
        uint16_t flags;   // written back
        bool drawn;
    } const cases[] = {
        {0, 0.5f, 0x2, true}, {0, 0.7f, 0x202, true}, {0, 1.0f, 0, false}, {0, 0.2f, 0, true},
        {64, 0.5f, 0x2, true}, {64, 0.75f, 0x202, true}, {64, 0.999f, 0, false},
    };
    for (const Case &c : cases) {
        numAlphaTables = c.tables;
        spriteExt[12].alpha = c.alpha;
        memset(automapSpriteBits, 0, sizeof automapSpriteBits);
        std::vector<uint8_t> without;
        SpriteRecord const s = sprite(2048, 2048, -2048, 53, 12, 0);
        drawFrames(512, 2048, -4096, 0, 0, {s}, &without);
        EXPECT_EQ(renderBitTest(automapSpriteBits, 12), c.drawn ? 1 : 0) << c.alpha;
        EXPECT_EQ(frame != without, c.drawn) << c.alpha;
        if (c.drawn) {
            EXPECT_EQ(viewSprites[0].flags, c.flags) << c.alpha;
        }
        if (c.drawn && c.flags) {   // blended: not the plain colour
            bool plain = false;
            for (int32_t y = 0; y < viewHeight; ++y)
                for (int32_t x = 0; x < viewWidth; ++x) plain |= pixel(frame, x, y) == 9;
            EXPECT_FALSE(plain) << c.alpha;
        }
    }
    spriteExt[12].alpha = 0;
}

TEST_F(MaskedTest, UncheckedViewSpritesAreRefused)
{
    renderKitBoxRoom();
    paint();
    tiles.add(54, 16, 16, 9);
    automapEnabled = 1;
    SpriteRecord bad[4];
    for (SpriteRecord &s : bad) s = sprite(2048, 2048, -2048, 54, 1, 0);
    bad[0].owner = 16384;
    bad[1].sectnum = sectorCount;
    bad[2].picnum = 30720;
    bad[3].owner = -1;
    for (const SpriteRecord &s : bad) {
        std::vector<uint8_t> without;
        drawFrames(512, 2048, -4096, 0, 0, {s}, &without);
        EXPECT_EQ(frame, without);
    }
    // More sprites than the list holds: clamped, and the pass ends with an empty list.
    renderDrawSectors(512, 2048, -4096, 0, 100 << 16, 0);
    for (int32_t k = 0; k < kMaxViewSprites; ++k) viewSprites[k] = sprite(2048, 1000 + k % 2000, -2048, 54, 2, 0);
    viewSpriteCount = kMaxViewSprites + 500;
    renderDrawSpritesAndMaskedWalls();
    EXPECT_EQ(viewSpriteCount, 0);
    EXPECT_EQ(renderBitTest(automapSpriteBits, 2), 1);
}

// --- wall-aligned sprites ------------------------------------------------------------------------------------

TEST_F(MaskedTest, WallSpriteColumnsMatchARayRectangleReference)
{
    renderKitBoxRoom();
    paint();
    tiles.addColumns(55, 32, 32);   // texel = its column: 0..31, below every world colour
    int32_t const sx = 2048, sy = 2048, sz = -1024;
    for (uint16_t sided : {uint16_t(0), uint16_t(0x40)}) {
        for (int32_t side = 0; side < 2; ++side) {
            SpriteRecord s = sprite(sx, sy, sz, 55, 13, 0);
            s.flags = uint16_t(0x10 | sided);
            s.xscale = 96, s.yscale = 80;
            int32_t const ex = side ? 3600 : 500, ey = 2100, ez = -3000, angle = side ? 1024 : 0;
            std::vector<uint8_t> const f = drawFrames(ex, ey, ez, angle, 0, {s});
            // The picture spans y from sy + w/2 * xscale/4 (column 0) down by w * xscale/4.
            double const y1 = sy + 16.0 * 96 / 4, y2 = y1 - 32.0 * 96 / 4;
            double const top = sz - 32.0 * 80 * 4, bottom = sz;
            int32_t hits = 0, misses = 0, checked = 0;
            auto reference = [&](int32_t px, int32_t py) {
                double dx, dy, dz;
                ray(angle, px, py, &dx, &dy, &dz);
                double const t = (sx - ex) / dx;
                double const y = ey + t * dy, z = ez + t * dz;
                if (t <= 0 || y > y1 || y < y2 || z < top || z > bottom) return -1;
                return int32_t((y1 - y) / (y1 - y2) * 32);
            };
            for (int32_t py = 1; py < viewHeight - 1; ++py)
                for (int32_t px = 1; px < viewWidth - 1; ++px) {
                    int32_t const r = reference(px, py);
                    bool edge = false;
                    for (int32_t oy = -1; oy <= 1; ++oy)
                        for (int32_t ox = -1; ox <= 1; ++ox) edge |= (reference(px + ox, py + oy) < 0) != (r < 0);
                    uint8_t const got = pixel(f, px, py);
                    bool const isSprite = got < 32;
                    if (r >= 0) hits += isSprite;
                    if (edge) continue;
                    ++checked;
                    bool const expectSprite = r >= 0 && !(sided && side == 0);
                    ASSERT_EQ(isSprite, expectSprite) << px << "," << py << " side " << side << " sided " << sided;
                    if (isSprite) {
                        ASSERT_NEAR(got, r, 1) << px << "," << py << " side " << side;
                        ++misses;
                    }
                }
            EXPECT_GT(checked, 1000);
            if (!(sided && side == 0)) EXPECT_GT(misses, 200) << "side " << side;
            else EXPECT_EQ(hits, 0);
        }
    }
}

TEST_F(MaskedTest, WallSpriteAcrossAPortalIsClippedByIt)
{
    worldTestReset();
    addSector({{{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}}, -16384, 0);
    // The far room is taller both ways, so the portal narrows the columns at both ends.
    addSector({{{4096, 0}, {8192, 0}, {8192, 4096}, {4096, 4096}}}, -24576, 4096);
    linkPortals();
    paint();
    tiles.add(56, 64, 64, 7);
    // Standing on the portal's line, in the far room, reaching back into the near one.
    SpriteRecord s = sprite(4096, 2048, 2048, 56, 14, 1);
    s.flags = 0x10;
    s.ang = 512;
    s.xscale = s.yscale = 64;
    std::vector<uint8_t> without;
    std::vector<uint8_t> const with = drawFrames(1024, 1200, -8192, 0, 0, {s}, &without);
    int32_t drawn = 0;
    for (int32_t y = 0; y < viewHeight; ++y)
        for (int32_t x = 0; x < viewWidth; ++x) {
            if (pixel(with, x, y) == pixel(without, x, y)) continue;
            ++drawn;
            // Never over the near room's own surfaces: only through the portal's opening.
            uint8_t const under = pixel(without, x, y);
            ASSERT_TRUE(under == 101 || under == 121 || (under >= 200 + sectors[1].firstwall && under < 200 + wallCount))
                << x << "," << y << " over " << int(under);
        }
    EXPECT_GT(drawn, 50);
}

}  // namespace

namespace {

// --- occlusion against a float painter ---------------------------------------------------------------

TEST_F(MaskedTest, SpritesAndAGrateAgreeWithAFloatDepthPainter)
{
    worldTestReset();
    // The near room opens through a grate in the middle of its east wall.
    addSector({{{0, 0}, {4096, 0}, {4096, 1024}, {4096, 3072}, {4096, 4096}, {0, 4096}}}, -16384, 0);
    addSector({{{4096, 0}, {8192, 0}, {8192, 4096}, {4096, 4096}, {4096, 3072}, {4096, 1024}}}, -16384, 0);
    linkPortals();
    // Only the middle of the shared line is open; its two ends stay solid on both sides.
    int32_t grateWall = -1;
    for (int32_t w = 0; w < wallCount; ++w) {
        if (walls[w].nextsector < 0) continue;
        int32_t const lo = std::min(walls[w].y, walls[walls[w].nextpoint].y);
        if (lo != 1024) walls[w].nextsector = walls[w].nextwall = -1;
        else if (w < sectors[0].wallcount) grateWall = w;
    }
    paint();
    ASSERT_GE(grateWall, 0);
    uint8_t *g = tiles.add(60, 64, 64);
    for (int32_t c = 0; c < 64; ++c)
        for (int32_t r = 0; r < 64; ++r) g[c * 64 + r] = ((c / 16 + r / 32) % 2 == 0) ? uint8_t(240 + (c / 16) % 4) : 255;
    tiles.add(61, 16, 32, 9);
    tiles.add(62, 16, 32, 11);
    tiles.add(63, 16, 32, 13);

    int32_t const ex = 1000, ey = 2000, ez = -6000;
    std::vector<SpriteRecord> list;
    list.push_back(sprite(3000, 2300, -2000, 61, 1, 0));   // in front of the grate
    list.push_back(sprite(5000, 2000, 0, 62, 2, 1));   // behind it
    // Behind it, across the edge of the wedge from the eye through the grate's end.
    list.push_back(sprite(4700, 900, 0, 63, 3, 1));
    list[1].xscale = 200, list[1].yscale = 120;
    list[2].xscale = 160, list[2].yscale = 100;

    std::vector<uint8_t> background;
    drawFrames(ex, ey, ez, 0, 0, {}, &background);
    walls[grateWall].flags = uint16_t(walls[grateWall].flags | 0x10);
    walls[grateWall].overpicnum = 60;
    std::vector<uint8_t> const got = drawFrames(ex, ey, ez, 0, 0, list);

    double const half = viewWidth / 2.0;
    auto expected = [&](int32_t px, int32_t py) -> int32_t {
        double dx, dy, dz;
        ray(0, px, py, &dx, &dy, &dz);
        RayHit const h = rayCast(ex, ey, ez, dx, dy, dz, 0);
        double best = h.kind == RayHitKind::Nothing ? 1e30 : (h.x - ex);   // depth along x
        int32_t colour = pixel(background, px, py);
        // The grate: plane x = 4096 between y 1024 and 3072.
        double const t = (4096 - ex) / dx;
        double const gy = ey + t * dy, gz = ez + t * dz;
        // Pixels at the grate's own edges are left out through this mark.
        int32_t const mark = gy > 1024 && gy < 3072 && gz > -16384 && gz < 0 ? 1000 : 0;
        if (mark && t < best) {
            int32_t const c = int32_t((gy - 1024) / 32) & 63, r = int32_t((gz + 16384) / 256) & 63;
            if (g[c * 64 + r] != 255) best = t, colour = g[c * 64 + r];
        }
        for (const SpriteRecord &s : list) {
            double const D = s.x - ex, L = s.y - ey;
            double const top = viewHorizon + (s.z - 32.0 * s.yscale * 4 - ez) / 16 / D * half / kV;
            double const bottom = viewHorizon + (s.z - ez) / 16 / D * half / kV;
            double const widthPx = (bottom - top) * (16.0 * s.xscale) / (32.0 * s.yscale);
            double const centre = half + half * L / D;
            if (px + 0.5 < centre - widthPx / 2 || px + 0.5 > centre + widthPx / 2 || py + 0.5 < top || py + 0.5 > bottom)
                continue;
            if (D < best) best = D, colour = (s.picnum == 61 ? 9 : s.picnum == 62 ? 11 : 13);
        }
        return colour + mark;
    };
    int32_t compared = 0, spritePixels[3] = {0, 0, 0};
    for (int32_t py = 2; py < viewHeight - 2; ++py)
        for (int32_t px = 2; px < viewWidth - 2; ++px) {
            int32_t const e = expected(px, py);
            bool edge = false;
            // The 3D pass's own column edges may sit a pixel or two from the float ones.
            for (int32_t oy = -2; oy <= 2 && !edge; ++oy)
                for (int32_t ox = -2; ox <= 2 && !edge; ++ox) edge = expected(px + ox, py + oy) != e;
            if (edge) continue;
            ++compared;
            ASSERT_EQ(int32_t(pixel(got, px, py)), e % 1000) << px << "," << py;
            if (e % 1000 == 9) ++spritePixels[0];
            if (e % 1000 == 11) ++spritePixels[1];
            if (e % 1000 == 13) ++spritePixels[2];
        }
    EXPECT_GT(compared, viewWidth * viewHeight / 2);
    for (int32_t k = 0; k < 3; ++k) EXPECT_GT(spritePixels[k], 10) << k;
}

}  // namespace
