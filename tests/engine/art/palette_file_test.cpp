// Reading "palette.dat": both layouts, the extra blend tables and every point where a
// short or bad file stops the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "palette.h"
#include "palette_files.h"
#include "palette_test_util.h"

namespace {

// Cases that stop before the alpha count, or reject it, expect this value back. A full new-layout
// load sets numAlphaTables to 1 << logAlpha instead: 5 gives 32, 1 gives 2 and 7 gives 128.
constexpr uint8_t kAlphaBefore = 9;   // numAlphaTables before each load, to see it unchanged

// kTable3 and kTable7 are the full file's extra tables 3 and 7. kTable0 is only written as an
// extra table numbered 0, and it then ends up in blendtable[0].
const std::vector<uint8_t> kTable3 = makeBlendTable(303);
const std::vector<uint8_t> kTable7 = makeBlendTable(707);
const std::vector<uint8_t> kTable0 = makeBlendTable(1000);

// The new layout with every section filled: 16 shade rows, the tag flag on, extra tables 3 and 7
// and a log alpha of 5. A clean load of it gives flags 7, 16 shades and 32 alpha tables.
PaletteDatContents fullContents()
{
    PaletteDatContents s = makePaletteDatContents(16, 40);
    s.moreBlendTab = true;
    s.extraTables = {{3, kTable3}, {7, kTable7}};
    s.logAlpha = 5;
    return s;
}

// Starts from fullContents and applies one change, so each case differs from the full file in a
// single place.
PaletteDatContents with(const std::function<void(PaletteDatContents &)> &change)
{
    PaletteDatContents s = fullContents();
    change(s);
    return s;
}

// One load scenario: the bytes to write, where to cut them, and the global state and log text
// expected afterwards.
struct FileCase {
    const char          *name;
    PaletteDatContents       contents;
    std::string          cutField;   // empty: the whole file
    // Bytes of cutField that are kept. 0 cuts right before the field; "cut in the palette" keeps
    // 700 of the 768 palette bytes.
    size_t               cutExtra;
    // Expected paletteLoadedFlags, as checked in the test below: bit 1 is the palette, bit 2 the
    // shade table, bit 4 blend table 0.
    uint8_t              flags;
    int16_t              shades;
    uint8_t              alpha;
    std::string          message;
    std::map<int, const std::vector<uint8_t> *> extra;   // blend tables besides 0 and their contents
    const std::vector<uint8_t> *blend0;                  // null: the file's translucency table
};

// These are compared against the whole captured log, so the wording and the trailing newline must
// match exactly.
const char kShadeWarning[] = "Warning: Invalid number of shades in \"palette.dat\"!\n";
const char kAlphaWarning[] = "invalid lognumalphatabs value, must be in [1 .. 7]\n";

std::vector<FileCase> fileCases()
{
    // With moreBlendTab off the tagged section is left out, so the load ends after blend table 0
    // with no extras and numAlphaTables untouched.
    const PaletteDatContents noExtras = with([](PaletteDatContents &s) { s.moreBlendTab = false; });
    // "first" is for cuts inside the second index or table: table 3 is already stored by then and
    // stays.
    const std::map<int, const std::vector<uint8_t> *> both = {{3, &kTable3}, {7, &kTable7}};
    const std::map<int, const std::vector<uint8_t> *> first = {{3, &kTable3}};
    // Shade counts 1, 0 and -3 all warn and keep only the palette (flags 1, numShades 0). A wrong
    // or cut tag, and a cut before the alpha count, end the load without a message. A duplicate
    // index warns, and the later table replaces the earlier one, table 0 included.
    return {
        {"old layout", makeOldPaletteDatContents(50), "", 0, 7, 32, kAlphaBefore, "", {}, nullptr},
        {"new layout without extra tables", noExtras, "", 0, 7, 16, kAlphaBefore, "", {}, nullptr},
        {"new layout with extra tables", fullContents(), "", 0, 7, 16, 32, "", both, nullptr},
        {"empty file", fullContents(), "palette", 0, 0, 0, kAlphaBefore, "", {}, nullptr},
        {"cut in the palette", fullContents(), "palette", 700, 0, 0, kAlphaBefore, "", {}, nullptr},
        {"cut before the shade count", fullContents(), "shadeCount", 0, 1, 0, kAlphaBefore, "", {}, nullptr},
        {"cut in the shade count", fullContents(), "shadeCount", 1, 1, 0, kAlphaBefore, "", {}, nullptr},
        {"shade count 1", with([](PaletteDatContents &s) { s.shadeCount = 1; }), "", 0, 1, 0, kAlphaBefore,
         kShadeWarning, {}, nullptr},
        {"shade count 0", with([](PaletteDatContents &s) { s.shadeCount = 0; s.shades.clear(); }), "", 0, 1, 0,
         kAlphaBefore, kShadeWarning, {}, nullptr},
        {"negative shade count", with([](PaletteDatContents &s) { s.shadeCount = -3; s.shades.clear(); }), "", 0, 1, 0,
         kAlphaBefore, kShadeWarning, {}, nullptr},
        {"cut in the shade rows", fullContents(), "shades", 1000, 1, 0, kAlphaBefore, "", {}, nullptr},
        {"cut before the blend table", fullContents(), "blend", 0, 3, 16, kAlphaBefore, "", {}, nullptr},
        {"cut in the blend table", fullContents(), "blend", 30000, 3, 16, kAlphaBefore, "", {}, nullptr},
        {"cut in the tag", fullContents(), "tag", 5, 7, 16, kAlphaBefore, "", {}, nullptr},
        {"another tag", with([](PaletteDatContents &s) { s.tag = "MoreBlendTaX"; }), "", 0, 7, 16, kAlphaBefore, "", {},
         nullptr},
        {"cut before the table count", fullContents(), "extraCount", 0, 7, 16, kAlphaBefore,
         "Warning: failed reading additional blending table count\n", {}, nullptr},
        {"cut before the second index", fullContents(), "extraIndex1", 0, 7, 16, kAlphaBefore,
         "Warning: failed reading additional blending table index\n", first, nullptr},
        {"cut in the second table", fullContents(), "extraTable1", 100, 7, 16, kAlphaBefore,
         "Warning: failed reading additional blending table\n", first, nullptr},
        {"cut before the alpha count", fullContents(), "logAlpha", 0, 7, 16, kAlphaBefore, "", both, nullptr},
        {"alpha count 0", with([](PaletteDatContents &s) { s.logAlpha = 0; }), "", 0, 7, 16, kAlphaBefore, kAlphaWarning,
         both, nullptr},
        {"alpha count 8", with([](PaletteDatContents &s) { s.logAlpha = 8; }), "", 0, 7, 16, kAlphaBefore, kAlphaWarning,
         both, nullptr},
        {"alpha count 1", with([](PaletteDatContents &s) { s.logAlpha = 1; }), "", 0, 7, 16, 2, "", both, nullptr},
        {"alpha count 7", with([](PaletteDatContents &s) { s.logAlpha = 7; }), "", 0, 7, 16, 128, "", both, nullptr},
        {"extra table numbered 0", with([](PaletteDatContents &s) { s.extraTables = {{0, kTable0}}; }), "", 0, 7, 16, 32,
         "Warning: duplicate blending table index   0 encountered\n", {}, &kTable0},
        {"extra table given twice", with([](PaletteDatContents &s) { s.extraTables = {{7, kTable3}, {7, kTable7}}; }), "",
         0, 7, 16, 32, "Warning: duplicate blending table index   7 encountered\n", {{7, &kTable7}}, nullptr},
    };
}

// The palette tables are globals, so each test resets them before and after itself to stay
// independent of test order.
class PaletteFile : public ::testing::Test {
protected:
    void SetUp() override { resetPaletteState(); }
    void TearDown() override { resetPaletteState(); }
};

TEST_F(PaletteFile, LayoutsWarningsAndStopPoints)
{
    // fileCases() returns a temporary; the range-for keeps it alive for the whole loop.
    for (FileCase &c : fileCases()) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole loop, so each case resets the globals itself. Without
        // this, tables from an earlier case would pass the null checks below.
        resetPaletteState();
        numAlphaTables = kAlphaBefore;
        PaletteDatFile file = writePaletteDat(c.contents);
        std::vector<uint8_t> bytes = c.cutField.empty() ? file.bytes : file.cutAt(c.cutField, c.cutExtra);
        if (c.contents.oldLayout) {
            // The size matches 768 + 32 * 256 + 256 * 255 / 2: the palette, 32 shade rows and one
            // triangle of the blend table.
            ASSERT_EQ(bytes.size(), 41600u);
        }

        std::string out = captureLogText([&] { loadPaletteDat(bytes); });
        EXPECT_EQ(out, c.message);
        EXPECT_EQ(paletteLoadedFlags, c.flags);
        EXPECT_EQ(numShades, c.shades);
        EXPECT_EQ(numAlphaTables, c.alpha);

        if (c.flags & 1) {
            // The file holds 6-bit components and the loaded palette holds them times 4, so a
            // stored 63 becomes 252.
            for (int i = 0; i < 768; i++) ASSERT_EQ(basePalettes[0][i], c.contents.palette[size_t(i)] << 2) << i;
        } else {
            // After the reset palette 0 is all zero, so any non-zero byte means a failed load
            // wrote part of a palette.
            for (int i = 0; i < 768; i++) ASSERT_EQ(basePalettes[0][i], 0) << "palette changed by a failed load";
        }
        if (c.flags & 2) {
            ASSERT_NE(palookup[0], nullptr);
            EXPECT_EQ(paletteGetLookupShades(0), c.shades);
            EXPECT_EQ(0, memcmp(palookup[0], c.contents.shades.data(), size_t(c.shades) * 256));
            // The spare row after the file's last shade row must stay zero.
            for (int i = 0; i < 256; i++) ASSERT_EQ(palookup[0][c.shades * 256 + i], 0) << "spare row";
        } else {
            EXPECT_EQ(palookup[0], nullptr) << "no half-read shade table";
        }
        if (c.flags & 4) {
            ASSERT_NE(blendtable[0], nullptr);
            // blend0 is set only when an extra table numbered 0 overwrote the file's translucency
            // table.
            const std::vector<uint8_t> &want = c.blend0 ? *c.blend0 : c.contents.blend;
            EXPECT_EQ(0, memcmp(blendtable[0], want.data(), 65536));
        } else {
            EXPECT_EQ(blendtable[0], nullptr) << "no half-read blend table";
        }
        // Entries 1 to MAXBLENDTABS - 1 exist only for the listed indexes; every other entry must
        // stay null.
        for (int n = 1; n < MAXBLENDTABS; n++) {
            auto it = c.extra.find(n);
            if (it == c.extra.end()) {
                EXPECT_EQ(blendtable[n], nullptr) << n;
            } else {
                ASSERT_NE(blendtable[n], nullptr) << n;
                EXPECT_EQ(0, memcmp(blendtable[n], it->second->data(), 65536)) << n;
            }
        }
    }
}

TEST_F(PaletteFile, OldLayoutMirrorsTheTriangle)
{
    PaletteDatContents contents = makeOldPaletteDatContents(77);
    loadPaletteDat(writePaletteDat(contents).bytes);
    ASSERT_EQ(paletteLoadedFlags, 7);
    for (int a = 0; a < 256; a++) {
        // The triangle is mirrored into a symmetric table, and the diagonal entry for colour a is
        // a itself.
        EXPECT_EQ(blendtable[0][a * 256 + a], a);
        for (int b = 0; b < 256; b++) ASSERT_EQ(blendtable[0][a * 256 + b], blendtable[0][b * 256 + a]);
    }
}

TEST_F(PaletteFile, MissingFileLoadsNothingQuietly)
{
    // With false as the second argument nothing is logged and paletteLoadedFlags stays 0.
    std::string out = captureLogText([] { loadPaletteDat({}, false); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(paletteLoadedFlags, 0);
}

TEST_F(PaletteFile, LoadHookReplacesTheFile)
{
    // The counter is static so the captureless lambda can reach it. It is set to 0 here because a
    // static keeps its value from earlier runs.
    static int calls;
    calls = 0;
    paletteLoadHook = [] { calls++; };
    loadPaletteDat(writePaletteDat(makePaletteDatContents(8, 1)).bytes);
    EXPECT_EQ(calls, 1);
    // While the hook is set it is called once in place of reading the bytes, so no part of the
    // file loads.
    EXPECT_EQ(paletteLoadedFlags, 0);
}

// Loading the file sets the nearest-colour weights to 30, 59 and 11: two colours exactly as far
// from (60, 100, 140) under those weights, the first nearer under any other red, green or blue
// weight one way and the second the other way. A tie goes to the lower index.
TEST_F(PaletteFile, LoadingSetsTheNearestColourWeights)
{
    struct Case {
        uint8_t first[3], second[3];   // 6-bit components: x 4 in the loaded palette
    };
    // Differences (-12, -8, -12) and (-4, -12, -8); then (-4, -12, -8) and (12, -8, -12): 9680 each.
    const Case cases[] = {{{12, 23, 32}, {14, 22, 33}}, {{14, 22, 33}, {18, 23, 32}}};
    for (const Case &c : cases) {
        // The weights start equal so the test can see the load change them. Under 1, 1, 1 the
        // first case's distances are 352 and 224, and index 2 would win.
        paletteSetClosestColorWeights(1, 1, 1);
        PaletteDatContents contents = makePaletteDatContents(16, 3);
        // Every other entry becomes 63 (252 after loading), far from the target, so only indexes 1
        // and 2 compete.
        std::fill(contents.palette.begin(), contents.palette.end(), uint8_t(63));
        std::copy(c.first, c.first + 3, contents.palette.begin() + 3);
        std::copy(c.second, c.second + 3, contents.palette.begin() + 6);
        loadPaletteDat(writePaletteDat(contents).bytes);
        ASSERT_EQ(paletteLoadedFlags & 1, 1);
        EXPECT_EQ(paletteGetClosestColor(60, 100, 140, 255, nullptr), 1);
    }
}

// A second file that fails part-way leaves the first file's shade table and count in use.
TEST_F(PaletteFile, FailedReloadKeepsTheCompleteTables)
{
    PaletteDatContents first = makePaletteDatContents(8, 5);
    loadPaletteDat(writePaletteDat(first).bytes);
    ASSERT_EQ(numShades, 8);

    PaletteDatFile second = writePaletteDat(makePaletteDatContents(64, 6));
    // The second file stops 20 rows into its 64 shade rows.
    loadPaletteDat(second.cutAt("shades", 20 * 256));
    EXPECT_EQ(numShades, 8);
    EXPECT_EQ(paletteGetLookupShades(0), 8);
    EXPECT_EQ(0, memcmp(palookup[0], first.shades.data(), 8 * 256));
}

// A later file with more shades replaces the default table; entries sharing it follow.
TEST_F(PaletteFile, ReloadWithMoreShadesMovesTheSharers)
{
    loadPaletteDat(writePaletteDat(makePaletteDatContents(8, 5)).bytes);
    // A plain lookup with no remap shares the default table, as the assert shows.
    paletteMakeLookup(9, nullptr, 0, 0, 0, 0);
    ASSERT_EQ(palookup[9], palookup[0]);

    PaletteDatContents bigger = makePaletteDatContents(40, 6);
    // 40 shades exceed the 8 rows the table was made for, so the table must grow.
    loadPaletteDat(writePaletteDat(bigger).bytes);
    EXPECT_EQ(numShades, 40);
    EXPECT_EQ(paletteGetLookupShades(0), 40);
    EXPECT_EQ(palookup[9], palookup[0]);
    EXPECT_EQ(0, memcmp(palookup[0], bigger.shades.data(), 40 * 256));
}

} // namespace
