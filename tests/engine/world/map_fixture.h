// map_fixture.h: a fresh world and a private current folder for each map test, with the
// loader's and writer's console lines collected.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "log_capture.h"
#include "map.h"
#include "mapfile.h"
#include "ror.h"
#include "sprite.h"
#include "tempdir.h"
#include "vfs.h"
#include "worldmap.h"

// The members are built before SetUp and destroyed after TearDown, so the capture spans the whole
// test and the folder outlives the change back to the old current folder.
class MapTest : public ::testing::Test {
protected:
    TempDir    dir;
    LogCapture log;

    void SetUp() override
    {
        // getcwd fails rather than truncate a path longer than the buffer, and the ASSERT then
        // ends SetUp early.
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldCwd_ = buf;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        worldTestReset();
        // The hooks and clipMapLoading are globals that a test may change. Clearing them makes
        // mapLoad and mapSave use the built-in code, and with clipMapLoading 0 a load also clears
        // spriteExt and wallBlends.
        mapLoadHook = nullptr;
        mapSaveHook = nullptr;
        clipMapLoading = 0;
    }
    void TearDown() override
    {
        // Every handle number is closed, so no file stays open in the folder, and the old folder
        // is restored before the TempDir member goes away.
        for (int32_t h = 0; h < VFS_MAXOPENFILES; h++) vfsClose(h);
        ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
    }

    // Loads bytes written as name through the loader of their version, without script.
    int32_t loadFile(const std::string &name, const std::vector<uint8_t> &bytes, int32_t version)
    {
        dir.write(name, bytes);
        return load(name, version, MAPLOAD_NOSCRIPT);
    }
    int32_t load(const std::string &name, int32_t version, int32_t flags)
    {
        // The world is emptied before each load so that a failed load can be checked with
        // expectEmptyWorld. Versions 7 and up go to mapLoad and older ones to mapLoadOld, which
        // gets only bits 0 and 1 of the flags.
        worldTestReset();
        return version >= 7 ? mapLoad(name.c_str(), flags, &pos, &ang, &sect)
                            : mapLoadOld(name.c_str(), flags & 3, &pos, &ang, &sect);
    }

    static void expectEmptyWorld()
    {
        // Only status lists 0 to 7 and sector 0's list are checked; the worlds built here use
        // statnums 0, 3 and 6.
        EXPECT_EQ(sectorCount, 0);
        EXPECT_EQ(wallCount, 0);
        EXPECT_EQ(spriteCount, 0);
        for (int32_t s = 0; s < 8; s++) EXPECT_EQ(statusSpriteHead[s], -1);
        EXPECT_EQ(sectorSpriteHead[0], -1);
    }

    // The world arrays against a world: records byte for byte.
    static void expectWorld(const MapWorld &want)
    {
        // The counts are ASSERTed first, so the memcmp loops never read past a shorter loaded
        // array.
        ASSERT_EQ(sectorCount, int32_t(want.sectors.size()));
        ASSERT_EQ(wallCount, int32_t(want.walls.size()));
        ASSERT_EQ(spriteCount, int32_t(want.sprites.size()));
        for (size_t i = 0; i < want.sectors.size(); i++)
            EXPECT_EQ(memcmp(&sectors[i], &want.sectors[i], sizeof(SectorRecord)), 0) << "sector " << i;
        for (size_t i = 0; i < want.walls.size(); i++)
            EXPECT_EQ(memcmp(&walls[i], &want.walls[i], sizeof(WallRecord)), 0) << "wall " << i;
        for (size_t i = 0; i < want.sprites.size(); i++)
            EXPECT_EQ(memcmp(&sprites[i], &want.sprites[i], sizeof(SpriteRecord)), 0) << "sprite " << i;
    }

    // Each load fills these with the start position, angle and sector.
    Vec3    pos{};
    int16_t ang = 0, sect = 0;

private:
    std::string oldCwd_;
};

// Two rooms joined by a portal, every field of the records set to something other than
// zero, with three sprites; every value fits all five versions (slopes in steps of 32,
// plain sprites of clip distance 32, wall palettes equal to their sector's floor palette,
// sprite palettes as version 5 derives them).
inline MapWorld richTwoRooms()
{
    // buildTwoRooms fills the global arrays, which are edited in place and then copied into the
    // MapWorld, so this overwrites whatever world was loaded.
    buildTwoRooms();
    for (int32_t s = 0; s < sectorCount; s++) {
        SectorRecord &sec = sectors[s];
        // Only sector 1 gets the parallax bit on its ceiling, and that bit decides sprite 2's
        // palette below.
        sec.ceilingflags = uint16_t(kPlaneSloped | (s ? kPlaneParallax : 0));
        sec.floorflags = kPlaneSloped | 0x40;
        sec.ceilingpicnum = int16_t(100 + s);
        sec.floorpicnum = int16_t(200 + s);
        sec.ceilingslope = int16_t(-64 * (s + 1));
        sec.floorslope = int16_t(320 + s * 32);
        sec.ceilingshade = int8_t(-3 - s);
        sec.floorshade = int8_t(5 + s);
        sec.ceilingpal = uint8_t(7 + s);
        sec.floorpal = uint8_t(11 + s);
        sec.ceilingxpan = uint8_t(13 + s);
        sec.ceilingypan = uint8_t(17 + s);
        sec.floorxpan = uint8_t(19 + s);
        sec.floorypan = uint8_t(23 + s);
        sec.visibility = uint8_t(29 + s);
        sec.tag = int16_t(31 + s);
        sec.tag2 = int16_t(-37 - s);
        sec.extra = int16_t(41 + s);
    }
    for (int32_t w = 0; w < wallCount; w++) {
        WallRecord &wall = walls[w];
        wall.flags = uint16_t(0x41 + w);
        wall.picnum = int16_t(300 + w);
        wall.overpicnum = int16_t(400 + w);
        wall.shade = int8_t(w - 4);
        // Walls below 4 take sector 0's floor palette and the rest take sector 1's, so wall 6 gets
        // 11+1 = 12.
        wall.pal = sectors[w < 4 ? 0 : 1].floorpal;
        wall.xscale = uint8_t(8 + w);
        wall.yscale = uint8_t(9 + w);
        wall.xpan = uint8_t(w * 3);
        wall.ypan = uint8_t(w * 5);
        wall.tag = int16_t(w * 7);
        wall.tag2 = int16_t(-w);
        wall.extra = int16_t(w * 11);
    }
    MapWorld world = mapWorldFromArrays();
    world.pos = {150, 50, -256};
    world.ang = 1536;
    world.sect = 1;
    for (int32_t i = 0; i < 3; i++) {
        // The sprites stand at (20,30), (80,31) and (140,32); the first two are in sector 0 and
        // the third is in sector 1.
        SpriteRecord s = mapTestSprite(20 + 60 * i, 30 + i, int16_t(i == 2));
        s.z = -100 * i;
        // Only sprite 1 is a wall sprite.
        s.flags = uint16_t(0x1 | (i == 1 ? kSpriteWall : 0));
        s.picnum = int16_t(500 + i);
        s.shade = int8_t(-i);
        s.pal = i == 2 ? sectors[1].ceilingpal : sectors[0].floorpal;
        // Statnums 0, 3 and 6 put sprite i in status list 3i.
        s.statnum = int16_t(i * 3);
        s.ang = int16_t(100 * i);
        s.owner = int16_t(i - 1);
        s.xvel = int16_t(i + 1);
        s.yvel = int16_t(-i);
        s.zvel = int16_t(i * 9);
        s.tag = int16_t(i * 13);
        s.tag2 = int16_t(i * 17);
        s.extra = int16_t(-1 - i);
        world.sprites.push_back(s);
    }
    return world;
}
