// palette_state.h: puts the palette tables and the renderer's draw state that the palette
// sets back to their start-up state, so tests and fuzz inputs do not see each other's tables.
#pragma once

void paletteResetState(void);
