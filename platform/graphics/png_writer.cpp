/*
 * Converts between the indexed screen and an RGB PNG file through libpng. Writing looks each pixel
 * up in ega_palette; reading searches that table for the exact colour. Both directions open the
 * file, create the libpng structs, set a jump point and then move one row at a time. A libpng
 * error runs on_png_error, which stores the text and jumps back, so the function can free the
 * structs and return false with a message in error.
 */
#include "platform/graphics/png_writer.h"

#include "platform/graphics/framebuffer.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Closes the stream on every return path; unique_ptr skips the deleter when fopen gave null.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp unless given a handler; ours stores the text and jumps back
// into the function that set the jump point.
void on_png_error(png_structp png, png_const_charp message)
{
    // This is the caller's png_error string, handed over when the struct was created.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) {
        *error = message;
    }
    // libpng requires that an error handler never return to it.
    png_longjmp(png, 1);
}

// Drops warnings; with a null handler libpng would print them to stderr.
void on_png_warning(png_structp, png_const_charp) {}

} // namespace

bool write_png(const Framebuffer& screen, const std::filesystem::path& path, std::string& error)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    std::string png_error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_error, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Accepts a null png too, so one call covers either creation failing.
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory writing " + path.string();
        return false;
    }
    // Everything that survives the jump lives outside it.
    std::vector<png_byte> row(static_cast<std::size_t>(Framebuffer::width) * 3);
    // Returns 0 when first called, and 1 when on_png_error jumps here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path.string() + ": " + png_error;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, Framebuffer::width, Framebuffer::height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < Framebuffer::height; ++y) {
        for (int x = 0; x < Framebuffer::width; ++x) {
            // The mask keeps the lookup within 16 entries: 17 would read entry 1. An entry
            // 0x123456 then becomes the bytes 0x12, 0x34, 0x56.
            std::uint32_t rgb = ega_palette[screen.at(x, y) & 15U];
            auto i = static_cast<std::size_t>(x) * 3;
            row[i] = static_cast<png_byte>(rgb >> 16);
            row[i + 1] = static_cast<png_byte>(rgb >> 8);
            row[i + 2] = static_cast<png_byte>(rgb);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // stdio buffers output, so a full disk may show only at this flush; success is reported after
    // it.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool read_png(const std::filesystem::path& path, Framebuffer& screen, std::string& error)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    std::string png_error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_error, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory reading " + path.string();
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(Framebuffer::width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "cannot read " + path.string() + ": " + png_error;
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // The row buffer and both loops are sized for the framebuffer, so this check must come before
    // any row is read.
    if (png_get_image_width(png, info) != Framebuffer::width ||
        png_get_image_height(png, info) != Framebuffer::height) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path.string() + " is not 640 x 480";
        return false;
    }
    // Whatever its colour type, read it as 8-bit RGB.
    png_set_expand(png);
    // Expanding may turn transparency data into an alpha channel; stripping it leaves the three
    // bytes per pixel that the loop steps by.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    for (int y = 0; y < Framebuffer::height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < Framebuffer::width; ++x) {
            auto i = static_cast<std::size_t>(x) * 3;
            std::uint32_t rgb =
                static_cast<std::uint32_t>(row[i]) << 16 | static_cast<std::uint32_t>(row[i + 1]) << 8 | row[i + 2];
            // Stays -1 unless an entry matches exactly; a channel off by one is refused, not
            // rounded to the nearest colour.
            int index = -1;
            for (std::size_t c = 0; c < ega_palette.size(); ++c) {
                if (ega_palette[c] == rgb) {
                    index = static_cast<int>(c);
                    break;
                }
            }
            if (index < 0) {
                png_destroy_read_struct(&png, &info, nullptr);
                error =
                    path.string() + ": pixel " + std::to_string(x) + "," + std::to_string(y) + " is not an EGA colour";
                return false;
            }
            // Pixels are stored as rows are decoded, so after a later failure the screen already
            // holds the earlier ones.
            screen.set(x, y, static_cast<std::uint8_t>(index));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
