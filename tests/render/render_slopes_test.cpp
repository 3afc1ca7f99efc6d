// Sloped ceilings and floors against a ray-plane reference on both paths, fixed loop
// instances against general ones, and closed mazes with every plane sloped.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "framelimit.h"
#include "render_fixture.h"
#include "render_slopes.h"
#include "renderkit.h"
#include "sector.h"
#include "world.h"

namespace {

int32_t noShade(int32_t, int32_t) { return 0; }

struct SlopeTest : RenderFixture {
    void SetUp() override
    {
        RenderFixture::SetUp();
        renderShadeHook = noShade;   // row 0 maps every colour to itself
    }
    void TearDown() override
    {
        renderShadeHook = nullptr;
        r_fpgrouscan = 1;
        classicUseGeneralLoops(0);
        RenderFixture::TearDown();
    }
    void clearFrame() { std::fill(frame.begin(), frame.end(), kSentinel); }
    void draw(int32_t x, int32_t y, int32_t z, int32_t angle, int32_t horizon)
    {
        clearFrame();
        renderDrawSectors(x, y, z, angle << 16, horizon << 16, 0);
    }
    static int32_t texelDistance(int32_t p, int32_t q)
    {
        if (p >= 64 || q >= 64) return 64;
        int32_t const d = std::abs(p - q);
        return std::min(d, 64 - d);
    }
};

// The floor of sector 0 as the plane z = A + Bx x + By y, fitted through the engine's own
// sloped heights (exact for a plane up to their integer rounding).
struct Plane {
    double A, Bx, By;
};
Plane floorPlane(int32_t span)
{
    double const z00 = sectorGetSlopedFloorZ(&sectors[0], 0, 0);
    double const z10 = sectorGetSlopedFloorZ(&sectors[0], span, 0);
    double const z01 = sectorGetSlopedFloorZ(&sectors[0], 0, span);
    return {z00, (z10 - z00) / span, (z01 - z00) / span};
}

}  // namespace

// Each texel says its own column (tile 2 by columns) or row (by rows); the ray through a
// pixel meets the plane at (X, Y), whose texel is X / 16 and Y / 16 (64 texels per 1024
// units), rows counting towards negative y. Of the pixels whose neighbours show the same
// texel, 97% lie within one texel, and on the fixed path 97% match exactly.
TEST_F(SlopeTest, SlopedFloorsFollowTheRayPlaneReference)
{
    // z: the eye above the floor at its position.
    struct Case { int16_t slope; int32_t z, angle, horizon; };
    Case const cases[] = {{1024, 1500, 300, 100}, {-2048, 2500, 700, 120}, {6000, 3000, 1100, 60}};
    for (int32_t fp : {0, 1})
        for (const Case &c : cases)
            for (int32_t byRows : {0, 1}) {
                worldTestReset();
                renderKitBoxRoom(8192, 8192);
                tiles.add(1, 64, 64, kRenderTestTileColour);
                tiles.add(3, 64, 64, kRenderTestTileColour);
                if (byRows)
                    tiles.addRows(2, 64, 64);
                else
                    tiles.addColumns(2, 64, 64);
                sectors[0].floorflags = 2;
                sectors[0].floorslope = c.slope;
                sectors[0].ceilingz = -200000;
                r_fpgrouscan = fp;
                int32_t const ex = 4096, ey = 4096;
                int32_t const ez = sectorGetSlopedFloorZ(&sectors[0], ex, ey) - c.z;
                draw(ex, ey, ez, c.angle, c.horizon);
                Plane const P = floorPlane(8192);

                double const half = viewWidth / 2.0;
                double const a = c.angle * M_PI / 1024;
                auto texel = [&](int32_t px, int32_t py, int32_t *out) {
                    double const lateral = (px + 0.5 - half) / half;
                    double const vertical = (py + 0.5 - viewHorizon) / half * 1.25;
                    double const dx = std::cos(a) - lateral * std::sin(a), dy = std::sin(a) + lateral * std::cos(a);
                    double const dz = vertical * 16;
                    double const den = dz - P.Bx * dx - P.By * dy;
                    if (den <= 1e-9) return false;
                    double const t = (P.A + P.Bx * ex + P.By * ey - ez) / den;
                    double const X = ex + t * dx, Y = ey + t * dy;
                    if (X < 64 || Y < 64 || X > 8192 - 64 || Y > 8192 - 64) return false;
                    double const v = byRows ? -Y / 16 : X / 16;
                    *out = int32_t(std::floor(v)) & 63;
                    return true;
                };
                int32_t checked = 0, matched = 0, near = 0;
                for (int32_t py = 1; py < viewHeight - 1; ++py)
                    for (int32_t px = 1; px < viewWidth - 1; ++px) {
                        int32_t t, n;
                        if (!texel(px, py, &t)) continue;
                        bool edge = false;
                        for (auto [ox, oy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                            if (!texel(px + ox, py + oy, &n) || n != t) edge = true;
                        if (edge) continue;
                        ++checked;
                        matched += at(viewWindowX1 + px, viewWindowY1 + py) == t;
                        near += texelDistance(at(viewWindowX1 + px, viewWindowY1 + py), t) <= 1;
                    }
                ASSERT_GT(checked, 500) << c.slope;
                // Every pixel within one texel; away from texel edges the fixed path exactly.
                EXPECT_GE(near, checked * 0.97) << "slope " << c.slope << " fp " << fp << " rows " << byRows;
                if (!fp) {
                    EXPECT_GE(matched, checked * 0.97)
                        << "slope " << c.slope << " rows " << byRows << ": " << matched << "/" << checked;
                }
            }
}

// Fixed-shape loop instances write what the general ones write, opaque, masked and
// translucent, on both paths, with a tile size outside the fixed table as well.
TEST_F(SlopeTest, FixedAndGeneralLoopsDrawTheSameFrames)
{
    renderKitAddTiles(tiles);
    RenderTestTile holes(128, 32, 5, true);
    uint8_t *p = tiles.add(7, 128, 32);
    std::copy(holes.pixels.begin(), holes.pixels.end(), p);
    tiles.add(8, 2048, 4, 9);
    for (int32_t tile : {2, 7, 8})
        for (int32_t mode : {0x000, 0x080, 0x100, 0x180})
            for (int32_t fp : {0, 1}) {
                worldTestReset();
                renderKitBoxRoom(8192, 8192);
                sectors[0].floorflags = int16_t(2 | mode);
                sectors[0].floorslope = 2500;
                sectors[0].floorpicnum = int16_t(tile);
                r_fpgrouscan = fp;
                renderShadeHook = nullptr;
                classicUseGeneralLoops(0);
                draw(4000, 3000, -20000, 900, 90);
                std::vector<uint8_t> const fast = frame;
                classicUseGeneralLoops(1);
                draw(4000, 3000, -20000, 900, 90);
                EXPECT_EQ(fast, frame) << "tile " << tile << " mode " << mode << " fp " << fp;
            }
}

// Every ceiling and floor of a maze sloped, random cameras: no pixel of the window is
// left unwritten and nothing outside it is written, on both paths.
TEST_F(SlopeTest, MazesWithEveryPlaneSlopedLeaveNoHoles)
{
    renderKitAddTiles(tiles);
    std::mt19937 rng(7);
    for (int32_t fp : {0, 1}) {
        r_fpgrouscan = fp;
        renderKitMaze(6, 5, 3);
        for (int32_t s = 0; s < sectorCount; ++s) {
            sectors[s].floorflags |= 2, sectors[s].ceilingflags |= 2;
            sectors[s].floorslope = int16_t(int32_t(rng() % 2001) - 1000);
            sectors[s].ceilingslope = int16_t(int32_t(rng() % 2001) - 1000);
        }
        for (int32_t k = 0; k < 6; ++k) {
            int32_t const s = int32_t(rng() % uint32_t(sectorCount));
            const WallRecord &w0 = walls[sectors[s].firstwall];
            const WallRecord &w2 = walls[walls[w0.nextpoint].nextpoint];
            int32_t const x = (w0.x + w2.x) / 2, y = (w0.y + w2.y) / 2;
            int32_t const zc = sectorGetSlopedCeilingZ(&sectors[s], x, y), zf = sectorGetSlopedFloorZ(&sectors[s], x, y);
            if (zf - zc < 2048) continue;
            int32_t const z = zc + (zf - zc) / 2, angle = int32_t(rng() % 2048), horizon = 60 + int32_t(rng() % 80);
            int32_t holes = 0, outside = 0;
            std::vector<uint8_t> first;
            for (uint8_t fill : {uint8_t(0xEE), uint8_t(0x11)}) {
                std::fill(frame.begin(), frame.end(), fill);
                renderDrawSectors(x, y, z, angle << 16, horizon << 16, int16_t(s));
                if (first.empty()) {
                    first = frame;
                    continue;
                }
                for (int32_t yy = -kGuard; yy < frameH + kGuard; ++yy)
                    for (int32_t xx = -kGuard; xx < frameW + kGuard; ++xx) {
                        size_t const i = size_t((yy + kGuard) * pitch + xx + kGuard);
                        bool const kept = first[i] == 0xEE && frame[i] == 0x11;
                        if (inWindow(xx, yy)) holes += kept;
                        else outside += !kept;
                    }
            }
            EXPECT_EQ(holes, 0) << "fp " << fp << " sector " << s << " angle " << angle;
            EXPECT_EQ(outside, 0);
        }
    }
}
