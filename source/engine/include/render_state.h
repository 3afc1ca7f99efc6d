// render_state.h: the software renderer's state that the platform layer, the palette code and
// the map loader read or set, and the renderer's passes share.
#pragma once
#include <cstdint>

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

// The 2D map view's area above its 26-line status bar, and its centre.
extern int32_t map2dAreaHeight, map2dHalfWidth, map2dHalfHeight;
