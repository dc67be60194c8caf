#pragma once

// Pictures: blocks of 8-bit pixels with their dimensions, loaded from and
// written to PNG files through libpng.
//
// Two layouts share one template: RGBA (4 bytes a pixel, red, green, blue,
// alpha) for loaded PNG files and textures, and RGB (3 bytes a pixel) for
// pixels read back from the framebuffer and for PNG output. Rows lie one
// after another with no gap. The row order is not stored: pictures loaded
// from PNG hold the top row first, pictures read back from GL hold the bottom
// row first (which is what save_png expects).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kesh {

template <int Depth>
class basic_picture {
    static_assert(Depth == 3 || Depth == 4, "pictures hold RGB or RGBA pixels");

public:
    static constexpr int bytes_per_pixel = Depth;

    basic_picture() = default;
    basic_picture(int width, int height) { resize(width, height); }

    // Deep copy: the new picture gets its own block with the same bytes.
    basic_picture(const basic_picture& other);
    basic_picture& operator=(const basic_picture& other);

    // Takes the other picture's block and dimensions; the other is left empty.
    basic_picture(basic_picture&& other) noexcept;
    basic_picture& operator=(basic_picture&& other) noexcept;

    ~basic_picture() = default;

    // Gives the picture width x height pixels. A negative size is reported
    // through the assertion handler and changes nothing; the current size
    // keeps the pixels; any other size gets a new block whose contents are
    // undefined until written. Returns false when the block could not be
    // allocated (the picture is then empty).
    bool resize(int width, int height);

    // Drops the block: width, height and sizes become 0.
    void clear() noexcept;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    int depth() const noexcept { return depth_; }
    int row_size() const noexcept { return row_size_; }
    int total_size() const noexcept { return total_size_; }
    bool empty() const noexcept { return pixels_ == nullptr; }

    std::uint8_t* data() noexcept { return pixels_.get(); }
    const std::uint8_t* data() const noexcept { return pixels_.get(); }

    // Pixel (x, y) counted in stored rows; no bounds check.
    std::uint8_t* pixel(int x, int y) noexcept {
        return pixels_.get() + static_cast<std::size_t>(y) * row_size_ + static_cast<std::size_t>(x) * depth_;
    }
    const std::uint8_t* pixel(int x, int y) const noexcept {
        return pixels_.get() + static_cast<std::size_t>(y) * row_size_ + static_cast<std::size_t>(x) * depth_;
    }

private:
    void recompute_sizes() noexcept;

    int width_ = 0;
    int height_ = 0;
    int depth_ = Depth;
    int row_size_ = 0;
    int total_size_ = 0;
    std::unique_ptr<std::uint8_t[]> pixels_;
};

using picture_rgba = basic_picture<4>;
using picture_rgb = basic_picture<3>;
// Skin pictures, logos and icons: the RGBA layout.
using picture = picture_rgba;

extern template class basic_picture<3>;
extern template class basic_picture<4>;

// Largest picture a PNG file may produce: dimensions and the RGBA block are
// checked against these before anything is allocated.
inline constexpr std::uint32_t png_max_dimension = 32768;
inline constexpr std::uint64_t png_max_bytes = std::uint64_t(1) << 30;  // 1 GiB

// Reads a PNG file into an RGBA picture, top row first (bottom row first with
// `flip`). Palette, grey and low bit depths are expanded, 16-bit samples
// stripped, transparency turned into alpha, and fully transparent pixels set
// to (0, 0, 0, 0). Returns false on any failure, after which the picture is
// empty; errors other than a missing file or a path shorter than 3
// characters are logged at ERROR.
bool load_png(const std::string& path, picture_rgba& pic, bool flip = false);

// Writes an RGB picture whose rows are stored bottom row first as an 8-bit
// RGB PNG file, top row first. Returns false on failure (a partly written
// file stays on disk).
bool save_png(const std::string& path, const picture_rgb& pic);

}  // namespace kesh
