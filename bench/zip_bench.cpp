// zip_bench.cpp: reading a 64 MiB deflated zip member sequentially through a handle, against
// zlib inflating the same compressed bytes in one call; the ratio is the cost of streaming
// through the window in steps.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "vfs.h"
#include "zip.h"

namespace {

// Each iteration of both benchmarks counts this many bytes, and the sequential read checks that
// its total equals it.
constexpr size_t kMemberSize = 64u << 20;

// Built once through fixture(); its compressed bytes are shared with the one-call inflate, and the
// zip it writes holds them as its single member.
struct Fixture {
    std::vector<uint8_t> compressed;
    std::string          path;

    Fixture()
    {
        // Text-like data: compresses about as well as the game's scripts and maps do.
        std::vector<uint8_t> data(kMemberSize);
        static const char *const words[] = {"sector ", "wall ", "sprite ", "tile ", "palette ", "shade ",
                                            "ceiling ", "floor ", "portal ", "\n"};
        uint32_t x = 12345;
        // A linear congruential step picks one of the ten words from bits 16 and up, modulo 10;
        // words are copied until the buffer is full, and a word cut short at the end is kept as it
        // is.
        for (size_t i = 0; i < data.size();) {
            x = x * 1103515245u + 12345u;
            for (const char *w = words[(x >> 16) % 10]; *w && i < data.size(); w++) data[i++] = uint8_t(*w);
            // Flips the low bit of the last byte written, chosen by bit 8 of x, so "wall " can end
            // as "wall!" (0x20 ^ 1 is 0x21).
            data[i - 1] ^= uint8_t((x >> 8) & 1);
        }

        z_stream s{};
        // Negative window bits give raw deflate with no zlib header or trailer, as a zip member
        // stores it.
        deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // deflateBound leaves room for the whole output, so one Z_FINISH call completes; the
        // buffer is then shrunk to total_out.
        compressed.resize(deflateBound(&s, uLong(data.size())));
        s.next_in = data.data();
        s.avail_in = uInt(data.size());
        s.next_out = compressed.data();
        s.avail_out = uInt(compressed.size());
        deflate(&s, Z_FINISH);
        compressed.resize(s.total_out);
        deflateEnd(&s);
        const uint32_t crc = uint32_t(crc32(0, data.data(), uInt(data.size())));

        char tmpl[] = "/tmp/dzbench-XXXXXX";
        int  fd = mkstemp(tmpl);
        path = tmpl;
        FILE *f = fdopen(fd, "wb");
        const char name[] = "bench64.bin";
        auto le16 = [&](uint32_t v) { fputc(int(v & 0xFF), f), fputc(int((v >> 8) & 0xFF), f); };
        auto le32 = [&](uint32_t v) { le16(v & 0xFFFF), le16(v >> 16); };
        // The central record adds a version-made-by field and, after the name lengths, zero
        // comment, disk and attributes, and a local header offset of 0, since the local header
        // starts the file.
        auto header = [&](bool central) {
            le32(central ? 0x02014b50 : 0x04034b50);
            if (central) le16(20);
            // Method 8 is deflate; the CRC and both sizes must match the member for it to be read
            // back.
            le16(20), le16(0), le16(8), le16(0), le16(0x21), le32(crc);
            le32(uint32_t(compressed.size())), le32(uint32_t(data.size()));
            le16(uint32_t(strlen(name))), le16(0);
            if (central) le16(0), le16(0), le16(0), le32(0), le32(0);
            fputs(name, f);
        };
        header(false);
        fwrite(compressed.data(), 1, compressed.size(), f);
        const long cd = ftell(f);
        header(true);
        const long cdSize = ftell(f) - cd;
        // The end record lists one entry on this disk and one in all, then the size and offset of
        // the central directory.
        le32(0x06054b50), le16(0), le16(0), le16(1), le16(1), le32(uint32_t(cdSize)), le32(uint32_t(cd)), le16(0);
        fclose(f);
        zipAddContainer(path.c_str());
    }
    ~Fixture() { unlink(path.c_str()); }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_VfsSequentialRead(benchmark::State &state)
{
    fixture();
    const int32_t chunk = int32_t(state.range(0));
    std::vector<uint8_t> buf(static_cast<size_t>(chunk));
    for (auto _ : state) {
        const int32_t h = vfsOpen("bench64.bin", 0);
        if (h < 0) {
            state.SkipWithError("member not found");
            return;
        }
        int64_t total = 0;
        // At a 4096-byte chunk this is 16384 reads of the 64 MiB member; the loop stops when
        // vfsRead returns zero or less.
        for (int32_t n; (n = vfsRead(h, buf.data(), chunk)) > 0;) total += n;
        vfsClose(h);
        if (total != int64_t(kMemberSize)) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberSize));
}
BENCHMARK(BM_VfsSequentialRead)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateOneCall(benchmark::State &state)
{
    Fixture &f = fixture();
    // The output is exactly the member's size, so a single Z_FINISH call can reach Z_STREAM_END.
    std::vector<uint8_t> out(kMemberSize);
    for (auto _ : state) {
        z_stream s{};
        inflateInit2(&s, -MAX_WBITS);
        s.next_in = f.compressed.data();
        s.avail_in = uInt(f.compressed.size());
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberSize));
}
BENCHMARK(BM_ZlibInflateOneCall)->Unit(benchmark::kMillisecond);

}  // namespace
