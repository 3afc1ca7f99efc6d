// blockfile_fuzz.cpp: compressed block files. The selector's low bit picks the LZ4 or the
// LZW reader, the rest an element size; the input is read back as a file through a
// filesystem handle into an exact-size buffer. Every readable LZW input also round-trips.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "blockfile.h"
#include "fuzz_common.h"
#include "vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t selector = fuzz::takeSelector(data, size);
    static const int32_t sizes[] = {1, 2, 3, 8, 24, 100, 16385, 20000};
    const int32_t        element = sizes[(selector >> 1) & 7];
    const int32_t        count = 1 + (selector >> 4) * (element > 100 ? 1 : 37);
    fuzz::writeFile("blocks.bin", data, size);
    const int32_t handle = vfsOpen("blocks.bin", 0);
    if (handle < 0) abort();
    std::vector<uint8_t> out(size_t(element) * count);
    const int32_t        got = selector & 1 ? vfsReadLzwBlock(out.data(), element, count, handle)
                                            : vfsReadLz4Block(out.data(), element, count, handle);
    vfsClose(handle);
    if (got > count) abort();
    if ((selector & 1) && got == count) {
        FILE *f = fopen("again.bin", "wb");
        if (!f || vfsWriteLzwBlock(out.data(), element, count, f) != 0) abort();
        fclose(f);
        const int32_t again = vfsOpen("again.bin", 0);
        std::vector<uint8_t> back(out.size());
        if (vfsReadLzwBlock(back.data(), element, count, again) != count || back != out) abort();
        vfsClose(again);
    }
    return 0;
}
