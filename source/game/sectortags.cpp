// sectortags.cpp: what a tagged sector becomes. Every tagged sector takes the channel of its
// key; the lifts, doors, switches and moving sectors of its row arrive with their modules.
#include "channels.h"
#include "maptags.h"
#include "sectortables.h"

void SetUpTaggedSector(int32_t sector, int32_t tag, int32_t tag2)
{
    const int16_t t = int16_t(tag), t2 = int16_t(tag2);
    runlist_AllocChannel(t2 % 1000);
    if (t % 1000 == 80 && IsGameSector(sector)) SectFlag[sector] |= kSectTrigger;
}
