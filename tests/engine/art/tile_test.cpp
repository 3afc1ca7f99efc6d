// ART files and the tile tables: headers, pixels across tiles and files, in-memory tiles,
// per-map ART with its restore, animation, and the tile operations.
#include <gmock/gmock.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "containers.h"
#include "osd.h"
#include "tile_fixture.h"
#include "palette.h"
#include "voxel.h"

namespace {

using TileTest = TileFixture;

// Builds an ArtFileLayout from a first tile number, its tiles and its signature. Fields not set
// here keep their defaults, and tests overwrite version or lastTile afterwards to make bad
// headers.
ArtFileLayout artOf(int32_t first, std::vector<ArtTileLayout> tiles, ArtMagic magic = ArtMagic::None)
{
    ArtFileLayout a;
    a.firstTile = first;
    a.tiles = std::move(tiles);
    a.magic = magic;
    return a;
}

// Each case writes tiles000.art, loads it and checks both the log line and the player-facing
// problem text. A refused file leaves tile 5 unsized; a good one reads back the pixels it was
// given.
TEST_F(TileTest, HeaderVariantsAndTheirMessages)
{
    struct Case {
        const char *what;
        ArtFileLayout art;
        const char *message;  // null: the file loads
        const char *problem;  // what the player is told of it
    };
    ArtFileLayout badVersion = artOf(5, {artTile(8, 8, 1)});
    badVersion.version = 2;
    // Five tiles from 30700 end at 30704, one past the 0 to 30703 range the expected message
    // names.
    ArtFileLayout pastEnd = artOf(30700, {artTile(8, 8, 1), {}, {}, {}, {}});
    ArtFileLayout reversed = artOf(10, {artTile(8, 8, 1)});
    // A stored last tile of 9 against a first of 10 makes the range run backwards.
    reversed.lastTile = 9;
    // One tile starting at -5 makes both ends -5, below the range.
    ArtFileLayout negative = artOf(-5, {artTile(8, 8, 1)});
    const Case cases[] = {
        {"no magic", artOf(5, {artTile(8, 8, 1)}), nullptr, ""},
        {"magic", artOf(5, {artTile(8, 8, 1)}, ArtMagic::Full), nullptr, ""},
        {"half a magic", artOf(5, {artTile(8, 8, 1)}, ArtMagic::BadSecondHalf), "loadpics: Invalid art file, tiles000.art\n",
         "\"tiles000.art\" is not a tile file: it starts with half of a tile file's signature."},
        {"version 2", badVersion, "loadpics: Invalid art file version in tiles000.art\n",
         "\"tiles000.art\" is not a tile file: its version is 2, not 1."},
        {"last tile 30704", pastEnd, "loadpics: Invalid localtilestart or localtileend in tiles000.art\n",
         "\"tiles000.art\" is damaged: its tiles 30700 to 30704 are outside 0 to 30703."},
        {"last below first", reversed, "loadpics: localtileend < localtilestart in tiles000.art\n",
         "\"tiles000.art\" is damaged: its last tile 9 comes before its first, 10."},
        {"negative first tile", negative, "loadpics: Invalid localtilestart or localtileend in tiles000.art\n",
         "\"tiles000.art\" is damaged: its tiles -5 to -5 are outside 0 to 30703."},
    };
    // SCOPED_TRACE tags any failure with the case name. Tables and files from the previous case
    // are cleared by the TearDown at the end of the loop body.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeArt("tiles000.art", c.art);
        std::string out = load();
        EXPECT_STREQ(artLoadProblem(), c.problem);
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
            // A refused file must not size any tile, so tile 5 keeps width 0.
            EXPECT_EQ(tileSizes[5].width, 0);
        } else {
            EXPECT_EQ(out.find("loadpics:"), std::string::npos) << out;
            ASSERT_EQ(tileSizes[5].width, 8);
            // tileLoad returns 1 once the pixels are resident, and resident() reads them back for
            // comparison.
            ASSERT_EQ(tileLoad(5), 1);
            EXPECT_EQ(resident(5), artPixels(8, 8, 1));
        }
        // TearDown is called by hand so the next case starts with empty tile tables.
        TearDown();
    }
    // A header without a signature is 16 bytes and one with the full signature is 24, as the
    // offsets in the next test show. So 3 and 10 bytes end inside a plain header, and 19 ends
    // inside a signed one.
    for (size_t length : {3, 10, 19}) {
        std::vector<uint8_t> whole = writeArtFile(artOf(5, {artTile(8, 8, 1)}, length == 19 ? ArtMagic::Full : ArtMagic::None));
        // Only the first length bytes of the complete file are written.
        dir.write("tiles000.art", std::vector<uint8_t>(whole.begin(), whole.begin() + long(length)));
        EXPECT_NE(load().find("loadpics: Invalid art file, tiles000.art\n"), std::string::npos) << length;
        EXPECT_EQ(std::string(artLoadProblem()),
                  "\"tiles000.art\" is cut short: its " + std::to_string(length) + " bytes end inside its header.");
        TearDown();
    }
    // Only the first file that cannot be used is told of; with none at all, that.
    std::remove(dir.file("tiles000.art").c_str());
    // With tiles000.art gone, two bad files remain. Only the first one met, tiles003.art, gets its
    // problem reported.
    writeArt("tiles003.art", badVersion);
    writeArt("tiles004.art", reversed);
    load();
    EXPECT_STREQ(artLoadProblem(), "\"tiles003.art\" is not a tile file: its version is 2, not 1.");
    TearDown();
    std::remove(dir.file("tiles003.art").c_str());
    std::remove(dir.file("tiles004.art").c_str());
    // With every tile file removed, no file is counted as read and the problem text says none was
    // found.
    load();
    EXPECT_EQ(artFilesRead, 0);
    EXPECT_STREQ(artLoadProblem(), "No tile file was found (tiles000.art and those numbered after it).");
    TearDown();
}

// Tiles are read in a scrambled order that jumps between the two files and back, so no read may
// depend on where the previous one ended.
TEST_F(TileTest, PixelsAreReadAcrossTilesAndFilesInAnyOrder)
{
    // A negative size is an empty tile with no pixels in the file.
    writeArt("tiles000.art", artOf(0, {artTile(4, 3, 1), artTile(2, 5, 2), artTile(-3, 4, 9), artTile(5, 5, 3)}));
    writeArt("tiles001.art", artOf(100, {artTile(3, 3, 4), artTile(0, 0, 0), artTile(6, 2, 5)}, ArtMagic::Full));
    load();

    // The first pixels follow a 16-byte header and a table of 8 bytes per tile: 16 + 8 * 4 = 48.
    EXPECT_EQ(tileFileOffsets[0], 16 + 8 * 4);
    // Tile 3 comes after tile 0's 4 * 3 = 12 bytes and tile 1's 2 * 5 = 10. Tile 2's negative size
    // adds nothing.
    EXPECT_EQ(tileFileOffsets[3], 16 + 8 * 4 + 12 + 10);
    // The signed file's header is 24 bytes, plus 8 * 3 for its table, plus tile 100's 9 bytes; the
    // 0 x 0 tile 101 adds none. That gives 57.
    EXPECT_EQ(tileFileOffsets[102], 24 + 8 * 3 + 9);
    EXPECT_EQ(tileFileNums[102], 1);
    // The negative width is stored as an empty 0 x 0 tile, which tileLoad refuses with 0.
    EXPECT_EQ(tileSizes[2].width, 0);
    EXPECT_EQ(tileSizes[2].height, 0);
    EXPECT_EQ(tileLoad(2), 0);

    struct Want {
        int16_t tile;
        int32_t w, h;
        uint8_t seed;
    };
    // Tile 3 appears first and last, so a tile read once must read the same again after other
    // files were opened.
    const Want order[] = {{3, 5, 5, 3}, {0, 4, 3, 1}, {102, 6, 2, 5}, {1, 2, 5, 2}, {100, 3, 3, 4}, {3, 5, 5, 3}};
    for (const Want &w : order) {
        SCOPED_TRACE(w.tile);
        // Dropping the cached pointer forces each tileLoad to read from disk again.
        tileData[w.tile] = nullptr;
        ASSERT_EQ(tileLoad(w.tile), 1);
        // A tile loaded from a file is held with lock 199.
        EXPECT_EQ(tileLocks[w.tile], 199);
        EXPECT_EQ(resident(w.tile), artPixels(w.w, w.h, w.seed));
    }
    // The CRC covers the tile's 9 packed pixels, matching zlib's crc32 over the same bytes.
    EXPECT_EQ(tileGetCRC32(100), crc32(0, artPixels(3, 3, 4).data(), 9));
    // Width goes in the low 16 bits and height in the high ones: 6 | 2 << 16 is 131078.
    EXPECT_EQ(tileGetSize(102), 6 | 2 << 16);
    // A negative tile number loads nothing.
    EXPECT_EQ(tileLoad(int16_t(-1)), 0);
}

// Tiles from an ART file inside a zip are marked in memory; the empty tile 1 is not.
TEST_F(TileTest, ArtInAZipIsKeptCompressedAndLoadedWithoutTheContainer)
{
    std::vector<uint8_t> art = writeArtFile(artOf(0, {artTile(16, 16, 1), artTile(0, 0, 0), artTile(8, 4, 2)}));
    std::string          zip = dir.write("tiles.zip", ZipWriter().deflated("tiles000.art", art).finish());
    ASSERT_EQ(zipAddContainer(zip.c_str()), 0);
    load();
    EXPECT_EQ(tileFileNums[0], ARTFILE_INMEMORY);
    EXPECT_TRUE(tileIsInMemory(0));
    EXPECT_FALSE(tileIsInMemory(1));
    EXPECT_TRUE(tileIsInMemory(2));

    // The container is closed, forgotten and deleted before any pixels are read. Successful loads
    // therefore prove the pixels come from the kept compressed copy.
    zipClose();
    zipForgetContainers();
    std::remove(zip.c_str());
    ASSERT_EQ(tileLoad(0), 1);
    EXPECT_EQ(resident(0), artPixels(16, 16, 1));
    ASSERT_EQ(tileLoad(2), 1);
    EXPECT_EQ(resident(2), artPixels(8, 4, 2));
    EXPECT_EQ(tileLoad(1), 0);
}

// A tile whose pixels run past the end of an ART file in a container is left empty rather
// than allocated and packed at its stated size; the tiles before it keep theirs.
TEST_F(TileTest, ArtInAZipCutShortLeavesTheCutTileEmpty)
{
    // Dropping the last byte cuts the 16 x 16 second tile one byte short of its 256.
    std::vector<uint8_t> art = writeArtFile(artOf(0, {artTile(8, 4, 1), artTile(16, 16, 2)}));
    art.resize(art.size() - 1);
    // The second tile claims 32767x32767 pixels in a file a few hundred bytes long.
    std::vector<uint8_t> huge = writeArtFile(artOf(0, {artTile(8, 4, 1), artTile(2, 2, 2)}));
    // Sets the little-endian 16-bit values at file offsets 18 and 22, inside the tile table after
    // the 16-byte header, to 0x7FFF.
    huge[16 + 2] = huge[16 + 6] = 0xFF, huge[16 + 3] = huge[16 + 7] = 0x7F;
    // The same checks run for a file cut short and for one that claims an impossible size. Both
    // must leave tile 1 empty while tile 0 loads.
    for (const auto &[name, bytes] : {std::pair{"cut", art}, std::pair{"huge", huge}}) {
        std::string zip = dir.write("tiles.zip", ZipWriter().stored("tiles000.art", bytes).finish());
        ASSERT_EQ(zipAddContainer(zip.c_str()), 0);
        EXPECT_THAT(load(), testing::HasSubstr("tile 1 of \"tiles000.art\" is cut short")) << name;
        EXPECT_TRUE(tileIsInMemory(0)) << name;
        EXPECT_FALSE(tileIsInMemory(1)) << name;
        EXPECT_EQ(tileGetSize(1), 0) << name;
        ASSERT_EQ(tileLoad(0), 1) << name;
        EXPECT_EQ(resident(0), artPixels(8, 4, 1)) << name;
        EXPECT_EQ(tileLoad(1), 0) << name;
        zipClose();
        zipForgetContainers();
        std::remove(zip.c_str());
        // The zip is removed and both tiles deleted so the second pass starts with nothing from
        // the first.
        for (int32_t t = 0; t < 2; t++) tileDelete(t);
    }
}

// A 64 x 64 tile in a 65536-byte cache occupies 4096 bytes. The report shows this as SIZ:4096, 4
// KB used of 64 KB, with the load lock 199.
TEST_F(TileTest, CacheinfoReportsTheTileCache)
{
    writeArt("tiles000.art", artOf(0, {artTile(64, 64, 1)}));
    load(65536);
    tileLoad(0);
    std::string out = captureLogText([] { OSD_Dispatch("cacheinfo"); });
    EXPECT_NE(out.find("CAC:0 OFS:0x00000000 SIZ:4096 LCK:199 PIC:0 OVH:0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Cache size:  64 KB\nUsed:        4 KB\n"), std::string::npos) << out;
}

// The file exists when the tables are built but is gone when the pixels are wanted. Only the later
// read reports the failure.
TEST_F(TileTest, AMissingArtFileAtReadTimeIsReported)
{
    writeArt("tiles000.art", artOf(0, {artTile(4, 4, 1)}));
    load();
    std::remove(dir.file("tiles000.art").c_str());
    std::string out = captureLogText([] { tileLoad(0); });
    EXPECT_EQ(out, "Failed opening ART file \"tiles000.art\"!\n");
}

// A 300 x 300 tile needs 90000 bytes, more than the 65536-byte cache. The load returns 0 with a
// log line instead of stopping.
TEST_F(TileTest, ATileLargerThanTheCacheIsRefusedNotFatal)
{
    writeArt("tiles000.art", artOf(0, {artTile(300, 300, 1)}));
    load(65536);
    int32_t     loaded = -1;
    std::string out = captureLogText([&] { loaded = tileLoad(0); });
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(tileData[0], nullptr);
    EXPECT_EQ(out, "Tile 0 (300x300) does not fit in the tile cache\n");

    // tileCreate at the same size is refused as well and leaves tile 1 unsized.
    uint8_t *created = captureLogText([&] { loaded = tileCreate(1, 300, 300) != nullptr; }).empty() ? nullptr : tileData[1];
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(tileSizes[1].width, 0);
}

// A block freed by a soft delete and handed back to a new tile must come back zeroed.
TEST_F(TileTest, CreatedTilesAreBlankEvenInAReusedBlock)
{
    load(65536);
    uint8_t *first = tileCreate(1, 200, 300);
    ASSERT_NE(first, nullptr);
    // A created tile is held with lock 255.
    EXPECT_EQ(tileLocks[1], 255);
    memset(first, 0xAB, 200 * 300);
    tileSoftDelete(1);  // lock 1: its block may now be reused

    uint8_t *second = tileCreate(2, 300, 200);
    // 300 x 200 is the same 60000 bytes as 200 x 300, so the freed block is reused. Its old 0xAB
    // bytes must not show through.
    ASSERT_EQ(second, first);
    EXPECT_EQ(tileData[1], nullptr);
    EXPECT_EQ(resident(2), std::vector<uint8_t>(60000, 0));
    // The low nibble is the width's exponent and the high one the height's: 300 gives 8 (256 ≤ 300
    // < 512) and 200 gives 7.
    EXPECT_EQ(tilePicSizes[2], 8 | 7 << 4);
}

// Walls of old maps read past a tile's last column when its height is not a power of two:
// such a block keeps as many bytes more as the next power of two lies above the height (or
// the width, which a turned copy makes its height), repeating the tile from its start,
// whichever way the tile came in.
TEST_F(TileTest, ResidentTilesKeepSpareBytesRepeatingTheirStart)
{
    // Examples of the spare byte count: 3 x 48 keeps 64 - 48 = 16, 7 x 300 keeps 512 - 300 = 212,
    // and 48 x 64 takes its 16 from the width.
    struct Size { int32_t w, h, spare; };
    static const Size kSizes[] = {{3, 48, 16}, {1, 1, 3}, {7, 300, 212}, {5, 6, 3}, {2, 3, 1}, {64, 64, 0},
                                  {2, 511, 1}, {4, 600, 0}, {48, 64, 16}};
    for (const Size &c : kSizes) EXPECT_EQ(tileOverrunBytes(c.w, c.h), c.spare) << c.w << "x" << c.h;

    writeArt("tiles000.art", artOf(0, {artTile(3, 48, 1), artTile(1, 1, 2), artTile(7, 300, 3)}));
    load();
    // Tile 3 arrives packed through tileSetData. Tile 4 is created and filled by a section copy.
    // Tiles 0 to 2 come from the file, so each way a tile can arrive is checked.
    std::vector<uint8_t> const packed = artPixels(5, 6, 4);
    tileSetSize(3, 5, 6);
    tileSetData(3, 30, packed.data());
    ASSERT_NE(tileCreate(4, 2, 3), nullptr);
    // Copies a 2 x 3 section from tile 0 at (0, 0) into tile 4 at (0, 0).
    tileCopySection(0, 0, 0, 2, 3, 4, 0, 0);
    auto spareRepeatsTheStart = [](int32_t t) {
        int32_t const n = tileSizes[t].width * tileSizes[t].height;
        for (int32_t i = 0; i < tileOverrunBytes(tileSizes[t].width, tileSizes[t].height); i++)
            if (tileData[t][n + i] != tileData[t][i % n]) return false;
        return true;
    };
    // Tiles 0 to 3 are loaded into the cache. Tile 4 is already resident from tileCreate.
    for (int32_t t = 0; t < 4; t++) ASSERT_EQ(tileLoad(int16_t(t)), 1) << t;
    for (int32_t t = 0; t < 5; t++) EXPECT_TRUE(spareRepeatsTheStart(t)) << t;
    // Column-major indexing: tile 4's byte 5 is (1, 2) at 1 * 3 + 2, and tile 0's byte 50 is (1,
    // 2) at 1 * 48 + 2.
    EXPECT_EQ(resident(4)[5], resident(0)[50]);   // the section came over
    // No block reaches into the spare bytes of another.
    auto end = [](int32_t t) {
        return tileData[t] + tileSizes[t].width * tileSizes[t].height + tileOverrunBytes(tileSizes[t].width, tileSizes[t].height);
    };
    for (int32_t a = 0; a < 5; a++)
        for (int32_t b = 0; b < 5; b++) {
            if (a == b) continue;
            // Each pair's ranges, spare bytes included, must lie wholly apart.
            EXPECT_TRUE(tileData[b] >= end(a) || end(b) <= tileData[a]) << a << " and " << b;
        }
}

// The exponent is the largest power of two not above the size, with 1 as the floor for 0 and 1.
// For example, 100 gives 6 since 64 ≤ 100 < 128. The fixed height of 64 puts 6 in the high nibble.
TEST_F(TileTest, SizeExponents)
{
    struct Case {
        int32_t dimension;
        uint8_t exponent;
    };
    const Case cases[] = {{64, 6}, {100, 6}, {3, 1}, {4, 2}, {20000, 14}, {0, 1}, {1, 1}};
    for (const Case &c : cases) {
        tileSetSize(9, c.dimension, 64);
        EXPECT_EQ(tilePicSizes[9], c.exponent | 6 << 4) << c.dimension;
    }
}

// artAnimWord packs frame count, type, x and y offset, speed and an extra byte. Unpacking gives
// the fields back, with the type and speed sharing one byte: 0x80 | 4 = 0x84.
TEST_F(TileTest, AnimationWordsAndOffsets)
{
    artUnpackAnim(20, artAnimWord(5, 0x80, -3, 7, 4, 9));
    EXPECT_EQ(tileAnims[20].frameCount, 5);
    EXPECT_EQ(tileAnims[20].xOffset, -3);
    EXPECT_EQ(tileAnims[20].yOffset, 7);
    EXPECT_EQ(tileAnims[20].speedType, 0x84);
    EXPECT_EQ(tileAnims[20].extra, 9);

    struct Case {
        uint32_t type, frames, speed;
        int32_t  clock, offset;
    };
    // Types 0x80 and 0xC0 at the same clock give 1 and -1. Speed 2 at clock 36 gives the same
    // offset as speed 0 at clock 9, and 36 is 9 << 2. Type 0 and a frame count of 0 give no
    // offset.
    const Case cases[] = {
        {0x80, 3, 0, 9, 1},  {0xC0, 3, 0, 9, -1}, {0x40, 3, 0, 4, 2},  {0x40, 3, 0, 2, 2},
        {0x40, 3, 0, 6, 0},  {0x80, 3, 2, 36, 1}, {0x00, 3, 0, 9, 0},  {0x80, 0, 0, 9, 0},
    };
    for (const Case &c : cases) {
        artUnpackAnim(20, artAnimWord(c.frames, c.type, 0, 0, c.speed));
        tileAnimClock = c.clock;
        EXPECT_EQ(tileAnimOffset(20, 0), c.offset) << "type " << c.type << " clock " << c.clock;
    }
    // The animation clock is a global, so it is put back to 0 for later tests.
    tileAnimClock = 0;
}

// Pixels handed over with tileSetData are kept compressed and unpacked into the cache on load.
// 1024 bytes all equal to 7 must compress below their own size.
TEST_F(TileTest, InMemoryTilesAreDecompressedIntoTheCache)
{
    load();
    std::vector<uint8_t> pixels(32 * 32, 7);
    tileSetSize(50, 32, 32);
    tileSetData(50, 32 * 32, pixels.data());
    EXPECT_TRUE(tileIsInMemory(50));
    EXPECT_EQ(tileFileNums[50], ARTFILE_INMEMORY);
    EXPECT_LT(tileCompressedSizes[50], 32 * 32);
    ASSERT_EQ(tileLoad(50), 1);
    EXPECT_EQ(resident(50), pixels);

    // A dummy tile counts as in memory but has no compressed data.
    tileSetDummy(51);
    EXPECT_TRUE(tileIsInMemory(51));
    EXPECT_EQ(tileCompressedData[51], nullptr);

    // Deleting clears the in-memory mark, the compressed copy and the size, so nothing can be
    // loaded after it.
    tileDelete(50);
    EXPECT_FALSE(tileIsInMemory(50));
    EXPECT_EQ(tileCompressedData[50], nullptr);
    EXPECT_EQ(tileSizes[50].width, 0);
    EXPECT_EQ(tileLoad(50), 0);
}

// Every table that per-map ART changes, to compare before and after a restore.
struct TileTables {
    std::vector<TileSize> sizes;
    std::vector<uint8_t>  anims, fileNums, picSizes, inMemory, links;
    std::vector<int64_t>  offsets;
    std::vector<uint8_t *> compressed;

    static TileTables take()
    {
        TileTables t;
        t.sizes.assign(tileSizes, tileSizes + MAXTILES);
        // The animation and link tables are copied as raw bytes, so any field difference shows.
        const uint8_t *a = reinterpret_cast<const uint8_t *>(tileAnims);
        t.anims.assign(a, a + sizeof tileAnims);
        t.fileNums.assign(tileFileNums, tileFileNums + MAXTILES);
        t.picSizes.assign(tilePicSizes, tilePicSizes + MAXTILES);
        t.inMemory.assign(tileInMemoryBits, tileInMemoryBits + sizeof tileInMemoryBits);
        const uint8_t *l = reinterpret_cast<const uint8_t *>(tileLink);
        t.links.assign(l, l + sizeof tileLink);
        t.offsets.assign(tileFileOffsets, tileFileOffsets + MAXTILES);
        t.compressed.assign(tileCompressedData, tileCompressedData + MAXTILES);
        return t;
    }
    bool operator==(const TileTables &o) const
    {
        // Sizes are compared byte for byte; the other tables use vector equality.
        return memcmp(sizes.data(), o.sizes.data(), sizes.size() * sizeof(TileSize)) == 0 && anims == o.anims &&
               fileNums == o.fileNums && picSizes == o.picSizes && inMemory == o.inMemory && links == o.links &&
               offsets == o.offsets && compressed == o.compressed;
    }
};

// The base file gives tiles 0 to 9 as 4 x 4 with seeds 0 to 9. lev5_00 covers tiles 2 and 3, and
// lev5_01 covers tile 5 with an animation. lev5_03 follows a missing lev5_02.
class PerMapTest : public TileFixture {
protected:
    void SetUp() override
    {
        TileFixture::SetUp();
        std::vector<ArtTileLayout> base;
        for (int i = 0; i < 10; i++) base.push_back(artTile(4, 4, uint8_t(i)));
        writeArt("tiles000.art", artOf(0, base));
        writeArt("lev5_00.art", artOf(2, {artTile(8, 2, 100), artTile(2, 2, 101)}));
        writeArt("lev5_01.art", artOf(5, {artTile(3, 3, 102, artAnimWord(2, 0x80, 1, 1, 3))}));
        writeArt("lev5_03.art", artOf(7, {artTile(6, 6, 103)}));  // after a gap: never loaded
        load();
    }
};

TEST_F(PerMapTest, LoadsUpToTheFirstMissingNumberAndRestoresEverything)
{
    // Loading tile 2 first gives it resident pixels that the per-map file must drop.
    tileLoad(2);
    TileTables before = TileTables::take();
    artLoadPerMapArt("lev5.map");

    // Per-map files take file numbers from 200 up in the order they are read.
    EXPECT_EQ(tileFileNums[2], 200);
    EXPECT_EQ(tileFileNums[5], 201);
    // Tile 7 keeps its base width since lev5_03 is past the gap.
    EXPECT_EQ(tileSizes[7].width, 4);
    // 8 x 2 gives exponents 3 and 1.
    EXPECT_EQ(tilePicSizes[2], 3 | 1 << 4);
    EXPECT_EQ(tileAnims[5].frameCount, 2);
    EXPECT_EQ(tileData[2], nullptr);  // its old pixels were dropped
    ASSERT_EQ(tileLoad(2), 1);
    EXPECT_EQ(resident(2), artPixels(8, 2, 100));
    ASSERT_EQ(tileLoad(5), 1);
    EXPECT_EQ(resident(5), artPixels(3, 3, 102));
    ASSERT_EQ(tileLoad(4), 1);
    // Tile 4 is covered by no per-map file and keeps its base pixels.
    EXPECT_EQ(resident(4), artPixels(4, 4, 4));

    artRestorePerMapTiles();
    EXPECT_TRUE(TileTables::take() == before);
    EXPECT_EQ(tileData[2], nullptr);
    // After the restore, tile 2's cached pixels are gone and its lock is 1. The next load reads
    // the base file again.
    EXPECT_EQ(tileLocks[2], 1);
    ASSERT_EQ(tileLoad(2), 1);
    EXPECT_EQ(resident(2), artPixels(4, 4, 2));
}

TEST_F(PerMapTest, ANewMapRestoresThePreviousMapsTilesFirst)
{
    TileTables before = TileTables::take();
    writeArt("maps/lev6_00.art", artOf(8, {artTile(5, 5, 104)}));
    artLoadPerMapArt("lev5.map");
    // With no extension, the numbered suffix goes straight after the given name, giving
    // maps/lev6_00.art.
    artLoadPerMapArt("maps/lev6");  // no extension: the digits are appended
    // Tile 2 is back to its base width, so the lev5 tiles were restored before lev6 was applied.
    EXPECT_EQ(tileSizes[2].width, 4);
    EXPECT_EQ(tileSizes[8].width, 5);
    artLoadPerMapArt("lev7.map");  // no per-map files: only the restore
    EXPECT_TRUE(TileTables::take() == before);
}

TEST_F(PerMapTest, AFileCoveringADefinedTileIsRefusedAndEverythingRestored)
{
    struct Case {
        const char *what;
        void (*prepare)();
        const char *message;
    };
    const Case cases[] = {
        {"dummy tile", [] { tileSetDummy(5); }, "loadpics: per-map ART file \"lev5_01.art\": tile 5 has dummytile or is locked\n"},
        {"created tile", [] { tileCreate(3, 4, 4); }, "loadpics: per-map ART file \"lev5_00.art\": tile 3 has dummytile or is locked\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Tile 5 is made a dummy, or tile 3 is created, before a per-map file claims it. Loading
        // must then stop and undo everything already applied.
        c.prepare();
        TileTables  before = TileTables::take();
        std::string out = captureLogText([] { artLoadPerMapArt("lev5.map"); });
        EXPECT_EQ(out, c.message);
        EXPECT_TRUE(TileTables::take() == before);
        // Both tiles are emptied and given back their base 4 x 4 sizes for the next case.
        tileDelete(5);
        tileDelete(3);
        tileSetSize(3, 4, 4);
        tileSetSize(5, 4, 4);
    }
}

// The per-map file from a zip makes tile 2 empty and tile 3 an in-memory tile. The restore must
// bring back tile 2's base pixels and drop tile 3's compressed copy.
TEST_F(PerMapTest, PerMapArtInAZipIsRestoredWithItsEmptyTiles)
{
    std::vector<uint8_t> art = writeArtFile(artOf(2, {artTile(0, 0, 0), artTile(8, 2, 100)}));
    std::string          zip = dir.write("maps.zip", ZipWriter().stored("lev9_00.art", art).finish());
    ASSERT_EQ(zipAddContainer(zip.c_str()), 0);
    TileTables before = TileTables::take();
    artLoadPerMapArt("lev9.map");
    EXPECT_EQ(tileSizes[2].width, 0);
    ASSERT_EQ(tileLoad(3), 1);
    EXPECT_EQ(resident(3), artPixels(8, 2, 100));
    artRestorePerMapTiles();
    EXPECT_TRUE(TileTables::take() == before);
    EXPECT_EQ(tileCompressedData[3], nullptr);
    ASSERT_EQ(tileLoad(2), 1);
    EXPECT_EQ(resident(2), artPixels(4, 4, 2));
}

// lev5_00 is applied before the bad version in lev5_01 is seen. The restore must undo it too.
TEST_F(PerMapTest, ABadHeaderInALaterFileRestoresEverything)
{
    ArtFileLayout bad = artOf(5, {artTile(3, 3, 102)});
    bad.version = 7;
    writeArt("lev5_01.art", bad);
    TileTables  before = TileTables::take();
    std::string out = captureLogText([] { artLoadPerMapArt("lev5.map"); });
    EXPECT_EQ(out, "loadpics: Invalid art file version in lev5_01.art\n");
    EXPECT_TRUE(TileTables::take() == before);
}

// Tile 11 is given tile 10's 3 x 2 size and points at tile 10. Loading it makes a copy turned a
// quarter, with width and height swapped.
TEST_F(TileTest, RotatedCopiesAreTurnedAQuarter)
{
    writeArt("tiles000.art", artOf(10, {artTile(3, 2, 1)}));
    load();
    tileSetSize(11, 3, 2);
    tileLink[11].rotationSource = 10;
    ASSERT_EQ(tileLoad(11), 1);
    EXPECT_EQ(tileSizes[11].width, 2);
    EXPECT_EQ(tileSizes[11].height, 3);
    // Source 3 wide, 2 high (column-major a b | c d | e f) becomes 2 wide, 3 high.
    std::vector<uint8_t> s = artPixels(3, 2, 1);
    EXPECT_EQ(resident(11), (std::vector<uint8_t>{s[4], s[2], s[0], s[5], s[3], s[1]}));
}

TEST_F(TileTest, CopySectionWrapsTheSourceAndSkipsTransparentAndOutsidePixels)
{
    load();
    uint8_t *src = tileCreate(1, 4, 3);
    ASSERT_NE(tileCreate(2, 5, 5), nullptr);
    for (int i = 0; i < 12; i++) src[i] = uint8_t(10 + i);
    src[1 * 3 + 2] = 255;  // (1, 2) is transparent
    // Copies a 3 x 2 section starting at (3, 2) of the 4 x 3 tile 1 into the 5 x 5 tile 2 at (3,
    // 4). Source columns past 3 wrap to 0.
    tileCopySection(1, 3, 2, 3, 2, 2, 3, 4);
    std::vector<uint8_t> want(25, 0);
    want[3 * 5 + 4] = src[3 * 3 + 2];  // (3, 4) <- (3, 2)
    want[4 * 5 + 4] = src[0 * 3 + 2];  // (4, 4) <- (0, 2), wrapped
    // (5, 4) lies outside; (1, 2) would have gone nowhere anyway. Row 5 is outside.
    EXPECT_EQ(resident(2), want);
    // The 1 x 1 copy from (1, 2) carries the value 255, so destination (0, 0) keeps 0.
    tileCopySection(1, 1, 2, 1, 1, 2, 0, 0);  // the transparent pixel is not copied
    EXPECT_EQ(resident(2)[0], 0);
}

// The 4 x 4 tile is swapped about its diagonal; the 3 x 3 and 5 x 4 tiles keep their bytes.
TEST_F(TileTest, TransposeSwapsSquareTilesOnly)
{
    load();
    uint8_t *sq = tileCreate(1, 4, 4);
    for (int i = 0; i < 16; i++) sq[i] = uint8_t(i);
    tileTranspose(1);
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 4; y++) EXPECT_EQ(sq[x * 4 + y], y * 4 + x);
    uint8_t *small = tileCreate(2, 3, 3);
    small[1] = 9;
    tileTranspose(2);
    EXPECT_EQ(small[1], 9);
    uint8_t *wide = tileCreate(3, 5, 4);
    wide[1] = 9;
    tileTranspose(3);
    EXPECT_EQ(wide[1], 9);
}

TEST_F(TileTest, BgraConversionUsesTheFirstPaletteAndKeepsTransparentPixels)
{
    uint8_t saved[768];
    memcpy(saved, basePalettes[0], 768);
    // Palette entry 4 becomes red 10, green 20, blue 30.
    basePalettes[0][3 * 4 + 0] = 10, basePalettes[0][3 * 4 + 1] = 20, basePalettes[0][3 * 4 + 2] = 30;
    const uint8_t pixels[] = {4, 255, 4, 4};  // 2 x 2, column-major
    uint32_t      out[3 * 2];
    std::fill(out, out + 6, 0x12345678u);
    // Output rows are 3 pixels apart for a 2 x 2 tile. Output (x, y) is out[y * 3 + x], and input
    // (x, y) is pixels[x * 2 + y].
    tileToBgra(out, pixels, 3, 2, 2);
    // 0xFF0A141E is full alpha with red 0x0A, green 0x14 and blue 0x1E, that is 10, 20, 30.
    EXPECT_EQ(out[0], 0xFF0A141Eu);
    EXPECT_EQ(out[3], 0x12345678u);  // (0, 1) transparent
    EXPECT_EQ(out[1], 0xFF0A141Eu);
    EXPECT_EQ(out[4], 0xFF0A141Eu);
    EXPECT_EQ(out[2], 0x12345678u);  // outside the tile
    memcpy(basePalettes[0], saved, 768);
}

TEST_F(TileTest, UnitBufferChecks)
{
    // A one-tile file of a 1 x 1 tile is 16 + 8 + 1 = 25 bytes.
    std::vector<uint8_t> one = writeArtFile(artOf(40, {artTile(1, 1, 1)}));
    ArtFileLayout          badLayout = artOf(40, {artTile(1, 1, 1)});
    badLayout.version = 3;
    std::vector<uint8_t> bad = writeArtFile(badLayout);
    std::vector<uint8_t> two = writeArtFile(artOf(40, {artTile(1, 1, 1), artTile(1, 1, 1)}));
    struct Case {
        const std::vector<uint8_t> *data;
        int32_t                     length, result;
    };
    // 24 bytes is one short of 25 and gives -1, the full 25 gives 0, a bad version gives -2, and a
    // file with two tiles gives -3.
    const Case cases[] = {{&one, 24, -1}, {&one, 25, 0}, {&bad, 25, -2}, {&two, int32_t(two.size()), -3}};
    for (const Case &c : cases) EXPECT_EQ(artCheckUnitBuffer(c.data->data(), c.length), c.result) << c.length;

    int32_t first = 0, last = 0;
    // The header check reports the range 40 to 41 for the two-tile file.
    ASSERT_EQ(artCheckHeaderBuffer(two.data(), &first, &last), 0);
    EXPECT_EQ(first, 40);
    EXPECT_EQ(last, 41);
}

// Deleting a tile resets its voxel entry to -1.
TEST_F(TileTest, DeletingATileRemovesItsVoxel)
{
    tileVoxels[30] = 4;
    tileDelete(30);
    EXPECT_EQ(tileVoxels[30], -1);
}

}  // namespace
