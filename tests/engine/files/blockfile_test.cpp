// Compressed block files: LZ4 and LZW round trips over element sizes that cross the block and
// byte-mode boundaries, a hand-computed LZW block, and the refusal of damaged blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <lz4.h>
#include <random>
#include <vector>

#include "blockfile.h"
#include "files_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Records that change a little from one to the next, as saved state does, or pure noise.
Bytes records(int32_t size, int32_t count, bool noise, uint32_t seed)
{
    // The first record is the pattern i * 7. Each later byte copies the byte one record back and
    // adds 1 about one time in sixteen, so neighbouring records differ only a little. rng() is
    // drawn only for later records, or for every byte in noise mode, and a fixed seed makes the
    // bytes the same on every run.
    Bytes        b(size_t(size) * count);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < b.size(); i++) {
        if (noise) b[i] = uint8_t(rng());
        else b[i] = uint8_t(i < size_t(size) ? i * 7 : b[i - size] + (rng() % 16 == 0 ? 1 : 0));
    }
    return b;
}

// An in-memory stream for the compressor's callbacks: write appends to data, and read hands out
// bytes from at onward, so one Memory can be written fully and then read back.
struct Memory {
    Bytes  data;
    size_t at = 0;
    static int32_t write(void *user, const void *bytes, int32_t length)
    {
        auto *m = static_cast<Memory *>(user);
        m->data.insert(m->data.end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + length);
        return 0;
    }
    static int32_t read(void *user, void *out, int32_t length)
    {
        auto         *m = static_cast<Memory *>(user);
        // Clamps to what is left, so a read past the end returns a short count (0 at the very end)
        // instead of failing; the reader must notice the shortfall itself.
        const int32_t n = int32_t(std::min<size_t>(size_t(length), m->data.size() - m->at));
        memcpy(out, m->data.data() + m->at, size_t(n));
        m->at += size_t(n);
        return n;
    }
};

TEST(LzwTest, RoundTripsAcrossBlockAndByteModeBoundaries)
{
    const int32_t sizes[] = {1, 2, 3, 7, 64, 100, 4096, 8191, 16383, 16384, 16385, 20000};
    for (int32_t size : sizes) {
        for (bool noise : {false, true}) {
            // About 40000 bytes per size and never fewer than two records: size 20000 gives 2
            // records, size 7 gives 5714.
            const int32_t count = std::max(2, 40000 / size);
            const Bytes   in = records(size, count, noise, uint32_t(size));
            Memory        m;
            ASSERT_EQ(lzwWriteCompressed(in.data(), size, count, &m, Memory::write), 0) << size;
            // Only the similar, smaller records are held to a ratio; noise cannot be expected to
            // shrink.
            if (!noise && size < 4096) {
                EXPECT_LT(m.data.size(), in.size() / 2) << size;   // similar records really compress
            }
            // 0xCD marks every byte the reader never writes, so a gap shows up as a mismatch.
            Bytes out(in.size(), 0xCD);
            ASSERT_EQ(lzwReadCompressed(out.data(), size, count, &m, Memory::read), count) << size;
            EXPECT_EQ(out, in) << "size " << size << (noise ? " noise" : "");
            // The reader must consume exactly what the writer produced, because a second array can
            // follow in the same stream, as in LzwThroughFilesAndHandles.
            EXPECT_EQ(m.at, m.data.size());
        }
    }
}

// "ABABABA": the codes A (8 bits), B (one bit shorter than the 9-bit width: its top bit
// cannot be set), 256 = "AB" and 258 = "ABA", the entry the previous code has only just opened
// (9 bits each); packed from the least significant bit.
TEST(LzwTest, HandComputedBlock)
{
    // The first two bytes hold 9, the length of the rest of the block (11 - 2). The next two hold
    // the output count 7. The cases in DamagedBlocksAreRefused corrupt these fields by offset.
    const Bytes want = {0x09, 0x00, 0x07, 0x00, 0x04, 0x01, 0x41, 0x42, 0x00, 0x05, 0x02};
    Memory      m;
    ASSERT_EQ(lzwCompressBlock(reinterpret_cast<const uint8_t *>("ABABABA"), 7, &m, Memory::write), 0);
    EXPECT_EQ(m.data, want);
    // A full LZW_BLOCKSIZE buffer, since the decoder may write up to a whole block.
    uint8_t out[LZW_BLOCKSIZE];
    ASSERT_EQ(lzwUncompressBlock(out, &m, Memory::read), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 7), "ABABABA");

    // Incompressible bytes are stored: no entries, the bytes as they are.
    Memory raw;
    ASSERT_EQ(lzwCompressBlock(reinterpret_cast<const uint8_t *>("xyz"), 3, &raw, Memory::write), 0);
    // The block length is 7, covering the count field, the zero entry field and the three bytes
    // after the length field.
    EXPECT_EQ(raw.data, (Bytes{7, 0, 3, 0, 0, 0, 'x', 'y', 'z'}));
}

TEST(LzwTest, DamagedBlocksAreRefused)
{
    // The hand-computed block again, so that each case below corrupts one byte of a block known to
    // decode.
    const Bytes good = {0x09, 0x00, 0x07, 0x00, 0x04, 0x01, 0x41, 0x42, 0x00, 0x05, 0x02};
    struct Case {
        const char *name;
        size_t      at;
        uint8_t     value;
    };
    // Offsets 0-1 are the block length, 2-3 the count (0x80 in its high byte makes it negative), 4
    // the entry field and 9 lies inside the packed codes.
    const Case cases[] = {
        {"block length below 4", 0, 3},
        {"count above 16384", 3, 0x50},
        {"negative count", 3, 0x80},
        {"codes that no longer decode to the count", 9, 0x07},
        {"more output than the count", 2, 6},
        {"less output than the count", 2, 8},
        {"codes past the block's length", 4, 0x10},   // far more entries than the codes hold
        {"block length past the data", 0, 0x20},
    };
    for (const Case &c : cases) {
        Memory m;
        m.data = good;
        m.data[c.at] = c.value;
        uint8_t out[LZW_BLOCKSIZE];
        EXPECT_EQ(lzwUncompressBlock(out, &m, Memory::read), -1) << c.name;
    }
    // A stream that ends early.
    Memory        m;
    const Bytes   in = records(10, 3000, false, 5);
    ASSERT_EQ(lzwWriteCompressed(in.data(), 10, 3000, &m, Memory::write), 0);
    ASSERT_FALSE(m.data.empty());
    // Drops the last byte of the last block: the reader must report -1, not a short count.
    m.data.pop_back();
    Bytes out(in.size());
    EXPECT_EQ(lzwReadCompressed(out.data(), 10, 3000, &m, Memory::read), -1);
}

class BlockFileTest : public FilesTest {};

TEST_F(BlockFileTest, LzwThroughFilesAndHandles)
{
    const Bytes in = records(48, 2000, false, 9);
    FILE       *f = fopen("state.lzw", "wb");
    ASSERT_NE(f, nullptr);
    // Two arrays go into one file back to back, so each read must stop at the end of its own data
    // for the next read to line up.
    ASSERT_EQ(vfsWriteLzwBlock(in.data(), 48, 2000, f), 0);
    ASSERT_EQ(vfsWriteLzwBlock(in.data(), 1, 100, f), 0);   // a second array after the first
    fclose(f);
    const int32_t handle = vfsOpen("state.lzw", 0);
    ASSERT_GE(handle, 0);
    Bytes out(in.size()), small(100);
    EXPECT_EQ(vfsReadLzwBlock(out.data(), 48, 2000, handle), 2000);
    EXPECT_EQ(vfsReadLzwBlock(small.data(), 1, 100, handle), 100);
    vfsClose(handle);
    EXPECT_EQ(out, in);
    // The second array was written from the first 100 bytes of in, with element size 1.
    EXPECT_TRUE(std::equal(small.begin(), small.end(), in.begin()));
}

TEST_F(BlockFileTest, Lz4RoundTripsAndIsAPlainLz4Block)
{
    // 20000 records of 24 bytes is 480000 bytes.
    for (int32_t count : {1, 100, 20000}) {   // 20000 x 24 bytes needs more than the static buffer
        const Bytes in = records(24, count, false, uint32_t(count));
        FILE       *f = fopen("state.lz4", "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(vfsWriteLz4Block(in.data(), 24, count, f), 0);
        fclose(f);
        const std::string text = readFileText("state.lz4");
        const Bytes       file(text.begin(), text.end());
        ASSERT_GE(file.size(), 4u);
        // A little-endian 32-bit length prefix. The top byte goes through uint32_t so the shift by
        // 24 does not land in an int's sign bit.
        const int32_t length = int32_t(file[0] | file[1] << 8 | file[2] << 16 | uint32_t(file[3]) << 24);
        ASSERT_EQ(size_t(length) + 4, file.size());
        Bytes plain(in.size());
        // Plain LZ4_decompress_safe on the bytes after the prefix must restore the input, so the
        // payload is a raw LZ4 block with no other framing.
        EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char *>(file.data() + 4), reinterpret_cast<char *>(plain.data()),
                                      length, int32_t(plain.size())),
                  int32_t(in.size()));
        EXPECT_EQ(plain, in);

        const int32_t handle = vfsOpen("state.lz4", 0);
        ASSERT_GE(handle, 0);
        Bytes out(in.size());
        EXPECT_EQ(vfsReadLz4Block(out.data(), 24, count, handle), count);
        vfsClose(handle);
        EXPECT_EQ(out, in);
    }
}

TEST_F(BlockFileTest, Lz4RefusesWhatTheFileCannotHold)
{
    const Bytes in = records(16, 64, false, 3);
    FILE       *f = fopen("good.lz4", "wb");
    ASSERT_EQ(vfsWriteLz4Block(in.data(), 16, 64, f), 0);
    fclose(f);
    const std::string good = readFileText("good.lz4");
    auto withLength = [&](int32_t length) {
        std::string t = good;
        memcpy(t.data(), &length, 4);
        return t;
    };
    std::string corrupt = good;
    // Keeps the length prefix intact and fills only the payload with 0xF0, so the refusal comes
    // from decompression itself.
    for (size_t i = 4; i < corrupt.size(); i++) corrupt[i] = char(0xF0);
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"negative length", withLength(-5)},
        {"length above the bound", withLength(LZ4_compressBound(16 * 64) + 1)},
        {"length past the data", withLength(int32_t(good.size()))},
        {"header cut short", good.substr(0, 3)},
        {"data that does not decompress", corrupt},
    };
    // Each bad file still opens; it is the read that must refuse with -1.
    for (const auto &c : cases) {
        dir_.write("bad.lz4", c.bytes);
        const int32_t handle = vfsOpen("bad.lz4", 0);
        ASSERT_GE(handle, 0);
        Bytes out(16 * 64);
        EXPECT_EQ(vfsReadLz4Block(out.data(), 16, 64, handle), -1) << c.name;
        vfsClose(handle);
    }
    // Fewer elements than asked for: the count of whole elements produced.
    const int32_t handle = vfsOpen("good.lz4", 0);
    // Asking for 100 elements when 64 were stored returns 64, the count of whole elements
    // produced.
    Bytes         out(16 * 100);
    EXPECT_EQ(vfsReadLz4Block(out.data(), 16, 100, handle), 64);
    vfsClose(handle);
}

}  // namespace
