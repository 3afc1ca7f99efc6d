// render_state.h: the software renderer's shared state: the drawing state that the
// palette code and the map loader set before anything is drawn, and the state that
// engine start-up and shutdown reset and the world's mirror query marks.
#pragma once
#include <cstdint>

extern int32_t  drawPalNum;          // palette number of the surface being drawn
extern uint8_t *drawShadeTable[2];   // its shade table, one copy for each family of drawing loops
extern uint8_t *drawBlendTable;      // 64 KB blend table of the translucent drawers
extern int32_t  drawBlendReverse;    // 1: the drawers swap the two operands of the blend table
extern int32_t  curBlendTable;       // number of the selected blend table
// The overhead map's most frequent colour of each tile, 0 = not yet computed.
extern uint8_t  map2dTileColors[30720];

extern int16_t pickRequest;            // 0 idle; the renderer's search for the object under the pick point
extern int16_t pickKind;               // kind of the object found, -1 nothing
extern int32_t screenTileYXAspect;     // 16.16
extern int32_t screenTileYOffset;
extern int32_t viewXYAspect;           // 16.16, -1 not yet computed
extern uint8_t showInvisibleSprites;
extern int32_t sceneVisibility;
extern int32_t parallaxVisibility;
extern int32_t maxViewSprites;
extern uint8_t drawRedirectMirror;     // set once the mirror pass has mirrored the camera

// The renderer's cache of per-view tables.
struct LookupCacheSlot {
    void   *buffer;
    int32_t key;
    int32_t lastUse;
};
extern LookupCacheSlot lookupCacheSlots[3];

// Frees the three cached buffers and zeroes the slots.
void renderFreeLookupCache(void);
