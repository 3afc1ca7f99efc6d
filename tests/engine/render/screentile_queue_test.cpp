// The screen-tile front door and the permanent queue: what is refused, what is drawn at
// once and what only by the replays, how entries age over presentations, what covers and
// what empties the ring, and that a full ring refuses instead of wrapping to empty while
// still drawing what it refuses.
#include <gtest/gtest.h>

#include "render_fixture.h"
#include "render_screen.h"
#include "render_screentile.h"
#include "render_texture.h"

namespace {

constexpr int16_t kSmall = 60, kLarge = 61, kEmpty = 62, kFrameTile = 63;

struct QueueTest : RenderFixture {
    int32_t savedPages = 0, savedKind = 0;

    void SetUp() override
    {
        RenderFixture::SetUp();
        savedPages = screenPageCount, savedKind = videoModeKind;
        screenPageCount = 2;
        videoModeKind = 200;
        renderClearScreenTileQueue();
        renderNoSceneThisFrame = 0;
        drawStat = 0;
        tiles.add(kSmall, 8, 8, kRenderTestTileColour);
        tiles.add(kLarge, 16, 16, kRenderTestTileColour);
        tiles.add(kEmpty, 8, 8, kRenderTestTileColour);
        tileSizes[kEmpty] = {0, 8};
    }
    void TearDown() override
    {
        renderClearScreenTileQueue();
        screenPageCount = savedPages, videoModeKind = savedKind;
        renderNoSceneThisFrame = 1;
        drawStat = 0;
        tileAnimClock = 0;
        tileAnims[30719] = TileAnim{};
        RenderFixture::TearDown();
    }

    // An 8 x 8 tile around (50, 50) on the raw screen.
    void put(int16_t tile, int32_t flags, int32_t zoom = 65536, int32_t x = 50 << 16, int32_t y = 50 << 16,
             int16_t angle = 0, int32_t x1 = 0, int32_t y1 = 0, int32_t x2 = 199, int32_t y2 = 149)
    {
        renderDrawScreenTile(x, y, zoom, angle, tile, 0, 0, flags | 0x8, 0, 0, x1, y1, x2, y2);
    }
    int32_t pending() const { return (screenTileQueueHead - screenTileQueueTail) & (kScreenTileQueueSize - 1); }
    const ScreenTileQueueEntry &newest() const
    {
        return screenTileQueue[(screenTileQueueHead - 1) & (kScreenTileQueueSize - 1)];
    }
    bool drawn() const { return at(50, 50) == kRenderTestTileColour; }
    void clearFrame() { std::fill(frame.begin(), frame.end(), kSentinel); }
};

struct RefusalCase {
    const char *what;
    int16_t tile;
    int32_t zoom, x1, x2;
    bool queued;
};

TEST_F(QueueTest, RequestsRefusedOrTaken)
{
    const RefusalCase cases[] = {
        {"zoom 16", kSmall, 16, 0, 199, false},       {"zoom 17", kSmall, 17, 0, 199, true},
        {"tile -1", -1, 65536, 0, 199, false},        {"tile 30720", 30720, 65536, 0, 199, false},
        {"zero width", kEmpty, 65536, 0, 199, false}, {"empty clip", kSmall, 65536, 100, 99, false},
        {"plain", kSmall, 65536, 0, 199, true},
    };
    for (const RefusalCase &c : cases) {
        renderClearScreenTileQueue();
        put(c.tile, 0x80, c.zoom, 50 << 16, 50 << 16, 0, c.x1, 0, c.x2, 149);
        EXPECT_EQ(pending(), c.queued ? 1 : 0) << c.what;
    }
    // Animated onto a tile without a width: still refused.
    tileAnims[kSmall].frameCount = 2, tileAnims[kSmall].speedType = TILEANIM_FORWARD;
    tileAnimClock = 2;
    renderClearScreenTileQueue();
    put(kSmall, 0x80);
    EXPECT_EQ(pending(), 0);
}

TEST_F(QueueTest, AnimationAndLinkResolveTheTile)
{
    // Forward animation, clock 1: one frame on.
    tileAnims[kSmall].frameCount = 3, tileAnims[kSmall].speedType = TILEANIM_FORWARD;
    tileAnimClock = 1;
    put(kSmall, 0x80);
    EXPECT_EQ(newest().tile, kSmall + 1);
    // An animation that runs past the last tile keeps the base tile.
    tiles.add(30719, 8, 8, kRenderTestTileColour);
    tileAnims[30719].frameCount = 3, tileAnims[30719].speedType = TILEANIM_FORWARD;
    put(30719, 0x80);
    EXPECT_EQ(newest().tile, 30719);
    // With the surface's link bit the link stands in; a link outside the tiles does not.
    drawStat = 0x1000;
    tileLink[kLarge].replacement = kSmall;
    put(kLarge, 0x80);
    EXPECT_EQ(newest().tile, kSmall);
    tileLink[kLarge].replacement = 30720;
    put(kLarge, 0x80);
    EXPECT_EQ(newest().tile, kLarge);
}

TEST_F(QueueTest, OnePageDrawsAtOnceAndQueuesNothing)
{
    screenPageCount = 1;
    put(kSmall, 0x80);
    EXPECT_TRUE(drawn());
    EXPECT_EQ(pending(), 0);
}

TEST_F(QueueTest, AfterASceneOnlyTheNextTwoReplaysDraw)
{
    put(kSmall, 0x80 | 0x100 | 0x200);
    EXPECT_FALSE(drawn());
    ASSERT_EQ(pending(), 1);
    EXPECT_EQ(newest().flags, 0x88) << "only the low flag bits are kept";
    EXPECT_EQ(newest().pagesLeft, 2);
    for (int32_t presentation = 0; presentation < 3; ++presentation) {
        clearFrame();
        renderPresentFrame();
        EXPECT_EQ(drawn(), presentation < 2) << "presentation " << presentation;
    }
    EXPECT_EQ(pending(), 0);
}

TEST_F(QueueTest, WithoutASceneDrawnAtOnceAndAgainAfterTheNextFlip)
{
    renderNoSceneThisFrame = 1;
    put(kSmall, 0x80);
    EXPECT_TRUE(drawn());
    ASSERT_EQ(pending(), 1);
    EXPECT_EQ(newest().pagesLeft, 130);
    // The replay skips it; the ageing after the flip draws it into the next page.
    clearFrame();
    renderPresentFrame();
    EXPECT_TRUE(drawn());
    EXPECT_EQ(screenTileQueue[screenTileQueueTail].pagesLeft, 129);
    clearFrame();
    renderPresentFrame();
    EXPECT_FALSE(drawn());
    EXPECT_EQ(pending(), 0);
}

TEST_F(QueueTest, DeadEntriesLeaveOnlyFromTheTail)
{
    put(kSmall, 0x80, 65536, 20 << 16);
    put(kSmall, 0x80, 65536, 100 << 16);    // dies after two presentations
    screenTileQueue[screenTileQueueTail].pagesLeft = 5;   // while the oldest lives on
    renderPresentFrame();
    renderPresentFrame();
    EXPECT_EQ(pending(), 2) << "the dead second entry waits behind the live first";
    screenTileQueue[screenTileQueueTail].pagesLeft = 1;
    renderPresentFrame();
    EXPECT_EQ(pending(), 0);
}

TEST_F(QueueTest, FullScreenOpaquePictureEmptiesTheRing)
{
    tiles.add(kFrameTile, 320, 200, kRenderTestTileColour);
    for (int32_t translucent : {0, 1}) {
        renderClearScreenTileQueue();
        put(kSmall, 0x80);
        put(kSmall, 0x80, 65536, 90 << 16);
        ASSERT_EQ(pending(), 2);
        renderDrawScreenTile(160 << 16, 100 << 16, 65536, 0, kFrameTile, 0, 0, 0x2 | 0x40 | translucent, 0, 0, 0, 0,
                             199, 149);
        EXPECT_EQ(pending(), translucent ? 2 : 0) << "translucent " << translucent;
    }
    // Not the whole screen: nothing is dropped.
    renderClearScreenTileQueue();
    put(kSmall, 0x80);
    renderDrawScreenTile(160 << 16, 100 << 16, 65536, 0, kFrameTile, 0, 0, 0x2 | 0x40, 0, 0, 1, 0, 199, 149);
    EXPECT_EQ(pending(), 1);
}

struct CoverCase {
    const char *what;
    int32_t zoom, x, y, angle, x1;   // of the older entry
    int16_t tile;
    bool killed;
};

TEST_F(QueueTest, OpaqueTilesCoverWhatTheyHide)
{
    // The covering tile: 16 x 16 at (50, 50), zoom 1, upright, clip from column 10.
    const CoverCase cases[] = {
        {"same placement, smaller tile", 65536, 50 << 16, 50 << 16, 0, 10, kSmall, true},
        {"same placement, same tile", 65536, 50 << 16, 50 << 16, 0, 10, kLarge, true},
        {"clip not inside", 65536, 50 << 16, 50 << 16, 0, 5, kSmall, false},
        {"pixel box inside", 65536, 54 << 16, 55 << 16, 0, 10, kSmall, true},
        {"pixel box past the right", 65536, 59 << 16, 50 << 16, 0, 10, kSmall, false},
        // The pixel boxes' edges together: still inside (the boxes ignore the picture's
        // offsets and the position's fraction).
        {"left edges together", 65536, 50 << 16, 55 << 16, 0, 10, kSmall, true},
        {"top edges together", 65536, 54 << 16, 50 << 16, 0, 10, kSmall, true},
        {"right edges together", 65536, 58 << 16, 55 << 16, 0, 10, kSmall, true},
        {"bottom edges together", 65536, 54 << 16, 58 << 16, 0, 10, kSmall, true},
        {"right and bottom edges together, a fraction on", 65536, (58 << 16) + 65535, (58 << 16) + 65535, 0, 10, kSmall,
         true},
        {"pixel box past the left", 65536, 49 << 16, 55 << 16, 0, 10, kSmall, false},
        {"pixel box past the top", 65536, 54 << 16, 49 << 16, 0, 10, kSmall, false},
        {"pixel box past the bottom", 65536, 54 << 16, 59 << 16, 0, 10, kSmall, false},
        {"turned", 65536, 54 << 16, 55 << 16, 512, 10, kSmall, false},
        {"other zoom", 32768, 54 << 16, 55 << 16, 0, 10, kSmall, false},
        {"same turned placement", 32768, 50 << 16, 50 << 16, 512, 10, kSmall, false},
    };
    for (const CoverCase &c : cases) {
        renderClearScreenTileQueue();
        put(c.tile, 0x80, c.zoom, c.x, c.y, int16_t(c.angle), c.x1);
        put(kLarge, 0x80 | 0x40, 65536, 50 << 16, 50 << 16, 0, 10);
        ASSERT_EQ(pending(), 2) << c.what;
        EXPECT_EQ(screenTileQueue[screenTileQueueTail].pagesLeft == 0, c.killed) << c.what;
    }
    // An older tile whose picture offset makes it stick out past the new one's right edge
    // is killed all the same when its pixel box (position and size) ends on that edge.
    tileAnims[kSmall].xOffset = -6;
    renderClearScreenTileQueue();
    put(kSmall, 0x80, 65536, 58 << 16, 55 << 16, 0, 10);
    put(kLarge, 0x80 | 0x40, 65536, 50 << 16, 50 << 16, 0, 10);
    EXPECT_EQ(screenTileQueue[screenTileQueueTail].pagesLeft, 0);
    tileAnims[kSmall].xOffset = 0;
    // A turned opaque tile covers the same turned placement of a tile no wider and no
    // taller: as wide and less tall, less wide and as tall, the same size.
    tiles.add(64, 16, 8, kRenderTestTileColour);
    tiles.add(65, 8, 16, kRenderTestTileColour);
    for (int16_t older : {kSmall, int16_t(64), int16_t(65), kLarge}) {
        renderClearScreenTileQueue();
        put(older, 0x80, 32768, 50 << 16, 50 << 16, 512, 10);
        put(kLarge, 0x80 | 0x40, 32768, 50 << 16, 50 << 16, 512, 10);
        EXPECT_EQ(screenTileQueue[screenTileQueueTail].pagesLeft, 0) << "older tile " << older;
    }
    // One a texel wider or taller stays.
    for (int16_t newer : {int16_t(64), int16_t(65)}) {
        renderClearScreenTileQueue();
        put(kLarge, 0x80, 32768, 50 << 16, 50 << 16, 512, 10);
        put(newer, 0x80 | 0x40, 32768, 50 << 16, 50 << 16, 512, 10);
        EXPECT_EQ(screenTileQueue[screenTileQueueTail].pagesLeft, 2) << "newer tile " << newer;
    }
    // A masked tile covers nothing.
    renderClearScreenTileQueue();
    put(kSmall, 0x80);
    put(kLarge, 0x80);
    EXPECT_EQ(screenTileQueue[screenTileQueueTail].pagesLeft, 2);
}

// A full ring takes no more entries, but a permanent tile it cannot take still reaches
// the screen: after a scene it is drawn at once instead of being left to the replay.
TEST_F(QueueTest, AFullRingRefusesNewEntriesButDrawsThem)
{
    for (int32_t i = 0; i < kScreenTileQueueSize - 1; ++i) put(kSmall, 0x80, 65536, (10 + i % 100) << 16);
    EXPECT_EQ(pending(), kScreenTileQueueSize - 1);
    EXPECT_NE(at(150, 120), kRenderTestTileColour);
    int32_t const head = screenTileQueueHead;
    put(kSmall, 0x80, 65536, 150 << 16, 120 << 16);
    EXPECT_EQ(screenTileQueueHead, head) << "a full ring must not wrap to empty";
    EXPECT_EQ(pending(), kScreenTileQueueSize - 1);
    EXPECT_EQ(at(150, 120), kRenderTestTileColour) << "the tile the ring could not take is on the screen";
    // Two presentations later every entry has expired and the ring takes entries again.
    renderPresentFrame();
    renderPresentFrame();
    EXPECT_EQ(pending(), 0);
    put(kSmall, 0x80);
    EXPECT_EQ(pending(), 1);
    // Refused without a scene too, drawn at once all the same.
    renderClearScreenTileQueue();
    renderNoSceneThisFrame = 1;
    for (int32_t i = 0; i < kScreenTileQueueSize - 1; ++i) put(kSmall, 0x80, 65536, (10 + i % 100) << 16);
    clearFrame();
    put(kSmall, 0x80, 65536, 150 << 16, 120 << 16);
    EXPECT_EQ(pending(), kScreenTileQueueSize - 1);
    EXPECT_EQ(at(150, 120), kRenderTestTileColour);
}

TEST_F(QueueTest, OutsideTheGameModeNothingIsReplayedButTheFrameCounts)
{
    put(kSmall, 0x80);
    videoModeKind = 0;
    int32_t const frames = renderFrameCount;
    renderNoSceneThisFrame = 0;
    renderPresentFrame();
    EXPECT_FALSE(drawn());
    EXPECT_EQ(renderFrameCount, frames + 1);
    EXPECT_EQ(renderNoSceneThisFrame, 1);
    EXPECT_EQ(newest().pagesLeft, 2) << "no ageing without a presentation";
    renderClearScreenTileQueue();
    EXPECT_EQ(screenTileQueueHead, 0);
    EXPECT_EQ(screenTileQueueTail, 0);
}

}  // namespace
