// Whole frames from the textured bunch drawer: every view pixel written from random cameras
// in closed maps, agreement with a floating-point ray caster (surfaces on small and large maps, and floor and ceiling
// texels in both alignments), texture coordinates on walls
// (column order, flip, panning, pinning), the four-column grouping, and golden frames as change detectors.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "crc32.h"
#include "map.h"
#include "raycast.h"
#include "render_fixture.h"
#include "render_planes.h"
#include "render_texture.h"
#include "render_walls.h"
#include "render_walltex.h"
#include "renderkit.h"
#include "sector.h"

namespace {

struct FrameTest : RenderFixture {
    // Pixels of the window that a draw did not write: drawn over two sentinels, a pixel
    // is unwritten only when it kept both. Returns the count; writes outside the window
    // count too.
    int32_t unwritten(const std::function<void()> &draw, int32_t *outside)
    {
        std::vector<uint8_t> first;
        int32_t holes = 0;
        *outside = 0;
        for (uint8_t fill : {uint8_t(0xEE), uint8_t(0x11)}) {
            std::fill(frame.begin(), frame.end(), fill);
            draw();
            if (first.empty()) {
                first = frame;
                continue;
            }
            for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
                for (int32_t x = -kGuard; x < frameW + kGuard; ++x) {
                    size_t const i = size_t((y + kGuard) * pitch + x + kGuard);
                    bool const kept = first[i] == 0xEE && frame[i] == 0x11;
                    if (inWindow(x, y)) holes += kept;
                    else *outside += !kept;
                }
        }
        return holes;
    }
};

TEST_F(FrameTest, EveryViewPixelIsWrittenFromRandomCamerasInClosedMaps)
{
    std::mt19937 rng(12);
    renderKitAddTiles(tiles);
    for (int32_t map = 0; map < 3; ++map) {
        if (map == 0) renderKitMaze(6, 5, 3);
        if (map == 1) renderKitMaze(20, 10, 1);
        if (map == 2) buildRoomWithPillar();
        if (map == 2)
            for (int32_t i = 0; i < wallCount; ++i) walls[i].x *= 20, walls[i].y *= 20, walls[i].xscale = 8, walls[i].yscale = 8;
        for (int32_t round = 0; round < 60; ++round) {
            int32_t x, y;
            int16_t s;
            do {
                x = int32_t(rng() % 20480), y = int32_t(rng() % 10240);
                s = -1;
                sectorUpdate(x, y, &s);
            } while (s < 0);
            int32_t const cz = sectors[s].ceilingz, fz = sectors[s].floorz;
            int32_t const z = cz + 64 + int32_t(rng() % uint32_t(fz - cz - 128));
            int32_t const angle = int32_t(rng() % 2048), horizon = 40 + int32_t(rng() % 120);
            int32_t outside = 0;
            int32_t const holes =
                unwritten([&] { renderDrawSectors(x, y, z, angle << 16, horizon << 16, s); }, &outside);
            ASSERT_EQ(holes, 0) << "map " << map << " camera " << x << "," << y << "," << z << " angle " << angle
                                << " horizon " << horizon;
            ASSERT_EQ(outside, 0);
        }
    }
}

// Solid colours per surface against a floating-point ray caster through sectors.
struct RayCastTest : FrameTest {
    // Rows of the view: at the y/x aspect of 1.0 a row is 4/5 of a column's angle.
    static constexpr double kV = 1.25, kL = 1;
    // Surface colours: wall w -> 40 + w, ceiling of s -> 100 + s, floor of s -> 120 + s.
    void paint()
    {
        for (int32_t w = 0; w < wallCount; ++w) {
            tiles.add(200 + w, 16, 16, uint8_t(40 + w));
            walls[w].picnum = int16_t(200 + w);
            walls[w].xscale = walls[w].yscale = 8;
        }
        for (int32_t s = 0; s < sectorCount; ++s) {
            tiles.add(300 + s, 16, 16, uint8_t(100 + s));
            tiles.add(320 + s, 16, 16, uint8_t(120 + s));
            sectors[s].ceilingpicnum = int16_t(300 + s);
            sectors[s].floorpicnum = int16_t(320 + s);
        }
    }

    // The colour the eye sees through window pixel (px, py).
    uint8_t cast(double ex, double ey, double ez, double angle, int32_t px, int32_t py, int32_t sector)
    {
        double const half = viewWidth / 2.0;
        double const lateral = (px + 0.5 - half) / half;
        double const vertical = (py + 0.5 - viewHorizon) / half * kV;   // square pixels
        double const a = angle * M_PI / 1024;
        double const dx = std::cos(a) - kL * lateral * std::sin(a), dy = std::sin(a) + kL * lateral * std::cos(a);
        RayHit const h = rayCast(ex, ey, ez, dx, dy, vertical * 16, sector);   // 16 z units per unit
        switch (h.kind) {
        case RayHitKind::Ceiling: return uint8_t(100 + h.sector);
        case RayHitKind::Floor: return uint8_t(120 + h.sector);
        case RayHitKind::Wall: return uint8_t(40 + h.wall);
        default: return 0;
        }
    }
};

// Two maps, scaled by `scale` with their cameras: three rooms (0 west, 1 east of it and
// lower, 2 south of 1 and taller), and a room around a raised platform, whose front must
// be drawn before the room's far wall behind it.
struct RayCastRooms : RayCastTest {
    struct Camera { int32_t x, y, z, angle, horizon; };
    std::vector<Camera> cameras;

    void build(int32_t map, int32_t scale)
    {
        sceneVisibility = 0;   // no depth shading: every surface shows its own colour
        worldTestReset();
        auto loop = [scale](std::vector<Vec2> points) {
            for (Vec2 &p : points) p.x *= scale, p.y *= scale;
            return points;
        };
        if (map == 0) {
            addSector({loop({{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}})}, -16384 * scale, 0);
            addSector({loop({{4096, 0}, {8192, 0}, {8192, 4096}, {4096, 4096}})}, -12288 * scale, -2048 * scale);
            addSector({loop({{4096, 4096}, {8192, 4096}, {8192, 8192}, {4096, 8192}})}, -20000 * scale, 1024 * scale);
            cameras = {{1000, 2000, -8000, 0, 100}, {2000, 1000, -4000, 200, 100}, {6000, 2000, -6000, 600, 80},
                       {3000, 3500, -10000, 1900, 130}, {6000, 1500, -7000, 400, 100}};
        } else {
            addSector({loop({{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}),
                       loop({{1536, 1536}, {1536, 2560}, {2560, 2560}, {2560, 1536}})},
                      -16384 * scale, 0);
            addSector({loop({{1536, 1536}, {2560, 1536}, {2560, 2560}, {1536, 2560}})}, -16384 * scale, -3072 * scale);
            cameras = {{300, 2048, -4000, 0, 100}, {400, 300, -3000, 256, 100}, {3800, 3000, -6000, 1100, 90},
                       {2048, 3900, -5000, 1536, 110}, {3500, 400, -9000, 800, 120}};
        }
        linkPortals();
        paint();
        for (int32_t w = 0; w < wallCount; ++w) walls[w].shade = 0;
    }
    // Draws from each camera and compares every pixel with the ray caster; mismatches
    // away from an edge between two surfaces go to *interior.
    void compare(int32_t scale, int32_t *mismatches, int32_t *interior, int32_t *total)
    {
        *mismatches = *interior = *total = 0;
        for (const Camera &k : cameras) {
            Camera const c{k.x * scale, k.y * scale, k.z * scale, k.angle, k.horizon};
            int16_t s = -1;
            sectorUpdate(c.x, c.y, &s);
            renderDrawSectors(c.x, c.y, c.z, c.angle << 16, c.horizon << 16, s);
            std::vector<uint8_t> want(size_t(viewWidth * viewHeight));
            for (int32_t py = 0; py < viewHeight; ++py)
                for (int32_t px = 0; px < viewWidth; ++px)
                    want[size_t(py * viewWidth + px)] = cast(c.x, c.y, c.z, c.angle, px, py, s);
            for (int32_t py = 0; py < viewHeight; ++py)
                for (int32_t px = 0; px < viewWidth; ++px) {
                    ++*total;
                    uint8_t const got = at(viewWindowX1 + px, viewWindowY1 + py);
                    uint8_t const expect = want[size_t(py * viewWidth + px)];
                    if (got == expect) continue;
                    ++*mismatches;
                    bool edge = false;
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx) {
                            int32_t const nx = px + dx, ny = py + dy;
                            if (nx < 0 || ny < 0 || nx >= viewWidth || ny >= viewHeight) continue;
                            edge |= want[size_t(ny * viewWidth + nx)] != expect;
                        }
                    *interior += !edge;
                }
        }
    }
};

// Each map at map scale and larger, where a wall's length times its distance from another
// wall's points passes 2^33: the wall order needs the whole 64-bit side values, or the
// platform's front goes missing behind the room's far wall.
TEST_F(RayCastRooms, SolidColouredSurfacesAgreeWithARayCasterExceptAtEdges)
{
    for (int32_t map : {0, 1})
        for (int32_t scale : {1, 24, 64}) {
            build(map, scale);
            int32_t mismatches, interior, total;
            compare(scale, &mismatches, &interior, &total);
            printf("ray caster, map %d, scale %d: %d of %d pixels differ, %d of them away from an edge\n", map, scale,
                   mismatches, total, interior);
            EXPECT_LE(mismatches, total * 3 / 100) << "map " << map << " scale " << scale;
            EXPECT_LE(interior, total / 1000) << "map " << map << " scale " << scale;
        }
}

// Floors and ceilings whose texel encodes its own column and row (low four bits of each)
// against the ray-plane intersection, in a five-sided room whose first wall runs along
// d = (1229, -1639) / 2048.6. World alignment puts 16 units on a texel, x along the tile's
// columns and -y along its rows; relative alignment (0x40) puts d . p along the columns and
// d x p along the rows, p measured from the first wall's start. 0x08 halves the texel,
// 0x04 swaps the two before 0x10 and 0x20 mirror them, and the pannings move them by
// pan x size / 256 texels.
TEST_F(RayCastTest, PlaneTexelsFollowTheRayPlaneIntersection)
{
    sceneVisibility = 0;
    worldTestReset();
    std::vector<Vec2> const room = {{0, 2000}, {1229, 361}, {4000, 1000}, {4000, 4000}, {0, 4000}};
    addSector({room}, -16384, 0);
    for (int32_t w = 0; w < wallCount; ++w) walls[w].picnum = 1, walls[w].xscale = walls[w].yscale = 8;
    tiles.add(1, 16, 16, kRenderTestTileColour);
    uint8_t *p = tiles.add(2, 64, 64);
    for (int32_t c = 0; c < 64; ++c)
        for (int32_t r = 0; r < 64; ++r) p[c * 64 + r] = uint8_t((c & 15) | (r & 15) << 4);
    sectors[0].floorpicnum = sectors[0].ceilingpicnum = 2;
    double const dLength = std::hypot(1229.0, 1639.0), dx = 1229 / dLength, dy = -1639 / dLength;
    // At least 32 units inside every wall.
    auto inside = [&](double x, double y) {
        for (size_t i = 0; i < room.size(); ++i) {
            Vec2 const a = room[i], b = room[(i + 1) % room.size()];
            double const ex = b.x - a.x, ey = b.y - a.y;
            if ((ex * (y - a.y) - ey * (x - a.x)) / std::hypot(ex, ey) < 32) return false;
        }
        return true;
    };

    struct Case { uint16_t flags; uint8_t xpan, ypan; };
    static const Case kCases[] = {{0, 0, 0},    {0x08, 0, 0},    {0x04, 0, 0},    {0x10, 0, 0},     {0x20, 0, 0},
                                  {0x34, 0, 0}, {0, 40, 0},      {0, 0, 200},     {0x14, 12, 100},  {0x40, 0, 0},
                                  {0x44, 0, 0}, {0x50, 0, 0},    {0x60, 0, 0},    {0x48, 30, 70},   {0x74, 0, 0}};
    struct Camera { int32_t x, y, z, angle, horizon; };
    static const Camera kFloorCameras[] = {{2048, 2800, -4000, 0, 40}, {1000, 3000, -6000, 1700, 60},
                                           {3100, 1900, -2500, 1500, 80}};
    static const Camera kCeilingCameras[] = {{2048, 2800, -12000, 300, 160}, {1000, 3000, -10000, 1800, 140},
                                             {3100, 1900, -14000, 1200, 120}};
    for (int32_t ceiling : {0, 1}) {
        for (const Case &k : kCases) {
            uint16_t &flags = ceiling ? sectors[0].ceilingflags : sectors[0].floorflags;
            flags = k.flags;
            (ceiling ? sectors[0].ceilingxpan : sectors[0].floorxpan) = k.xpan;
            (ceiling ? sectors[0].ceilingypan : sectors[0].floorypan) = k.ypan;
            int32_t const planeZ = ceiling ? sectors[0].ceilingz : sectors[0].floorz;
            int32_t checked = 0, wrong = 0;
            for (const Camera &cam : ceiling ? kCeilingCameras : kFloorCameras) {
                renderDrawSectors(cam.x, cam.y, cam.z, cam.angle << 16, cam.horizon << 16, 0);
                double const a = cam.angle * M_PI / 1024, half = viewWidth / 2.0;
                // Where the ray through (px, py) meets the plane; false on the other side of
                // the horizon or off the plane.
                auto hit = [&](double px, double py, double *fx, double *fy) {
                    double const lateral = (px - half) / half, vertical = (py - viewHorizon) / half * kV;
                    if (ceiling ? vertical >= 0 : vertical <= 0) return false;
                    double const t = (planeZ - cam.z) / (16 * vertical);
                    *fx = cam.x + t * (std::cos(a) - kL * lateral * std::sin(a));
                    *fy = cam.y + t * (std::sin(a) + kL * lateral * std::cos(a));
                    return inside(*fx, *fy);
                };
                for (int32_t py = 0; py < viewHeight; ++py)
                    for (int32_t px = 0; px < viewWidth; ++px) {
                        double fx, fy, ax, ay, bx, by;
                        if (!hit(px + 0.5, py + 0.5, &fx, &fy) || !hit(px + 1.5, py + 0.5, &ax, &ay) ||
                            !hit(px + 0.5, py + 1.5, &bx, &by))
                            continue;
                        double const texel = (k.flags & 0x08) ? 8 : 16;
                        // Only where a pixel covers less than a texel does "within one texel" mean anything.
                        if (std::hypot(ax - fx, ay - fy) > texel || std::hypot(bx - fx, by - fy) > texel) continue;
                        double cu = fx / texel, cv = -fy / texel;
                        if (k.flags & 0x40) {
                            double const rx = fx - room[0].x, ry = fy - room[0].y;
                            cu = (dx * rx + dy * ry) / texel;
                            cv = (dx * ry - dy * rx) / texel;
                        }
                        if (k.flags & 0x04) std::swap(cu, cv);
                        if (k.flags & 0x10) cu = -cu;
                        if (k.flags & 0x20) cv = -cv;
                        cu += k.xpan * 64 / 256.0, cv += k.ypan * 64 / 256.0;
                        int32_t const got = at(viewWindowX1 + px, viewWindowY1 + py);
                        auto near = [](int32_t drawn, double want) {
                            int32_t const d = (drawn - int32_t(std::floor(want))) & 15;
                            return d <= 1 || d == 15;
                        };
                        ++checked;
                        wrong += !(near(got & 15, cu) && near(got >> 4, cv));
                    }
            }
            flags = 0;
            EXPECT_GT(checked, 5000) << (ceiling ? "ceiling" : "floor") << " flags " << k.flags;
            EXPECT_EQ(wrong, 0) << (ceiling ? "ceiling" : "floor") << " flags " << k.flags << " pan " << int(k.xpan)
                                << "," << int(k.ypan) << ": " << wrong << " of " << checked
                                << " pixels off by more than a texel";
        }
        (ceiling ? sectors[0].ceilingxpan : sectors[0].floorxpan) = 0;
        (ceiling ? sectors[0].ceilingypan : sectors[0].floorypan) = 0;
    }
}

// Walls with a tile whose texel is its column index.
struct CoordinateTest : FrameTest {
    void SetUp() override
    {
        FrameTest::SetUp();
        sceneVisibility = 0;
        renderKitBoxRoom(16384, 4096);   // the north wall fills the view: one repetition across it
        renderKitAddTiles(tiles);
        tiles.addColumns(1, 64, 64);
    }
    // Texels along the window's middle row.
    std::vector<int32_t> middleRow()
    {
        std::vector<int32_t> row;
        int32_t const y = viewWindowY1 + viewHeight / 2;
        for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) row.push_back(at(x, y));
        return row;
    }
    void look() { renderDrawSectors(8192, 3900, -8000, 1536 << 16, 100 << 16, 0); }   // north wall, straight on
};

TEST_F(CoordinateTest, ColumnsAreMonotoneAndFlipAndPanningMoveThem)
{
    look();
    std::vector<int32_t> const plain = middleRow();
    for (size_t i = 1; i < plain.size(); ++i) ASSERT_GE(plain[i], plain[i - 1]) << i;
    EXPECT_GT(plain.back() - plain.front(), 20);

    for (int32_t w = 0; w < wallCount; ++w) walls[w].flags |= 0x8;
    look();
    std::vector<int32_t> const flipped = middleRow();
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(flipped[i], 63 - plain[i]) << i;

    for (int32_t w = 0; w < wallCount; ++w) walls[w].flags &= ~0x8, walls[w].xpan = 5;
    look();
    std::vector<int32_t> const panned = middleRow();
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(panned[i], (plain[i] + 5) & 63) << i;
}

TEST_F(CoordinateTest, TexturePinnedToTheFloorIgnoresTheCeilingHeight)
{
    tiles.addRows(1, 64, 64);
    auto column = [&] {
        look();
        std::vector<int32_t> c;
        for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y) c.push_back(at(viewWindowX1 + viewWidth / 2, y));
        return c;
    };
    // Pinned to the ceiling: moving the floor leaves the rows near the ceiling alone.
    std::vector<int32_t> const a = column();
    sectors[0].floorz = 4096;
    std::vector<int32_t> const b = column();
    for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(a[size_t(viewHeight / 2 - 10 + i)], b[size_t(viewHeight / 2 - 10 + i)]);
    // Pinned to the floor: the rows near the floor follow the floor, not the ceiling.
    for (int32_t w = 0; w < wallCount; ++w) walls[w].flags |= 0x04;
    sectors[0].floorz = 0;
    std::vector<int32_t> const c = column();
    sectors[0].ceilingz = -20000;
    std::vector<int32_t> const d = column();
    for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(c[size_t(viewHeight / 2 + i)], d[size_t(viewHeight / 2 + i)]) << i;
}

TEST_F(CoordinateTest, MovingTheWindowByOneToThreePixelsShiftsThePictureExactly)
{
    sceneVisibility = 512;   // shading on: the quad's shared shade rows must agree too
    renderKitMaze(6, 5, 3);
    renderKitAddTiles(tiles);
    auto grab = [&](int32_t dx) {
        setWindow(20 + dx, 10, 179 + dx, 109);
        renderDrawSectors(1500, 1500, -4000, 300 << 16, 100 << 16, -1);
        std::vector<uint8_t> pic;
        for (int32_t y = viewWindowY1; y <= viewWindowY2; ++y)
            for (int32_t x = viewWindowX1; x <= viewWindowX2; ++x) pic.push_back(at(x, y));
        return pic;
    };
    std::vector<uint8_t> const base = grab(0);
    for (int32_t dx = 1; dx <= 3; ++dx) EXPECT_EQ(grab(dx), base) << "shift " << dx;
}

// Golden frames: change detectors only. On a mismatch the frame is written as a PNG next
// to the test output, and the paired coverage check tells whether it is merely different
// or broken.
struct GoldenTest : ::testing::Test {};

TEST_F(GoldenTest, FramesOfTheBoxAndTheMaze)
{
    RenderKitPalette pal;
    RenderTestTiles tiles;
    renderKitAddTiles(tiles);
    sceneVisibility = parallaxVisibility = 512;
    loadedMapVersion = 10;
    struct Golden { const char *name; int32_t w, h; bool maze; int32_t x, y, z, angle; uint32_t crc; };
    const Golden goldens[] = {
        {"box320", 320, 200, false, 1000, 2000, -8000, 100, 1105038986u},
        {"maze640", 640, 480, true, 500, 500, -4000, 300, 2345670202u},
    };
    for (const Golden &g : goldens) {
        if (g.maze) renderKitMaze(20, 10, 1);
        else renderKitBoxRoom();
        RenderKitFrame frame;
        frame.make(g.w, g.h);
        std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t(0xEE));
        renderDrawSectors(g.x, g.y, g.z, g.angle << 16, 100 << 16, -1);
        frame.release();
        EXPECT_EQ(openColumnCount, 0) << g.name;   // the invariant: the view is full
        EXPECT_EQ(std::count(frame.pixels.begin(), frame.pixels.end(), uint8_t(0xEE)), 0) << g.name;
        uint32_t const crc = crc32Update(frame.pixels.data(), frame.pixels.size(), 0);
        EXPECT_EQ(crc, g.crc) << g.name;
        if (crc != g.crc) {
            std::string const path = std::string(DZ_TEST_OUTPUT_DIR "/render_golden_") + g.name + ".png";
            renderKitWritePng(path, frame.pixels.data(), g.w, g.h, g.w, pal.rgb);
            printf("frame written to %s\n", path.c_str());
        }
    }
}

}  // namespace
