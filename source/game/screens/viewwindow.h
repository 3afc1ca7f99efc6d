// viewwindow.h: the game's view window on the screen: its size steps, the switch between it
// and the whole screen, the patterned border around it and clearing the screen.
#pragma once
#include <cstdint>

extern int16_t nViewX1, nViewY1, nViewX2, nViewY2;   // inclusive screen pixels
extern int16_t nViewTop;                              // second copy of the top row
extern int16_t bViewWindowActive;

// The game window from nScreenSize: the border takes 16/320 of the width per step and the
// window keeps the screen's proportions, centred.
void ResizeViewWindow(void);
void SetViewWindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void RestoreViewWindow(void);
void SetFullScreenView(void);
// The band of the border pattern the tiles are drawn in.
struct BorderBand {
    int32_t firstRow, firstColumn;   // grid cells the band starts at
    int32_t clipX1, clipY1, clipX2, clipY2;
};
// The four bands (top, left, right, bottom) around the game window; 0 when there is no border.
int32_t ViewBorderBands(BorderBand bands[4]);
void    TileViewBorder(void);
void    DrawBorderIfNeeded(void);
void    FillBackgroundTiles(void);
// Clears the screen in the game's mode; -1 means the background colour.
void    ClearView(int32_t colour);
