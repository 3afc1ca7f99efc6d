// render_state.h: the software renderer's state that the platform layer, the palette code,
// the map loader and engine start-up read or set, and the renderer's passes share.
#pragma once
#include <cstdint>

extern int32_t  drawPalNum;          // palette number of the surface being drawn
extern uint8_t *drawShadeTable[2];   // its shade table, one copy for each family of drawing loops
extern uint8_t *drawBlendTable;      // 64 KB blend table of the translucent drawers
extern int32_t  drawBlendReverse;    // 1: the drawers swap the two operands of the blend table
extern int32_t  curBlendTable;       // number of the selected blend table
// The overhead map's most frequent colour of each tile, 0 = not yet computed.
extern uint8_t  map2dTileColors[30720];

struct RenderPoint {
    int32_t x, y;
};

// The screen point under which the renderer looks for an object; x is negative while unset.
extern RenderPoint pickPoint;

// Render-target redirections read by the draw lock: drawing into a tile, and the mirror pass
// drawing into the renderer's scratch frame. The game switches neither on.
extern uint8_t renderTargetIsTile;
extern uint8_t renderMirrorPass;

// The values the 3D pass's per-view tables were made for; -1 makes the next pass remake them.
extern int32_t tablesXYAspect, tablesViewWidth, tablesViewingRange;

// Bytes from one frame row to the next, as the inner drawing loops use it.
extern int32_t loopBytesPerLine;

// Scaling of screen tiles to the screen: 16.16 y/x aspect and vertical offset; the mouse maps
// window positions into the 320 x 200 screen-tile space through them.
extern int32_t screenTileYXAspect, screenTileYOffset;

// The 2D map view's area above its 26-line status bar, and its centre.
extern int32_t map2dAreaHeight, map2dHalfWidth, map2dHalfHeight;

// Reset by engine start-up.
extern int16_t pickRequest;            // 0 idle; the search for the object under pickPoint
extern int16_t pickKind;               // kind of the object found, -1 nothing
extern int16_t pickSector;             // sector found under the pick point, -1 none
extern uint8_t showInvisibleSprites;   // also draw sprites with flag 0x8000
extern int32_t sceneVisibility;        // depth shading of sectors
extern int32_t parallaxVisibility;     // depth shading of parallax skies
extern int32_t maxViewSprites;         // capacity of the view-sprite list
extern int32_t screenTileStamp;        // copied into each screen-tile queue entry; 0 on map load

// The renderer's cache of per-view tables; engine shutdown frees it.
struct LookupCacheSlot {
    void   *buffer;
    int32_t key;
    int32_t lastUse;
};
extern LookupCacheSlot lookupCacheSlots[3];

// Frees the three cached buffers and zeroes the slots.
void renderFreeLookupCache(void);
