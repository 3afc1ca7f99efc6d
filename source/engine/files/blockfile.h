// blockfile.h: arrays of fixed-size elements written to files in compressed blocks and read
// back: one length-prefixed LZ4 block, or a stream of LZW blocks with a delta step between
// consecutive elements. Meant for saved state.
#pragma once
#include <cstdint>
#include <cstdio>

enum { LZW_BLOCKSIZE = 16384 };

// 1..32, the LZ4 acceleration of saved state; the engine cvar of that name sets it.
extern int32_t lz4compressionlevel;

// Writes size x count bytes as one LZ4 block (the acceleration is the lz4compressionlevel
// cvar) preceded by its 32-bit length; 0, or -1 when the stream refused a write.
int32_t vfsWriteLz4Block(const void *elements, int32_t size, int32_t count, FILE *stream);
// Reads one such block; the number of whole elements produced, or -1 for a short read, a
// length the block cannot have, or data that does not decompress.
int32_t vfsReadLz4Block(void *out, int32_t size, int32_t count, int32_t handle);

// Callbacks of the LZW stream: write `length` bytes (a non-zero result is a failure), and
// read up to `length` bytes (the bytes read).
typedef int32_t (*LzwWriteFunc)(void *userData, const void *data, int32_t length);
typedef int32_t (*LzwReadFunc)(void *userData, void *out, int32_t length);

// The LZW stream with the delta step. Writing: 0, or -1 when a write failed. Reading: count,
// or -1 when a read comes up short or a block is damaged.
int32_t lzwWriteCompressed(const void *elements, int32_t size, int32_t count, void *userData, LzwWriteFunc write);
int32_t lzwReadCompressed(void *out, int32_t size, int32_t count, void *userData, LzwReadFunc read);

// One block each way: length bytes (1..16384) compressed and written with their 16-bit block
// length; or one block read into out (at least 16384 bytes), giving its length or -1.
int32_t lzwCompressBlock(const uint8_t *data, int32_t length, void *userData, LzwWriteFunc write);
int32_t lzwUncompressBlock(uint8_t *out, void *userData, LzwReadFunc read);

// The LZW stream over a stdio stream and over a game-filesystem handle.
int32_t vfsWriteLzwBlock(const void *elements, int32_t size, int32_t count, FILE *stream);
int32_t vfsReadLzwBlock(void *out, int32_t size, int32_t count, int32_t handle);
int32_t lzwFileWrite(void *userData, const void *data, int32_t length);
