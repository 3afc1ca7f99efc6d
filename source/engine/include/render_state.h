// render_state.h: the software renderer's drawing state that the palette code and the map
// loader set before anything is drawn.
#pragma once
#include <cstdint>

extern int32_t  drawPalNum;          // palette number of the surface being drawn
extern uint8_t *drawShadeTable[2];   // its shade table, one copy for each family of drawing loops
extern uint8_t *drawBlendTable;      // 64 KB blend table of the translucent drawers
extern int32_t  drawBlendReverse;    // 1: the drawers swap the two operands of the blend table
extern int32_t  curBlendTable;       // number of the selected blend table
// The overhead map's most frequent colour of each tile, 0 = not yet computed.
extern uint8_t  map2dTileColors[30720];
