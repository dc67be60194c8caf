/*
 * Turns the bytes of an icon file into one picture of 0xAARRGGBB values. load_icon_file reads the
 * file into memory and hands it to decode_icon, which walks the directory, sends each entry that
 * lies inside the file to the PNG or the bitmap reader, and keeps the picture whose side suits the
 * request best. The readers fill locals of the loop, so the caller's width, height and pixels are
 * written only when an entry wins and stay as they were when none decodes.
 */
#include "kesh/gl/glx/window_icon.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kesh/log.h"

namespace kesh::gl {

namespace {

constexpr std::size_t max_icon_file_bytes = 4u * 1024u * 1024u;
constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Built from single bytes, so neither host byte order nor alignment matters: 00 01 gives 256. The
// caller must have checked that the bytes exist.
std::uint32_t get16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool decode_png_entry(const std::uint8_t* data, std::size_t size, int& width, int& height,
                      std::vector<std::uint32_t>& argb) {
    png_image image;
    // libpng's simplified reader needs a zeroed structure with its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    // Checked before the pixel buffer is sized, which keeps it at 256 * 256 * 4 = 262144 bytes or
    // less. The image already holds read state here, so leaving early must free it.
    if (image.width == 0 || image.height == 0 || image.width > max_icon_side || image.height > max_icon_side) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: one little-endian 0xAARRGGBB value
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows from the top, which the copy below relies on
    // when it steps 4 bytes per pixel.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = get32(pixels.data() + 4 * i);
    return true;
}

bool decode_bitmap_entry(const std::uint8_t* data, std::size_t size, int& width, int& height,
                         std::vector<std::uint32_t>& argb) {
    if (size < 40) return false;
    const std::uint32_t header = get32(data);
    const auto w = static_cast<std::int32_t>(get32(data + 4));
    const auto h2 = static_cast<std::int32_t>(get32(data + 8));
    const std::uint32_t bits = get16(data + 14);
    const std::uint32_t compression = get32(data + 16);
    // The header length is also the offset of the pixels. Keeping it within the entry stops `size
    // - header` below from wrapping round.
    if (header < 40 || header > size || bits != 32 || compression != 0) return false;
    // The height covers the picture and its mask.
    if (w <= 0 || w > max_icon_side || h2 <= 0 || h2 % 2 != 0 || h2 / 2 > max_icon_side) return false;
    // A 32-pixel icon stores height 64: h is 32, a row is 128 bytes, and 4096 bytes must follow
    // the header. The mask is neither required nor read; transparency comes from the alpha bytes.
    const int h = h2 / 2;
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    if (size - header < row * static_cast<std::size_t>(h)) return false;
    const std::uint8_t* rows = data + header;
    width = w;
    height = h;
    argb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = rows + row * static_cast<std::size_t>(h - 1 - y);  // bottom row first
        for (int x = 0; x < w; ++x) argb[static_cast<std::size_t>(y) * w + x] = get32(src + 4 * x);
    }
    return true;
}

}  // namespace

bool decode_icon(const std::uint8_t* bytes, std::size_t length, int size, int& width, int& height,
                 std::vector<std::uint32_t>& argb) {
    if (bytes == nullptr || length < 6 || get16(bytes) != 0 || get16(bytes + 2) != 1) return false;
    const std::size_t count = get16(bytes + 4);
    // The count is at most 65535, so the directory needs at most 1048566 bytes and the sum cannot
    // overflow.
    if (length < 6 + 16 * count) return false;
    int best_side = 0;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = bytes + 6 + 16 * i;
        const std::uint32_t entry_size = get32(e + 8);
        const std::uint32_t offset = get32(e + 12);
        // The offset is tested first, so `length - offset` cannot wrap; adding offset and size in
        // 32 bits could.
        if (offset > length || entry_size > length - offset || entry_size == 0) continue;
        const std::uint8_t* data = bytes + offset;
        int w = 0, h = 0;
        std::vector<std::uint32_t> pixels;
        // The size test comes first so that memcmp does not read past a tiny entry.
        const bool is_png = entry_size >= sizeof png_signature && std::memcmp(data, png_signature, 8) == 0;
        if (!(is_png ? decode_png_entry(data, entry_size, w, h, pixels)
                     : decode_bitmap_entry(data, entry_size, w, h, pixels)))
            continue;
        // Measured on the decoded picture, not on the side bytes in the directory.
        const int side = w > h ? w : h;
        // Exact size first, then the smallest larger one, then the largest.
        bool better = !found;
        // With size 32 and sides 16, 64, 48, 24 in that order, the choice goes 16, 64, 48 and
        // stays there. Equal sides keep the earlier entry.
        if (found) {
            if (best_side == size) better = false;
            else if (side == size) better = true;
            else if (best_side > size) better = side > size && side < best_side;
            else better = side > best_side;
        }
        if (better) {
            found = true;
            best_side = side;
            width = w;
            height = h;
            argb = std::move(pixels);
        }
    }
    return found;
}

bool load_icon_file(const std::string& path, int size, int& width, int& height, std::vector<std::uint32_t>& argb) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    // Read in steps up to one byte past the limit, so a small icon costs no
    // buffer of the largest size.
    std::vector<std::uint8_t> bytes;
    std::size_t n = 0;
    while (n <= max_icon_file_bytes) {
        // Grows by 64 KiB a step, the last one cut to the limit plus one byte; getting that extra
        // byte is what shows the file is too large.
        bytes.resize(std::min(max_icon_file_bytes + 1, n + 64 * 1024));
        const std::size_t got = std::fread(bytes.data() + n, 1, bytes.size() - n, f);
        n += got;
        if (got == 0) break;
    }
    std::fclose(f);
    if (n > max_icon_file_bytes) {
        log_error << "the icon file " << path << " is larger than " << max_icon_file_bytes << " bytes";
        return false;
    }
    // Passes n, the bytes really read, because the vector is usually longer than the file.
    if (!decode_icon(bytes.data(), n, size, width, height, argb)) {
        log_error << "the icon file " << path << " holds no icon picture that can be read";
        return false;
    }
    return true;
}

}  // namespace kesh::gl
