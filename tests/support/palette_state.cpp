// palette_state.cpp: the palette tables back to their start-up state.
#include "palette_state.h"

#include <cstring>

#include "palette.h"
#include "render_state.h"

void paletteResetState(void)
{
    paletteShutdown();
    paletteFreeBasePal(0);
    numShades = 0;
    numAlphaTables = 0;
    colorBlack = colorWhite = colorRed = 0;
    shadeFactor = 0;
    shadeFactorFloat = 0;
    // Each flag table is cleared over its whole size, so every palette's entry goes back to zero.
    memset(paletteFullbrightBits, 0, sizeof paletteFullbrightBits);
    memset(paletteNoFloorPal, 0, sizeof paletteNoFloorPal);
    memset(color2dPinned, 0, sizeof color2dPinned);
    memset(color2dIndex, 0, sizeof color2dIndex);
    // The hook and the draw tables go back to none, so nothing that one test set is used by the
    // next.
    paletteLoadHook = nullptr;
    curBlendTable = 0;
    drawBlendTable = nullptr;
    drawBlendReverse = 0;
    drawShadeTable[0] = drawShadeTable[1] = nullptr;
}
