// jpegkit.cpp: JPEG pictures through the system's JPEG tools.
#include "jpegkit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

#include "tempdir.h"

namespace {

// A missing file reads as empty, which callers pass on as a failed result.
std::vector<uint8_t> readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Succeeded; with warningsAllowed also finished with warnings (djpeg's status 2, as for data cut
// short).
bool run(const std::string &command, bool warningsAllowed = false)
{
    // The tools' error output is discarded. system returns the raw wait status, which the macros
    // decode.
    const int status = system((command + " 2>/dev/null").c_str());
    return status == 0 || (warningsAllowed && WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

// Binary PPM or PGM: header, then samples.
RgbPicture readPnm(const std::vector<uint8_t> &bytes)
{
    RgbPicture  p;
    // Parses the header from the first 64 bytes as whitespace-separated fields. Only P6 or P5 with
    // maxval 255 is accepted; anything else yields an empty picture.
    std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    std::istringstream in(header);
    std::string magic;
    int32_t     maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    if ((magic != "P6" && magic != "P5") || maxval != 255) return {};
    // Samples start one whitespace byte after maxval, which is where the stream stopped reading.
    const size_t start = size_t(in.tellg()) + 1;
    const size_t channels = magic == "P6" ? 3 : 1;
    // A file too short for its claimed size yields an empty picture rather than a partial one.
    if (bytes.size() < start + size_t(p.width) * p.height * channels) return {};
    p.rgb.resize(size_t(p.width) * p.height * 3);
    for (size_t i = 0; i < size_t(p.width) * p.height; i++)
        for (size_t c = 0; c < 3; c++) p.rgb[i * 3 + c] = bytes[start + i * channels + (channels == 3 ? c : 0)];
    return p;
}

}  // namespace

RgbPicture jpegKitPicture(int32_t width, int32_t height, uint32_t seed)
{
    RgbPicture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(size_t(width) * height * 3);
    // Seeding per call makes the noise, and so the picture, the same for the same seed.
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint8_t *px = &p.rgb[(size_t(y) * width + x) * 3];
            // Cells 11 wide and 7 high form diagonal bands, with every third one a flat hard-edged
            // colour. For example, the cell at x 0..10, y 0..6 is one of them.
            const bool edge = ((x / 11) + (y / 7)) % 3 == 0;
            // Red rises across x and green down y. std::max keeps a width or height of 1 from
            // dividing by zero.
            px[0] = uint8_t(edge ? 230 : x * 255 / std::max(1, width - 1));
            px[1] = uint8_t(edge ? 40 : y * 255 / std::max(1, height - 1));
            // Blue mixes x*y with 0..23 of noise, wrapped to a byte.
            px[2] = uint8_t((x * y + int32_t(rng() % 24)) & 255);
        }
    return p;
}

std::vector<uint8_t> jpegKitEncode(const RgbPicture &picture, const std::string &options, bool grey)
{
    TempDir              dir;
    std::vector<uint8_t> pnm;
    std::string head = std::string(grey ? "P5\n" : "P6\n") + std::to_string(picture.width) + " " +
                       std::to_string(picture.height) + "\n255\n";
    pnm.assign(head.begin(), head.end());
    for (size_t i = 0; i < size_t(picture.width) * picture.height; i++) {
        // Grey uses integer weights 3:5:2. Pure red (255, 0, 0) gives 765 / 10 = 76.
        if (grey) pnm.push_back(uint8_t((picture.rgb[i * 3] * 3 + picture.rgb[i * 3 + 1] * 5 + picture.rgb[i * 3 + 2] * 2) / 10));
        else pnm.insert(pnm.end(), &picture.rgb[i * 3], &picture.rgb[i * 3] + 3);
    }
    writeAll(dir.file("in.pnm"), pnm);
    // The options and paths are pasted into a shell command as they are.
    if (!run("cjpeg " + options + " -outfile " + dir.file("out.jpg") + " " + dir.file("in.pnm"))) return {};
    return readAll(dir.file("out.jpg"));
}

std::vector<uint8_t> jpegKitTransform(const std::vector<uint8_t> &jpeg, const std::string &options)
{
    TempDir dir;
    writeAll(dir.file("in.jpg"), jpeg);
    if (!run("jpegtran " + options + " -outfile " + dir.file("out.jpg") + " " + dir.file("in.jpg"))) return {};
    return readAll(dir.file("out.jpg"));
}

RgbPicture jpegKitReference(const std::vector<uint8_t> &jpeg, bool cutShort)
{
    TempDir dir;
    writeAll(dir.file("in.jpg"), jpeg);
    // With cutShort, djpeg's warning status 2 still counts as success, so truncated data yields
    // what it decoded.
    if (!run("djpeg -dct fast -nosmooth -pnm -outfile " + dir.file("out.pnm") + " " + dir.file("in.jpg"), cutShort))
        return {};
    return readPnm(readAll(dir.file("out.pnm")));
}

bool jpegKitToolsPresent()
{
    // True only when the shell finds all three tools on the path.
    return run("command -v cjpeg >/dev/null && command -v djpeg >/dev/null && command -v jpegtran >/dev/null");
}
