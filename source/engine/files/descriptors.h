// descriptors.h: the descriptors the game filesystem holds for the whole run (search folders,
// group files, open containers) kept short of the process's limit, so that what must be
// written (settings, binds, the log, saves) always finds one; and one line, once, when the
// system's descriptors run out all the same.
#pragma once
#include <cstdint>

// Descriptors left for everything but what the filesystem keeps for the run: the file
// handles (64), the graphics and sound libraries, the log and the files written.
enum { FILE_DESCRIPTOR_RESERVE = 128 };

// Raises the process's soft limit of open files as far as its hard limit allows; the limit
// in force after it. Called once at start-up.
int64_t fileDescriptorsRaiseLimit(void);
// Whether one more descriptor may be kept for the run (counted then: give it back with
// fileDescriptorRelease): 1 while the kept ones stay short of the limit less the reserve.
int32_t fileDescriptorKeep(void);
void    fileDescriptorRelease(void);
int32_t fileDescriptorsKept(void);
// How many may be kept in all (the limit less the reserve, at least a few).
int32_t fileDescriptorRoom(void);

// Whether an error is the process's or the system's descriptors running out.
bool fileDescriptorsRanOut(int error);
// Says once for the run, on standard error and in the log, that the open files ran out while
// `what` was opened, and what helps.
void fileDescriptorsSayRanOut(const char *what);
