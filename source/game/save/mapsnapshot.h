// mapsnapshot.h: map snapshots "save0.gam".."save9.gam": the sectors, walls, sprites 0..4095
// and both sprite lists as they lie in memory, then four of the renderer's column limits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The fixed part after the walls: sprites, list heads and links, the four column limits.
constexpr size_t kSnapshotSprites = 4096;
constexpr size_t kSnapshotTail    = kSnapshotSprites * 44 + 8194 + 2 * 32768 + 2050 + 2 * 32768 + 8;

// The current world as a snapshot; false (nothing built) while a sprite numbered 4096 or
// above is in use, which the file has no room for.
bool    BuildMapSnapshot(std::vector<uint8_t> *out);
// Puts a snapshot into the world once all of it has been checked: its length against its
// counts, every index, and both sprite lists. 1 applied, 0 refused with the world unchanged.
int32_t ApplyMapSnapshot(const uint8_t *data, size_t length);
// Why the last ApplyMapSnapshot refused its snapshot ("" when it applied it).
const char *MapSnapshotProblem(void);

// Slot n (0..9). 1 done; 0 for another n, a file that cannot be read or written, or a
// snapshot refused (each of these logged with its reason). The file is replaced only once it
// has been written whole.
int32_t SaveMapSnapshot(int32_t n);
int32_t LoadMapSnapshot(int32_t n);
