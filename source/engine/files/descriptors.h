// descriptors.h: the descriptors the game filesystem holds for the whole run (search folders,
// group files, open containers) kept short of the process's limit, so that what must be
// written (settings, binds, the log, saves) always finds one; and one line, once, when the
// system's descriptors run out all the same.
#pragma once
#include <cstdint>

// Descriptors left for everything but what the filesystem keeps for the run: the file
// handles (64), the graphics and sound libraries, the log and the files written.
enum { FILE_DESCRIPTOR_RESERVE = 128 };
// Descriptors that must be free at start-up (beyond those open then) for the game to open its
// log, read its settings and data, open a window, play, and still write its settings and binds
// at the quit: 8 with an X display (its libraries take several; 6 without one), and a few to
// spare for a sound driver or a library's own pipe. Only what fits above them is kept for the
// run: what is written comes first. With the standard streams open, a limit of 16.
enum { FILE_DESCRIPTORS_TO_START = 13 };
// Descriptors that must be free once the window is open, for play (a file read at a time, a
// search folder opened again for it) and the quit's writes (the new file and its lock): 2, and
// as many to spare.
enum { FILE_DESCRIPTORS_TO_PLAY = 4 };

// Raises the process's soft limit of open files as far as its hard limit allows; the limit
// in force after it. Called once at start-up.
int64_t fileDescriptorsRaiseLimit(void);
// Whether one more descriptor may be kept for the run (counted then: give it back with
// fileDescriptorRelease): 1 while the kept ones stay short of the limit less the reserve.
int32_t fileDescriptorKeep(void);
void    fileDescriptorRelease(void);
int32_t fileDescriptorsKept(void);
// How many may be kept in all: the limit less the reserve, or under a low limit a few, as long
// as FILE_DESCRIPTORS_TO_START stay free above them.
int32_t fileDescriptorRoom(void);
// Descriptors that may still be opened now: the limit less those open below it.
int32_t fileDescriptorsFree(void);

// Whether an error is the process's or the system's descriptors running out.
bool fileDescriptorsRanOut(int error);
// Says once for the run, on standard error and in the log, that the open files ran out while
// `what` was opened, what came of it, and what helps.
void fileDescriptorsSayRanOut(const char *what, const char *outcome = "it is not used");
// The same line, once, for a start that ends before play: `free` descriptors left, fewer than
// the `needed` ones.
void fileDescriptorsSayTooFew(int32_t needed, int32_t free);
