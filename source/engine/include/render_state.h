// render_state.h: the software renderer's shared state that engine start-up and
// shutdown reset and the world's mirror query marks.
#pragma once
#include <cstdint>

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
