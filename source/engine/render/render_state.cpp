// render_state.cpp: the renderer's state shared with the platform layer, the palette code, the
// map loader, engine start-up and the passes.
#include "render_state.h"

#include <cstdlib>

int32_t  drawPalNum;
uint8_t *drawShadeTable[2];
uint8_t *drawBlendTable;
int32_t  drawBlendReverse;
int32_t  curBlendTable;
uint8_t  map2dTileColors[30720];

RenderPoint pickPoint = {-1, -1};
uint8_t     renderTargetIsTile;
uint8_t     renderMirrorPass;
int32_t     tablesXYAspect = -1, tablesViewWidth = -1, tablesViewingRange = -1;
int32_t     loopBytesPerLine;
int32_t     screenTileYXAspect = 65536, screenTileYOffset;
int32_t     map2dAreaHeight, map2dHalfWidth, map2dHalfHeight;

int16_t pickRequest;
int16_t pickKind;
int16_t pickSector = -1;
uint8_t showInvisibleSprites;
int32_t sceneVisibility;
int32_t parallaxVisibility;
int32_t maxViewSprites;
int32_t screenTileStamp;

LookupCacheSlot lookupCacheSlots[3];

void renderFreeLookupCache(void)
{
    for (LookupCacheSlot &slot : lookupCacheSlots) {
        free(slot.buffer);
        slot = LookupCacheSlot{};
    }
}
