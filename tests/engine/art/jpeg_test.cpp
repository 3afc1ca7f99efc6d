// JPEG decoding against the system's JPEG tools: every sampling layout, greyscale,
// progressive and restart variants, odd sizes, cropping, and the refusals of damaged headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image.h"
#include "jpeg.h"
#include "jpegkit.h"
#include "shellrun.h"
#include "tempdir.h"

namespace {

struct Decoded {
    int32_t               result = -1;
    std::vector<uint32_t> pixels;
};

constexpr uint32_t kSentinel = 0x12345678u;

// Decodes into a destination of w x h pixels inside a larger sentinel-filled area with
// padding on the right of every row, so any write outside the destination shows.
Decoded decode(const std::vector<uint8_t> &jpeg, int32_t w, int32_t h, std::vector<uint32_t> *area = nullptr)
{
    const int32_t         stride = w + 5;
    std::vector<uint32_t> all(size_t(stride) * (h + 2), kSentinel);
    Decoded               d;
    d.result = imageDecodeJpeg(jpeg.data(), int32_t(jpeg.size()), all.data(), stride * 4, w, h);
    d.pixels.resize(size_t(w) * h);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) d.pixels[size_t(y) * w + x] = all[size_t(y) * stride + x];
    if (area) *area = all;
    for (int32_t y = 0; y < h + 2; y++)
        for (int32_t x = 0; x < stride; x++)
            if (y >= h || x >= w) {
                EXPECT_EQ(all[size_t(y) * stride + x], kSentinel) << "written outside at " << x << "," << y;
            }
    return d;
}

struct Diff {
    int32_t maximum = 0;
    double  mean = 0;
};

Diff compare(const Decoded &mine, const RgbPicture &ref)
{
    Diff    d;
    int64_t sum = 0;
    for (size_t i = 0; i < size_t(ref.width) * ref.height; i++) {
        const uint32_t px = mine.pixels[i];
        EXPECT_EQ(px >> 24, 255u);
        const int32_t ours[3] = {int32_t(px >> 16 & 255), int32_t(px >> 8 & 255), int32_t(px & 255)};
        for (int32_t c = 0; c < 3; c++) {
            const int32_t e = std::abs(ours[c] - ref.rgb[i * 3 + c]);
            d.maximum = std::max(d.maximum, e);
            sum += e;
        }
    }
    d.mean = double(sum) / (3.0 * ref.width * ref.height);
    return d;
}

class JpegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT(jpegKitToolsPresent(), "cjpeg/djpeg/jpegtran are installed by scripts/deps.sh");
    }
};

TEST_F(JpegTest, MatchesTheReferenceDecoder)
{
    struct Case {
        const char *name;
        int32_t     w, h;
        const char *options;
        bool        grey;
    };
    const Case cases[] = {
        {"grey", 64, 48, "-quality 85", true},
        {"444", 64, 48, "-quality 90 -sample 1x1", false},
        {"422", 64, 48, "-quality 90 -sample 2x1", false},
        {"420", 64, 48, "-quality 90 -sample 2x2", false},
        {"420 odd", 17, 13, "-quality 75 -sample 2x2", false},
        {"444 odd", 23, 9, "-quality 95 -sample 1x1", false},
        {"progressive", 40, 40, "-quality 80 -progressive -sample 2x2", false},
        {"progressive grey", 33, 21, "-quality 80 -progressive", true},
        {"restarts", 48, 32, "-quality 80 -restart 1B -sample 2x2", false},
        {"optimized", 31, 29, "-quality 60 -optimize -sample 2x1", false},
        {"high quality", 16, 16, "-quality 100 -sample 1x1", false},
    };
    for (const Case &c : cases) {
        const RgbPicture           pic = jpegKitPicture(c.w, c.h, 7);
        const std::vector<uint8_t> jpeg = jpegKitEncode(pic, c.options, c.grey);
        ASSERT_FALSE(jpeg.empty()) << c.name;
        const RgbPicture ref = jpegKitReference(jpeg);
        ASSERT_EQ(ref.width, c.w) << c.name;
        const Decoded mine = decode(jpeg, c.w, c.h);
        ASSERT_EQ(mine.result, 0) << c.name;
        const Diff d = compare(mine, ref);
        EXPECT_LE(d.maximum, 3) << c.name;
        EXPECT_LT(d.mean, 0.5) << c.name;
        if (c.grey) {
            for (uint32_t px : mine.pixels) ASSERT_TRUE((px & 255) == (px >> 8 & 255) && (px & 255) == (px >> 16 & 255)) << c.name;
        }
    }
}

// The same coefficients coded baseline, progressive and with restart markers give one picture.
TEST_F(JpegTest, CodingVariantsGiveIdenticalPixels)
{
    const RgbPicture           pic = jpegKitPicture(57, 35, 3);
    const std::vector<uint8_t> baseline = jpegKitEncode(pic, "-quality 85 -sample 2x2");
    ASSERT_FALSE(baseline.empty());
    const Decoded want = decode(baseline, 57, 35);
    ASSERT_EQ(want.result, 0);
    // One component per scan (sequential, not interleaved): gathered over all three scans.
    TempDir           dir;
    const std::string scans = dir.write("scans.txt", std::string("0;\n1;\n2;\n"));
    const std::vector<uint8_t> separate = jpegKitEncode(pic, "-quality 85 -sample 2x2 -scans " + scans);
    ASSERT_FALSE(separate.empty());
    const Decoded apart = decode(separate, 57, 35);
    ASSERT_EQ(apart.result, 0);
    EXPECT_EQ(apart.pixels, want.pixels);
    const Diff d = compare(apart, jpegKitReference(separate));
    EXPECT_LE(d.maximum, 3);
    EXPECT_LT(d.mean, 0.5);

    for (const char *options : {"-progressive", "-restart 1", "-restart 1B", "-progressive -restart 2B", "-optimize"}) {
        const std::vector<uint8_t> variant = jpegKitTransform(baseline, options);
        ASSERT_FALSE(variant.empty()) << options;
        const Decoded got = decode(variant, 57, 35);
        ASSERT_EQ(got.result, 0) << options;
        EXPECT_EQ(got.pixels, want.pixels) << options;
    }
}

// Through the picture decoder: JPEG data is recognised, measured and decoded whole.
TEST_F(JpegTest, ThePictureDecoderTakesJpeg)
{
    const RgbPicture           pic = jpegKitPicture(45, 27, 13);
    const std::vector<uint8_t> jpeg = jpegKitEncode(pic, "-quality 85 -progressive -sample 2x2");
    int32_t                    w = 0, h = 0;
    imageGetDimensions(jpeg.data(), int32_t(jpeg.size()), &w, &h);
    EXPECT_EQ(w, 45);
    EXPECT_EQ(h, 27);
    const Decoded direct = decode(jpeg, 45, 27);
    ASSERT_EQ(direct.result, 0);
    std::vector<uint32_t> viaImage(45 * 27);
    ASSERT_EQ(imageDecode(jpeg.data(), int32_t(jpeg.size()), viaImage.data(), 45 * 4, 45, 27), 0);
    EXPECT_EQ(viaImage, direct.pixels);
}

// A smaller destination receives the top-left of the picture and nothing else.
TEST_F(JpegTest, SmallerDestinationGetsTheCrop)
{
    const RgbPicture pic = jpegKitPicture(50, 30, 5);
    for (const char *options : {"-quality 85 -sample 2x2", "-quality 85 -progressive -sample 2x1"}) {
        const std::vector<uint8_t> jpeg = jpegKitEncode(pic, options);
        const Decoded              full = decode(jpeg, 50, 30);
        ASSERT_EQ(full.result, 0);
        for (auto [w, h] : {std::pair{20, 10}, std::pair{1, 1}, std::pair{49, 29}, std::pair{80, 60}}) {
            const Decoded part = decode(jpeg, w, h);   // decode() checks nothing lands outside
            ASSERT_EQ(part.result, 0);
            for (int32_t y = 0; y < std::min(h, 30); y++)
                for (int32_t x = 0; x < std::min(w, 50); x++)
                    ASSERT_EQ(part.pixels[size_t(y) * w + x], full.pixels[size_t(y) * 50 + x]) << options << " " << w << "x" << h;
            if (w > 50) {
                EXPECT_EQ(part.pixels[50], kSentinel);   // beyond the picture: untouched
            }
        }
    }
}

// A picture cut short decodes what arrived and is refused as cut (a sequential one that lacks
// only its end marker is whole; a progressive one is known to be whole only at its end marker);
// nothing is read past the end (the sanitizer watches the exact-size copy).
TEST_F(JpegTest, TruncatedDataEndsQuietly)
{
    const RgbPicture pic = jpegKitPicture(64, 64, 9);
    for (const char *options : {"-quality 80 -sample 2x2", "-quality 80 -progressive"}) {
        const std::vector<uint8_t> jpeg = jpegKitEncode(pic, options);
        for (size_t cut : {jpeg.size() - 2, jpeg.size() * 3 / 4, jpeg.size() / 2, size_t(700)}) {
            std::vector<uint8_t> part(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(cut));
            part.shrink_to_fit();
            const Decoded d = decode(part, 64, 64);
            const bool whole = cut == jpeg.size() - 2 && !strstr(options, "progressive");
            EXPECT_EQ(d.result, whole ? 0 : IMAGE_CUT) << options << " cut at " << cut;
        }
    }
}

// Finds the first segment with the marker; returns the offset of its FF, or 0.
size_t findMarker(const std::vector<uint8_t> &j, uint8_t marker)
{
    for (size_t i = 2; i + 3 < j.size();) {
        if (j[i] != 0xFF) return 0;
        if (j[i + 1] == marker) return i;
        if (j[i + 1] == 0xDA) return 0;
        i += 2 + (size_t(j[i + 2]) << 8 | j[i + 3]);
    }
    return 0;
}

TEST_F(JpegTest, DamagedHeadersAreRefused)
{
    const RgbPicture           pic = jpegKitPicture(24, 16, 11);
    const std::vector<uint8_t> good = jpegKitEncode(pic, "-quality 85 -sample 2x2");
    const std::vector<uint8_t> progressive = jpegKitEncode(pic, "-quality 85 -progressive -sample 2x2");
    ASSERT_EQ(decode(good, 24, 16).result, 0);
    const size_t sof = findMarker(good, 0xC0), dqt = findMarker(good, 0xDB), dht = findMarker(good, 0xC4);
    ASSERT_TRUE(sof && dqt && dht);
    // Offsets inside the frame header: FF C0 Lh Ll P Yh Yl Xh Xl Nf then Ci Hi|Vi Tqi.
    struct Edit {
        const char *name;
        size_t      at;
        uint8_t     value;
    };
    const Edit edits[] = {
        {"quantisation table 4", dqt + 4, 0x04},
        {"five components", sof + 9, 5},
        {"sampling 0", sof + 11, 0x02},
        {"sampling 5", sof + 11, 0x52},
        {"frame table 4", sof + 12, 4},
        {"huffman class 2", dht + 4, 0x20},
        {"huffman table 4", dht + 4, 0x04},
        {"huffman counts above 256", dht + 5 + 15, 0xFF},   // with the 16th count at 255 the total passes 256
        {"not a JPEG", 1, 0xD9},
    };
    for (const Edit &e : edits) {
        std::vector<uint8_t> bad = good;
        bad[e.at] = e.value;
        EXPECT_EQ(decode(bad, 24, 16).result, -1) << e.name;
    }
    // Codes that do not fit their lengths: two codes of length 1, then one more of length 1.
    {
        std::vector<uint8_t> bad = good;
        bad[dht + 5] = 3;
        EXPECT_EQ(decode(bad, 24, 16).result, -1) << "over-full code lengths";
    }
    // Scan header problems: a component the frame lacks, Ss > Se, Se > 63, more than 4.
    const size_t sos = [&] {
        for (size_t i = 2; i + 1 < good.size(); i++)
            if (good[i] == 0xFF && good[i + 1] == 0xDA) return i;
        return size_t(0);
    }();
    ASSERT_NE(sos, 0u);
    const size_t ns = good[sos + 4];
    const size_t spectral = sos + 5 + 2 * ns;
    const Edit scanEdits[] = {
        {"scan component missing", sos + 5, 0x77},
        {"Se above 63", spectral + 1, 64},
        {"scan table 4", sos + 6, 0x44},
    };
    for (const Edit &e : scanEdits) {
        std::vector<uint8_t> bad = good;
        bad[e.at] = e.value;
        EXPECT_EQ(decode(bad, 24, 16).result, -1) << e.name;
    }
    {
        std::vector<uint8_t> bad = good;
        bad[spectral] = 9;   // Ss 9 above Se 8
        bad[spectral + 1] = 8;
        EXPECT_EQ(decode(bad, 24, 16).result, -1) << "Ss above Se";
    }
    // A second frame header once progressive coefficients are being gathered.
    {
        const size_t psof = findMarker(progressive, 0xC2);
        ASSERT_NE(psof, 0u);
        const size_t length = size_t(progressive[psof + 2]) << 8 | progressive[psof + 3];
        std::vector<uint8_t> frame(progressive.begin() + std::ptrdiff_t(psof),
                                   progressive.begin() + std::ptrdiff_t(psof + 2 + length));
        size_t second = 0;   // the second start of scan
        for (size_t i = 2, seen = 0; i + 1 < progressive.size(); i++)
            if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA && ++seen == 2) {
                second = i;
                break;
            }
        ASSERT_NE(second, 0u);
        std::vector<uint8_t> bad = progressive;
        bad.insert(bad.begin() + std::ptrdiff_t(second), frame.begin(), frame.end());
        EXPECT_EQ(decode(bad, 24, 16).result, -1);
    }
    // A scan before any frame header.
    {
        std::vector<uint8_t> bad = good;
        bad[sof + 1] = 0xFE;   // the frame header becomes a comment
        EXPECT_EQ(decode(bad, 24, 16).result, -1);
    }
}

// A frame header claiming a far larger picture than a small file holds (as a mutated file may):
// the decode is refused as cut where the data ends, writes nothing outside the destination, and
// its buffers follow the data and the destination, not the claimed size: at most 4 KiB for
// each byte of the file (a 4000 x 4000 picture's coefficients alone would take 48 MB).
TEST_F(JpegTest, AClaimedSizeFarBeyondTheDataKeepsTheBuffersSmall)
{
    const RgbPicture pic = jpegKitPicture(40, 24, 21);
    struct Claim {
        int32_t width, height;
    };
    for (const char *options : {"-quality 75 -sample 2x2", "-quality 75 -progressive -sample 2x2",
                                "-quality 75 -progressive -sample 1x1 -restart 1", "-quality 75 -progressive -sample 2x1"}) {
        const std::vector<uint8_t> jpeg = jpegKitEncode(pic, options);
        ASSERT_FALSE(jpeg.empty()) << options;
        ASSERT_LT(jpeg.size(), 2048u) << options;
        const size_t sof = std::max(findMarker(jpeg, 0xC0), findMarker(jpeg, 0xC2));
        ASSERT_NE(sof, 0u) << options;
        for (const Claim c : {Claim{4000, 4000}, Claim{65535, 65535}, Claim{65535, 24}, Claim{40, 65535}}) {
            std::vector<uint8_t> big = jpeg;
            big[sof + 5] = uint8_t(c.height >> 8), big[sof + 6] = uint8_t(c.height);
            big[sof + 7] = uint8_t(c.width >> 8), big[sof + 8] = uint8_t(c.width);
            const Decoded d = decode(big, 121, 121);   // decode() checks nothing lands outside
            EXPECT_EQ(d.result, IMAGE_CUT) << options << " claiming " << c.width << "x" << c.height;
            EXPECT_LE(jpegLastPeakBytes(), int64_t(4096 * big.size()))
                << options << " claiming " << c.width << "x" << c.height;
        }
    }
}

// The other side of that bound: a large picture whose data is tiny (one flat colour, optimised
// codes: about a bit per block) is still decoded whole, every scan of it, as the reference does.
TEST_F(JpegTest, ALargePictureOfLittleDataStillDecodesWhole)
{
    RgbPicture flat;
    flat.width = 1024, flat.height = 768;
    flat.rgb.resize(size_t(flat.width) * flat.height * 3);
    for (size_t i = 0; i < flat.rgb.size(); i += 3) flat.rgb[i] = 200, flat.rgb[i + 1] = 90, flat.rgb[i + 2] = 30;
    for (const char *options : {"-quality 90 -optimize -sample 2x2", "-quality 90 -optimize -progressive -sample 2x2",
                                "-quality 90 -optimize -progressive -sample 1x1", "-quality 90 -optimize -progressive -sample 4x1"}) {
        const std::vector<uint8_t> jpeg = jpegKitEncode(flat, options);
        ASSERT_FALSE(jpeg.empty()) << options;
        const RgbPicture ref = jpegKitReference(jpeg);
        ASSERT_EQ(ref.width, flat.width) << options;
        const Decoded mine = decode(jpeg, flat.width, flat.height);
        ASSERT_EQ(mine.result, 0) << options;
        const Diff d = compare(mine, ref);
        EXPECT_LE(d.maximum, 3) << options << " (" << jpeg.size() << " bytes)";
        EXPECT_LT(d.mean, 0.5) << options;
    }
}

// A very wide progressive picture cut short inside its first scan: the file is too small to
// pay for one whole row of blocks (32 blocks per byte of file against the 12288 blocks of the
// picture's one row of MCUs), yet the blocks that arrived are shown (the picture is refused as
// cut), as the reference shows
// them. The left part of the picture is one flat colour, so the reference's smoothing of blocks
// without their AC data leaves it flat there too (away from where the data ended).
TEST_F(JpegTest, AVeryWidePictureCutShortShowsTheBlocksThatArrived)
{
    constexpr int32_t kWidth = 32767, kFlat = 1024, kChecked = 128;
    struct Case {
        const char *options;
        int32_t     height;   // one row of MCUs
    };
    for (const Case &c : {Case{"-quality 85 -sample 2x2 -progressive", 16}, Case{"-quality 85 -sample 1x1 -progressive", 8},
                          Case{"-quality 85 -sample 2x2 -progressive -restart 1", 16}}) {
        RgbPicture pic = jpegKitPicture(kWidth, c.height, 17);
        for (int32_t y = 0; y < c.height; y++)
            for (int32_t x = 0; x < kFlat; x++) {
                uint8_t *px = &pic.rgb[(size_t(y) * kWidth + x) * 3];
                px[0] = 200, px[1] = 90, px[2] = 30;
            }
        const std::vector<uint8_t> jpeg = jpegKitEncode(pic, c.options);
        ASSERT_FALSE(jpeg.empty()) << c.options;
        // Cut 60 bytes into the first scan's data.
        size_t sos = 0;
        for (size_t i = 2; i + 3 < jpeg.size() && !sos; i++)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
        ASSERT_NE(sos, 0u) << c.options;
        const size_t cut = sos + 2 + (size_t(jpeg[sos + 2]) << 8 | jpeg[sos + 3]) + 60;
        ASSERT_LT(cut * 32, 12288u) << c.options;   // less than the row of blocks costs
        std::vector<uint8_t> part(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(cut));
        part.shrink_to_fit();
        const RgbPicture ref = jpegKitReference(part, true);
        ASSERT_EQ(ref.width, kWidth) << c.options;
        const Decoded mine = decode(part, kWidth, c.height);
        ASSERT_EQ(mine.result, IMAGE_CUT) << c.options;
        int32_t worst = 0;
        for (int32_t y = 0; y < c.height; y++)
            for (int32_t x = 0; x < kChecked; x++) {
                const uint32_t px = mine.pixels[size_t(y) * kWidth + x];
                const uint8_t *want = &ref.rgb[(size_t(y) * kWidth + x) * 3];
                worst = std::max({worst, std::abs(int32_t(px >> 16 & 255) - want[0]),
                                  std::abs(int32_t(px >> 8 & 255) - want[1]), std::abs(int32_t(px & 255) - want[2])});
            }
        EXPECT_LE(worst, 3) << c.options << ": top-left " << std::hex << mine.pixels[0];
    }
}

// A progressive picture whose coefficients would take more than the decoder holds (2049 x 32752,
// four components at full resolution: 4,259,840 blocks, 545 MB) is refused, not shown in part.
// The file is complete: one DC scan whose one-bit code says "no change" for every block.
TEST(JpegLimits, APictureTooLargeToHoldIsRefused)
{
    constexpr int32_t kWidth = 2049, kHeight = 32752;
    std::vector<uint8_t> f = {0xFF, 0xD8};
    auto segment = [&](uint8_t marker, std::vector<uint8_t> body) {
        const size_t length = body.size() + 2;
        f.insert(f.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length)});
        f.insert(f.end(), body.begin(), body.end());
    };
    std::vector<uint8_t> dqt(65, 1);
    dqt[0] = 0;   // 8-bit table 0
    segment(0xDB, dqt);
    std::vector<uint8_t> sof = {8, kHeight >> 8, kHeight & 255, kWidth >> 8, kWidth & 255, 4};
    for (uint8_t id = 1; id <= 4; id++) sof.insert(sof.end(), {id, 0x44, 0});
    segment(0xC2, sof);
    std::vector<uint8_t> dht(17, 0);   // DC table 0: one code of length 1, category 0
    dht[1] = 1;
    dht.push_back(0);
    segment(0xC4, dht);
    segment(0xDA, {4, 1, 0, 2, 0, 3, 0, 4, 0, 0, 0, 0});
    const int64_t blocks = 4 * int64_t((kWidth + 31) / 32 * 4) * ((kHeight + 31) / 32 * 4);
    ASSERT_EQ(blocks, 4259840);
    f.resize(f.size() + size_t(blocks / 8), 0);
    f.insert(f.end(), {0xFF, 0xD9});
    // One pixel wide, but every row: every block row must be held (blocks count whole against
    // the limit, shown or not).
    std::vector<uint32_t> column(kHeight, kSentinel);
    EXPECT_EQ(imageDecodeJpeg(f.data(), int32_t(f.size()), column.data(), 4, 1, kHeight), -1);
    // The same file claiming a picture a quarter as tall is held, and decodes: every coefficient
    // zero, so every sample mid-grey.
    f[2 + 69 + 5] = (kHeight / 4) >> 8, f[2 + 69 + 6] = (kHeight / 4) & 255;
    ASSERT_EQ(f[2 + 69 + 1], 0xC2);
    EXPECT_EQ(imageDecodeJpeg(f.data(), int32_t(f.size()), column.data(), 4, 1, kHeight / 4), 0);
    EXPECT_EQ(column[0], 0xFF808080u);
    EXPECT_EQ(column[kHeight / 4 - 1], 0xFF808080u);
}

// Codes longer than the direct lookup go through the slow path: one code of each length
// 1..15 and two of length 16 (the canonical codes are 2^l - 2, and 0xFFFE, 0xFFFF).
TEST(JpegHuffmanTest, LongCodesDecodeThroughTheSlowPath)
{
    uint8_t counts[16], symbols[17];
    for (int32_t l = 1; l <= 16; l++) counts[l - 1] = l < 16 ? 1 : 2;
    for (int32_t s = 0; s < 17; s++) symbols[s] = uint8_t(100 + s);
    JpegHuffman table;
    ASSERT_TRUE(jpegBuildHuffman(&table, counts, symbols));
    for (int32_t l = 11; l <= 16; l++) {
        const uint32_t code = (uint32_t(1) << l) - 2;
        int32_t        symbol = -1, length = -1;
        jpegDecodeSlow(&table, code << (16 - l) | ((1u << (16 - l)) - 1) * (l < 16), 16, &symbol, &length);
        EXPECT_EQ(length, l);
        EXPECT_EQ(symbol, 100 + l - 1);
    }
    int32_t symbol = -1, length = -1;
    jpegDecodeSlow(&table, 0xFFFF, 16, &symbol, &length);
    EXPECT_EQ(symbol, 116);
    EXPECT_EQ(length, 16);
    // The short codes sit in the direct lookup with their lengths.
    EXPECT_EQ(table.fastLength[0], 1);
    EXPECT_EQ(table.fastSymbol[0], 100);
    EXPECT_EQ(table.fastLength[0x3FE], 10);
    EXPECT_EQ(table.fastLength[0x3FF], 0);

    // A code no length matches: symbol 0, length 16.
    const uint8_t one[16] = {1};
    const uint8_t sym[3] = {42, 43, 44};
    JpegHuffman   small;
    ASSERT_TRUE(jpegBuildHuffman(&small, one, sym));
    jpegDecodeSlow(&small, 0xFFFF, 16, &symbol, &length);
    EXPECT_EQ(symbol, 0);
    EXPECT_EQ(length, 16);
    // Over-full lengths are refused.
    const uint8_t overfull[16] = {3};
    EXPECT_FALSE(jpegBuildHuffman(&small, overfull, sym));
}

}  // namespace
