// Voxel sprites pixel for pixel against the drawing rules followed step by step: the model's
// scales and directions, the camera's cell, the pass order and each pass's corners and faces,
// the row scales, the sector's cut, the colour steps, the offsets, the levels and the shade.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "engine.h"
#include "framelimit.h"
#include "palette.h"
#include "render_fixture.h"
#include "render_floorsprite.h"
#include "render_masked.h"
#include "renderkit.h"
#include "voxel.h"
#include "voxelkit.h"

namespace {

int32_t lo32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// The upper 32 bits of a signed product, kept within 32 bits. Near the height limit the eye's
// height in model units passes 32 bits; it is kept whole, as the renderer keeps it.
int64_t hi(int64_t a, int64_t b)
{
    __int128 const p = (__int128(a) * b) >> 32;
    return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : int64_t(p);
}
int32_t readInt32(const uint8_t *p) { return int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24); }
int32_t readInt16(const uint8_t *p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// The frame pixel (x, y) of the view window, in a frame laid out as the fixture's.
struct Window {
    uint8_t *origin;   // the window's top-left pixel
    int32_t  pitch;
    uint8_t &at(int64_t x, int64_t y) const { return origin[y * pitch + x]; }
};

// The view sprite s (a copy), drawn as voxel n with the local flag word's flips, into the
// window: every step of the voxel branch as the rules give it, after a 3D pass of the same
// view and with no wall in front of the model.
void referenceVoxel(Window out, SpriteRecord s, int32_t n, uint32_t flags)
{
    bool const xflip = flags & 0x04, yflip = flags & 0x08;
    int32_t const vk = s.flags & 0x30;
    int64_t xr = s.xscale;
    if ((sprites[s.owner].flags & 0x30) == 0x10) xr = (xr * 5) >> 2;

    std::vector<int64_t> top(static_cast<size_t>(viewWidth)), bottom(static_cast<size_t>(viewWidth));
    bool open = false;
    for (int32_t x = 0; x < viewWidth; ++x) {
        top[size_t(x)] = viewColumnTop[viewWindowX1 + x] - viewWindowY1;
        bottom[size_t(x)] = viewColumnBottom[viewWindowX1 + x] - viewWindowY1;
        open |= top[size_t(x)] < bottom[size_t(x)];
    }
    if (!open) return;

    // Offsets.
    int32_t xo = int8_t(s.xoffset), yo = int8_t(s.yoffset);
    if (xflip) xo = -xo;
    if (yflip && vk != 0) yo = -yo;
    s.z -= yo * s.yscale * 4;
    float const f = vk == 0x10 ? 1.0f : 0.8f;
    float const fx = f * float(sineTable[s.ang & 2047]), fy = f * float(sineTable[(s.ang + 1536) & 2047]);
    int32_t const kx = int32_t(fx * float(s.xscale)), ky = int32_t(fy * float(s.xscale));
    s.x -= lo32((int64_t(kx) * xo) >> 16);
    s.y -= lo32((int64_t(ky) * xo) >> 16);

    const SectorRecord &sec = sectors[s.sectnum];
    int64_t const visibility = sec.visibility ? lo32((((sec.visibility + 16) & 255) * int64_t(passVisibility)) >> 4)
                                              : passVisibility;
    const SpriteExt &ext = spriteExt[s.owner];
    int64_t const px = s.x + ext.mdposxoff, py = s.y + ext.mdposyoff, pz = s.z + ext.mdposzoff;
    int32_t const a = s.ang + ext.angoff + 1536;
    int64_t const zc = (sec.ceilingflags & 3) == 0 ? sec.ceilingz : -2147483648LL;
    int64_t const zf = (sec.floorflags & 3) == 0 ? sec.floorz : 2147483647LL;

    // Shade, one for the whole model.
    int64_t const e = ((px - viewPosX) * viewCos + (py - viewPosY) * viewSin) >> 6;
    int32_t const g = lo32((std::llabs(e) * visibility) >> 21);
    int32_t const row =
        renderShadeHook ? renderShadeHook(g, s.shade) : std::clamp((g >> 8) + s.shade, 0, numShades - 1);
    const uint8_t *const shade = palookup[s.pal] + row * 256;

    // Level.
    int64_t const ae = std::llabs(e);
    int32_t const m = ae < 1310720 ? 0 : ae < 2621440 ? 1 : ae < 5242880 ? 2 : ae < 10485760 ? 3 : 4;
    int32_t level = 0, mS = 0, mP = m;
    if (!r_novoxmips && voxelData[n][m]) level = m, mS = m, mP = 0;

    // Scales.
    int64_t const v = voxelScales[n];
    int64_t const xs = lo32(((xr << mS) * v) >> 8), ys = lo32(((int64_t(s.yscale) << mS) * v) >> 8);
    int64_t const xf = (((xs * viewXYAspect) >> 16) * viewProjectionScale) / (int64_t(viewWidth) << 8);
    int64_t const yf = (((int64_t(viewingRangeInverse) * viewProjectionScale) >> 16) * ys) / (int64_t(viewWidth) << 8);

    const uint8_t *const lv = voxelData[n][level];
    int32_t const xsize = readInt32(lv), ysize = readInt32(lv + 4), zsize = readInt32(lv + 8);
    int64_t xpivot = readInt32(lv + 12);
    int64_t const ypivot = readInt32(lv + 16), zpivot = readInt32(lv + 20);
    if (xflip) xpivot = (int64_t(xsize) << 8) - xpivot;
    const uint8_t *const columnOffsets = lv + 24;
    const uint8_t *const cellOffsets = columnOffsets + 4 * (xsize + 1);

    // Directions and the per-cell steps.
    int64_t const ca = sineTable[(a + 512) & 2047], sa = sineTable[a & 2047];
    int64_t const sc = lo32((ca * xf) >> 14), ss = lo32((sa * xf) >> 14);
    int64_t const cv = lo32((int64_t(viewCos) << 2) >> mP), sv = lo32((int64_t(viewSin) << 2) >> mP);
    int64_t const gx = lo32((ss * cv - sv * sc) >> 10), gy = lo32((sc * cv + ss * sv) >> 10);

    if ((std::llabs(viewPosZ - pz) >> 10) >= std::llabs(ys)) return;

    int64_t zo = (int64_t(zsize) << 14) + (zpivot << 7);
    if (s.flags & 0x80) zo = vk == 0x30 ? int64_t(zsize) << 14 : zpivot << 7;

    // The camera's cell.
    uint32_t const q = (1u << 30) / uint32_t(xf);
    int64_t const dx = lo32(((viewPosX - px) * int64_t(q)) >> 16), dy = lo32(((viewPosY - py) * int64_t(q)) >> 16);
    int64_t const cmx = xpivot + lo32((ca * dx + sa * dy) >> 10), cmy = ypivot + lo32((ca * dy - sa * dx) >> 10);
    int64_t const cxr = cmx >> 8, cyr = cmy >> 8;
    int32_t const cx = int32_t(std::clamp<int64_t>(cxr, 0, xsize - 1)), cy = int32_t(std::clamp<int64_t>(cyr, 0, ysize - 1));

    // Corner (0, 0) in view space, the eye's height and the sector's rows in model units.
    int64_t const X0 = (px - viewPosX) - lo32((xpivot * sc - ss * ypivot) >> 18);
    int64_t const Y0 = (py - viewPosY) - lo32((sc * ypivot + xpivot * ss) >> 18);
    int64_t const L0 = cv * Y0 - sv * X0, D0 = sv * Y0 + cv * X0;
    int64_t const ez = ((viewPosZ - pz) << 21) / ys + zo;
    int64_t const zt = std::max(zc, pz + lo32((-zo * ys) >> 21));
    int64_t const zb = std::min(zf, pz + lo32((((int64_t(zsize) << 15) - zo) * ys) >> 21));
    int64_t const tz = ((zt - viewPosZ) << 21) / ys, bz = ((zb - viewPosZ) << 21) / ys;
    int64_t const spread = (std::llabs(gx) + std::llabs(gy)) >> 1;
    int64_t const vri = viewingRangeInverse;
    auto idx = [](int64_t d) { return std::clamp<int64_t>(d >> 14, 1, 131071); };

    // Lateral and depth offsets of the corners (x + 1, y), (x, y + 1), (x + 1, y + 1).
    auto corner = [&](int32_t ox, int32_t oy, int64_t *lateral, int64_t *depth) {
        *lateral = ox * gx + oy * gy;
        *depth = ox * gy - oy * gx;
    };
    // Left and right corners by the pass's first cell against the camera's cell.
    static const int32_t kCorners[3][3][4] = {
        // x below cxr: y below, equal, above
        {{0, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 0, 0}},
        // x equal
        {{0, 1, 1, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        // x above
        {{0, 0, 1, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}},
    };

    auto pass = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        uint8_t F = uint8_t((x0 < cxr ? 0x02 : 0x01) + (y0 < cyr ? 0x08 : 0x04));
        if (xflip) F = uint8_t((F & 0x0C) | (F & 1) << 1 | (F & 2) >> 1);
        uint8_t const tb = yflip ? 0x20 : 0x10, bb = yflip ? 0x10 : 0x20;
        int32_t const sx = x0 < cxr ? 0 : x0 == cxr ? 1 : 2, sy = y0 < cyr ? 0 : y0 == cyr ? 1 : 2;
        const int32_t *const k = kCorners[sx][sy];
        int64_t dLl, dDl, dLr, dDr;
        corner(k[0], k[1], &dLl, &dDl);
        corner(k[2], k[3], &dLr, &dDr);
        int32_t const xs = x1 >= x0 ? 1 : -1, ysgn = y1 >= y0 ? 1 : -1;
        for (int32_t x = x0;; x += xs) {
            int32_t const c = xflip ? xsize - 1 - x : x;
            int64_t lambda = ((lo32(L0 + y0 * gy) + x * gx) * vri >> 16) + ((dLl * vri) >> 16);
            int64_t delta = D0 - y0 * gx + x * gy;
            for (int32_t y = y0;; y += ysgn) {
                const uint8_t *const co = cellOffsets + 2 * (c * (ysize + 1) + y);
                int32_t const from = readInt16(co), to = readInt16(co + 2);
                if (voxelNearLimit < delta && delta <= 2146435071 && from != to) {
                    int64_t const lx =
                        std::max<int64_t>(0, viewHalfWidth + hi(lo32(lambda >> 3), voxelScaleTable[idx(delta + dDl)]));
                    int64_t const lambdaR = lambda + (((dLr - dLl) * vri) >> 16);
                    int64_t const rx = std::min<int64_t>(
                        viewWidth, viewHalfWidth + hi(lo32(lambdaR >> 3), voxelScaleTable[idx(delta + dDr)]));
                    if (rx > lx) {
                        int64_t const sN = lo32((yf * voxelScaleTable[idx(delta - spread)]) >> (12 + mP));
                        int64_t const sF = lo32((yf * voxelScaleTable[idx(delta + spread)]) >> (12 + mP));
                        int64_t rt = 0, rb = 2147483647;
                        if (vk != 0x30) {
                            rt = viewHorizon + hi(tz, tz < 0 ? sN : sF);
                            rb = viewHorizon + hi(bz, bz >= 0 ? sN : sF);
                        }
                        int64_t const tl = std::max(top[size_t(lx)], rt), bl = std::min(bottom[size_t(lx)], rb);
                        const uint8_t *p = columnOffsets + readInt32(columnOffsets + 4 * c) + from;
                        const uint8_t *const end = columnOffsets + readInt32(columnOffsets + 4 * c) + to;
                        while (p < end) {
                            int32_t const length = p[1];
                            uint8_t const faces = p[2];
                            const uint8_t *const colours = p + 3;
                            int64_t const t = yflip ? zsize - p[0] - length : p[0];
                            p += 3 + length;
                            int64_t const z1 = (t << 15) - ez, z2 = z1 + (int64_t(length) << 15);
                            int64_t y1, y2;
                            if (z1 >= 0) {
                                if (!(faces & (F | tb))) continue;
                                y1 = viewHorizon + hi(z1, sF), y2 = viewHorizon + hi(z2, sN);
                            } else if (z2 < 0) {
                                if (!(faces & (F | bb))) continue;
                                y1 = viewHorizon + hi(z1, sN), y2 = viewHorizon + hi(z2, sF);
                            } else {
                                if (!(faces & F)) continue;
                                y1 = viewHorizon + hi(z1, sN), y2 = viewHorizon + hi(z2, sN);
                            }
                            int64_t position = 0, step = 0;
                            if (length == 1) {
                                y1 = std::max(y1, tl);
                            } else {
                                int64_t const h = y2 - y1;
                                if (h >= 1 && h <= 1023) step = (uint32_t(length) * uint32_t(16777215 / h)) >> 8;
                                else if (h > 1023) step = (int64_t(length) << 16) / h;
                                if (y1 < tl) position = (tl - y1) * step, y1 = tl;
                                if (yflip) position = (int64_t(length) << 16) - position - step, step = -step;
                            }
                            y2 = std::min(y2, bl);
                            for (int64_t yy = y1; yy < y2; ++yy, position += step)
                                for (int64_t xx = lx; xx < rx; ++xx) out.at(xx, yy) = shade[colours[position >> 16]];
                        }
                    }
                }
                if (y == y1) break;
                if (ysgn > 0) lambda += (gy * vri) >> 16, delta -= gx;
                else lambda -= (gy * vri) >> 16, delta += gx;
            }
            if (x == x1) break;
        }
    };
    int32_t const X = xsize, Y = ysize;
    if (cx > 0 && cy > 0) pass(0, cx - 1, 0, cy - 1);
    if (cx < X - 1 && cy > 0) pass(X - 1, cx + 1, 0, cy - 1);
    if (cx > 0 && cy < Y - 1) pass(0, cx - 1, Y - 1, cy + 1);
    if (cx < X - 1 && cy < Y - 1) pass(X - 1, cx + 1, Y - 1, cy + 1);
    pass(0, cx, cy, cy);
    pass(X - 1, cx, cy, cy);
    pass(cx, cx, 0, cy);
    pass(cx, cx, Y - 1, cy);
}

// Cell colours 1..64, different from every neighbour's.
uint8_t cellColour(int32_t x, int32_t y, int32_t z) { return uint8_t(1 + (x & 3) * 16 + (y & 3) * 4 + (z & 3)); }

struct VoxelExactTest : RenderFixture {
    static constexpr int32_t kSlot = 9;
    std::vector<uint8_t> levels[MAXVOXMIPS];

    void SetUp() override
    {
        RenderFixture::SetUp();
        renderKitBoxRoom(8192, 8192);
        tiles.add(1, 16, 16, 200);
        tiles.add(2, 16, 16, 120);
        tiles.add(3, 16, 16, 100);
        tiles.add(kSlot, 16, 16, 90);
        tiles.add(60, 16, 16, 90);
        r_novoxmips = 1;
        r_voxels = 1;
    }
    void TearDown() override
    {
        for (int32_t m = 0; m < MAXVOXMIPS; ++m) voxelData[kSlot][m] = nullptr, voxelLevelOk[kSlot][m] = 0;
        voxelScales[kSlot] = 65536;
        tileVoxels[60] = -1;
        renderShadeHook = nullptr;
        r_novoxmips = 1;
        spriteExt[6] = SpriteExt{};
        sprites[6].flags = 0;
        viewSpriteCount = 0;
        RenderFixture::TearDown();
    }

    void install(int32_t level, const VoxelKitModel &m)
    {
        levels[level] = voxelKitLevel(m);
        voxelData[kSlot][level] = levels[level].data();
        voxelBytes[kSlot][level] = int32_t(levels[level].size());
        voxelLevelOk[kSlot][level] = voxelCheckLevel(levels[level].data(), int32_t(levels[level].size())) == 0;
        ASSERT_TRUE(voxelLevelOk[kSlot][level]);
    }

    struct Camera {
        int32_t x, y, z, angle, horizon;
    };

    // Draws the sprite in a 3D view of the room and the same sprite by the rules into the view
    // without it; returns the number of pixels the model covers, after checking every pixel.
    int32_t expectExact(const Camera &cam, const SpriteRecord &sprite, const std::function<void()> &afterPass = {})
    {
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(cam.x, cam.y, cam.z, cam.angle << 16, cam.horizon << 16, 0);
        if (afterPass) afterPass();
        std::vector<uint8_t> const room = frame;
        std::vector<uint8_t> want = frame;
        uint32_t const flags = sprite.flags | 0x30;
        int32_t const voxel = (sprite.flags & 0x30) == 0x30 ? sprite.picnum : tileVoxels[sprite.picnum];
        referenceVoxel(Window{want.data() + size_t((viewWindowY1 + kGuard) * pitch + viewWindowX1 + kGuard), pitch},
                       sprite, voxel, flags);
        viewSpriteCount = 0;
        viewSprites[viewSpriteCount++] = sprite;
        renderDrawSpritesAndMaskedWalls();
        int32_t wrong = 0, covered = 0, firstX = 0, firstY = 0;
        for (int32_t y = 0; y < frameH + 2 * kGuard; ++y)
            for (int32_t x = 0; x < pitch; ++x) {
                size_t const i = size_t(y * pitch + x);
                covered += want[i] != room[i];
                if (frame[i] != want[i] && wrong++ == 0) firstX = x - kGuard, firstY = y - kGuard;
            }
        EXPECT_EQ(wrong, 0) << "of " << covered << " model pixels; the first at " << firstX << "," << firstY;
        return covered;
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

    // A camera at (mx, my) in the model's cells (its pivot where the sprite stands), looking
    // along the view angle given.
    Camera inModelCells(const SpriteRecord &s, const VoxelKitModel &m, double mx, double my, int32_t z, int32_t angle,
                        int32_t horizon) const
    {
        int64_t const xs = (int64_t(s.xscale) * voxelScales[kSlot]) >> 8;
        double const cell = double((((xs * viewXYAspect) >> 16) * viewProjectionScale) / (int64_t(viewWidth) << 8)) / 1024;
        double const a = (s.ang + 1536) * M_PI / 1024, ux = mx - m.xpivot / 256.0, uy = my - m.ypivot / 256.0;
        return Camera{s.x + int32_t(std::lround(cell * (ux * std::cos(a) - uy * std::sin(a)))),
                      s.y + int32_t(std::lround(cell * (ux * std::sin(a) + uy * std::cos(a)))), z, angle & 2047, horizon};
    }
};

VoxelKitModel cube(int32_t n) { return voxelKitModel(n, n, n, cellColour); }

// Every run of the level given the one set of visible faces.
void setFaces(std::vector<uint8_t> &level, uint8_t faces)
{
    int32_t const xsize = readInt32(level.data()), ysize = readInt32(level.data() + 4);
    const uint8_t *const columns = level.data() + 24;
    const uint8_t *const cells = columns + 4 * (xsize + 1);
    for (int32_t x = 0; x < xsize; ++x) {
        size_t const base = size_t(24 + readInt32(columns + 4 * x));
        size_t p = base + size_t(readInt16(cells + 2 * (x * (ysize + 1))));
        size_t const end = base + size_t(readInt16(cells + 2 * (x * (ysize + 1) + ysize)));
        for (; p < end; p += 3 + level[p + 1]) level[p + 2] = faces;
    }
}

// An L of two blocks with a hole and an overhang, so that every face kind is seen.
VoxelKitModel lShape()
{
    return voxelKitModel(10, 8, 6, [](int32_t x, int32_t y, int32_t z) -> uint8_t {
        bool const foot = y < 3, upright = x < 3;
        if (!(foot || upright)) return 255;
        if (!foot && z < 2) return 255;
        if (x == 6 && y == 1 && z == 3) return 255;
        return cellColour(x, y, z);
    });
}

// Tall runs of a few colours: steps of the colour position over many rows.
VoxelKitModel tower()
{
    return voxelKitModel(3, 2, 120, [](int32_t x, int32_t y, int32_t z) -> uint8_t {
        if (x == 1 && y == 1 && z > 40 && z < 50) return 255;
        return uint8_t(1 + (z * 7 + x * 3 + y) % 60);
    });
}

TEST_F(VoxelExactTest, ModelsFromEveryDirectionAndHeight)
{
    install(0, lShape());
    for (int32_t dir = 0; dir < 16; ++dir) {
        double const th = dir * M_PI / 8 + 0.1;
        int32_t const angle = (int32_t(std::lround(th * 1024 / M_PI)) + 1024) & 2047;
        for (int32_t height : {-12000, -5000, -1000}) {
            SCOPED_TRACE(testing::Message() << "direction " << dir << " camera z " << height);
            SpriteRecord const s = voxelSprite(4096, 4096, -2048, 37 + dir * 131);
            Camera const cam{4096 + int32_t(900 * std::cos(th)), 4096 + int32_t(900 * std::sin(th)), height, angle,
                             50 + dir % 3 * 20};
            EXPECT_GT(expectExact(cam, s), 300);
        }
    }
}

// The local flips, the centred flag, offsets and the extension's placement, scales.
TEST_F(VoxelExactTest, FlipsOffsetsAndScales)
{
    install(0, lShape());
    struct Case {
        const char *what;
        uint16_t flags;
        int8_t xoffset, yoffset;
        uint8_t xscale, yscale;
        int32_t voxelScale;
        int16_t angoff;
        int32_t mdx, mdy, mdz;
    };
    const Case cases[] = {
        {"x-flipped", 0x34, 0, 0, 255, 255, 65536, 0, 0, 0, 0},
        {"y-flipped", 0x38, 0, 0, 255, 255, 65536, 0, 0, 0, 0},
        {"both flipped", 0x3C, 0, 0, 255, 255, 65536, 0, 0, 0, 0},
        {"centred", 0xB0, 0, 0, 255, 255, 65536, 0, 0, 0, 0},
        {"offsets", 0x30, 9, -7, 255, 255, 65536, 0, 0, 0, 0},
        {"offsets, flipped", 0x3C, -12, 5, 255, 255, 65536, 0, 0, 0, 0},
        {"narrow and tall", 0x30, 0, 0, 120, 255, 65536, 0, 0, 0, 0},
        {"wide and low", 0x30, 0, 0, 255, 90, 65536, 0, 0, 0, 0},
        {"scaled up", 0x30, 0, 0, 200, 200, 90000, 0, 0, 0, 0},
        {"scaled down", 0x30, 0, 0, 255, 255, 40000, 0, 0, 0, 0},
        {"turned by the extension", 0x30, 0, 0, 255, 255, 65536, 300, 0, 0, 0},
        {"moved by the extension", 0x30, 0, 0, 255, 255, 65536, 0, 150, -90, -700},
    };
    for (const Case &c : cases) {
        for (int32_t dir : {1, 6, 11}) {
            SCOPED_TRACE(testing::Message() << c.what << ", direction " << dir);
            SpriteRecord s = voxelSprite(4096, 4096, -2048, 500);
            s.flags = c.flags;
            s.xoffset = c.xoffset, s.yoffset = c.yoffset;
            s.xscale = c.xscale, s.yscale = c.yscale;
            voxelScales[kSlot] = c.voxelScale;
            spriteExt[6].angoff = c.angoff;
            spriteExt[6].mdposxoff = c.mdx, spriteExt[6].mdposyoff = c.mdy, spriteExt[6].mdposzoff = c.mdz;
            double const th = dir * M_PI / 8 + 0.2;
            int32_t const angle = (int32_t(std::lround(th * 1024 / M_PI)) + 1024) & 2047;
            Camera const cam{4096 + int32_t(1000 * std::cos(th)), 4096 + int32_t(1000 * std::sin(th)), -7000, angle, 60};
            EXPECT_GT(expectExact(cam, s), 200);
        }
    }
}

// A face sprite and a wall-aligned sprite drawn as the voxel of their tile: their own offsets
// rules, the wall-aligned width, and the cut at the sector's flat ceiling and floor (none where
// the plane is sloped or a sky).
TEST_F(VoxelExactTest, SpritesDrawnAsTheVoxelOfTheirTile)
{
    install(0, cube(10));
    tileVoxels[60] = kSlot;
    struct Case {
        const char *what;
        uint16_t flags, ownerFlags, ceilingFlags, floorFlags;
        int32_t z, cameraZ;
    };
    const Case cases[] = {
        {"face sprite through the ceiling", 0x00, 0x00, 0, 0, -14500, -8000},
        {"face sprite through the floor", 0x00, 0x00, 0, 0, 2500, -8000},
        {"face sprite in the open, from above", 0x00, 0x00, 0, 0, -4500, -15000},
        {"face sprite in the open, from below", 0x00, 0x00, 0, 0, -4500, -200},
        {"centred face sprite", 0x80, 0x00, 0, 0, -14500, -8000},
        {"y-flipped face sprite", 0x08, 0x00, 0, 0, -14500, -8000},
        {"wall-aligned sprite", 0x10, 0x10, 0, 0, -14500, -8000},
        {"sloped ceiling", 0x00, 0x00, 2, 0, -14500, -8000},
        {"sky ceiling", 0x00, 0x00, 1, 0, -14500, -8000},
        {"sloped floor", 0x00, 0x00, 0, 2, 2500, -8000},
        {"sky floor", 0x00, 0x00, 0, 1, 2500, -8000},
    };
    for (const Case &c : cases) {
        for (int32_t dir : {2, 9}) {
            SCOPED_TRACE(testing::Message() << c.what << ", direction " << dir);
            sectors[0].ceilingflags = c.ceilingFlags, sectors[0].floorflags = c.floorFlags;
            SpriteRecord s = voxelSprite(4096, 4096, c.z, 800);
            s.picnum = 60;
            s.flags = c.flags;
            s.xoffset = 6, s.yoffset = -4;
            sprites[6].flags = c.ownerFlags;
            double const th = dir * M_PI / 8 + 0.3;
            int32_t const angle = (int32_t(std::lround(th * 1024 / M_PI)) + 1024) & 2047;
            Camera const cam{4096 + int32_t(1900 * std::cos(th)), 4096 + int32_t(1900 * std::sin(th)), c.cameraZ,
                             angle, c.cameraZ < -12000 ? 0 : c.cameraZ > -1000 ? 110 : 50};
            EXPECT_GT(expectExact(cam, s), 100);
        }
    }
    sectors[0].ceilingflags = sectors[0].floorflags = 0;

    // In the open the model's own top and bottom are its limits: from heights in small steps
    // the rows they give meet its runs' rows exactly, however they round.
    sprites[6].flags = 0;
    for (int32_t z = -15000; z <= -200; z += 185) {
        SCOPED_TRACE(testing::Message() << "in the open, camera z " << z);
        SpriteRecord s = voxelSprite(4096, 4096, -4500, 800);
        s.picnum = 60;
        s.flags = 0;
        EXPECT_GT(expectExact(Camera{4096 - 1500, 4096 + 300, z, 0, z < -9000 ? 10 : z > -3000 ? 90 : 50}, s), 100);
    }
}

// Cameras placed by the model's own cells: beside each side and corner, level with it, at a
// cell boundary and above it; over its footprint in cells next to its edges and corners and in
// the middle, looking every way. The passes, their ranges, corners and faces change with the
// camera's cell.
TEST_F(VoxelExactTest, CamerasAllAroundAndAboveTheModel)
{
    VoxelKitModel const m = voxelKitModel(12, 10, 6, [](int32_t x, int32_t y, int32_t z) -> uint8_t {
        if ((x + 2 * y) % 7 == 0 && z < 4) return 255;
        return cellColour(x, y, z);
    });
    install(0, m);
    SpriteRecord const s = voxelSprite(4096, 4096, -2048, 300);
    int32_t const cellHeight = 4 * s.yscale, top = s.z - m.zsize * cellHeight;
    struct Around {
        double mx, my;
    };
    const Around around[] = {{-4, 5}, {16, 5}, {6, -4}, {6, 14}, {-4, -4}, {16, 14}, {-3, 12}, {15, -2}, {-3, 0.5}, {15, 9.5}};
    for (const Around &p : around)
        for (int32_t z : {s.z - 2 * cellHeight, s.z - 3 * cellHeight - 300, top - 4 * cellHeight}) {
            SCOPED_TRACE(testing::Message() << "beside, at cell " << p.mx << "," << p.my << " z " << z);
            // Looking at the model's pivot.
            Camera cam = inModelCells(s, m, p.mx, p.my, z, 0, z < top ? 0 : 50);
            cam.angle = int32_t(std::lround(std::atan2(s.y - cam.y, s.x - cam.x) * 1024 / M_PI)) & 2047;
            EXPECT_GT(expectExact(cam, s), 200);
        }
    const Around over[] = {{1.5, 1.5}, {1.5, 5.2}, {10.5, 8.5}, {6.1, 0.3}, {0.2, 9.8}, {11.8, 0.2}, {6, 5}, {10.6, 4.4}};
    int32_t covered = 0;
    for (const Around &p : over)
        for (int32_t angle : {100, 600, 1100, 1600}) {
            SCOPED_TRACE(testing::Message() << "over cell " << p.mx << "," << p.my << " angle " << angle);
            covered += expectExact(inModelCells(s, m, p.mx, p.my, top - 3 * cellHeight, angle, -60), s);
        }
    EXPECT_GT(covered, 32 * 1000);
    // Half a cell above the top, in a corner of a cell on the model's edge and looking into it:
    // the pass that starts in the camera's own cell leaves it out (its left and right corners are
    // the same); the other passes draw it.
    struct Own {
        double mx, my, tx, ty;
    };
    for (const Own &o : {Own{0.03, 4.97, 0.5, 4.5}, Own{11.97, 6.03, 11.5, 6.5}, Own{5.03, 0.97, 5.5, 0.5},
                         Own{7.97, 9.03, 7.5, 9.5}, Own{0.97, 0.03, 0.5, 0.5}, Own{6.9, 5.9, 6, 5}}) {
        SCOPED_TRACE(testing::Message() << "in cell " << o.mx << "," << o.my);
        Camera cam = inModelCells(s, m, o.mx, o.my, top - cellHeight / 2, 0, 0);
        Camera const target = inModelCells(s, m, o.tx, o.ty, 0, 0, 0);
        cam.angle = int32_t(std::lround(std::atan2(target.y - cam.y, target.x - cam.x) * 1024 / M_PI)) & 2047;
        EXPECT_GT(expectExact(cam, s), 200);
    }
}

// Runs given one visible face each: a run is drawn when the face towards the camera across x or
// y is among its faces, or, seen from above or below it, its top or bottom face (exchanged
// when the model is upside down); a run level with the eye needs a side face.
TEST_F(VoxelExactTest, TheFacesOfARunDecideWhetherItIsDrawn)
{
    VoxelKitModel const m = voxelKitModel(5, 4, 3, cellColour);
    SpriteRecord s = voxelSprite(4096, 4096, -6000, 0);
    int32_t const cellHeight = 4 * s.yscale;
    for (uint8_t faces : {uint8_t(0x01), uint8_t(0x02), uint8_t(0x04), uint8_t(0x08), uint8_t(0x10), uint8_t(0x20)}) {
        std::vector<uint8_t> level = voxelKitLevel(m);
        setFaces(level, faces);
        levels[0] = level;
        voxelData[kSlot][0] = levels[0].data();
        voxelBytes[kSlot][0] = int32_t(levels[0].size());
        voxelLevelOk[kSlot][0] = 1;
        int32_t drawnSomewhere = 0;
        for (uint16_t flip : {uint16_t(0), uint16_t(0x04), uint16_t(0x08)})
            for (double mx : {-3.0, 2.5, 8.0})
                for (double my : {-3.0, 2.0, 7.0})
                    for (int32_t z : {s.z - 8 * cellHeight, s.z - 3 * cellHeight, s.z - cellHeight - cellHeight / 2,
                                      s.z + 6 * cellHeight}) {
                        if (mx == 2.5 && my == 2.0 && z == s.z - cellHeight - cellHeight / 2) continue;   // inside
                        SCOPED_TRACE(testing::Message() << "faces " << int(faces) << " flip " << flip << " camera at cell "
                                                        << mx << "," << my << " z " << z);
                        s.flags = uint16_t(0x30 | flip);
                        Camera cam = inModelCells(s, m, mx, my, z, 0, 0);
                        cam.angle = mx == 2.5 && my == 2.0 ? 256 : int32_t(std::lround(std::atan2(s.y - cam.y, s.x - cam.x) * 1024 / M_PI)) & 2047;
                        cam.horizon = z < s.z - 3 * cellHeight ? -150 : z > s.z ? 250 : 50;
                        drawnSomewhere += expectExact(cam, s) > 0;
                    }
        EXPECT_GT(drawnSomewhere, 12) << int(faces);
    }
}

// The column limits are those of a run's first column over its whole width: limits of the
// view that change from column to column.
TEST_F(VoxelExactTest, EachRunTakesTheLimitsOfItsFirstColumn)
{
    install(0, lShape());
    auto staircase = [&] {
        for (int32_t x = 0; x < viewWidth; ++x) {
            viewColumnTop[viewWindowX1 + x] = int16_t(viewWindowY1 + (x * 7) % 45);
            viewColumnBottom[viewWindowX1 + x] = int16_t(viewWindowY1 + viewHeight - 1 - (x * 11) % 50);
        }
    };
    for (int32_t dir : {0, 3, 5, 10})
        for (int32_t z : {-9000, -6000, -3000}) {
            SCOPED_TRACE(testing::Message() << "direction " << dir << " z " << z);
            double const th = dir * M_PI / 8 + 0.1;
            int32_t const angle = (int32_t(std::lround(th * 1024 / M_PI)) + 1024) & 2047;
            Camera const cam{4096 + int32_t(700 * std::cos(th)), 4096 + int32_t(700 * std::sin(th)), z, angle, 50};
            EXPECT_GT(expectExact(cam, voxelSprite(4096, 4096, -2048, 37), staircase), 300);
        }
}

// A cell is drawn only when the depth of its reference corner is past the near limit: a model
// whose cells lie straight along the view, the camera level with its first corner, so that the
// second column of cells lies exactly at the limit (scale 6589) or one step past it (6590).
TEST_F(VoxelExactTest, CellsAtTheNearLimitAreLeftOut)
{
    VoxelKitModel const m = voxelKitModel(4, 3, 2, cellColour);
    install(0, m);
    ASSERT_EQ(voxelNearLimit, 2100 * viewWidth);
    for (int32_t scale : {6589, 6590}) {
        voxelScales[kSlot] = scale;
        SpriteRecord const s = voxelSprite(4096, 4096, -2048, 512);   // the model's x along the world's
        // Cells 5250 (or 5251) / 1024 units wide; the first corner lies (512 x 5250) >> 18 = 10
        // units before the pivot.
        int64_t const xs = (int64_t(s.xscale) * scale) >> 8;
        int64_t const xf = (((xs * viewXYAspect) >> 16) * viewProjectionScale) / (int64_t(viewWidth) << 8);
        ASSERT_EQ(xf * 64, scale == 6589 ? voxelNearLimit : voxelNearLimit + 64);
        for (int32_t side : {-3, 0, 4}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " side " << side);
            // A little above the model's top: its cells are ys / 64 high.
            int32_t const top = s.z - int32_t(2 * (((int64_t(s.yscale) * scale) >> 8) / 64));
            Camera const cam{s.x - int32_t((512 * xf) >> 18), s.y + side, top - 20, 0, 30};
            EXPECT_GT(expectExact(cam, s), 50);
        }
    }
}

// Runs of many cells over many rows, seen from near and far, cut by the view's top and
// bottom, in both orientations; and a camera inside the model's footprint and so close that
// the nearest cells fall inside the near limit.
TEST_F(VoxelExactTest, LongRunsAndNearCameras)
{
    install(0, tower());
    for (int32_t distance : {2600, 700, 260, 130})
        for (uint16_t flags : {uint16_t(0x30), uint16_t(0x38)}) {
            SCOPED_TRACE(testing::Message() << "tower at " << distance << ", flags " << flags);
            SpriteRecord s = voxelSprite(4096, 4096, 0, 0);
            s.flags = flags;
            s.yscale = 30;
            Camera const cam{4096 - distance, 4096 + 30, -7000, 0, 50};
            EXPECT_GT(expectExact(cam, s), 50);
        }
    install(0, voxelKitModel(12, 12, 6, [](int32_t x, int32_t y, int32_t z) -> uint8_t {
                return (x + y) % 5 == 0 ? 255 : cellColour(x, y, z);
            }));
    const Camera cams[] = {{4100, 4000, -10000, 300, -30}, {4000, 4150, -9000, 1500, 10}, {4420, 4096, -2500, 1024, 60}};
    for (const Camera &cam : cams) {
        SCOPED_TRACE(testing::Message() << "camera " << cam.x << "," << cam.y << "," << cam.z);
        EXPECT_GT(expectExact(cam, voxelSprite(4096, 4096, -2048, 250)), 100);
    }
}

// The smaller levels by distance when allowed, and level 0 drawn at their precision when not;
// the sector's visibility and the sprite's shade pick the shade row by the model's distance.
TEST_F(VoxelExactTest, LevelsAndShadeByDistance)
{
    install(0, cube(16));
    install(1, voxelKitModel(8, 8, 8, [](int32_t x, int32_t y, int32_t z) { return uint8_t(100 + cellColour(x, y, z)); }));
    install(2, voxelKitModel(4, 4, 4, [](int32_t x, int32_t y, int32_t z) { return uint8_t(170 + cellColour(x, y, z)); }));
    install(3, voxelKitModel(2, 2, 2, [](int32_t x, int32_t y, int32_t z) { return uint8_t(40 + cellColour(x, y, z)); }));
    voxelScales[kSlot] = 200000;   // far models still cover pixels
    struct Case {
        int32_t distance, noMips;
        uint8_t visibility;
        int8_t shade;
        bool drawn;
    };
    // Levels change where the distance along the view times 256 reaches 1310720, 2621440,
    // 5242880 and 10485760. Level 3 drawn at its own size lies past the depth window from about
    // 32760 units on, so just short of 40960 nothing is drawn; from 40960 the missing level 4
    // falls back to level 0 drawn at level 4's precision.
    const Case cases[] = {
        {5119, 0, 0, 0, true}, {5120, 0, 0, 0, true}, {10239, 0, 0, 0, true}, {10240, 0, 0, 0, true},
        {20479, 0, 0, 0, true}, {20480, 0, 0, 0, true}, {40959, 0, 0, 0, false}, {40960, 0, 0, 0, true},
        {20480, 1, 0, 0, true}, {40960, 1, 0, 0, true}, {3000, 1, 200, 0, true}, {3000, 1, 239, 1, true},
        {3000, 1, 240, 2, true}, {6000, 1, 90, -1, true}, {9000, 1, 30, 0, true},
    };
    renderKitBoxRoom(90000, 8192);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " no levels " << c.noMips << " visibility "
                                        << int(c.visibility));
        r_novoxmips = c.noMips;
        sectors[0].visibility = c.visibility;
        SpriteRecord s = voxelSprite(80000, 4096, -2048, 0);
        s.shade = c.shade;
        Camera const cam{80000 - c.distance, 4096 + 50, -5000, 0, 50};
        int32_t const covered = expectExact(cam, s);
        if (c.drawn) EXPECT_GT(covered, 2);
        else EXPECT_EQ(covered, 0);
    }
}

// A model seen from 1024 of its cell heights or more above or below its pivot height is not
// drawn, though it is counted as seen; from just inside that it is. A flat, wide model, so that
// it covers pixels from there.
TEST_F(VoxelExactTest, NothingIsDrawnFromTooFarAboveOrBelow)
{
    install(0, voxelKitModel(64, 64, 1, [](int32_t x, int32_t y, int32_t) { return cellColour(x, y, 0); }));
    renderKitBoxRoom(20000, 20000);
    automapEnabled = 1;
    SpriteRecord s = voxelSprite(10000, 10000, 0, 0);
    s.yscale = 1;                                // cells 256 / 65536 of the scale high
    int32_t const limit = 1024 * (s.yscale * voxelScales[kSlot] >> 8);
    struct Case {
        int32_t height;
        bool drawn;
    };
    for (const Case &c : {Case{limit - 1, true}, Case{limit, false}, Case{-limit + 1, true}, Case{-limit, false}}) {
        SCOPED_TRACE(testing::Message() << "eye " << c.height << " above");
        memset(automapSpriteBits, 0, sizeof automapSpriteBits);
        // 16384 map units above or below and 4500 back: in view with the horizon far off.
        Camera const cam{10000 - 4500, 10000, s.z - c.height, 0, c.height > 0 ? -200 : 400};
        int32_t const covered = expectExact(cam, s);
        if (c.drawn) EXPECT_GT(covered, 20);
        else EXPECT_EQ(covered, 0);
        EXPECT_EQ(renderBitTest(automapSpriteBits, 6), 1);
    }
    automapEnabled = 0;
}

// A voxel sprite without a model is its own tile drawn as a face sprite at both scales 255 and
// shade 32, whatever its own scales and shade: the same pixels as that face sprite.
TEST_F(VoxelExactTest, AMissingModelIsItsTileAsALargeFaceSprite)
{
    renderShadeHook = [](int32_t, int32_t shade) { return shade & 3; };   // shade 32: row 0, 31: row 3
    // Texels that change along both axes, so that a scale one step off moves their edges.
    uint8_t *const texels = tiles.add(kSlot, 40, 40);
    for (int32_t c = 0; c < 40; ++c)
        for (int32_t r = 0; r < 40; ++r) texels[c * 40 + r] = uint8_t(1 + (c * 3 + r * 5) % 120);
    Camera const cam{3000, 4096, -8000, 0, 50};
    auto drawOne = [&](const SpriteRecord &s) {
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(cam.x, cam.y, cam.z, cam.angle << 16, cam.horizon << 16, 0);
        viewSpriteCount = 0;
        viewSprites[viewSpriteCount++] = s;
        renderDrawSpritesAndMaskedWalls();
        return frame;
    };
    SpriteRecord s = voxelSprite(4096, 4096, -2048, 0);
    s.xscale = 70, s.yscale = 110, s.shade = 9;
    std::vector<uint8_t> const missing = drawOne(s);
    SpriteRecord face = s;
    face.flags = 0;
    face.xscale = face.yscale = 255, face.shade = 32;
    std::vector<uint8_t> const want = drawOne(face);
    EXPECT_TRUE(missing == want);
    face.shade = 31;
    EXPECT_TRUE(drawOne(face) != want);
    face.shade = 32, face.xscale = 254;
    EXPECT_TRUE(drawOne(face) != want);
    face.xscale = 255, face.yscale = 254;
    EXPECT_TRUE(drawOne(face) != want);
}

// The shade of a model comes from its distance along the view and the sector's visibility:
// what the shade rule is handed, with the sprite's shade.
TEST_F(VoxelExactTest, TheShadeRuleIsHandedTheModelsDistance)
{
    install(0, cube(6));
    static int32_t seenDepth, seenShade, calls;
    renderShadeHook = [](int32_t depth, int32_t shade) {
        seenDepth = depth, seenShade = shade, ++calls;
        return 0;
    };
    for (uint8_t visibility : {uint8_t(0), uint8_t(1), uint8_t(100), uint8_t(239), uint8_t(240), uint8_t(255)}) {
        sectors[0].visibility = visibility;
        Camera const cam{2000, 4000, -6000, 0, 50};
        std::fill(frame.begin(), frame.end(), kSentinel);
        renderDrawSectors(cam.x, cam.y, cam.z, cam.angle << 16, cam.horizon << 16, 0);
        SpriteRecord s = voxelSprite(4096, 4096, -2048, 0);
        s.shade = 5;
        viewSpriteCount = 0;
        viewSprites[viewSpriteCount++] = s;
        calls = 0;
        renderDrawSpritesAndMaskedWalls();
        ASSERT_EQ(calls, 1);
        // Depth along the view: 2096 map units straight ahead, times 16384 >> 6.
        int64_t const e = int64_t(4096 - 2000) * 16384 >> 6;
        int64_t const vis = visibility ? (((visibility + 16) & 255) * int64_t(passVisibility)) >> 4 : passVisibility;
        EXPECT_EQ(seenDepth, int32_t((e * vis) >> 21)) << int(visibility);
        EXPECT_EQ(seenShade, 5);
    }
}

}  // namespace
