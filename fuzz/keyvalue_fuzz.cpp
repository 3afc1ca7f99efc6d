// keyvalue_fuzz.cpp: the store readers. The first byte picks the library-list reader, the
// desktop-entry reader or the raw reader operations over the rest held in memory.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "storefolders.h"

static void count(const char *folder, void *user)
{
    *static_cast<size_t *>(user) += strlen(folder);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t mode = fuzz::takeSelector(data, size);
    size_t        total = 0;
    switch (mode % 3) {
    case 0:
        fuzz::writeFile("libraryfolders.vdf", data, size);
        ReadLauncherLibraryFolders("libraryfolders.vdf", count, &total);
        break;
    case 1:
        fuzz::writeFile("entry.desktop", data, size);
        ReadDesktopEntryPath("entry.desktop", count, &total);
        break;
    default: {
        // Exactly the bytes, with no terminator inside them: reads must stop at the end.
        std::vector<char> text(data, data + size);
        text.push_back(0);
        KvReader r = {text.data(), text.data() + size};
        for (int32_t i = 0; i < 4096 && r.pos < r.end; i++) {
            char *key = kv_FindKey(&r, (i & 1) ? "LibraryFolders" : nullptr);
            if (key) total += strlen(key);
            if (kv_SkipValue(&r) < 0 && !key) break;
            char *s = kv_ReadString(&r);
            if (s) total += strlen(s);
            if (r.pos < r.end && *r.pos == '}') r.pos++;
        }
    }
    }
    return int(total & 0);
}
