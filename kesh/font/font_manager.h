#pragma once
// Fonts: a FreeType face rendered once into an RGBA atlas of the 256
// Windows-1252 character codes (16 cells to a row), with each glyph's metrics.
//
// By default every glyph is rendered at 32 pixels as a signed distance field
// and scaled to the requested size when drawn, so every size of one face
// shares one atlas. Face names are looked up with fontconfig ("arial" finds a
// face with Arial's metrics; "default_font" and "tahoma" find the default
// sans face). Fonts are cached for the life of the process.
//
// Loading and drawing happen on the UI thread. A font loaded while no GL
// context is current keeps its atlas bytes and uploads them when it is first
// drawn; measuring text needs no GL at all.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kesh/gl/gl_vertex.h"

namespace kesh {

namespace gl {
class texture;
class texture_rectangle;
}  // namespace gl

struct font_key {
    std::string name = "default_font";
    int size = 11;
    float scale = 1.0f;
    bool distance_field = false;

    // Every field equal; the cheap ones first, the name without a library
    // call when it is short (a label asks for its font at each new text).
    bool operator==(const font_key& other) const {
        return size == other.size && scale == other.scale && distance_field == other.distance_field &&
               same_name(other.name);
    }

private:
    bool same_name(const std::string& other) const {
        const std::size_t n = name.size();
        if (n != other.size()) return false;
        const char* a = name.data();
        const char* b = other.data();
        if (n >= 8 && n <= 16) {
            // The first and the last eight bytes (overlapping below 16).
            std::uint64_t a0, a1, b0, b1;
            std::memcpy(&a0, a, 8);
            std::memcpy(&b0, b, 8);
            std::memcpy(&a1, a + n - 8, 8);
            std::memcpy(&b1, b + n - 8, 8);
            return a0 == b0 && a1 == b1;
        }
        return std::memcmp(a, b, n) == 0;
    }
};

// Sum of four FNV-1a hashes: name bytes, the size's 4 bytes (little-endian),
// the scale's IEEE bits (-0 as +0) and the flag byte.
std::uint64_t font_key_hash_value(const font_key& key);

struct font_key_hash {
    std::size_t operator()(const font_key& key) const { return static_cast<std::size_t>(font_key_hash_value(key)); }
};

// One character's record: 11 four-byte values.
struct glyph_info {
    int code = 0;
    int code_point = 0;
    float atlas_x = 0.0f;  // left edge of the glyph's cell, pixels
    float atlas_y = 0.0f;  // top edge of the cell
    float width = 0.0f;
    float height = 0.0f;
    float bearing_x = 0.0f;
    float bearing_y = 0.0f;
    float advance = 0.0f;  // digits all carry the widest digit advance
    int bitmap_width = 0;
    int bitmap_rows = 0;
};
static_assert(sizeof(glyph_info) == 44);

// What a glyph's quad takes from its record, worked out once per font (see
// gl::build_text_geometry): the left edge and the width are added to the pen
// (unscaled), the rest is final.
struct glyph_quad {
    float bearing_x = 0.0f;
    float width = 0.0f;
    float top = 0.0f, bottom = 0.0f;
    float s0 = 0.0f, t0 = 0.0f, s1 = 0.0f, t1 = 0.0f;
    float advance = 0.0f;
};

// Atlas pixels waiting for upload and the GL_TEXTURE_2D name of a
// distance-field atlas; shared by the fonts of one face at every size.
struct font_atlas {
    ~font_atlas();
    std::vector<std::uint8_t> pending;  // RGBA bytes not yet uploaded
    unsigned name = 0;
};

class font {
public:
    explicit font(font_key key);
    ~font();
    font(const font&) = delete;
    font& operator=(const font&) = delete;

    // Line height × scale, truncated.
    int line_height() const;
    // Advance of the byte's glyph × scale.
    float char_width(unsigned char byte) const;
    // Sum of the advances (truncated as it grows) × scale, truncated.
    int text_width(std::string_view text) const;
    // Length of the longest start of the text whose text_width is at most
    // max_width (0 when not even one byte fits), measured in one pass.
    std::size_t fitting_prefix(std::string_view text, int max_width) const;

    // Uploads atlas bytes kept from a load without a current GL context.
    // True when the atlas is on the GPU.
    bool ensure_uploaded();
    // Whether the font has an atlas at all (a face without glyph bitmaps has none).
    bool has_atlas() const { return atlas_width > 0 && atlas_height > 0; }

    font_key key;
    int line_height_pixels = 0;                     // face line spacing at the loaded size
    std::unique_ptr<gl::texture_rectangle> atlas_texture;  // atlas without the distance-field flag
    unsigned atlas_texture_name = 0;               // GL_TEXTURE_2D atlas with the flag
    unsigned atlas_width = 0;
    unsigned atlas_height = 0;
    std::array<glyph_info, 256> glyphs{};
    // Each glyph's advance in whole pixels (its 64ths with the fraction
    // dropped), made when the records are: text_width's running sum,
    // truncated as it grows, is the sum of these while it stays exact in a
    // float (below 2^18 pixels) and no advance is negative
    // (whole_advances_sum).
    std::array<std::uint32_t, 256> whole_advances{};
    bool whole_advances_sum = false;
    // Makes whole_advances and whole_advances_sum from the glyphs' records.
    void make_whole_advances();
    // The glyphs' quads, made from the records when a text is first built.
    std::array<glyph_quad, 256> quads{};
    bool quads_ready = false;
    std::shared_ptr<font_atlas> atlas;             // pixels before upload; the 2D name
};

// A prepared text that can be drawn again without rebuilding its quads
// (four vertices a byte: see gl::build_text_geometry).
struct cached_text {
    std::string text;
    gl::texture* atlas_texture = nullptr;  // not owned
    std::shared_ptr<gl::gl_vertex_array<gl::vertex_t2f_v2f>> vertices;
    float scale = 1.0f;
    bool distance_field = false;
    unsigned atlas_texture_name = 0;
    // The smallest rectangle around every vertex (before the draw offset).
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

class font_manager {
public:
    static font_manager& instance();

    font_manager();
    ~font_manager();
    font_manager(const font_manager&) = delete;
    font_manager& operator=(const font_manager&) = delete;

    font_key get_default_font() const;

    // The font for the key (loaded on first request), or null. With the
    // distance-field switch on, the key's size becomes 32 and its scale
    // size / 32, so every size of a face shares one atlas.
    font* get_font(const font_key& key);

    int line_height(const font_key& key);
    int text_width(std::string_view text, const font_key& key);
    // font::fitting_prefix with the key's font; the whole text without one.
    std::size_t fitting_prefix(std::string_view text, int max_width, const font_key& key);

    // Cuts the text to max_width, ending the cut text with the suffix. Returns
    // whether it was cut; out_width is the width of out_text.
    bool fit_text(const std::string& text, int max_width, const font_key& key, std::string& out_text,
                  int& out_width, const std::string& suffix);

    // Builds the text's quads, draws them at (x, y) with the current colour and
    // program, and hands them back for drawing again. Alignment 0–8: mod 3 is
    // left/centre/right, div 3 is top/middle/bottom.
    void draw_text(cached_text& out, const std::string& text, int x, int y, const font_key& key, int alignment);

    // Path of the font file for a name ("arial", "default_font", "x.otf"),
    // empty when none can be found.
    std::string find_font_file(const std::string& name) const;

    bool distance_field_switch() const { return distance_field_switch_; }
    void set_distance_field_switch(bool on) { distance_field_switch_ = on; }
    const std::string& font_folder() const { return font_folder_; }
    void set_font_folder(const std::string& folder) { font_folder_ = folder; }
    std::size_t cached_font_count() const { return cache_.size(); }

private:
    font* find_or_load(const font_key& requested);
    font* load_font(const font_key& key);

    std::string default_font_name_ = "default_font";
    int default_size_ = 11;
    void* font_library_ = nullptr;  // FT_Library
    std::unordered_map<font_key, std::unique_ptr<font>, font_key_hash> cache_;
    // The last key asked for and its font (fonts stay where they are until
    // the manager goes): a label drawing asks for the same key again and
    // again.
    font_key last_requested_;
    font* last_font_ = nullptr;
    bool last_switch_ = false;
    std::string font_folder_;
    bool distance_field_switch_ = true;
};

namespace font_detail {
// Copies a greyscale bitmap into its atlas cell (grey into R, G, B and A),
// clipped to the cell and to the atlas. rows/width/pitch as FreeType gives them.
void copy_bitmap_to_cell(std::vector<std::uint8_t>& atlas, unsigned atlas_width, unsigned atlas_height,
                         unsigned cell_x, unsigned cell_y, unsigned cell_width, unsigned cell_height,
                         const std::uint8_t* bitmap, int width, int rows, int pitch, bool mono);
}  // namespace font_detail

}  // namespace kesh
