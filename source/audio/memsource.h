// memsource.h: a file held in the caller's memory, read through the stdio-like callbacks that
// the FLAC and Vorbis libraries take.
#pragma once
#include <cstddef>
#include <cstdint>

struct MemSource {
    const uint8_t *data;
    uint32_t       length;
    uint32_t       pos;   // 0..length
};

// Copies up to count items of size bytes; returns the number of items (a partial last item
// counts, as the libraries expect).
size_t  memSourceRead(MemSource *src, void *dest, size_t size, size_t count);
// whence as for fseek; the position is clamped to [0, length]. Returns 0.
int     memSourceSeek(MemSource *src, int64_t offset, int whence);
