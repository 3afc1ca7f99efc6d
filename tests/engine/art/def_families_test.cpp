// The definition statements of the tile, palette, voxel, sky and hardware-renderer families,
// read through the loader from files in the game folder and checked in the engine tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "cache1d.h"
#include "def.h"
#include "imagefiles.h"
#include "palette.h"
#include "palette_test_util.h"
#include "render_state.h"
#include "sky.h"
#include "tile_fixture.h"
#include "tokenizer.h"
#include "voxel.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// An RGBA PNG of the given 0xAARRGGBB pixels, row by row.
std::vector<uint8_t> rgbaPng(int32_t width, int32_t height, const std::vector<uint32_t> &pixels)
{
    PngContents contents;
    contents.width = width;
    contents.height = height;
    // PNG colour type 6: RGBA with 8 bits per sample.
    contents.colourType = 6;
    for (uint32_t p : pixels)
        for (int32_t shift : {16, 8, 0, 24}) contents.samples.push_back(uint8_t(p >> shift));
    return writePng(contents);
}

// Bytes seed + 7i, wrapping at 256: seed 1 gives 1, 8, 15, ..., and byte 37 is 260 mod 256 = 4.
std::vector<uint8_t> filled(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(seed + i * 7);
    return v;
}

// Event pump handed to the loader; it always returns 0.
int32_t noEvents(void) { return 0; }

class DefFamilies : public TileFixture {
protected:
    // Tile, palette, voxel and sky state are reset first so every test starts from the same
    // tables; the prelude then loads base palette 0, shade table 0 and blend table 0.
    void SetUp() override
    {
        TileFixture::SetUp();
        load();
        resetPaletteState();
        resetVoxelsAndSkies();
        defSetEventPump(noEvents);
        // A palette of distinct colours, shades, a blend table and the files statements name.
        std::vector<uint8_t> palette(768);
        // Each entry is masked to 0..63, so shiftleft 2 in the prelude gives values up to 252.
        for (int32_t i = 0; i < 768; i++) palette[size_t(i)] = uint8_t((i * 37 + i / 3 * 11) & 63);
        dir.write("p.pal", palette);
        // 8192 shade bytes make 32 tables of 256, which BasePalettesShadeAndBlendTables checks
        // through numShades.
        dir.write("shades.dat", filled(8192, 1));
        dir.write("remap.dat", filled(256, 9));
        dir.write("blend.dat", filled(65536, 3));
        // Not a PNG: statements that only check that a file exists accept it.
        dir.write("t.png", std::string("exists"));
        dir.write("v.kvx", writeKvxFile({filled(30, 1), filled(20, 2)}));
        // unit.art holds one 2×2 tile; multi.art three tiles starting at 10, sized 2×3, 4×1 and
        // 1×1.
        dir.write("unit.art", writeArtFile({ArtMagic::None, 1, 0, 0, {artTile(2, 2, 5, artAnimWord(0, 0, 3, -2, 0))}}));
        dir.write("multi.art", writeArtFile({ArtMagic::None, 1, 10, 12, {artTile(2, 3, 1), artTile(4, 1, 2), artTile(1, 1, 3)}}));
        dir.write("prelude.def", std::string("basepalette 0 { raw { file p.pal shiftleft 2 } }\n"
                                             "palookup 0 { raw { file shades.dat } }\n"
                                             "blendtable 0 { raw { file blend.dat } }\n"));
        // Loading the prelude prints nothing but the loading line and the closing blank line.
        ASSERT_EQ(run("include prelude.def\n"), "Loading \"t.def\"\n\n");
        // One bit per loaded kind, as the undef checks later show: 1 base palette, 2 shade tables,
        // 4 blend table.
        ASSERT_EQ(paletteLoadedFlags, 7);
    }
    void TearDown() override
    {
        // Releases the loader and the tokenizer's symbols before the tables are reset, the reverse
        // of SetUp.
        defShutdown();
        tokenizerClearSymbols();
        defSetEventPump(nullptr);
        resetVoxelsAndSkies();
        resetPaletteState();
        TileFixture::TearDown();
    }
    // Empties every voxel slot and its lock, maps every tile to no voxel (-1) at scale 65536,
    // clears the flags and frees the sky arrays, so sky counts start from zero.
    static void resetVoxelsAndSkies()
    {
        for (int32_t v = 0; v < MAXVOXELS; v++)
            for (int32_t m = 0; m < MAXVOXMIPS; m++) voxelData[v][m] = nullptr, voxelLocks[v][m] = CACHE_LOCK_RELEASED;
        tileVoxels.fill(-1);
        voxelScales.fill(65536);
        memset(voxelFlagBits, 0, sizeof voxelFlagBits);
        free(parallaxSkies);
        free(parallaxSkyTiles);
        parallaxSkies = nullptr;
        parallaxSkyTiles = nullptr;
        parallaxSkyCount = 0;
    }

    // Writes t.def and loads it; returns what was printed.
    std::string run(const std::string &text)
    {
        dir.write("t.def", text);
        // The log covers the whole load, including the loading line that body() strips.
        return captureLogText([] { defLoadDefinitions("t.def"); });
    }
    // The body of the log between the loading line and the closing blank line.
    std::string body(const std::string &text)
    {
        const std::string log = run(text);
        const std::string head = "Loading \"t.def\"\n";
        // A log that does not open with the loading line or is too short comes back as "?" + log,
        // so the comparison fails and shows it. For "Loading \"t.def\"\nMARK\n\n" body gives
        // "MARK\n".
        if (log.rfind(head, 0) != 0 || log.size() < head.size() + 1) return "?" + log;
        return log.substr(head.size(), log.size() - head.size() - 1);
    }
    std::vector<uint8_t> pixelsOf(int32_t tile)
    {
        // The loader writes the tile into defTileScratch and returns its byte count, which bounds
        // the copy.
        const int32_t n = defLoadTileToBuffer(tile);
        return std::vector<uint8_t>(defTileScratch, defTileScratch + n);
    }
};

}  // namespace

TEST_F(DefFamilies, EveryStatementReadsExactlyItsArguments)
{
    const char *statements[] = {
        "dummytile 10 8 8",
        "dummytilerange 10 12 8 8",
        "setuptile 10 1 2 3 4",
        "setuptilerange 10 12 1 2 3 4",
        "undefinetile 10",
        "undefinetilerange 10 12",
        "animtilerange 10 14 3 1",
        "dummytilefrompic 20 unit.art",
        "tilefromtexture 21 { file unit.art alphacut 128 xoff 3 yoffset 4 texhitscan nofullbright texture "
        "ifmatch { size 2 2 } truenpot extra 1 }",
        "copytile 22 { tile 10 pal 0 xoffset 1 yoff 2 texhitscan nofullbright }",
        "artfile { file multi.art tile 100 }",
        "texhitscanrange 0 5",
        "nofullbrightrange 0 5",
        "spritecol 5 1 2",
        "basepalette 1 { copy 0 }\nbasepalette 2 { raw { file p.pal offset 0 } undef }",
        "palookup 2 { copy 0 fogpal { r 10 g 1 b 2 } makepalookup { remapself r 1 } nofloorpal floorpal }",
        "palookup 3 { raw { file remap.dat noshades } undef }",
        "blendtable 1 { copy 0 glblend { forward { src ONE dst ZERO alpha 0.5 } both { top SRC_ALPHA } } }",
        "makepalookup { pal 5 red 10 green 1 blue 2 remappal 0 nofloorpal 1 }",
        "fogpal 6 10 20 30",
        "nofloorpalrange 1 10",
        "numalphatables 64",
        "undefbasepaletterange 1 2",
        "undefpalookuprange 3 4",
        "undefblendtablerange 2 3",
        "shadefactor 5",
        "2dcol 4 63 0 70",
        "2dcolidxrange 10 20 30",
        "definevoxel v.kvx",
        "definevoxel \"v.kvx\"\ndefinevoxeltiles 30 31",
        "voxel v.kvx { tile 40 tile0 41 tile1 42 scale 0.5 rotate }",
        "multipsky 2000 { horizfrac 1 yoffset 2 lognumtiles 2 panel 3 16 tile 4 1 yscale 65536 }",
        "texture 500 { pal 0 { file t.png alphacut 0.5 scale 1 yscale 1 specpower 1 specfactor 1 nocompress "
        "nodownsize forcefilter artquality orig_sizex 8 orig_sizey 4 } detail { file t.png scale 1.0 alphacut } }",
        "tile 501 { pal 1 { name t.png } glow { name t.png } }",
        "definetexture 500 0 0 0 64 64 t.png",
        "undeftexture 500",
        "undeftexturerange 500 510",
        "model m.md3 { scale 1.0 shade 0 zadd 1 yoffset 1 flags 0 frame { pal 0 frame f tile 100 smoothduration 1 } "
        "anim { frame0 a frame1 b fps 10 flags 0 } skin { pal 0 file t.png surf 1 intensity 1 } "
        "hud { tile0 100 tile1 101 xadd 1 yadd 1 zadd 1 angadd 1 fov 1 hide nobob flipped nodepth } }",
        "definemodel m.md3 1.0 0",
        "definemodelframe f 100 101",
        "definemodelanim a b 10.0 0",
        "definemodelskin 0 t.png",
        "selectmodelskin 1",
        "undefmodel 100",
        "undefmodelrange 100 101",
        "skybox { tile 5 pal 0 ft t.png rt t.png bk t.png lf t.png up t.png dn t.png nocompress }",
        "defineskybox 5 0 0 t.png t.png t.png t.png t.png t.png",
        "tint { pal 5 r 10 g 1 b 1 sr 20 sg 1 sb 1 flags 1 }",
        "definetint 5 1 2 3 4",
        "highpalookup { basepal 0 pal 5 file t.png }",
        "alphahack 5 0.5",
        "alphahackrange 5 10 0.5",
    };
    // Each statement is followed by "echo MARK": leftover arguments would be read as statements
    // and report, and an extra one read would swallow the echo, so only "MARK" proves the count.
    for (const char *s : statements) {
        const std::string log = body(std::string(s) + "\necho MARK\n");
        EXPECT_EQ(log, "MARK\n") << s;
    }
    // undefmodelof reads its argument but only warns.
    EXPECT_EQ(body("undefmodelof 100\necho MARK\n"), "Warning: undefmodelof: currently non-functional.\nMARK\n");
}

TEST_F(DefFamilies, DummiesSetupAndRanges)
{
    // For 16×8 the sizes byte is 4 | 3 << 4, the base-2 logarithms of width and height.
    // setuptile's x offset 300 is stored as int8_t(300), which is 44, and spritecol keeps 257 as
    // 1.
    body("dummytile 100 16 8\nsetuptile 101 1 2 300 -4\nsetuptilerange 102 103 5 6 7 8\nspritecol 30719 257 3\n");
    EXPECT_EQ(tileSizes[100].width, 16);
    EXPECT_EQ(tileSizes[100].height, 8);
    EXPECT_EQ(tilePicSizes[100], 4 | 3 << 4);
    EXPECT_TRUE(tileIsInMemory(100));
    EXPECT_EQ(tileSetupWidth[101], 1);
    EXPECT_EQ(tileSetupOffsetX[101], int8_t(300));
    EXPECT_EQ(tileSetupOffsetY[103], 8);
    EXPECT_EQ(spriteColor2d[30719][0], 1);
    EXPECT_EQ(spriteColor2d[30719][1], 3);

    // A rejected size leaves the tile as it was; 65536, whose low 16 bits are 0, deletes it.
    body("dummytile 100 -5 8");
    EXPECT_EQ(tileSizes[100].width, 16) << "a negative size changes nothing";
    body("dummytile 100 40000 8");
    EXPECT_EQ(tileSizes[100].width, 16) << "a size beyond 16 bits is not taken";
    body("dummytile 100 65536 8");
    EXPECT_EQ(tileSizes[100].width, 0) << "low 16 bits 0 deletes";

    // Backwards ranges only warn and are still applied, so 10..20 gets 4×4 tiles and 11..12 is
    // deleted.
    EXPECT_EQ(body("dummytilerange 20 10 4 4\nundefinetilerange 12 11\n"),
              "Warning: dummytilerange: backwards tile range on line t.def:1\n"
              "Warning: undefinetilerange: backwards tile range on line t.def:2\n");
    EXPECT_EQ(tileSizes[11].width, 0);
    EXPECT_EQ(tileSizes[13].width, 4);
    // 30704 is past the last user tile, and -1 is refused the same way.
    EXPECT_EQ(body("undefinetile 30704\ndummytile -1 1 1\n"),
              "Error: undefinetile: Invalid tile number on line t.def:1\nError: dummytile: Invalid tile number on line t.def:2\n");

    // Animation ranges.
    tileAnims[10].speedType = 0x30;
    EXPECT_EQ(body("animtilerange 10 4 3 3\n"), "");
    EXPECT_EQ(tileAnims[10].frameCount, 6);
    EXPECT_EQ(tileAnims[10].speedType, 0xC0 | 0x30 | 3);
    // Rejected ranges report and leave the earlier values; type 2 with speed 99 is accepted with
    // the speed clamped, giving 0x80 | 0x30 | 15.
    EXPECT_EQ(body("animtilerange 10 4 3 1\nanimtilerange 10 11 99 4\nanimtilerange 0 300 0 0\n"),
              "Error: animtilerange: tile difference can be at most 255 on line t.def:1\n"
              "Error: animtilerange: animation type must be 0, 1, 2 or 3 on line t.def:2\n"
              "Error: animtilerange: tile difference can be at most 255 on line t.def:3\n");
    EXPECT_EQ(body("animtilerange 10 11 99 2\n"), "");
    EXPECT_EQ(tileAnims[10].speedType, 0x80 | 0x30 | 15) << "speed clamped to 15";

    // Flag ranges clamp to the user tiles.
    body("texhitscanrange -5 40000\nnofullbrightrange 7 3\n");
    EXPECT_EQ(tileAnims[0].speedType & 0x20, 0x20);
    EXPECT_EQ(tileAnims[30703].speedType & 0x20, 0x20);
    EXPECT_EQ(tileAnims[30704].speedType & 0x20, 0);
    EXPECT_EQ(tileAnims[5].speedType & 0x10, 0);
}

TEST_F(DefFamilies, PicturesImportThroughTheClosestColours)
{
    // Every kind of pixel: alpha around the cut, colours of every channel.
    const int32_t         width = 5, height = 3;
    // Fifteen pixels whose alpha, red, green and blue each step by a different multiplier mod 256.
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < width * height; i++)
        pixels.push_back(uint32_t((i * 41) & 255) << 24 | uint32_t(i * 97 & 255) << 16 | uint32_t(i * 13 & 255) << 8 |
                         uint32_t(i * 59 & 255));
    dir.write("pic.png", rgbaPng(width, height, pixels));
    EXPECT_EQ(body("dummytilefrompic 70 pic.png\ntilefromtexture 71 { file pic.png alphacut 120 xoff 9 }\n"), "");
    for (int32_t tile : {70, 71}) {
        // dummytilefrompic takes alpha below 255 as transparent, tilefromtexture here below 120;
        // transparent pixels read back as 255, the rest as bruteClosest's pick from base palette
        // 0.
        const int32_t cut = tile == 70 ? 255 : 120;
        ASSERT_EQ(tileSizes[tile].width, width);
        ASSERT_EQ(tileSizes[tile].height, height);
        const std::vector<uint8_t> got = pixelsOf(tile);
        ASSERT_EQ(got.size(), size_t(width * height));
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++) {
                const uint32_t p = pixels[size_t(y * width + x)];
                const int32_t  want = int32_t(p >> 24) < cut
                                          ? 255
                                          : bruteClosest(basePalettes[0], p >> 16 & 255, p >> 8 & 255, p & 255, 254, nullptr);
                // Tiles are stored column by column, so pixel (x, y) is byte x × height + y.
                EXPECT_EQ(got[size_t(x * height + y)], want) << tile << " " << x << "," << y;
            }
    }
    EXPECT_EQ(tileAnims[71].xOffset, 9);

    // Pictures too large for the tile sizes and a missing palette are refused.
    Bytes wide = pngSignature();
    for (const Bytes &chunk : {pngChunk("IHDR", pngHeaderData(40000, 2, 8, 6, 0)), pngChunk("IEND", {})})
        wide.insert(wide.end(), chunk.begin(), chunk.end());
    dir.write("wide.png", wide);
    int32_t result = 0;
    captureLogText([&] { result = defImportImageTile("wide.png", 72, 255); });
    EXPECT_LT(result, 0);
    EXPECT_EQ(tileSizes[72].width, 0);
    // Clearing bit 1 marks base palette 0 as absent without freeing it, which must refuse the
    // import.
    paletteLoadedFlags &= uint8_t(~1);
    EXPECT_EQ(body("dummytilefrompic 73 pic.png\n"), "Error: No palette loaded, in importtile definition near line t.def:1\n");
    EXPECT_EQ(body("dummytilefrompic 73 nothere.pic\n"), "Error: file \"nothere.pic\" does not exist\n");
}

TEST_F(DefFamilies, SingleTileArtFilesImport)
{
    // 28 bytes: 24 before the pixels, then 2×2 pixel bytes.
    const std::vector<uint8_t> unit = writeArtFile({ArtMagic::None, 1, 0, 0, {artTile(2, 2, 5, artAnimWord(1, 0x40, 3, -2, 4))}});
    ASSERT_EQ(unit.size(), 28u);
    struct Case {
        size_t  length;
        int32_t result;
    };
    // The whole file returns 1; cut inside the pixels (27, 25) returns 3; cut right after the
    // tile's entry (24) returns -256.
    for (const Case &c : {Case{28, 1}, Case{27, 3}, Case{25, 3}, Case{24, -256}}) {
        dir.write("u.art", std::vector<uint8_t>(unit.begin(), unit.begin() + long(c.length)));
        int32_t result = 0;
        captureLogText([&] { result = defImportImageTile("u.art", 80, 255); });
        EXPECT_EQ(result, c.result) << c.length;
        // For any positive result the header fields are applied: width 2, x offset 3 and speedType
        // 0x40 | 4.
        if (c.result > 0) {
            EXPECT_EQ(tileSizes[80].width, 2);
            EXPECT_EQ(tileAnims[80].xOffset, 3);
            EXPECT_EQ(tileAnims[80].speedType, 0x40 | 4);
        }
        // Only the complete file delivers its pixels, bytes 24 to 27.
        if (c.result == 1) {
            EXPECT_EQ(pixelsOf(80), std::vector<uint8_t>(unit.begin() + 24, unit.end()));
        }
    }
    // ART offsets are kept by tilefromtexture unless given; a picture's are 0.
    EXPECT_EQ(body("tilefromtexture 81 { file unit.art yoff 7 }\n"), "");
    EXPECT_EQ(tileAnims[81].xOffset, 3);
    EXPECT_EQ(tileAnims[81].yOffset, 7);
    // Both statements refuse a file with more than one tile.
    EXPECT_EQ(body("dummytilefrompic 82 multi.art\ntilefromtexture 82 { file multi.art }\n"),
              "Error: \"multi.art\" has more than one tile, in importtile definition near line t.def:1\n"
              "Error: \"multi.art\" has more than one tile, in tilefromtexture definition near line t.def:2\n");
    // A file whose only tile is 0×0; importing it over a 4×4 dummy leaves width 0.
    std::vector<uint8_t> empty = writeArtFile({ArtMagic::None, 1, 0, 0, {artTile(0, 0, 0)}});
    empty.push_back(0);   // the check wants one byte past the header and the tile's entry
    dir.write("empty.art", empty);
    body("dummytile 83 4 4\ndummytilefrompic 83 empty.art\n");
    EXPECT_EQ(tileSizes[83].width, 0);
}

// A picture that cannot be imported is reported with the statement and its line, whichever
// way it fails; the tile is left as it was, but for a tile file cut short in its pixels, which
// leaves a blank tile of its size.
TEST_F(DefFamilies, PicturesThatFailToImportAreReported)
{
    // A valid 5×3 PNG cut inside its header chunk (28 bytes) or before it (12 bytes), junk with no
    // signature, and a tile file one pixel byte short.
    const Bytes good = rgbaPng(5, 3, std::vector<uint32_t>(15, 0xFF336699u));
    dir.write("cut.png", Bytes(good.begin(), good.begin() + 28));   // inside the header chunk
    dir.write("tiny.png", Bytes(good.begin(), good.begin() + 12));
    dir.write("junk.png", Bytes(64, 0xA5));
    const std::vector<uint8_t> unit = writeArtFile({ArtMagic::None, 1, 0, 0, {artTile(2, 3, 5)}});
    dir.write("cut.art", std::vector<uint8_t>(unit.begin(), unit.end() - 1));
    struct Case { const char *file, *says; int16_t width, height; };
    const Case cases[] = {
        {"cut.png", "is neither a picture nor a tile file", 4, 4},
        {"junk.png", "is neither a picture nor a tile file", 4, 4},
        {"tiny.png", "is too short for a picture or a tile file", 4, 4},
        {"cut.art", "is too short for its pixels, the tile is left blank", 2, 3},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Pictures whose data ends before their pixels: refused for that, named, the tile as it was.
    static std::deque<std::string> names;   // the cases keep pointers to these
    for (const auto &[name, file] : imageHugeClaims()) {
        dir.write(name, std::vector<uint8_t>(file.begin(), file.end()));
        names.push_back(name);
        all.push_back({names.back().c_str(), "is a picture whose data ends before its pixels", 4, 4});
    }
    const Bytes cutTga = writeTga([] {
        TgaContents t;
        t.type = 2, t.width = 6, t.height = 5, t.pixels = Bytes(6 * 5 * 3, 0x40);
        return t;
    }());
    // A 6×5 TGA with 90 pixel bytes, cut by 20 so its pixels run past the end.
    dir.write("cut.tga", std::vector<uint8_t>(cutTga.begin(), cutTga.end() - 20));
    all.push_back({"cut.tga", "is a picture whose data ends before its pixels", 4, 4});
    // A run-length BMP, whose runs take fewer bytes than raw rows: refused for its compression.
    Bytes rle = writeBmp([] {
        BmpContents b;
        b.width = 40, b.height = 40, b.palette = std::vector<Rgb>(256, Rgb{1, 2, 3}), b.values.assign(1600, 0);
        return b;
    }());
    // Byte 30 is the BMP header's compression field, and 1 marks RLE8. The file is then cut to the
    // 54-byte header, the 1024-byte palette and 40 bytes, fewer than the 1600 a raw 40×40 image
    // needs.
    rle[30] = 1;
    rle.resize(54 + 1024 + 40);
    dir.write("rle8.bmp", std::vector<uint8_t>(rle.begin(), rle.end()));
    all.push_back({"rle8.bmp", "is a BMP picture compressed as RLE8, which the program does not read", 4, 4});
    for (const Case &c : all) {
        body("dummytile 90 4 4\n");
        const std::string f = c.file;
        EXPECT_EQ(body("dummytilefrompic 90 " + f + "\n\ntilefromtexture 90 { file " + f + " }\n"),
                  "Error: \"" + f + "\" " + c.says + ", in importtile definition near line t.def:1\n" +
                  "Error: \"" + f + "\" " + c.says + ", in tilefromtexture definition near line t.def:3\n");
        EXPECT_EQ(tileSizes[90].width, c.width) << f;
        EXPECT_EQ(tileSizes[90].height, c.height) << f;
    }
}

// A block whose closing brace never comes is reported at its opening brace; the statement
// still reads what the block holds.
TEST_F(DefFamilies, UnclosedBlockAtTheEndOfTheFile)
{
    // Zeroed first so the x offset read from the unclosed block is the only source of 3.
    tileAnims[52] = {};
    EXPECT_EQ(body("echo MARK\ntilefromtexture 52\n{ xoff 3\n"), "MARK\nError on line t.def:3: '{' without a matching '}'\n");
    EXPECT_EQ(tileAnims[52].xOffset, 3);
}

TEST_F(DefFamilies, TileFromTextureWithoutAFile)
{
    tileAnims[50] = {};
    // Offsets are clamped to a signed byte: 300 to 127, -300 to -128. texhitscan sets 0x20,
    // truenpot puts 2 in spare, extra is copied.
    EXPECT_EQ(body("tilefromtexture 50 { xoffset 300 yoff -300 texhitscan truenpot extra 5 }\n"), "");
    EXPECT_EQ(tileAnims[50].xOffset, 127);
    EXPECT_EQ(tileAnims[50].yOffset, -128);
    EXPECT_EQ(tileAnims[50].speedType, 0x20);
    EXPECT_EQ(tileAnims[50].spare, 2);
    EXPECT_EQ(tileAnims[50].extra, 5);
    // Without a file the block reports; the message opens with a newline and has none before MARK.
    EXPECT_EQ(body("tilefromtexture 50 { alphacut 3 }\necho MARK\n"),
              "\nError: missing 'file name' for tilefromtexture definition near line t.def:1MARK\n");
    EXPECT_EQ(body("tilefromtexture 40000 { xoff 1 }\n"),
              "Error: missing or invalid 'tile number' for texture definition near line t.def:1\n");

    // A required CRC or size that does not match leaves the tile alone.
    body("dummytile 51 4 4\n");
    const uint32_t crc = tileGetCRC32(51);
    body("tilefromtexture 51 { ifcrc " + std::to_string(int32_t(crc + 1)) + " xoff 5 }\n"
         "tilefromtexture 51 { ifmatch { size 4 5 } yoff 6 }\n");
    EXPECT_EQ(tileAnims[51].xOffset, 0);
    EXPECT_EQ(tileAnims[51].yOffset, 0);
    // With both the CRC and the size matching, yoff is applied.
    body("tilefromtexture 51 { ifmatch { crc32 " + std::to_string(int32_t(crc)) + " size 4 4 } yoff 6 }\n");
    EXPECT_EQ(tileAnims[51].yOffset, 6);
}

TEST_F(DefFamilies, CopyTile)
{
    // Tile 61 is unit.art's 2×2 tile, then given offset 4 and flag 0x10 so the copy can be seen to
    // keep them.
    body("dummytilefrompic 61 unit.art\n");
    tileAnims[61].xOffset = 4;
    tileAnims[61].speedType = 0x10;
    const std::vector<uint8_t> source = pixelsOf(61);
    ASSERT_EQ(source.size(), 4u);

    // The copy keeps the source's size, x offset and 0x10, adds yoff 9 and texhitscan (0x30 in
    // all), and remaps each pixel through row 0 of shade table 0.
    EXPECT_EQ(body("copytile 60 { tile 61 pal 0 yoff 9 texhitscan }\n"), "");
    EXPECT_EQ(tileSizes[60].width, 2);
    EXPECT_EQ(tileAnims[60].xOffset, 4);
    EXPECT_EQ(tileAnims[60].yOffset, 9);
    EXPECT_EQ(tileAnims[60].speedType, 0x30);
    std::vector<uint8_t> want;
    for (uint8_t p : source) want.push_back(palookup[0][p]);
    EXPECT_EQ(pixelsOf(60), want);

    // Out-of-range palettes (negative ones too) and palettes without a table leave the pixels.
    EXPECT_EQ(body("copytile 62 { tile 61 pal -1 }\ncopytile 63 { tile 61 pal 252 }\ncopytile 64 { tile 61 pal 200 }\n"),
              "Error: copytile 'palette number' out of range (max=251)\n"
              "Error: copytile 'palette number' out of range (max=251)\n");
    for (int32_t tile : {62, 63, 64}) EXPECT_EQ(pixelsOf(tile), source) << tile;

    // An empty block deletes the destination; tile 40000 is refused.
    EXPECT_EQ(body("copytile 60 { }\ncopytile 65 { tile 40000 }\n"), "Error: copytile: Invalid tile number on line t.def:2\n");
    EXPECT_EQ(tileSizes[60].width, 0) << "an empty block deletes the destination";
}

TEST_F(DefFamilies, ArtFiles)
{
    // tile 200 moves the file's three tiles to 200..202; without it they land at 10..12 as the
    // file gives.
    EXPECT_EQ(body("artfile { file multi.art tile 200 }\n"), "");
    EXPECT_EQ(tileSizes[200].width, 2);
    EXPECT_EQ(tileSizes[201].width, 4);
    EXPECT_EQ(tileSizes[202].height, 1);
    EXPECT_EQ(pixelsOf(201), artPixels(4, 1, 2));
    EXPECT_EQ(body("artfile { file multi.art }\n"), "");
    EXPECT_EQ(tileSizes[10].height, 3);
    // A range moved past the last user tile is refused instead of writing past the tables.
    EXPECT_EQ(body("artfile { file multi.art tile 30702 }\nartfile { tile 5 }\nartfile { file gone.art }\n"),
              "Error: artfile: Invalid tile range on line t.def:1\n"
              "Error: missing 'file name' for artfile definition near line t.def:2\n");
    EXPECT_EQ(tileSizes[30702].width, 0);
    EXPECT_EQ(body("artfile { file multi.art tile -3 }\n"), "Error: artfile: Invalid tile number on line t.def:1\n");
}

TEST_F(DefFamilies, BasePalettesShadeAndBlendTables)
{
    // The prelude read base palette 0 shifted left by 2, shade table 0 and blend table 0.
    for (int32_t i = 0; i < 768; i += 97) EXPECT_EQ(basePalettes[0][i], uint8_t(((i * 37 + i / 3 * 11) & 63) << 2));
    EXPECT_EQ(numShades, 32);
    EXPECT_EQ(memcmp(palookup[0], filled(8192, 1).data(), 8192), 0);
    EXPECT_EQ(memcmp(blendtable[0], filled(65536, 3).data(), 65536), 0);

    // One block collects each refusal in order: copying itself, copying a palette that does not
    // exist, shift 8, raw without a file, offset -1, a missing file, and offset 1 that leaves
    // fewer than 768 bytes; number 256 is out of range.
    EXPECT_EQ(body("basepalette 3 { copy 3 copy 9 raw { file p.pal shiftleft 8 } raw { offset 1 } "
                   "raw { file p.pal offset -1 } raw { file gone.pal } raw { file p.pal offset 1 } }\n"
                   "basepalette 256 { copy 0 }\n"),
              "Error: basepalette: Invalid source basepal number on line t.def:1\n"
              "Error: basepalette: Source basepal does not exist on line t.def:1\n"
              "Error: basepalette: Invalid left shift provided on line t.def:1\n"
              "Error: basepalette: No filename provided on line t.def:1\n"
              "Error: basepalette: Invalid file offset on line t.def:1\n"
              "Error: basepalette: Failed opening \"gone.pal\" on line t.def:1\n"
              "Error: basepalette: Read failed on line t.def:1\n"
              "Error: basepalette: Invalid basepal number on line t.def:2\n");
    // None of those steps created base palette 3.
    EXPECT_EQ(basePalettes[3], nullptr);
    body("basepalette 0 { undef }\n");
    // Undefining base palette 0 clears bit 1 of the flags.
    EXPECT_EQ(paletteLoadedFlags, 6);

    // An 8192-byte shade file, a 256-byte remap, copies and removal.
    EXPECT_EQ(body("palookup 5 { raw { file shades.dat } }\npalookup 6 { raw { file remap.dat } }\n"
                   "palookup 7 { copy 5 }\npalookup 8 { copy 99 copy 8 }\n"),
              "Error: palookup: Source palookup does not exist on line t.def:4\n"
              "Error: palookup: Invalid source pal number on line t.def:4\n");
    EXPECT_EQ(memcmp(palookup[5], filled(8192, 1).data(), 8192), 0);
    EXPECT_EQ(memcmp(palookup[7], palookup[5], 8192), 0);
    const std::vector<uint8_t> remap = filled(256, 9);
    for (int32_t c = 0; c < 256; c += 17) EXPECT_EQ(palookup[6][c], palookup[0][remap[size_t(c)]]) << c;
    // With shade table 0 gone (flags down to 4), every part of a palookup block is refused.
    body("palookup 0 { undef }\n");
    EXPECT_EQ(paletteLoadedFlags, 4);
    EXPECT_EQ(body("palookup 9 { raw { file remap.dat } fogpal { r 1 } makepalookup { remappal 3 } copy 0 }\n"),
              "Error: palookup: Shade tables not loaded on line t.def:1\n"
              "Error: palookup: Shade tables not loaded on line t.def:1\n"
              "Error: palookup: Shade tables not loaded on line t.def:1\n"
              "Error: palookup: Shade tables not loaded on line t.def:1\n");
    // makepalookup with neither remappal nor remapself is refused.
    EXPECT_EQ(body("palookup 9 { makepalookup { r 1 } }\n"), "Error: palookup: Invalid remappal on line t.def:1\n");

    // Blend table 2 copies 0; table 3 refuses an absent source, itself and a 256-byte file;
    // undefining 0 clears bit 4, and copying 2 back sets it again.
    EXPECT_EQ(body("blendtable 2 { copy 0 }\nblendtable 3 { copy 4 copy 3 raw { file remap.dat } }\nblendtable 0 { undef }\n"),
              "Error: blendtable: Source blendtable does not exist on line t.def:2\n"
              "Error: blendtable: Invalid source blendtable number on line t.def:2\n"
              "Error: blendtable: Read failed on line t.def:2\n");
    EXPECT_EQ(memcmp(blendtable[2], filled(65536, 3).data(), 65536), 0);
    EXPECT_EQ(paletteLoadedFlags & 4, 0);
    body("blendtable 0 { copy 2 }\n");
    EXPECT_EQ(paletteLoadedFlags & 4, 4);
}

// The renderer draws translucent surfaces through the selected table: freeing it (or the
// range holding it) leaves the renderer with none, not with the freed memory, and a table
// made again under that number is the one it draws with.
TEST_F(DefFamilies, FreeingTheSelectedBlendTableTakesItFromTheRenderer)
{
    ASSERT_NE(blendtable[0], nullptr);
    curBlendTable = -1;   // selected afresh
    paletteSelectBlendTable(0, 0);
    ASSERT_EQ(drawBlendTable, blendtable[0]);
    // Freeing table 2 leaves the renderer's table 0 in place; freeing range 0..1 clears the
    // pointer along with table 0.
    EXPECT_EQ(body("blendtable 2 { copy 0 }\nundefblendtablerange 2 2\n"), "");
    EXPECT_EQ(drawBlendTable, blendtable[0]) << "another table went";
    EXPECT_EQ(body("blendtable 2 { copy 0 }\nundefblendtablerange 0 1\n"), "");
    EXPECT_EQ(blendtable[0], nullptr);
    EXPECT_EQ(drawBlendTable, nullptr);
    // Recreating table 0 hands the renderer the new table.
    EXPECT_EQ(body("blendtable 0 { copy 2 }\n"), "");
    ASSERT_NE(blendtable[0], nullptr);
    EXPECT_EQ(drawBlendTable, blendtable[0]);
    EXPECT_EQ(body("blendtable 0 { undef }\n"), "");
    EXPECT_EQ(drawBlendTable, nullptr);
}

TEST_F(DefFamilies, MakePalookupAndSimplePaletteStatements)
{
    const char *where = "for palookup definition near line t.def:1";
    struct Case {
        const char *block;
        std::string log;
    };
    // Each block is one makepalookup; only the last, palette 20 remapped from 0, succeeds, and red
    // 70 is accepted there.
    const Case cases[] = {
        {"red 1", std::string("Error: missing 'palette number' ") + where + "\n"},
        {"pal 0 remapself", std::string("Error: 'palette number' out of range (1 .. 251) ") + where + "\n"},
        {"pal 20 remappal 21 remapself", std::string("Error: must have exactly one of either 'remappal' or 'remapself' ") + where + "\n"},
        {"pal 20 remapself remapself", std::string("Error: must have exactly one of either 'remappal' or 'remapself' ") + where + "\n"},
        {"pal 20 remappal 252", std::string("Error: 'remap palette number' out of range (max=251) ") + where + "\n"},
        {"pal 20 remappal 30", std::string("Error: 'remap palette number' 30 has no shade table ") + where + "\n"},
        {"pal 20 remappal 0 red 70", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(body(std::string("makepalookup { ") + c.block + " }\n"), c.log) << c.block;
    // The accepted block created palette 20 and left its nofloorpal flag at 1.
    ASSERT_NE(palookup[20], nullptr);
    EXPECT_EQ(paletteNoFloorPal[20], 1);

    // 5 is refused and 64 taken; the three range statements each report their bad bounds.
    EXPECT_EQ(body("numalphatables 5\nnumalphatables 64\nundefpalookuprange 10 5\nundefbasepaletterange 0 256\n"
                   "undefblendtablerange -1 3\n"),
              "Error: numalphatables: Invalid value on line t.def:1\n"
              "Error: undefpalookuprange: Invalid range on line t.def:3\n"
              "Error: undefbasepaletterange: Invalid range on line t.def:4\n"
              "Error: undefblendtablerange: Invalid range on line t.def:5\n");
    EXPECT_EQ(numAlphaTables, 64);

    // Colour 4's components become 252, 0 and 252, so 63 and 70 both end at 252. 2dcolidxrange 250
    // 5 100 fills 250..255 with 5..10 and leaves 249 unpinned. nofloorpalrange -4 3 leaves palette
    // 0 clear and sets 3.
    body("2dcol 300 1 2 3\n2dcol -1 1 2 3\n2dcol 4 63 0 70\n2dcolidxrange 250 5 100\n2dcolidxrange -3 5 100\n"
         "shadefactor 7\nnofloorpalrange -4 3\n");
    EXPECT_EQ(color2dRgb[4][0], 252);
    EXPECT_EQ(color2dRgb[4][1], 0);
    EXPECT_EQ(color2dRgb[4][2], 252);
    EXPECT_EQ(color2dIndex[250], 5);
    EXPECT_EQ(color2dIndex[255], 10);
    EXPECT_EQ(color2dPinned[249], 0);
    EXPECT_EQ(shadeFactor, 7);
    EXPECT_EQ(shadeFactorFloat, 7.0f);
    EXPECT_EQ(paletteNoFloorPal[0], 0);
    EXPECT_EQ(paletteNoFloorPal[3], 1);
}

TEST_F(DefFamilies, VoxelsAndSkies)
{
    // definevoxeltiles with no voxel defined before it only warns.
    EXPECT_EQ(body("definevoxeltiles 10 20\n"), "Warning: Ignoring voxel tiles definition.\n");
    // A backwards tile0/tile1 range warns and maps 90..100 to slot 0; tile 40000 reports; scale
    // 0.5 becomes 32768 (0.5 × 65536) and rotate sets flag bit 1.
    EXPECT_EQ(body("voxel v.kvx { tile0 100 tile1 90 scale 0.5 rotate tile 40000 }\n"),
              "Warning: voxel: backwards tile range on line t.def:1\nError: voxel: Invalid tile number on line t.def:1\n");
    for (int32_t tile : {90, 95, 100}) EXPECT_EQ(tileVoxels[size_t(tile)], 0) << tile;
    EXPECT_EQ(tileVoxels[101], -1);
    EXPECT_EQ(voxelScales[0], 32768);
    EXPECT_EQ(voxelFlagBits[0] & 1, 1);
    // After a voxel block, definevoxeltiles still finds no voxel to attach to.
    EXPECT_EQ(body("definevoxeltiles 10 20\n"), "Warning: Ignoring voxel tiles definition.\n") << "voxel forgets its slot";
    // Huge scales clamp to the int32 limits in slots 1 and 2; definevoxel takes slot 3, and
    // definevoxeltiles 7 8 maps tile 8 to it.
    EXPECT_EQ(body("voxel v.kvx { scale 1e30 }\nvoxel v.kvx { scale -1e30 }\ndefinevoxel v.kvx\ndefinevoxeltiles 7 8\n"), "");
    EXPECT_EQ(voxelScales[1], INT32_MAX);
    EXPECT_EQ(voxelScales[2], INT32_MIN);
    EXPECT_EQ(tileVoxels[8], 3);
    EXPECT_EQ(body("definevoxel gone.kvx\n"), "Failure loading voxel file \"gone.kvx\"\n");
    // All slots are marked used, so the next voxel statement is refused.
    defVoxelNextSlot = MAXVOXELS;
    // The block is then read as statements: "tile" is a keyword of its own.
    EXPECT_EQ(body("voxel v.kvx { tile 5 }\n"), "Maximum number of voxels (1024) already defined.\n"
                                                "Error on line t.def:1.\nError on line t.def:1: expecting '{'\n"
                                                "Error on line t.def:1.\n");

    // Of the two lognumtiles the first, 3, stays; panel 3 sets offset 16 while panel 4 is left at
    // 0; tile 40000 makes no record and tile -1 does.
    EXPECT_EQ(body("multipsky 2000 { lognumtiles 3 lognumtiles 5 panel 3 16 panel 4 17 panel 16 1 horizfrac 9 "
                   "yoffset 8 yscale 7 }\nmultipsky 40000 { lognumtiles 1 }\nmultipsky -1 { yoffset 3 }\n"),
              "");
    const ParallaxSky *sky = skyGetParallax(2000);
    EXPECT_EQ(sky->lognumtiles, 3);
    EXPECT_EQ(sky->tileOffsets[3], 16);
    EXPECT_EQ(sky->tileOffsets[4], 0);
    EXPECT_EQ(sky->horizfrac, 9);
    EXPECT_EQ(sky->yoffset, 8);
    EXPECT_EQ(sky->yscale, 7);
    EXPECT_EQ(skyGetParallax(-1)->yoffset, 3);
    EXPECT_EQ(parallaxSkyCount, 2) << "no record for the skipped tile";
}

TEST_F(DefFamilies, HardwareRendererStatementsOnlyCheck)
{
    // orig_sizex and orig_sizey set the tile's size even though t.png is not a picture.
    EXPECT_EQ(body("texture 500 { pal 0 { file t.png orig_sizex 64 orig_sizey 32 } }\n"), "");
    EXPECT_EQ(tileSizes[500].width, 64);
    EXPECT_EQ(tileSizes[500].height, 32);
    // A missing file reports; a size of 40000 is refused without a message; both leave width 0.
    EXPECT_EQ(body("texture 501 { pal 0 { file gone.png orig_sizex 64 orig_sizey 32 } }\n"
                   "texture 502 { pal 0 { file t.png orig_sizex 40000 orig_sizey 32 } }\n"),
              "Error: file \"gone.png\" does not exist\n");
    EXPECT_EQ(tileSizes[501].width, 0);
    EXPECT_EQ(tileSizes[502].width, 0);
    // Each error names the line of its own block: 1 for tile 40000, 5 for palette 300, 6 and 7 for
    // the blocks without a file.
    EXPECT_EQ(body("texture 40000 {\n pal 0 { file t.png }\n}\ntexture 5 {\n pal 300 { file t.png }\n detail { }\n pal 1 { }\n}\n"),
              "Error: missing or invalid 'tile number' for texture definition near line t.def:1\n"
              "Error: missing or invalid 'palette number' for texture definition near line t.def:5\n"
              "Error: missing 'file name' for texture definition near line t.def:6\n"
              "Error: missing 'file name' for texture definition near line t.def:7\n");

    // A skybox given only its front face reports each of the five missing faces.
    EXPECT_EQ(body("skybox { tile 5 front t.png }\n"),
              "Error: skybox: missing 'right face filename' near line t.def:1\n"
              "Error: skybox: missing 'back face filename' near line t.def:1\n"
              "Error: skybox: missing 'left face filename' near line t.def:1\n"
              "Error: skybox: missing 'top face filename' near line t.def:1\n"
              "Error: skybox: missing 'bottom face filename' near line t.def:1\n");
    // One report per statement, in order; alphahackrange 10 5 only warns.
    EXPECT_EQ(body("tint { r 1 }\nhighpalookup { pal 5 }\nhighpalookup { basepal 0 pal 252 }\nhighpalookup { basepal 0 pal 5 }\n"
                   "undefmodelof 40000\nalphahackrange 10 5 1\ndefinemodelskin 0 gone.png\n"),
              "Error: tint: missing 'palette number' near line t.def:1\n"
              "Error: missing or invalid 'base palette number' for highpalookup definition near line t.def:2\n"
              "Error: missing or invalid 'palette number' for highpalookup definition near line t.def:3\n"
              "Error: missing 'file name' for highpalookup definition near line t.def:4\n"
              "Error: undefmodelof: Invalid tile number on line t.def:5\n"
              "Warning: alphahackrange: backwards tile range on line t.def:6\n"
              "Error: file \"gone.png\" does not exist\n");
    // Each sub-block of the model reports on its own line.
    EXPECT_EQ(body("model m {\n frame { name f }\n anim { frame1 b }\n anim { frame0 a }\n skin { pal 0 }\n hud { }\n}\n"),
              "Error: model: frame: Invalid tile range on line t.def:2\n"
              "Error: missing 'start frame' for anim definition near line t.def:3\n"
              "Error: missing 'end frame' for anim definition near line t.def:4\n"
              "Error: missing 'skin filename' for skin definition near line t.def:5\n"
              "Error: hud: Invalid tile range on line t.def:6\n");
}
