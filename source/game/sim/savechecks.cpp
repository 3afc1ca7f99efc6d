// savechecks.cpp: the checks of the simulation's numbers the module save records hold.
#include "savechecks.h"

#include "channels.h"
#include "runlist.h"
#include "sequence.h"
#include "sound.h"
#include "world.h"

// Accepts an index from 0 to kMaxRunRecords - 1, and -1 only when allowNone is set; SaveCheck
// gives the verdict under the label what. Example: 25599 passes, 25600 fails, and -1 fails unless
// allowNone is true.
bool SaveCheckRunRecord(int32_t value, bool allowNone, const char *what)
{
    return SaveCheck((allowNone && value == -1) || (value >= 0 && value < kMaxRunRecords), what);
}

// Same shape as the run-record check, bounded by kMaxChannels.
bool SaveCheckChannel(int32_t value, bool allowNone, const char *what)
{
    return SaveCheck((allowNone && value == -1) || (value >= 0 && value < kMaxChannels), what);
}

// Takes no -1 for none; the bounds 0 and kMaxTiles - 1 go to SaveCheckRange.
bool SaveCheckTile(int32_t value, const char *what) { return SaveCheckRange(value, 0, kMaxTiles - 1, what); }

bool SaveCheckSequence(int32_t value, bool allowNone, const char *what)
{
    return SaveCheck((allowNone && value == -1) || (value >= 0 && value < kMaxSequences), what);
}

bool SaveCheckSound(int32_t value, bool allowNone, const char *what)
{
    return SaveCheck((allowNone && value == -1) || (value >= 0 && value < kMaxSounds), what);
}
