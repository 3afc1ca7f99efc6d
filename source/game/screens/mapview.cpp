// mapview.cpp: the overhead map. The game keeps its own seen bit per sector: a sector is
// seen by standing in it or next to it through an open portal, so closed doors and dark
// (palette 3) rooms without the torch keep what lies behind them off the map.
#include "mapview.h"

#include <cstring>

#include "control.h"
#include "engine.h"
#include "gamecvars.h"
#include "gamefuncs.h"
#include "gamekeys.h"
#include "gameglobals.h"
#include "input.h"
#include "levelstate.h"
#include "localinput.h"
#include "palette.h"
#include "player.h"
#include "render_lines.h"
#include "render_overhead.h"
#include "render_screen.h"
#include "render_text.h"
#include "render_view.h"
#include "render_visit.h"
#include "screentext.h"
#include "sprite.h"
#include "tiles.h"
#include "timer.h"
#include "video.h"
#include "viewwindow.h"
#include "world.h"

// Keeps a per-sector seen bit and draws those sectors as lines over the view. SetSectorSeen and
// SetViewSectorSeen mark a sector and the neighbours reached through open portals; RevealWholeMap
// marks every sector. DrawMapView first moves the centre through UpdateMapPosition, then draws the
// textured top-down map in mode 2, then builds one MapProjection and draws openings, solid walls,
// markers and the player icon with it. The key handlers change nMapMode, bMapFollow and nMapZoom,
// which the drawing reads on the next frame.
int32_t bMapFollow = 1;
// HandleMapZoomKeys keeps this within 48..2048, and ResetMapState puts it back to 1000.
int32_t nMapZoom   = 1000;
int32_t nMapX, nMapY;
int16_t nMapAngle;
int32_t nMapTurnInput, nMapMoveInput, nMapStrafeInput;
int32_t nMapZoomClock;

// Every map line goes through drawWall to this pointer, so replacing it captures all lines without
// drawing them.
MapLineDrawer mapLineDrawer = renderDrawLine;

namespace {

constexpr int32_t kDarkCeilingPal = 3;
constexpr int32_t kMarkerStatus   = 406;
constexpr int32_t kMarkerTile     = 67;
constexpr int32_t kLineColour     = 111;
constexpr int32_t kKeypadPlus = 78, kKeypadMinus = 74;

bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }
bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }

int32_t localSprite(void)
{
    const int32_t s = PlayerList[LocalPlayer()].sprite;
    return validSprite(s) ? s : -1;
}

int32_t torchOff(void) { return nPlayerTorch[LocalPlayer()] == 0; }
int32_t held(int32_t function) { return int32_t((controlButtonState >> function) & 1); }

// Rounds a 16.16 value to whole units, halves away from zero.
int32_t roundQ16(int32_t v) { return v >= 0 ? (v + 32768) >> 16 : -((-int64_t(v) + 32768) >> 16); }

// The map's projection: rotation by the map angle, scaled by the zoom and the y/x aspect.
struct MapProjection {
    int64_t c1, c2, d1, d2;
    int32_t aspect;
};

// c1 and c2 are the sines for the map angle times the zoom. d1 and d2 are the same values scaled
// by the 16.16 y/x aspect, so vertical screen offsets carry the aspect and horizontal ones do not.
MapProjection makeProjection(void)
{
    MapProjection p;
    const int32_t a = nMapAngle & 2047, z = nMapZoom;
    p.aspect = viewYXAspect;
    p.c1     = int64_t(sineTable[(-a) & 2047]) * z;
    p.c2     = int64_t(sineTable[(1536 - a) & 2047]) * z;
    p.d1     = (p.c1 * p.aspect) >> 16;
    p.d2     = (p.aspect * p.c2) >> 16;
    return p;
}

// A map point to the screen in 1/4096 pixels.
void project(const MapProjection &p, int32_t px, int32_t py, int32_t *sx, int32_t *sy)
{
    // xdim << 11 is half the screen width in 1/4096 pixels, so the map centre lands in the middle
    // of the screen.
    const int64_t dx = int64_t(px) - nMapX, dy = int64_t(py) - nMapY;
    *sx = int32_t((int64_t(xdim) << 11) + ((dx * p.c1 - dy * p.c2) >> 16));
    *sy = int32_t((int64_t(ydim) << 11) + ((dy * p.d1 + dx * p.d2) >> 16));
}

void drawWall(const MapProjection &p, int32_t wall, int32_t colour)
{
    const WallRecord &w = walls[wall];
    const int32_t     n = w.nextpoint;
    // A wall whose next point is out of range draws nothing.
    if (n < 0 || n >= wallCount) return;
    int32_t x1, y1, x2, y2;
    project(p, w.x, w.y, &x1, &y1);
    project(p, walls[n].x, walls[n].y, &x2, &y2);
    mapLineDrawer(x1, y1, x2, y2, colour);
}

int32_t heightStep(int32_t sector, int32_t z)
{
    // One step per 8192 z units of distance from the floor, e.g. 40000 gives 4.
    int64_t d = int64_t(sectors[sector].floorz) - z;
    if (d < 0) d = -d;
    return int32_t(d >> 13);
}

bool sectorWallsValid(const SectorRecord &s)
{
    return s.firstwall >= 0 && s.wallcount >= 0 && int32_t(s.firstwall) + s.wallcount <= wallCount;
}

// Pass 1: openings between seen sectors whose heights differ (or that are marked).
void drawOpenings(const MapProjection &p, int32_t z)
{
    // Walls with no valid back wall are skipped, so only two-sided walls are drawn here. Their
    // colour darkens by one per step, down to at most 12 below kLineColour, except in mode 2.
    for (int32_t s = sectorCount - 1; s >= 0; s--) {
        if (!renderBitTest(automapSectorBits, s)) continue;
        const SectorRecord &sec = sectors[s];
        if (!sectorWallsValid(sec)) continue;
        const int32_t d      = heightStep(s, z);
        const int32_t colour = nMapMode == 2 ? kLineColour : kLineColour - (d < 12 ? d : 12);
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            const WallRecord &wall = walls[w];
            const int32_t     back = wall.nextwall;
            if (back < 0 || back >= wallCount) continue;
            const int32_t n = wall.nextsector;
            // A portal is left out only when the neighbour has the same ceiling and floor and
            // neither side has flag bits 0x30 set.
            if (validSector(n) && sectors[n].ceilingz == sec.ceilingz && sectors[n].floorz == sec.floorz &&
                !((wall.flags | walls[back].flags) & 0x30))
                continue;
            drawWall(p, w, colour);
        }
    }
}

// Pass 2: solid walls of seen sectors; in mode 1 far-off floors are left out.
void drawSolidWalls(const MapProjection &p, int32_t z)
{
    for (int32_t s = sectorCount - 1; s >= 0; s--) {
        if (!renderBitTest(automapSectorBits, s)) continue;
        const SectorRecord &sec = sectors[s];
        if (!sectorWallsValid(sec)) continue;
        const int32_t d = heightStep(s, z);
        // Mode 1 hides sectors more than 15 steps away, so its colours run from kLineColour - 15
        // to kLineColour. Mode 2 draws every seen sector in one colour.
        if (nMapMode == 1 && d > 15) continue;
        const int32_t colour = nMapMode == 2 ? kLineColour : kLineColour - d;
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            const WallRecord &wall = walls[w];
            if (wall.nextwall >= 0) continue;
            const int32_t tile = wall.picnum;
            // One-sided walls whose tile is out of range or has no size are not drawn.
            if (tile < 0 || tile >= MAXTILES || tileSizes[tile].width <= 0 || tileSizes[tile].height <= 0) continue;
            drawWall(p, w, colour);
        }
    }
}

void drawMarkers(const MapProjection &p)
{
    // (ticks / 64) & 2 is 0 or 2 and changes every 128 ticks, so the marker alternates between two
    // tiles.
    const int16_t tile = int16_t(kMarkerTile + ((engineClock.timerTickCount / 64) & 2));
    for (int32_t i = statusSpriteHead[kMarkerStatus]; i >= 0; i = statusSpriteNext[i]) {
        const SpriteRecord &s  = sprites[i];
        const int64_t       dx = int64_t(s.x) - nMapX, dy = int64_t(s.y) - nMapY;
        // This is the same transform as project but in 16.16 pixels: the << 4 turns 1/4096 into
        // 1/65536, and xdim << 15 is half the width.
        const int32_t x = int32_t(((((dx * p.c1) >> 16) - ((dy * p.c2) >> 16)) << 4) + (int64_t(xdim) << 15));
        const int32_t y = int32_t(((((dy * p.d1) >> 16) + ((dx * p.d2) >> 16)) << 4) + (int64_t(ydim) << 15));
        // Drawn by its middle: the picture offsets are left out for the call.
        TileAnim     &anim = tileAnims[tile];
        const int8_t  ox = anim.xOffset, oy = anim.yOffset;
        anim.xOffset = anim.yOffset = 0;
        hudScreenTileDrawer(x, y, 65535, 0, tile, 0, 0, 0, 0, 0, viewWindowX1, viewWindowY1, viewWindowX2,
                            viewWindowY2);
        anim.xOffset = ox;
        anim.yOffset = oy;
    }
}

void drawPlayerIcon(void)
{
    const int32_t sprite = localSprite();
    // The icon is drawn only while following, because only then is the player at the screen centre
    // where it is placed.
    if (!bMapFollow || nLocalPlayerPicnum < 0 || nLocalPlayerPicnum >= MAXTILES || sprite < 0) return;
    const SpriteRecord &s    = sprites[sprite];
    const int32_t       zoom = int32_t((int64_t(s.yscale) * nMapZoom * viewYXAspect) >> 16);
    hudScreenTileDrawer(xdim << 15, ydim << 15, zoom, 0, int16_t(nLocalPlayerPicnum), s.shade, s.pal,
                        (s.flags & 2) ? 1 : 0, 0, 0, viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2);
}

}  // namespace

void SetSectorSeen(int16_t sector)
{
    // A sector that is already marked, even one marked only as a neighbour, returns here without
    // marking its own neighbours.
    if (!validSector(sector) || renderBitTest(automapSectorBits, sector)) return;
    renderBitSet(automapSectorBits, sector);
    const SectorRecord &sec = sectors[sector];
    if (!sectorWallsValid(sec)) return;
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
        const WallRecord &wall = walls[w];
        const int32_t     n    = wall.nextsector;
        if (!validSector(n)) continue;
        // A neighbour stays unseen when it is dark with the torch off, when its back wall has any
        // of the 0x71 flag bits, or when its ceiling is at or below its floor.
        if (sectors[n].ceilingpal == kDarkCeilingPal && torchOff()) continue;
        const int32_t back = wall.nextwall;
        if (back >= 0 && back < wallCount && (walls[back].flags & 0x71)) continue;
        if (sectors[n].ceilingz >= sectors[n].floorz) continue;   // a closed door
        renderBitSet(automapSectorBits, n);
    }
}

void SetViewSectorSeen(void)
{
    // A player outside every sector (no-clip) sees nothing new.
    const int32_t s = nLocalPlayerSector;
    if (!validSector(s)) return;
    if (sectors[s].ceilingpal == kDarkCeilingPal && torchOff()) return;
    SetSectorSeen(int16_t(s));
}

void RevealWholeMap(void)
{
    // Each sector sets its own bit through its own call, so all of them end up seen whatever the
    // portal rules say.
    for (int32_t s = 0; s < sectorCount; s++) SetSectorSeen(int16_t(s));
}

void ResetMapState(void)
{
    memset(automapSectorBits, 0, sizeof automapSectorBits);
    memset(automapWallBits, 0, sizeof automapWallBits);
    memset(automapSpriteBits, 0, sizeof automapSpriteBits);
    nMapTurnInput = nMapMoveInput = nMapStrafeInput = 0;
    // -1 keeps drawPlayerIcon from drawing until a picture is set.
    nLocalPlayerPicnum = -1;
    nMapZoom           = 1000;
    bMapFollow         = 1;
}

void SetMapPosition(int32_t x, int32_t y, int16_t angle)
{
    nMapX     = x;
    nMapY     = y;
    nMapAngle = angle;
}

void UpdateMapPosition(void)
{
    if (bMapFollow) {
        nMapX     = nLocalPlayerX;
        nMapY     = nLocalPlayerY;
        nMapAngle = nLocalPlayerAngle;
        return;
    }
    // The turn input is rounded from 16.16 and divided by 8, e.g. 0x80000 (8.0) turns the map by
    // 1. While following, the function returns before this point, so pan input gathered then is
    // kept rather than cleared.
    nMapAngle         = int16_t((nMapAngle + (roundQ16(nMapTurnInput) >> 3)) & 2047);
    const int32_t a   = nMapAngle & 2047;
    const int64_t f   = nMapMoveInput, s = nMapStrafeInput;
    const int64_t cos = sineTable[(a + 512) & 2047], sin = sineTable[a];
    // Forward uses the cosine and strafe uses the sine at the angle plus 1024. Both are shifted
    // down by 18.
    nMapX += int32_t(((cos * f) >> 18) - ((int64_t(sineTable[(a + 1024) & 2047]) * s) >> 18));
    nMapY += int32_t(((sin * f) >> 18) - ((cos * s) >> 18));
    nMapTurnInput = nMapMoveInput = nMapStrafeInput = 0;
}

void DrawMapView(void)
{
    UpdateMapPosition();
    // The position is updated even while the map is hidden, so the centre is current when the map
    // is shown again.
    if (nHeadSceneState != 0 || nMapMode == 0) return;
    if (nMapMode == 2) {
        renderClearViewWindow(colorBlack);
        DrawBorderIfNeeded();
        renderDrawOverheadMap(nMapX, nMapY, nMapZoom, nMapAngle);
    }
    // This guard keeps the aspect division below from dividing by zero.
    if (xdim <= 0) return;
    // The result is about 65536 at any width, e.g. xdim 1023 gives 639 * 320 << 16 / 204600 =
    // 65497, with the small loss coming from rounding 5 * xdim / 8.
    renderSetViewAspect(65536, int32_t(((int64_t(5 * xdim / 8) * 320) << 16) / (int64_t(200) * xdim)));
    const MapProjection p      = makeProjection();
    const int32_t       sprite = localSprite();
    // Without a valid player sprite the height comes from nLocalPlayerZ.
    const int32_t       z      = sprite >= 0 ? sprites[sprite].z : nLocalPlayerZ;
    drawOpenings(p, z);
    drawSolidWalls(p, z);
    if (bShowMapMarkers) drawMarkers(p);
    renderUpdateViewAspect();
    drawPlayerIcon();
}

void HandleMapToggleKeys(void)
{
    if (bMenuDemo) return;   // the menu's demo leaves the in-game keys alone
    // Only the first held key of the three acts on each call. Clearing it makes a held key act
    // once rather than every frame.
    if (held(gamefunc_Map)) {
        CONTROL_ClearButton(gamefunc_Map);
        if (nHeadSceneState == 0) nMapMode = int16_t((nMapMode + 1) % 3);
    } else if (held(gamefunc_Map_Follow_Mode)) {
        CONTROL_ClearButton(gamefunc_Map_Follow_Mode);
        bMapFollow = !bMapFollow;
    } else if (held(gamefunc_Toggle_Crosshair)) {
        CONTROL_ClearButton(gamefunc_Toggle_Crosshair);
        crosshair = !crosshair;
    }
}

void HandleMapZoomKeys(void)
{
    if (nMapMode == 0 || bMenuDemo) return;
    // The clock is only updated while the map shows, so the first step after the map opens can
    // have a large d; the clamp below bounds the result.
    const int32_t now = timerTickCount;
    const int32_t d   = now - nMapZoomClock;
    nMapZoomClock     = now;
    int32_t zoom      = nMapZoom;
    // The two steps are not clamped in between: holding both keys leaves the zoom near where it was.
    const int64_t in  = zoom > 256 ? zoom : 256;
    // The step is zoom * d / 64 with the zoom counted as at least 256, e.g. zoom 1000 and 4 ticks
    // adds 62.
    if (held(gamefunc_Zoom_In) || keyStatus[kKeypadPlus]) zoom = int32_t(zoom + ((in * d) >> 6));
    const int64_t out = zoom > 256 ? zoom : 256;
    if (held(gamefunc_Zoom_Out) || keyStatus[kKeypadMinus]) zoom = int32_t(zoom - ((out * d) >> 6));
    nMapZoom = zoom < 48 ? 48 : zoom > 2048 ? 2048 : zoom;
}
