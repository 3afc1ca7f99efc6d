// gameview.cpp: the game view. The camera is interpolated between the start and the end of
// the last tic, so the picture moves smoothly at any frame rate; the player's own sprites
// are hidden (or made translucent in the chase view) only for the frame.
#include "gameview.h"

#include <cmath>
#include <cstdlib>

#include "cinema.h"
#include "engine.h"
#include "framelimit.h"
#include "gamecvars.h"
#include "gamekeys.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "geometry.h"
#include "hitscan.h"
#include "input.h"
#include "levelload.h"
#include "localinput.h"
#include "los.h"
#include "mapview.h"
#include "movement.h"
#include "musictrack.h"
#include "palfx.h"
#include "player.h"
#include "render_masked.h"
#include "render_pass.h"
#include "render_screen.h"
#include "render_text.h"
#include "render_view.h"
#include "runlist.h"
#include "screentext.h"
#include "sector.h"
#include "sound.h"
#include "status.h"
#include "talkinghead.h"
#include "tiles.h"
#include "timer.h"
#include "video.h"
#include "viewwindow.h"
#include "voxel.h"

// A negative value stops TickChaseDistance from growing it, and ClipCameraPosition raises it to 0
// on the first chase frame. ResetLocalView sets it to 0.
int32_t nChaseDistance = -1;
int32_t nChaseDistanceClock;
int16_t nCameraAngle;
// A palette of -1 means the snake view changed no sprite's palette, so nothing needs putting back.
int16_t nSnakeFlashSprite = -1, nSnakeFlashPal = -1;

namespace {

// 16.16 horizon used for the snake camera and the view from the level start.
constexpr int32_t kLevelHorizon  = 92 << 16;
constexpr int32_t kCrosshairTile = 1579;
constexpr int32_t kFacingTile    = 736;
// PC keyboard scan codes for Escape, Enter and Space, read from keyStatus.
constexpr int32_t kKeyEscape = 1, kKeyEnter = 28, kKeySpace = 57;

bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }
// A slot inside the array still counts as invalid when its statnum is kMaxStatus or more.
bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
int32_t iabs(int32_t v) { return v < 0 ? -v : v; }
// The angle is masked to one turn of 2048 units.
int32_t sine(int32_t a) { return sineTable[a & 2047]; }

// Rounds a 16.16 value to whole units, halves away from zero.
int32_t roundQ16(int32_t v) { return v >= 0 ? (v + 32768) >> 16 : -int32_t((-int64_t(v) + 32768) >> 16); }

// The palettes the frame replaced while remapping, put back after the masked pass.
uint8_t savedCeilingPal[kMaxSectors], savedFloorPal[kMaxSectors], savedWallPal[kMaxWalls];

// Saves each palette before it is remapped; restoreWorldPalettes must run after the masked pass to
// undo this. The save arrays hold at most kMaxSectors and kMaxWalls entries.
void remapWorldPalettes(void)
{
    for (int32_t s = 0; s < sectorCount; s++) {
        savedCeilingPal[s]     = sectors[s].ceilingpal;
        savedFloorPal[s]       = sectors[s].floorpal;
        sectors[s].ceilingpal  = uint8_t(RemapPaletteNumber(sectors[s].ceilingpal));
        sectors[s].floorpal    = uint8_t(RemapPaletteNumber(sectors[s].floorpal));
    }
    for (int32_t w = 0; w < wallCount; w++) {
        savedWallPal[w] = walls[w].pal;
        walls[w].pal    = uint8_t(RemapPaletteNumber(walls[w].pal));
    }
}

void restoreWorldPalettes(void)
{
    for (int32_t s = 0; s < sectorCount; s++) {
        sectors[s].ceilingpal = savedCeilingPal[s];
        sectors[s].floorpal   = savedFloorPal[s];
    }
    for (int32_t w = 0; w < wallCount; w++) walls[w].pal = savedWallPal[w];
}

// The player's sprite and its link sprite with the flags they had before the frame.
struct SavedFlags {
    // -1 marks a sprite that was not saved; restore skips it.
    int16_t  sprite = -1, link = -1;
    uint16_t spriteFlags = 0, linkFlags = 0;
    void save(int16_t s, int16_t l)
    {
        sprite = validSprite(s) ? s : -1;
        link   = validSprite(l) ? l : -1;
        if (sprite >= 0) spriteFlags = sprites[sprite].flags;
        if (link >= 0) linkFlags = sprites[link].flags;
    }
    void restore() const
    {
        if (sprite >= 0) sprites[sprite].flags = spriteFlags;
        if (link >= 0) sprites[link].flags = linkFlags;
    }
};

// fov·0.008726646 is half the angle in radians, so tan gives the half-width ratio in 16.16; fov 90
// gives 65536. In new-aspect mode that ratio scales the current viewingRange. The old range goes
// back through the pointer so the caller can reset it after drawing.
void setFieldOfView(int32_t *rememberedRange)
{
    const int32_t r   = int32_t(lrintf(tanf(float(fov) * 0.008726646f) * 65536.0f));
    *rememberedRange = viewingRange;
    if (r_usenewaspect) {
        renderAspectEnabled = 1;
        renderUpdateViewAspect();
        renderSetViewAspect(int32_t((int64_t(r) * viewingRange) >> 16), viewYXAspect);
    } else {
        renderSetViewAspect(r, viewYXAspect);
    }
}

// Dresses the view sprites: shade from the sector's light, remapped palettes, the draw
// message to their objects, the aim search and the facing of turning voxels.
void dressViewSprites(int16_t viewer, AimSearch *aim)
{
    for (int32_t i = viewSpriteCount - 1; i >= 0; i--) {
        SpriteRecord &v = viewSprites[i];
        if (validSector(v.sectnum)) {
            const SectorRecord &sec   = sectors[v.sectnum];
            // A parallax ceiling lights the sprite with the ceiling shade, otherwise the floor
            // shade is used. The sum, plus 6, is clamped to int8: a shade of 120 with a light of
            // 10 gives 136, which becomes 127.
            const int32_t       light = (sec.ceilingflags & kPlaneParallax) ? sec.ceilingshade : sec.floorshade;
            const int32_t       shade = v.shade + 6 + light;
            v.shade                   = int8_t(shade < -128 ? -128 : shade > 127 ? 127 : shade);
        }
        v.pal = uint8_t(RemapPaletteNumber(v.pal));
        // The kSpriteCentered test keeps a sprite from being lifted twice. The lift is
        // height·yscale·2.
        if ((v.picnum == 338 || v.picnum == 350) && !(v.flags & kSpriteCentered)) {
            v.flags |= kSpriteCentered;
            v.z -= tileSizes[v.picnum].height * v.yscale * 2;   // centred on where its foot was
        }
        const int32_t source = v.owner;
        // Without a valid owner, a view sprite gets no draw message, aim test or voxel facing.
        if (!validSprite(source)) continue;
        const SpriteRecord &o = sprites[source];
        if (o.statnum > 0) {
            // An object without a run chain has nothing to draw it.
            if (o.tag > 0) runlist_SendMessage(o.tag - 1, kMessageDraw | i);
            TestAimCandidate(aim, viewer, int16_t(source));
        }
        const int32_t tile = v.picnum;
        // A voxel is turned only when voxels are on, the tile is in range and has a voxel slot,
        // and bit 2 of the owner's extended flags is clear.
        if (r_voxels && tile >= 0 && tile < MAXTILES && tileVoxels[size_t(tile)] >= 0 && !(spriteExt[source].flags & 2)) {
            const int32_t slot = tileVoxels[size_t(tile)];
            // The slot's bit in voxelFlagBits (8 slots per byte), or all three low bits of the
            // tile's anim extra, makes the voxel spin 8 units per engine tick.
            if (((voxelFlagBits[slot >> 3] >> (slot & 7)) & 1) || (tileAnims[tile].extra & 7) == 7)
                v.ang = int16_t((v.ang + engineClock.timerTickCount * 8) & 2047);
            // This tile always faces the camera, overriding any spin. It uses nCameraX/Y, which
            // PlaceViewCamera set earlier this frame.
            if (tile == kFacingTile) v.ang = int16_t(mathGetAngle(nCameraX - v.x, nCameraY - v.y));
        }
    }
}

void drawCrosshair(void)
{
    // The tile is loaded on first use.
    if (!tileData[kCrosshairTile]) tileLoad(kCrosshairTile);
    // Drawn at 1:1 scale, centred at x 160 and row 92 (the level horizon) in the 320-wide layout,
    // and clipped to the view window.
    hudScreenTileDrawer(160 << 16, 92 << 16, 65536, 0, kCrosshairTile, 0, 0, 3, 0, 0, viewWindowX1, viewWindowY1,
                        viewWindowX2, viewWindowY2);
}

// The talking-head scene's part of the frame. 1 when the frame ends here with the player's
// sprite left hidden (the head is still turning towards the camera).
int32_t headSceneFrame(const ViewCamera &cam, int16_t viewer)
{
    // The snake camera is dropped for the whole head scene; state 1 does nothing more here.
    nSnakeCam = -1;
    if (nHeadSceneState == 1) return 0;
    // The phase moves to 5 before the angle test, so this branch runs on one frame only. A
    // difference of 80 turns the local angle by 80>>3 = 10.
    if (nHeadPhase == 4) {
        nHeadPhase = 5;
        sprites[viewer].flags |= kSpriteInvisible;
        const int32_t diff = roundQ16(cam.angle) - sprites[viewer].ang;
        if (iabs(diff) > 10) {
            nLocalPlayerAngle = int16_t(nLocalPlayerAngle - (iabs(diff) >> 3));
            return 1;
        }
        // When the head's music failed, a scrolling cinema text takes its place: text 1 on level
        // 1, otherwise text 5.
        if (bHeadMusicFailed) SelectCinemaText(nCurrentLevel == 1 ? 1 : 5);
        return 0;
    }
    // The scene ends when the substitute text finishes, or on Escape, Enter or Space; music that
    // is still playing fades out.
    const int32_t finished = bHeadMusicFailed && !ScrollCinemaText();
    if (finished || keyStatus[kKeyEscape] || keyStatus[kKeyEnter] || keyStatus[kKeySpace]) {
        nNextLevel = int16_t(nCurrentLevel + 1);
        if (MusicTrackPlaying()) FadeOutMusic();
    }
    // Puts back the view window that RenderGameView widened to the full screen for the head scene.
    renderSetViewWindow(nViewX1, nViewY1, nViewX2, nViewY2);
    return 0;
}

// Before a player is placed (or in a world without one) the view stands at the level's start.
void drawWithoutPlayer(void)
{
    // With no valid start sector, only the background RenderGameView already drew remains.
    if (!validSector(levelStart.sector)) return;
    // The eye is 32<<8 above the start z; the angle is converted to 16.16 for the renderer.
    renderDrawSectors(levelStart.x, levelStart.y, levelStart.z - (32 << 8), levelStart.angle << 16, kLevelHorizon,
                      levelStart.sector);
    renderDrawSpritesAndMaskedWalls();
}

}  // namespace

// The difference is taken in 32 bits; the product is 64-bit. For example, prev 100, cur 300 and
// frac 32768 give 100 + (200·32768>>16) = 200.
int32_t InterpolateValue(int32_t prev, int32_t cur, int32_t frac)
{
    const int32_t delta = cur - prev;
    return prev + int32_t((int64_t(delta) * frac) >> 16);
}

int32_t InterpolateAngle(int32_t prev, int32_t cur, int32_t frac)
{
    // One turn is 0x8000000 in 16.16, so masking wraps the difference and the half-turn offset
    // picks the short way. From 2040<<16 to 8<<16 the delta is +16<<16, through 0. The result is
    // not wrapped, and callers mask it.
    const int32_t delta = ((cur + 0x4000000 - prev) & 0x7FFFFFF) - 0x4000000;
    return prev + int32_t((int64_t(delta) * frac) >> 16);
}

void ClipCameraPosition(int16_t sprite, Vec3 *position, int16_t *sector, int16_t angle, int32_t horizon)
{
    // (vx, vy) point opposite the facing, with length up to 16384>>4 = 1024. vz tilts the ray by
    // the horizon's distance from 100.
    const int32_t vx = sine((angle + 1536) & 2047) >> 4, vy = sine((angle + 1024) & 2047) >> 4;
    const int32_t vz = (horizon - 100) << 7;
    uint16_t      saved = 0;
    if (validSprite(sprite)) {
        saved = sprites[sprite].flags;
        sprites[sprite].flags &= uint16_t(~0x0101);   // the ray passes through the player
    }
    sectorUpdateZ(position->x, position->y, position->z, sector);
    HitInfo hit{};
    int64_t t = 0;   // outside the map nothing can be measured: the camera stays at the eye
    if (clipHitscan(position, *sector, vx, vy, vz, &hit, 0x1000040) == 0) {
        int64_t hx = int64_t(hit.x) - position->x, hy = int64_t(hit.y) - position->y;
        // The larger component is used for the division, which keeps the divisor away from zero.
        const bool alongX = iabs(vx) > iabs(vy);
        // When the hit lies beyond the full offset, the whole offset is used.
        t                 = 65536;
        // Manhattan lengths are compared; only a hit nearer than the full offset pulls the camera
        // in, to the sector that was hit.
        if (iabs(vx) + iabs(vy) > std::llabs(hx) + std::llabs(hy)) {
            *sector = hit.sector;
            if (hit.wall >= 0 && hit.wall < wallCount) {
                const WallRecord &w  = walls[hit.wall];
                const WallRecord &w2 = walls[w.nextpoint];
                const int32_t     a  = mathGetAngle(w2.x - w.x, w2.y - w.y);
                // c is the ray's cross product with the wall's direction, which is zero for a ray
                // running along the wall. It adjusts the distance along the major axis so the
                // camera stops off the wall.
                const int64_t     c  = int64_t(vx) * sine(a) + int64_t(vy) * sine((a + 1536) & 2047);
                if (alongX) hx -= (c * vx) >> 28;
                else hy -= (c * vy) >> 28;
            } else if (hit.sprite < 0) {
                if (alongX) hx -= sine((angle + 1536) & 2047) >> 9;
                else hy -= sine((angle + 1024) & 2047) >> 9;
            }
            // t is the hit's share of the offset in 16.16: vx = -1024 and hx = -512 give 32768.
            t = alongX ? (hx << 16) / vx : (hy << 16) / vy;
        }
    }
    // The share stays within 0..65536: a camera squeezed against a wall must not end up in
    // front of the eye, nor stop the ramp that lets it move back out.
    if (t < 0) t = 0;
    // Here the share only shrinks; TickChaseDistance grows it back by 1024 per tick, so it goes
    // from 0 to full in 64 ticks.
    if (t < nChaseDistance) nChaseDistance = int32_t(t);
    if (nChaseDistance < 0) nChaseDistance = 0;
    // At full share the camera moves 1024 units back horizontally, plus vz vertically.
    position->x += int32_t((int64_t(vx) * nChaseDistance) >> 16);
    position->y += int32_t((int64_t(vy) * nChaseDistance) >> 16);
    position->z += int32_t((int64_t(vz) * nChaseDistance) >> 16);
    sectorUpdateZ(position->x, position->y, position->z, sector);
    if (validSprite(sprite)) sprites[sprite].flags = saved;
}

int32_t PlaceViewCamera(int32_t frac, ViewCamera *cam)
{
    const int32_t       p = LocalPlayer();
    const PlayerRecord &pl = PlayerList[p];
    const int16_t       sprite = pl.sprite;
    if (!validSprite(sprite)) return -1;
    const SpriteRecord &s = sprites[sprite];

    const int16_t head = nSnakeCam >= 0 ? SnakeHeadSprite(nSnakeCam) : int16_t(-1);
    const bool    snake = validSprite(head);
    // Without the snake, position, eye height and angle are blended from the values at the tic's
    // start; the eye height is added to z.
    if (!snake) {
        cam->x = InterpolateValue(pl.prevX, s.x, frac);
        cam->y = InterpolateValue(pl.prevY, s.y, frac);
        const int32_t eye = InterpolateValue(nPlayerPrevEyeHeight[p], nPlayerEyeHeight[p], frac);
        cam->z      = InterpolateValue(pl.prevZ, s.z, frac) + eye;
        // The sector is the player's view sector and is not interpolated.
        cam->sector = nPlayerViewSector[p];
        cam->angle  = InterpolateAngle(pl.prevAngle, pl.angle, frac);
    } else {
        const SpriteRecord &h = sprites[head];
        cam->x      = h.x;
        cam->y      = h.y;
        cam->z      = h.z;
        cam->sector = h.sectnum;
        cam->angle  = h.ang << 16;
    }

    // The snake view uses the level horizon and no shake unless the chase camera is on outside the
    // head scene. Otherwise the shake is added to the drawn height, capped at the floor of the
    // player sprite's sector.
    if (snake && !(bChaseCamera && nHeadSceneState == 0)) {
        cam->zv      = cam->z;
        cam->horizon = kLevelHorizon;
    } else {
        const int32_t q     = nPlayerQuake[p];
        int32_t       zv    = cam->z + q;
        if (validSector(s.sectnum) && zv > sectors[s.sectnum].floorz) zv = sectors[s.sectnum].floorz;
        cam->zv      = zv;
        cam->horizon = InterpolateValue(pl.prevHorizon, pl.horizon, frac);
        // The shake also jitters the angle: q = 1000 adds (1000>>7)%31 = 7 units. The result is
        // masked to one turn.
        cam->angle   = (cam->angle + (((q >> 7) % 31) << 16)) & 0x7FFFFFF;
    }

    if (bChaseCamera && nHeadSceneState == 0) {
        Vec3 pos = {cam->x, cam->y, cam->z};
        // The pull-back uses nLocalPlayerAngle, not the blended angle, and the horizon rounded to
        // whole units.
        ClipCameraPosition(sprite, &pos, &cam->sector, nLocalPlayerAngle, roundQ16(cam->horizon));
        cam->x = pos.x;
        cam->y = pos.y;
        cam->z = pos.z;
    }
    // These are set before the height clamp, so nCameraZ holds z, not zv.
    nCameraX     = cam->x;
    nCameraY     = cam->y;
    nCameraZ     = cam->z;
    nCameraAngle = int16_t(roundQ16(cam->angle) & 2047);

    // Outside every sector (no-clip) there are no heights to keep the camera between.
    if (validSector(cam->sector)) {
        const int32_t c = sectors[cam->sector].ceilingz, f = sectors[cam->sector].floorz;
        // zv is kept 256 inside the ceiling and the floor. When the sector is thinner than 512,
        // the ceiling clamp wins.
        if (cam->zv < c + 256) cam->zv = c + 256;
        else if (cam->zv > f - 256) cam->zv = f - 256;
    }
    return 0;
}

// q is the sideways offset per forward distance times 32, so lower is nearer the centre line, and
// d > 0 means the candidate is better aimed. From 30000 on a candidate is never taken. From 1000
// it is taken when it is more than 3 better, or nearer and at most 4 worse. Below 1000 and not
// nearer, it needs more than 3 better. Below 1000 and nearer, it needs q ≤ 9 or at most 4 worse.
// Example: best 20 at 2000; a candidate at 500 with q 30 has d = -10 and is refused.
int32_t AimCandidateTaken(int32_t fwd, int32_t q, int32_t bestQ, int32_t bestFwd)
{
    const int32_t d = bestQ - q;
    if (fwd >= 30000) return 0;
    if (fwd >= 1000) return d > 3 || (fwd < bestFwd && d >= -4);
    if (fwd >= bestFwd) return d > 3;
    return q <= 9 || d >= -4;
}

void BeginAimSearch(AimSearch *search)
{
    // From these starting values the first candidate is taken when q ≤ 24.
    search->bestQ   = 20;
    search->bestFwd = 30000;
    nAimTarget      = -1;
}

void TestAimCandidate(AimSearch *search, int16_t viewer, int16_t source)
{
    if (!validSprite(viewer) || !validSprite(source) || source == viewer) return;
    const SpriteRecord &o = sprites[source], &s = sprites[viewer];
    // A candidate must have one of the 0x101 flag bits set, the same bits the chase ray clears on
    // the player.
    if (o.statnum > 149 || !(o.flags & 0x101)) return;
    // Rotates the offset into the viewer's frame: fwd lies along the facing, lat sideways, and
    // >>14 removes the 16384 sine scale.
    const int32_t a  = (-s.ang) & 2047;
    const int64_t dx = int64_t(o.x) - s.x, dy = int64_t(o.y) - s.y;
    const int64_t c = sine(a + 512), sn = sine(a);
    const int64_t fwd = (dx * c - dy * sn) >> 14;
    int64_t       lat = (dy * c + dx * sn) >> 14;
    // fwd 0 would divide by zero. Only |fwd| is used after this, so sprites behind the viewer are
    // measured the same way.
    if (fwd == 0) return;
    if (lat < 0) lat = -lat;
    const int64_t afwd = fwd < 0 ? -fwd : fwd;
    if (afwd >= 30000) return;
    // lat 100 and |fwd| 800 give q = 3200/800 = 4.
    const int32_t q = int32_t((lat << 5) / afwd);
    if (!AimCandidateTaken(int32_t(afwd), q, search->bestQ, search->bestFwd)) return;
    // A taken candidate becomes the best, and later view sprites are compared with it.
    nAimTarget      = source;
    search->bestFwd = int32_t(afwd);
    search->bestQ   = q;
}

void ConfirmAimTarget(int16_t viewer)
{
    if (nAimTarget < 0) return;
    // Any target found restarts the countdown, even one that is dropped below.
    nAmbientCountdown = 150;
    const int32_t t = nAimTarget;
    if (!validSprite(t)) {
        nAimTarget = -1;
        return;
    }
    const SpriteRecord &s = sprites[viewer], &o = sprites[t];
    // The line runs from half the viewer's height above its z to a full height above the target's
    // z.
    if (!sectorCanSee(s.x, s.y, s.z - GetSpriteHeight(viewer) / 2, s.sectnum, o.x, o.y, o.z - GetSpriteHeight(t),
                      o.sectnum))
        nAimTarget = -1;
}

void RenderGameView(int32_t frac)
{
    FillBackgroundTiles();
    if (nScreenSize > 0) TileViewBorder();

    const int32_t p      = LocalPlayer();
    const int16_t viewer = PlayerList[p].sprite;
    if (!validSprite(viewer)) {
        drawWithoutPlayer();
        return;
    }
    // Every exit below restores these flags, except when headSceneFrame returns 1, which leaves
    // the viewer hidden.
    SavedFlags saved;
    saved.save(viewer, nPlayerLinkSprite[p]);

    const int16_t head  = nSnakeCam >= 0 ? SnakeHeadSprite(nSnakeCam) : int16_t(-1);
    const bool    snake = validSprite(head);
    if (!snake) {
        // The chase view gives the player's sprite flag bit 2 instead of kSpriteInvisible; the
        // link sprite is hidden in both cases.
        if (bChaseCamera) {
            sprites[viewer].flags |= 2;
            if (saved.link >= 0) sprites[saved.link].flags |= kSpriteInvisible;
        } else {
            sprites[viewer].flags |= kSpriteInvisible;
            if (saved.link >= 0) sprites[saved.link].flags |= kSpriteInvisible;
        }
    } else {
        // The snake view turns the palette green and, on even tics, sets the snake's target to
        // palette 5. nSnakeFlashPal starts at -1, so on odd tics there is nothing to undo.
        bPaletteGreen     = 1;
        const int16_t f   = SnakeTargetSprite(nSnakeCam);
        nSnakeFlashPal    = -1;
        if (validSprite(f) && !(nGameTicCount & 1)) {
            nSnakeFlashSprite = f;
            nSnakeFlashPal    = sprites[f].pal;
            sprites[f].pal    = 5;
        }
    }

    ViewCamera cam{};
    // The viewer was checked above, so this returns 0 and the result is not needed.
    PlaceViewCamera(frac, &cam);

    // States 1 and 2 draw the full screen without the snake camera; headSceneFrame restores the
    // window afterwards.
    if (nHeadSceneState == 1 || nHeadSceneState == 2) {
        nSnakeCam = -1;
        renderSetViewWindow(0, 0, xdim - 1, ydim - 1);
    }
    SetViewSectorSeen();
    // State 3 shows only the cleared screen and the overlay, with no world.
    if (nHeadSceneState == 3) {
        renderClearScreenInGameMode(nBackgroundColor);
        status_DrawOverlay();
        saved.restore();
        return;
    }

    int32_t range = 0;
    setFieldOfView(&range);
    const int32_t remapped = IsPaletteRemapped();
    // The remapped palettes stay in place through the masked pass and are put back after it.
    if (remapped) remapWorldPalettes();
    renderDrawSectors(nCameraX, nCameraY, cam.zv, cam.angle, cam.horizon, cam.sector);

    AimSearch aim;
    // The aim search runs while the view sprites are dressed, and the line-of-sight check runs
    // once at the end.
    BeginAimSearch(&aim);
    dressViewSprites(viewer, &aim);
    ConfirmAimTarget(viewer);

    renderDrawSpritesAndMaskedWalls();
    if (remapped) restoreWorldPalettes();
    if (r_usenewaspect) {
        renderAspectEnabled = 0;
        // Puts back the range saved by setFieldOfView, with the y/x aspect ydim·2^19/(xdim·5):
        // 640×480 gives 78643, which is 1.2 in 16.16.
        if (xdim > 0) renderSetViewAspect(range, int32_t((int64_t(ydim) << 19) / (int64_t(xdim) * 5)));
    }

    if (nHeadSceneState == 1 || nHeadSceneState == 2) {
        if (headSceneFrame(cam, viewer)) return;
    } else if (snake) {
        bPaletteGreen = 0;
        if (nSnakeFlashPal >= 0 && validSprite(nSnakeFlashSprite))
            sprites[nSnakeFlashSprite].pal = uint8_t(nSnakeFlashPal);
        DrawMapView();
        DrawSnakeCamCaption();
    } else {
        DrawPlayerWeapon(frac);
        if (crosshair) drawCrosshair();
        DrawMapView();
        status_DrawOverlay();
    }
    // The flags go back only after everything is drawn, so the overlays see the hidden viewer.
    saved.restore();
}

void TickChaseDistance(void)
{
    const int32_t now = timerTickCount;
    if (nChaseDistance >= 0) {
        const int64_t grown = nChaseDistance + int64_t(now - nChaseDistanceClock) * 1024;
        // From 0, ten ticks give 10240. A negative value stays negative, and a clock running
        // backwards keeps the old share.
        nChaseDistance      = grown > 65536 ? 65536 : grown < 0 ? nChaseDistance : int32_t(grown);
    }
    // The clock always moves on, so the share never grows for ticks spent while it was negative.
    nChaseDistanceClock = now;
}

void ResetLocalView(int32_t player)
{
    if (player < 0 || player >= kMaxPlayers) return;
    const int32_t sprite = PlayerList[player].sprite;
    // The chase share starts at 0 and grows back out from the eye.
    nChaseDistance       = 0;
    nChaseDistanceClock  = timerTickCount;
    if (!validSprite(sprite)) return;
    const SpriteRecord &s = sprites[sprite];
    nCameraX = s.x;
    nCameraY = s.y;
    nCameraZ = s.z;
    // The whole-unit sprite angle is stored, with no 16.16 conversion.
    nCameraAngle = s.ang;
    SetMapPosition(s.x, s.y, s.ang);
}

void CameraPosition(int32_t *x, int32_t *y)
{
    *x = nCameraX;
    *y = nCameraY;
}

int32_t CameraAngle(void) { return nCameraAngle; }

namespace {

// value points at the live int; start is its value at the tic's start; kept holds the true value
// while value shows the blend.
struct Interpolation {
    int32_t *value;
    int32_t  start, kept;
};
Interpolation interpolations[kMaxInterpolations];
int32_t       interpolationCount;

}  // namespace

// A pointer already listed returns 0 without a second entry, and a full list returns 1. start and
// kept begin at the current value.
int32_t AddInterpolation(int32_t *value)
{
    for (int32_t i = 0; i < interpolationCount; i++)
        if (interpolations[i].value == value) return 0;
    if (interpolationCount >= kMaxInterpolations) return 1;
    interpolations[interpolationCount++] = {value, *value, *value};
    return 0;
}

void RemoveInterpolation(int32_t *value)
{
    for (int32_t i = 0; i < interpolationCount; i++)
        if (interpolations[i].value == value) {
            // The last entry moves into the hole, so the list order is not kept.
            interpolations[i] = interpolations[--interpolationCount];
            return;
        }
}

// Must run at the start of each tic, before the tic changes the values.
void BeginTicInterpolations(void)
{
    for (int32_t i = 0; i < interpolationCount; i++) interpolations[i].start = *interpolations[i].value;
}

// Each call must be followed by RestoreInterpolations before the next tic; otherwise the blended
// value stays in place as the live one.
void ApplyInterpolations(int32_t frac)
{
    for (int32_t i = 0; i < interpolationCount; i++) {
        Interpolation &e = interpolations[i];
        e.kept           = *e.value;
        *e.value         = InterpolateValue(e.start, e.kept, frac);
    }
}

void RestoreInterpolations(void)
{
    for (int32_t i = 0; i < interpolationCount; i++) *interpolations[i].value = interpolations[i].kept;
}

int32_t InterpolationCount(void) { return interpolationCount; }
