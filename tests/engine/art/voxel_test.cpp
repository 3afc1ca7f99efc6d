// KVX voxel levels in the cache, removing voxels, and the parallax sky records.
#include <cstring>

#include "sky.h"
#include "tile_fixture.h"
#include "voxel.h"
#include "voxelkit.h"

namespace {

class VoxelTest : public TileFixture {
protected:
    void SetUp() override
    {
        TileFixture::SetUp();
        load();
    }
    static std::vector<uint8_t> bytes(size_t n, uint8_t seed)
    {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; i++) v[i] = uint8_t(seed + i);
        return v;
    }
};

TEST_F(VoxelTest, LoadsTheLevelsTheFileHolds)
{
    dir.write("two.kvx", writeKvxFile({bytes(100, 1), bytes(50, 2)}));
    ASSERT_EQ(voxelLoadKvx(3, "two.kvx"), 0);
    ASSERT_NE(voxelData[3][0], nullptr);
    ASSERT_NE(voxelData[3][1], nullptr);
    EXPECT_EQ(std::vector<uint8_t>(voxelData[3][0], voxelData[3][0] + 100), bytes(100, 1));
    EXPECT_EQ(std::vector<uint8_t>(voxelData[3][1], voxelData[3][1] + 50), bytes(50, 2));
    EXPECT_EQ(voxelLocks[3][0], 255);
    for (int32_t level = 2; level < MAXVOXMIPS; level++) EXPECT_EQ(voxelData[3][level], nullptr) << level;

    std::vector<std::vector<uint8_t>> six(6, bytes(10, 3));
    dir.write("six.kvx", writeKvxFile(six));
    ASSERT_EQ(voxelLoadKvx(3, "six.kvx"), 0);
    for (int32_t level = 0; level < MAXVOXMIPS; level++) EXPECT_NE(voxelData[3][level], nullptr) << level;
}

// A voxel released and loaded again into the same slot, over and over: the released blocks
// must not come back locked with the new ones and fill the cache.
TEST_F(VoxelTest, ReloadingASlotDoesNotLockUpTheCache)
{
    load(1 << 16);   // sixteen pages
    dir.write("five.kvx", writeKvxFile({bytes(30, 1), bytes(20, 2), bytes(10, 3), bytes(5, 4), bytes(1, 5)}));
    for (int32_t round = 0; round < 40; round++) {
        ASSERT_EQ(voxelLoadKvx(7, "five.kvx"), 0) << round;
        tileVoxels[100] = 7;
        voxelUndefine(100);
    }
    ASSERT_EQ(voxelLoadKvx(7, "five.kvx"), 0);
    EXPECT_EQ(std::vector<uint8_t>(voxelData[7][4], voxelData[7][4] + 1), bytes(1, 5));
    // Tiles deleted and made again are the same case.
    for (int32_t round = 0; round < 40; round++) {
        ASSERT_NE(tileCreate(5, 64, 64), nullptr) << round;
        tileDelete(5);
    }
}

TEST_F(VoxelTest, RefusesBadSlotsMissingFilesAndLevelsPastTheEnd)
{
    dir.write("two.kvx", writeKvxFile({bytes(100, 1), bytes(50, 2)}));
    EXPECT_EQ(voxelLoadKvx(1024, "two.kvx"), -1);
    EXPECT_EQ(voxelLoadKvx(-1, "two.kvx"), -1);
    EXPECT_EQ(voxelLoadKvx(3, "none.kvx"), -1);

    struct Case {
        const char *what;
        int32_t     secondCount;
    };
    const Case cases[] = {{"count past the bytes left", 51}, {"count past the file", 100000}, {"negative count", -8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = writeKvxFile({bytes(100, 1), bytes(50, 2)});
        memcpy(&file[104], &c.secondCount, 4);
        dir.write("bad.kvx", file);
        EXPECT_EQ(voxelLoadKvx(3, "bad.kvx"), -1);
        for (int32_t level = 0; level < MAXVOXMIPS; level++) EXPECT_EQ(voxelData[3][level], nullptr) << level;
        EXPECT_EQ(voxelLocks[3][0], 1);  // the level read before the bad one is released
    }
    dir.write("tiny.kvx", std::vector<uint8_t>(770, 0));
    EXPECT_EQ(voxelLoadKvx(3, "tiny.kvx"), -1);
}

// Each level keeps its byte count and is checked once as it loads: a drawable model passes,
// bytes that are no model load but are never drawn.
TEST_F(VoxelTest, LevelsKeepTheirByteCountAndTheirCheck)
{
    std::vector<uint8_t> const model =
        voxelKitLevel(voxelKitModel(4, 3, 5, [](int32_t x, int32_t, int32_t z) -> uint8_t { return x == z ? 255 : 9; }));
    dir.write("model.kvx", writeKvxFile({model, bytes(40, 3)}));
    ASSERT_EQ(voxelLoadKvx(5, "model.kvx"), 0);
    EXPECT_EQ(voxelBytes[5][0], int32_t(model.size()));
    EXPECT_EQ(voxelLevelOk[5][0], 1);
    EXPECT_EQ(voxelBytes[5][1], 40);
    EXPECT_EQ(voxelLevelOk[5][1], 0);
    tileVoxels[40] = 5;
    voxelUndefine(40);
    EXPECT_EQ(voxelBytes[5][0], 0);
    EXPECT_EQ(voxelLevelOk[5][0], 0);
}

TEST_F(VoxelTest, UndefineReleasesTheLevelsAndResetsTheSlot)
{
    dir.write("two.kvx", writeKvxFile({bytes(100, 1), bytes(50, 2)}));
    ASSERT_EQ(voxelLoadKvx(3, "two.kvx"), 0);
    tileVoxels[40] = 3;
    voxelScales[3] = 1234;
    voxelFlagBits[0] = 0xFF;
    voxelUndefine(40);
    EXPECT_EQ(tileVoxels[40], -1);
    EXPECT_EQ(voxelScales[3], 65536);
    EXPECT_EQ(voxelFlagBits[0], 0xF7);
    for (int32_t level = 0; level < MAXVOXMIPS; level++) {
        EXPECT_EQ(voxelData[3][level], nullptr);
        EXPECT_EQ(voxelLocks[3][level], 1);
    }

    voxelFlagBits[0] = 0xFF;
    voxelScales[3] = 1234;
    voxelUndefine(41);  // no voxel: nothing changes
    EXPECT_EQ(voxelFlagBits[0], 0xFF);
    EXPECT_EQ(voxelScales[3], 1234);
    voxelScales[3] = 65536;
    voxelFlagBits[0] = 0;
}

TEST(Sky, RecordsAreMadeOnceWithUnitScale)
{
    ParallaxSky *a = skyGetParallax(100);
    a->horizfrac = 7;
    ParallaxSky *other = skyGetParallax(-1);
    EXPECT_EQ(other->yscale, 65536);
    ParallaxSky blank;
    memset(&blank, 0, sizeof blank);
    blank.yscale = 65536;
    EXPECT_EQ(memcmp(other, &blank, sizeof blank), 0);
    ParallaxSky *again = skyGetParallax(100);  // the first record may have moved
    EXPECT_EQ(again->horizfrac, 7);
    int32_t count = parallaxSkyCount;
    skyGetParallax(-1);
    EXPECT_EQ(parallaxSkyCount, count);
}

}  // namespace
