// safefile.h: reading and writing the user's small files (save slots, demos, snapshots) so that
// a bad or half-written file never reaches the game: a file is read whole before anything of it
// is used, and a new file is written beside the old one, checked, synced and renamed over it,
// so a failure at any step leaves the old file as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "filesave.h"

constexpr int32_t kSafePathMax = 4096;

enum : int32_t {
    kSafeMissing = -1,   // the file cannot be opened
    kSafeBroken  = -2,   // it cannot be read, or is longer than the buffer
};

// Reads the whole file into buffer (at most maxSize bytes). The byte count, or one of the
// codes above. A file longer than maxSize is refused rather than cut short. The file is read as
// the player's own (FILE_READ_OWN of fileopen.h): one the rule refuses is said once and counts
// as broken, with errno EACCES.
int32_t SafeReadFile(const char *path, void *buffer, int32_t maxSize);

// Writing goes through the program's one safe writer (filesave.h): a new file beside the
// destination (links followed), renamed over it only when complete. On failure errno holds
// the reason.
typedef FileSave SafeWriter;

// Opens the new file for path: 0, or -1 (nothing is left behind).
int32_t SafeWriteBegin(SafeWriter *w, const char *path);
// Appends bytes: 0, or -1 when this or an earlier write failed.
int32_t SafeWriteBytes(SafeWriter *w, const void *data, size_t size);
// Flushes, syncs and closes the new file, then renames it over the destination. 0, or -1
// when anything failed; then the new file is removed and the destination is untouched.
int32_t SafeWriteCommit(SafeWriter *w);
// Drops the new file; the destination is untouched.
void    SafeWriteAbort(SafeWriter *w);
// The whole cycle for data in memory: 0 or -1.
int32_t SafeWriteFile(const char *path, const void *data, size_t size);
