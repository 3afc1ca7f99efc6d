// levelresets.h: the registry of per-level resets. Every game module that keeps state for a
// level has one entry in a fixed table, run in table order by LoadLevel before the map is
// read; the order is part of the game (a reset may draw random numbers).
#pragma once
#include <cstdint>

struct LevelReset {
    const char *module;
    void (*reset)(void);
};

extern const LevelReset kLevelResets[];
extern const int32_t    kLevelResetCount;

void RunLevelResets(void);
