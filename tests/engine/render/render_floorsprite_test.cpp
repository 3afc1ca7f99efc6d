// Floor-aligned and sloped sprites against a float ray-plane rasteriser: every pixel's view
// ray meets the sprite's plane, and the texel found there (a tile whose texels encode their
// column and row) must be the one drawn. Also the one-sided rules, the eye in the plane,
// the slope look-up overflow messages and the any-size sloped column against the
// power-of-two one.
#include <algorithm>
#include <cmath>
#include <random>
#include <regex.h>

#include "capture.h"
#include "engine_tables.h"
#include "geometry.h"
#include "osd.h"
#include "palette.h"
#include "render_fixture.h"
#include "render_floorsprite.h"
#include "render_masked.h"
#include "render_polygon.h"
#include "render_slopes.h"
#include "render_texture.h"
#include "renderkit.h"
#include "worldmap.h"

namespace {

int32_t flatShade(int32_t, int32_t) { return 0; }

// Texel (c, r) of the encoding tiles: its column and row modulo 8, below every world colour.
uint8_t code(int32_t c, int32_t r) { return uint8_t(1 + (c & 7) * 10 + (r & 7)); }

struct FloorSpriteTest : RenderFixture {
    void SetUp() override
    {
        RenderFixture::SetUp();
        renderKitBoxRoom(8192, 8192);
        // Walls 200, ceiling 100, floor 120: all above the sprite codes.
        tiles.add(1, 16, 16, 200);
        tiles.add(2, 16, 16, 120);
        tiles.add(3, 16, 16, 100);
        renderShadeHook = flatShade;
    }
    void TearDown() override
    {
        renderShadeHook = nullptr;
        viewSpriteCount = 0;
        flatTilePow2 = 1;
        blendtable[0] = nullptr;
        RenderFixture::TearDown();
    }

    void encodingTile(int32_t tile, int32_t w, int32_t h)
    {
        uint8_t *p = tiles.add(tile, w, h);
        for (int32_t c = 0; c < w; ++c)
            for (int32_t r = 0; r < h; ++r) p[c * h + r] = code(c, r);
    }

    struct Camera {
        int32_t x, y, z, angle, horizon;
    };

    std::vector<uint8_t> draw(const Camera &cam, const std::vector<SpriteRecord> &list)
    {
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(cam.x, cam.y, cam.z, cam.angle << 16, cam.horizon << 16, 0);
        viewSpriteCount = 0;
        for (const SpriteRecord &s : list) viewSprites[viewSpriteCount++] = s;
        renderDrawSpritesAndMaskedWalls();
        return frame;
    }

    uint8_t pixel(const std::vector<uint8_t> &f, int32_t wx, int32_t wy) const
    {
        return f[size_t((wy + viewWindowY1 + kGuard) * pitch + viewWindowX1 + wx + kGuard)];
    }

    // The float view ray through window pixel (px, py): plan direction per unit of depth and
    // z units per unit.
    void ray(const Camera &cam, double px, double py, double *dx, double *dy, double *dz) const
    {
        double const half = viewWidth / 2.0;
        double const lateral = (px + 0.5 - half) / half;
        double const vertical = (py + 0.5 - viewHorizon) / half * 1.25;
        double const a = cam.angle * M_PI / 1024;
        *dx = std::cos(a) - lateral * std::sin(a), *dy = std::sin(a) + lateral * std::cos(a), *dz = vertical * 16;
    }

    // Where the ray through (px, py) meets the sprite's plane: its texel column and row as
    // floats, unbounded; false when the plane lies behind the eye or shows its hidden side.
    bool planeAt(const SpriteRecord &s, int32_t tw, int32_t th, const Camera &cam, double px, double py, double *c,
                 double *r, bool behind = false) const
    {
        int32_t const slope = (s.clipdist & 0x10) ? int16_t(uint16_t(uint8_t(s.yoffset) << 8 | uint8_t(s.xoffset))) : 0;
        double const a = s.ang * M_PI / 1024;
        double const fx = std::cos(a), fy = std::sin(a);     // facing
        double const wx = -std::sin(a), wy = std::cos(a);    // width direction
        double const k = slope / 256.0;                      // z units per map unit against the facing
        double dx, dy, dz;
        ray(cam, px, py, &dx, &dy, &dz);
        double const ex = cam.x - s.x, ey = cam.y - s.y;
        double const den = dz + k * (dx * fx + dy * fy);
        if (std::fabs(den) < 1e-12) return false;
        double const t = (s.z - cam.z - k * (ex * fx + ey * fy)) / den;
        if (t <= 0 && !behind) return false;
        if (s.flags & 0x40) {
            double const zHere = s.z - k * (ex * fx + ey * fy);   // the plane under the eye
            bool const above = zHere >= cam.z;
            if (above == bool(s.flags & 0x08)) return false;
        }
        double const X = ex + t * dx, Y = ey + t * dy;
        double const along = X * fx + Y * fy, across = X * wx + Y * wy;
        double const stretch = std::sqrt(double(slope) * slope + 16777216.0) / 4096.0;
        int32_t const ox = slope ? 0 : int8_t(s.xoffset), oy = slope ? 0 : int8_t(s.yoffset);
        double col = (across / (s.xscale / 4.0)) + (tw >> 1) + ox;
        double const row = (th >> 1) + oy - along * stretch / (s.yscale / 4.0);
        if (s.flags & 0x04) col = tw - col;
        *c = col, *r = row;
        return true;
    }

    // The same, only where the ray meets the sprite's rectangle.
    bool reference(const SpriteRecord &s, int32_t tw, int32_t th, const Camera &cam, double px, double py, double *c,
                   double *r) const
    {
        return planeAt(s, tw, th, cam, px, py, c, r) && *c >= 0 && *c < tw && *r >= 0 && *r < th;
    }

    SpriteRecord floorSprite(int32_t x, int32_t y, int32_t z, int32_t tile, int32_t ang, int32_t slope)
    {
        SpriteRecord s{};
        s.x = x, s.y = y, s.z = z;
        s.picnum = int16_t(tile);
        s.xscale = s.yscale = 64;
        s.ang = int16_t(ang);
        s.flags = 0x20;
        s.owner = 5;
        s.sectnum = 0;
        if (slope) {
            s.clipdist = 0x10;
            s.xoffset = int8_t(uint8_t(slope & 255));
            s.yoffset = int8_t(uint8_t((slope >> 8) & 255));
        }
        return s;
    }

    struct Agreement {
        int32_t compared = 0, spritePixels = 0, wrong = 0;
    };

    // Whether the sprite covers pixel (px, py) at the point where the renderer decides it: a
    // column is taken at its left edge, a row at its lower edge (the pixel's lower left
    // corner; ray() adds half a pixel to reach a centre).
    bool coveredAt(const SpriteRecord &s, int32_t tw, int32_t th, const Camera &cam, int32_t px, int32_t py, double *c,
                   double *r) const
    {
        return reference(s, tw, th, cam, px - 0.5, py + 0.5, c, r);
    }

    // Every pixel whose 3 x 3 neighbourhood lies wholly on or off the sprite, judged at the
    // renderer's sample points (a pixel centre's neighbours all off the rectangle may still
    // be covered at a corner): off it, the sprite must not have been drawn; on it, the drawn
    // texel must be the float one within tol texels. Where a pixel's row and column sit
    // against the texture's samples is a rounding convention, so samples anywhere within half
    // a pixel of its centre count. Level and sloped sprites alike take an exact quotient per
    // pixel, as the renderer does.
    Agreement compare(const std::vector<uint8_t> &f, const SpriteRecord &s, int32_t tw, int32_t th, const Camera &cam,
                      double tol)
    {
        auto drawnAt = [&](int32_t px, int32_t py) {
            uint8_t const g = pixel(f, px, py);
            return g >= 1 && g <= 78;
        };
        Agreement a;
        for (int32_t px = 1; px < viewWidth - 1; ++px) {
            for (int32_t py = 1; py < viewHeight - 1; ++py) {
                double c, r;
                bool const on = coveredAt(s, tw, th, cam, px, py, &c, &r);
                bool edge = false;
                for (int32_t oy = -1; oy <= 1 && !edge; ++oy)
                    for (int32_t ox = -1; ox <= 1 && !edge; ++ox) {
                        double c2, r2;
                        edge = coveredAt(s, tw, th, cam, px + ox, py + oy, &c2, &r2) != on;
                    }
                if (edge) continue;
                ++a.compared;
                uint8_t const got = pixel(f, px, py);
                if (!on) {
                    if (drawnAt(px, py)) ++a.wrong;
                    continue;
                }
                ++a.spritePixels;
                bool match = false;
                for (double sy = -0.5; sy <= 0.5 && !match; sy += 0.25)
                    for (double sx = -0.5; sx <= 0.5 && !match; sx += 0.25) {
                        double c2, r2;
                        if (!planeAt(s, tw, th, cam, px + sx, py + sy, &c2, &r2)) continue;
                        for (double dc = -tol; dc <= tol && !match; dc += tol)
                            for (double dr = -tol; dr <= tol && !match; dr += tol) {
                                // The texture repeats past its edges.
                                int32_t const cc = int32_t(std::floor(c2 + dc)) % tw, rr = int32_t(std::floor(r2 + dr)) % th;
                                match = got == code(cc < 0 ? cc + tw : cc, rr < 0 ? rr + th : rr);
                            }
                    }
                if (!match) {
                    if (a.wrong < 5)
                        ADD_FAILURE() << "pixel " << px << "," << py << " got " << int(got) << " want texel " << c << ","
                                      << r;
                    ++a.wrong;
                }
            }
        }
        return a;
    }
};

TEST_F(FloorSpriteTest, LevelAndSlopedSpritesMatchAFloatRayPlaneRasteriser)
{
    struct Case {
        const char *what;
        int32_t tw, th, ang, slope, z;
        uint16_t flags;
        Camera cam;
        int32_t minPixels;
    };
    const Case cases[] = {
        {"level, below, 64 x 64", 64, 64, 0, 0, -256, 0x20, {3000, 4096, -3500, 0, 20}, 600},
        {"level, turned, 48 x 40", 48, 40, 300, 0, -256, 0x20, {3300, 3700, -3000, 200, 10}, 600},
        {"level, above the eye", 32, 64, 900, 0, -14000, 0x20, {3300, 4096, -11000, 30, 90}, 600},
        {"level, x-flipped, 64 x 32", 64, 32, 100, 0, -256, 0x24, {3000, 4096, -3500, 0, 20}, 600},
        {"level, partly behind the eye", 64, 64, 0, 0, -256, 0x20, {3900, 4096, -3000, 0, 20}, 600},
        {"level, the eye straight above it", 64, 64, 512, 0, -256, 0x20, {4096, 4096, -4000, 1800, -40}, 600},
        {"sloped, 64 x 64", 64, 64, 0, 1024, -1024, 0x20, {2800, 4096, -5000, 0, 20}, 600},
        {"sloped down, turned, 40 x 48", 40, 48, 1500, -1500, -3000, 0x20, {3300, 3700, -6000, 150, 20}, 600},
        {"sloped, x-flipped, 32 x 64", 32, 64, 700, 800, -2000, 0x24, {3300, 4500, -5000, 1900, 20}, 600},
        {"sloped, the eye above it", 64, 64, 200, 1024, -1024, 0x20, {4100, 4000, -5000, 600, -30}, 600},
        // Odd sizes: the centre lies half a texel off a texel boundary, rounded down.
        {"level, 37 x 23", 37, 23, 200, 0, -256, 0x20, {3000, 4096, -3500, 0, 20}, 200},
        {"level, x-flipped, 37 x 23", 37, 23, 200, 0, -256, 0x24, {3000, 4096, -3500, 0, 20}, 200},
        {"sloped, 37 x 23", 37, 23, 300, 900, -1024, 0x20, {2800, 4096, -5000, 0, 20}, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        encodingTile(40, c.tw, c.th);
        SpriteRecord s = floorSprite(4096, 4096, c.z, 40, c.ang, c.slope);
        s.flags = c.flags;
        s.xscale = 96, s.yscale = 80;
        std::vector<uint8_t> const f = draw(c.cam, {s});
        double const tol = 0.25;
        Agreement const a = compare(f, s, c.tw, c.th, c.cam, tol);
        EXPECT_GT(a.compared, viewWidth * viewHeight / 2);
        EXPECT_GE(a.spritePixels, c.minPixels);
        EXPECT_EQ(a.wrong, 0);
        EXPECT_EQ(flatTilePow2, 1);
    }
}

// Level sprites of an odd size turned through 35 angles, flipped and not: their corners fall
// between pixel centres every way, and a pixel whose centre and its neighbours' lie off the
// sprite may still be covered at the point where the renderer decides, and drawn.
TEST_F(FloorSpriteTest, OddLevelSpritesAtEveryTurnMatchAFloatRayPlaneRasteriser)
{
    Camera const cam{3000, 4096, -3500, 0, 20};
    encodingTile(40, 37, 23);
    for (uint16_t flags : {uint16_t(0x20), uint16_t(0x24)})
        for (int32_t ang = 0; ang < 2048; ang += 59) {
            SCOPED_TRACE("flags " + std::to_string(flags) + ", angle " + std::to_string(ang));
            SpriteRecord s = floorSprite(4096, 4096, -256, 40, ang, 0);
            s.flags = flags;
            s.xscale = 96, s.yscale = 80;
            Agreement const a = compare(draw(cam, {s}), s, 37, 23, cam, 0.25);
            EXPECT_GE(a.spritePixels, 150);
            EXPECT_EQ(a.wrong, 0);
        }
}

// Corners lying exactly on a side of the view, X + Y = 0 (left), X - Y = 0 (right) or
// Z x halfWidth + Y x horizon = 0 (top), are inside it. At angle 0 a 64 x 64 sprite of scale
// 64 spans 1024 units; its centre (dx, dy) from the eye puts the nearer left corner on the
// left side when dx + dy = 1024, the nearer right one on the right side when dx - dy = 1024.
// Both neighbours of such a corner lie inside, so a corner dropped there would leave a
// triangle of the sprite undrawn. With the horizon at the window's middle row (50), a sprite
// 12800 z units above the eye has hz = -10240, and its nearer edge (depth 16384) lies on the
// top side: dropping both its corners would leave nothing to draw. The float rasteriser
// shows what must be drawn.
TEST_F(FloorSpriteTest, CornersOnTheViewsSidesStayInside)
{
    encodingTile(49, 64, 64);
    struct Case {
        const char *what;
        int32_t dx, dy, dz;
        Camera cam;
    };
    const Case cases[] = {
        {"left side", 1536, -512, 13744, {2000, 4096, -14000, 0, 20}},
        {"right side", 1536, 512, 13744, {2000, 4096, -14000, 0, 20}},
        {"top side", 1536, 0, -12800, {2000, 4096, -3000, 0, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SpriteRecord s = floorSprite(c.cam.x + c.dx, c.cam.y + c.dy, c.cam.z + c.dz, 49, 0, 0);
        s.xscale = s.yscale = 64;
        std::vector<uint8_t> const f = draw(c.cam, {s});
        Agreement const a = compare(f, s, 64, 64, c.cam, 0.25);
        EXPECT_GT(a.spritePixels, 600);
        EXPECT_EQ(a.wrong, 0);
    }
}

// A flat sprite whose centre lies exactly on a portal's line (the slanted line between rooms
// A and B, B's floor a step lower) is behind that portal's wall only when it lies in the
// room beyond (the wall's next sector): in B, the step's edge hides the half of it on A's
// side; in A, nothing of it is hidden and that half covers A's floor.
TEST_F(FloorSpriteTest, ASpriteOnAPortalLineIsBehindItOnlyFromTheRoomBeyond)
{
    worldTestReset();
    int16_t const roomA = addSector({{{0, 0}, {4096, 0}, {5120, 8192}, {0, 8192}}}, -16384, 0);
    int16_t const roomB = addSector({{{4096, 0}, {8192, 0}, {8192, 8192}, {5120, 8192}}}, -16384, 1024);
    linkPortals();
    for (int32_t i = 0; i < wallCount; ++i) walls[i].picnum = 1, walls[i].xscale = walls[i].yscale = 8;
    tiles.add(4, 16, 16, 140);
    sectors[roomA].floorpicnum = 2, sectors[roomB].floorpicnum = 4;
    sectors[roomA].ceilingpicnum = sectors[roomB].ceilingpicnum = 3;
    encodingTile(50, 64, 64);
    // (4608, 4096) lies halfway along the portal from (4096, 0) to (5120, 8192).
    SpriteRecord s = floorSprite(4608, 4096, 1024, 50, 0, 0);
    s.xscale = s.yscale = 64;
    Camera const cam{3000, 4096, -14000, 0, 20};
    std::vector<uint8_t> const none = draw(cam, {});
    int32_t floorA = 0;
    for (int32_t y = 0; y < viewHeight; ++y)
        for (int32_t x = 0; x < viewWidth; ++x) floorA += pixel(none, x, y) == 120;
    ASSERT_GT(floorA, 1000) << "room A's floor is on the screen";
    for (int16_t room : {roomA, roomB}) {
        s.sectnum = room;
        std::vector<uint8_t> const f = draw(cam, {s});
        int32_t onFloorA = 0, drawn = 0;
        for (int32_t y = 0; y < viewHeight; ++y)
            for (int32_t x = 0; x < viewWidth; ++x) {
                bool const sprite = pixel(f, x, y) >= 1 && pixel(f, x, y) <= 78;
                drawn += sprite;
                onFloorA += sprite && pixel(none, x, y) == 120;
            }
        EXPECT_GT(drawn, 200) << "room " << room;
        if (room == roomB)
            EXPECT_EQ(onFloorA, 0) << "in the room beyond, the step's edge hides the near half";
        else
            EXPECT_GT(onFloorA, 300) << "in the room in front, nothing hides it";
    }
}

// Without a shade hook, every row of a level floor sprite takes the shade row (g >> 8) +
// shade, kept within the game's 64 rows, with g = (|r| x visibility) >> 28, r the row's
// distance (the sprite's height over the eye scaled by the view's range, times the row's
// reciprocal, >> 20) and the visibility the view's flat visibility scaled by the view's
// range and by the sector's visibility byte (240 gives none at all). The sprite is one
// colour, so each pixel tells its shade row.
TEST_F(FloorSpriteTest, LevelSpriteRowsAreShadedByTheirDistance)
{
    renderShadeHook = nullptr;
    palette.setShadeRows(64);
    tiles.add(1, 16, 16, 130), tiles.add(2, 16, 16, 150), tiles.add(3, 16, 16, 170);   // walls, floor, ceiling
    tiles.add(51, 64, 64, 1);
    struct Case {
        uint8_t visibility;
        int8_t shade;
    };
    Camera const cam{600, 4096, -14000, 0, 20};
    for (const Case &c : {Case{0, 0}, Case{0, 5}, Case{100, 2}, Case{240, 7}, Case{0, -9}}) {
        SCOPED_TRACE(testing::Message() << "visibility " << int(c.visibility) << " shade " << int(c.shade));
        sectors[0].visibility = c.visibility;
        SpriteRecord s = floorSprite(4400, 4096, -256, 51, 0, 0);
        s.xscale = s.yscale = 220;
        s.shade = c.shade;
        std::vector<uint8_t> const f = draw(cam, {s});
        // The row's expected shade row, from the view as the pass left it.
        int64_t const hz = ((int64_t(s.z) - viewPosZ) * viewYXAspect) / 81920;
        int32_t const height = int32_t((int64_t(viewingRangeInverse) * int32_t(uint32_t(uint64_t(hz << 12)))) >> 16);
        int64_t vis = (int64_t(viewingRange) * passFlatVisibility) >> 16;
        if (c.visibility) vis = (int64_t((c.visibility + 16) & 255) * int32_t(vis)) >> 4;
        auto shadeRow = [&](int32_t y) {
            int64_t const r = int32_t((int64_t(height) * rowReciprocalTable[y - viewHorizon + rowTableBias]) >> 20);
            int64_t const g = (std::llabs(r) * vis) >> 28;
            return std::clamp<int64_t>((g >> 8) + c.shade, 0, 63);
        };
        int32_t drawn = 0, wrong = 0, lowest = 64, highest = -1;
        for (int32_t y = 0; y < viewHeight; ++y)
            for (int32_t x = 0; x < viewWidth; ++x) {
                uint8_t const p = pixel(f, x, y);
                if (p < 1 || p > 64) continue;
                ++drawn;
                int32_t const want = int32_t(shadeRow(y));
                lowest = std::min(lowest, want), highest = std::max(highest, want);
                if (p != 1 + want && wrong++ < 3) ADD_FAILURE() << "row " << y << " shade row " << p - 1 << " want " << want;
            }
        EXPECT_GT(drawn, 1000);
        EXPECT_EQ(wrong, 0);
        if (c.visibility == 240) {
            EXPECT_EQ(highest, lowest) << "no shading by distance";
        } else if (c.shade >= 0) {
            EXPECT_GE(highest - lowest, 3) << "the rows span several shade rows";
        }
    }
}

// Which rows of a column a flat sprite covers: its top and bottom edges cross the column's
// left boundary at rows yt and yb (found here on the float plane). A level sprite fills
// rows floor(yt) .. floor(yb) - 1, a sloped one starts a row lower, at floor(yt) + 1.
TEST_F(FloorSpriteTest, TheRowsAColumnCoversFollowItsEdges)
{
    encodingTile(48, 64, 64);
    struct Case {
        const char *what;
        int32_t slope, z, ang;
        Camera cam;
        int32_t firstRowAfterTop;   // rows below floor(yt) that the column starts
    };
    const Case cases[] = {
        {"level", 0, -256, 100, {2400, 4096, -6000, 0, 0}, 0},
        {"level, turned", 0, -256, 300, {2400, 4000, -6500, 0, 0}, 0},
        {"sloped", 400, -1024, 100, {2400, 4096, -7000, 0, 0}, 1},
        {"sloped down, turned", -300, -1024, 300, {2400, 4000, -7000, 0, 0}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SpriteRecord s = floorSprite(4096, 4096, c.z, 48, c.ang, c.slope);
        s.xscale = s.yscale = 128;
        std::vector<uint8_t> const f = draw(c.cam, {s});
        auto on = [&](double px, double py) {
            double cc, rr;
            return reference(s, 64, 64, c.cam, px, py, &cc, &rr);
        };
        // Row position r lies at py = r - 0.5 of the float ray, column position x at px = x - 0.5.
        auto boundary = [&](double px, double in, double out) {
            for (int32_t k = 0; k < 40; ++k) {
                double const mid = (in + out) / 2;
                (on(px, mid) ? in : out) = mid;
            }
            return in + 0.5;
        };
        int32_t compared = 0;
        for (int32_t x = 2; x < viewWidth - 2; ++x) {
            double const px = x - 0.5;
            double top = -1, bottom = -1;
            for (double py = 0.5; py < viewHeight - 1.5; py += 0.25)
                if (on(px, py)) {
                    if (top < 0) top = py;
                    bottom = py;
                }
            if (top < 0) continue;
            double const yt = boundary(px, top, top - 0.25), yb = boundary(px, bottom, bottom + 0.25);
            // Edges close to a row line may round either way: the corners are whole
            // sixteenths of a map unit and their heights whole steps, which tells most on
            // the near (bottom) edge.
            auto near = [](double y, double by) { return std::fabs(y - std::round(y)) < by; };
            if (near(yt, 0.1) || near(yb, 0.2) || yt < 1 || yb > viewHeight - 2) continue;
            int32_t first = -1, last = -1;
            for (int32_t y = 0; y < viewHeight; ++y)
                if (pixel(f, x, y) >= 1 && pixel(f, x, y) <= 78) {
                    if (first < 0) first = y;
                    last = y;
                }
            int32_t const wantFirst = int32_t(std::floor(yt)) + c.firstRowAfterTop, wantLast = int32_t(std::floor(yb)) - 1;
            if (wantFirst > wantLast) {
                EXPECT_EQ(first, -1) << "column " << x << " rows " << yt << " .. " << yb;
                continue;
            }
            EXPECT_EQ(first, wantFirst) << "column " << x << " top " << yt;
            EXPECT_EQ(last, wantLast) << "column " << x << " bottom " << yb;
            ++compared;
        }
        EXPECT_GT(compared, 20);
    }
}

// A sloped sprite's footprint is shortened by the table square root whatever compatibility
// date the engine runs in; the game's date has a coarser root that would move its far edge.
TEST_F(FloorSpriteTest, SlopedSpritesDrawAlikeWhateverTheCompatibilityDate)
{
    encodingTile(47, 64, 64);
    for (int32_t slope : {700, 1024, -1500, 2600, -4000, 6100}) {
        uint32_t const n = uint32_t(slope * slope + 16777216);
        ASSERT_NE(mathSqrtOld(n), mathSqrtShifted(n)) << "slope " << slope << " tells the two roots apart";
        SpriteRecord s = floorSprite(4096, 4096, -1024, 47, 100, slope);
        s.xscale = 96, s.yscale = 255;
        Camera const cam{2600, 4096, -5000, 0, 20};
        std::vector<uint8_t> frames[2];
        for (int32_t k = 0; k < 2; ++k) {
            CompatMode const mode(k ? kCompatGame : kCompatCurrent);
            frames[k] = draw(cam, {s});
        }
        int32_t drawn = 0;
        for (int32_t y = 0; y < viewHeight; ++y)
            for (int32_t x = 0; x < viewWidth; ++x) drawn += pixel(frames[0], x, y) <= 78;
        EXPECT_GT(drawn, 1000) << "slope " << slope;
        EXPECT_TRUE(frames[0] == frames[1]) << "slope " << slope;
    }
}

// A sprite under the whole lower part of the window, one that starts right of the frame's
// first column and one as wide as the frame: every column is drawn, the window's last one
// too, and nothing outside the window.
TEST_F(FloorSpriteTest, ASpriteAcrossTheWindowFillsEveryColumnAndNoMore)
{
    encodingTile(46, 64, 64);
    struct Case {
        bool fullWidth;
        int32_t slope;
    };
    for (const Case &c : {Case{false, 0}, Case{false, 300}, Case{true, 0}, Case{true, 300}}) {
        if (c.fullWidth) setWindow(0, 0, frameW - 1, frameH - 1);
        int32_t const slope = c.slope;
        SpriteRecord s = floorSprite(4096, 4096, -256, 46, 0, slope);
        s.xscale = s.yscale = 255;
        Camera const cam{3600, 4096, -2000, 0, 60};
        std::vector<uint8_t> const f = draw(cam, {s});
        for (int32_t x = 0; x < viewWidth; ++x) {
            uint8_t const p = pixel(f, x, viewHeight - 3);
            EXPECT_TRUE(p >= 1 && p <= 78) << "column " << x << " slope " << slope;
        }
        for (int32_t y = -kGuard; y < frameH + kGuard; ++y)
            for (int32_t x = -kGuard; x < frameW + kGuard; ++x)
                if (!inWindow(x, y)) {
                    ASSERT_EQ(at(x, y), kSentinel) << x << "," << y;
                }
    }
}

TEST_F(FloorSpriteTest, OneSidedSpritesShowOnlyTheirFrontFace)
{
    encodingTile(41, 64, 64);
    struct Case {
        uint16_t flags;
        int32_t slope, eyeZ;
        bool drawn;
    };
    // The sprite lies at z -4096; the eye above it (z smaller) or below it.
    const Case cases[] = {
        {0x60, 0, -8000, true},    {0x60, 0, -1000, false},   {0x68, 0, -8000, false}, {0x68, 0, -1000, true},
        {0x60, 512, -8000, true},  {0x60, 512, -1000, false}, {0x68, 512, -1000, true}, {0x20, 0, -1000, true},
    };
    for (const Case &c : cases) {
        SpriteRecord s = floorSprite(4096, 4096, -4096, 41, 0, c.slope);
        s.flags = c.flags;
        Camera const cam{3000, 4096, c.eyeZ, 0, c.eyeZ < -4096 ? 20 : 80};
        std::vector<uint8_t> const f = draw(cam, {s});
        int32_t drawn = 0;
        for (int32_t y = 0; y < viewHeight; ++y)
            for (int32_t x = 0; x < viewWidth; ++x) drawn += pixel(f, x, y) <= 78;
        EXPECT_EQ(drawn > 100, c.drawn) << drawn << " flags " << c.flags << " slope " << c.slope << " eye " << c.eyeZ;
    }
}

TEST_F(FloorSpriteTest, TheEyeInTheSpritesPlaneDrawsNothing)
{
    encodingTile(42, 64, 64);
    for (int32_t slope : {0, 1024}) {
        // A level sprite at the eye's height, and a sloped one through the eye.
        SpriteRecord s = floorSprite(3000, 4096, -6000, 42, 0, slope);
        Camera const cam{3000, 4096, -6000, 0, 50};
        std::vector<uint8_t> const without = draw(cam, {});
        std::vector<uint8_t> const with = draw(cam, {s});
        if (slope == 0) {
            EXPECT_EQ(with, without);
        }
        // The sloped plane seen edge-on covers at most a line of pixels.
        int32_t differing = 0;
        for (size_t i = 0; i < with.size(); ++i) differing += with[i] != without[i];
        EXPECT_LT(differing, 2 * viewWidth) << slope;
    }
}

TEST_F(FloorSpriteTest, TranslucentSpritesBlendOnceInTheSelectedOrder)
{
    encodingTile(43, 48, 40);   // through the any-size rows
    encodingTile(44, 64, 64);   // through the spans
    // Floor (120) in the high byte gives 150.., in the low byte 210..; anything else (a
    // pixel blended twice) 7.
    std::vector<uint8_t> table(65536);
    for (int32_t i = 0; i < 65536; ++i)
        table[size_t(i)] = uint8_t(i >> 8 == 120 ? 150 + (i & 255) % 50 : (i & 255) == 120 ? 210 + (i >> 8) % 40 : 7);
    blendtable[0] = table.data();
    curBlendTable = -1;   // the selection takes the new table
    for (int32_t slope : {0, 600})
        for (int32_t tile : {43, 44})
            for (uint16_t reverse : {uint16_t(0), uint16_t(0x200)}) {
                SpriteRecord s = floorSprite(4096, 4096, -256, tile, 0, slope);
                s.flags = uint16_t(0x22 | reverse);
                s.xscale = 96, s.yscale = 80;
                Camera const cam{3000, 4096, -3500, 0, 20};
                std::vector<uint8_t> const f = draw(cam, {s});
                int32_t low = 0, high = 0, other = 0;
                for (int32_t y = 0; y < viewHeight; ++y)
                    for (int32_t x = 0; x < viewWidth; ++x) {
                        uint8_t const p = pixel(f, x, y);
                        low += p >= 150 && p < 200;
                        high += p >= 210 && p < 250;
                        other += p <= 78;
                    }
                SCOPED_TRACE(testing::Message() << "tile " << tile << " slope " << slope << " reverse " << reverse);
                EXPECT_GT(reverse ? high : low, 500);
                EXPECT_EQ(reverse ? low : high, 0);
                EXPECT_EQ(other, 0);
            }
}

TEST_F(FloorSpriteTest, SlopeLookupOverflowsAreReportedWithTheSpriteNumber)
{
    encodingTile(45, 64, 64);
    // A window taller than the look-up holds lines: the shade indices of a sloped sprite's
    // columns run past the table's end whichever way the lines tilt.
    makeFrame(160, 16500);
    setWindow(0, 0, 159, 16499);
    // POSIX expressions: GCC 12 warns inside the standard library's regex at -O1.
    regex_t start, column;
    ASSERT_EQ(regcomp(&start, "classicDrawSprite:6166: slopalookup\\[-?[0-9]+\\] overflow drawing sprite 5!\n", REG_EXTENDED | REG_NOSUB), 0);
    ASSERT_EQ(regcomp(&column, "classicDrawSprite:6187: slopalookup\\[-?[0-9]+\\] overflow drawing spritenum 5!\n", REG_EXTENDED | REG_NOSUB), 0);
    // Near the top the first column's start index falls below 0 when the lines tilt one
    // way; near the bottom the columns' indices pass 16383 when they tilt the other way.
    OSD_Init();   // the messages go to the console
    for (int32_t ang : {0, 512, 1024, 1536}) {
        SpriteRecord s = floorSprite(4096, 4096, -2048, 45, ang, 3000);
        std::string out;
        for (int32_t horizon : {-16270, 16530}) {   // horizon rows about 15 and 16465
            Camera const cam{3000, 4096, -8192, 0, horizon};
            out += captureStdout([&] { draw(cam, {s}); });
        }
        EXPECT_TRUE(regexec(&start, out.c_str(), 0, nullptr, 0) == 0 || regexec(&column, out.c_str(), 0, nullptr, 0) == 0)
            << ang << ": " << out;
    }
    regfree(&start);
    regfree(&column);
    OSD_Cleanup();
}

TEST_F(FloorSpriteTest, AnySizeSlopedColumnMatchesThePowerOfTwoColumn)
{
    std::mt19937 rng(29);
    std::vector<uint8_t> tex(64 * 32);
    for (uint8_t &t : tex) t = uint8_t(rng() % 250);
    tex[5] = 255;
    loopTexture = tex.data();
    loopWidthShift = 6, loopHeightShift = 5;
    slopeDestStep = -pitch;
    std::vector<const uint8_t *> shades(200);
    for (auto &p : shades) p = palookup[0] + (rng() % 4) * 256;
    std::vector<uint8_t> blend(65536);
    for (uint8_t &b : blend) b = uint8_t(rng());
    drawBlendTable = blend.data();
    for (int32_t trial = 0; trial < 60; ++trial) {
        SlopeColumnFloat col;
        col.depth = float(rng() % 4000 + 100);
        col.depthStep = -float(rng() % 40) - 1.0f;
        col.nu = float(int32_t(rng() % 2000000) - 1000000) * 64.0f;
        col.nv = float(int32_t(rng() % 2000000) - 1000000) * 64.0f;
        col.ub = rng() & 65535, col.vb = rng() & 65535;
        int32_t const mode = trial % 2 ? 0x80 : 0x100;
        drawBlendReverse = trial / 2 % 2;
        int32_t const count = int32_t(rng() % 90) + 1;
        std::vector<uint8_t> got[2];
        for (int32_t k = 0; k < 2; ++k) {
            std::fill(frame.begin(), frame.end(), uint8_t(trial));
            uint8_t *const dest = frameBuffer + 120 * pitch + 50;
            if (k == 0)
                classicDrawSlopeColumnFloat(mode, dest, &shades[150], count, col);
            else
                classicDrawSpriteSlopeColumn(mode, dest, &shades[150], count, col, 64, 32);
            got[k] = frame;
        }
        ASSERT_EQ(got[0], got[1]) << trial;
    }
    drawBlendTable = nullptr;
}

TEST_F(FloorSpriteTest, FloorSpanInstancesWriteWhatTheSpanLoopsWrite)
{
    std::mt19937 rng(31);
    std::vector<uint8_t> tex(1024 * 1024);
    for (uint8_t &t : tex) t = rng() % 7 == 0 ? 255 : uint8_t(rng() % 255);
    std::vector<uint8_t> blend(65536);
    for (uint8_t &b : blend) b = uint8_t(rng());
    drawBlendTable = blend.data();
    spanShadeTable = reinterpret_cast<intptr_t>(palookup[0] + 256);
    for (int32_t trial = 0; trial < 300; ++trial) {
        // Shapes inside and outside the fixed table.
        loopWidthShift = 1 + int32_t(rng() % 10), loopHeightShift = 1 + int32_t(rng() % 10);
        uint32_t const u = rng(), v = rng();
        spanStepU = intptr_t(int32_t(rng())) >> (rng() % 12), spanStepV = intptr_t(int32_t(rng())) >> (rng() % 12);
        int32_t const blended = trial % 2;
        drawBlendReverse = trial / 2 % 2;
        int32_t const countHigh = int32_t(rng() % 150) * 65536 - (trial % 17 == 0 ? 131072 : 0);
        std::vector<uint8_t> got[3];
        for (int32_t k = 0; k < 3; ++k) {
            std::fill(frame.begin(), frame.end(), uint8_t(trial));
            uint8_t *const dest = frameBuffer + 40 * pitch + 10;
            classicUseGeneralLoops(k == 1);
            if (k < 2)
                classicDrawFloorSpriteSpan(blended, tex.data(), u, countHigh, v, dest);
            else if (blended)
                classicDrawBlendedSpan(tex.data(), u, countHigh, 0, v, dest);
            else
                classicDrawMaskedSpan(tex.data(), u, countHigh, 0, v, dest);
            got[k] = frame;
        }
        classicUseGeneralLoops(0);
        ASSERT_EQ(got[0], got[2]) << trial;
        ASSERT_EQ(got[1], got[2]) << trial;
    }
    drawBlendTable = nullptr;
}

}  // namespace
