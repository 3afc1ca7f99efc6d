// render_state.cpp: the renderer's shared state: drawing state set by the palette code and
// the map loader, and the state that engine start-up and shutdown reset.
#include "render_state.h"

#include <cstdlib>

int32_t  drawPalNum;
uint8_t *drawShadeTable[2];
uint8_t *drawBlendTable;
int32_t  drawBlendReverse;
int32_t  curBlendTable;
uint8_t  map2dTileColors[30720];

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
