// palette_fuzz.cpp: "palette.dat" and lookup files. The first byte picks which the rest is:
// even, a "palette.dat" loaded and post-processed; odd, a lookup file read over a small
// valid "palette.dat". The palette tables go back to their start-up state after each input.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "palette.h"
#include "palette_closest.h"
#include "palette_state.h"
#include "render_state.h"
#include "vfs.h"

// A valid new-layout "palette.dat": the palette, the shade count, the shade rows and one
// blend table.
static std::vector<uint8_t> basePaletteDat()
{
    std::vector<uint8_t> b;
    for (int32_t i = 0; i < 768; i++) b.push_back(uint8_t((i * 7 + i / 3) & 63));
    const int16_t shades = 8;
    b.push_back(uint8_t(shades & 0xFF));
    b.push_back(uint8_t(shades >> 8));
    for (int32_t s = 0; s < shades; s++)
        for (int32_t c = 0; c < 256; c++) b.push_back(uint8_t(s == 0 ? c : (c * (shades - s)) / shades));
    for (int32_t a = 0; a < 256; a++)
        for (int32_t c = 0; c < 256; c++) b.push_back(uint8_t((a + c) / 2));
    return b;
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    const uint8_t mode = fuzz::takeSelector(data, size);
    if (mode & 1) {
        static const std::vector<uint8_t> base = basePaletteDat();
        fuzz::writeFile("palette.dat", base.data(), base.size());
        fuzz::writeFile("lookup.dat", data, size);
        paletteLoadFromDisk();
        int32_t h = vfsOpen("lookup.dat", 0);
        if (h >= 0) {
            paletteLoadLookupFile(h);
            vfsClose(h);
        }
        paletteFreeDuplicateLookups();
        palettePostLoad();
    } else {
        fuzz::writeFile("palette.dat", data, size);
        paletteLoadFromDisk();
        palettePostLoad();
        paletteSelectBlendTable(0, 0);
        paletteMakeFogLookups();
    }
    for (int32_t pal = 0; pal < MAXPALOOKUPS; pal++) paletteGetLookupShades(pal);
    paletteResetState();
    return 0;
}
