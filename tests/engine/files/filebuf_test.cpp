#include <gtest/gtest.h>

#include <sys/resource.h>

#include "filebuf.h"
#include "files_fixture.h"

// Whole-file reads: the bytes of any handle, bounded by what really arrives.
using FileBuf = FilesTest;

static Bytes bytesIn(const FileBuffer &b) { return b.data ? Bytes(b.data, b.data + b.length) : Bytes{}; }

// Peak resident memory of this process so far, in bytes.
static int64_t peakMemory()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return int64_t(u.ru_maxrss) * 1024;
}

TEST_F(FileBuf, EveryKindOfHandleReadsWholeWithItsPadding)
{
    const Bytes disk = noiseBytes(200000, 1), member = noiseBytes(70000, 2), text = textBytes(150000, 3);
    put("disk.bin", disk);
    put("pack.grp", grpFile({{"MEMBER.BIN", member}}));
    put("pack.zip", ZipWriter().deflated("text.txt", text).stored("empty.txt", {}).finish());
    ASSERT_EQ(vfsAddGroupFile("pack.grp"), 0);
    ASSERT_EQ(vfsAddGroupFile("pack.zip"), 8);

    struct Case { const char *name; const Bytes *want; int32_t padding; };
    const Bytes none;
    const Case cases[] = {{"disk.bin", &disk, 0}, {"member.bin", &member, 3}, {"text.txt", &text, 1},
                          {"empty.txt", &none, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileBuffer b;
        ASSERT_EQ(fileLoadWhole(c.name, 0, &b, c.padding), FILEBUF_OK);
        EXPECT_EQ(bytesIn(b), *c.want);
        ASSERT_NE(b.data, nullptr);
        for (int32_t i = 0; i < c.padding; i++) EXPECT_EQ(b.data[b.length + i], 0);
        fileBufferFree(&b);
        EXPECT_EQ(b.data, nullptr);
        EXPECT_EQ(b.length, 0);
    }
    FileBuffer b;
    EXPECT_EQ(fileLoadWhole("missing.bin", 0, &b), FILEBUF_NOTFOUND);
    EXPECT_EQ(b.data, nullptr);
}

TEST_F(FileBuf, ReadsFromTheCurrentPositionAndHonoursTheLimit)
{
    const Bytes disk = noiseBytes(1000, 4);
    put("disk.bin", disk);
    const int32_t h = vfsOpen("disk.bin", 0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(vfsSeek(h, 600, SEEK_SET), 600);
    FileBuffer b;
    ASSERT_EQ(fileReadWhole(h, &b), FILEBUF_OK);
    EXPECT_EQ(bytesIn(b), Bytes(disk.begin() + 600, disk.end()));
    fileBufferFree(&b);
    vfsClose(h);

    EXPECT_EQ(fileLoadWhole("disk.bin", 0, &b, 0, 999), FILEBUF_TOOBIG);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(fileLoadWhole("disk.bin", 0, &b, 0, 1000), FILEBUF_OK);
    fileBufferFree(&b);
}

// A size the file itself claims (a tile's pixels, a voxel level) is read the same way.
TEST_F(FileBuf, PartsReadTheirCountOrWhatArrives)
{
    const Bytes disk = noiseBytes(5000, 8);
    put("disk.bin", disk);
    const int32_t h = vfsOpen("disk.bin", 0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(vfsSeek(h, 1000, SEEK_SET), 1000);
    struct Case { int32_t count, want, status; size_t from; };
    const Case cases[] = {
        {300, 300, FILEBUF_OK, 1000},        // exactly the count, from the position
        {0, 0, FILEBUF_OK, 1300},
        {0x7FFFFFFF, 3700, FILEBUF_SHORT, 1300},   // a claim past the end: what arrives
        {-1, 0, FILEBUF_SHORT, 5000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        FileBuffer b;
        EXPECT_EQ(fileReadPart(h, c.count, &b, 2), c.status);
        ASSERT_EQ(b.length, c.want);
        EXPECT_EQ(bytesIn(b), Bytes(disk.begin() + long(c.from), disk.begin() + long(c.from) + c.want));
        if (b.data) {
            EXPECT_EQ(b.data[b.length] | b.data[b.length + 1], 0);
        }
        fileBufferFree(&b);
    }
    vfsClose(h);
}

// A member that claims more than its container holds reads short, and the bytes that did
// arrive are kept for a caller that can use them.
TEST_F(FileBuf, AShortMemberKeepsWhatArrived)
{
    const Bytes whole = noiseBytes(300000, 5);
    put("cut.grp", truncated(grpFile({{"A.TXT", bytesOf("intact")}, {"CUT.BIN", whole}}), 32 + 6 + 123456 + 16));
    ASSERT_EQ(vfsAddGroupFile("cut.grp"), 0);
    FileBuffer b;
    EXPECT_EQ(fileLoadWhole("cut.bin", 0, &b), FILEBUF_SHORT);
    EXPECT_EQ(bytesIn(b), Bytes(whole.begin(), whole.begin() + 123456));
    fileBufferFree(&b);
    EXPECT_EQ(fileLoadWhole("a.txt", 0, &b), FILEBUF_OK);
    EXPECT_EQ(bytesIn(b), bytesOf("intact"));
    fileBufferFree(&b);
}

// A few hundred bytes of ZIP that claim members of nearly 2 GiB: the reader allocates for
// what arrives, never for the claim, and the process's peak memory shows it.
TEST_F(FileBuf, TwoGibibyteClaimsCostOnlyTheRealData)
{
    const Bytes real = textBytes(300000, 6);
    const uint32_t claim = 0x7FFFFF00u;
    ZipWriter w;
    w.raw("stored.bin", 0, noiseBytes(200, 7), 200).raw("deflated.txt", 8, rawDeflate(real, 9), claim);
    Bytes zip = w.finish();
    // The stored member claims the same size in both its size fields, as an intact one would.
    const auto lay = w.layout();
    for (size_t at : {lay[0].localAt + 18, lay[0].localAt + 22, lay[0].centralAt + 20, lay[0].centralAt + 24})
        for (int i = 0; i < 4; i++) zip[at + size_t(i)] = uint8_t(claim >> (8 * i));
    ASSERT_LT(zip.size(), 40000u);
    put("claims.zip", zip);
    ASSERT_EQ(vfsAddGroupFile("claims.zip"), 8);

    const int64_t before = peakMemory();
    // The stored member's claim runs on over the rest of the container to its end.
    struct Case { const char *name; size_t arrives; };
    for (const Case &c : {Case{"stored.bin", zip.size() - lay[0].dataAt}, Case{"deflated.txt", real.size()}}) {
        SCOPED_TRACE(c.name);
        const int32_t h = vfsOpen(c.name, 0);
        ASSERT_GE(h, 0);
        EXPECT_EQ(uint32_t(vfsLength(h)), claim);
        FileBuffer b;
        EXPECT_EQ(fileReadWhole(h, &b, 1), FILEBUF_SHORT);
        EXPECT_EQ(size_t(b.length), c.arrives);
        if (c.arrives == real.size()) {
            EXPECT_EQ(bytesIn(b), real);
        }
        fileBufferFree(&b);
        vfsClose(h);
    }
    EXPECT_LT(peakMemory() - before, int64_t(32) << 20);
}
