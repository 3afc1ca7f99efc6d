// screenshot.h: saving the 8-bit frame with the palette on screen to the next free numbered
// file in the current folder, as an indexed PNG or an uncompressed colour-mapped TGA.
#pragma once
#include <cstdint>
#include <cstdio>

// The first number tried for the next file, shared by both formats, kept for the whole run.
extern uint16_t screenshotCounter;

// The pattern ends in a dot and an extension; the four characters before the dot receive the
// number ("capt0000.png", "reference0000.png"). 0, or -1 when no file could be created or
// written (a partly written file is removed).
int32_t screenshotSavePng(const char *pattern);
int32_t screenshotSaveTga(const char *pattern);

// Replaces what follows the name's last dot by the extension (the name must have room for
// it) and opens the next free number, see screenshotOpenNumbered. Null when the name has no
// dot with four characters before it.
FILE *screenshotOpenFile(uint16_t *counter, char *name, const char *extension);
// From *counter on, while at most 9999, writes the number as four digits into field and
// creates the file only when no file of that name exists; an existing name moves the counter
// on. Null when the numbers run out or a file cannot be created.
FILE *screenshotOpenNumbered(uint16_t *counter, char *name, char *field);
// Closes the stream; on success prints "Saved screenshot to PATH" (the name from the root),
// moves screenshotCounter on and returns 0. A failed write (failed set, or one the stream
// reports, or the close) removes the file, logs an error and returns -1. Frees the name
// either way.
int32_t screenshotFinish(char *name, FILE *stream, int32_t failed);
