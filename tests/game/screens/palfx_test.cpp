// palfx_test.cpp: the twelve lookup files become the shade tables of palette numbers 0..11,
// a short file stops the loading with the earlier tables kept, and the background colour is
// the first darkest entry of the base palette.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "capture.h"
#include "gamefiles.h"
#include "palette.h"
#include "palfx.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

struct LookupScratch {
    TempDir  dir;
    fs::path saved = fs::current_path();
    LookupScratch() { fs::current_path(dir.path()); }
    ~LookupScratch() { fs::current_path(saved); }
};

// File i of the twelve: numbers 7..11 read the files of 0..4 again.
const int32_t kFileOf[12] = {0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4};

bool tableIs(int32_t pal, const Bytes &want)
{
    return palookup[pal] && paletteGetLookupShades(pal) >= 64 && memcmp(palookup[pal], want.data(), want.size()) == 0;
}

TEST(PaletteEffects, LookupFilesBecomeShadeTables)
{
    LookupScratch s;
    for (const ContainerMember &f : startupGameFiles()) s.dir.write(f.name, f.data);
    bPaletteGreen = 1;
    EXPECT_EQ(LoadRemapTables(), 1);
    EXPECT_EQ(numShades, 64);
    EXPECT_EQ(bPaletteGreen, 0);
    for (int32_t i = 0; i < 12; i++) EXPECT_TRUE(tableIs(i, remapFileBytes(kFileOf[i]))) << i;

    // "torch.rmp" cut short: tables 0 and 1 are new, 2 and later keep what they held.
    for (const ContainerMember &f : startupGameFiles()) s.dir.write(f.name, remapFileBytes(6));
    s.dir.write("torch.rmp", Bytes(100, 1));
    std::string log = captureLogText([] { EXPECT_EQ(LoadRemapTables(), 0); });
    EXPECT_EQ(log, "Error reading palette lookup 'torch.rmp'\n");
    EXPECT_TRUE(tableIs(0, remapFileBytes(6)));
    EXPECT_TRUE(tableIs(1, remapFileBytes(6)));
    EXPECT_TRUE(tableIs(2, remapFileBytes(2)));
    EXPECT_TRUE(tableIs(11, remapFileBytes(4)));
}

TEST(PaletteEffects, BackgroundIsTheFirstDarkestColour)
{
    uint8_t *pal = basePalettes[0];
    ASSERT_NE(pal, nullptr);
    std::vector<uint8_t> saved(pal, pal + 768);
    memset(pal, 200, 768);
    const struct {
        int32_t a, b, want;   // two entries set to (1, 1, 1), or -1 for none
    } kRows[] = {{5, 9, 5}, {9, 5, 5}, {-1, -1, 0}, {255, -1, 255}};
    for (const auto &r : kRows) {
        memset(pal, 200, 768);
        for (int32_t e : {r.a, r.b})
            if (e >= 0) memset(pal + e * 3, 1, 3);
        nBackgroundColor = -1;
        FindDarkestColor(0);
        EXPECT_EQ(nBackgroundColor, r.want) << r.a << "," << r.b;
    }
    memcpy(pal, saved.data(), 768);
}

}  // namespace
