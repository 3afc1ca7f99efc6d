// render_state.cpp: the software renderer's shared state that the rest of the engine
// resets at start-up and shutdown.
#include "render_state.h"

#include <cstdlib>

int16_t pickRequest;
int16_t pickKind;
int32_t screenTileYXAspect;
int32_t screenTileYOffset;
int32_t viewXYAspect;
uint8_t showInvisibleSprites;
int32_t sceneVisibility;
int32_t parallaxVisibility;
int32_t maxViewSprites;
uint8_t drawRedirectMirror;

LookupCacheSlot lookupCacheSlots[3];

void renderFreeLookupCache(void)
{
    for (LookupCacheSlot &slot : lookupCacheSlots) {
        free(slot.buffer);
        slot = LookupCacheSlot{};
    }
}
