/*
 * Checks the map loader and writer over file versions 5 to 9. Each test builds a world with
 * richTwoRooms or a variant, writes it with writeMapFile, and loads it back through the MapTest
 * fixture. Results are judged on the global world arrays, the status and sector sprite lists, the
 * start position, angle and sector, and the text LogCapture collected. Old records must convert
 * field by field and take what their version lacks. Counts over a version's limits, truncated
 * files and malformed sectors, walls and sprites must either be refused with an empty world or
 * repaired with a report. Saving must reproduce the file byte for byte, correct bad list numbers,
 * write through links, and leave the old file intact when it fails.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "artfile.h"
#include "bytes.h"
#include "crc32.h"
#include "map_fixture.h"
#include "md4.h"
#include "osd.h"
#include "render_state.h"
#include "render_visit.h"
#include "tiles.h"
#include "wall.h"

using ::testing::HasSubstr;

namespace {

// Reads the file as text and copies its bytes, so the result can be compared with writeMapFile's
// output using ==.
std::vector<uint8_t> readBytes(const std::string &path)
{
    std::string t = readFileText(path);
    return std::vector<uint8_t>(t.begin(), t.end());
}

}  // namespace

TEST_F(MapTest, EveryVersionLoadsToTheSameWorld)
{
    const MapWorld world = richTwoRooms();
    // The same world written in each version must load to identical records, so every value in
    // richTwoRooms stays within what version 5 can store.
    for (int32_t version = 5; version <= 9; version++) {
        SCOPED_TRACE(version);
        ASSERT_EQ(loadFile("a.map", writeMapFile(world, version), version), 0);
        expectWorld(world);
        // Both loadedMapVersion and mapVersion take the file's version.
        EXPECT_EQ(loadedMapVersion, version);
        EXPECT_EQ(mapVersion, version);
        EXPECT_EQ(pos.x, 150);
        EXPECT_EQ(pos.z, -256);
        EXPECT_EQ(ang, 1536);
        EXPECT_EQ(sect, 1);
        // Sprite i keeps number i and sits in the lists its record names.
        EXPECT_EQ(statusSpriteHead[0], 0);
        EXPECT_EQ(statusSpriteHead[3], 1);
        EXPECT_EQ(statusSpriteHead[6], 2);
        EXPECT_EQ(sectorSpriteHead[1], 2);
        EXPECT_EQ(sectorSpriteHead[0], 1);
        EXPECT_EQ(sectorSpriteNext[1], 0);
    }
    // A valid map logs nothing.
    EXPECT_EQ(LogCapture::text(), "");
}

TEST_F(MapTest, OldSectorsConvertFieldByField)
{
    ByteWriter b;
    // The 37-byte old sector has six 16-bit fields (first wall, wall count, two tiles, two slopes)
    // and two 32-bit heights, then single bytes. Its pans run ceiling x, floor x, ceiling y, floor
    // y, which is not the record's field order.
    b.le16(3).le16(4).le16(101).le16(202).le16(40).le16(uint16_t(-2000)).le32(uint32_t(-5000)).le32(7000);
    b.u8(uint8_t(-6)).u8(9).u8(10).u8(11).u8(12).u8(13).u8(kPlaneSloped | 0x80).u8(kPlaneSloped).u8(14).u8(15).u8(16);
    b.le16(17).le16(uint16_t(-18)).le16(19);
    ASSERT_EQ(b.size(), 37u);
    SectorRecord s;
    mapConvertOldSector(b.data.data(), &s);
    EXPECT_EQ(s.firstwall, 3);
    EXPECT_EQ(s.wallcount, 4);
    EXPECT_EQ(s.ceilingpicnum, 101);
    EXPECT_EQ(s.floorpicnum, 202);
    // 40*32 = 1280, and -2000*32 = -64000 clamps to -32768.
    EXPECT_EQ(s.ceilingslope, 1280);
    EXPECT_EQ(s.floorslope, -32768);
    EXPECT_EQ(s.ceilingz, -5000);
    EXPECT_EQ(s.floorz, 7000);
    EXPECT_EQ(s.ceilingshade, -6);
    EXPECT_EQ(s.floorshade, 9);
    EXPECT_EQ(s.ceilingxpan, 10);
    EXPECT_EQ(s.floorxpan, 11);
    EXPECT_EQ(s.ceilingypan, 12);
    EXPECT_EQ(s.floorypan, 13);
    EXPECT_EQ(s.ceilingflags, kPlaneSloped | 0x80);
    EXPECT_EQ(s.floorflags, kPlaneSloped);
    EXPECT_EQ(s.ceilingpal, 14);
    EXPECT_EQ(s.floorpal, 15);
    EXPECT_EQ(s.visibility, 16);
    // The old record has no fog palette, so it comes out 0.
    EXPECT_EQ(s.fogpal, 0);
    EXPECT_EQ(s.tag, 17);
    EXPECT_EQ(s.tag2, -18);
    EXPECT_EQ(s.extra, 19);

    // Slopes: times 32, clamped, and none without the sloped bit.
    struct Case { int16_t old; uint8_t flags; int16_t want; };
    // -1024*32 = -32768 just fits, -1025 clamps to that value, and 2000*32 = 64000 clamps to
    // 32767.
    const Case cases[] = {{40, kPlaneSloped, 1280}, {-2000, kPlaneSloped, -32768}, {40, 0, 0},
                          {2000, kPlaneSloped, 32767}, {-1024, kPlaneSloped, -32768}, {-1025, kPlaneSloped, -32768},
                          {-1000, kPlaneSloped, -32000}};
    for (const Case &c : cases) {
        // Bytes 8-9 hold the ceiling slope in little-endian order. Byte 26 holds the ceiling
        // flags, after 20 bytes of 16- and 32-bit fields and six single-byte ones.
        b.data[8] = uint8_t(c.old), b.data[9] = uint8_t(uint16_t(c.old) >> 8), b.data[26] = c.flags;
        mapConvertOldSector(b.data.data(), &s);
        EXPECT_EQ(s.ceilingslope, c.want) << c.old << " flags " << int(c.flags);
    }
}

TEST_F(MapTest, OldWallsAndSpritesTakeWhatTheirVersionLacks)
{
    MapWorld world = richTwoRooms();
    // Set only so that version 6 can show it is kept; version 5 must derive it.
    for (WallRecord &w : world.walls) w.pal = 99;   // not stored by version 5
    SpriteRecord &s = world.sprites[1];
    s.clipdist = 50, s.blend = 3, s.xoffset = 4, s.yoffset = -5, s.pal = 77, s.flags = 0x1214;

    // Version 5 stores no wall palette, clip distance, blend or offsets, and only one byte of
    // sprite flags. So 0x1214 keeps 0x14, clipdist falls back to 32, and palettes come from the
    // sector, using the ceiling's when that ceiling is a sky.
    ASSERT_EQ(loadFile("v5.map", writeMapFile(world, 5), 5), 0);
    EXPECT_EQ(walls[1].pal, 11);   // floor palette of sector 0
    EXPECT_EQ(walls[6].pal, 12);   // of sector 1
    EXPECT_EQ(sprites[1].pal, 11);
    EXPECT_EQ(sprites[2].pal, 8);  // sector 1's ceiling is a sky: its ceiling palette
    EXPECT_EQ(sprites[1].clipdist, 32);
    EXPECT_EQ(sprites[1].blend, 0);
    EXPECT_EQ(sprites[1].xoffset, 0);
    EXPECT_EQ(sprites[1].yoffset, 0);
    EXPECT_EQ(sprites[1].flags, 0x14);   // one byte of flags

    // Version 6 keeps all of these except blend, which still loads as 0.
    ASSERT_EQ(loadFile("v6.map", writeMapFile(world, 6), 6), 0);
    EXPECT_EQ(walls[1].pal, 99);
    EXPECT_EQ(sprites[1].pal, 77);
    EXPECT_EQ(sprites[1].clipdist, 50);
    EXPECT_EQ(sprites[1].blend, 0);
    EXPECT_EQ(sprites[1].xoffset, 4);
    EXPECT_EQ(sprites[1].yoffset, -5);
    EXPECT_EQ(sprites[1].flags, 0x1214);
}

TEST_F(MapTest, VersionsAndTheLoaderThatTakesThem)
{
    const MapWorld world = richTwoRooms();
    std::vector<uint8_t> bytes = writeMapFile(world, 7);
    // Byte 0 is the low byte of the version, so this file claims version 10 and is refused with
    // -2.
    bytes[0] = 10;
    dir.write("ten.map", bytes);
    EXPECT_EQ(load("ten.map", 7, MAPLOAD_NOSCRIPT), -2);
    dir.write("six.map", writeMapFile(world, 6));
    // Each loader refuses the other's versions with -2.
    EXPECT_EQ(load("six.map", 7, MAPLOAD_NOSCRIPT), -2);
    EXPECT_EQ(load("six.map", 6, 0), 0);
    dir.write("seven.map", writeMapFile(world, 7));
    EXPECT_EQ(load("seven.map", 5, 0), -2);
    // A missing file gives -1 and still sets mapVersion: 7 after mapLoad, 5 after mapLoadOld.
    EXPECT_EQ(load("none.map", 7, 0), -1);
    EXPECT_EQ(mapVersion, 7);
    EXPECT_EQ(load("none.map", 5, 0), -1);
    EXPECT_EQ(mapVersion, 5);
}

TEST_F(MapTest, VersionSevenHoldsAtMost1024Sectors)
{
    worldTestReset();
    // The world is 1025 triangles of 3 walls each, one sector past version 7's limit, giving 3075
    // walls.
    for (int32_t i = 0; i < 1025; i++) addSector({{{i * 10, 0}, {i * 10 + 10, 0}, {i * 10, 10}}});
    const MapWorld world = mapWorldFromArrays();
    EXPECT_EQ(loadFile("big7.map", writeMapFile(world, 7), 7), -3);
    expectEmptyWorld();
    EXPECT_EQ(loadFile("big8.map", writeMapFile(world, 8), 8), 0);
    EXPECT_EQ(sectorCount, 1025);
    EXPECT_EQ(wallCount, 3075);
}

TEST_F(MapTest, BadSpritesAreRepairedOrRemovedAndReported)
{
    MapWorld world = richTwoRooms();
    world.sprites[0].statnum = 2000;
    // Sector 9999 is out of range, but the sprite's position lies in sector 0, so it can be
    // reassigned there.
    world.sprites[1].sectnum = 9999;   // stands inside sector 0
    SpriteRecord outside = mapTestSprite(5000, 5000, 9999);
    SpriteRecord badTile = mapTestSprite(10, 10, 0);
    badTile.picnum = 30720;
    SpriteRecord negative = mapTestSprite(150, 10, -1);   // inside sector 1
    world.sprites.insert(world.sprites.end(), {outside, badTile, negative});
    const std::vector<uint8_t> bytes = writeMapFile(world, 7);

    LogCapture::text().clear();
    ASSERT_EQ(loadFile("bad.map", bytes, 7), 3);
    const std::string &out = LogCapture::text();
    EXPECT_THAT(out, HasSubstr("Map error: sprite #0 (20,30) with illegal statnum (2000) REMOVED.\n"));
    EXPECT_THAT(out, HasSubstr("Map error: sprite #1 (80,31) with illegal sector (9999) changed to sector 0.\n"));
    EXPECT_THAT(out, HasSubstr("Map error: sprite #3 (5000,5000) with illegal sector (9999) REMOVED.\n"));
    EXPECT_THAT(out, HasSubstr("Map error: sprite #4 (10,10) with illegal picnum (30720) REMOVED.\n"));
    EXPECT_THAT(out, HasSubstr("Map error: sprite #5 (150,10) with illegal sector (-1) changed to sector 1.\n"));
    // Checked from the last sprite to the first.
    EXPECT_LT(out.find("sprite #5"), out.find("sprite #0"));

    EXPECT_EQ(spriteCount, 3);
    // Removed sprites 0, 3 and 4 are marked free with no sector, while sprites 1 and 5 were given
    // the sector their position lies in.
    for (int32_t i : {0, 3, 4}) {
        EXPECT_EQ(sprites[i].statnum, kFreeStatus) << i;
        EXPECT_EQ(sprites[i].sectnum, kNoSector) << i;
    }
    EXPECT_EQ(sprites[1].sectnum, 0);
    EXPECT_EQ(sprites[5].sectnum, 1);
    // The removed sprites wait on the free list, the kept ones in their lists.
    std::vector<int32_t> freeList;
    // The size bound stops the walk if the free list loops back on itself.
    for (int32_t i = statusSpriteHead[kFreeStatus]; i >= 0 && freeList.size() <= size_t(kMaxSprites);
         i = statusSpriteNext[i])
        freeList.push_back(i);
    // Every slot is free except the three kept sprites 1, 2 and 5.
    EXPECT_EQ(freeList.size(), size_t(kMaxSprites - 3));
    EXPECT_THAT(freeList, ::testing::Contains(0));
    EXPECT_THAT(freeList, ::testing::Contains(3));
    // Reassigned sprite 5 goes to the head of sector 1's list, ahead of sprite 2.
    EXPECT_EQ(sectorSpriteHead[1], 5);
    EXPECT_EQ(sectorSpriteNext[5], 2);
}

TEST_F(MapTest, SlopedSpritesWithoutSlopeBecomeFaceSprites)
{
    MapWorld world = richTwoRooms();
    // Sprite 0 has the slope flag with the yoffset richTwoRooms gave it, and sprite 1 gets yoffset
    // 2; only sprite 1 keeps kSpriteSloped after the load.
    world.sprites[0].flags = kSpriteSloped | 1;
    world.sprites[1].flags = kSpriteSloped | 1;
    world.sprites[1].yoffset = 2;
    ASSERT_EQ(loadFile("slope.map", writeMapFile(world, 7), 7), 0);
    EXPECT_EQ(sprites[0].flags, 1);
    EXPECT_EQ(sprites[1].flags, kSpriteSloped | 1);
}

TEST_F(MapTest, StartAngleKeepsElevenBitsAndTheStartSectorFollowsThePosition)
{
    MapWorld world = richTwoRooms();
    // 2049 keeps 11 bits: 2049 & 2047 = 1.
    world.ang = 2049;
    world.sect = 0;   // the position is in sector 1
    // Both the old and the new loader replace a start sector that does not hold the start position
    // (150,50).
    for (int32_t version : {5, 7}) {
        ASSERT_EQ(loadFile("angle.map", writeMapFile(world, version), version), 0);
        EXPECT_EQ(ang, 1) << version;
        EXPECT_EQ(sect, 1) << version;
    }
}

TEST_F(MapTest, ScriptAndPerMapTilesFollowTheMapName)
{
    crc32Init();
    ArtFileLayout base;
    // There are four 4x4 base tiles, and the per-map file replaces only tile 2, with an 8-wide
    // tile.
    for (int i = 0; i < 4; i++) base.tiles.push_back(artTile(4, 4, uint8_t(i)));
    dir.write("tiles000.art", writeArtFile(base));
    ArtFileLayout perMap;
    perMap.firstTile = 2;
    perMap.tiles.push_back(artTile(8, 2, 100));
    dir.write("maps/e1_00.art", writeArtFile(perMap));
    loadpics("tiles%03i.art", 1 << 20);

    const MapWorld world = richTwoRooms();
    // maps/e1.map picks up maps/e1.cfg and maps/e1_00.art by its name, and e2, which has no
    // extension, picks up e2.cfg.
    dir.write("maps/e1.map", writeMapFile(world, 7));
    dir.write("maps/e1.cfg", std::string("alias mapscripte1 \"echo e1\"\n"));
    dir.write("e2", writeMapFile(world, 7));
    dir.write("e2.cfg", std::string("alias mapscripte2 \"echo e2\"\n"));

    // Flag bit 3 skips both.
    EXPECT_EQ(load("maps/e1.map", 7, MAPLOAD_NOSCRIPT), 0);
    EXPECT_EQ(OSD_FindSymbol("mapscripte1"), nullptr);
    EXPECT_EQ(tileSizes[2].width, 4);

    // Without the flag, the script defines mapscripte1 and tile 2 becomes 8 wide while tile 3
    // stays 4.
    EXPECT_EQ(load("maps/e1.map", 7, 0), 0);
    EXPECT_NE(OSD_FindSymbol("mapscripte1"), nullptr);
    EXPECT_EQ(tileSizes[2].width, 8);
    EXPECT_EQ(tileSizes[3].width, 4);

    // Loading e2 drops e1's per-map tile.
    EXPECT_EQ(load("e2", 7, 0), 0);
    EXPECT_NE(OSD_FindSymbol("mapscripte2"), nullptr);
    EXPECT_EQ(tileSizes[2].width, 4);   // e2 has no tiles of its own

    // A name too long for the script buffer still loads.
    const std::string longName = std::string(120, 'a') + "/" + std::string(150, 'b');
    dir.write(longName, writeMapFile(world, 7));
    EXPECT_EQ(load(longName, 7, 0), 0);

    // The aliases and loaded art are global and would reach later tests, so they are removed here.
    OSD_Dispatch("unalias mapscripte1");
    OSD_Dispatch("unalias mapscripte2");
    artClearPerMapArt();
    artShutdown();
}

TEST_F(MapTest, DigestIsTheMd4OfTheWholeFile)
{
    MapWorld world = richTwoRooms();
    const std::vector<uint8_t> a = writeMapFile(world, 8);
    // b differs from a in one sprite field, so a digest left over from a would fail the second
    // check.
    world.sprites[2].extra = 1234;
    const std::vector<uint8_t> b = writeMapFile(world, 8);
    uint8_t want[16];

    ASSERT_EQ(loadFile("a.map", a, 8), 0);
    md4Once(a.data(), a.size(), want);
    EXPECT_EQ(memcmp(mapDigest, want, 16), 0);
    ASSERT_EQ(loadFile("b.map", b, 8), 0);
    md4Once(b.data(), b.size(), want);
    EXPECT_EQ(memcmp(mapDigest, want, 16), 0);

    // Old maps keep the digest of the last native one.
    ASSERT_EQ(loadFile("c.map", writeMapFile(world, 6), 6), 0);
    EXPECT_EQ(memcmp(mapDigest, want, 16), 0);
}

TEST_F(MapTest, LoadingClearsTheMapHackAndRendererCaches)
{
    const MapWorld world = richTwoRooms();
    dir.write("a.map", writeMapFile(world, 7));
    spriteExt[5].pitch = 3;
    wallBlends[2] = 1;
    map2dTileColors[7] = 9;
    // With clipMapLoading 1, the sprite and wall extras survive the load but map2dTileColors is
    // still cleared; with 0, all of them are cleared.
    clipMapLoading = 1;
    ASSERT_EQ(load("a.map", 7, MAPLOAD_NOSCRIPT), 0);
    EXPECT_EQ(spriteExt[5].pitch, 3);
    EXPECT_EQ(wallBlends[2], 1);
    EXPECT_EQ(map2dTileColors[7], 0);
    clipMapLoading = 0;
    ASSERT_EQ(load("a.map", 7, MAPLOAD_NOSCRIPT), 0);
    EXPECT_EQ(spriteExt[5].pitch, 0);
    EXPECT_EQ(wallBlends[2], 0);
}

TEST_F(MapTest, HooksReplaceTheBuiltInLoaderAndWriter)
{
    // The load hook returns 40 plus the flags, which shows that mapLoad passes 0x108 through
    // unchanged and returns the hook's result. The save hook's 7, with no x.map written, shows the
    // writer never ran. SetUp clears both hooks for the next test.
    mapLoadHook = [](const char *, int32_t flags, Vec3 *, int16_t *, int16_t *) { return 40 + flags; };
    mapSaveHook = [](const char *, const Vec3 *, int16_t, int16_t) { return 7; };
    EXPECT_EQ(mapLoad("x.map", 0x108, &pos, &ang, &sect), 40 + 0x108);
    EXPECT_EQ(mapSave("x.map", &pos, 0, 0), 7);
    EXPECT_FALSE(fileExists(dir.file("x.map")));
}

// --- saving ------------------------------------------------------------------------------

// A world whose file the writer reproduces byte for byte once loaded.
struct SaveCase {
    const char *name;
    int32_t     version;
    // Each case rebuilds its world, since the builders work through the global arrays.
    MapWorld (*build)();
};

MapWorld bigWorld()
{
    worldTestReset();
    // 2000 sectors is over version 7's 1024, so the writer has to choose version 8.
    for (int32_t i = 0; i < 2000; i++) addSector({{{i * 10, 0}, {i * 10 + 10, 0}, {i * 10, 10}}});
    MapWorld w = mapWorldFromArrays();
    w.pos = {2, 3, 0};
    w.sprites.push_back(mapTestSprite(2, 2, 0));
    return w;
}

// Rooms over rooms: sector 0's ceiling and 1's floor in group 0, walls linked both ways.
MapWorld layeredWorld(bool floorOnly)
{
    MapWorld w = richTwoRooms();
    // Parallax is cleared from every ceiling, so with no sky over sector 1, sprite 2 takes the
    // floor palette that version 5 would derive.
    for (SectorRecord &s : w.sectors) s.ceilingflags &= uint16_t(~kPlaneParallax);
    w.sprites[2].pal = w.sectors[1].floorpal;
    // Wall 0's ceiling link names wall 5 through its tag, and wall 5's floor link names wall 0
    // through extra; each layered plane gets xpan 0 with its group flag.
    if (!floorOnly) {
        w.sectors[0].ceilingflags |= kPlaneRorGroup, w.sectors[0].ceilingxpan = 0;
        w.walls[0].flags |= kWallRorCeiling, w.walls[0].tag = 5;
    }
    w.sectors[1].floorflags |= kPlaneRorGroup, w.sectors[1].floorxpan = 0;
    w.walls[5].flags |= kWallRorFloor, w.walls[5].extra = 0;
    return w;
}

TEST_F(MapTest, SaveThenLoadIsIdentical)
{
    const SaveCase cases[] = {
        {"two rooms as version 7", 7, richTwoRooms},
        {"2000 sectors as version 8", 8, bigWorld},
        {"layers as version 9", 9, [] { return layeredWorld(false); }},
        {"floor-only layers as version 9", 9, [] { return layeredWorld(true); }},
        // A link to a wall the map does not hold is never followed, but a save keeps it.
        {"layers with a link past the last wall as version 9", 9,
         [] {
             MapWorld w = layeredWorld(false);
             w.walls[1].flags |= kWallRorCeiling, w.walls[1].tag = 12;
             return w;
         }},
    };
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        const MapWorld world = c.build();
        const std::vector<uint8_t> bytes = writeMapFile(world, c.version);
        // Any version that holds the world reads it; the writer picks the least one.
        ASSERT_GE(loadFile("in.map", bytes, c.version == 7 ? 8 : c.version), 0);
        ASSERT_EQ(mapSave("out.map", &pos, ang, sect), 0);
        EXPECT_EQ(mapVersion, c.version);
        // The saved file must equal the written one byte for byte.
        EXPECT_TRUE(readBytes(dir.file("out.map")) == bytes);
        ASSERT_EQ(load("out.map", 7, MAPLOAD_NOSCRIPT), 0);
        EXPECT_EQ(loadedMapVersion, c.version);
        // Wall 5's floor link leads to wall 0 and sector 1's floor is in group 0. Wall 1 reports
        // no link, even in the case whose link names wall 12 while the map holds 8 walls.
        if (c.version == 9) {
            EXPECT_EQ(rorGetNextWall(5, 1), 0);
            EXPECT_EQ(rorGetSectorGroup(1, 1), 0);
            EXPECT_EQ(rorGetNextWall(1, 0), -1);
        }
    }
}

TEST_F(MapTest, SaveWritesOnlySpritesInUseWithoutGaps)
{
    MapWorld world = richTwoRooms();
    ASSERT_EQ(loadFile("in.map", writeMapFile(world, 7), 7), 0);
    // Deleting sprite 1 leaves a free slot between sprites 0 and 2, and the save writes the
    // remaining two in order with no gap.
    spriteDelete(1);
    ASSERT_EQ(mapSave("out.map", &pos, ang, sect), 0);
    world.sprites.erase(world.sprites.begin() + 1);
    EXPECT_TRUE(readBytes(dir.file("out.map")) == writeMapFile(world, 7));
}

TEST_F(MapTest, SaveRepairsIllegalListNumbersWithoutTouchingListsThatDoNotExist)
{
    const MapWorld world = richTwoRooms();
    ASSERT_EQ(loadFile("in.map", writeMapFile(world, 7), 7), 0);
    sprites[1].statnum = 5000;   // really in status list 3
    sprites[2].sectnum = 9000;   // really in sector list 1
    LogCapture::text().clear();
    // The save resets each bad number to 0 and moves the sprite into list 0, without indexing list
    // 5000 or sector 9000.
    ASSERT_EQ(mapSave("out.map", &pos, ang, sect), 0);
    // The save's messages have no space before the parentheses, unlike the loader's.
    EXPECT_THAT(LogCapture::text(), HasSubstr("Map error: sprite #1(80,31) with an illegal statnum(5000)\n"));
    EXPECT_THAT(LogCapture::text(), HasSubstr("Map error: sprite #2(140,32) with an illegal sectnum(9000)\n"));
    EXPECT_EQ(sprites[1].statnum, 0);
    EXPECT_EQ(sprites[2].sectnum, 0);
    // Status list 3 becomes empty and list 0 runs 1 then 0; sector 1's list becomes empty and
    // sector 0's runs 2 then 1.
    EXPECT_EQ(statusSpriteHead[3], -1);
    EXPECT_EQ(statusSpriteHead[0], 1);
    EXPECT_EQ(statusSpriteNext[1], 0);
    EXPECT_EQ(sectorSpriteHead[1], -1);
    EXPECT_EQ(sectorSpriteHead[0], 2);
    EXPECT_EQ(sectorSpriteNext[2], 1);
    ASSERT_EQ(load("out.map", 7, MAPLOAD_NOSCRIPT), 0);
    EXPECT_EQ(sprites[1].statnum, 0);
    EXPECT_EQ(sprites[2].sectnum, 0);
}

// A map kept elsewhere and linked into place is saved where it lives; the link stays, and
// the file keeps its permissions. A new map is private to its owner.
TEST_F(MapTest, SaveThroughALinkKeepsTheLinkAndTheMode)
{
    const MapWorld world = richTwoRooms();
    ASSERT_EQ(loadFile("in.map", writeMapFile(world, 7), 7), 0);
    dir.write("maps/real.map", std::string("old"));
    chmod(dir.file("maps/real.map").c_str(), 0644);
    // The link is relative and resolves from the folder that holds level.map.
    ASSERT_EQ(symlink("maps/real.map", dir.file("level.map").c_str()), 0);
    // The save writes into maps/real.map and keeps its 0644 mode.
    ASSERT_EQ(mapSave("level.map", &pos, ang, sect), 0);
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("level.map").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(readBytes(dir.file("maps/real.map")) == writeMapFile(world, 7));
    ASSERT_EQ(stat(dir.file("maps/real.map").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    ASSERT_EQ(mapSave("new.map", &pos, ang, sect), 0);
    ASSERT_EQ(stat(dir.file("new.map").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(MapTest, FailedSaveLeavesTheOldFileIntact)
{
    const MapWorld world = richTwoRooms();
    ASSERT_EQ(loadFile("in.map", writeMapFile(world, 7), 7), 0);
    const std::string old = "the old map";

    // A write that runs out of room half way.
    dir.write("full.map", old);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Writes past 100 bytes now fail, and SIGXFSZ is ignored so the write returns an error instead
    // of ending the process.
    small.rlim_cur = 100;
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t result = mapSave("full.map", &pos, ang, sect);
    // The limit and the handler are restored at once, so the rest of this test and later tests
    // write normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(readFileText(dir.file("full.map")), old);
    EXPECT_THAT(LogCapture::text(), HasSubstr("Couldn't write \"full.map\""));

    // A target that cannot be replaced, and a folder that cannot be written to.
    dir.write("folder.map/keep", old);
    // folder.map is a folder, which the save cannot replace.
    EXPECT_EQ(mapSave("folder.map", &pos, ang, sect), -1);
    EXPECT_EQ(readFileText(dir.file("folder.map/keep")), old);
    EXPECT_EQ(mapSave("missing/out.map", &pos, ang, sect), -1);
    EXPECT_THAT(LogCapture::text(), HasSubstr("Couldn't open \"missing/out.map\" for writing: "));

    // No temporary file is left behind.
    int32_t entries = 0;
    if (DIR *d = opendir(dir.path().c_str())) {
        while (dirent *e = readdir(d)) entries += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(entries, 3);
}

// --- malformed maps ------------------------------------------------------------------------

struct Malformed {
    const char *name;
    // spoil edits a copy of the good world before it is written.
    void (*spoil)(MapWorld &);
    bool refused;              // else repaired
    const char *message;
    bool portalCut = false;    // the rooms' portal (walls 1 and 7) is cut in the repair
};

TEST_F(MapTest, MalformedMapsAreRefusedOrRepaired)
{
    // The refused cases are bad sector wall ranges and bad nextpoints, and the rest are bad back
    // walls or back sectors. A back wall that does not point back cuts the portal on both sides,
    // while a wrong back sector on a mutual pair is corrected from the back wall's sector.
    const Malformed cases[] = {
        {"first wall negative", [](MapWorld &w) { w.sectors[1].firstwall = -1; }, true, "sector #1 with illegal walls"},
        {"walls past the end", [](MapWorld &w) { w.sectors[1].wallcount = 5; }, true, "sector #1 with illegal walls"},
        {"walls starting past the end", [](MapWorld &w) { w.sectors[1].firstwall = 27000; }, true,
         "sector #1 with illegal walls"},
        {"no walls", [](MapWorld &w) { w.sectors[0].wallcount = 0; }, true, "sector #0 with illegal walls"},
        {"next point in another sector", [](MapWorld &w) { w.walls[2].nextpoint = 5; }, true,
         "wall #2 of sector #0 with illegal nextpoint (5)"},
        {"next point out of range", [](MapWorld &w) { w.walls[6].nextpoint = 30000; }, true,
         "wall #6 of sector #1 with illegal nextpoint (30000)"},
        {"two walls to one point", [](MapWorld &w) { w.walls[1].nextpoint = 3; }, true, "illegal nextpoint"},
        {"stray wall with a wild next point",
         [](MapWorld &w) {
             w.walls.push_back(w.walls[0]);
             w.walls.back().nextpoint = -7;
         },
         true, "wall #8 with illegal nextpoint (-7)"},
        {"back wall out of range", [](MapWorld &w) { w.walls[1].nextwall = 9999; }, false,
         "wall #1 with illegal back wall (9999) or sector (1) made solid", true},
        {"back wall that points elsewhere", [](MapWorld &w) { w.walls[7].nextwall = 2; }, false,
         "wall #1 with illegal back wall (7) or sector (1) made solid", true},
        // A mutual pair of walls keeps its doorway: the sector comes from the back wall.
        {"back sector wrong on one side", [](MapWorld &w) { w.walls[7].nextsector = 1; }, false,
         "wall #7 with back wall (1) in sector 0, not sector (1): corrected"},
        {"back sector missing", [](MapWorld &w) { w.walls[1].nextsector = -1; }, false,
         "wall #1 with back wall (7) in sector 1, not sector (-1): corrected"},
        {"back sectors swapped",
         [](MapWorld &w) {
             w.walls[1].nextsector = 0;
             w.walls[7].nextsector = 1;
         },
         false, "wall #7 with back wall (1) in sector 0, not sector (1): corrected"},
        {"back sector out of range", [](MapWorld &w) { w.walls[1].nextsector = 4000; }, false,
         "wall #1 with back wall (7) in sector 1, not sector (4000): corrected"},
        {"back sector without back wall", [](MapWorld &w) { w.walls[0].nextsector = 1; }, false,
         "wall #0 with illegal back wall (-1) or sector (1) made solid"},
        {"wall behind itself",
         [](MapWorld &w) {
             w.walls[0].nextwall = 0;
             w.walls[0].nextsector = 0;
         },
         false, "wall #0 with illegal back wall (0) or sector (0) made solid"},
    };
    const MapWorld good = richTwoRooms();
    // The portal cases rely on walls 1 and 7 being each other's back wall.
    ASSERT_EQ(good.walls[1].nextwall, 7);   // the portal of the two rooms
    for (const Malformed &c : cases) {
        // The old versions follow the same refusal and repair rules, but a refusal returns -1 from
        // mapLoadOld and -3 from mapLoad.
        for (int32_t version : {5, 6, 7, 9}) {
            SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(version));
            MapWorld world = good;
            c.spoil(world);
            LogCapture::text().clear();
            int32_t result = loadFile("bad.map", writeMapFile(world, version), version);
            EXPECT_THAT(LogCapture::text(), HasSubstr(c.message));
            if (c.refused) {
                EXPECT_EQ(result, version >= 7 ? -3 : -1);
                expectEmptyWorld();
                continue;
            }
            ASSERT_EQ(result, 0);
            // Every link left names a back wall that names it back, and the back wall's sector.
            for (int32_t w = 0; w < wallCount; w++) {
                int32_t n = walls[w].nextwall;
                if (n < 0) {
                    EXPECT_EQ(walls[w].nextsector, -1) << w;
                    continue;
                }
                ASSERT_LT(n, wallCount);
                EXPECT_EQ(walls[n].nextwall, w);
                EXPECT_EQ(walls[w].nextsector, wallSearchSector(n)) << w;
            }
            EXPECT_EQ(walls[1].nextwall, c.portalCut ? -1 : 7);
            EXPECT_EQ(walls[7].nextwall, c.portalCut ? -1 : 1);
        }
    }
}

TEST_F(MapTest, CountsOverTheLimitsAreRefused)
{
    const MapWorld world = richTwoRooms();
    // count is a member pointer to the byte offset of a 16-bit count in the file's layout.
    struct Case { int32_t version; size_t MapLayout::*count; uint16_t value; };
    const Case cases[] = {
        {7, &MapLayout::sectorCount, 1025}, {8, &MapLayout::sectorCount, 4097}, {9, &MapLayout::wallCount, 16385},
        {8, &MapLayout::spriteCount, 16385}, {7, &MapLayout::wallCount, 8193}, {7, &MapLayout::spriteCount, 4097},
        {8, &MapLayout::sectorCount, 0xFFFF}, {6, &MapLayout::sectorCount, 4097}, {5, &MapLayout::wallCount, 0xFFFF},
        {6, &MapLayout::spriteCount, 0x8000},
    };
    // Each value is just past a limit, such as 1025 sectors for version 7 or 4097 for version 8,
    // or far past one.
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = writeMapFile(world, c.version);
        const size_t at = mapFileLayout(world, c.version).*c.count;
        // Little-endian order, so 1025 is written as 0x01, 0x04.
        bytes[at] = uint8_t(c.value), bytes[at + 1] = uint8_t(c.value >> 8);
        // A megabyte of zeros is appended, so the refusal comes from the count and not from
        // running out of data.
        bytes.resize(bytes.size() + 1000000, 0);
        EXPECT_EQ(loadFile("over.map", bytes, c.version), c.version >= 7 ? -3 : -1) << c.version << " " << at;
        expectEmptyWorld();
    }
}

TEST_F(MapTest, TruncationAnywhereIsRefused)
{
    MapWorld world = richTwoRooms();
    for (int32_t version = 5; version <= 9; version++) {
        const std::vector<uint8_t> bytes = writeMapFile(world, version);
        for (size_t length = 0; length < bytes.size(); length++) {
            worldTestReset();
            int32_t result = version >= 7 ? mapLoadBuffer(bytes.data(), int32_t(length), nullptr, 0, &pos, &ang, &sect)
                                          : mapLoadOldBuffer(bytes.data(), int32_t(length), &pos, &ang, &sect);
            // The new loader gives -2 while even the 4-byte version is incomplete and -3 after
            // that; the old loader gives -1 for every cut.
            int32_t want = version >= 7 ? (length < 4 ? -2 : -3) : -1;
            // ASSERT stops at the first wrong length, which the message names.
            ASSERT_EQ(result, want) << version << " cut at " << length;
            ASSERT_EQ(sectorCount, 0);
            ASSERT_EQ(wallCount, 0);
            ASSERT_EQ(spriteCount, 0);
        }
        // Through a file too.
        EXPECT_EQ(loadFile("cut.map", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), version),
                  version >= 7 ? -3 : -1);
    }
}

TEST_F(MapTest, AFailedLoadEmptiesTheWorldLoadedBefore)
{
    const MapWorld world = richTwoRooms();
    dir.write("good.map", writeMapFile(world, 9));
    // The bad file has layers, so a load that fails after reading them must leave no group behind.
    std::vector<uint8_t> bad = writeMapFile(layeredWorld(false), 9);
    bad.pop_back();
    dir.write("bad.map", bad);
    ASSERT_EQ(load("good.map", 9, MAPLOAD_NOSCRIPT), 0);
    Vec3 p;
    int16_t a, s;
    // mapLoad is called directly rather than through load, which would reset the world first, so
    // the loader itself must empty the world good.map left.
    EXPECT_EQ(mapLoad("bad.map", MAPLOAD_NOSCRIPT, &p, &a, &s), -3);
    expectEmptyWorld();
    EXPECT_EQ(rorGetSectorGroup(0, 0), -1);
}

// A load starts a new level: the overhead map has seen nothing of it, and dragpoint's
// visited set of the old level (kept between calls with flag bit 0) does not carry over,
// so dragging a shared vertex after a reload moves it in both rooms.
TEST_F(MapTest, ALoadForgetsWhatWasSeenAndDraggedBefore)
{
    const MapWorld world = richTwoRooms();
    // Version 7 goes through mapLoad and version 6 through mapLoadOld, and both must forget the
    // earlier level.
    for (int32_t version : {7, 6}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(loadFile("a.map", writeMapFile(world, version), version), 0);
        // Every automap bit is set, so the reload has to clear each one.
        memset(automapSectorBits, 0xFF, sizeof automapSectorBits);
        memset(automapWallBits, 0xFF, sizeof automapWallBits);
        memset(automapSpriteBits, 0xFF, sizeof automapSpriteBits);
        // Wall 2 of room 0 starts at (100, 100), where wall 7 of room 1 starts too.
        const int32_t vx = walls[2].x, vy = walls[2].y;
        // The target is where the vertex already is, so nothing moves.
        dragpoint(2, vx, vy, 0);   // visits every wall at that vertex

        Vec3 p{};
        int16_t a = 0, s = 0;
        // The loader is called directly, so no test reset clears this state on its behalf.
        ASSERT_EQ(version >= 7 ? mapLoad("a.map", MAPLOAD_NOSCRIPT, &p, &a, &s) : mapLoadOld("a.map", 0, &p, &a, &s), 0);
        auto allClear = [](const uint8_t *bits, size_t n) {
            for (size_t i = 0; i < n; i++)
                if (bits[i]) return false;
            return true;
        };
        EXPECT_TRUE(allClear(automapSectorBits, sizeof automapSectorBits));
        EXPECT_TRUE(allClear(automapWallBits, sizeof automapWallBits));
        EXPECT_TRUE(allClear(automapSpriteBits, sizeof automapSpriteBits));

        std::vector<int32_t> atVertex;
        for (int32_t w = 0; w < wallCount; w++)
            if (walls[w].x == vx && walls[w].y == vy) atVertex.push_back(w);
        // Walls 2 and 7 share the vertex.
        ASSERT_EQ(atVertex.size(), 2u);
        // Flag 1 keeps the visited set from the earlier call, so a set that survived the reload
        // would leave these walls in place.
        dragpoint(2, vx + 5, vy - 5, 1);
        for (int32_t w : atVertex) {
            EXPECT_EQ(walls[w].x, vx + 5) << w;
            EXPECT_EQ(walls[w].y, vy - 5) << w;
        }
    }
}
