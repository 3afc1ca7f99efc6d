// Sprite clip shapes: the corners of flat and sloped sprites and the footprints that block
// moves (face, wall and floor sprites at several angles, flips and offsets) against a
// floating-point model of the sprite, the one-sided and height rules, and the even-odd
// test of a quadrilateral against a float reference.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "clip.h"
#include "clipkit.h"
#include "clipshape.h"
#include "engine.h"
#include "render_support.h"
#include "sprite.h"
#include "tiles.h"
#include "worldmap.h"

namespace {

constexpr uint32_t kBlockSprites = 0x00010001;
constexpr int16_t  kTile = 100;

struct Float2 { double x, y; };

// The rectangle of a floor sprite as the drawing shows it: its width along (-sin, cos),
// its depth along -(cos, sin) foreshortened by the slope, offset by the tile's centre.
void floatCorners(const SpriteRecord &s, int32_t w, int32_t h, int32_t ax0, int32_t ay0, int16_t heinum, Float2 out[4])
{
    double const th = s.ang * M_PI / 1024, sn = std::sin(th), cs = std::cos(th);
    double const fore = 4096.0 / std::sqrt(double(heinum) * heinum + 16777216.0);
    double const a = (w / 2 + ax0) * s.xscale / 4.0, b = (h / 2 + ay0) * s.yscale / 4.0 * fore;
    double const lw = w * s.xscale / 4.0, lh = h * s.yscale / 4.0 * fore;
    out[0] = {s.x + a * sn + b * cs, s.y - a * cs + b * sn};
    out[1] = {out[0].x - lw * sn, out[0].y + lw * cs};
    out[2] = {out[1].x - lh * cs, out[1].y - lh * sn};
    out[3] = {out[0].x - lh * cs, out[0].y - lh * sn};
}

class ClipShapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        worldTestReset();
        addSector({{{0, 0}, {8192, 0}, {8192, 8192}, {0, 8192}}}, -32768, 8192);
        tiles.add(kTile, 32, 64);
        tileAnims[kTile] = TileAnim{};
    }
    void TearDown() override { tileAnims[kTile] = TileAnim{}; }
    RenderTestTiles tiles;
};

TEST_F(ClipShapes, FloorCornersMatchAFloatModel)
{
    struct Case { int32_t ang; uint16_t flags; int8_t xoff, yoff, animx, animy; uint8_t xs, ys; int16_t heinum; };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 64, 64, 0},       {512, 0, 0, 0, 0, 0, 64, 64, 0},     {300, 0, 0, 0, 0, 0, 32, 80, 0},
        {1024 + 77, 0, 5, -7, 0, 0, 64, 64, 0}, {700, 0x4, 3, 0, 2, 0, 64, 64, 0},  {1900, 0x8, 0, 9, 0, -4, 48, 64, 0},
        {1200, 0xC, -6, 4, 3, 3, 100, 20, 0}, {256, 0, 0, 0, 0, 0, 64, 64, 4096}, {1500, 0x4, 0, 0, 5, -2, 64, 64, -8000},
    };
    for (const Case &c : cases) {
        tileAnims[kTile].xOffset = c.animx, tileAnims[kTile].yOffset = c.animy;
        int16_t const i = clipKitSprite(0, 4000, 3000, 0, uint16_t(kSpriteFloor | c.flags), kTile, c.ang, c.xs, c.ys);
        SpriteRecord &s = sprites[i];
        s.xoffset = c.xoff, s.yoffset = c.yoff;
        int32_t x[4] = {s.x}, y[4] = {s.y};
        spriteGetFloorCorners(&s, 0, 0, x, y, c.heinum);
        // The sprite's own offsets count for flat sprites only; flips mirror both.
        int32_t ax0 = c.animx + (c.heinum ? 0 : c.xoff), ay0 = c.animy + (c.heinum ? 0 : c.yoff);
        if (c.flags & 0x4) ax0 = -ax0;
        if (c.flags & 0x8) ay0 = -ay0;
        Float2 want[4];
        floatCorners(s, 32, 64, ax0, ay0, c.heinum, want);
        // Each truncated step may lose a unit; the sloped depth takes three of them.
        double const tolerance = c.heinum ? 3 : 2;
        for (int32_t k = 0; k < 4; k++) {
            EXPECT_NEAR(x[k], want[k].x, tolerance) << "angle " << c.ang << " corner " << k;
            EXPECT_NEAR(y[k], want[k].y, tolerance) << "angle " << c.ang << " corner " << k;
        }
        // Offsets take a point off every corner.
        int32_t ox[4] = {s.x}, oy[4] = {s.y};
        spriteGetFloorCorners(&s, 100, -50, ox, oy, c.heinum);
        for (int32_t k = 0; k < 4; k++) {
            EXPECT_EQ(ox[k], x[k] - 100);
            EXPECT_EQ(oy[k], y[k] + 50);
        }
        spriteDelete(i);
    }
}

// Bodies thrown at the sprite from all around (without sliding) end outside its footprint
// grown by the distance its shape keeps; and the shape stops them at all.
TEST_F(ClipShapes, MovesStopOutsideTheFootprintOfEachKind)
{
    constexpr int32_t kWalldist = 100;
    struct Case { const char *name; uint16_t flags; int32_t ang, clipdist; uint8_t xs, ys; };
    const Case cases[] = {
        {"face", 0, 0, 20, 64, 64},         {"wall", kSpriteWall, 0, 0, 64, 64},
        {"wall turned", kSpriteWall, 333, 0, 96, 64}, {"wall flipped", kSpriteWall | 0x4, 1234, 0, 64, 64},
        {"floor", kSpriteFloor, 0, 0, 64, 64}, {"floor turned", kSpriteFloor, 1777, 0, 80, 40},
        {"floor flipped", kSpriteFloor | 0xC, 600, 0, 64, 64},
    };
    for (int32_t mode : {kCompatGame, kCompatCurrent})
        for (const Case &c : cases) {
            CompatMode m(mode);
            int16_t const i = clipKitSprite(0, 4000, 4000, 0, uint16_t(c.flags | 1), kTile, c.ang, c.xs, c.ys,
                                            uint8_t(c.clipdist));
            const SpriteRecord &s = sprites[i];
            // The float footprint: a square, a segment or a rectangle.
            double const th = s.ang * M_PI / 1024, sn = std::sin(th), cs = std::cos(th);
            double const half = 16 * s.xscale / 4.0;
            double const sgn = (c.flags & 0x4) ? -1 : 1;
            Float2 const a{s.x - sgn * half * sn, s.y + sgn * half * cs}, b{s.x + sgn * half * sn, s.y - sgn * half * cs};
            Float2 rect[4];
            floatCorners(s, 32, 64, 0, 0, 0, rect);
            int32_t stopped = 0;
            for (int32_t dir = 0; dir < 32; dir++) {
                double const d = dir * M_PI / 16;
                Vec3 pos{int32_t(std::lround(4000 + 1500 * std::cos(d))), int32_t(std::lround(4000 + 1500 * std::sin(d))),
                         (c.flags & kSpriteFloor) ? -50 : -1000};
                int16_t sect = 0;
                int32_t const r = clipMoveNoSlide(&pos, &sect, (4000 - pos.x) << 15, (4000 - pos.y) << 15, kWalldist,
                                                  100, 100, kBlockSprites, 1);
                stopped += r == (kHitSprite | i);
                std::string const what = std::string(c.name) + " from direction " + std::to_string(dir) + " mode " +
                                         std::to_string(mode) + " ends " + std::to_string(pos.x) + "," +
                                         std::to_string(pos.y);
                if ((c.flags & kSpriteKindMask) == 0) {
                    double const linf = std::max(std::fabs(pos.x - 4000.0), std::fabs(pos.y - 4000.0));
                    EXPECT_GE(linf, kWalldist + 4 * c.clipdist - 1) << what;
                } else if ((c.flags & kSpriteKindMask) == kSpriteWall) {
                    EXPECT_GE(clipKitPointSegmentDistance(pos.x, pos.y, a.x, a.y, b.x, b.y), kWalldist * M_SQRT1_2 - 2)
                        << what;
                } else {
                    double dist = 1e30;
                    for (int32_t k = 0; k < 4; k++)
                        dist = std::min(dist, clipKitPointSegmentDistance(pos.x, pos.y, rect[k].x, rect[k].y,
                                                                          rect[(k + 1) & 3].x, rect[(k + 1) & 3].y));
                    EXPECT_GE(dist, kWalldist * M_SQRT1_2 - 2) << what;
                    EXPECT_EQ(clipQuadContainsOrigin(int32_t(rect[0].x) - pos.x, int32_t(rect[0].y) - pos.y,
                                                     int32_t(rect[1].x) - pos.x, int32_t(rect[1].y) - pos.y,
                                                     int32_t(rect[2].x) - pos.x, int32_t(rect[2].y) - pos.y,
                                                     int32_t(rect[3].x) - pos.x, int32_t(rect[3].y) - pos.y),
                              0)
                        << what;
                }
            }
            EXPECT_EQ(stopped, 32) << c.name;
            spriteDelete(i);
        }
}

TEST_F(ClipShapes, OneSidedSpritesHeightsAndTheMoveBoxDecideWhetherASpriteBlocks)
{
    struct Case { const char *name; uint16_t flags; int32_t spritez, bodyz; int32_t x, y; bool blocks; };
    const Case cases[] = {
        {"one-sided wall from the front", kSpriteWall | 0x40, 0, -1000, 4000, 4000, true},
        {"one-sided wall from behind", kSpriteWall | 0x40, 0, -1000, 4000, 4000, false},
        {"wall below the body's feet", kSpriteWall, 20000, -1000, 4000, 4000, false},
        {"one-sided floor from above", kSpriteFloor | 0x40, 0, -50, 4000, 4000, true},
        {"one-sided floor from below", kSpriteFloor | 0x40, 0, 50, 4000, 4000, false},
        {"flipped one-sided floor from below", kSpriteFloor | 0x48, 0, 50, 4000, 4000, true},
        {"floor far above the head", kSpriteFloor, -5000, 0, 4000, 4000, false},
        {"face sprite outside the move box", 0, 0, -1000, 4000, 6500, false},
    };
    for (const Case &c : cases) {
        // At angle 1536 a wall sprite runs along x and its front faces -y, where the moves start.
        bool const behind = std::string(c.name).find("behind") != std::string::npos;
        int16_t const i = clipKitSprite(0, c.x, c.y, c.spritez, uint16_t(c.flags | 1), kTile, 1536, 64, 64, 255);
        Vec3 pos{4000, behind ? 4600 : 3400, c.bodyz};
        int16_t sect = 0;
        int32_t const r = clipMove(&pos, &sect, 0, (behind ? -1200 : 1200) << 14, 100, 100, 100, kBlockSprites);
        EXPECT_EQ(r == (kHitSprite | i), c.blocks) << c.name;
        // A face sprite whose point lies outside the move box adds nothing, though its square reaches in.
        if (c.y == 6500) {
            for (int32_t k = 0; k < clipLineCount; k++) EXPECT_NE(clipLineObjects[k], int16_t(kHitSprite | i));
        }
        // Sprites whose flags miss the mask never block.
        sprites[i].flags &= uint16_t(~1);
        pos = {4000, behind ? 4600 : 3400, c.bodyz};
        EXPECT_EQ(clipMove(&pos, &sect, 0, (behind ? -1200 : 1200) << 14, 100, 100, 100, kBlockSprites), 0) << c.name;
        spriteDelete(i);
    }
}

// A sloped sprite of slope 0 gives exactly the lines of the floor sprite.
TEST_F(ClipShapes, ASlopedSpriteOfSlopeZeroIsAFloorSprite)
{
    for (int32_t ang : {0, 300, 1111}) {
        std::vector<ClipLine> lines[2];
        for (int32_t k = 0; k < 2; k++) {
            int16_t const i = clipKitSprite(0, 4000, 4000, 0, uint16_t((k ? kSpriteSloped : kSpriteFloor) | 1), kTile, ang);
            Vec3 pos{3000, 3300, -50};
            int16_t sect = 0;
            clipMove(&pos, &sect, 400 << 14, 300 << 14, 100, 100, 100, kBlockSprites);
            for (int32_t l = 0; l < clipLineCount; l++)
                if (clipLineObjects[l] == int16_t(kHitSprite | i)) lines[k].push_back(clipLines[l]);
            spriteDelete(i);
        }
        ASSERT_EQ(lines[0].size(), lines[1].size()) << ang;
        EXPECT_FALSE(lines[0].empty());
        for (size_t l = 0; l < lines[0].size(); l++) {
            EXPECT_EQ(lines[0][l].x1, lines[1][l].x1);
            EXPECT_EQ(lines[0][l].y1, lines[1][l].y1);
            EXPECT_EQ(lines[0][l].x2, lines[1][l].x2);
            EXPECT_EQ(lines[0][l].y2, lines[1][l].y2);
        }
    }
}

// A sloped sprite's height under the body follows its plane, which rises by slope / 256
// per unit along (cos, sin) of its angle: z' = z - slope * ((x - sx) cos + (y - sy) sin) / 256.
// A body beside the ramp, off its low edge, is stopped by the ramp's edge exactly when its
// height range (pos.z - ceildist .. pos.z + flordist) reaches z' there; the cuts at its heights
// all fall beyond the ramp, so they add nothing. The angles put both x and y into the height.
TEST_F(ClipShapes, ASlopedSpritesHeightUnderTheBodyFollowsItsPlaneAtAnyAngle)
{
    constexpr int16_t kSlope = 4096;
    constexpr int32_t kReach = 200;   // ceildist and flordist
    for (int32_t ang : {300, 1111, 1700, 2000, 700})
        for (int32_t mode : {kCompatGame, kCompatCurrent}) {
            CompatMode m(mode);
            int16_t const i = clipKitSprite(0, 4000, 4000, 1000, kSpriteSloped | 1, kTile, ang);
            sprites[i].xoffset = int8_t(kSlope & 255), sprites[i].yoffset = int8_t(kSlope >> 8);
            double const th = ang * M_PI / 1024, cs = std::cos(th), sn = std::sin(th);
            // 900 units down the slope from the centre; the ramp reaches 362 units each way.
            int32_t const sx = 4000 - int32_t(std::lround(900 * cs)), sy = 4000 - int32_t(std::lround(900 * sn));
            double const under = 1000 - kSlope * ((sx - 4000) * cs + (sy - 4000) * sn) / 256;
            // Table sines and two truncations keep the height within a few units of the plane.
            for (int32_t off : {-kReach - 12, -kReach + 12, 0, kReach - 12, kReach + 12}) {
                Vec3    pos{sx, sy, int32_t(std::lround(under)) + off};
                int16_t sect = 0;
                int32_t const vx = int32_t(std::lround(800 * cs)) << 14, vy = int32_t(std::lround(800 * sn)) << 14;
                int32_t const r = clipMoveNoSlide(&pos, &sect, vx, vy, 64, kReach, kReach, kBlockSprites, 1);
                bool const overlaps = std::abs(off) < kReach;
                EXPECT_EQ(r == (kHitSprite | i), overlaps)
                    << "angle " << ang << " height offset " << off << " mode " << mode;
                // Stopped before the edge, or carried across beneath or above the ramp to the goal.
                double const along = (pos.x - 4000) * cs + (pos.y - 4000) * sn;
                if (overlaps)
                    EXPECT_LT(along, -362 - 64 * M_SQRT1_2 + 3) << "angle " << ang << " offset " << off;
                else
                    EXPECT_NEAR(along, -100, 2) << "angle " << ang << " offset " << off;
            }
            spriteDelete(i);
        }
}

// A sloped sprite is cut at the body's middle, feet and head whatever the height overlap: a
// body level with the middle of a ramp is stopped where the ramp passes its height, although
// the ramp's plane under the body itself (off the ramp's low end) is far below its feet.
TEST_F(ClipShapes, ASlopedSpriteIsCutAtTheBodysHeightsEvenWhereItsPlaneMissesTheBody)
{
    // Angle 0: the ramp runs along x, 16 z units per unit, its top at x = 4362 (z - 5792), its
    // bottom at x = 3638 (z + 5792), 512 units wide (y 3744..4256).
    struct Case { const char *what; int32_t bodyz; bool stops; };
    const Case cases[] = {
        {"body level with the ramp's middle", 0, true},
        {"only the feet reach the ramp's top", -5900, true},    // cut at -5700 lies on the ramp
        {"body above the whole ramp", -6400, false},             // cuts at -6200..-6600: beyond its top
        {"body below the whole ramp", 6400, false},
    };
    for (int32_t mode : {kCompatGame, kCompatCurrent})
        for (const Case &c : cases) {
            CompatMode    m(mode);
            int16_t const i = clipKitSprite(0, 4000, 4000, 0, kSpriteSloped | 1, kTile, 0);
            sprites[i].xoffset = 0, sprites[i].yoffset = 0x10;   // slope 4096
            // From x = 3000 the plane under the body lies at z 16000: no overlap with any body here.
            Vec3    pos{3000, 4000, c.bodyz};
            int16_t sect = 0;
            int32_t const r = clipMoveNoSlide(&pos, &sect, 2000 << 14, 0, 100, 200, 200, kBlockSprites, 1);
            std::string const what = std::string(c.what) + " mode " + std::to_string(mode);
            if (c.stops) {
                EXPECT_EQ(r, kHitSprite | i) << what;
                EXPECT_GT(pos.x, 3638) << what;   // past the ramp's low end: not its edge that stopped it
                EXPECT_LT(pos.x, 4362) << what;
            } else {
                EXPECT_EQ(r, 0) << what;
                EXPECT_EQ(pos.x, 5000) << what;
            }
            EXPECT_EQ(pos.y, 4000) << what;
            spriteDelete(i);
        }
}

TEST_F(ClipShapes, WallSpriteEndCapsAreTheOnlyLinesThatNeverPush)
{
    int16_t const i = clipKitSprite(0, 4000, 4000, 0, kSpriteWall | 1, kTile, 1536, 64, 64);
    // The segment runs from x 4256 down to 3744 at y 4000; a body beyond its second end,
    // moving along y in front of it, gets its line and one cap.
    Vec3 pos{3000, 3400, -1000};
    int16_t sect = 0;
    clipMove(&pos, &sect, 0, 300 << 14, 100, 100, 100, kBlockSprites);
    int32_t spriteLines = 0, caps = 0;
    for (int32_t k = 0; k < clipLineCount; k++) {
        if (clipLineObjects[k] != int16_t(kHitSprite | i)) continue;
        ++spriteLines;
        caps += (clipLineNoPush[k >> 3] >> (k & 7)) & 1;
    }
    EXPECT_EQ(spriteLines, 2);
    EXPECT_EQ(caps, 1);
    spriteDelete(i);
}

TEST(ClipQuad, EvenOddAgreesWithAFloatReference)
{
    std::mt19937 rng(5);
    auto floatInside = [](const int32_t *x, const int32_t *y) {
        bool in = false;
        for (int32_t k = 0; k < 4; k++) {
            double const xa = x[k], ya = y[k], xb = x[(k + 1) & 3], yb = y[(k + 1) & 3];
            if ((ya < 0) == (yb < 0)) continue;   // a vertex on y = 0 counts as above
            double const xc = xa + (0 - ya) * (xb - xa) / (yb - ya);
            if (xc > 0) in = !in;
        }
        return in;
    };
    int32_t inside = 0;
    for (int32_t n = 0; n < 5000; n++) {
        int32_t x[4], y[4];
        for (int32_t k = 0; k < 4; k++) x[k] = int32_t(rng() % 2001) - 1000, y[k] = int32_t(rng() % 2001) - 1000;
        if (n % 10 == 0) y[rng() % 4] = 0;
        // The origin exactly on an edge is a tie.
        bool tie = false;
        for (int32_t k = 0; k < 4; k++)
            tie |= clipKitPointSegmentDistance(0, 0, x[k], y[k], x[(k + 1) & 3], y[(k + 1) & 3]) < 1e-9;
        if (tie) continue;
        bool const want = floatInside(x, y);
        inside += want;
        ASSERT_EQ(clipQuadContainsOrigin(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]), want ? 1 : 0) << n;
    }
    EXPECT_GT(inside, 200);
}

}  // namespace
