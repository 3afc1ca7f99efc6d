// memsource.cpp: reads and seeks over a file held in memory.
#include "memsource.h"

#include <cstdio>
#include <cstring>

size_t memSourceRead(MemSource *src, void *dest, size_t size, size_t count)
{
    if (size == 0) return 0;
    uint8_t *out = static_cast<uint8_t *>(dest);
    size_t items = 0;
    while (items < count && src->pos < src->length) {
        const size_t left = src->length - src->pos;
        const size_t n = size < left ? size : left;
        memcpy(out, src->data + src->pos, n);
        out += n;
        src->pos += uint32_t(n);
        items++;
    }
    return items;
}

int memSourceSeek(MemSource *src, int64_t offset, int whence)
{
    int64_t at = offset;
    if (whence == SEEK_CUR) at = int64_t(src->pos) + offset;
    else if (whence == SEEK_END) at = int64_t(src->length) + (offset < 0 ? offset : 0);
    // A position outside the data would let a later read run before or past it.
    if (at < 0) at = 0;
    if (at > int64_t(src->length)) at = src->length;
    src->pos = uint32_t(at);
    return 0;
}
