// viewwindow.h: the game's view window on the screen.
#pragma once
#include <cstdint>

// Clears the screen in the game's mode; -1 means the background colour.
void ClearView(int32_t colour);
void ResizeViewWindow(void);
