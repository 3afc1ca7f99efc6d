// savechecks.h: the checks a save participant makes of the simulation's numbers in a record
// read back (run records, channels, tiles, sequences, sounds), beside the sprite, sector and
// wall checks of savedata.h.
#pragma once
#include <cstdint>

#include "savedata.h"

// A record of the run-list (-1 none), a channel, a tile, a sequence, a sound of the loaded
// table (-1 none).
bool SaveCheckRunRecord(int32_t value, bool allowNone, const char *what);
bool SaveCheckChannel(int32_t value, bool allowNone, const char *what);
bool SaveCheckTile(int32_t value, const char *what);
bool SaveCheckSequence(int32_t value, bool allowNone, const char *what);
bool SaveCheckSound(int32_t value, bool allowNone, const char *what);
