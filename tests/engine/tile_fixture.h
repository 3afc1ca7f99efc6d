// tile_fixture.h: a fresh tile set in a private game folder for each tile and voxel test.
#pragma once
#include <gtest/gtest.h>

#include "capture.h"

#include <functional>
#include <string>
#include <vector>

#include "artfile.h"
#include "crc32.h"
#include "log.h"
#include "tempdir.h"
#include "tiles.h"
#include "vfs.h"
#include "zip.h"


constexpr int32_t kTileTestPaths = 0x4000;  // user tag of the test's search folder

class TileFixture : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        crc32Init();
        captureLogText([&] { vfsAddSearchPath(dir.path().c_str(), kTileTestPaths); });
        for (int32_t t = 0; t < MAXTILES; t++) tileDelete(t);
    }
    void TearDown() override
    {
        artClearPerMapArt();
        artShutdown();
        for (int32_t t = 0; t < MAXTILES; t++) tileDelete(t);
    }

    void writeArt(const std::string &name, const ArtFileLayout &art) { dir.write(name, writeArtFile(art)); }
    // Loads the numbered files tiles000.art... of the folder; returns what was printed.
    std::string load(int64_t cacheSize = 1 << 20)
    {
        return captureLogText([&] { loadpics("tiles%03i.art", cacheSize); });
    }
    std::vector<uint8_t> resident(int32_t tile) const
    {
        int32_t n = tileSizes[tile].width * tileSizes[tile].height;
        if (!tileData[tile] || n <= 0) return {};
        return std::vector<uint8_t>(tileData[tile], tileData[tile] + n);
    }
};
