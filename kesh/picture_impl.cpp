#include "kesh/picture.h"

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "kesh/log.h"

namespace kesh {

// ---------------------------------------------------------------------------
// basic_picture

template <int Depth>
basic_picture<Depth>::basic_picture(const basic_picture& other)
    : width_(other.width_), height_(other.height_), depth_(Depth) {
    recompute_sizes();
    if (total_size_ > 0 && other.pixels_) {
        pixels_.reset(new std::uint8_t[static_cast<std::size_t>(total_size_)]);
        std::memcpy(pixels_.get(), other.pixels_.get(), static_cast<std::size_t>(total_size_));
    } else {
        width_ = height_ = 0;
        recompute_sizes();
    }
}

template <int Depth>
basic_picture<Depth>& basic_picture<Depth>::operator=(const basic_picture& other) {
    if (this != &other) {
        basic_picture copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <int Depth>
basic_picture<Depth>::basic_picture(basic_picture&& other) noexcept
    : width_(other.width_), height_(other.height_), depth_(Depth), pixels_(std::move(other.pixels_)) {
    recompute_sizes();
    other.clear();
}

template <int Depth>
basic_picture<Depth>& basic_picture<Depth>::operator=(basic_picture&& other) noexcept {
    if (this != &other) {
        pixels_ = std::move(other.pixels_);
        width_ = other.width_;
        height_ = other.height_;
        recompute_sizes();
        other.clear();
    }
    return *this;
}

template <int Depth>
void basic_picture<Depth>::recompute_sizes() noexcept {
    row_size_ = width_ * depth_;
    total_size_ = width_ * height_ * depth_;
}

template <int Depth>
void basic_picture<Depth>::clear() noexcept {
    pixels_.reset();
    width_ = 0;
    height_ = 0;
    recompute_sizes();
}

template <int Depth>
bool basic_picture<Depth>::resize(int width, int height) {
    if (!KESH_ASSERT(width >= 0 && height >= 0)) return false;
    if (width == width_ && height == height_ && (pixels_ || total_size_ <= 0)) return true;

    // The sizes are ints: refuse what would not fit rather than wrap.
    const long long bytes = static_cast<long long>(width) * height * Depth;
    if (!KESH_ASSERT_MSG(bytes <= INT_MAX, "picture::resize : picture too large")) return false;

    std::unique_ptr<std::uint8_t[]> block;
    if (bytes > 0) {
        block.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
        if (!block) {
            clear();
            return false;
        }
    }
    pixels_ = std::move(block);
    width_ = width;
    height_ = height;
    recompute_sizes();
    return true;
}

template class basic_picture<3>;
template class basic_picture<4>;

// ---------------------------------------------------------------------------
// PNG input and output
//
// libpng reports errors by longjmp back to the point set with setjmp. The
// functions that set that point hold only plain data (no object with a
// destructor may be skipped by the jump); everything owning lives in the
// callers, outside the jump region.

namespace {

constexpr const char* png_library_version = "1.6.6";

struct file_closer {
    void operator()(std::FILE* f) const noexcept {
        if (f) std::fclose(f);
    }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// State shared between the reading stages; plain data only.
struct png_read_state {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int color_type = 0;
    png_size_t row_bytes = 0;
    int channels = 0;
};

// Header and transformations. Returns false when libpng raised an error.
bool png_read_header(png_read_state* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;

    png_init_io(s->png, s->file);
    png_set_sig_bytes(s->png, 8);
    png_read_info(s->png, s->info);

    png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bit_depth, &s->color_type, nullptr, nullptr,
                 nullptr);

    if (s->bit_depth == 16) png_set_strip_16(s->png);
    if (s->color_type == PNG_COLOR_TYPE_PALETTE) png_set_expand(s->png);
    if (s->bit_depth < 8) png_set_expand(s->png);
    if (png_get_valid(s->png, s->info, PNG_INFO_tRNS)) png_set_expand(s->png);
    if (s->color_type == PNG_COLOR_TYPE_GRAY || s->color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(s->png);
    double file_gamma = 0.0;
    if (png_get_gAMA(s->png, s->info, &file_gamma)) png_set_gamma(s->png, 2.2, file_gamma);
    // Interlaced images are read whole by png_read_image; it needs the passes set up.
    png_set_interlace_handling(s->png);

    png_read_update_info(s->png, s->info);
    png_get_IHDR(s->png, s->info, &s->width, &s->height, &s->bit_depth, &s->color_type, nullptr, nullptr,
                 nullptr);
    s->row_bytes = png_get_rowbytes(s->png, s->info);
    s->channels = png_get_channels(s->png, s->info);
    return true;
}

// The image data into the given row table. Returns false when libpng raised an error.
bool png_read_rows(png_read_state* s, png_bytepp rows) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_image(s->png, rows);
    png_read_end(s->png, nullptr);
    return true;
}

struct png_write_state {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    const std::uint8_t* pixels = nullptr;
    std::size_t row_bytes = 0;
    std::uint8_t* row_buffer = nullptr;
};

bool png_write_all(png_write_state* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_init_io(s->png, s->file);
    png_set_IHDR(s->png, s->info, s->width, s->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s->png, s->info);
    // Stored rows are bottom first: the PNG's first row is the last stored row.
    for (png_uint_32 r = s->height; r-- > 0;) {
        std::memcpy(s->row_buffer, s->pixels + static_cast<std::size_t>(r) * s->row_bytes, s->row_bytes);
        png_write_row(s->png, s->row_buffer);
    }
    png_write_end(s->png, s->info);
    return true;
}

}  // namespace

bool load_png(const std::string& path, picture_rgba& pic, bool flip) {
    // Whatever happens, the caller's picture ends up either loaded or empty;
    // its block is reused when the size matches.
    picture_rgba out(std::move(pic));

    if (path.size() < 3) return false;

    file_ptr file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;

    png_byte signature[8] = {};
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        log_error << "PNG error: \nnot a valid PNG file : " << path;
        return false;
    }

    png_read_state s;
    s.file = file.get();
    s.png = png_create_read_struct(png_library_version, nullptr, nullptr, nullptr);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        png_destroy_read_struct(&s.png, nullptr, nullptr);
        return false;
    }
    struct png_read_guard {
        png_read_state* s;
        ~png_read_guard() { png_destroy_read_struct(&s->png, &s->info, nullptr); }
    } guard{&s};

    if (!png_read_header(&s)) {
        log_error << "PNG CRC error in file : " << path;
        return false;
    }

    // Check the size in 64 bits and against the cap before allocating anything.
    const std::uint64_t bytes = std::uint64_t(s.width) * s.height * 4u;
    const bool channels_ok = s.channels == 3 || s.channels == 4;
    const bool fits = s.width > 0 && s.height > 0 && s.width <= png_max_dimension &&
                      s.height <= png_max_dimension && bytes <= png_max_bytes;
    if (!fits) {
        log_error << "PNG ERROR - " << path << " - not enough memory to allocate : " << (bytes / 1048576u)
                  << "MB";
        return false;
    }
    if (!channels_ok || s.row_bytes > std::size_t(s.width) * 4u) {
        // Cannot happen with the transformations above; never write past the block.
        log_error << "PNG CRC error in file : " << path;
        return false;
    }

    const int width = static_cast<int>(s.width);
    const int height = static_cast<int>(s.height);
    if (out.width() != width || out.height() != height || out.empty()) {
        bool ok = false;
        try {
            ok = out.resize(width, height);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (!ok || out.empty()) {
            out.clear();
            log_error << "PNG ERROR - " << path << " - not enough memory to allocate : " << (bytes / 1048576u)
                      << "MB";
            return false;
        }
    }

    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int i = 0; i < height; ++i) {
        const std::size_t pos = flip ? static_cast<std::size_t>(height - 1 - i) : static_cast<std::size_t>(i);
        rows[static_cast<std::size_t>(i)] = out.data() + pos * s.row_bytes;
    }
    if (!png_read_rows(&s, rows.data())) {
        log_error << "PNG CRC error in file : " << path;
        return false;
    }

    const std::size_t count = std::size_t(width) * std::size_t(height);
    std::uint8_t* px = out.data();
    if (s.channels == 3) {
        // Rows lie packed at 3 bytes a pixel at the front of the block: widen
        // in place from the back so no source byte is overwritten before it is read.
        for (std::size_t i = count; i-- > 0;) {
            const std::uint8_t r = px[i * 3], g = px[i * 3 + 1], b = px[i * 3 + 2];
            px[i * 4] = r;
            px[i * 4 + 1] = g;
            px[i * 4 + 2] = b;
            px[i * 4 + 3] = 255;
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            if (px[i * 4 + 3] == 0) px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = 0;
        }
    }

    pic = std::move(out);
    return true;
}

bool save_png(const std::string& path, const picture_rgb& pic) {
    file_ptr file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;

    png_write_state s;
    s.file = file.get();
    s.png = png_create_write_struct(png_library_version, nullptr, nullptr, nullptr);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        png_destroy_write_struct(&s.png, nullptr);
        return false;
    }
    struct png_write_guard {
        png_write_state* s;
        ~png_write_guard() { png_destroy_write_struct(&s->png, &s->info); }
    } guard{&s};

    if (pic.width() <= 0 || pic.height() <= 0 || pic.empty()) return false;
    // Every row copied must lie inside the block.
    const int width_ = pic.width(), height_ = pic.height(), depth_ = pic.depth();
    const int pos = height_ * pic.row_size() - 1;  // sizes fit an int: resize checked them
    if (!KESH_ASSERT(pos >= 0 && pos < width_ * height_ * depth_)) return false;

    std::vector<std::uint8_t> row_buffer(static_cast<std::size_t>(pic.row_size()));
    s.width = static_cast<png_uint_32>(pic.width());
    s.height = static_cast<png_uint_32>(pic.height());
    s.pixels = pic.data();
    s.row_bytes = static_cast<std::size_t>(pic.row_size());
    s.row_buffer = row_buffer.data();
    return png_write_all(&s);
}

}  // namespace kesh
