// Render targets one after another: the real 640 x 400 screen and tiles of other heights, with
// pushes, pops, clears, full views (walls, floors, ceilings, sprites lying on the floor) and
// mirror passes (one that finds nothing, one whose copy is empty, one that copies) in between.
// Each target's bytes after a sequence must equal what the same operations give that target
// drawn alone from a fresh mode; the frame pointer must be the current target's after every
// step, and the bytes around each tile are checked (an overrun past them the sanitizer sees).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "map.h"
#include "render_bunch.h"
#include "render_masked.h"
#include "render_mode.h"
#include "render_pass.h"
#include "render_state.h"
#include "render_target.h"
#include "render_text.h"
#include "render_view.h"
#include "render_visit.h"
#include "renderkit.h"
#include "sector.h"
#include "softsurface.h"
#include "timer.h"
#include "video.h"
#include "videofake.h"
#include "world.h"
#include "worldmap.h"

namespace {

constexpr int32_t kScreenW = 640, kScreenH = 400;
constexpr int32_t kTileGuard = 4096;
constexpr uint8_t kTileSentinel = 0xD7, kScreenSentinel = 0xEE;
constexpr int32_t kScreen = -1;   // the target that is not a tile

struct Camera {
    int32_t x, y, z, angle, horizon;
    int16_t sector;
};

enum class Kind { Push, Pop, Clear, View, Mirror };
struct Op {
    Kind    kind;
    int32_t arg = 0;   // Push: the tile's index; Clear: the colour; View, Mirror: the camera's index
};

struct TargetTile {
    int16_t              number;
    int32_t              width, height;
    std::vector<uint8_t> buffer;   // guard, pixels, guard
    uint8_t             *pixels() { return buffer.data() + kTileGuard; }
};

struct TargetSequenceTest : ::testing::Test {
    RenderKitPalette        palette;
    RenderTestTiles         tiles;
    std::vector<TargetTile> tileSet;
    std::vector<Camera>     cameras;
    int32_t                 farHorizonCamera = 0, outsideCamera = 0, closedRoomCamera = 0, mirrorCamera = 0;
    int16_t                 savedShades = 0;

    void SetUp() override
    {
        savedShades = numShades;
        startVideoForTests();
        resetVideo();
        installFakeDisplay({displayMode(1920, 1080)});
        worldTestReset();
        renderBunchDrawer = classicDrawBunch;
        loadedMapVersion = 10;
        renderMirrorPass = 0;
        automapEnabled = 0;
        sceneVisibility = parallaxVisibility = 512;
        maxViewSprites = kMaxViewSprites;
        showInvisibleSprites = 0;
        engineClock = EngineClock{};
        tiles.add(0, 64, 64, 7);
        renderKitAddTiles(tiles);
        renderKitAddSpriteTiles(tiles);
        buildWorld();
        // Tile shapes: of other heights than the screen's and each other's, one of the screen's
        // size, and small ones beside larger ones.
        const int32_t kShapes[][2] = {{100, 320}, {20, 320}, {200, 320}, {16, 16}, {64, 128}, {400, 640}, {3, 5}};
        for (const auto &s : kShapes) {
            TargetTile t{int16_t(900 + tileSet.size()), s[0], s[1],
                         std::vector<uint8_t>(size_t(s[0] * s[1] + 2 * kTileGuard), kTileSentinel)};
            tileSet.push_back(std::move(t));
        }
        for (TargetTile &t : tileSet) tileData[t.number] = t.pixels();
    }

    void TearDown() override
    {
        while (renderTargetDepth > 0) renderPopTargetTile();
        renderMirrorPass = 0;
        for (TargetTile &t : tileSet) tileData[t.number] = nullptr, tileSizes[t.number] = {0, 0};
        tiles.clear();
        resetVideo();
        removeFakeDisplay();
        numShades = savedShades;
    }

    // A maze with sprites (some lying on the floor), a closed room without portals far from it,
    // and the cameras: inside the maze, outside every room, and in the closed room.
    void buildWorld()
    {
        renderKitMaze(6, 5, 7);
        int16_t const room = addSector({{{20000, 0}, {24096, 0}, {24096, 4096}, {20000, 4096}}}, -16384, 0);
        sectors[room].floorpicnum = 2, sectors[room].ceilingpicnum = 3;
        for (int32_t w = sectors[room].firstwall; w < wallCount; ++w) walls[w].picnum = 1, walls[w].xscale = walls[w].yscale = 8;
        renderKitAddSprites(60, 3);
        std::mt19937 rng(82);
        while (cameras.size() < 6) {
            int32_t const x = int32_t(rng() % 6144), y = int32_t(rng() % 5120);
            int16_t s = -1;
            sectorUpdate(x, y, &s);
            if (s < 0 || s == room) continue;
            int32_t const cz = sectors[s].ceilingz, fz = sectors[s].floorz;
            cameras.push_back({x, y, cz + 64 + int32_t(rng() % uint32_t(fz - cz - 128)), int32_t(rng() % 2048),
                               60 + int32_t(rng() % 80), s});
        }
        // Horizons far off the middle: a short frame's rows then lie past its row tables' ends.
        farHorizonCamera = int32_t(cameras.size());
        cameras.push_back({cameras[0].x, cameras[0].y, cameras[0].z, cameras[0].angle, -150, cameras[0].sector});
        cameras.push_back({cameras[1].x, cameras[1].y, cameras[1].z, cameras[1].angle, 330, cameras[1].sector});
        outsideCamera = int32_t(cameras.size());
        cameras.push_back({-3000, -3000, -4000, 1280, 100, 0});   // outside sector 0, looking away from it
        closedRoomCamera = int32_t(cameras.size());
        cameras.push_back({22048, 2048, -8000, 300, 100, room});   // walls, but no portal to mirror
        mirrorCamera = 0;
    }

    // What a mode change leaves: the renderer's buffers and tables made anew, the screen and
    // every tile (and the bytes around it) holding their sentinels.
    void freshState()
    {
        while (renderTargetDepth > 0) renderPopTargetTile();
        renderMirrorPass = 0;
        videoForceModeReset();
        ASSERT_EQ(videoSetGameMode(0, kScreenW, kScreenH, 8, 1), 0);
        ASSERT_EQ(xdim, kScreenW);
        ASSERT_EQ(ydim, kScreenH);
        videoBeginDrawing();
        for (int32_t y = 0; y < kScreenH; ++y) memset(frameBuffer + y * bytesPerLine, kScreenSentinel, kScreenW);
        videoEndDrawing();
        for (TargetTile &t : tileSet) {
            std::fill(t.buffer.begin(), t.buffer.end(), kTileSentinel);
            tileSizes[t.number] = {int16_t(t.width), int16_t(t.height)};
        }
    }

    std::vector<uint8_t> screenBytes()
    {
        std::vector<uint8_t> out(size_t(kScreenW * kScreenH));
        videoBeginDrawing();
        for (int32_t y = 0; y < kScreenH; ++y) memcpy(&out[size_t(y * kScreenW)], frameBuffer + y * bytesPerLine, kScreenW);
        videoEndDrawing();
        return out;
    }
    std::vector<uint8_t> targetBytes(int32_t target)
    {
        if (target == kScreen) return screenBytes();
        TargetTile &t = tileSet[size_t(target)];
        return std::vector<uint8_t>(t.pixels(), t.pixels() + t.width * t.height);
    }
    ::testing::AssertionResult guardsIntact()
    {
        for (TargetTile &t : tileSet) {
            size_t const end = size_t(kTileGuard + t.width * t.height);
            for (size_t i = 0; i < t.buffer.size(); ++i)
                if ((i < size_t(kTileGuard) || i >= end) && t.buffer[i] != kTileSentinel)
                    return ::testing::AssertionFailure() << "byte " << int64_t(i) - kTileGuard << " around tile "
                                                         << t.number << " (" << t.width * t.height << " bytes)";
        }
        return ::testing::AssertionSuccess();
    }

    // Outside the lock the frame pointer is the current target's; the screen's is what a
    // lock on it gives.
    ::testing::AssertionResult frameIsTargets(int32_t target)
    {
        if (target != kScreen) {
            if (frameBuffer == tileSet[size_t(target)].pixels()) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "the frame is not tile " << tileSet[size_t(target)].number
                                                 << (frameBuffer == renderScratchFrame ? " but the scratch frame" : "");
        }
        videoBeginDrawing();
        bool const ok = frameBuffer == softsurfaceGetBuffer();
        videoEndDrawing();
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a lock on the screen does not give the screen";
    }

    void draw(const Op &op)
    {
        Camera const &c = cameras[size_t(op.arg)];
        if (op.kind == Kind::Clear) {
            renderClearScreen(uint8_t(op.arg));
        } else if (op.kind == Kind::View) {
            renderDrawSectors(c.x, c.y, c.z, c.angle << 16, c.horizon << 16, c.sector);
            renderDrawSpritesAndMaskedWalls();
        } else {
            renderMirrorPass = 1;   // as the mirror camera set-up leaves it
            renderDrawSectors(c.x, c.y, c.z, c.angle << 16, c.horizon << 16, c.sector);
            renderCopyMirrorColumns();
        }
    }

    // Plays the operations from a fresh state; what each target was given is noted in order.
    void play(const std::vector<Op> &ops, std::vector<std::vector<Op>> &given, const std::string &what)
    {
        freshState();
        given.assign(tileSet.size() + 1, {});
        std::vector<int32_t> stack = {kScreen};
        for (size_t i = 0; i < ops.size(); ++i) {
            Op const &op = ops[i];
            std::string const step = what + ", step " + std::to_string(i);
            if (op.kind == Kind::Push) {
                TargetTile const &t = tileSet[size_t(op.arg)];
                renderPushTargetTile(t.number, t.width, t.height);
                ASSERT_EQ(renderTargetDepth, int32_t(stack.size())) << step;
                stack.push_back(op.arg);
            } else if (op.kind == Kind::Pop) {
                renderPopTargetTile();
                stack.pop_back();
            } else {
                draw(op);
                given[size_t(stack.back() + 1)].push_back(op);
                ASSERT_EQ(renderMirrorPass, 0) << step;
            }
            ASSERT_TRUE(frameIsTargets(stack.back())) << step;
            ASSERT_TRUE(guardsIntact()) << step;
        }
        while (stack.size() > 1) {
            renderPopTargetTile();
            stack.pop_back();
        }
        ASSERT_TRUE(frameIsTargets(kScreen)) << what;
    }

    // The sequence against each target drawn alone, pixel for pixel.
    void check(const std::vector<Op> &ops, const std::string &what)
    {
        std::vector<std::vector<Op>> given, unused;
        play(ops, given, what);
        if (HasFatalFailure()) return;
        std::vector<std::vector<uint8_t>> after;
        for (int32_t t = kScreen; t < int32_t(tileSet.size()); ++t) after.push_back(targetBytes(t));

        for (int32_t t = kScreen; t < int32_t(tileSet.size()); ++t) {
            std::vector<Op> alone;
            if (t != kScreen) alone.push_back({Kind::Push, t});
            for (const Op &op : given[size_t(t + 1)]) alone.push_back(op);
            play(alone, unused, what + " alone");
            if (HasFatalFailure()) return;
            std::vector<uint8_t> const want = targetBytes(t), &got = after[size_t(t + 1)];
            int32_t differ = 0, first = -1;
            for (size_t i = 0; i < want.size(); ++i)
                if (got[i] != want[i]) differ += 1, first = first < 0 ? int32_t(i) : first;
            std::string const name = t == kScreen ? std::string("the screen")
                                                  : "tile " + std::to_string(tileSet[size_t(t)].width) + "x" +
                                                        std::to_string(tileSet[size_t(t)].height);
            EXPECT_EQ(differ, 0) << what << ": " << name << " differs from itself drawn alone in " << differ << " of "
                                 << want.size() << " bytes, the first at " << first;
        }
    }
};

Op push(int32_t tile) { return {Kind::Push, tile}; }
Op pop() { return {Kind::Pop, 0}; }
Op clear(int32_t colour) { return {Kind::Clear, colour}; }
Op view(int32_t camera) { return {Kind::View, camera}; }
Op mirror(int32_t camera) { return {Kind::Mirror, camera}; }

// Tile indices of the fixture's shapes.
enum { k100x320, k20x320, k200x320, k16x16, k64x128, k400x640, k3x5 };

// A mirror pass inside a tile, whatever it finds, leaves the tile the frame: later pushes get
// their own tiles, and nothing lands in a tile already popped (a smaller one overrun).
TEST_F(TargetSequenceTest, MirrorPassInATileLeavesTheTileTheFrame)
{
    // The passes really are of the three kinds.
    freshState();
    renderPushTargetTile(tileSet[k64x128].number, 64, 128);
    for (int32_t camera : {outsideCamera, closedRoomCamera, mirrorCamera}) {
        renderMirrorPass = 1;
        uint8_t const found = renderDrawSectors(cameras[size_t(camera)].x, cameras[size_t(camera)].y,
                                                cameras[size_t(camera)].z, cameras[size_t(camera)].angle << 16,
                                                100 << 16, cameras[size_t(camera)].sector);
        EXPECT_EQ(found, camera == outsideCamera ? 0 : 1) << camera;
        if (camera == closedRoomCamera) {
            EXPECT_LT(mirrorColumnLast, std::max(mirrorColumnFirst, 1));
        }
        if (camera == mirrorCamera) {
            EXPECT_GT(mirrorColumnLast, std::max(mirrorColumnFirst, 1));
        }
        renderCopyMirrorColumns();
    }
    renderPopTargetTile();

    for (int32_t camera : {outsideCamera, closedRoomCamera, mirrorCamera}) {
        std::string const what = "mirror camera " + std::to_string(camera);
        check({push(k16x16), mirror(camera), pop(), push(k64x128), clear(5), pop()}, what + ", then a larger tile");
        check({push(k64x128), mirror(camera), pop(), push(k16x16), clear(5), pop()}, what + ", then a smaller tile");
        check({push(k64x128), mirror(camera), push(k16x16), clear(5), pop(), clear(9), pop()}, what + ", nested");
        check({push(k64x128), mirror(camera), push(k16x16), mirror(camera), clear(5), pop(), clear(9), pop(), clear(11)},
              what + ", nested twice, then the screen");
        check({mirror(camera), push(k100x320), clear(3), pop(), clear(4)}, what + " on the screen");
    }
}

// A push or pop while a mirror pass inside a tile holds the lock: the new target is the frame
// at once and after the release, and the pop gives back the outer tile, not the scratch frame.
TEST_F(TargetSequenceTest, PushAndPopUnderAMirrorPassLockSetTheNewTarget)
{
    freshState();
    TargetTile &a = tileSet[k64x128], &b = tileSet[k16x16];
    renderPushTargetTile(a.number, a.width, a.height);
    renderMirrorPass = 1;
    videoBeginDrawing();
    ASSERT_EQ(frameBuffer, renderScratchFrame);
    renderPushTargetTile(b.number, b.width, b.height);
    EXPECT_EQ(frameBuffer, b.pixels());
    renderMirrorPass = 0;
    videoEndDrawing();
    EXPECT_EQ(frameBuffer, b.pixels());
    renderPopTargetTile();
    EXPECT_EQ(frameBuffer, a.pixels());

    // The same with the pop under the lock.
    renderPushTargetTile(b.number, b.width, b.height);
    renderMirrorPass = 1;
    videoBeginDrawing();
    ASSERT_EQ(frameBuffer, renderScratchFrame);
    renderPopTargetTile();
    EXPECT_EQ(frameBuffer, a.pixels());
    renderMirrorPass = 0;
    videoEndDrawing();
    EXPECT_EQ(frameBuffer, a.pixels());
    renderClearScreen(5);
    EXPECT_TRUE(std::all_of(a.pixels(), a.pixels() + a.width * a.height, [](uint8_t v) { return v == 5; }));
    EXPECT_TRUE(std::all_of(b.pixels(), b.pixels() + b.width * b.height, [](uint8_t v) { return v == kTileSentinel; }));
    EXPECT_TRUE(guardsIntact());
}

// Floors, ceilings and floor sprites in a tile use row tables made for the tile's height: the
// screen, then tiles of other heights, then the screen again, each as if drawn alone.
TEST_F(TargetSequenceTest, RowTablesFollowTheFrameTheyAreUsedFor)
{
    // The views hold sprites lying on the floor, as well as floors and ceilings.
    freshState();
    int32_t lying = 0;
    for (int32_t camera = 0; camera < 3; ++camera) {
        Camera const &c = cameras[size_t(camera)];
        renderDrawSectors(c.x, c.y, c.z, c.angle << 16, c.horizon << 16, c.sector);
        for (int32_t i = 0; i < viewSpriteCount; ++i) lying += (viewSprites[i].flags & 0x30) == 0x20;
    }
    EXPECT_GT(lying, 0);

    for (int32_t camera = 0; camera < 3; ++camera) {
        std::string const what = "camera " + std::to_string(camera);
        check({view(camera), push(k100x320), view(camera), pop(), view(camera)}, what + ": screen, tile, screen");
        check({push(k100x320), view(camera), pop(), view(camera)}, what + ": tile, then the screen");
        check({push(k20x320), view(camera), pop(), push(k200x320), view(camera), pop()}, what + ": short tile, tall tile");
        check({push(k200x320), view(camera), pop(), push(k20x320), view(camera), pop()}, what + ": tall tile, short tile");
        check({push(k400x640), view(camera), push(k3x5), view(camera), pop(), view(camera), pop()},
              what + ": nested, the outer drawn again");
    }
    for (int32_t camera : {farHorizonCamera, farHorizonCamera + 1}) {
        std::string const what = "far horizon " + std::to_string(cameras[size_t(camera)].horizon);
        check({view(camera), push(k20x320), view(camera), pop(), push(k200x320), view(camera), pop(), view(camera)},
              what + ": screen, short tile, tall tile, screen");
    }
}

// The tables themselves: after a pass in each target their bias is twice its height and every
// entry is the rule's, d = i - bias + 1: 2^28 / d, and |that| << 20 / (320 x aspect), d = 0
// taken as 1/2; rows past the tables' ends (a horizon far off a short frame) get the same rule.
TEST_F(TargetSequenceTest, RowTablesAreTheRulesForTheFramesHeight)
{
    freshState();
    auto expectRule = [&](const std::string &what) {
        int64_t const scale = 320 * int64_t(viewXYAspect);
        EXPECT_EQ(rowTableBias, 2 * ydim) << what;
        int32_t wrong = 0;
        for (int32_t i = -3 * ydim - 50; i <= 7 * ydim + 50; ++i) {
            int64_t const d = i - 2 * ydim + 1;
            int32_t const reciprocal = d ? int32_t((int64_t(1) << 28) / d) : 0;
            int32_t const depth = d ? int32_t((std::llabs(int64_t(reciprocal)) << 20) / scale)
                                    : int32_t((int64_t(1) << 49) / scale);
            wrong += classicRowDepth(i) != depth;
            wrong += d != 0 && classicRowReciprocal(i) != reciprocal;
            if (i >= 0 && i <= 4 * ydim - 2) wrong += d != 0 && rowReciprocalTable[i] != reciprocal;
            if (i >= 0 && i <= 4 * ydim - 2) wrong += rowDepthTable[i] != depth;
        }
        EXPECT_EQ(wrong, 0) << what;
    };
    auto pass = [&](int32_t camera) {
        Camera const &c = cameras[size_t(camera)];
        renderDrawSectors(c.x, c.y, c.z, c.angle << 16, c.horizon << 16, c.sector);
        renderDrawSpritesAndMaskedWalls();
    };
    pass(0);
    expectRule("the screen");
    for (int32_t t : {k100x320, k20x320, k200x320, k3x5}) {
        renderPushTargetTile(tileSet[size_t(t)].number, tileSet[size_t(t)].width, tileSet[size_t(t)].height);
        pass(farHorizonCamera);
        expectRule("tile " + std::to_string(tileSet[size_t(t)].width));
        renderPopTargetTile();
    }
    pass(farHorizonCamera + 1);
    expectRule("the screen again");
}

// Random sequences of every operation over every tile shape, nested up to three deep.
TEST_F(TargetSequenceTest, RandomSequencesEqualEachTargetDrawnAlone)
{
    std::mt19937 rng(8202);
    for (int32_t round = 0; round < 4; ++round) {
        std::vector<Op> ops;
        std::vector<int32_t> pushed;   // a tile is pushed again only after its pop
        for (int32_t i = 0; i < 16; ++i) {
            uint32_t const r = rng() % 10;
            int32_t const tile = int32_t(rng() % 7);
            bool const free = std::find(pushed.begin(), pushed.end(), tile) == pushed.end();
            if (((r < 3 && pushed.size() < 3) || (r == 3 && pushed.empty())) && free) {
                ops.push_back(push(tile));
                pushed.push_back(tile);
            } else if (r < 5 && !pushed.empty()) {
                ops.push_back(pop());
                pushed.pop_back();
            } else if (r < 6) {
                ops.push_back(clear(int32_t(1 + rng() % 200)));
            } else if (r < 8) {
                ops.push_back(view(int32_t(rng() % cameras.size())));
            } else {
                ops.push_back(mirror(int32_t(rng() % cameras.size())));
            }
        }
        check(ops, "round " + std::to_string(round));
    }
}

}  // namespace
