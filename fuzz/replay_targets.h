// replay_targets.h: the fuzz targets the replay program holds, by name (the table is made
// by fuzz/CMakeLists.txt from the fuzz/*_fuzz.cpp files).
#pragma once
#include <cstddef>
#include <cstdint>

struct ReplayTarget {
    const char *name;
    int (*run)(const uint8_t *data, size_t size);
    int (*initialize)(int *argc, char ***argv);   // null where the target has none
};

extern const ReplayTarget kReplayTargets[];
extern const size_t       kReplayTargetCount;
