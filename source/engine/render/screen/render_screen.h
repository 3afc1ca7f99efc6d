// render_screen.h: the front door for screen tiles with the queue of permanent ones, and
// the end of every frame: the permanent screen tiles replayed, the console drawn over the
// frame, the frame shown, and the game's clock and the tile cache kept going.
#pragma once
#include <cstdint>

extern int32_t renderNoSceneThisFrame;   // 1 after every presentation until a scene is drawn
extern int32_t renderCaptureReference;   // capture the next presented frame as "reference0000.png"
extern int32_t renderFrameCount;         // presentations so far; the game reads and resets it

// One pending permanent screen tile, as passed (the tile after animation and link).
struct ScreenTileQueueEntry {
    int32_t x, y, zoom;
    int16_t angle, tile;
    int8_t  shade;
    uint8_t palette;
    uint8_t flags;       // the low 8 flag bits only
    uint8_t alpha, blend;
    uint8_t pagesLeft;   // low 7 bits: presentations left (0 dead); bit 7: drawn at once when queued
    int32_t clipX1, clipY1, clipX2, clipY2;
};

// A ring: live entries from the tail up to the head, indices advancing as (i + 1) & 511.
// One slot always stays free, so a full ring refuses new entries instead of reading empty;
// a refused tile is drawn at once.
constexpr int32_t kScreenTileQueueSize = 512;
extern ScreenTileQueueEntry screenTileQueue[kScreenTileQueueSize];
extern int32_t              screenTileQueueHead, screenTileQueueTail;

// Validates, resolves animation and link, draws the tile (or leaves it to the replay) and
// queues permanent tiles while there is more than one display page.
void renderDrawScreenTile(int32_t x, int32_t y, int32_t zoom, int16_t angle, int16_t tile, int8_t shade,
                          uint8_t palette, int32_t flags, uint8_t alpha, uint8_t blend, int32_t x1, int32_t y1,
                          int32_t x2, int32_t y2);
void renderClearScreenTileQueue(void);

void renderPresentFrame(void);
