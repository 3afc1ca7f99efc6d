#include <gtest/gtest.h>

#include <sys/resource.h>

#include "containers.h"
#include "grp.h"
#include "map_fixture.h"
#include "zip.h"

// Maps read from containers that hold less than they claim: the whole-file read reports the
// short read, the loader fails with its code, and no claim costs more memory than the data.
class MapContainerTest : public MapTest {
protected:
    void TearDown() override
    {
        for (int32_t h = 0; h < VFS_MAXOPENFILES; h++) vfsClose(h);
        vfsCloseGroupFiles();
        zipClose();
        zipForgetContainers();
        MapTest::TearDown();
    }
};

static int64_t peakMemory()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return int64_t(u.ru_maxrss) * 1024;
}

TEST_F(MapContainerTest, AShortReadFailsWithTheLoadersCode)
{
    const MapWorld world = richTwoRooms();
    const std::vector<uint8_t> v9 = writeMapFile(world, 9), v6 = writeMapFile(world, 6);
    std::vector<uint8_t> padded = v9;   // all records, then bytes only the digest reads
    padded.insert(padded.end(), 40, 0x5A);
    // Each member is cut by the end of the group file, the last one in turn.
    struct Case { const char *what; std::vector<uint8_t> map; size_t keep; int32_t version, want; };
    const Case cases[] = {
        {"whole", v9, v9.size(), 9, 0},
        {"cut inside the version", v9, 2, 9, -2},
        {"cut inside the sectors", v9, 30, 9, -3},
        {"cut after the records", padded, v9.size() + 10, 9, -3},
        {"old map cut inside the sprites", v6, v6.size() - 5, 6, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vfsCloseGroupFiles();
        const Bytes grp = grpFile({{"OTHER.TXT", bytesOf("other")}, {"LEVEL.MAP", c.map}});
        dir.write("maps.grp", truncated(grp, grp.size() - (c.map.size() - c.keep)));
        ASSERT_EQ(vfsAddGroupFile("maps.grp"), 0);
        EXPECT_EQ(load("level.map", c.version, MAPLOAD_NOSCRIPT), c.want);
        if (c.want == 0) expectWorld(world);
        else expectEmptyWorld();
    }
}

// A few hundred bytes of ZIP claiming a map of nearly 2 GiB, stored and deflated.
TEST_F(MapContainerTest, TwoGibibyteClaimsAreRefusedWithoutTheMemory)
{
    const MapWorld world = richTwoRooms();
    const std::vector<uint8_t> map = writeMapFile(world, 8);
    const uint32_t claim = 0x7FFFFFF0u;
    ZipWriter w;
    w.raw("stored.map", 0, map, uint32_t(map.size())).raw("deflated.map", 8, rawDeflate(map), claim);
    Bytes zip = w.finish();
    const auto lay = w.layout();
    for (size_t at : {lay[0].localAt + 18, lay[0].localAt + 22, lay[0].centralAt + 20, lay[0].centralAt + 24})
        for (int i = 0; i < 4; i++) zip[at + size_t(i)] = uint8_t(claim >> (8 * i));
    ASSERT_LT(zip.size(), 2000u);
    dir.write("claims.zip", zip);
    ASSERT_EQ(vfsAddGroupFile("claims.zip"), 8);

    const int64_t before = peakMemory();
    EXPECT_EQ(load("stored.map", 8, MAPLOAD_NOSCRIPT), -3);
    expectEmptyWorld();
    EXPECT_EQ(load("deflated.map", 8, MAPLOAD_NOSCRIPT), -3);
    expectEmptyWorld();
    EXPECT_LT(peakMemory() - before, int64_t(32) << 20);
}
