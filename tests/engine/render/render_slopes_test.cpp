// Sloped ceilings and floors against a ray-plane reference on both paths, fixed loop
// instances against general ones, and closed mazes with every plane sloped.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "framelimit.h"
#include "render_fixture.h"
#include "render_slopes.h"
#include "renderkit.h"
#include "sector.h"
#include "world.h"

namespace {

int32_t noShade(int32_t, int32_t) { return 0; }

struct SlopeTest : RenderFixture {
    using RenderFixture::tiles;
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

// One view of the texel-encoding room: the floor (or ceiling) of sector 0 sloped by slope,
// the eye z units from it at its middle.
struct SlopeView {
    int16_t slope;
    int32_t z, angle, horizon;
};
// Slopes up, down and steep.
constexpr SlopeView kSlopeViews[] = {{1024, 1500, 300, 100}, {-2048, 2500, 700, 120}, {6000, 3000, 1100, 60}};

// The ray through a pixel against the plane z = A + Bx x + By y, fitted through the engine's
// own heights of the plane (exact up to their integer rounding). The ray meets the plane at
// (X, Y), whose texel is X / 16 or Y / 16 (64 texels per 1024 units; rows count towards
// negative y).
struct RayPlane {
    double A, Bx, By;
    int32_t ex, ey, ez, angle, width, horizon, byRows;

    RayPlane(const SlopeView &v, int32_t isFloor, int32_t byRows_, int32_t ex_, int32_t ey_, int32_t ez_)
        : ex(ex_), ey(ey_), ez(ez_), angle(v.angle), width(viewWidth), horizon(viewHorizon), byRows(byRows_)
    {
        auto z = [&](int32_t x, int32_t y) -> double {
            return isFloor ? sectorGetSlopedFloorZ(&sectors[0], x, y) : sectorGetSlopedCeilingZ(&sectors[0], x, y);
        };
        int32_t const span = 8192;
        A = z(0, 0), Bx = (z(span, 0) - A) / span, By = (z(0, span) - A) / span;
    }
    bool texel(int32_t px, int32_t py, int32_t *out) const
    {
        double const half = width / 2.0, a = angle * M_PI / 1024;
        double const lateral = (px + 0.5 - half) / half;
        double const vertical = (py + 0.5 - horizon) / half * 1.25;
        double const dx = std::cos(a) - lateral * std::sin(a), dy = std::sin(a) + lateral * std::cos(a);
        double const den = vertical * 16 - Bx * dx - By * dy;
        if (std::fabs(den) <= 1e-9) return false;
        double const t = (A + Bx * ex + By * ey - ez) / den;
        double const X = ex + t * dx, Y = ey + t * dy;
        if (t <= 0 || X < 64 || Y < 64 || X > 8192 - 64 || Y > 8192 - 64) return false;
        *out = int32_t(std::floor(byRows ? -Y / 16 : X / 16)) & 63;
        return true;
    }
    // Away from texel edges: the pixel and its four neighbours show the same texel.
    bool stable(int32_t px, int32_t py, int32_t *out) const
    {
        int32_t n;
        if (!texel(px, py, out)) return false;
        for (auto [ox, oy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
            if (!texel(px + ox, py + oy, &n) || n != *out) return false;
        return true;
    }
};

}  // namespace

// The room of tile 2 encoding its column (or row) in each texel, the plane sloped by
// sloped (or flat when sloped is 0) by the view's slope; returns the reference for the frame drawn.
RayPlane drawSlopeView(SlopeTest &t, const SlopeView &v, int32_t isFloor, int32_t byRows, int32_t sloped)
{
    worldTestReset();
    renderKitBoxRoom(8192, 8192);
    t.tiles.add(1, 64, 64, kRenderTestTileColour);
    t.tiles.add(2, 64, 64, kRenderTestTileColour);
    t.tiles.add(3, 64, 64, kRenderTestTileColour);
    int32_t const plane = isFloor ? 2 : 3;
    if (byRows)
        t.tiles.addRows(plane, 64, 64);
    else
        t.tiles.addColumns(plane, 64, 64);
    SectorRecord &S = sectors[0];
    if (isFloor) {
        S.floorflags = int16_t(sloped ? 2 : 0), S.floorslope = v.slope, S.ceilingz = -200000;
    } else {
        S.ceilingflags = int16_t(sloped ? 2 : 0), S.ceilingslope = int16_t(-v.slope), S.ceilingz = -16384, S.floorz = 200000;
    }
    int32_t const ex = 4096, ey = 4096;
    int32_t const ez = isFloor ? sectorGetSlopedFloorZ(&S, ex, ey) - v.z : sectorGetSlopedCeilingZ(&S, ex, ey) + v.z;
    t.draw(ex, ey, ez, v.angle, isFloor ? v.horizon : 200 - v.horizon);   // ceilings: the floor's view mirrored
    return RayPlane(v, isFloor, byRows, ex, ey, ez);
}

// Of the pixels whose neighbours show the same texel, 97% lie within one texel and 97%
// match exactly, on both paths.
TEST_F(SlopeTest, SlopedFloorsFollowTheRayPlaneReference)
{
    for (int32_t fp : {0, 1})
        for (const SlopeView &v : kSlopeViews)
            for (int32_t byRows : {0, 1}) {
                r_fpgrouscan = fp;
                RayPlane const ref = drawSlopeView(*this, v, 1, byRows, 1);
                int32_t checked = 0, matched = 0, near = 0;
                for (int32_t py = 1; py < viewHeight - 1; ++py)
                    for (int32_t px = 1; px < viewWidth - 1; ++px) {
                        int32_t t;
                        if (!ref.stable(px, py, &t)) continue;
                        ++checked;
                        matched += at(viewWindowX1 + px, viewWindowY1 + py) == t;
                        near += texelDistance(at(viewWindowX1 + px, viewWindowY1 + py), t) <= 1;
                    }
                ASSERT_GT(checked, 500) << v.slope;
                EXPECT_GE(near, checked * 0.97) << "slope " << v.slope << " fp " << fp << " rows " << byRows;
                EXPECT_GE(matched, checked * 0.97)
                    << "slope " << v.slope << " fp " << fp << " rows " << byRows << ": " << matched << "/" << checked;
            }
}

// The fixed-point and the floating-point paths draw the same texels on at least 98% of
// the pixels away from texel edges, for slopes up and down and both texture axes. (A
// column interpolated linearly between divisions 16 rows apart drew 78-92% alike here.)
TEST_F(SlopeTest, FixedAndFloatingPathsAgree)
{
    for (const SlopeView &v : kSlopeViews)
        for (int32_t isFloor : {0, 1})
            for (int32_t byRows : {0, 1}) {
                std::vector<uint8_t> frames[2];
                RayPlane ref = drawSlopeView(*this, v, isFloor, byRows, 1);
                for (int32_t fp : {0, 1}) {
                    r_fpgrouscan = fp;
                    ref = drawSlopeView(*this, v, isFloor, byRows, 1);
                    frames[fp] = frame;
                }
                int32_t checked = 0, same = 0;
                for (int32_t py = 1; py < viewHeight - 1; ++py)
                    for (int32_t px = 1; px < viewWidth - 1; ++px) {
                        int32_t t;
                        if (!ref.stable(px, py, &t)) continue;
                        size_t const i = size_t((viewWindowY1 + py + kGuard) * pitch + viewWindowX1 + px + kGuard);
                        ++checked;
                        same += frames[0][i] == frames[1][i];
                    }
                ASSERT_GT(checked, 500) << v.slope << " floor " << isFloor;
                EXPECT_GE(same, checked * 0.98)
                    << "slope " << v.slope << " floor " << isFloor << " rows " << byRows << ": " << same << "/" << checked;
            }
}

// A plane with the sloped flag and slope 0 draws the texels of the flat plane, ceiling and
// floor. The floating-point path divides exactly: every pixel away from texel edges alike
// and 98% of all the plane's pixels (the rest on texel edges, where the flat rows' stepped
// coordinates round apart). The fixed-point path takes its reciprocal from the table at
// z >> 6 (the depth rounded down to 64 and 11 bits of mantissa), so its texel edges sit a
// little outward: 98% alike away from them, 90% over the plane.
TEST_F(SlopeTest, SlopeZeroDrawsTheFlatPlane)
{
    SlopeView const level{0, 1500, 300, 100};
    for (int32_t fp : {0, 1})
        for (int32_t isFloor : {0, 1})
            for (int32_t byRows : {0, 1}) {
                r_fpgrouscan = fp;
                drawSlopeView(*this, level, isFloor, byRows, 0);
                std::vector<uint8_t> const flat = frame;
                RayPlane const ref = drawSlopeView(*this, level, isFloor, byRows, 1);
                int32_t plane = 0, same = 0, checked = 0, stableSame = 0;
                for (int32_t py = 1; py < viewHeight - 1; ++py)
                    for (int32_t px = 1; px < viewWidth - 1; ++px) {
                        size_t const i = size_t((viewWindowY1 + py + kGuard) * pitch + viewWindowX1 + px + kGuard);
                        int32_t t;
                        if (!ref.texel(px, py, &t)) continue;
                        ++plane, same += flat[i] == frame[i];
                        if (!ref.stable(px, py, &t)) continue;
                        ++checked;
                        stableSame += flat[i] == frame[i] && frame[i] == t;
                    }
                std::string const where = "fp " + std::to_string(fp) + " floor " + std::to_string(isFloor) +
                                          " rows " + std::to_string(byRows);
                ASSERT_GT(checked, 500) << where;
                EXPECT_GE(stableSame, checked * (fp ? 1.0 : 0.98)) << where << ": " << stableSame << "/" << checked;
                EXPECT_GE(same, plane * (fp ? 0.98 : 0.90)) << where << ": " << same << "/" << plane;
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

