// image_bench.cpp: decoding a 1024 x 1024 PNG (true colour, and 8-bit indexed) into 32-bit
// pixels, beside libpng decoding the same file to the same pixel layout. Both files are
// written by libpng at its default settings (adaptive filters, zlib's default level).
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image.h"

namespace {

constexpr int kSide = 1024;

// The output vector comes back through libpng's io pointer, and each written chunk is appended to
// it.
void appendBytes(png_structp png, png_bytep data, png_size_t n)
{
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void flushNothing(png_structp) {}

// A picture with smooth gradients, edges and some grain, like a rendered texture.
std::vector<uint8_t> writePicture(bool indexed)
{
    const int channels = indexed ? 1 : 3;
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * channels);
    // Xorshift state, which must be non-zero because a zero state stays zero.
    uint32_t noise = 2463534242u;
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            // grain is 0 to 7.
            const int grain = int(noise & 7);
            uint8_t *p = &pixels[(size_t(y) * kSide + x) * channels];
            if (indexed) {
                // This draws 16-pixel squares whose index is (x / 16) xor (y / 16) times 5, with
                // grain added only when it is 6 or 7; for example, x = 20, y = 40 gives (1 ^ 2) *
                // 5 = 15.
                p[0] = uint8_t(((x / 16) ^ (y / 16)) * 5 + (grain > 5 ? grain : 0));
            } else {
                p[0] = uint8_t(x / 4 + grain);
                // The green channel adds 40 on alternate 64-pixel squares, which makes hard edges.
                p[1] = uint8_t(y / 4 + ((x / 64 + y / 64) & 1) * 40);
                p[2] = uint8_t((x + y) / 8 + grain);
            }
        }
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error, and the program aborts.
    if (setjmp(png_jmpbuf(png))) abort();
    png_set_write_fn(png, &file, appendBytes, flushNothing);
    png_set_IHDR(png, info, kSide, kSide, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    // i * 3 wraps modulo 256 in the uint8_t.
    for (int i = 0; i < 256; i++) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
    if (indexed) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < kSide; y++) png_write_row(png, &pixels[size_t(y) * kSide * channels]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

const std::vector<uint8_t> &picture(bool indexed)
{
    // Both files are written once, on the first call.
    static const std::vector<uint8_t> rgb = writePicture(false), palette = writePicture(true);
    return indexed ? palette : rgb;
}

struct Source {
    const std::vector<uint8_t> *file;
    size_t                      at;
};
void readBytes(png_structp png, png_bytep out, png_size_t n)
{
    auto *s = static_cast<Source *>(png_get_io_ptr(png));
    // png_error jumps back to the setjmp in libpngDecode instead of returning, so a short read
    // ends the program.
    if (s->at + n > s->file->size()) png_error(png, "short");
    memcpy(out, s->file->data() + s->at, n);
    s->at += n;
}

// libpng to 0xAARRGGBB words: palette expanded, alpha added, bytes in blue-green-red order.
void libpngDecode(const std::vector<uint8_t> &file, std::vector<uint32_t> &out, std::vector<png_bytep> &rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Source source{&file, 0};
    if (setjmp(png_jmpbuf(png))) abort();
    png_set_read_fn(png, &source, readBytes);
    png_read_info(png, info);
    // Expand turns palette indices into RGB, add_alpha appends 0xFF, and bgr swaps the order, so
    // each pixel is the bytes B, G, R, A, which reads as 0xAARRGGBB on a little-endian machine.
    png_set_expand(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // The transforms take effect only after this update, which must come before any rows are read.
    png_read_update_info(png, info);
    // Each row pointer targets out at kSide words per row, so rows must hold kSide entries and out
    // kSide * kSide.
    for (int y = 0; y < kSide; y++) rows[size_t(y)] = reinterpret_cast<png_bytep>(&out[size_t(y) * kSide]);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

void BM_ImageDecodePng(benchmark::State &state)
{
    const std::vector<uint8_t> &file = picture(state.range(0) != 0);
    std::vector<uint32_t> out(size_t(kSide) * kSide);
    for (auto _ : state) {
        // The stride is kSide * 4 bytes for 32-bit pixels; a non-zero return aborts the run.
        if (imageDecode(file.data(), int32_t(file.size()), out.data(), kSide * 4, kSide, kSide) != 0) abort();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    state.SetLabel(state.range(0) ? "indexed" : "rgb");
}

void BM_LibpngDecodePng(benchmark::State &state)
{
    const std::vector<uint8_t> &file = picture(state.range(0) != 0);
    std::vector<uint32_t> out(size_t(kSide) * kSide), check(size_t(kSide) * kSide);
    std::vector<png_bytep> rows(kSide);
    // Both decoders give the same pixels, or the comparison means nothing.
    libpngDecode(file, out, rows);
    imageDecode(file.data(), int32_t(file.size()), check.data(), kSide * 4, kSide, kSide);
    if (out != check) state.SkipWithError("the decoders disagree");
    for (auto _ : state) {
        libpngDecode(file, out, rows);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    state.SetLabel(state.range(0) ? "indexed" : "rgb");
}

}  // namespace

// Argument 0 decodes the true-colour file and 1 the indexed one.
BENCHMARK(BM_ImageDecodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDecodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
