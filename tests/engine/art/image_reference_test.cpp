// Picture decoding against real tools: files written by ImageMagick in every format, decoded
// here and by ImageMagick itself; PNG files decoded by libpng as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "image.h"
#include "image_test_util.h"
#include "imagefiles.h"
#include "libpng_reader.h"
#include "tempdir.h"

namespace {

// Debian's ImageMagick (scripts/deps.sh installs it); named in full, since another program of
// the same name may come first on the path.
const char *const kConvert = "/usr/bin/convert";

struct Source {
    int32_t               width = 61, height = 43;
    std::vector<uint32_t> argb;   // at most 40 colours, so palette formats keep them exactly
};

Source makeSource(bool alpha, uint32_t colourCount = 40, Bytes *indices = nullptr)
{
    Source s;
    const std::vector<Rgb> colours = randomPalette(colourCount, 1234);
    Noise r(77);
    for (int32_t y = 0; y < s.height; y++)
        for (int32_t x = 0; x < s.width; x++) {
            const uint32_t index = (x / 5 + y / 4 * 3 + (r.below(6) == 0 ? r.below(colourCount) : 0)) % colourCount;
            const Rgb &c = colours[index];
            const uint32_t a = !alpha ? 255 : (x + y) % 7 == 0 ? 0 : (x * y) % 5 == 0 ? 128 : 255;
            s.argb.push_back(argb(a, c[0], c[1], c[2]));
            if (indices) indices->push_back(uint8_t(index));
        }
    return s;
}

// The same picture as an indexed PNG: ImageMagick keeps a picture's own colour map when it
// writes palette formats, where quantizing a true-colour one takes it seconds.
Bytes indexedSourceFile(uint32_t colourCount)
{
    PngContents contents;
    const Source s = makeSource(false, colourCount, &contents.samples);
    contents.width = s.width;
    contents.height = s.height;
    contents.colourType = 3;
    contents.palette = randomPalette(colourCount, 1234);
    return writePng(contents);
}

Bytes sourceFile(const Source &s, bool alpha)
{
    const std::string head = alpha ? "P7\nWIDTH " + std::to_string(s.width) + "\nHEIGHT " + std::to_string(s.height) +
                                         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                                   : "P6\n" + std::to_string(s.width) + " " + std::to_string(s.height) + "\n255\n";
    Bytes out(head.begin(), head.end());
    for (uint32_t p : s.argb) {
        out.push_back(uint8_t(p >> 16));
        out.push_back(uint8_t(p >> 8));
        out.push_back(uint8_t(p));
        if (alpha) out.push_back(uint8_t(p >> 24));
    }
    return out;
}

struct MagickCase {
    std::string from, options, name;
    int32_t     slack;        // see close()
    bool        opaqueOnly;   // the file's alpha is not read
    int32_t     kindAt = -1, kind = 0;   // the byte that shows the file is of the kind meant
};

class ImageReference : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(access(kConvert, X_OK), 0) << kConvert << " is missing: run scripts/deps.sh";
        writeBytesFile(dir_.file("opaque.ppm"), sourceFile(makeSource(false), false));
        writeBytesFile(dir_.file("alpha.pam"), sourceFile(makeSource(true), true));
        writeBytesFile(dir_.file("indexed.png"), indexedSourceFile(40));
        writeBytesFile(dir_.file("indexed16.png"), indexedSourceFile(16));
    }

    bool run(const std::string &arguments)
    {
        const std::string command = "cd '" + dir_.path() + "' && MAGICK_THREAD_LIMIT=1 " + kConvert + " " + arguments + " 2>/dev/null";
        return system(command.c_str()) == 0;
    }

    // ImageMagick's own reading of a file, as 0xAARRGGBB pixels.
    std::vector<uint32_t> magickPixels(const std::string &name, int32_t count)
    {
        EXPECT_TRUE(run("'" + name + "[0]' -auto-orient -depth 8 rgba:decoded.raw")) << name;
        const Bytes raw = readBytesFile(dir_.file("decoded.raw"));
        std::vector<uint32_t> out;
        for (size_t i = 0; i + 3 < raw.size() && int32_t(out.size()) < count; i += 4)
            out.push_back(argb(raw[i + 3], raw[i], raw[i + 1], raw[i + 2]));
        return out;
    }

    void compareCases(const std::vector<MagickCase> &cases);

    TempDir dir_;
};

// How far a channel may be from the reference: 0, or the loss of a 5- or 6-bit channel
// widened by moving it to the top of its byte where the reference scales it.
bool close(uint32_t mine, uint32_t ref, int32_t slack)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t d = int32_t(mine >> shift & 0xFF) - int32_t(ref >> shift & 0xFF);
        if (d < -slack || d > slack) return false;
    }
    return true;
}

}  // namespace

// Converts the source with each case's options and compares the decoding with ImageMagick's
// own reading of the file (and with libpng's for PNG files).
void ImageReference::compareCases(const std::vector<MagickCase> &cases)
{
    for (const MagickCase &c : cases) {
        ASSERT_TRUE(run(c.from + " " + c.options + " " + c.name)) << c.name;
        const std::string file = c.name.substr(c.name.find(':') + 1);
        const Bytes bytes = readBytesFile(dir_.file(file));
        if (c.kindAt >= 0) {
            ASSERT_EQ(bytes.at(size_t(c.kindAt)), c.kind) << file << " is not of the kind meant";
        }
        int32_t w = 0, h = 0;
        imageGetDimensions(bytes.data(), int32_t(bytes.size()), &w, &h);
        ASSERT_EQ(w, 61) << file;
        ASSERT_EQ(h, 43) << file;
        const Decoded mine = decodeInto(bytes, w, h);
        ASSERT_EQ(mine.result, 0) << file;
        const std::vector<uint32_t> ref = magickPixels(file, w * h);
        ASSERT_EQ(int32_t(ref.size()), w * h) << file;
        int32_t wrong = 0;
        for (int32_t i = 0; i < w * h; i++) {
            const uint32_t want = c.opaqueOnly ? ref[size_t(i)] | 0xFF000000u : ref[size_t(i)];
            if (!close(mine.pixels[size_t(i)], want, c.slack) && wrong++ < 3)
                ADD_FAILURE() << file << " pixel " << i % w << "," << i / w << ": " << std::hex << mine.pixels[size_t(i)]
                              << " against " << want;
        }
        EXPECT_EQ(wrong, 0) << file;
        // Where a format widens 5 bits, the result is the stored bits at the top of the byte.
        if (c.slack) {
            for (int32_t i = 0; i < w * h; i++) ASSERT_EQ(mine.pixels[size_t(i)] & 0x070307, 0u) << file;
        }

        if (file.ends_with(".png")) {
            const LibpngPicture lib = libpngRead(bytes, true);
            ASSERT_TRUE(lib.ok) << file << ": " << lib.error;
            EXPECT_EQ(lib.argb, std::vector<uint32_t>(mine.pixels.begin(), mine.pixels.begin() + w * h)) << file;
        }
    }
}

TEST_F(ImageReference, PngFilesFromImageMagick)
{
    compareCases({
        {"opaque.ppm", "", "PNG24:rgb.png", 0, false},
        {"opaque.ppm", "-interlace PNG", "PNG24:rgb-interlaced.png", 0, false, 28, 1},
        {"indexed.png", "", "PNG8:indexed8.png", 0, false, 25, 3},
        {"indexed.png", "-interlace PNG", "PNG8:indexed-interlaced.png", 0, false},
        {"opaque.ppm", "-colorspace Gray -depth 8", "PNG:grey.png", 0, false},
        {"opaque.ppm", "-colorspace Gray -depth 4", "PNG:grey4.png", 0, false, 24, 4},
        {"alpha.pam", "", "PNG32:rgba.png", 0, false},
    });
}

TEST_F(ImageReference, GifAndBmpFilesFromImageMagick)
{
    compareCases({
        {"indexed.png", "", "GIF:plain.gif", 0, false},
        {"indexed.png", "-interlace GIF", "GIF:interlaced.gif", 0, false},
        {"opaque.ppm", "", "BMP3:rgb.bmp", 0, false},
        {"indexed.png", "-type Palette -compress None", "BMP3:indexed.bmp", 0, false},
        {"indexed16.png", "-type Palette -compress None", "BMP3:indexed4.bmp", 0, false, 28, 4},
        {"opaque.ppm", "-define bmp:subtype=RGB565", "BMP:rgb565.bmp", 7, false, 30, 3},
        {"opaque.ppm", "-define bmp:subtype=RGB555", "BMP:rgb555.bmp", 7, false},
        {"alpha.pam", "", "BMP:rgba.bmp", 0, true},   // the alpha channel is not read: opaque
    });
}

TEST_F(ImageReference, PcxAndTgaFilesFromImageMagick)
{
    compareCases({
        {"opaque.ppm", "", "PCX:rgb.pcx", 0, false, 65, 3},
        {"indexed.png", "-type Palette", "PCX:indexed.pcx", 0, false, 65, 1},
        // ImageMagick stores TGA rows in the order it holds them and names that order by the
        // orientation: flipped and "bottom-left" makes a bottom-up file.
        {"opaque.ppm", "-orient TopLeft", "TGA:rgb.tga", 0, false},
        {"opaque.ppm", "-flip -orient BottomLeft -compress RLE", "TGA:rgb-rle.tga", 0, false, 2, 10},
        {"indexed.png", "-flip -orient BottomLeft -type Palette", "TGA:indexed.tga", 0, false, 2, 1},
        {"indexed.png", "-orient TopLeft -type Palette -compress RLE", "TGA:indexed-rle.tga", 0, false, 2, 9},
        {"alpha.pam", "-flip -orient BottomLeft -compress RLE", "TGA:rgba-rle.tga", 0, false},
        {"opaque.ppm", "-orient TopLeft -colorspace Gray", "TGA:grey.tga", 0, false, 2, 3},
    });
}

// Files of kinds the decoders do not read, as real tools write them: the tile import's decode
// refuses each for its kind, not for its length (a run-length BMP's data is shorter than raw
// rows of its size, or longer), and sees its size.
TEST_F(ImageReference, KindsThatAreNotReadAreRefusedForTheirKind)
{
    struct Case {
        std::string command, file;
        int32_t     kindAt, kind, width, height;
        const char *says;
    };
    const Case cases[] = {
        {"-size 640x480 xc:red -fill blue -draw 'rectangle 0,0 320,480' -type Palette -compress RLE BMP3:rle8.bmp",
         "rle8.bmp", 30, 1, 640, 480, "is a BMP picture compressed as RLE8, which the program does not read"},
        {"-seed 7 -size 61x43 xc:gray +noise Random -colors 200 -type Palette -compress RLE BMP3:noise-rle.bmp",
         "noise-rle.bmp", 30, 1, 61, 43, "is a BMP picture compressed as RLE8, which the program does not read"},
        {"opaque.ppm -depth 16 PNG48:deep.png", "deep.png", 24, 16, 61, 43,
         "is a PNG picture of 16 bits a sample, which the program does not read"},
        {"alpha.pam PCX:rgba.pcx", "rgba.pcx", 65, 4, 61, 43,
         "is a PCX picture of 4 planes, which the program does not read"},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    for (const Case &c : cases) {
        ASSERT_TRUE(run(c.command)) << c.file;
        ASSERT_EQ(readBytesFile(dir_.file(c.file)).at(size_t(c.kindAt)), c.kind) << c.file << " is not of the kind meant";
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        uint32_t *pixels = nullptr;
        int32_t   w = 0, h = 0;
        imageLoadFile(c.file.c_str(), &pixels, &w, &h);
        ASSERT_EQ(chdir(cwd), 0);
        EXPECT_EQ(pixels, nullptr) << c.file;
        free(pixels);
        EXPECT_EQ(w, c.width) << c.file;
        EXPECT_EQ(h, c.height) << c.file;
        EXPECT_STREQ(imageRefusal(), c.says) << c.file;
    }
    // Raw rows of the noise take fewer bytes than its runs: not a short file either.
    const Bytes noise = readBytesFile(dir_.file("noise-rle.bmp"));
    EXPECT_GT(noise.size(), size_t(noise[10] | noise[11] << 8) + 42u * 64u + 61u);
    imageFreeFileBuffer();
}

TEST(ImageLibpng, TheKitsPngFilesReadTheSameInLibpng)
{
    // libpng checks what the test kit writes (CRCs, filters, Adam7) and decodes it its own way.
    struct Case { int32_t colourType, depth; Bytes transparency; };
    const std::vector<Case> cases = {{0, 1, {}},        {0, 2, {0, 2}},   {0, 8, {0, 77}}, {2, 8, {}},
                                     {3, 1, {}},        {3, 4, {0, 9, 200}}, {3, 8, {}},    {4, 8, {}},
                                     {6, 8, {}}};
    uint32_t seed = 1;
    for (const Case &c : cases) {
        for (bool interlaced : {false, true}) {
            PngContents s;
            s.width = 29;
            s.height = 17;
            s.depth = c.depth;
            s.colourType = c.colourType;
            s.interlaced = interlaced;
            s.firstFilter = int32_t(seed % 5);
            Noise r(seed++);
            for (int32_t i = 0; i < s.width * s.height * pngChannels(c.colourType); i++)
                s.samples.push_back(r.below(1u << c.depth));
            if (c.colourType == 3) s.palette = randomPalette(size_t(1) << c.depth, seed);
            s.transparency = c.transparency;
            const Bytes file = writePng(s);
            const LibpngPicture lib = libpngRead(file, true);
            ASSERT_TRUE(lib.ok) << c.colourType << "/" << c.depth << ": " << lib.error;
            const Decoded mine = decodeInto(file, s.width, s.height);
            ASSERT_EQ(mine.result, 0);
            EXPECT_EQ(lib.argb, std::vector<uint32_t>(mine.pixels.begin(), mine.pixels.end() - 1))
                << "type " << c.colourType << " depth " << c.depth << (interlaced ? " interlaced" : "");
        }
    }
}

TEST(ImageLibpng, FilesWrittenByLibpngDecodeAsLibpngReadsThem)
{
    struct Case { int colourType, depth; bool interlaced; std::vector<uint8_t> transparency; };
    const std::vector<Case> cases = {
        {PNG_COLOR_TYPE_RGB, 8, false, {}},          {PNG_COLOR_TYPE_RGB, 8, true, {40, 50, 60}},
        {PNG_COLOR_TYPE_PALETTE, 8, false, {0, 77}}, {PNG_COLOR_TYPE_PALETTE, 2, true, {}},
        {PNG_COLOR_TYPE_GRAY, 1, false, {}},         {PNG_COLOR_TYPE_GRAY, 4, true, {5}},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, {}},    {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}},
    };
    const uint32_t width = 45, height = 31;
    uint32_t seed = 600;
    for (const Case &c : cases) {
        const int channels = c.colourType == PNG_COLOR_TYPE_RGB ? 3 : c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                             : c.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
        Noise r(seed++);
        std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>((width * channels * c.depth + 7) / 8));
        for (std::vector<uint8_t> &row : rows)
            for (size_t i = 0; i < row.size(); i++) row[i] = r.below(8) ? uint8_t(i / 7 * 13) : r.below(256);
        for (std::vector<uint8_t> &row : rows)   // some pixels carry the key colour
            if (!c.transparency.empty() && channels == 3) std::copy(c.transparency.begin(), c.transparency.end(), row.begin());
        std::vector<png_color> palette;   // every index of the depth has an entry
        for (int i = 0; c.colourType == PNG_COLOR_TYPE_PALETTE && i < (1 << c.depth); i++)
            palette.push_back({uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7)});
        const Bytes file = libpngWrite(width, height, c.depth, c.colourType, c.interlaced, rows, palette, c.transparency);
        ASSERT_FALSE(file.empty());
        const LibpngPicture lib = libpngRead(file, true);
        ASSERT_TRUE(lib.ok) << lib.error;
        const Decoded mine = decodeInto(file, int32_t(width), int32_t(height));
        ASSERT_EQ(mine.result, 0);
        EXPECT_EQ(lib.argb, std::vector<uint32_t>(mine.pixels.begin(), mine.pixels.end() - 1))
            << "type " << c.colourType << " depth " << c.depth << (c.interlaced ? " interlaced" : "");
    }
}
