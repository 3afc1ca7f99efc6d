// render_state.cpp: the renderer's state shared with the platform layer and the passes.
#include "render_state.h"

RenderPoint pickPoint = {-1, -1};
uint8_t     renderTargetIsTile;
uint8_t     renderMirrorPass;
int32_t     tablesXYAspect = -1, tablesViewWidth = -1, tablesViewingRange = -1;
int32_t     loopBytesPerLine;
int32_t     map2dAreaHeight, map2dHalfWidth, map2dHalfHeight;
