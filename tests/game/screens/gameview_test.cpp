// gameview_test.cpp: the game view's camera (interpolation between tics, the short way round
// for angles, the shake, the ceiling and floor clamp, the chase view stopping at a wall of the
// kit's box room and its ramp), the auto-aim rules, and whole frames drawn into a memory frame:
// the draw message reaching the objects, the player's sprites hidden only for the frame, the
// crosshair over the view, and the frame drawing around the view (the pause text, the
// frame-time line, the last level's energy walls and clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gamekit.h"
#include "control.h"
#include "drawframe.h"
#include "energy.h"
#include "energytiles.h"
#include "engine.h"
#include "framelimit.h"
#include "game_fixture.h"
#include "gamecvars.h"
#include "gamefuncs.h"
#include "gamekeys.h"
#include "gameglobals.h"
#include "gameview.h"
#include "input.h"
#include "mainloop.h"
#include "palette.h"
#include "render_screen.h"
#include "render_text.h"
#include "screentext.h"
#include "sequence.h"
#include "status.h"
#include "talkinghead.h"
#include "viewwindow.h"
#include "mapview.h"
#include "movement.h"
#include "player.h"
#include "render_state.h"
#include "render_visit.h"
#include "renderkit.h"
#include "sound.h"
#include "sprite.h"
#include "timer.h"
#include "worldmap.h"

namespace {

constexpr int16_t kBodyTile = 8;   // the kit's 32 x 64 figure

class ViewTest : public GameTest {
protected:
    int16_t room = -1;

    void SetUp() override
    {
        GameTest::SetUp();
        room             = renderKitBoxRoom();
        engineCompatMode = kCompatGame;
        bChaseCamera     = 0;
        nChaseDistance   = -1;
        nSnakeCam        = -1;
        fov              = 90;
        crosshair        = 0;
        nMapMode         = 0;
        renderKitAddTiles(tiles);
        renderKitAddSpriteTiles(tiles);
    }
    void TearDown() override
    {
        bChaseCamera   = 0;
        nChaseDistance = -1;
        GameTest::TearDown();
    }

    // The local player standing on the floor at (x, y), facing ang, with nothing moving.
    int16_t placePlayer(int32_t x, int32_t y, int16_t ang)
    {
        const int16_t s = spriteInsert(room, 100);
        SpriteRecord &r = sprites[s];
        r.x = x, r.y = y, r.z = 0, r.ang = ang, r.flags = 0x101, r.picnum = kBodyTile;
        r.xscale = r.yscale = 40, r.owner = -1, r.tag = 0;
        PlayerRecord &p = PlayerList[0];
        p.sprite        = s;
        p.prevX = x, p.prevY = y, p.prevZ = 0;
        p.angle = p.prevAngle = ang << 16;
        p.horizon = p.prevHorizon = kHorizonLevel;
        nPlayerViewSector[0]      = room;
        nLocalPlayerAngle         = ang;
        nLocalPlayerSector        = room;
        return s;
    }

    RenderTestTiles tiles;
};

struct Motion {
    int32_t x, y, z, eye, angle, horizon;   // angle in whole units, horizon in rows
};

TEST_F(ViewTest, CameraIsInterpolatedBetweenTheTwoEndsOfTheTic)
{
    const Motion from = {1000, 1000, 0, kEyeStanding, 100, 92}, to = {1100, 900, -512, kEyeCrouching, 120, 100};
    struct Want {
        int32_t x, y, z, angle, horizon;   // z with the eye; angle and horizon 16.16
    };
    struct Case {
        int32_t frac;
        Want    want;
    };
    const Case kCases[] = {
        {0, {1000, 1000, kEyeStanding, 100 << 16, 92 << 16}},
        {65536, {1100, 900, -512 + kEyeCrouching, 120 << 16, 100 << 16}},
        {32768, {1050, 950, -256 + (kEyeStanding + kEyeCrouching) / 2, 110 << 16, 96 << 16}},
        {16384, {1025, 975, -128 + kEyeStanding + (kEyeCrouching - kEyeStanding) / 4, 105 << 16, 94 << 16}},
    };
    const int16_t s = placePlayer(from.x, from.y, int16_t(from.angle));
    PlayerRecord &p = PlayerList[0];
    sprites[s].x = to.x, sprites[s].y = to.y, sprites[s].z = to.z;
    p.angle = to.angle << 16, p.horizon = to.horizon << 16, p.prevHorizon = from.horizon << 16;
    nPlayerPrevEyeHeight[0] = from.eye, nPlayerEyeHeight[0] = to.eye;
    for (const Case &c : kCases) {
        ViewCamera cam{};
        ASSERT_EQ(PlaceViewCamera(c.frac, &cam), 0);
        EXPECT_EQ(cam.x, c.want.x) << c.frac;
        EXPECT_EQ(cam.y, c.want.y) << c.frac;
        EXPECT_EQ(cam.z, c.want.z) << c.frac;
        EXPECT_EQ(cam.zv, c.want.z) << c.frac;   // no shake, well inside the room's heights
        EXPECT_EQ(cam.angle, c.want.angle) << c.frac;
        EXPECT_EQ(cam.horizon, c.want.horizon) << c.frac;
        EXPECT_EQ(cam.sector, room);
        EXPECT_EQ(nCameraX, cam.x);
        EXPECT_EQ(nCameraY, cam.y);
        EXPECT_EQ(nCameraZ, cam.z);
    }
}

TEST_F(ViewTest, AnAngleCrossingZeroTurnsTheShortWay)
{
    struct Case {
        int32_t from, to, frac, want;   // whole angle units; want in 16.16
    };
    const Case kCases[] = {
        {2040, 8, 32768, 0},            {2040, 8, 16384, 2044 << 16},  {8, 2040, 32768, 0},
        {8, 2040, 16384, 4 << 16},      {10, 2030, 65536, 2030 << 16}, {2030, 10, 65536, 10 << 16},
        {1000, 1040, 32768, 1020 << 16}, {0, 1024, 32768, 1536 << 16},   // half a turn: either way is as short
    };
    placePlayer(2048, 2048, 0);
    for (const Case &c : kCases) {
        PlayerList[0].prevAngle = c.from << 16;
        PlayerList[0].angle     = c.to << 16;
        ViewCamera cam{};
        PlaceViewCamera(c.frac, &cam);
        EXPECT_EQ(cam.angle, c.want) << c.from << " -> " << c.to << " at " << c.frac;
        // The float reference: the signed shortest difference, scaled.
        double d = std::fmod(double(c.to - c.from) + 3072.0, 2048.0) - 1024.0;
        double r = std::fmod(c.from + d * c.frac / 65536.0 + 2048.0, 2048.0);
        EXPECT_NEAR(cam.angle / 65536.0, r, 1.0 / 65536) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(InterpolateAngle(2040 << 16, 8 << 16, 32768), 2048 << 16);   // unmasked before the shake step
}

TEST_F(ViewTest, HeightIsShakenThenKeptBetweenCeilingAndFloor)
{
    struct Case {
        int32_t ceiling, floor, quake;
        bool    noSector;
        int32_t wantZv, wantShake;   // height drawn from; angle units added
    };
    const Case kCases[] = {
        {-16384, 0, 0, false, kEyeStanding, 0},
        {-16384, 0, 1280, false, kEyeStanding + 1280, 10},
        {-16384, 0, 20000, false, -256, 156 % 31},       // below the floor: the floor, then floor - 256
        {-16384, 0, -1000, false, kEyeStanding - 1000, int32_t(-1000 >> 7) % 31},
        {-14200, 0, 0, false, -14200 + 256, 0},          // under the ceiling + 256
        {-300, 0, 0, false, -300 + 256, 0},              // pushed down below floor - 256 all the same
        {-300, 0, 0, true, kEyeStanding, 0},             // outside every sector: no clamp
    };
    for (const Case &c : kCases) {
        placePlayer(2048, 2048, 0);
        sectors[room].ceilingz = c.ceiling;
        sectors[room].floorz   = c.floor;
        nPlayerQuake[0]        = int16_t(c.quake);
        nPlayerViewSector[0]   = c.noSector ? -1 : room;
        ViewCamera cam{};
        PlaceViewCamera(65536, &cam);
        EXPECT_EQ(cam.zv, c.wantZv) << c.ceiling << " " << c.quake;
        EXPECT_EQ(cam.z, kEyeStanding) << "the kept camera height is before shake and clamps";
        EXPECT_EQ(cam.angle, (c.wantShake << 16) & 0x7FFFFFF) << c.quake;
        spriteDelete(PlayerList[0].sprite);
    }
    nPlayerQuake[0] = 0;
}

// The chase camera looks along the player's angle from up to 1024 units behind; a wall nearer
// than that stops it 64 units short of the wall (the pull-back along the wall's normal).
TEST_F(ViewTest, ChaseViewStopsAtAWallOfTheBoxRoom)
{
    struct Case {
        int32_t x;          // the player faces +x; the wall behind is at x = 0
        int32_t wantX;
    };
    const Case kCases[] = {{2048, 2048 - 1024}, {300, 64}, {600, 64}, {1100, 1100 - 1024}};
    bChaseCamera = 1;
    for (const Case &c : kCases) {
        const int16_t s = placePlayer(c.x, 2048, 0);
        nChaseDistance  = 65536;
        ViewCamera cam{};
        PlaceViewCamera(65536, &cam);
        EXPECT_EQ(cam.x, c.wantX) << c.x;
        EXPECT_EQ(cam.y, 2048) << c.x;
        EXPECT_EQ(cam.sector, room);
        // Looking level (92) the offset rises 1024 over the full distance.
        EXPECT_EQ(cam.z, kEyeStanding - ((1024 * int64_t(nChaseDistance)) >> 16)) << c.x;
        EXPECT_EQ(cam.zv, kEyeStanding) << "the picture keeps the eye's height";
        EXPECT_EQ(sprites[s].flags, 0x101) << "the player's sprite is only passed through for the trace";
        const double along = double(c.x - cam.x) * 65536.0 / 1024.0;
        EXPECT_NEAR(nChaseDistance, along, 64.0) << c.x;
        spriteDelete(s);
    }
}

TEST_F(ViewTest, ChaseViewStartsAtTheEyeAndMovesBackAsTheRampGrows)
{
    placePlayer(2048, 2048, 0);
    engineClock.timerTickCount = 1000;
    controlButtonState |= uint64_t(1) << gamefunc_Third_Person_View;
    HandleGameKeys();   // switching on restarts the ramp
    ASSERT_EQ(bChaseCamera, 1);
    const int32_t kTicks[] = {0, 16, 32, 64, 200};
    const int32_t kWantX[] = {2048, 2048 - 256, 2048 - 512, 2048 - 1024, 2048 - 1024};
    for (int32_t i = 0; i < 5; i++) {
        engineClock.timerTickCount = 1000 + kTicks[i];
        TickChaseDistance();
        ViewCamera cam{};
        PlaceViewCamera(65536, &cam);
        EXPECT_EQ(cam.x, kWantX[i]) << kTicks[i];
        EXPECT_LE(nChaseDistance, 65536);
    }
    // The restart of the player puts the camera back at the eye.
    ResetLocalView(0);
    EXPECT_EQ(nChaseDistance, 0);
    ViewCamera cam{};
    PlaceViewCamera(65536, &cam);
    EXPECT_EQ(cam.x, 2048);
    // Off, the ramp still runs but the view is the eye's.
    controlButtonState |= uint64_t(1) << gamefunc_Third_Person_View;
    HandleGameKeys();
    EXPECT_EQ(bChaseCamera, 0);
    engineClock.timerTickCount = 0;
}

TEST(AimTarget, CandidateRulesAsATable)
{
    struct Case {
        int32_t fwd, q, bestQ, bestFwd;
        bool    taken;
    };
    const Case kCases[] = {
        {30000, 0, 20, 30000, false},   // too far, however straight ahead
        {29999, 16, 20, 30000, true},   // d = 4 > 3
        {5000, 19, 20, 30000, true},    // nearer than the best, d = 1 >= -4
        {5000, 19, 20, 4000, false},    // farther than the best and only d = 1
        {5000, 24, 20, 6000, true},     // nearer, d = -4
        {5000, 25, 20, 6000, false},    // nearer, d = -5
        {1000, 16, 20, 500, true},      // d = 4 > 3 at any distance
        {500, 15, 20, 400, true},       // close but farther than the best: d = 5
        {500, 17, 20, 400, false},      // d = 3
        {500, 9, 0, 600, true},         // close and nearer: q <= 9 takes it whatever the best
        {500, 24, 20, 600, true},       // close and nearer: d = -4
        {500, 30, 20, 600, false},      // close and nearer, but d = -10 and q > 9
        {999, 10, 20, 30000, true},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(AimCandidateTaken(c.fwd, c.q, c.bestQ, c.bestFwd) != 0, c.taken)
            << c.fwd << " " << c.q << " " << c.bestQ << " " << c.bestFwd;
}

TEST_F(ViewTest, AimSearchTakesTheStraightestAndLooksBehindToo)
{
    const int16_t viewer = placePlayer(2048, 2048, 0);
    auto creature = [&](int32_t x, int32_t y, int16_t statnum, uint16_t flags) {
        const int16_t s = spriteInsert(room, statnum);
        SpriteRecord &r = sprites[s];
        r.x = x, r.y = y, r.z = 0, r.flags = flags, r.picnum = kBodyTile, r.xscale = r.yscale = 40;
        return s;
    };
    struct Case {
        int32_t  x, y;
        int16_t  statnum;
        uint16_t flags;
        bool     taken;
    };
    // Each alone: behind counts by its distance; off to the side, a non-creature, a lying
    // (flagless) sprite and the viewer itself do not.
    const Case kCases[] = {
        {3048, 2048, 101, 0x101, true}, {1048, 2048, 101, 0x101, true}, {2548, 2448, 101, 0x101, false},
        {3048, 2048, 150, 0x101, false}, {3048, 2048, 101, 0x000, false}, {3048, 2048, 149, 0x100, true},
        {2048, 3048, 101, 0x101, false},   // straight to the side: no forward distance
    };
    for (const Case &c : kCases) {
        const int16_t o = creature(c.x, c.y, c.statnum, c.flags);
        AimSearch     aim;
        BeginAimSearch(&aim);
        TestAimCandidate(&aim, viewer, viewer);
        TestAimCandidate(&aim, viewer, o);
        EXPECT_EQ(nAimTarget, c.taken ? o : -1) << c.x << "," << c.y << " status " << c.statnum;
        spriteDelete(o);
    }
    // Of several, the straighter near one wins over a slightly skewed one further on.
    const int16_t a = creature(4048, 2148, 101, 0x101), b = creature(3048, 2058, 101, 0x101);
    AimSearch     aim;
    BeginAimSearch(&aim);
    TestAimCandidate(&aim, viewer, a);
    TestAimCandidate(&aim, viewer, b);
    EXPECT_EQ(nAimTarget, b);

    // A target the viewer cannot see (outside its room's walls) is dropped; the search still
    // restarts the ambient countdown.
    nAmbientCountdown = 3;
    ConfirmAimTarget(viewer);
    EXPECT_EQ(nAimTarget, b);
    EXPECT_EQ(nAmbientCountdown, 150);
    sprites[b].x = 5000;   // beyond the wall of its room
    nAmbientCountdown = 3;
    ConfirmAimTarget(viewer);
    EXPECT_EQ(nAimTarget, -1);
    EXPECT_EQ(nAmbientCountdown, 150);
}

// Whole frames into a memory frame.
class ViewFrameTest : public ViewTest {
protected:
    RenderKitPalette pal;
    RenderKitFrame   frame;

    void SetUp() override
    {
        ViewTest::SetUp();
        frame.make(320, 200);
        SetViewWindow(0, 0, 319, 199);
        savedMaxViewSprites_ = maxViewSprites;
        maxViewSprites       = kMaxViewSprites;
        nScreenSize = 0;
        memset(automapSectorBits, 0, sizeof automapSectorBits);
    }
    void TearDown() override
    {
        frame.release();
        maxViewSprites = savedMaxViewSprites_;
        ViewTest::TearDown();
    }
    int32_t savedMaxViewSprites_ = 0;
    // A sprite in front of the player; with a chain holding a logging record when tagged.
    int16_t object(int32_t x, int32_t y, bool tagged)
    {
        const int16_t s = spriteInsert(room, 101);
        SpriteRecord &r = sprites[s];
        r.x = x, r.y = y, r.z = 0, r.flags = 0x101, r.picnum = kBodyTile, r.xscale = r.yscale = 40;
        r.tag = 0;
        if (tagged) {
            const int16_t chain = runlist_NewChain();
            runlist_Insert(chain, s);   // kind 0: the logging handler, object number = sprite
            r.tag = int16_t(chain + 1);
        }
        return s;
    }
};

TEST_F(ViewFrameTest, ObjectsGetTheDrawMessageAndTheTargetIsChosen)
{
    const int16_t viewer = placePlayer(1024, 2048, 0);
    const int16_t link   = spriteInsert(room, 0);
    sprites[link]        = sprites[viewer];
    sprites[link].statnum = 0;
    nPlayerLinkSprite[0] = link;
    const int16_t tagged = object(3000, 2048, true), untagged = object(3000, 2600, false);

    std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t(0xEE));
    RenderGameView(65536);
    EXPECT_EQ(std::count(frame.pixels.begin(), frame.pixels.end(), uint8_t(0xEE)), 0) << "the room fills the view";

    // Every drawn object with a chain hears 0x90000 | its view sprite; the untagged one is
    // drawn without any message.
    int32_t drawn = 0;
    for (const Delivery &d : log()) {
        EXPECT_EQ(d.message & 0x7FFF0000, kMessageDraw);
        EXPECT_EQ(viewSprites[d.message & 0xFFFF].owner, tagged);
        drawn++;
    }
    EXPECT_EQ(drawn, 1);
    (void)untagged;
    EXPECT_EQ(nAimTarget, tagged) << "straight ahead and in sight";
    // The player's own sprites were hidden for the frame only.
    EXPECT_EQ(sprites[viewer].flags, 0x101);
    EXPECT_EQ(sprites[link].flags, 0x101);
    EXPECT_TRUE(renderBitTest(automapSectorBits, room)) << "the player's sector is seen";
}

TEST_F(ViewFrameTest, AViewSectorOutsideTheMapIsDrawnWithoutReadingIt)
{
    const int16_t viewer = placePlayer(1024, 2048, 0);
    nPlayerViewSector[0] = -1;
    nLocalPlayerSector   = -1;
    RenderGameView(32768);
    EXPECT_EQ(sprites[viewer].flags, 0x101);
    EXPECT_FALSE(renderBitTest(automapSectorBits, room));
    // Chase view too, with the ramp running.
    bChaseCamera   = 1;
    nChaseDistance = 65536;
    RenderGameView(65536);
    EXPECT_EQ(sprites[viewer].flags, 0x101);
}

TEST_F(ViewFrameTest, TalkingHeadSceneFrames)
{
    const int16_t viewer = placePlayer(1024, 2048, 0);
    object(3000, 2048, true);
    nCurrentLevel = 3;
    nNextLevel    = -1;
    // Phase 4: the camera looks 100 units away from the player's sprite, so the player turns
    // by 100 >> 3 and the frame ends with the sprite still hidden.
    nHeadSceneState        = 2;
    nHeadPhase             = 4;
    PlayerList[0].angle    = PlayerList[0].prevAngle = 100 << 16;
    nLocalPlayerAngle      = 100;
    RenderGameView(65536);
    EXPECT_EQ(nHeadPhase, 5);
    EXPECT_EQ(nLocalPlayerAngle, 100 - (100 >> 3));
    EXPECT_TRUE(sprites[viewer].flags & kSpriteInvisible);
    EXPECT_EQ(nNextLevel, -1);
    // Within 10 units the flags come back.
    sprites[viewer].flags = 0x101;
    nHeadPhase            = 4;
    PlayerList[0].angle = PlayerList[0].prevAngle = 8 << 16;
    RenderGameView(65536);
    EXPECT_EQ(sprites[viewer].flags, 0x101);
    // Speaking: a key ends the scene and the next level follows.
    nHeadPhase    = 5;
    keyStatus[28] = 1;   // Enter
    RenderGameView(65536);
    keyStatus[28] = 0;
    EXPECT_EQ(nNextLevel, 4);
    EXPECT_EQ(sprites[viewer].flags, 0x101);
    // State 3: only the background; no object is asked to draw itself.
    log().clear();
    nHeadSceneState = 3;
    RenderGameView(65536);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(sprites[viewer].flags, 0x101);
    nHeadSceneState = 0;
    nHeadPhase      = 0;
    nNextLevel      = -1;
}

// What went through the screen-tile call while a frame was drawn.
struct ScreenTileCall {
    int32_t x, y, zoom;
    int16_t angle, tile;
    int8_t  shade;
    uint8_t palette;
    int32_t flags, x1, y1, x2, y2;
};
std::vector<ScreenTileCall> screenTiles;
void recordScreenTile(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade, uint8_t palette,
                      int32_t flags, uint8_t, uint8_t, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    screenTiles.push_back({x, y, zoom, angle, tile, shade, palette, flags, x1, y1, x2, y2});
}
std::vector<ScreenTileCall> screenTilesOf(int32_t tile)
{
    std::vector<ScreenTileCall> out;
    for (const ScreenTileCall &c : screenTiles)
        if (c.tile == tile) out.push_back(c);
    return out;
}

// The crosshair sits at (160, 92) of the 320 x 200 layout, a little above the centre, whatever
// the window: placed by its centre in the layout (flags 3), full size, plain, and clipped to
// the game window; without the cvar there is none.
TEST_F(ViewFrameTest, CrosshairOverTheView)
{
    constexpr int16_t kCrosshair = 1579;
    placePlayer(1024, 2048, 0);
    tiles.add(kCrosshair, 8, 8, 1);
    hudScreenTileDrawer = recordScreenTile;
    struct Case {
        int32_t width, height, screenSize, crosshairOn;
    };
    const Case kCases[] = {{320, 240, 0, 1}, {640, 480, 4, 1}, {640, 480, 4, 0}, {800, 600, 9, 1}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " size " << c.screenSize);
        frame.make(c.width, c.height);
        nScreenSize = int16_t(c.screenSize);
        ResizeViewWindow();
        crosshair = c.crosshairOn;
        screenTiles.clear();
        RenderGameView(65536);
        const std::vector<ScreenTileCall> drawn = screenTilesOf(kCrosshair);
        if (!c.crosshairOn) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        const ScreenTileCall &t = drawn[0];
        EXPECT_EQ(t.x, 160 << 16);
        EXPECT_EQ(t.y, 92 << 16);
        EXPECT_EQ(t.zoom, 65536);
        EXPECT_EQ(t.angle, 0);
        EXPECT_EQ(t.shade, 0);
        EXPECT_EQ(t.palette, 0);
        EXPECT_EQ(t.flags, 3);
        EXPECT_EQ(t.x1, nViewX1);
        EXPECT_EQ(t.y1, nViewY1);
        EXPECT_EQ(t.x2, nViewX2);
        EXPECT_EQ(t.y2, nViewY2);
    }
    hudScreenTileDrawer = renderDrawScreenTile;
    crosshair   = 0;
    nScreenSize = 0;
}

// Whole frames as the main loop draws them: the view, "PAUSED" in the game font centred on
// the layout at row 100 while paused, the frame-time line at the game window's top right
// (black, then one pixel up and left in white, red below 35 frames a second; the 4 x 6 font up
// to 640 pixels wide, the 8 x 8 one above), and on level 20 the energy walls painted and the
// countdown clock drawn into its tile every frame.
class FrameDrawTest : public ViewFrameTest {
protected:
    static constexpr int16_t kGlyphBase = 1000;   // glyph tiles: 1000 + (c - 32), width 3 + c % 4
    static constexpr int32_t kGlyphs    = 64;     // characters 32..95
    void SetUp() override
    {
        ViewFrameTest::SetUp();
        installTestFont(kGlyphBase, kGlyphs);
        savedStatusSeq_ = nStatusSeq;
        nStatusSeq      = 1;   // past the font: no status bar over these frames
        saved_ = {colorBlack, colorWhite, colorRed};
        colorBlack = 11, colorWhite = 22, colorRed = 33;   // apart from everything the room shows
        hudScreenTileDrawer = recordScreenTile;
        nSparkCount = 0;
    }
    void TearDown() override
    {
        hudScreenTileDrawer = renderDrawScreenTile;
        for (int32_t i = 0; i < kGlyphs; i++) tileSizes[kGlyphBase + i] = {0, 0};
        ResetSequences();
        nStatusSeq = savedStatusSeq_;
        colorBlack = saved_[0], colorWhite = saved_[1], colorRed = saved_[2];
        r_showfps = 0, bPaused = 0, nCurrentLevel = 0, nScreenSize = 0, fFrameRate = 0;
        ViewFrameTest::TearDown();
    }
    std::array<uint8_t, 3> saved_{};
    int16_t                savedStatusSeq_ = 0;
};

TEST_F(FrameDrawTest, PauseTextFrameTimeLineAndTheLastLevelsTiles)
{
    placePlayer(1024, 2048, 0);   // standing still: every fraction draws the same view
    uint8_t *clock   = tiles.add(3603, 64, 64, 0);
    uint8_t *stripes = tiles.add(3604, 64, 64, 0);
    for (int32_t d = 0; d < 16; d++) tiles.add(3606 + d, 4, 6, uint8_t(100 + d));
    struct Case {
        int32_t width, height, screenSize, level, paused;
        float   rate;        // the last computed frame rate
        bool    smallFont;   // the 4 x 6 font
        uint8_t colour;      // of the upper copy
    };
    const Case kCases[] = {
        {640, 480, 3, 1, 0, 60.0f, true, 22},   {640, 480, 3, 1, 1, 34.9f, true, 33},
        {800, 600, 0, 20, 0, 35.0f, false, 22}, {800, 600, 5, 20, 1, 0.0f, false, 33},
        {320, 240, 2, 19, 0, 35.1f, true, 22},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " level " << c.level << " rate " << c.rate);
        frame.make(c.width, c.height);
        nScreenSize = int16_t(c.screenSize);
        ResizeViewWindow();
        nCurrentLevel       = int16_t(c.level);
        bPaused             = int16_t(c.paused);
        nLastLevelCountdown = 7 * 30 + 4;   // 7 seconds left
        nClockSeconds       = 7;
        memset(clock, 0, 64 * 64);
        memset(stripes, 0, 64 * 64);

        // The frame without the line, then with it.
        r_showfps  = 0;
        fFrameRate = c.rate;
        DrawGameFrame();
        const std::vector<uint8_t> plain = frame.pixels;
        r_showfps  = 1;
        fFrameRate = c.rate;
        screenTiles.clear();
        DrawGameFrame();
        const std::vector<uint8_t> shown = frame.pixels;

        // The line, drawn where it belongs on the plain frame, is what the frame shows.
        const int32_t width = int32_t(strlen(frameRateText)) * (c.smallFont ? 4 : 8);
        const int32_t x = nViewX2 - width + 1, y = nViewY1 + 2;
        frame.pixels = plain;
        renderPrintText(x, y, 11, -1, frameRateText, c.smallFont);
        renderPrintText(x - 1, y - 1, c.colour, -1, frameRateText, c.smallFont);
        EXPECT_TRUE(shown == frame.pixels) << "the line \"" << frameRateText << "\" misplaced or miscoloured";
        EXPECT_FALSE(shown == plain);
        EXPECT_GT(std::count(shown.begin(), shown.end(), c.colour), 0);

        // "PAUSED", centred on the layout at row 100.
        std::string paused;
        int32_t     firstX = -1;
        for (const ScreenTileCall &t : screenTiles)
            if (t.tile >= kGlyphBase && t.tile < kGlyphBase + kGlyphs) {
                if (firstX < 0) firstX = t.x >> 16;
                paused += char(t.tile - kGlyphBase + 32);
                EXPECT_EQ(t.y, 100 << 16);
                EXPECT_EQ(t.flags, 0x12) << "placed in the layout by its corner";
                EXPECT_EQ(t.palette, 0);
            }
        if (c.paused) {
            EXPECT_EQ(paused, "PAUSED");
            EXPECT_EQ(firstX, (320 - GetGameTextWidth("PAUSED")) / 2);
        } else {
            EXPECT_EQ(paused, "");
        }

        // Level 20: the stripes painted and the clock's tile cleared to 255 with the 7 on
        // column 49; elsewhere both tiles stay as they were.
        const bool last = c.level == 20;
        EXPECT_EQ(stripes[0], last ? 160 + (1 + nEnergyTilePhase + 31) % 8 : 0);
        EXPECT_EQ(clock[0], last ? 255 : 0);
        EXPECT_EQ(clock[49 * 64 + 32], last ? 107 : 0);
    }
}

TEST(ViewInterpolationList, AddsOnceKeepsStartsAndRestores)
{
    static int32_t a = 10, b = 100;
    EXPECT_EQ(AddInterpolation(&a), 0);
    EXPECT_EQ(AddInterpolation(&b), 0);
    EXPECT_EQ(AddInterpolation(&a), 0);
    EXPECT_EQ(InterpolationCount(), 2);
    BeginTicInterpolations();
    a = 20, b = 300;
    ApplyInterpolations(32768);
    EXPECT_EQ(a, 15);
    EXPECT_EQ(b, 200);
    RestoreInterpolations();
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, 300);
    RemoveInterpolation(&a);
    EXPECT_EQ(InterpolationCount(), 1);
    RemoveInterpolation(&b);
    EXPECT_EQ(InterpolationCount(), 0);
}

}  // namespace
