// filebuf.cpp: whole-file reads bounded by the data that really arrives.
#include "filebuf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vfs.h"

namespace {

// The first piece read before trusting more of the claimed length; each later piece doubles
// what is held, so memory stays within about twice the data really read.
constexpr int32_t kFirstPiece = 64 * 1024;

bool grow(FileBuffer *out, int64_t capacity, int32_t padding, int64_t *held)
{
    void *bigger = realloc(out->data, size_t(capacity + padding + 1));   // +1: never a zero-size request
    if (!bigger) return false;
    out->data = static_cast<uint8_t *>(bigger);
    *held = capacity;
    return true;
}

}  // namespace

// Reads up to `claimed` bytes, trusting the claim only as far as the data bears it out.
static int32_t readGrowing(int32_t handle, int64_t claimed, FileBuffer *out, int32_t padding)
{
    int64_t held = 0;
    if (!grow(out, claimed < kFirstPiece ? claimed : kFirstPiece, padding, &held)) return FILEBUF_NOMEM;
    int32_t status = FILEBUF_OK;
    while (out->length < claimed) {
        if (out->length == held) {
            int64_t want = held * 2 < claimed ? held * 2 : claimed;
            if (!grow(out, want, padding, &held)) {
                status = FILEBUF_NOMEM;
                break;
            }
        }
        const int32_t got = vfsRead(handle, out->data + out->length, int32_t(held - out->length));
        if (got <= 0) {
            status = FILEBUF_SHORT;
            break;
        }
        out->length += got;
    }
    memset(out->data + out->length, 0, size_t(padding));
    return status;
}

int32_t fileReadWhole(int32_t handle, FileBuffer *out, int32_t padding, int32_t maxLength)
{
    out->data = nullptr;
    out->length = 0;
    if (padding < 0) padding = 0;
    const int32_t length = vfsLength(handle);
    const int32_t start = vfsTell(handle);
    if (length < 0 || start < 0) return FILEBUF_SHORT;
    const int64_t claimed = int64_t(length) - (start < length ? start : length);
    if (maxLength > 0 && claimed > maxLength) return FILEBUF_TOOBIG;
    return readGrowing(handle, claimed, out, padding);
}

int32_t fileReadPart(int32_t handle, int32_t count, FileBuffer *out, int32_t padding)
{
    out->data = nullptr;
    out->length = 0;
    if (padding < 0) padding = 0;
    if (count < 0) return FILEBUF_SHORT;
    return readGrowing(handle, count, out, padding);
}

int32_t fileLoadWhole(const char *name, int32_t searchMode, FileBuffer *out, int32_t padding, int32_t maxLength)
{
    out->data = nullptr;
    out->length = 0;
    const int32_t handle = vfsOpen(name, searchMode);
    if (handle < 0) return FILEBUF_NOTFOUND;
    const int32_t status = fileReadWhole(handle, out, padding, maxLength);
    vfsClose(handle);
    return status;
}

void fileBufferFree(FileBuffer *buffer)
{
    free(buffer->data);
    buffer->data = nullptr;
    buffer->length = 0;
}
