// jpeg_bench.cpp: decoding a 1024x1024 4:2:0 picture (baseline and progressive) and a 2048x2048
// progressive one into 32-bit pixels, one decode after another, beside the system's JPEG library
// decoding the same bytes with its fast transform into RGB; the ratio of the two is the figure
// (the progressive rows also show what making the coefficient buffers costs). And a small file
// claiming a huge picture, whose time should be that of its data (well under a millisecond).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <vector>

#include "jpeg.h"
#include "jpegkit.h"

namespace {

const std::vector<uint8_t> &picture(int32_t side, bool progressive)
{
    static std::vector<uint8_t> files[2][2];
    std::vector<uint8_t>       &f = files[side > 1024][progressive];
    if (f.empty()) f = jpegKitEncode(jpegKitPicture(side, side, 1), progressive ? "-quality 85 -sample 2x2 -progressive" : "-quality 85 -sample 2x2");
    return f;
}

void Ours(benchmark::State &state)
{
    const int32_t               side = int32_t(state.range(0));
    const std::vector<uint8_t> &file = picture(side, state.range(1));
    std::vector<uint32_t>       pixels(size_t(side) * side);
    for (auto _ : state) {
        if (imageDecodeJpeg(file.data(), int32_t(file.size()), pixels.data(), side * 4, side, side) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void Library(benchmark::State &state)
{
    const int32_t               side = int32_t(state.range(0));
    const std::vector<uint8_t> &file = picture(side, state.range(1));
    std::vector<uint8_t>        rgb(size_t(side) * side * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr         err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * side * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

// A 40 x 24 progressive picture (about 1.5 KB) whose frame header claims 4000 x 4000, decoded
// into a 121 x 121 destination: the time follows the data, not the claimed size.
void ClaimedHuge(benchmark::State &state)
{
    static std::vector<uint8_t> file;
    if (file.empty()) {
        file = jpegKitEncode(jpegKitPicture(40, 24, 21), "-quality 75 -progressive -sample 2x2");
        for (size_t i = 2; i + 9 < file.size(); i++)
            if (file[i] == 0xFF && file[i + 1] == 0xC2) {
                file[i + 5] = 4000 >> 8, file[i + 6] = 4000 & 255, file[i + 7] = 4000 >> 8, file[i + 8] = 4000 & 255;
                break;
            }
    }
    std::vector<uint32_t> pixels(121 * 121);
    for (auto _ : state) {
        imageDecodeJpeg(file.data(), int32_t(file.size()), pixels.data(), 121 * 4, 121, 121);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["file_bytes"] = double(file.size());
    state.counters["peak_bytes"] = double(jpegLastPeakBytes());
}

}  // namespace

BENCHMARK(ClaimedHuge)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours)->ArgNames({"side", "progressive"})->Args({1024, 0})->Args({1024, 1})->Args({2048, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(Library)->ArgNames({"side", "progressive"})->Args({1024, 0})->Args({1024, 1})->Args({2048, 1})->Unit(benchmark::kMillisecond);
