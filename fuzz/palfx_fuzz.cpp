// palfx_fuzz.cpp: the game's palette files and lookup files. The first byte picks which the
// rest is: even, palette file 1 ("3454.pal"); odd, every one of the twelve lookup files.
#include <vector>

#include "fuzz_common.h"
#include "palette_state.h"
#include "palfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t mode = fuzz::takeSelector(data, size);
    if (mode & 1) {
        for (const char *name : kRemapFileNames) fuzz::writeFile(name, data, size);
        LoadRemapTables();
    } else {
        fuzz::writeFile(kPaletteFileNames[0], data, size);
        LoadPaletteFile(1);
    }
    paletteResetState();
    return 0;
}
