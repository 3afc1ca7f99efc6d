// openread.h: opening a file by name for reading without ever waiting on it. A pipe with no
// writer (or a device) would block the open, or its reads, for ever, so these open without
// waiting and keep only a regular file or a folder (callers tell the two apart, as they would
// after a plain open); anything else is refused with errno EINVAL. Reads then block as usual.
#pragma once
#include <cstdio>
#include <string>

int   openForReading(const char *path);    // a descriptor, or -1 with errno set
FILE *fopenForReading(const char *path);   // a binary stream, or null with errno set
// The whole of a file into *text: 0, or the system's error number (EISDIR for a folder).
int   readWholeFile(const char *path, std::string *text);
// The rest of an open file appended to *text, and the descriptor closed: 0, or the error number.
int   readWholeDescriptor(int fd, std::string *text);
