// Screenshots: PNG files read back by libpng and walked chunk by chunk, TGA files byte by byte,
// the numbering of the files, and what happens when a file cannot be written.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "crc32.h"
#include "files_fixture.h"
#include "image.h"
#include "imagefiles.h"
#include "libpng_reader.h"
#include "osd.h"
#include "palette_output.h"
#include "pngwrite.h"
#include "render_state.h"
#include "render_target.h"
#include "render_view.h"
#include "screenshot.h"
#include "tiles.h"
#include "video.h"
#include "videofake.h"

namespace {

const char *const kVersion = "Synthetic 0.1 (test build)";

class Screenshot : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        crc32Init();
        OSD_SetVersion(kVersion, 0, 0);
        memcpy(savedPalette_, curPaletteFaded, sizeof savedPalette_);
        for (int32_t i = 0; i < 256; i++) curPaletteFaded[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
        screenshotCounter = 0;
        frame(320, 200, 336);
    }
    void TearDown() override
    {
        memcpy(curPaletteFaded, savedPalette_, sizeof savedPalette_);
        renderTargetIsTile = 0;
        frameBuffer = nullptr;
        bytesPerLine = drawLockCount = 0;
        bpp = xdim = ydim = 0;
        screenshotCounter = 0;
        // Only the version text is ours: tearing the whole console down would also drop the
        // commands other modules register once per process (the tile cache's "cacheinfo").
        OSD_SetVersion(nullptr, 0, 0);
        FilesTest::TearDown();
    }

    // An 8-bit frame of width x height in rows of pitch bytes (the bytes past the width are
    // not part of the picture), held the way a frame drawn into a buffer of its own is.
    void frame(int32_t width, int32_t height, int32_t pitch)
    {
        frame_.assign(size_t(pitch) * height, 0xEE);
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++) frame_[size_t(y) * pitch + x] = uint8_t(x * 3 + y * 5 + (x * y) % 7);
        xdim = width;
        ydim = height;
        bpp = 8;
        renderTargetIsTile = 1;
        frameBuffer = frame_.data();
        bytesPerLine = pitch;
        renderMakeRowOffsets(pitch, height);
    }
    uint8_t pixel(int32_t x, int32_t y) const { return frame_[size_t(y) * bytesPerLine + x]; }

    std::vector<uint8_t> frame_;
    PalEntry             savedPalette_[256];
};

struct Chunk {
    std::string type;
    Bytes       data;
    bool        crcOk;
};

std::vector<Chunk> chunksOf(const Bytes &file)
{
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = uint32_t(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
        if (at + 12 + length > file.size()) break;
        Chunk c{std::string(file.begin() + long(at + 4), file.begin() + long(at + 8)),
                Bytes(file.begin() + long(at + 8), file.begin() + long(at + 8 + length)), false};
        const uint8_t *p = &file[at + 8 + length];
        const uint32_t stored = uint32_t(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        c.crcOk = stored == uint32_t(crc32(0, &file[at + 4], uInt(4 + length)));
        chunks.push_back(c);
        at += 12 + length;
    }
    return chunks;
}

}  // namespace

TEST_F(Screenshot, PngHoldsTheFrameThePaletteOnScreenAndTheVersion)
{
    const int32_t mark = messageMark();
    ASSERT_EQ(screenshotSavePng("capt0000.png"), 0);
    // Named by its full path: the player finds it in the profile folder, not where they started.
    EXPECT_EQ(messagesSince(mark), "Saved screenshot to " + full("capt0000.png") + "\n");
    const Bytes file = readBytesFile(full("capt0000.png"));

    // Chunk order and sizes, every CRC.
    const std::vector<Chunk> chunks = chunksOf(file);
    std::vector<std::string> order;
    for (const Chunk &c : chunks) {
        order.push_back(c.type);
        EXPECT_TRUE(c.crcOk) << c.type;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"IHDR", "tEXt", "PLTE", "IDAT", "IEND"}));
    ASSERT_EQ(chunks[0].data.size(), 13u);
    EXPECT_EQ(chunks[0].data[0], 0) << "the width's high byte comes first";
    EXPECT_EQ(chunks[0].data[2], 320 >> 8);
    EXPECT_EQ(chunks[2].data.size(), 768u);
    EXPECT_EQ(chunks[1].data, bytesOf(std::string("Software") + '\0' + kVersion));

    // libpng's reading: an 8-bit indexed picture of the frame with the faded palette.
    const LibpngPicture pic = libpngRead(file, false);
    ASSERT_TRUE(pic.ok) << pic.error;
    EXPECT_EQ(pic.width, 320u);
    EXPECT_EQ(pic.height, 200u);
    EXPECT_EQ(pic.depth, 8);
    EXPECT_EQ(pic.colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(pic.palette.size(), 256u);
    for (int32_t i = 0; i < 256; i++) {
        EXPECT_EQ(pic.palette[size_t(i)].red, curPaletteFaded[i].r) << i;
        EXPECT_EQ(pic.palette[size_t(i)].green, curPaletteFaded[i].g) << i;
        EXPECT_EQ(pic.palette[size_t(i)].blue, curPaletteFaded[i].b) << i;
    }
    ASSERT_EQ(pic.indices.size(), 320u * 200u);
    for (int32_t y = 0; y < 200; y++)
        for (int32_t x = 0; x < 320; x++) ASSERT_EQ(pic.indices[size_t(y) * 320 + x], pixel(x, y)) << x << "," << y;
    ASSERT_EQ(pic.texts.size(), 1u);
    EXPECT_EQ(pic.texts[0].first, "Software");
    EXPECT_EQ(pic.texts[0].second, kVersion);
}

TEST_F(Screenshot, TgaIsColourMappedWithTheBottomRowFirst)
{
    ASSERT_EQ(screenshotSaveTga("capt0000.png"), 0);
    const Bytes file = readBytesFile(full("capt0000.tga"));
    ASSERT_EQ(file.size(), 64786u);
    const Bytes header = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 320 & 0xFF, 320 >> 8, 200, 0, 8, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
    for (int32_t i = 0; i < 256; i++) {
        EXPECT_EQ(file[18 + size_t(i) * 3], curPaletteFaded[i].b) << i;
        EXPECT_EQ(file[18 + size_t(i) * 3 + 1], curPaletteFaded[i].g) << i;
        EXPECT_EQ(file[18 + size_t(i) * 3 + 2], curPaletteFaded[i].r) << i;
    }
    for (int32_t row = 0; row < 200; row++)
        for (int32_t x = 0; x < 320; x++) ASSERT_EQ(file[786 + size_t(row) * 320 + x], pixel(x, 199 - row)) << x << "," << row;

    // The picture decoder reads it back as the frame through the palette.
    std::vector<uint32_t> argbPixels(320 * 200);
    ASSERT_EQ(imageDecode(file.data(), int32_t(file.size()), argbPixels.data(), 320 * 4, 320, 200), 0);
    const PalEntry &c = curPaletteFaded[pixel(17, 23)];
    EXPECT_EQ(argbPixels[23 * 320 + 17], 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
}

// A frame drawn into a pushed tile is saved as the tile holds it: its rows lie the tile's
// height apart, not the screen's pitch, and nothing past the tile's pixels is read.
TEST_F(Screenshot, BothFormatsSaveAFrameDrawnIntoATile)
{
    renderAllocateBuffers();
    constexpr int16_t kTile = 900;
    constexpr int32_t kWidth = 64, kHeight = 32;   // a frame of 32 x 64
    std::vector<uint8_t> tile(kWidth * kHeight);
    for (size_t i = 0; i < tile.size(); i++) tile[i] = uint8_t(i * 13 + i / 32);
    tileData[kTile] = tile.data();
    tileSizes[kTile] = {kWidth, kHeight};
    renderPushTargetTile(kTile, kWidth, kHeight);
    ASSERT_EQ(renderTargetDepth, 1);
    const int32_t png = screenshotSavePng("tile0000.png");
    screenshotCounter = 0;
    const int32_t tga = screenshotSaveTga("tile0000.png");
    renderPopTargetTile();
    tileData[kTile] = nullptr;
    tileSizes[kTile] = {0, 0};
    ASSERT_EQ(png, 0);
    ASSERT_EQ(tga, 0);

    // Frame pixel (x, y) is tile byte y * 32 + x.
    const LibpngPicture pic = libpngRead(readBytesFile(full("tile0000.png")), false);
    ASSERT_TRUE(pic.ok) << pic.error;
    ASSERT_EQ(pic.width, uint32_t(kHeight));
    ASSERT_EQ(pic.height, uint32_t(kWidth));
    const Bytes targa = readBytesFile(full("tile0000.tga"));
    ASSERT_EQ(targa.size(), 786u + kWidth * kHeight);
    for (int32_t y = 0; y < kWidth; y++)
        for (int32_t x = 0; x < kHeight; x++) {
            ASSERT_EQ(pic.indices[size_t(y * kHeight + x)], tile[size_t(y * kHeight + x)]) << x << "," << y;
            ASSERT_EQ(targa[786 + size_t((kWidth - 1 - y) * kHeight + x)], tile[size_t(y * kHeight + x)]) << x << "," << y;
        }
}

TEST_F(Screenshot, NumbersSkipTakenNamesAndRunOutAfter9999)
{
    put("capt0000.png", "keep me");
    put("capt0001.png", "keep me too");
    int32_t mark = messageMark();
    ASSERT_EQ(screenshotSavePng("capt0000.png"), 0);
    EXPECT_EQ(messagesSince(mark), "Saved screenshot to " + full("capt0002.png") + "\n");
    EXPECT_EQ(screenshotCounter, 3);
    EXPECT_EQ(readFileText(full("capt0000.png")), "keep me");
    EXPECT_EQ(readFileText(full("capt0001.png")), "keep me too");

    // The counter is shared: a TGA goes on from there; the pattern's own digits do not matter.
    ASSERT_EQ(screenshotSaveTga("capt1234.png"), 0);
    EXPECT_TRUE(fileExists(full("capt0003.tga")));
    EXPECT_EQ(screenshotCounter, 4);

    // A name that is a folder, or a dangling link, is passed over as well.
    ASSERT_EQ(mkdir(full("shot0004.png").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere/at/all", full("shot0005.png").c_str()), 0);
    ASSERT_EQ(screenshotSavePng("shotxxxx.png"), 0);
    EXPECT_TRUE(fileExists(full("shot0006.png")));
    EXPECT_EQ(screenshotCounter, 7);

    screenshotCounter = 9999;
    put("capt9999.png", "last");
    mark = messageMark();
    EXPECT_EQ(screenshotSavePng("capt0000.png"), -1);
    EXPECT_EQ(messagesSince(mark), "");
    EXPECT_EQ(readFileText(full("capt9999.png")), "last");

    // A pattern without four characters before its dot, or in a folder that does not exist.
    screenshotCounter = 0;
    EXPECT_EQ(screenshotSavePng("ab.png"), -1);
    EXPECT_EQ(screenshotSavePng("noext"), -1);
    EXPECT_EQ(screenshotSaveTga("missing/capt0000.tga"), -1);
    EXPECT_EQ(screenshotCounter, 0);
}

TEST_F(Screenshot, AFailedWriteRemovesTheFileAndSaysSo)
{
    // Files may grow to 1000 bytes here: every screenshot is larger.
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int32_t tga = 0; tga < 2; tga++) {
        const int32_t mark = messageMark();
        const int32_t result = tga ? screenshotSaveTga("fail0000.tga") : screenshotSavePng("fail0000.png");
        const std::string said = messagesSince(mark);
        EXPECT_EQ(result, -1) << tga;
        EXPECT_FALSE(fileExists(full(tga ? "fail0000.tga" : "fail0000.png"))) << tga;
        EXPECT_EQ(said.find("Saved screenshot"), std::string::npos) << said;
        EXPECT_NE(said.find("Failed writing screenshot"), std::string::npos) << said;
        EXPECT_EQ(screenshotCounter, 0);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    // The same save succeeds once there is room.
    EXPECT_EQ(screenshotSavePng("fail0000.png"), 0);
    EXPECT_TRUE(fileExists(full("fail0000.png")));
}

TEST_F(Screenshot, TheTextChunkStaysWithinItsLengthByte)
{
    const std::string longText(400, 'v');
    OSD_SetVersion(longText.c_str(), 0, 0);
    frame(3, 2, 3);
    ASSERT_EQ(screenshotSavePng("long0000.png"), 0);
    const std::vector<Chunk> chunks = chunksOf(readBytesFile(full("long0000.png")));
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].type, "tEXt");
    EXPECT_EQ(chunks[1].data.size(), 255u);
    EXPECT_EQ(chunks[1].data, bytesOf(std::string("Software") + '\0' + longText.substr(0, 255 - 9)));
    const LibpngPicture pic = libpngRead(readBytesFile(full("long0000.png")), false);
    ASSERT_TRUE(pic.ok) << pic.error;
    EXPECT_EQ(pic.indices, (Bytes{pixel(0, 0), pixel(1, 0), pixel(2, 0), pixel(0, 1), pixel(1, 1), pixel(2, 1)}));
}

TEST_F(Screenshot, ThePngWriterAloneWritesAnyPictureLibpngReads)
{
    // Without pending text or palette: header, data and end only.
    Bytes indices(37 * 5);
    for (size_t i = 0; i < indices.size(); i++) indices[i] = uint8_t(i * 11 % 16);
    const std::string name = full("plain.png");
    FILE *f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    Bytes palette(16 * 3);
    for (size_t i = 0; i < palette.size(); i++) palette[i] = uint8_t(i * 5);
    pngSetPalette(palette.data(), 16);
    EXPECT_EQ(pngWrite(f, 37, 5, indices.data()), 0);
    fclose(f);
    const Bytes file = readBytesFile(name);
    std::vector<std::string> order;
    for (const Chunk &c : chunksOf(file)) order.push_back(c.type);
    EXPECT_EQ(order, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    const LibpngPicture pic = libpngRead(file, false);
    ASSERT_TRUE(pic.ok) << pic.error;
    EXPECT_EQ(pic.palette.size(), 16u);
    EXPECT_EQ(pic.indices, indices);
}
