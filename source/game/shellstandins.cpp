// shellstandins.cpp: weak stand-ins (see shellstandins.h): the menu starts one game and then
// quits; slots, demo records and the talking-head state do nothing until their modules arrive.
#include "shellstandins.h"

#include <cstdio>

#include "events.h"
#include "input.h"

#define DZ_WEAK __attribute__((weak))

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

// The talking-head scene.
DZ_WEAK int16_t nHeadPhase;
DZ_WEAK int16_t bHeadMusicFailed;
