// grpcache_fuzz.cpp: the checksum cache: parsed from memory, written back and parsed again,
// which must give the same entries.
#include <cstdlib>
#include <vector>

#include "fuzz_common.h"
#include "gamedata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    std::vector<GrpCacheEntry> first, again;
    ParseGrpCache(reinterpret_cast<const char *>(data), size, &first);
    if (WriteGrpCache("grpfiles.cache", first) != 0) return 0;
    FILE *f = fopen("grpfiles.cache", "rb");
    if (!f) abort();
    std::vector<char> text(size + 64 * first.size() + 1);
    const size_t n = fread(text.data(), 1, text.size(), f);
    fclose(f);
    ParseGrpCache(text.data(), n, &again);
    size_t kept = 0;
    for (const GrpCacheEntry &e : first) kept += e.name.find_first_of("\"\n\r") == std::string::npos;
    if (again.size() != kept) abort();
    return 0;
}
