// render_state.cpp: the renderer's drawing state shared with the palette code and the map loader.
#include "render_state.h"

int32_t  drawPalNum;
uint8_t *drawShadeTable[2];
uint8_t *drawBlendTable;
int32_t  drawBlendReverse;
int32_t  curBlendTable;
uint8_t  map2dTileColors[30720];
