// grp_fuzz.cpp: GRP and SSI group files: mount the input, open and read every member, mount
// members that are groups themselves (groups inside groups) and read theirs too.
#include "containers_common.h"
#include "fuzz_common.h"

static void readGroup(int32_t g, int32_t depth)
{
    const int32_t count = vfsGroupEntryCount(g);
    for (int32_t e = 0; e < count && e < 256; e++) {
        char name[13] = {};
        const char *stored = vfsGroupEntryName(g, e);
        if (!stored) continue;
        memcpy(name, stored, 12);
        vfsGroupFindEntry(g, name);
        vfsGroupEntryLength(g, e);
        // Mode 2: the groups and containers only, never the disk.
        int32_t h = vfsOpen(name, 2);
        if (h < 0) continue;
        vfsGetGroupName(h);
        char why[320];
        vfsDescribeDamage(h, name, why, sizeof why);
        vfsGroupFindWholeEntry(g, name, nullptr);
        fuzz::readHandle(h);
        vfsClose(h);
        if (depth < 3) {
            const int32_t inner = vfsAddGroupFile(name);
            if (inner > g && inner < VFS_MAXGROUPFILES) readGroup(inner, depth + 1);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    fuzz::writeFile("fuzz.grp", data, size);
    const int32_t g = vfsAddGroupFile("fuzz.grp");
    if (g >= 0 && g < VFS_MAXGROUPFILES) readGroup(g, 0);
    if (g >= 0) vfsRenameGroupEntry(g, 0, "RENAMED.DAT");
    fuzz::resetFilesystem();
    return 0;
}
