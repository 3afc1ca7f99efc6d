// saveworld.h: the world's record, the first of the full save: the map, sprites 0..4095, both
// sprite lists, the renderer's map-view and sky state and the level's counters and clocks.
#pragma once
#include <cstdint>

// Only the sprites the game numbers are kept; the lists are kept whole.
constexpr int32_t kSavedSprites  = 4096;
constexpr int32_t kMaxSavedLevel = 99;   // a level above this ends the program
// The record's size without its sectors (40 each) and walls (32 each).
constexpr int32_t kWorldRecordFixed = 103 + 4 + 44 * kSavedSprites + 2 + 12 + 4 + 17 + 8194 + 2050 + 4 * 32768 + 512 +
                                      2048 + 2048 + 4 + 3840 + 512 + 16 + 100 + 8 + 18 + 8 + 4 + 2 + 12 + 48 + 8 + 4 + 32;

void SaveWorldState(void);
// Reads the record straight into the world and checks it as it goes (see SaveCheck).
void LoadWorldState(void);
