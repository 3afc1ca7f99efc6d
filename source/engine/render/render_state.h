// render_state.h: the software renderer's state that engine start-up and the video modes
// read or set, and the renderer's passes share. State the lower layers own and the renderer
// reads is declared with its owner: the drawing tables with the palette, the render-target
// redirections and the frame rows with the draw lock, the screen-tile scaling with the mouse,
// the automap bits and the screen-tile stamp with the map loader.
#pragma once
#include <cstdint>

#include "framerows.h"
#include "input.h"
#include "map.h"
#include "palette.h"
#include "video.h"

struct RenderPoint {
    int32_t x, y;
};

// The screen point under which the renderer looks for an object; x is negative while unset.
extern RenderPoint pickPoint;

// The values the 3D pass's per-view tables were made for; -1 makes the next pass remake them.
extern int32_t tablesXYAspect, tablesViewWidth, tablesViewingRange;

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

// The renderer's cache of per-view tables; engine shutdown frees it.
struct LookupCacheSlot {
    void   *buffer;
    int32_t key;
    int32_t lastUse;
};
extern LookupCacheSlot lookupCacheSlots[3];

// Frees the three cached buffers and zeroes the slots.
void renderFreeLookupCache(void);
