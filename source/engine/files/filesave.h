// filesave.h: writing a whole file safely. The bytes go to a new file beside the target and
// replace it only once all of them are on disk, so a failed save never leaves a cut file.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes size bytes as the file at path. A symbolic link is followed and the file it leads
// to is replaced, so the link stays a link; an existing file's permission bits carry over to
// the new one, and a new file gets newFileMode. 0 on success; -1 with the system's error
// number in *error, and *opened false when the new file could not even be created.
int32_t fileWriteReplacing(const char *path, const void *data, size_t size, uint32_t newFileMode, int *error,
                           bool *opened);
