// Tiles and voxels in damaged containers whose directories claim far more than the files
// hold: the containers stay mounted, and what the readers allocate follows the data that
// really arrives, never the claim.
#include <gmock/gmock.h>
#include <sys/resource.h>

#include "containers.h"
#include "grp.h"
#include "tile_fixture.h"
#include "voxel.h"

namespace {

class ClaimsTest : public TileFixture {
protected:
    void TearDown() override
    {
        vfsCloseGroupFiles();
        TileFixture::TearDown();
    }
    // A group whose first (only) entry holds the bytes but claims nearly 2 GiB.
    void writeClaimingGroup(const std::string &entry, const std::vector<uint8_t> &bytes)
    {
        Bytes grp = grpFile({{entry, bytes}});
        for (int i = 0; i < 4; i++) grp[grpSizeAt(0) + size_t(i)] = uint8_t(0x7FFF0000u >> (8 * i));
        dir.write("claims.grp", grp);
        int32_t     r = -1;
        std::string out = captureLogText([&] { r = vfsAddGroupFile("claims.grp"); });
        ASSERT_EQ(r, 0);
        ASSERT_NE(out.find("runs past the end"), std::string::npos) << out;
    }
    // A zip container whose stored member holds the bytes but claims nearly 2 GiB: reading it
    // runs on to the end of the container and no further.
    void writeClaimingZip(const std::string &entry, const std::vector<uint8_t> &bytes)
    {
        ZipWriter w;
        w.stored(entry, bytes);
        Bytes zip = w.finish();
        const auto &lay = w.layout()[0];
        for (size_t at : {lay.localAt + 18, lay.localAt + 22, lay.centralAt + 20, lay.centralAt + 24})
            for (int i = 0; i < 4; i++) zip[at + size_t(i)] = uint8_t(0x7FFFFFF0u >> (8 * i));
        const std::string path = dir.write("claims.zip", zip);
        ASSERT_EQ(captureLogText([&] { zipAddContainer(path.c_str()); }).find("runs past the end") != std::string::npos,
                  true);
    }
};

int64_t peakMemory()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return int64_t(u.ru_maxrss) * 1024;
}

TEST_F(ClaimsTest, ATileClaimingAGibibyteCostsOnlyItsBytes)
{
    ArtFileLayout layout;
    layout.tiles = {artTile(8, 4, 1), artTile(2, 2, 2)};
    std::vector<uint8_t> art = writeArtFile(layout);
    art[16 + 2] = art[16 + 6] = 0xFF, art[16 + 3] = art[16 + 7] = 0x7F;   // tile 1: 32767 x 32767
    writeClaimingZip("tiles000.art", art);

    const int64_t before = peakMemory();
    EXPECT_THAT(load(), testing::HasSubstr("tile 1 of \"tiles000.art\" is cut short"));
    EXPECT_LT(peakMemory() - before, int64_t(32) << 20);
    EXPECT_EQ(tileGetSize(1), 0);
    ASSERT_EQ(tileLoad(0), 1);
    EXPECT_EQ(resident(0), artPixels(8, 4, 1));
    zipClose();
    zipForgetContainers();
}

TEST_F(ClaimsTest, AVoxelLevelClaimingAGibibyteIsRefusedWithoutTheMemory)
{
    load();
    std::vector<uint8_t> kvx = writeKvxFile({std::vector<uint8_t>(100, 7)});
    const uint32_t claim = 0x40000000u;
    for (int i = 0; i < 4; i++) kvx[size_t(i)] = uint8_t(claim >> (8 * i));
    writeClaimingGroup("BIG.KVX", kvx);

    const int64_t before = peakMemory();
    EXPECT_EQ(voxelLoadKvx(5, "big.kvx"), -1);
    EXPECT_LT(peakMemory() - before, int64_t(32) << 20);
}

}  // namespace
