/*
 * Turns a font key into a cached font: the request is normalised, looked up, and on a miss the
 * face file is found, rendered with FreeType in two passes and packed into a 16 by 16 grid of
 * cells. The atlas bytes wait in a font_atlas until a GL context is current, then are uploaded
 * once and freed. Distance-field fonts of one face share that font_atlas, so an upload through one
 * of them serves the others. Measuring needs only the glyph records, while drawing hands the font
 * and text to the gl text functions.
 */
#include "kesh/font/font_manager.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

#include "kesh/gl/gl_text.h"
#include "kesh/gl/texture.h"
#include "kesh/log.h"
#include "kesh/string_utils.h"

namespace kesh {

namespace {

constexpr std::uint64_t fnv_offset = 14695981039346656037ull;
constexpr std::uint64_t fnv_prime = 1099511628211ull;

// The xor comes before the multiply, which is what makes this FNV-1a and not FNV-1. An empty range
// returns the offset basis.
std::uint64_t fnv1a(const unsigned char* bytes, std::size_t count) {
    std::uint64_t hash = fnv_offset;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= fnv_prime;
    }
    return hash;
}

// find_or_load scales by 0.03125, which is 1/32, so the two numbers must change together.
constexpr int distance_field_size = 32;
// Larger sizes would ask for atlases of hundreds of megabytes; the toolkit's
// text is far smaller.
constexpr int max_font_size = 256;

// stat follows symbolic links, so a link to a font file counts, while a directory or an empty path
// does not.
bool file_exists(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool gl_context_current() { return glXGetCurrentContext() != nullptr; }

// Family that stands in for a Windows face name.
std::string family_for(const std::string& face) {
    const std::string lower = to_lower(face);
    if (lower == "default_font" || lower == "tahoma") return "DejaVu Sans";
    if (lower == "arial") return "Liberation Sans";
    return face;
}

// fontconfig answers with its nearest face even when the family is not installed, so a non-empty
// path does not prove that the requested family was found. An empty string means that
// initialisation, the pattern or the match failed.
std::string fontconfig_match(const std::string& family) {
    if (!FcInit()) return {};
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontMatch: they apply the configured aliases and
    // fill in the defaults that matching relies on.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    if (match != nullptr) {
        FcChar8* file = nullptr;
        // The file string belongs to the match pattern, so it is copied into path before the
        // pattern is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

bool is_white_space(int code) {
    return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == '\v' || code == '\f' ||
           code == 0xA0;
}

bool is_digit(int code) { return code >= '0' && code <= '9'; }

// Loads and renders one character with the load's flags; with the
// distance-field flag, renders it again as a signed distance field.
// Returns the load error and sets sdf_ok.
FT_Error render_character(FT_Face face, std::uint32_t code_point, bool distance_field, bool& sdf_ok) {
    // Stays true when the load itself fails, so a caller has to look at the returned error as well
    // as at this flag.
    sdf_ok = true;
    // FT_LOAD_NO_BITMAP ignores strikes embedded in the face, so the distance field comes from the
    // scaled outline.
    const FT_Int32 flags = distance_field ? (FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) : FT_LOAD_RENDER;
    const FT_Error err = FT_Load_Char(face, code_point, flags);
    if (err != 0) return err;
    if (distance_field) sdf_ok = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) == 0;
    return 0;
}

void upload_atlas(font& f) {
    font_atlas& a = *f.atlas;
    // Empty pending bytes mean that there is nothing left to upload. For a distance-field font
    // another size may have done it, so the shared name is copied here; it is 0 if no texture was
    // made.
    if (a.pending.empty()) {
        f.atlas_texture_name = a.name;
        return;
    }
    if (f.key.distance_field) {
        const unsigned larger = std::max(f.atlas_width, f.atlas_height);
        // Length of a full mipmap chain: a larger side of 500 gives 9 levels, 512 gives 10. Only
        // level 0 is filled, which is enough because the GL_LINEAR minifying filter reads no other
        // level.
        const int levels = static_cast<int>(std::bit_width(larger));
        GLuint name = 0;
        // Rows of four-byte pixels are multiples of four at any width, so this alignment adds no
        // padding to the tightly packed bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // GLEW leaves the pointers of functions the driver lacks null. Direct state access, where
        // present, fills the texture without touching the current binding.
        if (glCreateTextures != nullptr && glTextureStorage2D != nullptr) {
            glCreateTextures(GL_TEXTURE_2D, 1, &name);
            glTextureStorage2D(name, levels, GL_RGBA8, static_cast<GLsizei>(f.atlas_width),
                               static_cast<GLsizei>(f.atlas_height));
            glTextureSubImage2D(name, 0, 0, 0, static_cast<GLsizei>(f.atlas_width),
                                static_cast<GLsizei>(f.atlas_height), GL_RGBA, GL_UNSIGNED_BYTE, a.pending.data());
            glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        } else {
            // This path must bind the texture to fill it, so the caller's binding is saved here
            // and put back at the end.
            GLint previous = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            // With a single level specified, the maximum level must be 0 for the texture to count
            // as mipmap complete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(f.atlas_width),
                         static_cast<GLsizei>(f.atlas_height), 0, GL_RGBA, GL_UNSIGNED_BYTE, a.pending.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        }
        // Stored in the shared atlas as well, where the face's other sizes pick it up and where
        // the destructor finds it to delete.
        a.name = name;
        f.atlas_texture_name = name;
    } else {
        f.atlas_texture->upload(static_cast<int>(f.atlas_width), static_cast<int>(f.atlas_height), a.pending.data(),
                                GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, false);
        f.atlas_texture_name = 0;
    }
    // Emptying the vector also marks the upload as done; clear alone would keep the capacity, so
    // shrink_to_fit asks for the memory back.
    a.pending.clear();
    a.pending.shrink_to_fit();
}

}  // namespace

std::uint64_t font_key_hash_value(const font_key& key) {
    const std::uint64_t name_hash =
        fnv1a(reinterpret_cast<const unsigned char*>(key.name.data()), key.name.size());
    // The bytes are taken by shifts, not from memory, so the hash is the same on machines of
    // either byte order.
    const std::uint32_t size = static_cast<std::uint32_t>(key.size);
    const unsigned char size_bytes[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                         static_cast<unsigned char>(size >> 16),
                                         static_cast<unsigned char>(size >> 24)};
    // operator== treats the two zeros as equal, and equal keys must hash alike or the cache would
    // miss.
    const float scale = key.scale == 0.0f ? 0.0f : key.scale;  // -0 hashes as +0
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(scale);
    const unsigned char scale_bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                          static_cast<unsigned char>(bits >> 16),
                                          static_cast<unsigned char>(bits >> 24)};
    const unsigned char flag = key.distance_field ? 1 : 0;
    return name_hash + fnv1a(size_bytes, 4) + fnv1a(scale_bytes, 4) + fnv1a(&flag, 1);
}

// --- font ----------------------------------------------------------------------

font::font(font_key k)
    : key(std::move(k)),
      atlas_texture(std::make_unique<gl::texture_rectangle>()),
      atlas(std::make_shared<font_atlas>()) {}

// Runs when the last font sharing the atlas goes. Deleting a texture is a GL call and needs a
// current context; without one the name is left alone.
font_atlas::~font_atlas() {
    if (name != 0 && gl_context_current()) {
        GLuint n = name;
        glDeleteTextures(1, &n);
    }
}

// Defined here because the header only forward-declares texture_rectangle, and unique_ptr needs
// the complete type to delete it.
font::~font() = default;

// At 32 pixels with a line spacing of 38, a request for size 11 has scale 0.34375: 38 × 0.34375 =
// 13.06, which gives 13.
int font::line_height() const { return static_cast<int>(static_cast<float>(line_height_pixels) * key.scale); }

float font::char_width(unsigned char byte) const { return glyphs[byte].advance * key.scale; }

void font::make_whole_advances() {
    whole_advances_sum = true;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const float advance = glyphs[i].advance;
        // A negative advance truncates towards zero once the sum is below
        // it; one finer than 64ths may round in the sum.
        if (!(advance >= 0.0f) || advance >= 65536.0f || advance * 64.0f != std::floor(advance * 64.0f)) {
            whole_advances_sum = false;
            whole_advances[i] = 0;
            continue;
        }
        whole_advances[i] = static_cast<std::uint32_t>(advance);
    }
}

// The fraction is dropped after each byte, not once at the end: three advances of 7.5 run 7, 14,
// 21 and not 22. Both paths must give this result, because fitting_prefix measures in the same
// way.
int font::text_width(std::string_view text) const {
    if (text.empty()) return 0;
    if (whole_advances_sum) {
        // A sum and an advance of 64ths below 2^18 add exactly in a float,
        // and the whole part of their sum is the sum's and the advance's.
        std::uint64_t sum = 0;
        for (unsigned char byte : text) sum += whole_advances[byte];
        // A float holds 24 significant bits: 18 for whole pixels and 6 for the 64ths. From 2^18
        // on, the additions may round, so the slower loop below decides.
        if (sum < (1u << 18)) return static_cast<int>(static_cast<float>(sum) * key.scale);
    }
    int sum = 0;
    for (unsigned char byte : text) sum = static_cast<int>(static_cast<float>(sum) + glyphs[byte].advance);
    return static_cast<int>(static_cast<float>(sum) * key.scale);
}

std::size_t font::fitting_prefix(std::string_view text, int max_width) const {
    // The same sums as text_width, prefix after prefix; the widths need not
    // grow with the length, so every prefix is measured.
    std::size_t fitting = 0;
    int sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        sum = static_cast<int>(static_cast<float>(sum) + glyphs[static_cast<unsigned char>(text[i])].advance);
        // There is no break at the first prefix that is too wide. With advances 6, 6, -4, scale 1
        // and a limit of 10 the widths are 6, 12, 8, and the answer is 3.
        if (static_cast<int>(static_cast<float>(sum) * key.scale) <= max_width) fitting = i + 1;
    }
    return fitting;
}

// With bytes waiting and no current context nothing is uploaded and the result is normally false;
// a later call tries again. For a distance-field font the call also fetches a texture name that
// another size has created.
bool font::ensure_uploaded() {
    if (!has_atlas()) return false;
    // Nothing waiting: no GL call, so no need to ask for a current context
    // (every text prepared asks here).
    if (atlas->pending.empty() || gl_context_current()) upload_atlas(*this);
    return key.distance_field ? atlas_texture_name != 0 : (atlas_texture && atlas_texture->is_valid());
}

// --- manager -------------------------------------------------------------------

font_manager& font_manager::instance() {
    // The pointer is initialised once, even with several threads calling. The manager is not
    // deleted, so font pointers stay valid while other static objects are destroyed.
    static font_manager* const manager = new font_manager();  // lives until process exit
    return *manager;
}

font_manager::font_manager() {
    cache_.max_load_factor(1.0f);
    FT_Library library = nullptr;
    const bool started = FT_Init_FreeType(&library) == 0;
    // After a failed start the pointer stays null, and load_font then returns null for every key.
    if (assert_handler(started, "FT_Init_FreeType( &font_library_ ) == 0", __FILE__, __LINE__)) font_library_ = library;
}

font_manager::~font_manager() {
    cache_.clear();
    if (font_library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(font_library_));
}

font_key font_manager::get_default_font() const { return font_key{default_font_name_, default_size_, 1.0f, false}; }

// The shortcut compares the key as the caller passed it, before normalisation. The switch is
// remembered beside it because the same request leads to a different font once the switch changes.
// A null result is not remembered, so a failed face is tried again at the next request.
font* font_manager::get_font(const font_key& requested) {
    if (last_font_ != nullptr && last_switch_ == distance_field_switch_ && requested == last_requested_)
        return last_font_;
    font* found = find_or_load(requested);
    if (found != nullptr) {
        last_requested_ = requested;
        last_font_ = found;
        last_switch_ = distance_field_switch_;
    }
    return found;
}

font* font_manager::find_or_load(const font_key& requested) {
    font_key key = requested;
    // The switch decides, whatever flag the request carries.
    key.distance_field = distance_field_switch_;
    if (distance_field_switch_) {
        // The scale must be taken before the size is overwritten. Size 11 becomes size 32 with
        // scale 0.34375; a scale given in the request is replaced.
        key.scale = static_cast<float>(key.size) * 0.03125f;
        key.size = distance_field_size;
    }
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second.get();
    return load_font(key);
}

int font_manager::line_height(const font_key& key) {
    font* f = get_font(key);
    return f == nullptr ? 0 : f->line_height();
}

int font_manager::text_width(std::string_view text, const font_key& key) {
    font* f = get_font(key);
    return f == nullptr ? 0 : f->text_width(text);
}

std::size_t font_manager::fitting_prefix(std::string_view text, int max_width, const font_key& key) {
    font* f = get_font(key);
    // Without a font text_width is 0, so the whole text counts as fitting.
    return f == nullptr ? text.size() : f->fitting_prefix(text, max_width);
}

// The font folder comes first, then fontconfig. For "arial" it tries arial.ttf in the folder, then
// the match for Liberation Sans, and last the match for DejaVu Sans.
std::string font_manager::find_font_file(const std::string& name) const {
    std::string file = name;
    const bool has_extension = file.find(".otf") != std::string::npos || file.find(".otc") != std::string::npos ||
                               file.find(".ttf") != std::string::npos || file.find(".ttc") != std::string::npos;
    if (!has_extension) file += ".ttf";
    const std::string local = join_path(font_folder_, file);
    if (file_exists(local)) return local;
    // The system's fonts: the face named by the file name without its
    // extension, through fontconfig; the default face when nothing closer is
    // known.
    const std::string face = file_name_of_path(file, false);
    std::string path = fontconfig_match(family_for(face));
    if (file_exists(path)) return path;
    path = fontconfig_match(family_for("tahoma"));
    return file_exists(path) ? path : std::string();
}

// Called on a cache miss with a normalised key. A null return leaves the cache unchanged; once the
// font has been entered, the function returns it even if no glyph has a bitmap.
font* font_manager::load_font(const font_key& key) {
    if (font_library_ == nullptr) return nullptr;
    if (key.distance_field) {
        // Every size of a face renders the same 32-pixel atlas: share it.
        for (const auto& [other_key, other] : cache_) {
            // With name, size and flag equal, only the scale differs, and the scale does not
            // affect what is rendered.
            if (other_key.name != key.name || other_key.size != key.size || !other_key.distance_field) continue;
            auto shared = std::make_unique<font>(key);
            shared->line_height_pixels = other->line_height_pixels;
            shared->atlas_width = other->atlas_width;
            shared->atlas_height = other->atlas_height;
            shared->glyphs = other->glyphs;
            shared->make_whole_advances();
            // The pending bytes are shared along with the name, so whichever size is drawn first
            // uploads for all of them.
            shared->atlas = other->atlas;
            // Still 0 if the atlas has not been uploaded; ensure_uploaded fills it in later.
            shared->atlas_texture_name = other->atlas->name;
            font* f = shared.get();
            // The map owns the font through a unique_ptr, so a rehash moves only the pointer and f
            // stays valid.
            cache_[key] = std::move(shared);
            return f;
        }
    }
    const std::string path = find_font_file(key.name);
    if (path.empty()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(static_cast<FT_Library>(font_library_), path.c_str(), 0, &face) != 0) return nullptr;
    // The size is given in 64ths of a point, and a resolution of 0 means 72 dpi, where a point is
    // a pixel: 11 becomes 704. The range test runs first, so the multiplication cannot overflow.
    if (key.size <= 0 || key.size > max_font_size || FT_Set_Char_Size(face, 0, key.size * 64, 0, 0) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }

    auto owned = std::make_unique<font>(key);
    font* f = owned.get();
    cache_[key] = std::move(owned);

    // First pass: the cell that holds every glyph, and the widest digit.
    unsigned cell_width = 0;
    unsigned cell_height = 0;
    float digit_advance = 0.0f;
    for (int code = 0; code < 256; ++code) {
        bool sdf_ok = true;
        const FT_Error err = render_character(face, cp1252_to_unicode(static_cast<std::uint32_t>(code)),
                                              key.distance_field, sdf_ok);
        KESH_ASSERT(err == 0);
        // A glyph whose distance field failed has no field bitmap to make room for, so it does not
        // widen the cell.
        if (err != 0 || !sdf_ok) continue;
        const FT_GlyphSlot slot = face->glyph;
        cell_width = std::max(cell_width, static_cast<unsigned>(slot->bitmap.width));
        cell_height = std::max(cell_height, static_cast<unsigned>(slot->bitmap.rows));
        // Digits later all receive this advance, which keeps columns of numbers aligned and stops
        // a changing number from shifting the text after it.
        if (is_digit(code)) digit_advance = std::max(digit_advance, static_cast<float>(slot->advance.x) / 64.0f);
    }
    // No glyph produced a bitmap. The font stays cached with zero atlas dimensions, so has_atlas
    // answers false and the next request does not load the face again.
    if (cell_width == 0 || cell_height == 0) {
        FT_Done_Face(face);
        return f;
    }

    f->atlas_width = 16 * cell_width;
    f->atlas_height = 16 * cell_height;
    // Filled with zeros, so the parts of a cell that its bitmap does not cover stay transparent.
    // Cells of 20 by 24 pixels make an atlas of 320 by 384, or 491,520 bytes.
    std::vector<std::uint8_t> atlas(static_cast<std::size_t>(f->atlas_width) * f->atlas_height * 4, 0);

    // Second pass: the records and the bitmaps, each clipped to its cell.
    for (int code = 0; code < 256; ++code) {
        bool sdf_ok = true;
        const std::uint32_t code_point = cp1252_to_unicode(static_cast<std::uint32_t>(code));
        if (render_character(face, code_point, key.distance_field, sdf_ok) != 0) continue;
        // White space is let through without a distance field because its record must still supply
        // the advance. Other characters that failed keep an all-zero record and take up no width.
        if (!sdf_ok && !is_white_space(code)) continue;
        const FT_GlyphSlot slot = face->glyph;
        glyph_info& g = f->glyphs[static_cast<std::size_t>(code)];
        // The low four bits of the code pick the column and the high four the row: code 65 goes to
        // column 1, row 4.
        const unsigned cell_x = static_cast<unsigned>(code % 16) * cell_width;
        const unsigned cell_y = static_cast<unsigned>(code / 16) * cell_height;
        g.code = code;
        g.code_point = static_cast<int>(code_point);
        g.atlas_x = static_cast<float>(cell_x);
        g.atlas_y = static_cast<float>(cell_y);
        // FreeType gives these metrics in 64ths of a pixel, hence the division here and below.
        g.width = static_cast<float>(slot->metrics.width) / 64.0f;
        g.height = static_cast<float>(slot->metrics.height) / 64.0f;
        g.bearing_x = static_cast<float>(slot->metrics.horiBearingX) / 64.0f;
        g.bearing_y = static_cast<float>(slot->metrics.horiBearingY) / 64.0f;
        g.advance = is_digit(code) ? digit_advance : static_cast<float>(slot->metrics.horiAdvance) / 64.0f;
        g.bitmap_width = static_cast<int>(slot->bitmap.width);
        g.bitmap_rows = static_cast<int>(slot->bitmap.rows);
        if (slot->bitmap.buffer != nullptr && slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
            font_detail::copy_bitmap_to_cell(atlas, f->atlas_width, f->atlas_height, cell_x, cell_y, cell_width,
                                             cell_height, slot->bitmap.buffer, g.bitmap_width, g.bitmap_rows,
                                             slot->bitmap.pitch, slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO);
        }
    }

    f->make_whole_advances();
    // The face's line height is in 64ths too; the shift drops the fraction.
    f->line_height_pixels = static_cast<int>(face->size->metrics.height >> 6);
    // Must precede the upload, which takes empty pending bytes to mean that nothing is left to do.
    // Without a current context they wait here for ensure_uploaded.
    f->atlas->pending = std::move(atlas);
    if (gl_context_current()) upload_atlas(*f);
    // Everything needed has been copied out of the glyph slot by now, so the font does not depend
    // on the face staying open.
    FT_Done_Face(face);
    return f;
}

bool font_manager::fit_text(const std::string& text, int max_width, const font_key& key, std::string& out_text,
                            int& out_width, const std::string& suffix) {
    font* f = get_font(key);
    out_width = f == nullptr ? 0 : f->text_width(text);
    if (out_width <= max_width) {
        out_text = text;
        return false;
    }
    const float suffix_width = f == nullptr ? 0.0f : static_cast<float>(f->text_width(suffix));
    // A suffix that fills the limit by itself leaves no room for text, so the result is empty and
    // reported as cut.
    if (f == nullptr || suffix_width >= static_cast<float>(max_width)) {
        out_text.clear();
        out_width = 0;
        return true;
    }
    out_text.clear();
    // Starting at the suffix width reserves its room in advance. With a suffix of 9, a limit of 30
    // and advances of 7 the pen runs 16, 23, 30 and would reach 37, so three bytes are kept and
    // out_width is 30.
    float pen = suffix_width;
    for (unsigned char byte : text) {
        // The pen keeps fractions from byte to byte; they are dropped only for the comparison and
        // for out_width.
        const float next = pen + f->glyphs[byte].advance * f->key.scale;
        if (static_cast<int>(next) > max_width) break;
        out_text.push_back(static_cast<char>(byte));
        pen = next;
    }
    out_text += suffix;
    out_width = static_cast<int>(pen);
    return true;
}

void font_manager::draw_text(cached_text& out, const std::string& text, int x, int y, const font_key& key,
                             int alignment) {
    font* f = get_font(key);
    if (f == nullptr) {
        // Resetting the result keeps the caller from drawing the previous text again.
        out = cached_text{};
        return;
    }
    // Alignment 6 is left and bottom, which shifts neither coordinate, so the measuring can be
    // skipped.
    if (alignment != 6) {
        const int w = f->text_width(text);
        const int h = f->line_height();
        // The shifts for alignment 4, centre and middle, with a text 41 wide and 13 high: x moves
        // by -20 and y by +6. Top moves y down a whole line, bottom leaves it.
        switch (alignment % 3) {
            case 1: x += -(w / 2); break;
            case 2: x -= w; break;
            default: break;
        }
        switch (alignment / 3) {
            case 0: y += h; break;
            case 1: y += h / 2; break;
            default: break;
        }
    }
    out = gl::prepare_text_geometry(*f, text);
    gl::draw_text_geometry(out, static_cast<float>(x), static_cast<float>(y));
}

namespace font_detail {

void copy_bitmap_to_cell(std::vector<std::uint8_t>& atlas, unsigned atlas_width, unsigned atlas_height,
                         unsigned cell_x, unsigned cell_y, unsigned cell_width, unsigned cell_height,
                         const std::uint8_t* bitmap, int width, int rows, int pitch, bool mono) {
    if (bitmap == nullptr || width <= 0 || rows <= 0) return;
    // Must come before the subtractions below, which are unsigned and would wrap to huge values
    // for a cell outside the atlas.
    if (cell_x >= atlas_width || cell_y >= atlas_height) return;
    const unsigned columns = std::min({static_cast<unsigned>(width), cell_width, atlas_width - cell_x});
    const unsigned lines = std::min({static_cast<unsigned>(rows), cell_height, atlas_height - cell_y});
    // Requires four bytes for every atlas pixel; with this and the clipping, no write lands past
    // the end of the vector.
    if (atlas.size() < static_cast<std::size_t>(atlas_width) * atlas_height * 4) return;
    // Kept signed so that a negative pitch steps backwards. With pitch -4 and 3 rows the top row
    // starts at byte 8, the next at 4 and the last at 0.
    const std::ptrdiff_t stride = pitch;
    // A negative pitch means the rows run upwards from the buffer's end.
    const std::uint8_t* first_row = pitch >= 0 ? bitmap : bitmap - stride * (rows - 1);
    for (unsigned row = 0; row < lines; ++row) {
        const std::uint8_t* source = first_row + stride * static_cast<std::ptrdiff_t>(row);
        // Row and column are counted in pixels, and the factor 4 turns the sum into bytes. The
        // size_t cast keeps the product from overflowing 32 bits.
        std::uint8_t* target = atlas.data() + ((static_cast<std::size_t>(cell_y) + row) * atlas_width + cell_x) * 4;
        for (unsigned column = 0; column < columns; ++column) {
            // Mono bitmaps pack eight pixels to a byte with the leftmost in the highest bit:
            // column 10 is bit 5 of byte 1. A set bit becomes 255, to match the range of grey
            // bitmaps.
            const std::uint8_t grey =
                mono ? ((source[column / 8] >> (7 - column % 8)) & 1 ? 255 : 0) : source[column];
            target[column * 4 + 0] = grey;
            target[column * 4 + 1] = grey;
            target[column * 4 + 2] = grey;
            target[column * 4 + 3] = grey;
        }
    }
}

}  // namespace font_detail

}  // namespace kesh
