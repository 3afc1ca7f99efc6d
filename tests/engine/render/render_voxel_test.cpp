// Voxel sprites against a per-pixel 3D ray march through the model's cells: a cube and an L
// shape from eight directions, the eye inside the footprint, flipped models, a model cut by
// its sector's ceiling; and the model checks, the missing-model fallback and the zero scale.
#include <algorithm>
#include <cmath>

#include "engine.h"
#include "framelimit.h"
#include "render_fixture.h"
#include "render_floorsprite.h"
#include "render_masked.h"
#include "renderkit.h"
#include "voxel.h"
#include "voxelkit.h"

namespace {

int32_t flatShade(int32_t, int32_t) { return 0; }

// Cell colours 1..64, different from every neighbour's.
uint8_t cellColour(int32_t x, int32_t y, int32_t z) { return uint8_t(1 + (x & 3) * 16 + (y & 3) * 4 + (z & 3)); }

struct VoxelDrawTest : RenderFixture {
    static constexpr int32_t kSlot = 9;
    std::vector<uint8_t> level;
    VoxelKitModel model;

    void SetUp() override
    {
        RenderFixture::SetUp();
        renderKitBoxRoom(8192, 8192);
        tiles.add(1, 16, 16, 200);
        tiles.add(2, 16, 16, 120);
        tiles.add(3, 16, 16, 100);
        tiles.add(kSlot, 16, 16, 90);   // the voxel sprite's own tile, for the fallback
        renderShadeHook = flatShade;
        r_novoxmips = 1;
    }
    void TearDown() override
    {
        for (int32_t m = 0; m < MAXVOXMIPS; ++m) voxelData[kSlot][m] = nullptr, voxelLevelOk[kSlot][m] = 0;
        voxelScales[kSlot] = 65536;
        tileVoxels[60] = -1;
        renderShadeHook = nullptr;
        viewSpriteCount = 0;
        RenderFixture::TearDown();
    }

    void install(const VoxelKitModel &m)
    {
        model = m;
        level = voxelKitLevel(m);
        ASSERT_EQ(voxelKitInstall(kSlot, level), 0);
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

    SpriteRecord voxelSprite(int32_t x, int32_t y, int32_t z, int32_t ang)
    {
        SpriteRecord s{};
        s.x = x, s.y = y, s.z = z;
        s.picnum = kSlot;
        s.xscale = s.yscale = 255;
        s.ang = int16_t(ang);
        s.flags = 0x30;
        s.owner = 6;
        s.sectnum = 0;
        return s;
    }

    // The cell colour the ray through (px, py) meets first, or -1 (nothing, or the sector's
    // ceiling or floor first when cut is set).
    int32_t march(const SpriteRecord &s, const Camera &cam, double px, double py, bool cut) const
    {
        double const half = viewWidth / 2.0;
        double const lateral = (px + 0.5 - half) / half, vertical = (py + 0.5 - viewHorizon) / half * 1.25;
        double const va = cam.angle * M_PI / 1024;
        double const dx = std::cos(va) - lateral * std::sin(va), dy = std::sin(va) + lateral * std::cos(va);
        double const dz = vertical * 16;
        // The model's frame, from the same integer scales the renderer derives.
        bool const xflip = s.flags & 0x04, yflip = s.flags & 0x08;
        int32_t const a = s.ang + 1536;
        double const ca = sineTable[(a + 512) & 2047] / 16384.0, sa = sineTable[a & 2047] / 16384.0;
        int64_t const xs = (int64_t(s.xscale) * voxelScales[kSlot]) >> 8;
        int64_t const xf = (((xs * viewXYAspect) >> 16) * viewProjectionScale) / (int64_t(viewWidth) << 8);
        double const cw = xf / 1024.0, ch = 4.0 * s.yscale;   // cell width (map), height (z)
        double const xp = (xflip ? model.xsize * 256 - model.xpivot : model.xpivot) / 256.0;
        double const yp = model.ypivot / 256.0;
        double const zo = ((s.flags & 0x80) ? model.zsize / 2.0 : model.zsize / 2.0 + model.zpivot / 256.0);
        auto toModel = [&](double X, double Y, double Z, double *mx, double *my, double *mz) {
            *mx = xp + ((X - s.x) * ca + (Y - s.y) * sa) / cw;
            *my = yp + ((Y - s.y) * ca - (X - s.x) * sa) / cw;
            *mz = zo + (Z - s.z) / ch;
        };
        double ox, oy, oz, ex, ey, ez;
        toModel(cam.x, cam.y, cam.z, &ox, &oy, &oz);
        toModel(cam.x + dx, cam.y + dy, cam.z + dz, &ex, &ey, &ez);
        double const d[3] = {ex - ox, ey - oy, ez - oz}, o[3] = {ox, oy, oz};
        double const size[3] = {double(model.xsize), double(model.ysize), double(model.zsize)};
        // Entry into the model's box.
        double t0 = 0, t1 = 1e30;
        for (int32_t k = 0; k < 3; ++k) {
            if (std::fabs(d[k]) < 1e-12) {
                if (o[k] < 0 || o[k] > size[k]) return -1;
                continue;
            }
            double ta = (0 - o[k]) / d[k], tb = (size[k] - o[k]) / d[k];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta), t1 = std::min(t1, tb);
        }
        if (t0 >= t1) return -1;
        // Cell by cell from there.
        double const eps = 1e-9;
        int32_t c[3], step[3];
        double tNext[3], tDelta[3];
        for (int32_t k = 0; k < 3; ++k) {
            double const p = o[k] + d[k] * (t0 + eps);
            c[k] = std::clamp(int32_t(std::floor(p)), 0, int32_t(size[k]) - 1);
            step[k] = d[k] > 0 ? 1 : -1;
            tDelta[k] = std::fabs(d[k]) < 1e-12 ? 1e30 : std::fabs(1.0 / d[k]);
            tNext[k] = std::fabs(d[k]) < 1e-12 ? 1e30 : ((c[k] + (d[k] > 0 ? 1 : 0)) - o[k]) / d[k];
        }
        double t = t0;
        for (;;) {
            int32_t const mx = xflip ? model.xsize - 1 - c[0] : c[0];
            int32_t const mz = yflip ? model.zsize - 1 - c[2] : c[2];
            uint8_t const colour = model.at(mx, c[1], mz);
            if (colour != 255) {
                if (cut) {
                    double const z = cam.z + dz * t;   // t counts depth units along the ray too
                    if (z < sectors[0].ceilingz || z > sectors[0].floorz) return -1;
                }
                return colour;
            }
            int32_t k = tNext[0] < tNext[1] ? (tNext[0] < tNext[2] ? 0 : 2) : (tNext[1] < tNext[2] ? 1 : 2);
            t = tNext[k];
            c[k] += step[k];
            if (c[k] < 0 || c[k] >= int32_t(size[k])) return -1;
            tNext[k] += tDelta[k];
        }
    }

    struct Agreement {
        int32_t compared = 0, modelPixels = 0, wrong = 0;
    };

    // Pixels whose 3 x 3 neighbourhood all expect the same are compared. With neighbours
    // set, a cell next to the expected one in x or y (in the same column of cells) also
    // agrees: seen from above, a slab's screen rectangle covers the corners of its
    // neighbours' top faces.
    Agreement compare(const std::vector<uint8_t> &f, const SpriteRecord &s, const Camera &cam, bool cut,
                      bool neighbours = false)
    {
        std::vector<int32_t> want(size_t(viewWidth * viewHeight));
        for (int32_t py = 0; py < viewHeight; ++py)
            for (int32_t px = 0; px < viewWidth; ++px) want[size_t(py * viewWidth + px)] = march(s, cam, px, py, cut);
        Agreement a;
        for (int32_t py = 1; py < viewHeight - 1; ++py)
            for (int32_t px = 1; px < viewWidth - 1; ++px) {
                int32_t const w = want[size_t(py * viewWidth + px)];
                bool edge = false;
                for (int32_t oy = -1; oy <= 1; ++oy)
                    for (int32_t ox = -1; ox <= 1; ++ox) edge |= want[size_t((py + oy) * viewWidth + px + ox)] != w;
                if (edge) continue;
                ++a.compared;
                int32_t const got = pixel(f, px, py);
                if (w >= 0) ++a.modelPixels;
                bool ok = w >= 0 ? got == w : got > 64;
                if (!ok && neighbours && w >= 0 && got <= 64) {
                    // Colours code x & 3, y & 3 and z & 3.
                    int32_t const dx = ((((got - 1) >> 4) - ((w - 1) >> 4)) + 4) & 3;
                    int32_t const dy = ((((got - 1) >> 2) - ((w - 1) >> 2)) + 4) & 3;
                    ok = ((got - 1) & 3) == ((w - 1) & 3) && dx != 2 && dy != 2;
                }
                a.wrong += !ok;

            }
        return a;
    }
};

VoxelKitModel cube(int32_t n) { return voxelKitModel(n, n, n, cellColour); }

VoxelKitModel lShape()
{
    return voxelKitModel(10, 8, 6, [](int32_t x, int32_t y, int32_t z) -> uint8_t {
        bool const foot = y < 3, upright = x < 3;
        if (!(foot || upright)) return 255;
        if (!foot && z < 2) return 255;   // the upright stands on the foot only at its base
        return cellColour(x, y, z);
    });
}

TEST_F(VoxelDrawTest, ModelsMatchARayMarchFromEveryDirection)
{
    struct Shape {
        const char *what;
        VoxelKitModel m;
    };
    Shape const shapes[] = {{"cube", cube(8)}, {"L", lShape()}};
    for (const Shape &shape : shapes) {
        install(shape.m);
        for (int32_t dir = 0; dir < 8; ++dir)
            for (uint16_t flip : {uint16_t(0), uint16_t(0x04), uint16_t(0x08)}) {
                if (flip && dir % 3) continue;   // flips from a few directions
                SCOPED_TRACE(testing::Message() << shape.what << " direction " << dir << " flip " << flip);
                SpriteRecord s = voxelSprite(4096, 4096, -4096, 200);
                s.flags = uint16_t(0x30 | flip);
                double const th = dir * M_PI / 4;
                int32_t const angle = (dir * 256 + 1024) & 2047;   // looking back at the model
                Camera const cam{4096 + int32_t(800 * std::cos(th)), 4096 + int32_t(800 * std::sin(th)), -9000,
                                 angle, 90};
                std::vector<uint8_t> const f = draw(cam, {s});
                Agreement const a = compare(f, s, cam, false);
                EXPECT_GT(a.modelPixels, 400);
                EXPECT_LT(a.wrong, a.compared / 50) << a.wrong << " of " << a.compared;
            }
    }
}

TEST_F(VoxelDrawTest, TheEyeInsideTheFootprintAndACeilingCut)
{
    {
        // Seen from above, a slab's rows run through its colours over its top face too:
        // columns of one colour keep that from mattering here.
        install(voxelKitModel(10, 10, 10, [](int32_t x, int32_t y, int32_t) { return cellColour(x, y, 0); }));
        SCOPED_TRACE("eye above the model, inside its footprint");
        SpriteRecord const s = voxelSprite(4096, 4096, -2048, 300);
        Camera const cam{4120, 4080, -14000, 100, 40};
        Agreement const a = compare(draw(cam, {s}), s, cam, false, true);
        EXPECT_GT(a.modelPixels, 2000);
        EXPECT_LT(a.wrong, a.compared / 50) << a.wrong << " of " << a.compared;
    }
    {
        // A face sprite drawn as the voxel of its tile, reaching through the ceiling: cut
        // where the ceiling hides it. The same model as a voxel sprite is not cut.
        SCOPED_TRACE("cut by the ceiling");
        install(cube(10));
        tiles.add(60, 16, 16, 90);
        tileVoxels[60] = kSlot;
        r_voxels = 1;
        SpriteRecord s = voxelSprite(4096, 4096, -11000, 0);
        s.picnum = 60;
        s.flags = 0;
        Camera const cam{2600, 4096, -9000, 0, 70};
        std::vector<uint8_t> const f = draw(cam, {s});
        // The replaced sprite's offsets are its own: a face sprite's centre and pivot rules.
        SpriteRecord ref = s;
        ref.flags = 0;
        Agreement const a = compare(f, ref, cam, true);
        EXPECT_GT(a.modelPixels, 60);
        EXPECT_LT(a.wrong, a.compared / 50) << a.wrong << " of " << a.compared;
        SpriteRecord whole = voxelSprite(4096, 4096, -11000, 0);
        int32_t beyond = 0;
        std::vector<uint8_t> const g = draw(cam, {whole});
        for (int32_t y = 0; y < viewHeight; ++y)
            for (int32_t x = 0; x < viewWidth; ++x) beyond += pixel(g, x, y) <= 64 && pixel(f, x, y) > 64;
        EXPECT_GT(beyond, 50);   // what the ceiling cut away shows without the cut
    }
}

// With the smaller levels allowed, a model from 5120 map units away on is drawn from its
// level 1 (here a model of another colour); closer, and always with them off, from level 0.
TEST_F(VoxelDrawTest, FarModelsUseTheirSmallerLevelsWhenAllowed)
{
    install(voxelKitModel(8, 8, 8, [](int32_t, int32_t, int32_t) -> uint8_t { return 11; }));
    std::vector<uint8_t> small = voxelKitLevel(voxelKitModel(4, 4, 4, [](int32_t, int32_t, int32_t) -> uint8_t { return 22; }));
    voxelData[kSlot][1] = small.data();
    voxelBytes[kSlot][1] = int32_t(small.size());
    voxelLevelOk[kSlot][1] = 1;
    struct Case {
        int32_t distance, noMips;
        uint8_t colour;
    };
    const Case cases[] = {{5119, 0, 11}, {5120, 0, 22}, {5120, 1, 11}, {6000, 0, 22}};
    for (const Case &c : cases) {
        r_novoxmips = c.noMips;
        SpriteRecord const s = voxelSprite(7000, 4096, -4096, 0);
        Camera const cam{7000 - c.distance, 4096, -6000, 0, 100};
        std::vector<uint8_t> const f = draw(cam, {s});
        int32_t seen[256] = {};
        for (int32_t y = 0; y < viewHeight; ++y)
            for (int32_t x = 0; x < viewWidth; ++x) ++seen[pixel(f, x, y)];
        EXPECT_GT(seen[c.colour], 4) << c.distance << " " << c.noMips;
        EXPECT_EQ(seen[c.colour == 11 ? 22 : 11], 0) << c.distance << " " << c.noMips;
    }
    r_novoxmips = 1;
}

TEST_F(VoxelDrawTest, BadModelsAndScalesDrawTheFallbackOrNothing)
{
    Camera const cam{3000, 4096, -9000, 0, 90};
    std::vector<uint8_t> const room = draw(cam, {});
    install(cube(6));
    SpriteRecord s = voxelSprite(4096, 4096, -4096, 0);
    // A scale factor of 1/65536: nothing to divide by, nothing drawn.
    voxelScales[kSlot] = 1;
    EXPECT_EQ(draw(cam, {s}), room);
    voxelScales[kSlot] = 65536;
    EXPECT_NE(draw(cam, {s}), room);

    // A level that fails the checks, and a voxel number past the tables: the sprite's own
    // tile marks the spot.
    auto fallbackDrawn = [&](const std::vector<uint8_t> &f) {
        int32_t n = 0;
        for (int32_t y = 0; y < viewHeight; ++y)
            for (int32_t x = 0; x < viewWidth; ++x) n += pixel(f, x, y) != pixel(room, x, y);
        return n;
    };
    std::vector<uint8_t> broken = level;
    broken[0] = 0xFF;   // xsize far past the step tables
    voxelKitInstall(kSlot, broken);
    EXPECT_EQ(voxelLevelOk[kSlot][0], 0);
    EXPECT_GT(fallbackDrawn(draw(cam, {s})), 20);
    tiles.add(2000, 16, 16, 90);
    SpriteRecord far = s;
    far.picnum = 2000;   // voxel number 2000: no such model
    EXPECT_GT(fallbackDrawn(draw(cam, {far})), 20);
}

TEST_F(VoxelDrawTest, LevelChecksRefuseWhatWouldReadOutsideTheBytes)
{
    std::vector<uint8_t> const good = voxelKitLevel(lShape());
    ASSERT_EQ(voxelCheckLevel(good.data(), int32_t(good.size())), 0);
    auto put32 = [](std::vector<uint8_t> &v, size_t at, int32_t x) {
        for (int32_t k = 0; k < 4; ++k) v[at + size_t(k)] = uint8_t(uint32_t(x) >> (8 * k));
    };
    int32_t const cellsAt = 24 + 4 * 11;
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> edit;
    };
    const Case cases[] = {
        {"too short for the header", [](std::vector<uint8_t> &v) { v.resize(20); }},
        {"no cells along x", [&](std::vector<uint8_t> &v) { put32(v, 0, 0); }},
        {"more cells than the step tables", [&](std::vector<uint8_t> &v) { put32(v, 4, 264); }},
        {"negative height", [&](std::vector<uint8_t> &v) { put32(v, 8, -1); }},
        {"tables past the end", [](std::vector<uint8_t> &v) { v.resize(24 + 4 * 11 + 10); }},
        {"column offset past the end", [&](std::vector<uint8_t> &v) { put32(v, 24 + 4 * 3, 1 << 20); }},
        {"column offset before the start", [&](std::vector<uint8_t> &v) { put32(v, 24, -200); }},
        {"cell offsets running backwards", [&](std::vector<uint8_t> &v) { v[size_t(cellsAt + 2)] = 200, v[size_t(cellsAt + 3)] = 0; }},
        {"slab longer than its cell", [](std::vector<uint8_t> &v) { v[size_t(24 + v[24] + 1)] = 200; }},
        {"bytes cut short", [](std::vector<uint8_t> &v) { v.resize(v.size() - 3); }},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> v = good;
        c.edit(v);
        EXPECT_EQ(voxelCheckLevel(v.data(), int32_t(v.size())), -1) << c.what;
    }
    // A zero-length slab would draw a colour it does not have.
    VoxelKitModel one = voxelKitModel(1, 1, 4, [](int32_t, int32_t, int32_t) -> uint8_t { return 5; });
    std::vector<uint8_t> v = voxelKitLevel(one);
    ASSERT_EQ(voxelCheckLevel(v.data(), int32_t(v.size())), 0);
    v[v.size() - 4 - 3 + 1] = 0;   // the slab's length byte
    EXPECT_EQ(voxelCheckLevel(v.data(), int32_t(v.size())), -1);
}

}  // namespace
