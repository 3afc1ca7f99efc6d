// libpng_reader.h: reading and writing PNG files with libpng, the reference the picture
// decoder and the screenshot writer are checked against (linked into the tests only).
#pragma once
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Result of libpngRead: ok is set only when every step succeeded; argb is filled only in expand
// mode, and indices only otherwise.
struct LibpngPicture {
    bool                  ok = false;
    std::string           error;   // libpng's complaint when not ok
    uint32_t              width = 0, height = 0;
    // Read from the header before any transformation is set, so in expand mode these describe the
    // file and not the argb pixels.
    int                   depth = 0, colourType = 0, interlace = 0;
    std::vector<uint32_t> argb;       // expanded pixels (expand mode)
    // The image bytes exactly as libpng returned them: rows follow one another, each
    // png_get_rowbytes long, with no padding between rows.
    std::vector<uint8_t>  indices;    // palette indices (index mode)
    std::vector<png_color> palette;
    // Key and text pairs, gathered after png_read_end so that text chunks placed after the image
    // data are included as well.
    std::vector<std::pair<std::string, std::string>> texts;
};

namespace libpngdetail {

struct Source {
    const uint8_t *data;
    size_t         size, at;
};

// libpng's read callback: a request past the end calls png_error, which reaches fail and jumps
// back to libpngRead, so a truncated file ends with ok false instead of reading outside the
// buffer.
inline void readFromMemory(png_structp png, png_bytep out, png_size_t n)
{
    Source *s = static_cast<Source *>(png_get_io_ptr(png));
    if (s->at + n > s->size) png_error(png, "read past the end");
    memcpy(out, s->data + s->at, n);
    s->at += n;
}

// Warning handler that drops every warning; only errors reach the caller.
inline void quiet(png_structp, png_const_charp) {}
inline void append(png_structp png, png_bytep data, png_size_t n)
{
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
inline void flushNothing(png_structp) {}
// Error handler that never returns: it stores the message only when an error pointer was given
// (libpngWrite passes none), then jumps to the caller's setjmp.
inline void fail(png_structp png, png_const_charp message)
{
    std::string *error = static_cast<std::string *>(png_get_error_ptr(png));
    if (error) *error = message;
    png_longjmp(png, 1);
}

}  // namespace libpngdetail

// expand: every pixel as 0xAARRGGBB (tRNS turned into alpha); else the raw 8-bit indices of an
// indexed picture with its palette.
inline LibpngPicture libpngRead(const std::vector<uint8_t> &file, bool expand)
{
    // Everything with a destructor lives before the jump point.
    LibpngPicture pic;
    std::vector<png_bytep> rows;
    std::vector<uint8_t> image;
    // The address of pic.error becomes the error pointer, so fail writes libpng's message straight
    // into the picture that is returned.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pic.error, libpngdetail::fail, libpngdetail::quiet);
    png_infop info = png_create_info_struct(png);
    libpngdetail::Source source{file.data(), file.size(), 0};
    // A nonzero setjmp result means fail jumped back here; both structs are freed before the
    // failed picture is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        pic.ok = false;
        return pic;
    }
    png_set_read_fn(png, &source, libpngdetail::readFromMemory);
    png_read_info(png, info);
    pic.width = png_get_image_width(png, info);
    pic.height = png_get_image_height(png, info);
    pic.depth = png_get_bit_depth(png, info);
    pic.colourType = png_get_color_type(png, info);
    pic.interlace = png_get_interlace_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries)) pic.palette.assign(palette, palette + entries);
    if (expand) {
        // Together these steps give four bytes per pixel in B, G, R, A order; for example, an
        // 8-bit grey pixel 0x40 without tRNS becomes 40 40 40 FF.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
    }
    // Makes png_read_image run every Adam7 pass, so interlaced files come out as whole, final
    // rows.
    png_set_interlace_handling(png);
    // Row size must be read after this update; for example, width 10 in expand mode gives 40
    // bytes.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    image.resize(rowBytes * pic.height);
    // The rows point into image, so image must not be resized after this point.
    for (uint32_t y = 0; y < pic.height; y++) rows.push_back(image.data() + y * rowBytes);
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_textp text = nullptr;
    int texts = 0;
    if (png_get_text(png, info, &text, &texts))
        for (int i = 0; i < texts; i++) pic.texts.push_back({text[i].key, std::string(text[i].text, text[i].text_length)});
    png_destroy_read_struct(&png, &info, nullptr);

    if (expand) {
        // The memcpy relies on each expanded row being exactly width * 4 bytes long, with no
        // padding.
        pic.argb.resize(size_t(pic.width) * pic.height);
        memcpy(pic.argb.data(), image.data(), pic.argb.size() * 4);   // B, G, R, A: 0xAARRGGBB
    } else {
        pic.indices = image;
    }
    pic.ok = true;
    return pic;
}

// libpng's own writing of a picture: rows of packed samples as PNG stores them (depths below
// 8 most significant bits first), with an optional palette and tRNS data.
inline std::vector<uint8_t> libpngWrite(uint32_t width, uint32_t height, int depth, int colourType, bool interlaced,
                                        const std::vector<std::vector<uint8_t>> &rows,
                                        const std::vector<png_color> &palette, const std::vector<uint8_t> &transparency)
{
    std::vector<uint8_t> file;
    std::vector<png_bytep> rowPointers;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, libpngdetail::fail, libpngdetail::quiet);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, libpngdetail::append, libpngdetail::flushNothing);
    // libpng checks the header values, and an invalid combination jumps to the setjmp branch,
    // which returns an empty vector.
    png_set_IHDR(png, info, width, height, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_color_16 key{};
    if (!transparency.empty()) {
        if (colourType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
        } else {
            // For non-palette types, one byte sets the grey key and three bytes set red, green and
            // blue; for example, {1, 2, 3} gives red 1, green 2 and blue 3.
            key.gray = transparency[0];
            if (transparency.size() >= 3) key.red = transparency[0], key.green = transparency[1], key.blue = transparency[2];
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    // The const_cast only satisfies png_write_image's signature. rows needs one entry per image
    // row, each holding a full packed row.
    for (const std::vector<uint8_t> &row : rows) rowPointers.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, rowPointers.data());
    // Writes any chunks that follow the image data, ending with IEND.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}
