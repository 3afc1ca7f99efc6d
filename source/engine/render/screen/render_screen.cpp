// render_screen.cpp: screen tiles through their front door, the queue that puts permanent
// ones on every display page, and frame presentation. Only in the game's 3D mode is
// anything drawn and shown; the clock polling, cache ageing and frame count happen for
// every frame.
#include "render_screen.h"

#include "cache1d.h"
#include "gamehooks.h"
#include "osd.h"
#include "osd_draw.h"
#include "render_screentile.h"
#include "render_texture.h"
#include "screenshot.h"
#include "tiles.h"
#include "video.h"

int32_t renderNoSceneThisFrame = 1;
int32_t renderCaptureReference;
int32_t renderFrameCount;

ScreenTileQueueEntry screenTileQueue[kScreenTileQueueSize];
int32_t              screenTileQueueHead, screenTileQueueTail;

static int32_t nextIndex(int32_t i) { return (i + 1) & (kScreenTileQueueSize - 1); }

void renderClearScreenTileQueue(void) { screenTileQueueHead = screenTileQueueTail = 0; }

static void drawEntry(const ScreenTileQueueEntry &e)
{
    classicDrawScreenTile(e.x, e.y, e.zoom, e.angle, e.tile, e.shade, e.palette, e.flags, e.alpha, e.blend, e.clipX1,
                          e.clipY1, e.clipX2, e.clipY2);
}

static bool insideClip(const ScreenTileQueueEntry &old, const ScreenTileQueueEntry &e)
{
    return e.clipX1 <= old.clipX1 && e.clipY1 <= old.clipY1 && e.clipX2 >= old.clipX2 && e.clipY2 >= old.clipY2;
}

// An opaque queued tile kills the older live entries it hides: the same placement with a
// tile no larger, or (both upright and unscaled) a pixel box inside its own.
static void coverOlderEntries(const ScreenTileQueueEntry &e)
{
    const TileSize size = tileSizes[e.tile];
    for (int32_t i = screenTileQueueTail; i != screenTileQueueHead; i = nextIndex(i)) {
        ScreenTileQueueEntry &old = screenTileQueue[i];
        if (!(old.pagesLeft & 127)) continue;
        const TileSize oldSize = tileSizes[old.tile];
        if (old.x == e.x && old.y == e.y && old.zoom == e.zoom && old.angle == e.angle &&
            oldSize.width <= size.width && oldSize.height <= size.height && insideClip(old, e))
            old.pagesLeft = 0;
    }
    if (e.zoom != 65536 || e.angle != 0) return;
    for (int32_t i = screenTileQueueTail; i != screenTileQueueHead; i = nextIndex(i)) {
        ScreenTileQueueEntry &old = screenTileQueue[i];
        if (!(old.pagesLeft & 127) || old.zoom != 65536 || old.angle != 0 || !insideClip(old, e)) continue;
        const TileSize oldSize = tileSizes[old.tile];
        int32_t const ox = old.x >> 16, oy = old.y >> 16, nx = e.x >> 16, ny = e.y >> 16;
        if (ox >= nx && oy >= ny && int64_t(ox) + oldSize.width <= int64_t(nx) + size.width &&
            int64_t(oy) + oldSize.height <= int64_t(ny) + size.height)
            old.pagesLeft = 0;
    }
}

void renderDrawScreenTile(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade,
                          uint8_t palette, int32_t flags, uint8_t alpha, uint8_t blend, int32_t x1, int32_t y1,
                          int32_t x2, int32_t y2)
{
    if (tile < 0 || tile >= MAXTILES || x1 > x2 || y1 > y2 || zoom <= 16) return;
    // An animation that leaves the tile range keeps the base tile; so does a bad link.
    if (tileAnims[tile].speedType & 0xC0) {
        int16_t const frame = int16_t(tile + tileAnimOffset(tile, -16384));
        if (frame >= 0 && frame < MAXTILES) tile = frame;
    }
    if ((drawStat & 0x1000) && tileLink[tile].replacement != -1) {
        int16_t const link = tileLink[tile].replacement;
        if (link >= 0 && link < MAXTILES) tile = link;
    }
    if (tileSizes[tile].width <= 0 || tileSizes[tile].height <= 0) return;

    bool const permanent = flags & SCREENTILE_PERMANENT, opaque = flags & SCREENTILE_OPAQUE;
    bool const queued = permanent && screenPageCount > 1;
    // A full-screen opaque picture covers everything queued before it.
    if (opaque && x1 <= 0 && y1 <= 0 && x2 >= xdim - 1 && y2 >= ydim - 1 && x == (160 << 16) && y == (100 << 16) &&
        zoom == 65536 && angle == 0 && !(flags & SCREENTILE_TRANSLUCENT))
        renderClearScreenTileQueue();
    // A full ring would read as empty with one more entry: a tile it cannot take is drawn
    // now instead of being left to a replay that never comes.
    bool const room = nextIndex(screenTileQueueHead) != screenTileQueueTail;
    // With a scene drawn this frame, the replay before the flip draws a permanent tile.
    if (!(queued && room && renderNoSceneThisFrame == 0)) {
        videoBeginDrawing();
        classicDrawScreenTile(x, y, zoom, angle, tile, shade, palette, flags, alpha, blend, x1, y1, x2, y2);
        videoEndDrawing();
    }
    if (!queued || !room) return;
    ScreenTileQueueEntry &e = screenTileQueue[screenTileQueueHead];
    e = {x, y, zoom, angle, tile, shade, palette, uint8_t(flags), alpha, blend,
         uint8_t(screenPageCount + 128 * renderNoSceneThisFrame), x1, y1, x2, y2};
    if (opaque) coverOlderEntries(e);
    screenTileQueueHead = nextIndex(screenTileQueueHead);
}

// Entries queued after a scene take part in the next presentations' replays.
static void screenTileQueueReplay(void)
{
    for (int32_t i = screenTileQueueTail; i != screenTileQueueHead; i = nextIndex(i)) {
        const ScreenTileQueueEntry &e = screenTileQueue[i];
        if (e.pagesLeft >= 1 && e.pagesLeft <= screenPageCount) drawEntry(e);
    }
}

// After the flip: entries drawn at once when queued go into the page that follows, every
// live entry loses a presentation, and the dead ones at the tail leave the ring.
static void screenTileQueueAge(void)
{
    bool atTail = true;
    for (int32_t i = screenTileQueueTail; i != screenTileQueueHead; i = nextIndex(i)) {
        ScreenTileQueueEntry &e = screenTileQueue[i];
        if (e.pagesLeft > 129) drawEntry(e);
        if (e.pagesLeft & 127) e.pagesLeft--;
        if (!(e.pagesLeft & 127) && atTail)
            screenTileQueueTail = nextIndex(i);
        else
            atTail = false;
    }
}

void renderPresentFrame(void)
{
    if (videoModeKind == 200) {
        videoBeginDrawing();
        screenTileQueueReplay();
        videoEndDrawing();

        if (renderCaptureReference) {
            screenshotSavePng("reference0000.png");
            renderCaptureReference = 0;
        }
        OSD_Draw();
        showframe(0);

        videoBeginDrawing();
        screenTileQueueAge();
        videoEndDrawing();
    }
    PollGameClock();
    tileCache.ageLocks();
    renderNoSceneThisFrame = 1;
    renderFrameCount++;
}
