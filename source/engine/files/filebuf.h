// filebuf.h: reading a whole file into memory through the game filesystem. The buffer grows as
// data really arrives, so a container that claims more than it holds never makes a reader
// allocate the claim; allocation failures come back as codes, never as exceptions.
#pragma once
#include <cstdint>

enum {
    FILEBUF_OK = 0,
    FILEBUF_NOTFOUND = -1,   // the name could not be opened
    FILEBUF_SHORT = -2,      // fewer bytes arrived than the file's length claims (or a read failed)
    FILEBUF_NOMEM = -3,      // no memory for what really arrived
    FILEBUF_TOOBIG = -4,     // longer than the caller's limit
};

// The bytes of a file, followed by `padding` zero bytes (text readers ask for terminators).
// `data` is malloc'd: release it with fileBufferFree.
struct FileBuffer {
    uint8_t *data;
    int32_t  length;
};

// Reads from the handle's current position to the end the file claims, at most maxLength bytes
// (0: no limit beyond the 32-bit interface). On FILEBUF_SHORT the bytes that did arrive are kept
// in `out` (a damaged container's member reads short), so a caller may still use them.
int32_t fileReadWhole(int32_t handle, FileBuffer *out, int32_t padding = 0, int32_t maxLength = 0);

// Reads `count` bytes (a size the file itself claims) from the handle's current position the
// same way: memory grows with what arrives, FILEBUF_SHORT keeps what did.
int32_t fileReadPart(int32_t handle, int32_t count, FileBuffer *out, int32_t padding = 0);

// Opens the name through vfsOpen with the search mode, reads it whole and closes it.
int32_t fileLoadWhole(const char *name, int32_t searchMode, FileBuffer *out, int32_t padding = 0,
                      int32_t maxLength = 0);

void fileBufferFree(FileBuffer *buffer);
