/*
 * Writes a picture as an 8-bit RGB PNG, so that the target path holds either what it held before
 * or the complete new picture. SavePngFile encodes into a temporary file beside the target, forces
 * it to disk and only then renames it over the target; on failure the temporary is removed. Encode
 * converts and writes one row at a time and turns a libpng error into a message, for which errno
 * must be cleared beforehand.
 */
#include "platform/gdi/png_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Encodes into an open file; false with why on a libpng error.
bool Encode(std::FILE* file, const std::uint32_t* pixels, DWORD width, DWORD height,
            std::string* why) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *why = "out of memory";
        return false;
    }
    // Made before setjmp, so that a jump back does not skip its destructor.
    std::vector<png_byte> row(std::size_t{width} * 3);
    // libpng reports its errors by a long jump back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *why = errno != 0 ? std::strerror(errno) : "the PNG cannot be encoded";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A map is long runs of few colours: fast compression loses little here.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (DWORD y = 0; y < height; ++y) {
        // Rows are expected top first and without padding. The product is taken in size_t, as 32
        // bits could overflow on a large picture.
        const std::uint32_t* in = pixels + std::size_t{y} * width;
        for (DWORD x = 0; x < width; ++x) {
            // Drops the unused top byte: 0x00102030 becomes the bytes 0x10, 0x20, 0x30.
            row[3 * x] = static_cast<png_byte>(in[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(in[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool SavePngFile(const std::string& path, const std::uint32_t* pixels, DWORD width, DWORD height,
                 std::string* error) {
    std::string why;
    // In the target's own directory, because rename cannot move a file between file systems.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        why = std::strerror(errno);
    } else {
        std::FILE* file = ::fdopen(fd, "wb");
        bool written = false;
        if (file == nullptr) {
            why = std::strerror(errno);
            ::close(fd);
        } else {
            // Otherwise Encode could blame an older, unrelated error.
            errno = 0;
            written = Encode(file, pixels, width, height, &why);
            // fflush hands the buffered bytes to the system and fsync puts them on disk, in that
            // order.
            if (written && (std::fflush(file) != 0 || ::fsync(fd) != 0)) {
                why = std::strerror(errno);
                written = false;
            }
            // Closes fd as well, even after a failed encode; the earlier reason is then kept.
            if (std::fclose(file) != 0 && written) {
                why = std::strerror(errno);
                written = false;
            }
        }
        // mkstemp makes the file readable by its owner alone; a picture is for anyone.
        if (written && (::chmod(temporary.c_str(), 0644) != 0 ||
                        std::rename(temporary.c_str(), path.c_str()) != 0)) {
            why = std::strerror(errno);
            written = false;
        }
        if (written) {
            return true;
        }
        ::unlink(temporary.c_str());
    }
    if (error != nullptr) {
        *error = path + " cannot be written: " + why;
    }
    return false;
}
