// The shade, blend and base palette tables: allocation and sharing, tinted and fogged shade
// tables, lookup files, the blend-table selection and the colours derived after loading.
#include <gtest/gtest.h>

#include <random>

#include "divide.h"
#include "palette.h"
#include "palette_files.h"
#include "palette_test_util.h"
#include "render_state.h"
#include "softsurface.h"
#include "video.h"

namespace {

constexpr int kShades = 8;

// Colour i is (i, 7i, 13i) mod 256, except 0 black, 250 white and 251 red.
std::vector<uint8_t> testPalette()
{
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; i++) {
        p[size_t(i * 3)] = uint8_t(i);
        p[size_t(i * 3 + 1)] = uint8_t(i * 7);
        p[size_t(i * 3 + 2)] = uint8_t(i * 13);
    }
    const uint8_t white[3] = {255, 255, 255}, red[3] = {255, 0, 0};
    memcpy(&p[250 * 3], white, 3);
    memcpy(&p[251 * 3], red, 3);
    return p;
}

// Rows 0..4 show every colour as itself, rows 5..7 black; columns 240..255 keep their colour
// in every row (fullbright), column 5 is black in every row.
std::vector<uint8_t> testShades()
{
    std::vector<uint8_t> t(kShades * 256);
    for (int s = 0; s < kShades; s++)
        for (int c = 0; c < 256; c++) {
            uint8_t v = s <= 4 ? uint8_t(c) : 0;
            if (c >= 240) v = uint8_t(c);
            if (c == 5) v = 0;
            t[size_t(s * 256 + c)] = v;
        }
    return t;
}

class PaletteTables : public ::testing::Test {
protected:
    std::vector<uint8_t> pal = testPalette();
    std::vector<uint8_t> shades = testShades();
    std::vector<uint8_t> blend = makeBlendTable(9);

    void SetUp() override
    {
        resetPaletteState();
        paletteSetBasePal(0, pal.data());
        paletteFillClosestColorGrid(basePalettes[0]);
        numShades = kShades;
        paletteSetLookup(0, shades.data());
        paletteSetBlendTable(0, blend.data());
        paletteLoadedFlags = 7;
    }
    void TearDown() override { resetPaletteState(); }

    const uint8_t *row(int p, int s) const { return &palookup[p][s * 256]; }
};

TEST_F(PaletteTables, AllocationSharingAndGrowth)
{
    // A new table has numShades rows and one spare, all zero.
    maybe_alloc_palookup(4);
    ASSERT_NE(palookup[4], nullptr);
    EXPECT_EQ(paletteGetLookupShades(4), kShades);
    for (int i = 0; i < (kShades + 1) * 256; i++) ASSERT_EQ(palookup[4][i], 0);

    // An existing table of its own is kept as it is.
    palookup[4][10] = 99;
    uint8_t *own = palookup[4];
    maybe_alloc_palookup(4);
    EXPECT_EQ(palookup[4], own);
    EXPECT_EQ(palookup[4][10], 99);

    // An entry sharing the default table gets a table of its own.
    paletteMakeLookup(6, nullptr, 0, 0, 0, 0);
    ASSERT_EQ(palookup[6], palookup[0]);
    maybe_alloc_palookup(6);
    EXPECT_NE(palookup[6], palookup[0]);
    EXPECT_EQ(palookup[6][0], 0);

    // More shades than the table was made for: it grows and keeps its rows, and the
    // entries sharing the default table follow it.
    paletteMakeLookup(7, nullptr, 0, 0, 0, 0);
    numShades = 64;
    maybe_alloc_palookup(0);
    EXPECT_EQ(paletteGetLookupShades(0), 64);
    EXPECT_EQ(0, memcmp(palookup[0], shades.data(), shades.size()));
    EXPECT_EQ(palookup[7], palookup[0]);
}

TEST_F(PaletteTables, SetAndFreeLookups)
{
    uint8_t *table0 = palookup[0];
    EXPECT_EQ(paletteSetLookup(3, nullptr), 0);
    EXPECT_EQ(palookup[3], nullptr);

    std::vector<uint8_t> other = makeShadeRows(kShades, 3);
    paletteSetLookup(3, other.data());
    EXPECT_EQ(0, memcmp(palookup[3], other.data(), other.size()));

    paletteMakeLookup(8, nullptr, 0, 0, 0, 0);
    paletteMakeLookup(9, nullptr, 0, 0, 0, 0);
    paletteFreeLookup(8);   // only the entry, never the shared table
    EXPECT_EQ(palookup[8], nullptr);
    EXPECT_EQ(palookup[0], table0);

    paletteFreeLookup(0);   // no entry may keep pointing at the freed table
    EXPECT_EQ(palookup[0], nullptr);
    EXPECT_EQ(palookup[9], nullptr);
    EXPECT_NE(palookup[3], nullptr);
}

TEST_F(PaletteTables, RemappedLookupRecoloursTheDefaultShading)
{
    std::vector<uint8_t> remap(256);
    for (int c = 0; c < 256; c++) remap[size_t(c)] = uint8_t(255 - c);
    paletteMakeLookup(12, remap.data(), 0, 0, 0, 1);
    EXPECT_EQ(paletteNoFloorPal[12], 1);
    for (int s = 0; s < kShades; s++)
        for (int c = 0; c < 256; c++) ASSERT_EQ(row(12, s)[c], row(0, s)[255 - c]) << s << "," << c;

    // Remapping the default table onto itself reads each row before writing it.
    paletteMakeLookup(0, remap.data(), 0, 0, 0, 0);
    for (int s = 0; s < kShades; s++)
        for (int c = 0; c < 256; c++) ASSERT_EQ(row(0, s)[c], shades[size_t(s * 256 + 255 - c)]);

    // Nothing to recolour without a default table.
    paletteFreeLookup(0);
    paletteMakeLookup(13, remap.data(), 0, 0, 0, 0);
    EXPECT_EQ(palookup[13], nullptr);
}

TEST_F(PaletteTables, PlainLookupSharesAndReleasesItsOwnTable)
{
    maybe_alloc_palookup(20);
    paletteMakeLookup(20, nullptr, 0, 0, 0, 1);   // the table it owned is released (leak check)
    EXPECT_EQ(palookup[20], palookup[0]);
    EXPECT_EQ(paletteNoFloorPal[20], 1);
    paletteMakeLookup(0, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(0, memcmp(palookup[0], shades.data(), shades.size()));
}

TEST_F(PaletteTables, FoggedLookupRunsFromTheColourToTheFog)
{
    numShades = 32;
    // The colour of index 100 darkened half way: 100 + ((0 - 100) * f >> 16) with
    // f = 16 * 65536 / 31 = 33825 floors to 100 - 52 = 48 in each component.
    const uint8_t grey48[3] = {48, 48, 48};
    const uint8_t grey100[3] = {100, 100, 100};
    memcpy(&pal[100 * 3], grey100, 3);
    memcpy(&pal[101 * 3], grey48, 3);
    paletteSetBasePal(0, pal.data());
    paletteFillClosestColorGrid(basePalettes[0]);

    std::vector<uint8_t> remap(256);
    for (int c = 0; c < 256; c++) remap[size_t(c)] = uint8_t((c + 1) % 256);
    paletteMakeLookup(30, remap.data(), 1, 0, 0, 0);   // fog (1, 0, 0): near black
    ASSERT_NE(palookup[30], nullptr);
    for (int c = 0; c < 256; c++) {
        const uint8_t *src = &pal[size_t(remap[size_t(c)] * 3)];
        ASSERT_EQ(row(30, 0)[c], bruteClosest(pal.data(), src[0], src[1], src[2], 255, nullptr)) << c;
        ASSERT_EQ(row(30, 31)[c], bruteClosest(pal.data(), 1, 0, 0, 255, nullptr)) << c;
    }
    EXPECT_EQ(row(30, 16)[99], 101);

    // Without a remap the identity is used.
    paletteMakeLookup(31, nullptr, 255, 255, 255, 0);
    EXPECT_EQ(paletteIdentityRemap[77], 77);
    EXPECT_EQ(row(31, 0)[77], 77);
    EXPECT_EQ(row(31, 31)[77], 250);

    // A single shade row has no step toward the fog and no division by zero.
    numShades = 1;
    paletteMakeLookup(32, nullptr, 255, 0, 0, 0);
    EXPECT_EQ(row(32, 0)[77], 77);
}

TEST_F(PaletteTables, CheckedLookupNeedsPaletteDataAndAValidNumber)
{
    std::vector<uint8_t> remap(256, 3);
    paletteMakeLookupChecked(256, remap.data(), 0, 0, 0, 1);
    paletteMakeLookupChecked(-1, remap.data(), 0, 0, 0, 1);
    paletteLoadedFlags = 0;
    paletteMakeLookupChecked(40, remap.data(), 0, 0, 0, 1);
    EXPECT_EQ(palookup[40], nullptr);
    EXPECT_EQ(paletteNoFloorPal[40], 0);
    paletteLoadedFlags = 1;
    paletteMakeLookupChecked(40, remap.data(), 0, 0, 0, 1);
    EXPECT_NE(palookup[40], nullptr);
}

TEST_F(PaletteTables, DuplicateAndFogLookups)
{
    paletteSetLookup(2, shades.data());   // equal to the default: freed, then shared
    std::vector<uint8_t> other = makeShadeRows(kShades, 11);
    paletteSetLookup(3, other.data());
    paletteFreeDuplicateLookups();
    EXPECT_EQ(palookup[2], palookup[0]);
    EXPECT_NE(palookup[3], palookup[0]);
    EXPECT_EQ(palookup[200], palookup[0]);
    EXPECT_EQ(paletteNoFloorPal[200], 1);

    resetPaletteState();
    SetUp();
    paletteSetLookup(1, shades.data());
    paletteSetLookup(3, shades.data());
    paletteMakeFogLookups();   // the first four free numbers in a row: 4..7
    for (int p : {4, 5, 6, 7}) {
        ASSERT_NE(palookup[p], nullptr) << p;
        EXPECT_NE(palookup[p], palookup[0]);
        EXPECT_EQ(paletteNoFloorPal[p], 1);
    }
    EXPECT_EQ(palookup[2], nullptr);
    EXPECT_EQ(palookup[8], nullptr);
    EXPECT_EQ(row(4, kShades - 1)[0], bruteClosest(pal.data(), 60, 60, 60, 255, nullptr));
    EXPECT_EQ(row(5, kShades - 1)[0], bruteClosest(pal.data(), 60, 0, 0, 255, nullptr));
    EXPECT_EQ(row(6, kShades - 1)[0], bruteClosest(pal.data(), 0, 60, 0, 255, nullptr));
    EXPECT_EQ(row(7, kShades - 1)[0], bruteClosest(pal.data(), 0, 0, 60, 255, nullptr));
}

TEST_F(PaletteTables, LookupFiles)
{
    std::vector<uint8_t> remapA(256), remapB(256);
    for (int c = 0; c < 256; c++) remapA[size_t(c)] = uint8_t(c ^ 1), remapB[size_t(c)] = uint8_t(c / 2);
    const std::vector<uint8_t> good = writeLookupFile({{10, remapA}, {11, remapB}});
    struct Case {
        const char          *name;
        std::vector<uint8_t> bytes;
        int32_t              result;
        bool                 first, second;   // tables 10 and 11 made
        std::string          message;
    };
    const Case cases[] = {
        {"whole file", good, 0, true, true, ""},
        {"empty", {}, -1, false, false, ""},
        {"cut before a number", {good.begin(), good.begin() + 1 + 257}, -1, true, false, ""},
        {"cut in a remap", {good.begin(), good.begin() + 1 + 257 + 100}, -1, true, false, ""},
        {"reserved palette", writeLookupFile({{10, remapA}, {252, remapB}}), -2, true, false,
         "ERROR: attempt to load lookup at reserved pal 252\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        paletteFreeLookup(10);
        paletteFreeLookup(11);
        TempDir dir;
        int32_t handle = openFileWith(dir, c.bytes);
        ASSERT_GE(handle, 0);
        int32_t result = 0;
        EXPECT_EQ(captureLogText([&] { result = paletteLoadLookupFile(handle); }), c.message);
        vfsClose(handle);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(palookup[10] != nullptr, c.first);
        EXPECT_EQ(palookup[11] != nullptr, c.second);
        if (c.first) {
            EXPECT_EQ(row(10, 2)[6], row(0, 2)[7]);
        }
        if (c.second) {
            EXPECT_EQ(row(11, 1)[200], row(0, 1)[100]);
        }
    }

    // Before any palette data is loaded the entries are read and dropped.
    paletteFreeLookup(10);
    paletteFreeLookup(11);
    paletteLoadedFlags = 0;
    TempDir dir;
    int32_t handle = openFileWith(dir, good);
    EXPECT_EQ(paletteLoadLookupFile(handle), 0);
    vfsClose(handle);
    EXPECT_EQ(palookup[10], nullptr);
}

// A shade count raised after the tables were made never lets a reader past their rows.
TEST_F(PaletteTables, ReadersStayInsideShortTables)
{
    numShades = 64;   // as the game does before loading its own tables
    std::vector<uint8_t> remap(256, 7);
    paletteMakeLookup(14, remap.data(), 0, 0, 0, 0);
    ASSERT_EQ(paletteGetLookupShades(14), 64);
    EXPECT_EQ(row(14, 3)[0], shades[3 * 256 + 7]);
    for (int s = kShades; s < 64; s++) ASSERT_EQ(row(14, s)[0], 0) << "row " << s << " has no source";
    // The address checker fails these on any access past the 9 rows of the default table.
    paletteSetLookup(15, palookup[0]);   // copies the 8 rows there are, the rest stays zero
    EXPECT_EQ(0, memcmp(palookup[15], shades.data(), shades.size()));
    EXPECT_EQ(row(15, 40)[3], 0);
    palettePostLoad();
    EXPECT_EQ(shadeFactor, 5);
    paletteFixTransparentIndex();
    paletteFreeDuplicateLookups();
    EXPECT_EQ(palookup[0][7 * 256 + 255], 255);
    EXPECT_EQ(palookup[0][8 * 256 + 255], 0) << "the spare row is no shade row";
}

TEST_F(PaletteTables, BlendTableSelection)
{
    std::vector<uint8_t> t5 = makeBlendTable(5);
    paletteSetBlendTable(5, t5.data());
    EXPECT_NE(blendtable[5], blendtable[0]);

    paletteSelectBlendTable(5, 1);
    EXPECT_EQ(curBlendTable, 5);
    EXPECT_EQ(drawBlendTable, blendtable[5]);
    EXPECT_EQ(drawBlendReverse, 1);

    drawBlendTable = nullptr;   // the same table again: only the operand order changes
    paletteSelectBlendTable(5, 0);
    EXPECT_EQ(drawBlendTable, nullptr);
    EXPECT_EQ(drawBlendReverse, 0);

    paletteSelectBlendTable(77, 9);   // absent: table 0
    EXPECT_EQ(curBlendTable, 0);
    EXPECT_EQ(drawBlendTable, blendtable[0]);
    EXPECT_EQ(drawBlendReverse, 1);

    paletteFreeBlendTable(5);
    EXPECT_EQ(blendtable[5], nullptr);
}

TEST_F(PaletteTables, TransparentIndexFix)
{
    colorBlack = 3;
    paletteSetLookup(2, makeShadeRows(kShades, 2).data());
    paletteFixTransparentIndex();
    for (int p : {0, 2})
        for (int s = 0; s < kShades; s++) EXPECT_EQ(row(p, s)[255], 255);
    const uint8_t *t = blendtable[0];
    for (int i = 0; i < 255; i++) {
        ASSERT_EQ(t[255 * 256 + i], blend[size_t(3 * 256 + i)]);
        ASSERT_EQ(t[i * 256 + 255], blend[size_t(i * 256 + 3)]);
    }
    EXPECT_EQ(t[255 * 256 + 255], blend[3 * 256 + 3]);
}

TEST_F(PaletteTables, PostLoadDerivesColoursAndRendererState)
{
    map2dTileColors[123] = 9;
    color2dPinned[3] = 1;
    color2dIndex[3] = 77;
    palettePostLoad();

    EXPECT_EQ(drawPalNum, 0);
    EXPECT_EQ(drawShadeTable[0], palookup[0]);
    EXPECT_EQ(drawShadeTable[1], palookup[0]);
    EXPECT_EQ(drawBlendTable, blendtable[0]);
    EXPECT_EQ(map2dTileColors[123], 0);

    EXPECT_EQ(colorBlack, 0);
    EXPECT_EQ(colorWhite, 250);
    EXPECT_EQ(colorRed, 251);

    // Fullbright: the columns that keep their colour in every row, never 255 and never a
    // column whose colour is black.
    for (int c = 0; c < 256; c++) {
        bool want = c >= 240 && c < 255;
        EXPECT_EQ((paletteFullbrightBits[c >> 3] >> (c & 7)) & 1, want ? 1 : 0) << c;
    }
    // Row 4 is the darkest row still showing a colour that is not fullbright.
    EXPECT_EQ(shadeFactor, 5);
    EXPECT_EQ(shadeFactorFloat, 5.0f);

    // 2D colours: the pinned one kept; the others avoid fullbright colours and index 255.
    EXPECT_EQ(color2dIndex[3], 77);
    for (int i = 0; i < 256; i++) {
        if (i == 3) continue;
        EXPECT_EQ(color2dIndex[i], bruteClosest(pal.data(), color2dRgb[i][2], color2dRgb[i][1], color2dRgb[i][0], 254,
                                                paletteFullbrightBits))
            << i;
    }
    EXPECT_NE(color2dIndex[15], 250);   // white is fullbright here
}

TEST_F(PaletteTables, ShadeFactorEdgeCases)
{
    shadeFactor = 12;   // set by the definition language: kept
    palettePostLoad();
    EXPECT_EQ(shadeFactor, 12);

    shadeFactor = 0;
    numShades = 2;
    palettePostLoad();
    EXPECT_EQ(shadeFactor, 1);

    // Every row black: nothing is visible below row 0.
    shadeFactor = 0;
    numShades = kShades;
    std::vector<uint8_t> dark(kShades * 256, 0);
    for (int c = 0; c < 256; c++) dark[size_t(c)] = uint8_t(c);
    memset(paletteFullbrightBits, 0, sizeof paletteFullbrightBits);
    paletteSetLookup(0, dark.data());
    palettePostLoad();
    EXPECT_EQ(shadeFactor, 1);
}

TEST_F(PaletteTables, DimScreenThroughTheTranslucencyTable)
{
    const uint8_t was[6] = {0, 1, 2, 200, 255, 7};
    tableDivideInit();
    xdim = 3;
    ydim = 2;
    ASSERT_EQ(softsurfaceInit(3, 2, 3, 2), 1);   // the frame behind the draw lock
    uint8_t *frame = softsurfaceGetBuffer();
    memcpy(frame, was, 6);
    paletteDimScreen(0);
    for (int i = 0; i < 6; i++) EXPECT_EQ(frame[i], blend[was[i]]);
    memcpy(frame, was, 6);
    paletteDimScreen(1);
    for (int i = 0; i < 6; i++) EXPECT_EQ(frame[i], blend[size_t(was[i] * 256)]);
    softsurfaceDestroy();
    xdim = ydim = 0;
}

TEST_F(PaletteTables, BasePalettesAndShutdown)
{
    std::vector<uint8_t> p9(768, 42);
    paletteSetBasePal(9, p9.data());
    ASSERT_NE(basePalettes[9], nullptr);
    EXPECT_EQ(basePalettes[9][767], 42);
    paletteFreeBasePal(9);
    EXPECT_EQ(basePalettes[9], nullptr);

    paletteSetBasePal(9, p9.data());
    paletteSetLookup(2, shades.data());
    paletteMakeLookup(3, nullptr, 0, 0, 0, 0);
    uint8_t *static0 = basePalettes[0];
    paletteShutdown();
    EXPECT_EQ(paletteLoadedFlags, 0);
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(palookup[i], nullptr);
        ASSERT_EQ(blendtable[i], nullptr);
        if (i) {
            ASSERT_EQ(basePalettes[i], nullptr);
        }
    }
    EXPECT_EQ(basePalettes[0], static0);
    EXPECT_EQ(basePalettes[0][250 * 3], 255);   // its contents stay

    EXPECT_EQ(paletteFreeBasePal(0), 0);   // palette 0 is emptied, never freed
    EXPECT_EQ(basePalettes[0], static0);
    EXPECT_EQ(basePalettes[0][250 * 3], 0);
}

} // namespace
