// mapview_test.cpp: the overhead map: the seen-sector rules, the lines it draws (recorded
// through its line call) for openings, solid walls and far-off floors against the geometry of
// the rooms, the markers and the player's icon, the pan and its rounding, and the map keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "control.h"
#include "engine.h"
#include "game_fixture.h"
#include "gamecvars.h"
#include "gamefuncs.h"
#include "gamekeys.h"
#include "gameglobals.h"
#include "mapview.h"
#include "player.h"
#include "render_lines.h"
#include "render_screen.h"
#include "render_state.h"
#include "renderkit.h"
#include "render_view.h"
#include "render_visit.h"
#include "screentext.h"
#include "sprite.h"
#include "tiles.h"
#include "timer.h"
#include "video.h"
#include "input.h"
#include "worldmap.h"

namespace {

struct Line {
    int32_t x1, y1, x2, y2, colour;
};
std::vector<Line> lines;
void recordLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) { lines.push_back({x1, y1, x2, y2, colour}); }

struct TileCall {
    int32_t x, y, zoom;
    int16_t tile;
    int8_t  shade;
    uint8_t pal;
    int32_t flags;
    int8_t  ox, oy;   // the tile's picture offsets during the call
};
std::vector<TileCall> tileCalls;
void recordTile(int32_t x, int32_t y, int32_t zoom, int16_t, int16_t tile, int8_t shade, uint8_t pal, int32_t flags,
                uint8_t, uint8_t, int32_t, int32_t, int32_t, int32_t)
{
    tileCalls.push_back({x, y, zoom, tile, shade, pal, flags, tileAnims[tile].xOffset, tileAnims[tile].yOffset});
}

bool seen(int32_t s) { return renderBitTest(automapSectorBits, s) != 0; }

// Rooms A, B, C in a row along x (1024 each), joined by portals; all the same heights.
class MapViewTest : public GameTest {
protected:
    int16_t a = 0, b = 1, c = 2;

    void SetUp() override
    {
        GameTest::SetUp();
        a = addSector({{{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}}, -8192, 0);
        b = addSector({{{1024, 0}, {2048, 0}, {2048, 1024}, {1024, 1024}}}, -8192, 0);
        c = addSector({{{2048, 0}, {3072, 0}, {3072, 1024}, {2048, 1024}}}, -8192, 0);
        linkPortals();
        engineCompatMode = kCompatGame;
        for (int32_t w = 0; w < wallCount; w++) walls[w].picnum = 1;
        tileSizes[1]     = {64, 64};
        ResetMapState();
        nMapMode          = 0;
        nPlayerTorch[0]   = 0;
        savedX_ = xdim, savedY_ = ydim;
        frame.make(640, 480);   // mode 2 draws its textured map into it
        lines.clear();
        tileCalls.clear();
        mapLineDrawer       = recordLine;
        hudScreenTileDrawer = recordTile;
    }
    void TearDown() override
    {
        mapLineDrawer       = renderDrawLine;
        hudScreenTileDrawer = renderDrawScreenTile;
        tileSizes[1]        = {0, 0};
        nMapMode            = 0;
        bShowMapMarkers     = 0;
        frame.release();
        xdim = savedX_, ydim = savedY_;
        controlButtonState = 0;
        GameTest::TearDown();
    }
    int16_t wallBetween(int16_t from, int16_t to) const
    {
        for (int16_t w = sectors[from].firstwall; w < sectors[from].firstwall + sectors[from].wallcount; w++)
            if (walls[w].nextsector == to) return w;
        return -1;
    }
    // The player standing at (x, y) on floor z, facing ang; the map follows it.
    int16_t placePlayer(int32_t x, int32_t y, int32_t z, int16_t ang)
    {
        const int16_t s = spriteInsert(a, 100);
        sprites[s].x = x, sprites[s].y = y, sprites[s].z = z, sprites[s].ang = ang;
        sprites[s].yscale = 40;
        PlayerList[0].sprite = s;
        nLocalPlayerX = x, nLocalPlayerY = y, nLocalPlayerZ = z, nLocalPlayerAngle = ang;
        return s;
    }
    int32_t          savedX_ = 0, savedY_ = 0;
    RenderKitPalette pal;
    RenderKitFrame   frame;
};

TEST_F(MapViewTest, SeenSectorRulesAsATable)
{
    struct Case {
        const char *what;
        uint8_t     darkB;        // B's ceiling palette
        int16_t     torch;
        uint16_t    backFlags;    // flags of B's wall back to A
        bool        closedB;      // B's ceiling down on its floor
        bool        alreadyA;     // A's bit set before
        bool        wantB;
    };
    const Case kCases[] = {
        {"open neighbour", 0, 0, 0, false, false, true},
        {"dark neighbour", 3, 0, 0, false, false, false},
        {"dark neighbour, torch lit", 3, 1, 0, false, false, true},
        {"other palette", 2, 0, 0, false, false, true},
        {"back wall 0x01", 0, 0, 0x01, false, false, false},
        {"back wall 0x10", 0, 0, 0x10, false, false, false},
        {"back wall 0x20", 0, 0, 0x20, false, false, false},
        {"back wall 0x40", 0, 0, 0x40, false, false, false},
        {"back wall 0x02", 0, 0, 0x02, false, false, true},
        {"closed door", 0, 0, 0, true, false, false},
        {"already seen", 0, 0, 0, false, true, false},
    };
    const int16_t back = wallBetween(b, a);
    ASSERT_GE(back, 0);
    for (const Case &k : kCases) {
        ResetMapState();
        sectors[b].ceilingpal = k.darkB;
        nPlayerTorch[0]       = k.torch;
        walls[back].flags     = k.backFlags;
        sectors[b].ceilingz   = k.closedB ? 0 : -8192;
        if (k.alreadyA) renderBitSet(automapSectorBits, a);
        SetSectorSeen(a);
        EXPECT_TRUE(seen(a)) << k.what;
        EXPECT_EQ(seen(b), k.wantB) << k.what;
        EXPECT_FALSE(seen(c)) << k.what << ": a neighbour's neighbours are not visited";
    }
}

TEST_F(MapViewTest, ViewSectorSeenAndWholeMap)
{
    struct Case {
        int16_t sector;
        uint8_t ceilingPal;
        int16_t torch;
        bool    wantA;
    };
    const Case kCases[] = {{0, 0, 0, true}, {0, 3, 0, false}, {0, 3, 1, true}, {-1, 0, 0, false}, {99, 0, 0, false}};
    for (const Case &k : kCases) {
        ResetMapState();
        sectors[a].ceilingpal = k.ceilingPal;
        nPlayerTorch[0]       = k.torch;
        nLocalPlayerSector    = k.sector;
        SetViewSectorSeen();
        EXPECT_EQ(seen(a), k.wantA) << k.sector << " pal " << int(k.ceilingPal) << " torch " << k.torch;
    }
    // Revealed, even the dark and closed-off sectors get their bit.
    ResetMapState();
    sectors[a].ceilingpal = 3;
    sectors[c].ceilingz   = 0;
    RevealWholeMap();
    EXPECT_TRUE(seen(a) && seen(b) && seen(c));
    ResetMapState();
    EXPECT_FALSE(seen(a) || seen(b) || seen(c));
    EXPECT_EQ(nMapZoom, 1000);
    EXPECT_EQ(bMapFollow, 1);
    EXPECT_EQ(nLocalPlayerPicnum, -1);
}

// The lines, compared with where the rooms' corners lie: the player's facing points up the
// screen, 1 map unit is zoom / 16384 pixels.
TEST_F(MapViewTest, LinesFollowTheGeometryAndTheHeightRules)
{
    placePlayer(1536, 512, 0, 0);   // in B's middle, facing +x
    nMapMode = 1;
    RevealWholeMap();
    DrawMapView();
    // Pass 1 draws nothing between rooms of equal heights; pass 2 every solid wall: 3 + 2 + 3.
    ASSERT_EQ(lines.size(), 8u);
    const double scale = nMapZoom / 16384.0;
    for (const Line &l : lines) {
        EXPECT_EQ(l.colour, 111);
        // The screen point back to the map: up is +x, right is +y.
        for (const auto &[sx, sy] : {std::pair{l.x1, l.y1}, std::pair{l.x2, l.y2}}) {
            const double mx = 1536 + (240.0 - sy / 4096.0) / scale, my = 512 + (sx / 4096.0 - 320.0) / scale;
            const double near = std::min({std::fabs(mx), std::fabs(mx - 1024), std::fabs(mx - 2048), std::fabs(mx - 3072)});
            EXPECT_LT(near, 1.0) << mx;
            EXPECT_TRUE(std::fabs(my) < 1.0 || std::fabs(my - 1024) < 1.0) << my;
        }
    }

    struct Case {
        const char *what;
        int32_t     floorB;     // B's floor (A and C stay at 0); the player stands at z 0
        uint16_t    mark;       // flags of A's wall to B
        int16_t     mode;
        size_t      wantLines;
        int32_t     wantColourB;   // colour of B's solid walls, -1 none drawn
    };
    const Case kCases[] = {
        {"equal heights", 0, 0, 1, 8, 111},
        {"equal, marked 0x10", 0, 0x10, 1, 10, 111},
        {"equal, marked 0x20", 0, 0x20, 1, 10, 111},
        {"equal, marked 0x40", 0, 0x40, 1, 8, 111},
        {"B 3 steps down", 3 * 8192, 0, 1, 12, 108},
        {"B 15 steps down", 15 * 8192 + 8191, 0, 1, 12, 96},
        {"B 16 steps down: left out", 16 * 8192, 0, 1, 10, -1},
        {"B 16 steps up: left out", -16 * 8192, 0, 1, 10, -1},
        {"B 16 steps down, textured map", 16 * 8192, 0, 2, 12, 111},
    };
    const int16_t ab = wallBetween(a, b);
    for (const Case &k : kCases) {
        lines.clear();
        sectors[b].floorz = k.floorB;
        walls[ab].flags   = k.mark;
        nMapMode          = k.mode;
        DrawMapView();
        EXPECT_EQ(lines.size(), k.wantLines) << k.what;
        int32_t colourB = -1;
        for (const Line &l : lines) {
            const double mx = 1536 + (240.0 - (l.y1 + l.y2) / 8192.0) / scale;
            const double my = 512 + ((l.x1 + l.x2) / 8192.0 - 320.0) / scale;
            if (mx > 1100 && mx < 1980 && (std::fabs(my) < 1 || std::fabs(my - 1024) < 1)) colourB = l.colour;
        }
        EXPECT_EQ(colourB, k.wantColourB) << k.what;
    }
    walls[ab].flags = 0;
    sectors[b].floorz = 0;
}

TEST_F(MapViewTest, MarkersAndThePlayersIcon)
{
    const int16_t me = placePlayer(512, 512, 0, 512);
    nMapMode           = 1;
    nLocalPlayerPicnum = 8;
    sprites[me].shade = -3, sprites[me].pal = 4, sprites[me].flags = 2;
    const int16_t m = spriteInsert(a, 406);
    sprites[m].x = 512 + 1024, sprites[m].y = 512;   // ahead is down the +y axis, so +x lies to the left
    tileAnims[67].xOffset = 5, tileAnims[67].yOffset = -2;
    tileAnims[69] = tileAnims[67];

    struct Case {
        int32_t clock;
        bool    markers;
        int16_t wantTile;   // -1: no marker
    };
    const Case kCases[] = {{0, false, -1}, {0, true, 67}, {127, true, 67}, {128, true, 69}, {256, true, 67}};
    for (const Case &k : kCases) {
        tileCalls.clear();
        engineClock.timerTickCount = k.clock;
        bShowMapMarkers            = k.markers;
        DrawMapView();
        ASSERT_FALSE(tileCalls.empty());
        const TileCall &icon = tileCalls.back();
        EXPECT_EQ(icon.tile, 8);
        EXPECT_EQ(icon.x, 640 << 15);
        EXPECT_EQ(icon.y, 480 << 15);
        EXPECT_EQ(icon.zoom, int32_t((int64_t(40) * 1000 * viewYXAspect) >> 16));
        EXPECT_EQ(icon.flags, 1) << "a translucent player is drawn translucent";
        EXPECT_EQ(icon.shade, -3);
        EXPECT_EQ(icon.pal, 4);
        if (k.wantTile < 0) {
            EXPECT_EQ(tileCalls.size(), 1u);
            continue;
        }
        ASSERT_EQ(tileCalls.size(), 2u);
        const TileCall &mark = tileCalls[0];
        EXPECT_EQ(mark.tile, k.wantTile) << k.clock;
        EXPECT_EQ(mark.zoom, 65535);
        EXPECT_EQ(mark.ox, 0);
        EXPECT_EQ(mark.oy, 0);
        // 1024 units at zoom 1000 is 62.5 pixels to the left of the centre (16.16 screen units).
        EXPECT_NEAR(mark.x / 65536.0, 320 - 62.5, 0.5);
        EXPECT_NEAR(mark.y / 65536.0, 240, 0.5);
    }
    EXPECT_EQ(tileAnims[67].xOffset, 5) << "the offsets come back after the call";
    // Not following, or no picture: no icon.
    tileCalls.clear();
    bShowMapMarkers = 0;
    bMapFollow      = 0;
    DrawMapView();
    EXPECT_TRUE(tileCalls.empty());
    engineClock.timerTickCount = 0;
    tileAnims[67] = tileAnims[69] = TileAnim{};
}

TEST_F(MapViewTest, PanAndTurnWithoutFollowing)
{
    placePlayer(512, 512, 0, 0);
    bMapFollow = 0;
    SetMapPosition(1000, 2000, 0);
    UpdateMapPosition();
    EXPECT_EQ(nMapX, 1000);
    EXPECT_EQ(nMapY, 2000);
    EXPECT_EQ(nMapAngle, 0) << "no input: the map stays put";

    struct Turn {
        double  units;   // turning input in angle units
        int32_t want;    // change of the map angle
    };
    const Turn kTurns[] = {{7.49, 0}, {7.5, 1}, {8.0, 1}, {16.0, 2}, {0.49, 0}, {-0.49, 0},
                           {-0.5, -1}, {-8.0, -1}, {-8.5, -2}, {-16.0, -2}, {-16.5, -3}};
    for (const Turn &t : kTurns) {
        SetMapPosition(0, 0, 1000);
        nMapTurnInput = int32_t(std::lround(t.units * 65536));
        UpdateMapPosition();
        EXPECT_EQ(nMapAngle - 1000, t.want) << t.units;
        EXPECT_EQ(nMapTurnInput, 0);
    }

    struct Move {
        int16_t angle;
        int32_t move, strafe;
        int32_t dx, dy;
    };
    // 256 x 12 per sample: 192 units at full speed; strafing left of the facing.
    const Move kMoves[] = {{0, 3072, 0, 192, 0},   {512, 3072, 0, 0, 192}, {1024, 3072, 0, -192, 0},
                           {0, 0, 3072, 0, -192},  {512, 0, 3072, 192, 0}, {256, 3072, 0, 135, 135}};
    for (const Move &m : kMoves) {
        SetMapPosition(1000, 2000, m.angle);
        nMapMoveInput   = m.move;
        nMapStrafeInput = m.strafe;
        UpdateMapPosition();
        EXPECT_EQ(nMapX - 1000, m.dx) << m.angle << " " << m.move << " " << m.strafe;
        EXPECT_EQ(nMapY - 2000, m.dy) << m.angle << " " << m.move << " " << m.strafe;
        EXPECT_EQ(nMapMoveInput | nMapStrafeInput, 0);
    }

    bMapFollow = 1;
    UpdateMapPosition();
    EXPECT_EQ(nMapX, 512);
    EXPECT_EQ(nMapY, 512);
}

TEST_F(MapViewTest, MapKeysCycleFollowAndZoom)
{
    auto press = [](int32_t f) { controlButtonState |= uint64_t(1) << f; };
    const int16_t kModes[] = {1, 2, 0, 1};
    for (int16_t want : kModes) {
        press(gamefunc_Map);
        HandleMapToggleKeys();
        EXPECT_EQ(nMapMode, want);
        EXPECT_EQ(controlButtonState, 0u);
    }
    // Only the first of the three keys counts in a pass.
    press(gamefunc_Map_Follow_Mode);
    press(gamefunc_Toggle_Crosshair);
    crosshair = 0;
    HandleMapToggleKeys();
    EXPECT_EQ(bMapFollow, 0);
    EXPECT_EQ(crosshair, 0);
    HandleMapToggleKeys();
    EXPECT_EQ(crosshair, 1);
    crosshair = 0;
    // No mode change during a talking-head scene (the key is still used up).
    nHeadSceneState = 1;
    press(gamefunc_Map);
    HandleMapToggleKeys();
    EXPECT_EQ(nMapMode, 1);
    nHeadSceneState = 0;

    struct Zoom {
        int16_t mode;
        int32_t zoom, ticks;
        int32_t function;   // -1 keypad +, -2 keypad -
        int32_t want;
    };
    const Zoom kZooms[] = {
        {1, 1000, 64, gamefunc_Zoom_In, 2000},   {1, 1000, 1, gamefunc_Zoom_In, 1015},
        {1, 2000, 64, gamefunc_Zoom_In, 2048},   {1, 100, 1, gamefunc_Zoom_Out, 96},
        {1, 50, 10, gamefunc_Zoom_Out, 48},      {1, 1000, 16, -1, 1250},
        {1, 1000, 16, -2, 750},                  {0, 1000, 64, gamefunc_Zoom_In, 1000},
    };
    for (const Zoom &z : kZooms) {
        nMapMode                   = z.mode;
        nMapZoom                   = z.zoom;
        nMapZoomClock              = 5000;
        engineClock.timerTickCount = 5000 + z.ticks;
        if (z.function >= 0) press(z.function);
        if (z.function == -1) keyStatus[78] = 1;
        if (z.function == -2) keyStatus[74] = 1;
        HandleMapZoomKeys();
        EXPECT_EQ(nMapZoom, z.want) << z.zoom << " " << z.ticks << " " << z.function;
        controlButtonState = 0;
        keyStatus[78] = keyStatus[74] = 0;
    }
    engineClock.timerTickCount = 0;
}

}  // namespace
