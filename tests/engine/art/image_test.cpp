// Picture decoding: every format's rules pixel by pixel against files the test kit writes,
// refused headers, damaged data, cropping, the picture sizes and the decode into a new array.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "bytes.h"
#include "files_fixture.h"
#include "image.h"
#include "image_test_util.h"
#include "imagefiles.h"
#include "memlimit.h"

namespace {

// Expected pixels of a PNG as the decoder must give them.
std::vector<uint32_t> expectedPng(const PngContents &s)
{
    const int32_t ch = pngChannels(s.colourType), levels = 1 << s.depth;
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < s.width * s.height; i++) {
        const uint8_t *v = s.samples.data() + size_t(i) * ch;
        switch (s.colourType) {
        case 0: {
            const uint32_t grey = v[0] * (255 / (levels - 1));
            const bool keyed = s.transparency.size() >= 2 && s.transparency[1] == v[0];
            out.push_back(argb(keyed ? 0 : 255, grey, grey, grey));
            break;
        }
        case 3: {
            uint32_t a = v[0] < s.transparency.size() ? s.transparency[v[0]] : 255;
            out.push_back(argb(a, s.palette[v[0]][0], s.palette[v[0]][1], s.palette[v[0]][2]));
            break;
        }
        case 2: {
            const Bytes &t = s.transparency;
            const bool keyed = t.size() >= 6 && t[1] == v[0] && t[3] == v[1] && t[5] == v[2];
            out.push_back(argb(keyed ? 0 : 255, v[0], v[1], v[2]));
            break;
        }
        case 4: out.push_back(argb(v[1], v[0], v[0], v[0])); break;
        default: out.push_back(argb(v[3], v[0], v[1], v[2])); break;
        }
    }
    return out;
}

PngContents pngPicture(int32_t colourType, int32_t depth, bool interlaced, bool transparency, uint32_t seed)
{
    PngContents s;
    s.width = 13;
    s.height = 11;
    s.depth = depth;
    s.colourType = colourType;
    s.interlaced = interlaced;
    s.firstFilter = int32_t(seed % 5);
    const int32_t ch = pngChannels(colourType), levels = 1 << depth;
    Noise r(seed);
    for (int32_t i = 0; i < s.width * s.height * ch; i++) s.samples.push_back(r.below(uint32_t(levels)));
    if (colourType == 2 || colourType == 6) {
        // Some pixels repeat a colour so that the key has something to match.
        for (int32_t i = 0; i < s.width * s.height; i += 7) std::memcpy(&s.samples[size_t(i) * ch], s.samples.data(), 3);
    }
    if (colourType == 3) s.palette = randomPalette(size_t(levels), seed + 1);
    if (transparency) {
        if (colourType == 3) s.transparency = {0, 128, 255};
        if (colourType == 0) s.transparency = {0, s.samples[0]};
        if (colourType == 2) s.transparency = {0, s.samples[0], 0, s.samples[1], 0, s.samples[2]};
    }
    s.background = true;
    return s;
}

void expectPixels(const Decoded &d, const std::vector<uint32_t> &want, int32_t width, const std::string &what)
{
    for (int32_t y = 0; y < d.height; y++)
        for (int32_t x = 0; x < d.width; x++)
            ASSERT_EQ(d.at(x, y), want[size_t(y) * width + x]) << what << " at " << x << "," << y;
}

}  // namespace

TEST(ImagePng, EveryColourTypeAndDepthDecodesAsStored)
{
    struct Case { int32_t colourType, depth; bool transparency; };
    const Case cases[] = {{0, 1, false}, {0, 2, true}, {0, 4, false}, {0, 8, true}, {2, 8, false}, {2, 8, true},
                          {3, 1, false}, {3, 2, true}, {3, 4, true},  {3, 8, true}, {4, 8, false}, {6, 8, false}};
    uint32_t seed = 1;
    for (const Case &c : cases) {
        for (bool interlaced : {false, true}) {
            const PngContents contents = pngPicture(c.colourType, c.depth, interlaced, c.transparency, seed++);
            const std::string what = "type " + std::to_string(c.colourType) + " depth " + std::to_string(c.depth) +
                                     (interlaced ? " interlaced" : "");
            const Decoded d = decodeInto(writePng(contents), contents.width, contents.height, 2);
            ASSERT_EQ(d.result, 0) << what;
            expectPixels(d, expectedPng(contents), contents.width, what);
            for (int32_t y = 0; y < contents.height; y++) ASSERT_EQ(d.at(contents.width, y), kUntouched) << what;
        }
    }
}

TEST(ImagePng, InterlacedEqualsPlainAndTheDataMaySpanManyChunks)
{
    PngContents plain = pngPicture(3, 8, false, true, 40);
    plain.width = 37;
    plain.height = 29;
    Noise r(9);
    plain.samples.clear();
    for (int32_t i = 0; i < plain.width * plain.height; i++) plain.samples.push_back(r.below(256));
    plain.palette = randomPalette(256, 41);
    PngContents interlaced = plain;
    interlaced.interlaced = true;
    const Decoded a = decodeInto(writePng(plain), plain.width, plain.height);
    ASSERT_EQ(a.result, 0);
    for (size_t split : {size_t(0), size_t(1), size_t(7), size_t(100)}) {
        interlaced.idatSplit = split;   // 1: even the stream header is split across chunks
        const Decoded b = decodeInto(writePng(interlaced), plain.width, plain.height);
        ASSERT_EQ(b.result, 0) << split;
        EXPECT_EQ(a.pixels, b.pixels) << "split " << split;
    }
}

TEST(ImagePng, RefusedHeaders)
{
    struct Case { uint32_t width, height; uint8_t depth, colourType, interlace; const char *why; };
    const Case cases[] = {
        {4, 4, 16, 2, 0, "16-bit samples"},     {4, 4, 16, 0, 0, "16-bit grey"},
        {4, 4, 4, 2, 0, "RGB below 8 bits"},    {4, 4, 2, 6, 0, "RGBA below 8 bits"},
        {4, 4, 1, 4, 0, "grey-alpha 1 bit"},    {4, 4, 3, 0, 0, "depth 3"},
        {4, 4, 8, 5, 0, "colour type 5"},       {0, 4, 8, 0, 0, "no width"},
        {4, 0x80000000u, 8, 0, 0, "negative"},  {4, 4, 8, 0, 2, "interlace method 2"},
        {0x40000000u, 1, 8, 6, 0, "row of 2^32 bytes"},   // wraps to 0 in 32 bits
        {32768, 1, 8, 6, 0, "row above 131072 bytes"},
    };
    for (const Case &c : cases) {
        Bytes f = pngSignature();
        for (const Bytes &chunk : {pngChunk("IHDR", pngHeaderData(c.width, c.height, c.depth, c.colourType, c.interlace)),
                                   pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00}), pngChunk("IEND", {})})
            f.insert(f.end(), chunk.begin(), chunk.end());
        const Decoded d = decodeInto(f, 4, 4);
        EXPECT_EQ(d.result, -1) << c.why;
        EXPECT_EQ(d.pixels[0], kUntouched) << c.why;
    }
    // Compression and filter methods other than 0, and image data before any header.
    for (int field : {10, 11}) {
        Bytes header = pngHeaderData(4, 4, 8, 0, 0);
        header[size_t(field)] = 1;
        Bytes f = pngSignature();
        const Bytes chunk = pngChunk("IHDR", header);
        f.insert(f.end(), chunk.begin(), chunk.end());
        EXPECT_EQ(decodeInto(f, 4, 4).result, -1) << field;
    }
    Bytes f = pngSignature();
    const Bytes idat = pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00});
    f.insert(f.end(), idat.begin(), idat.end());
    EXPECT_EQ(decodeInto(f, 4, 4).result, -1);
}

TEST(ImagePng, LongPalettesAreCappedAndDataStopsAtTheLastImageChunk)
{
    // A PLTE of 300 entries and a tRNS longer than the palette.
    PngContents s = pngPicture(3, 8, false, false, 50);
    s.palette = randomPalette(300, 51);
    s.transparency = Bytes(400, 7);
    Decoded d = decodeInto(writePng(s), s.width, s.height);
    ASSERT_EQ(d.result, 0);
    std::vector<Rgb> first(s.palette.begin(), s.palette.begin() + 256);
    s.palette = first;
    s.transparency.resize(256);
    expectPixels(d, expectedPng(s), s.width, "capped palette");

    // The zlib stream goes on in a chunk that is not IDAT: rows from there on stay untouched.
    PngContents g = pngPicture(0, 8, false, false, 52);
    g.width = 200;
    g.height = 100;
    Noise r(3);
    g.samples.clear();
    for (int32_t i = 0; i < g.width * g.height; i++) g.samples.push_back(r.below(256));   // hardly compresses
    g.idatSplit = 4000;
    Bytes file = writePng(g);
    size_t second = 0;
    for (size_t at = 8; at + 8 <= file.size(); at += 12 + (uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3])) {
        if (!memcmp(&file[at + 4], "IDAT", 4) && second++ == 1) {
            memcpy(&file[at + 4], "zzzz", 4);   // the second image chunk becomes something else
            break;
        }
    }
    d = decodeInto(file, g.width, g.height);
    ASSERT_EQ(d.result, IMAGE_CUT);   // the rows the stream never reached
    const std::vector<uint32_t> want = expectedPng(g);
    EXPECT_EQ(d.at(0, 0), want[0]);
    EXPECT_EQ(d.at(g.width - 1, g.height - 1), kUntouched);

    // Cut short inside the image data: what arrived is decoded, nothing is read beyond, and the
    // picture is refused as cut.
    file = writePng(g);
    for (size_t cut : {file.size() / 2, size_t(60), size_t(40)}) {
        d = decodeInto(Bytes(file.begin(), file.begin() + long(cut)), g.width, g.height);
        EXPECT_EQ(d.result, IMAGE_CUT) << cut;
        EXPECT_EQ(d.at(g.width - 1, g.height - 1), kUntouched) << cut;
    }
}

// --- GIF -------------------------------------------------------------------------------------------

namespace {

GifContents gifPicture(int32_t minCodeSize, bool interlaced, uint32_t seed)
{
    GifContents s;
    s.screenWidth = 23;
    s.screenHeight = 19;
    s.left = 3;
    s.top = 2;
    s.width = 17;
    s.height = 14;
    s.interlaced = interlaced;
    s.minCodeSize = minCodeSize;
    const uint32_t colours = 1u << minCodeSize;
    s.globalPalette = randomPalette(colours, seed);
    Noise r(seed + 1);
    for (int32_t i = 0; i < s.width * s.height; i++) s.indices.push_back(r.below(i % 3 ? colours : 2));
    return s;
}

void expectGif(const Decoded &d, const GifContents &s, const std::vector<Rgb> &palette, const std::string &what)
{
    for (int32_t y = 0; y < d.height; y++)
        for (int32_t x = 0; x < d.width; x++) {
            const int32_t ix = x - s.left, iy = y - s.top;
            uint32_t want = kUntouched;
            if (ix >= 0 && iy >= 0 && ix < s.width && iy < s.height) {
                const uint8_t index = s.indices[size_t(iy) * s.width + ix];
                want = index < palette.size() ? opaque(palette[index]) : argb(255, 0, 0, 0);
                if (index == s.transparent) want &= 0x00FFFFFF;
            }
            ASSERT_EQ(d.at(x, y), want) << what << " at " << x << "," << y;
        }
}

}  // namespace

TEST(ImageGif, PlacedAtItsOffsetsInEveryCodeSizeAndRowOrder)
{
    uint32_t seed = 100;
    for (int32_t minCode = 2; minCode <= 8; minCode++) {
        for (bool interlaced : {false, true}) {
            GifContents s = gifPicture(minCode, interlaced, seed++);
            if (minCode == 4) s.transparent = 3;
            if (minCode == 5) s.comment = true;
            const std::string what = "code size " + std::to_string(minCode) + (interlaced ? " interlaced" : "");
            const Decoded d = decodeInto(writeGif(s), s.screenWidth, s.screenHeight);
            ASSERT_EQ(d.result, 0) << what;
            expectGif(d, s, s.globalPalette, what);
        }
    }
}

TEST(ImageGif, LocalTableTransparencyAndAFullCodeTable)
{
    // A large noisy image fills the 4096-entry table many times over.
    GifContents s = gifPicture(8, false, 7);
    s.screenWidth = s.width = 300;
    s.screenHeight = s.height = 200;
    s.left = s.top = 0;
    Noise r(8);
    s.indices.clear();
    for (int32_t i = 0; i < s.width * s.height; i++) s.indices.push_back(r.below(256));
    s.localPalette = randomPalette(256, 9);
    s.transparent = 200;
    const Decoded d = decodeInto(writeGif(s), s.width, s.height);
    ASSERT_EQ(d.result, 0);
    expectGif(d, s, s.localPalette, "local table");

    // No colour table anywhere: every pixel is opaque black.
    GifContents bare = gifPicture(3, false, 10);
    bare.globalPalette.clear();
    const Decoded b = decodeInto(writeGif(bare), bare.screenWidth, bare.screenHeight);
    ASSERT_EQ(b.result, 0);
    expectGif(b, bare, {}, "no table");
}

TEST(ImageGif, RefusedCodeSizesAndCodesAheadOfTheTable)
{
    for (int32_t size : {0, 1, 9, 12}) {
        GifContents s = gifPicture(2, false, 20);
        Bytes f = writeGif(s);
        // The minimum code size byte follows the image descriptor (no local table).
        const size_t at = 13 + 3 * 4 + 10;
        ASSERT_EQ(f[at], 2);
        f[at] = uint8_t(size);
        EXPECT_EQ(decodeInto(f, s.screenWidth, s.screenHeight).result, -1) << size;
    }
    // Codes 4 (clear), 1, then 7: the next free entry is 6, so decoding stops after one pixel,
    // and the picture is refused as one whose data breaks off before its pixels.
    ByteWriter w;
    w.str("GIF89a").le16(4).le16(1).u8(0x81).u8(0).u8(0);
    for (int i = 0; i < 4; i++) w.u8(uint8_t(i * 60)).u8(0).u8(0);
    w.u8(0x2C).le16(0).le16(0).le16(4).le16(1).u8(0).u8(2);
    w.u8(2).u8(0xCC).u8(0x01).u8(0).u8(0x3B);   // 3-bit codes 4, 1, 7
    const Decoded d = decodeInto(w.data, 4, 1);
    EXPECT_EQ(d.result, IMAGE_CUT);
    EXPECT_EQ(d.at(0, 0), argb(255, 60, 0, 0));
    EXPECT_EQ(d.at(1, 0), kUntouched);
    // A block that is neither an extension nor an image.
    Bytes junk = writeGif(gifPicture(2, false, 21));
    junk[13 + 12] = 0x99;
    EXPECT_EQ(decodeInto(junk, 23, 19).result, -1);
}

// --- BMP -------------------------------------------------------------------------------------------

namespace {

// A channel's bits under the mask, moved so their top bit is bit 7.
uint32_t channelValue(uint32_t v, uint32_t mask)
{
    if (!mask) return 0;
    int low = 0, high = 31;
    while (!(mask >> low & 1)) low++;
    while (!(mask >> high & 1)) high--;
    const int width = high - low + 1;
    const uint64_t bits = (v & mask) >> low;
    return width <= 8 ? uint32_t(bits << (8 - width)) : uint32_t(bits >> (width - 8));
}

uint32_t expectedBmpPixel(const BmpContents &s, uint32_t v)
{
    if (s.bits < 16) return v < s.palette.size() ? opaque(s.palette[v]) : argb(255, 0, 0, 0);
    if (s.bits == 24) return 0xFF000000u | v;
    uint32_t m[3] = {0x7C00, 0x03E0, 0x001F};
    if (s.bits == 32) m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
    if (s.bitFields) std::memcpy(m, s.masks, sizeof m);
    return argb(255, channelValue(v, m[0]), channelValue(v, m[1]), channelValue(v, m[2]));
}

BmpContents bmpPicture(int32_t bits, int32_t height, uint32_t seed)
{
    BmpContents s;
    s.width = 11;
    s.height = height;
    s.bits = bits;
    if (bits < 16) s.palette = randomPalette(size_t(1) << bits, seed);
    Noise r(seed + 1);
    const int32_t rows = height < 0 ? -height : height;
    for (int32_t i = 0; i < s.width * rows; i++) {
        const uint32_t v = r.next();
        s.values.push_back(bits < 16 ? v % (1u << bits) : bits == 16 ? v & 0xFFFF : bits == 24 ? v & 0xFFFFFF : v);
    }
    return s;
}

}  // namespace

TEST(ImageBmp, EveryDepthMaskAndRowOrder)
{
    struct Case { int32_t bits, height; bool os2, bitFields; uint32_t r, g, b; };
    const Case cases[] = {
        {1, 7, false, false, 0, 0, 0},        {4, 7, false, false, 0, 0, 0},        {8, 7, false, false, 0, 0, 0},
        {8, -7, false, false, 0, 0, 0},       {16, 7, false, false, 0, 0, 0},       {24, 7, false, false, 0, 0, 0},
        {24, -7, false, false, 0, 0, 0},      {32, 7, false, false, 0, 0, 0},       {8, 7, true, false, 0, 0, 0},
        {24, 5, true, false, 0, 0, 0},        {16, 7, false, true, 0xF800, 0x07E0, 0x001F},
        {32, -7, false, true, 0xFFC00000, 0x003FF000, 0x00000FFF},   // 10- and 12-bit channels
        {32, 7, false, true, 0, 0xFFFFFFFF, 0x3},                    // none, all 32 bits, 2 bits
        {16, 7, false, true, 0x8001, 0, 0xF0},                       // bits apart: the span counts
    };
    uint32_t seed = 300;
    for (const Case &c : cases) {
        BmpContents s = bmpPicture(c.bits, c.height, seed++);
        s.os2 = c.os2;
        s.bitFields = c.bitFields;
        s.masks[0] = c.r, s.masks[1] = c.g, s.masks[2] = c.b;
        const std::string what = std::to_string(c.bits) + " bits, height " + std::to_string(c.height) +
                                 (c.os2 ? " OS/2" : "") + (c.bitFields ? " bit fields" : "");
        const int32_t rows = c.height < 0 ? -c.height : c.height;
        const Decoded d = decodeInto(writeBmp(s), s.width, rows, 1);
        ASSERT_EQ(d.result, 0) << what;
        for (int32_t y = 0; y < rows; y++) {
            for (int32_t x = 0; x < s.width; x++)
                ASSERT_EQ(d.at(x, y), expectedBmpPixel(s, s.values[size_t(y) * s.width + x])) << what << " " << x << "," << y;
            ASSERT_EQ(d.at(s.width, y), kUntouched) << what;
        }
    }
}

TEST(ImageBmp, FiveBitWhiteAndRefusedHeaders)
{
    BmpContents s = bmpPicture(16, 1, 1);
    s.width = 1;
    s.values = {0x7FFF};
    EXPECT_EQ(decodeInto(writeBmp(s), 1, 1).pixels[0], 0xFFF8F8F8u);

    struct Case { size_t at; uint32_t value; int bytes; const char *why; };
    const Case cases[] = {{26, 2, 2, "two planes"},        {18, 0, 4, "no width"},           {18, 0xFFFFFFF0u, 4, "negative width"},
                          {22, 0, 4, "no height"},         {22, 0x80000000u, 4, "height INT32_MIN"},
                          {28, 12, 2, "12 bits"},           {30, 1, 4, "run-length compressed"}};
    for (const Case &c : cases) {
        Bytes f = writeBmp(bmpPicture(8, 3, 2));
        for (int i = 0; i < c.bytes; i++) f[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
        EXPECT_EQ(decodeInto(f, 11, 3).result, -1) << c.why;
        int32_t w = -5, h = -5;
        imageGetDimensions(f.data(), int32_t(f.size()), &w, &h);
        if (c.value == 0x80000000u) {
            EXPECT_EQ(h, -5) << "an INT32_MIN height is not measured";
        }
    }
}

TEST(ImageBmp, PaletteAreaBeyond256EntriesIsCapped)
{
    BmpContents s = bmpPicture(8, 3, 5);
    s.palette = randomPalette(300, 6);   // the file's palette area holds 300 entries
    const Decoded d = decodeInto(writeBmp(s), s.width, 3);
    ASSERT_EQ(d.result, 0);
    for (int32_t i = 0; i < s.width * 3; i++) ASSERT_EQ(d.pixels[size_t(i)], opaque(s.palette[s.values[size_t(i)]]));
}

// --- PCX -------------------------------------------------------------------------------------------

TEST(ImagePcx, OneAndThreePlanesWithRunsAndPadding)
{
    for (int32_t planes : {1, 3}) {
        PcxContents s;
        s.xmin = 10;
        s.ymin = 20;
        s.width = 13;
        s.height = 6;
        s.planes = planes;
        s.bytesPerLine = 14;
        s.palette = randomPalette(256, 60);
        Noise r(61);
        for (int32_t i = 0; i < s.height * planes * s.bytesPerLine; i++)
            s.lines.push_back(i % 5 < 2 ? 0xC7 : r.below(4) ? uint8_t(0xF0 + r.below(16)) : r.below(256));
        const Decoded d = decodeInto(writePcx(s), s.width, s.height, 1);
        ASSERT_EQ(d.result, 0) << planes;
        for (int32_t y = 0; y < s.height; y++)
            for (int32_t x = 0; x <= s.width; x++) {
                const uint8_t *line = &s.lines[size_t(y) * planes * s.bytesPerLine];
                uint32_t want = kUntouched;
                if (x < s.width)
                    want = planes == 1 ? opaque(s.palette[line[x]])
                                       : argb(255, line[x], line[x + s.bytesPerLine], line[x + 2 * s.bytesPerLine]);
                ASSERT_EQ(d.at(x, y), want) << planes << " planes at " << x << "," << y;
            }
    }
}

TEST(ImagePcx, RunsEndAtTheRowAndOddFilesAreHandled)
{
    // Row 0: a run of 63 bytes in a 4-byte row, clipped; row 1 starts with its own data.
    PcxContents s;
    s.width = 4;
    s.height = 2;
    s.bytesPerLine = 4;
    s.lines = Bytes(8, 0);   // replaced below by hand-made rows
    s.palette = randomPalette(256, 70);
    Bytes f = writePcx(s);
    const Bytes data = {0xFF, 5, 1, 2, 3, 4};
    f.insert(f.begin() + 128, data.begin(), data.end());
    Decoded d = decodeInto(f, 4, 2);
    ASSERT_EQ(d.result, 0);
    for (int32_t x = 0; x < 4; x++) EXPECT_EQ(d.at(x, 0), opaque(s.palette[5])) << x;
    for (int32_t x = 0; x < 4; x++) EXPECT_EQ(d.at(x, 1), opaque(s.palette[size_t(x + 1)])) << x;

    // Two planes: 0 and nothing written. Too short for the palette, or an empty window: -1.
    Bytes two = f;
    two[65] = 2;
    d = decodeInto(two, 4, 2);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.at(0, 0), kUntouched);
    EXPECT_EQ(decodeInto(Bytes(f.begin(), f.begin() + 800), 4, 2).result, -1);
    Bytes empty = f;
    empty[8] = 0, empty[9] = 0, empty[4] = 5;   // xmax 0 below xmin 5
    EXPECT_EQ(decodeInto(empty, 4, 2).result, -1);
}

// --- TGA -------------------------------------------------------------------------------------------

namespace {

uint32_t tgaColour(const uint8_t *p, int32_t bytes)
{
    switch (bytes) {
    case 1: return argb(255, p[0], p[0], p[0]);
    case 2: {
        const uint32_t v = uint32_t(p[0] | p[1] << 8);
        return argb(255, (v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3);
    }
    case 3: return argb(255, p[2], p[1], p[0]);
    default: return argb(p[3], p[2], p[1], p[0]);
    }
}

}  // namespace

TEST(ImageTga, EveryTypeDepthAndOrigin)
{
    struct Case { int32_t type, bits, mapBits; };
    const Case cases[] = {{1, 8, 24}, {1, 8, 32}, {1, 16, 16}, {9, 8, 24}, {2, 16, 0}, {2, 24, 0}, {2, 32, 0},
                          {10, 24, 0}, {10, 32, 0}, {10, 16, 0}, {3, 8, 0}, {11, 8, 0}, {3, 16, 0}};
    uint32_t seed = 500;
    for (const Case &c : cases) {
        for (int32_t order = 0; order < 4; order++) {
            TgaContents s;
            s.type = c.type;
            s.bits = c.bits;
            s.width = 9;
            s.height = 7;
            s.topDown = order & 1;
            s.rightToLeft = order & 2;
            s.id = "synthetic";
            const int32_t n = c.bits / 8;
            const bool mapped = c.type == 1 || c.type == 9;
            Noise r(seed++);
            if (mapped) {
                s.mapType = 1;
                s.mapFirst = 3;
                s.mapLength = 20;
                s.mapBits = c.mapBits;
                for (int32_t i = 0; i < s.mapLength * c.mapBits / 8; i++) s.map.push_back(r.below(256));
            }
            for (int32_t i = 0; i < s.width * s.height; i++) {
                const bool repeat = i % 4 == 3;   // some runs for the encoded types
                for (int32_t k = 0; k < n; k++) {
                    uint8_t v = repeat ? s.pixels[s.pixels.size() - size_t(n)] : r.below(256);
                    if (mapped && k == 0 && !repeat) v = uint8_t(1 + r.below(25));   // some outside the map
                    if (mapped && k == 1) v = 0;
                    s.pixels.push_back(v);
                }
            }
            const std::string what = "type " + std::to_string(c.type) + " bits " + std::to_string(c.bits) + " order " +
                                     std::to_string(order);
            const Decoded d = decodeInto(writeTga(s), s.width, s.height, 1);
            ASSERT_EQ(d.result, 0) << what;
            for (int32_t y = 0; y < s.height; y++) {
                for (int32_t x = 0; x < s.width; x++) {
                    const uint8_t *p = &s.pixels[(size_t(y) * s.width + x) * n];
                    uint32_t want;
                    if (mapped) {
                        const int32_t index = (n == 2 ? p[0] | p[1] << 8 : p[0]) - s.mapFirst;
                        want = index >= 0 && index < s.mapLength ? tgaColour(&s.map[size_t(index) * c.mapBits / 8], c.mapBits / 8) : 0;
                    } else {
                        want = tgaColour(p, n);
                    }
                    ASSERT_EQ(d.at(x, y), want) << what << " at " << x << "," << y;
                }
                ASSERT_EQ(d.at(s.width, y), kUntouched) << what;
            }
        }
    }
}

TEST(ImageTga, OddMapsAndRefusals)
{
    // Map entries of 15 bits give 0; a true-colour image skips a map it does not use.
    TgaContents s;
    s.type = 1;
    s.bits = 8;
    s.width = 2;
    s.height = 1;
    s.mapType = 1;
    s.mapLength = 2;
    s.mapBits = 15;
    s.map = {0xFF, 0x7F, 0x1F, 0x00};
    s.pixels = {0, 1};
    Decoded d = decodeInto(writeTga(s), 2, 1);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.at(0, 0), 0u);
    EXPECT_EQ(d.at(1, 0), 0u);
    s.type = 2;
    s.bits = 24;
    s.pixels = {1, 2, 3, 4, 5, 6};
    d = decodeInto(writeTga(s), 2, 1);
    EXPECT_EQ(d.at(0, 0), argb(255, 3, 2, 1));
    EXPECT_EQ(d.at(1, 0), argb(255, 6, 5, 4));

    s.width = 0;
    EXPECT_EQ(decodeInto(writeTga(s), 2, 1).result, -1);
    EXPECT_FALSE(imageIsTga(writeTga(s).data(), 18));   // a header alone is not a picture
    Bytes odd = writeTga(s);
    for (auto [at, value] : std::vector<std::pair<size_t, uint8_t>>{{1, 2}, {2, 4}, {16, 15}, {17, 0x40}}) {
        Bytes b = odd;
        b[at] = value;
        EXPECT_FALSE(imageIsTga(b.data(), int32_t(b.size()))) << at;
    }
}

// --- across formats ----------------------------------------------------------------------------------

namespace {

std::vector<std::pair<std::string, Bytes>> onePictureOfEach()
{
    std::vector<std::pair<std::string, Bytes>> files;
    PngContents png = pngPicture(6, 8, false, false, 900);
    files.push_back({"png", writePng(png)});
    png.interlaced = true;
    files.push_back({"interlaced png", writePng(png)});
    GifContents gif = gifPicture(5, true, 901);
    gif.left = gif.top = 0;
    gif.screenWidth = gif.width;
    gif.screenHeight = gif.height;
    files.push_back({"gif", writeGif(gif)});
    files.push_back({"bmp", writeBmp(bmpPicture(24, 9, 902))});
    files.push_back({"top-down bmp", writeBmp(bmpPicture(8, -9, 903))});
    PcxContents pcx;
    pcx.width = 12, pcx.height = 9, pcx.planes = 3, pcx.bytesPerLine = 12;
    Noise r(904);
    for (int32_t i = 0; i < 12 * 9 * 3; i++) pcx.lines.push_back(r.below(256));
    files.push_back({"pcx", writePcx(pcx)});
    TgaContents tga;
    tga.type = 10, tga.bits = 32, tga.width = 12, tga.height = 9;
    for (int32_t i = 0; i < 12 * 9 * 4; i++) tga.pixels.push_back(r.below(256));
    files.push_back({"tga", writeTga(tga)});
    tga.topDown = true;
    files.push_back({"top-down tga", writeTga(tga)});
    return files;
}

}  // namespace

TEST(ImageDecode, ASmallerDestinationReceivesTheTopLeftPart)
{
    for (const auto &[what, file] : onePictureOfEach()) {
        int32_t w = 0, h = 0;
        imageGetDimensions(file.data(), int32_t(file.size()), &w, &h);
        ASSERT_GT(w, 4) << what;
        const Decoded whole = decodeInto(file, w, h);
        ASSERT_EQ(whole.result, 0) << what;
        const Decoded part = decodeInto(file, w - 3, h - 4, 3);
        ASSERT_EQ(part.result, 0) << what;
        for (int32_t y = 0; y < h - 4; y++) {
            for (int32_t x = 0; x < w - 3; x++) ASSERT_EQ(part.at(x, y), whole.at(x, y)) << what << " " << x << "," << y;
            for (int32_t x = w - 3; x < w; x++) ASSERT_EQ(part.at(x, y), kUntouched) << what << " beyond the width";
        }
        EXPECT_EQ(part.pixels.back(), kUntouched) << what << " below the height";
    }
}

TEST(ImageDecode, DamagedAndCutFilesNeverReadBeyondTheirData)
{
    // Every prefix and a few corrupted bytes of each picture: whatever comes out, every read
    // stays inside the exact-size copy and every write inside the destination.
    for (const auto &[what, file] : onePictureOfEach()) {
        for (size_t n = 0; n < file.size(); n += n < 64 ? 1 : 17) decodeInto(Bytes(file.begin(), file.begin() + long(n)), 12, 9);
        Noise r(1000);
        for (int32_t round = 0; round < 200; round++) {
            Bytes b = file;
            for (int k = 0; k < 3; k++) b[8 + r.next() % (b.size() - 8)] = r.below(256);
            decodeInto(b, 12, 9);
        }
    }
    EXPECT_EQ(decodeInto(bytesOf("not a picture at all"), 4, 4).result, -1);
    // A JPEG with no frame and no scan decodes to nothing; a scan before any frame is refused.
    EXPECT_EQ(decodeInto(Bytes{0xFF, 0xD8, 0xFF, 0xD9}, 4, 4).result, 0);
    EXPECT_EQ(decodeInto(Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}, 4, 4).result, -1);
}

// A picture whose data ends before its pixels is refused, every format alike; what arrived is
// shown, and nothing is decoded or written past the end of the data: the rows it never reached
// are left as the destination was.
TEST(ImageDecode, DataThatEndsBeforeItsPixelsIsRefused)
{
    for (const auto &[what, file] : onePictureOfEach()) {
        int32_t w = 0, h = 0;
        imageGetDimensions(file.data(), int32_t(file.size()), &w, &h);
        ASSERT_EQ(decodeInto(file, w, h).result, 0) << what;
        for (size_t cut : {file.size() / 2, file.size() * 3 / 4}) {
            const Decoded d = decodeInto(Bytes(file.begin(), file.begin() + long(cut)), w, h);
            EXPECT_EQ(d.result, IMAGE_CUT) << what << " cut at " << cut;
            int32_t untouchedRows = 0;
            for (int32_t y = 0; y < h; y++) {
                bool untouched = true;
                for (int32_t x = 0; x < w; x++) untouched = untouched && d.at(x, y) == kUntouched;
                untouchedRows += untouched;
            }
            EXPECT_GE(untouchedRows, 1) << what << " cut at " << cut << ": rows past the data were written";
        }
    }
    // A header and no image data at all.
    Bytes png = pngSignature();
    for (const Bytes &chunk : {pngChunk("IHDR", pngHeaderData(4, 4, 8, 0, 0)), pngChunk("IEND", {})})
        png.insert(png.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(decodeInto(png, 4, 4).result, IMAGE_CUT);
}

// --- sizes -------------------------------------------------------------------------------------------

TEST(ImageDimensions, EachFormatsHeaderAndShortFiles)
{
    ByteWriter jpeg;
    jpeg.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE0).be16(6).fill(0, 4).u8(0x12).u8(0xFF).u8(0xC2).be16(11).u8(8).be16(480).be16(640).fill(0, 6);
    ByteWriter pcx;
    pcx.u8(0x0A).u8(5).u8(1).u8(8).le16(3).le16(4).le16(102).le16(53).fill(0, 4);
    BmpContents os2 = bmpPicture(24, 6, 3);
    os2.os2 = true;
    BmpContents one = bmpPicture(24, 1, 4);   // a height of 1 must not look like an old-style header
    TgaContents tga;
    tga.width = 300, tga.height = 2, tga.pixels = Bytes(300 * 2 * 3, 1);
    struct Case { std::string what; Bytes file; int32_t width, height; };
    const std::vector<Case> cases = {
        {"png", writePng(pngPicture(2, 8, false, false, 1)), 13, 11},
        {"jpeg", jpeg.data, 640, 480},
        {"gif", writeGif(gifPicture(3, false, 2)), 23, 19},
        {"bmp", writeBmp(bmpPicture(8, 5, 3)), 11, 5},
        {"top-down bmp", writeBmp(bmpPicture(8, -5, 3)), 11, 5},
        {"os/2 bmp", writeBmp(os2), 11, 6},
        {"one-row bmp", writeBmp(one), 11, 1},
        {"pcx", pcx.data, 100, 50},
        {"tga", writeTga(tga), 300, 2},
    };
    for (const Case &c : cases) {
        int32_t w = 0, h = 0;
        imageGetDimensions(c.file.data(), int32_t(c.file.size()), &w, &h);
        EXPECT_EQ(w, c.width) << c.what;
        EXPECT_EQ(h, c.height) << c.what;
        // Every shorter piece measures within its bytes (the sanitizer watches) and reports
        // either nothing or the same size.
        for (size_t n = 0; n < c.file.size() && n < 64; n++) {
            Bytes cut(c.file.begin(), c.file.begin() + long(n));
            int32_t cw = -1, ch = -1;
            imageGetDimensions(cut.data(), int32_t(n), &cw, &ch);
            if (cw != -1) {
                EXPECT_EQ(cw, c.width) << c.what << " cut at " << n;
            }
        }
    }
    int32_t w = 7, h = 7;
    imageProbeDimensions(cases[0].file.data(), 15, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(ImageDimensions, ChunkAndSegmentWalksEndOnHugeOrTinyLengths)
{
    // A chunk that claims almost 4 GiB before the header: a 32-bit walk would wrap back.
    Bytes png = pngSignature();
    ByteWriter bad;
    bad.be32(0xFFFFFFF4u).str("zzzz");
    png.insert(png.end(), bad.data.begin(), bad.data.end());
    const Bytes header = pngChunk("IHDR", pngHeaderData(5, 6, 8, 0, 0));
    for (int i = 0; i < 3; i++) png.insert(png.end(), header.begin(), header.end());
    int32_t w = 0, h = 0;
    imageGetDimensions(png.data(), int32_t(png.size()), &w, &h);
    EXPECT_EQ(w, 0);

    // A segment length of 0 or 1 ends the JPEG walk instead of stepping backwards or in place.
    for (uint16_t length : {0, 1}) {
        ByteWriter jpeg;
        jpeg.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE1).be16(length).fill(0, 20);
        jpeg.u8(0xFF).u8(0xC0).be16(11).u8(8).be16(1).be16(1).fill(0, 10);
        w = h = 0;
        imageGetDimensions(jpeg.data.data(), int32_t(jpeg.size()), &w, &h);
        EXPECT_EQ(w, 0) << length;
    }
}

// --- the decode into a new array -------------------------------------------------------------------

class ImageLoad : public FilesTest {
protected:
    void TearDown() override
    {
        imageFreeFileBuffer();
        FilesTest::TearDown();
    }
};

TEST_F(ImageLoad, DecodesTheFileIntoANewArray)
{
    const PngContents contents = pngPicture(6, 8, true, false, 77);
    put("picture.png", writePng(contents));
    uint32_t *pixels = nullptr;
    int32_t w = 0, h = 0;
    imageLoadFile("picture.png", &pixels, &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, contents.width);
    EXPECT_EQ(h, contents.height);
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + w * h), expectedPng(contents));
    free(pixels);
    const int32_t size = imageLoadWholeFile("picture.png");
    EXPECT_EQ(size, int32_t(writePng(contents).size()));
    EXPECT_EQ(imageFileBuffer[size], 0) << "a zero byte follows the data";

    imageLoadFile("missing.png", &pixels, &w, &h);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(ImageLoad, AShortReadGivesTheBytesThatArrived)
{
    // A zip member whose deflated data ends early: the member claims the whole picture, the
    // reader delivers less, and the size is what really arrived.
    PngContents contents = pngPicture(6, 8, false, false, 78);
    contents.width = contents.height = 200;   // noise: a file of about 160 KiB
    contents.samples = noiseBytes(200 * 200 * 4, 79);
    const Bytes png = writePng(contents);
    const Bytes packed = rawDeflate(png, 0);   // stored blocks: a cut ends the data at a known point
    const Bytes cut(packed.begin(), packed.begin() + long(packed.size() / 2));
    put("pictures.zip", ZipWriter().raw("short.png", 8, cut, uint32_t(png.size())).finish());
    ASSERT_EQ(zipAddContainer("pictures.zip"), 0);
    const int32_t size = imageLoadWholeFile("short.png");
    EXPECT_GT(size, 0);
    EXPECT_LT(size, int32_t(png.size()));
    EXPECT_EQ(0, memcmp(imageFileBuffer, png.data(), size_t(size)));
    EXPECT_EQ(imageFileBuffer[size], 0);
}

TEST_F(ImageLoad, HeaderSizesBeyondTheLimitsAllocateNothing)
{
    struct Case { uint32_t width, height; bool allowed; const char *limit; };
    const Case cases[] = {{32767, 1, true, ""},
                          {32768, 1, false, "limit of 32767 pixels a side"},
                          {1, 40000, false, "limit of 32767 pixels a side"},
                          {8192, 8192, true, ""},
                          {8193, 8192, false, "limit of 67108864 pixels\n"},
                          {0x7FFFFFFF, 0x7FFFFFFF, false, "limit of 32767 pixels a side"}};
    for (const Case &c : cases) {
        // A grey 1-bit image with a tiny stream: the header alone decides.
        Bytes f = pngSignature();
        for (const Bytes &chunk : {pngChunk("IHDR", pngHeaderData(c.width, c.height, 1, 0, 0)),
                                   pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00}), pngChunk("IEND", {})})
            f.insert(f.end(), chunk.begin(), chunk.end());
        put("big.png", f);
        uint32_t *pixels = nullptr;
        int32_t w = 0, h = 0;
        const std::string log = captureLogText([&] { imageLoadFile("big.png", &pixels, &w, &h); });
        // Within the limits the picture is then refused for its data, which holds no rows.
        EXPECT_EQ(pixels, nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(imageRefusal() != nullptr, c.allowed) << c.width << "x" << c.height;
        EXPECT_EQ(log.find("limit of") == std::string::npos, c.allowed) << log;
        EXPECT_EQ(w, int32_t(c.width));
        EXPECT_EQ(h, int32_t(c.height));
        if (!c.allowed) {
            EXPECT_NE(log.find(c.limit), std::string::npos) << log;
        }
        free(pixels);
    }
}

// A picture of a kind the decoders do not read is refused for its kind, whatever the length
// of its data: before, a run-length BMP shorter than raw rows of its size was called cut short,
// and one longer was not called a picture at all. The BMP and PNG decoders refuse the same
// kinds; a PCX of other planes decodes to nothing. Kinds that are read stand beside them.
TEST_F(ImageLoad, KindsTheDecodersDoNotReadAreRefusedForThat)
{
    const auto bmp = [](int32_t bits, size_t at, uint32_t value, int bytes, size_t keep) {
        BmpContents s = bmpPicture(bits, 40, 9);
        s.width = 40;
        s.values.assign(40 * 40, 1);
        Bytes f = writeBmp(s);
        for (int i = 0; i < bytes; i++) f[at + size_t(i)] = uint8_t(value >> (8 * i));
        if (keep) f.resize(keep);
        return f;
    };
    const auto png = [](uint32_t side, uint8_t depth, uint8_t colourType, size_t field, uint8_t value) {
        Bytes header = pngHeaderData(side, side, depth, colourType, 0);
        if (field) header[field] = value;
        Bytes f = pngSignature();
        for (const Bytes &chunk : {pngChunk("IHDR", header), pngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00}), pngChunk("IEND", {})})
            f.insert(f.end(), chunk.begin(), chunk.end());
        return f;
    };
    const auto pcx = [](int32_t planes) {
        PcxContents s;
        s.width = 12, s.height = 4, s.planes = planes, s.bytesPerLine = 12;
        s.palette = randomPalette(256, 3);
        s.lines.assign(size_t(s.height * planes * s.bytesPerLine), 7);
        return writePcx(s);
    };
    const BmpContents os2 = [] {
        BmpContents s = bmpPicture(8, 3, 4);
        s.os2 = true;
        s.palette.assign(256, Rgb{9, 9, 9});   // entries where a newer header has its compression
        return s;
    }();
    struct Case {
        const char *what;
        Bytes       file;
        const char *says;   // null: the picture is read
        int32_t     width, height;
    };
    const Case cases[] = {
        {"RLE8 shorter than raw rows", bmp(8, 30, 1, 4, 54 + 1024 + 30),
         "is a BMP picture compressed as RLE8, which the program does not read", 40, 40},
        {"RLE4 as long as raw rows", bmp(4, 30, 2, 4, 0), "is a BMP picture compressed as RLE4, which the program does not read",
         40, 40},
        {"JPEG in a BMP", bmp(24, 30, 4, 4, 200), "is a BMP picture compressed as JPEG, which the program does not read",
         40, 40},
        {"PNG in a BMP", bmp(24, 30, 5, 4, 200), "is a BMP picture compressed as PNG, which the program does not read", 40,
         40},
        {"BMP method 7", bmp(8, 30, 7, 4, 0), "is a BMP picture compressed by method 7, which the program does not read",
         40, 40},
        {"BMP method 2^32-1", bmp(8, 30, 0xFFFFFFFFu, 4, 0),
         "is a BMP picture compressed by method 4294967295, which the program does not read", 40, 40},
        {"BMP of 2 bits", bmp(8, 28, 2, 2, 0), "is a BMP picture of 2 bits a pixel, which the program does not read", 40,
         40},
        {"BMP of 12 bits and little data", bmp(8, 28, 12, 2, 100),
         "is a BMP picture of 12 bits a pixel, which the program does not read", 40, 40},
        {"16-bit PNG", png(4000, 16, 2, 0, 0), "is a PNG picture of 16 bits a sample, which the program does not read", 4000,
         4000},
        {"PNG colour type 5", png(8, 8, 5, 0, 0), "is a PNG picture of colour type 5, which the program does not read", 8, 8},
        {"RGB PNG of 4 bits", png(8, 4, 2, 0, 0),
         "is a PNG picture of colour type 2 at 4 bits a sample, which the program does not read", 8, 8},
        {"PNG compression 1", png(8, 8, 0, 10, 1), "is a PNG picture of compression method 1, which the program does not read",
         8, 8},
        {"PNG filter 1", png(8, 8, 0, 11, 1), "is a PNG picture of filter method 1, which the program does not read", 8, 8},
        {"PNG interlace 2", png(8, 8, 0, 12, 2), "is a PNG picture of interlace method 2, which the program does not read",
         8, 8},
        {"PCX of 2 planes", pcx(2), "is a PCX picture of 2 planes, which the program does not read", 12, 4},
        {"PCX of 4 planes", pcx(4), "is a PCX picture of 4 planes, which the program does not read", 12, 4},
        {"bit fields BMP", bmp(16, 30, 3, 4, 0), nullptr, 40, 40},
        {"OS/2 BMP", writeBmp(os2), nullptr, 11, 3},
        {"PCX of 3 planes", pcx(3), nullptr, 12, 4},
        {"grey PNG of 1 bit, no rows", png(8, 1, 0, 0, 0), "is a picture whose data ends before its pixels", 8, 8},
    };
    for (const Case &c : cases) {
        put("kind.pic", c.file);
        uint32_t *pixels = nullptr;
        int32_t   w = 0, h = 0;
        captureLogText([&] { imageLoadFile("kind.pic", &pixels, &w, &h); });
        EXPECT_EQ(w, c.width) << c.what;
        EXPECT_EQ(h, c.height) << c.what;
        if (c.says) {
            EXPECT_STREQ(imageRefusal(), c.says) << c.what;
        } else {
            EXPECT_EQ(imageRefusal(), nullptr) << c.what;
        }
        EXPECT_EQ(pixels != nullptr, !c.says) << c.what;
        free(pixels);
        // What the import refuses for its kind, the decoder does not read either.
        if (c.says && !strstr(c.says, "data ends")) {
            const Decoded d = decodeInto(c.file, 4, 4);
            EXPECT_EQ(d.result, strstr(c.says, "PCX") ? 0 : -1) << c.what;
            EXPECT_EQ(d.pixels[0], kUntouched) << c.what;
        }
    }
}

// Headers that claim a large picture over a few bytes (as a mod's files may): each is refused
// for its data before the picture is allocated. The loads run in a child process whose address
// space may grow by 64 MiB at most, where the picture alone would take 160 to 256 MB.
using ImageLoadDeathTest = ImageLoad;

TEST_F(ImageLoadDeathTest, HugeClaimsOfLittleDataAreRefusedBeforeTheirPixelsAreMade)
{
    for (const auto &[name, file] : imageHugeClaims()) {
        put(name, file);
        const auto load = [&name = name] {
            limitAddressSpaceGrowth(int64_t(64) << 20);
            uint32_t   *pixels = nullptr;
            int32_t     w = 0, h = 0;
            const std::string log = captureLogText([&] { imageLoadFile(name.c_str(), &pixels, &w, &h); });
            const char *why = imageRefusal();
            fprintf(stderr, "%s %dx%d: %s / %s", pixels ? "pixels" : "none", w, h, why ? why : "(no refusal)", log.c_str());
            _exit(!pixels && why && w > 1000 ? 0 : 3);
        };
        EXPECT_EXIT(load(), testing::ExitedWithCode(0), "none [0-9]+x[0-9]+: is a picture whose data ends before its pixels")
            << name;
    }
}
