// blockfile.cpp: the LZ4 block framing, and the LZW stream's adapters to stdio streams and
// game-filesystem handles.
#include <cstdlib>
#include <cstring>
#include <lz4.h>

#include "blockfile.h"
#include "log.h"
#include "vfs.h"

namespace {

// Calls share this buffer for any compressed block of up to 131072 bytes, so they must not
// overlap. A larger block gets a heap buffer, which is freed before the call returns.
constexpr int32_t kStaticBuffer = 131072;
uint8_t           staticBuffer[kStaticBuffer];

// Here userData is the filesystem handle itself, cast to a pointer by vfsReadLzwBlock, not the
// address of one.
int32_t vfsReadCallback(void *userData, void *out, int32_t length)
{
    return vfsRead(int32_t(reinterpret_cast<intptr_t>(userData)), out, length);
}

}  // namespace

int32_t lz4compressionlevel = 5;

int32_t vfsWriteLz4Block(const void *elements, int32_t size, int32_t count, FILE *stream)
{
    // The product is taken in 64 bits so it cannot wrap before the limit check: 65536 x 65536 is
    // 2^32 and is rejected rather than read as 0.
    const int64_t bytes = int64_t(size) * count;
    if (size < 0 || count < 0 || bytes > LZ4_MAX_INPUT_SIZE) return -1;
    // The output is sized to LZ4's worst case, so compression never runs short of room.
    const int32_t bound = LZ4_compressBound(int32_t(bytes));
    uint8_t      *out = staticBuffer;
    if (bound > kStaticBuffer) {
        // aligned_alloc wants a size that is a multiple of the alignment, so a bound of 140000 is
        // rounded up to 143360.
        out = static_cast<uint8_t *>(aligned_alloc(4096, (size_t(bound) + 4095) & ~size_t(4095)));
        if (!out) utilOutOfMemory();
    }
    const int32_t length = LZ4_compress_fast(static_cast<const char *>(elements), reinterpret_cast<char *>(out),
                                             int32_t(bytes), bound, lz4compressionlevel);
    // The length goes out low byte first whatever the host's byte order. A length of 0
    // (compression failed) writes nothing and returns -1.
    const uint8_t head[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    const bool    ok = length > 0 && fwrite(head, 4, 1, stream) == 1 && fwrite(out, size_t(length), 1, stream) == 1;
    if (out != staticBuffer) free(out);
    return ok ? 0 : -1;
}

int32_t vfsReadLz4Block(void *out, int32_t size, int32_t count, int32_t handle)
{
    const int64_t bytes = int64_t(size) * count;
    // A size of 0 is refused here because the result below divides by it.
    if (size <= 0 || count < 0 || bytes > LZ4_MAX_INPUT_SIZE) return -1;
    uint8_t head[4];
    if (vfsRead(handle, head, 4) != 4) return -1;
    const int32_t length = int32_t(uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                                   uint32_t(head[3]) << 24);
    // The file's length is trusted no further than the largest block these elements can make.
    if (length <= 0 || length > LZ4_compressBound(int32_t(bytes))) return -1;
    uint8_t *in = staticBuffer;
    if (length > kStaticBuffer) {
        in = static_cast<uint8_t *>(malloc(size_t(length)));
        if (!in) utilOutOfMemory();
    }
    int32_t result = -1;
    if (vfsRead(handle, in, length) == length) {
        const int32_t produced = LZ4_decompress_safe(reinterpret_cast<const char *>(in), static_cast<char *>(out),
                                                     length, int32_t(bytes));
        // Only whole elements are counted: 10 bytes of 4-byte elements give 2.
        if (produced >= 0) result = produced / size;
    }
    if (in != staticBuffer) free(in);
    return result;
}

int32_t lzwFileWrite(void *userData, const void *data, int32_t length)
{
    // The run is written as one fwrite item, so a partial write counts as a failure.
    return fwrite(data, size_t(length), 1, static_cast<FILE *>(userData)) == 1 ? 0 : -1;
}

int32_t vfsWriteLzwBlock(const void *elements, int32_t size, int32_t count, FILE *stream)
{
    return lzwWriteCompressed(elements, size, count, stream, lzwFileWrite);
}

int32_t vfsReadLzwBlock(void *out, int32_t size, int32_t count, int32_t handle)
{
    return lzwReadCompressed(out, size, count, reinterpret_cast<void *>(intptr_t(handle)), vfsReadCallback);
}
