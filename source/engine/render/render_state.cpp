// render_state.cpp: the renderer's state shared with engine start-up, the video modes and the
// passes.
#include "render_state.h"

#include <cstdlib>

RenderPoint pickPoint = {-1, -1};
int32_t     tablesXYAspect = -1, tablesViewWidth = -1, tablesViewingRange = -1;
int32_t     map2dAreaHeight, map2dHalfWidth, map2dHalfHeight;

int16_t pickRequest;
int16_t pickKind;
int16_t pickSector = -1;
uint8_t showInvisibleSprites;
int32_t sceneVisibility;
int32_t parallaxVisibility;
int32_t maxViewSprites;

LookupCacheSlot lookupCacheSlots[3];

void renderFreeLookupCache(void)
{
    for (LookupCacheSlot &slot : lookupCacheSlots) {
        free(slot.buffer);
        slot = LookupCacheSlot{};
    }
}
