// viewwindow.cpp: clearing the view. The window's size steps and border come with the
// view-window module; until then the view is the whole screen.
#include "viewwindow.h"

#include "palfx.h"
#include "render_text.h"

void ClearView(int32_t colour) { renderClearScreenInGameMode(colour == -1 ? nBackgroundColor : colour); }

// Stand-in: the whole screen is the view until the size steps and the border arrive.
void ResizeViewWindow(void) {}
