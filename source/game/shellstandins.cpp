// shellstandins.cpp: weak stand-ins (see shellstandins.h): the view is drawn from the level's
// start until the view module does it; the menu starts one game and then quits; slots, demo
// records and the creature builders do nothing until their modules arrive.
#include "shellstandins.h"

#include <cstdio>

#include "drawframe.h"
#include "events.h"
#include "input.h"
#include "levelload.h"
#include "render_masked.h"
#include "render_pass.h"
#include "viewwindow.h"

#define DZ_WEAK __attribute__((weak))

// The view until the view module arrives: the rooms from the level's start position inside
// the game window, with its border and the status bar.
DZ_WEAK void RenderGameView(int32_t)
{
    DrawBorderIfNeeded();
    if (levelStart.sector < 0) return;
    renderDrawSectors(levelStart.x, levelStart.y, levelStart.z - (32 << 8), levelStart.angle << 16, 92 << 16,
                      levelStart.sector);
    renderDrawSpritesAndMaskedWalls();
    status_DrawOverlay();
}
DZ_WEAK int16_t nSnakeCam = -1;

// The energy tiles of the last level.
DZ_WEAK void AnimateEnergyTile(void) {}

// Main menu: a new game the first time, the quit after that (and on a closed window); in a
// game it goes straight back.
DZ_WEAK int32_t RunMainMenu(int32_t inGame)
{
    static int32_t calls;
    handleEvents();
    if (quitRequested) return 0;
    if (inGame) return -1;
    return calls++ == 0 ? 1 : 0;
}

// Save slots and demo records.
DZ_WEAK int16_t nSaveSlot = -1;
DZ_WEAK uint8_t SlotRecordBuffer[103];
DZ_WEAK int32_t LoadFromSlot(int32_t) { return 0; }
DZ_WEAK void    SaveToSlot(int32_t) {}
DZ_WEAK int32_t ReadSlotRecord(int32_t, int32_t) { return 0; }
DZ_WEAK int32_t WriteLevelStartRecord(FILE *) { return 0; }

// Creature builders: kind << 16 | record, or -1 when none was made.
DZ_WEAK int32_t BuildAnubis(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildSpider(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildMummy(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildFish(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildLion(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildLavaCreature(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildRex(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildSet(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildQueen(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildRoach(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildWasp(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildScorp(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
DZ_WEAK int32_t BuildRat(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
