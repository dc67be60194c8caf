/*
 * Turns a text into textured quads once and draws them at any position later. The first build for
 * a font works out each glyph's quad apart from the pen; write_glyph_quads then lays those quads
 * along a line and takes the rectangle around them. The prepare functions upload the font's atlas
 * before building, since the build copies the atlas handles into the record. Drawing moves a copy
 * of the quads, binds the atlas and, for distance-field text, runs the installed program hooks
 * around the draw.
 */
#include "kesh/gl/gl_text.h"

#include <GL/glew.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "kesh/config_singleton.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"

namespace kesh::gl {

namespace {

constexpr float distance_field_inset = 7.0f;  // texels between the quad and the cell edge

std::mutex& hooks_mutex() {
    static std::mutex m;
    return m;
}

text_program_hooks& hooks() {
    static text_program_hooks h;
    return h;
}

}  // namespace

void set_text_program_hooks(text_program_hooks h) {
    std::lock_guard lock(hooks_mutex());
    hooks() = std::move(h);
}

void clear_text_program_hooks(const void* owner) {
    std::lock_guard lock(hooks_mutex());
    if (owner == nullptr || hooks().owner == owner) hooks() = text_program_hooks{};
}

cached_text build_text_geometry(font& f, std::string_view text) {
    cached_text result;
    build_text_geometry(f, text, result);
    return result;
}

namespace {

// A glyph's quad as far as it does not depend on the pen.
void make_glyph_quads(font& f) {
    const bool distance_field = f.key.distance_field;
    const float scale = f.key.scale;
    const float atlas_width = f.atlas_width > 0 ? static_cast<float>(f.atlas_width) : 1.0f;
    const float atlas_height = f.atlas_height > 0 ? static_cast<float>(f.atlas_height) : 1.0f;
    for (std::size_t i = 0; i < f.glyphs.size(); ++i) {
        const glyph_info& g = f.glyphs[i];
        glyph_quad& q = f.quads[i];
        float top = static_cast<float>(f.key.size) - g.bearing_y - static_cast<float>(f.line_height_pixels);
        float bottom = top + g.height;
        float s0 = g.atlas_x;
        float t0 = g.atlas_y;
        float s1 = g.atlas_x + static_cast<float>(g.bitmap_width);
        float t1 = g.atlas_y + static_cast<float>(g.bitmap_rows);
        // Distance-field quads get coordinates as fractions of the atlas, the others stay in
        // texels. A cell at atlas_x 64 that is 30 wide in an atlas 512 wide gives s0 = 71 / 512
        // and s1 = 87 / 512 after the inset.
        if (distance_field) {
            top = (top - 1.0f) * scale;
            bottom = (bottom + 1.0f) * scale;
            s0 = (s0 + distance_field_inset) / atlas_width;
            t0 = (t0 + distance_field_inset) / atlas_height;
            s1 = (s1 - distance_field_inset) / atlas_width;
            t1 = (t1 - distance_field_inset) / atlas_height;
        }
        // bearing_x, width and advance stay unscaled, because the pen is added to them before the
        // scale is applied.
        q = glyph_quad{g.bearing_x, g.width, top, bottom, s0, t0, s1, t1, g.advance};
    }
    // Once this is set, later builds take the quads as they are, so a change to the glyphs, the
    // key or the atlas size needs the flag cleared.
    f.quads_ready = true;
}

// Writes the text's quads (four corners a glyph: top left, bottom left, top
// right, bottom right) and the rectangle around them.
template <bool distance_field>
void write_glyph_quads(const font& f, std::string_view text, vertex_t2f_v2f* v, cached_text& result) {
    const float scale = f.key.scale;
    float pen = 0.0f;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    bool first = true;
    // Read as unsigned, bytes from 128 up index the quads at 128 to 255 instead of below zero.
    for (const unsigned char byte : text) {
        const glyph_quad& q = f.quads[byte];
        float left = pen + q.bearing_x;
        float right = left + q.width;
        if constexpr (distance_field) {
            // The pen runs in unscaled units and the scale covers the whole sum. With pen 20,
            // bearing_x 2, width 10 and scale 0.5, the edges 22 and 32 become 10.5 and 16.5.
            left = (left - 1.0f) * scale;
            right = (right + 1.0f) * scale;
        }
        v[0] = {q.s0, q.t0, left, q.top};
        v[1] = {q.s0, q.t1, left, q.bottom};
        v[2] = {q.s1, q.t0, right, q.top};
        v[3] = {q.s1, q.t1, right, q.bottom};
        v += 4;
        const float l = std::min(left, right), r = std::max(left, right);
        const float t = std::min(q.top, q.bottom), b = std::max(q.top, q.bottom);
        // The first quad sets the rectangle outright; merged with the initial zeros it would
        // always take in the origin.
        if (first) {
            x0 = l, y0 = t, x1 = r, y1 = b;
            first = false;
        } else {
            x0 = std::min(x0, l), y0 = std::min(y0, t), x1 = std::max(x1, r), y1 = std::max(y1, b);
        }
        pen += q.advance;
    }
    result.left = x0;
    result.top = y0;
    result.right = x1;
    result.bottom = y1;
}

}  // namespace

// `text` must not view result.text, which is cleared before the bytes are read.
void build_text_geometry(font& f, std::string_view text, cached_text& result) {
    // The quads' array is written again in place when only this text holds
    // it (a text that changes every frame then allocates nothing).
    std::shared_ptr<gl_vertex_array<vertex_t2f_v2f>> vertices = std::move(result.vertices);
    // A new record, written over the old one (its text keeps its storage).
    result.text.clear();
    result.atlas_texture = nullptr;
    result.scale = 1.0f;
    result.distance_field = false;
    result.atlas_texture_name = 0;
    result.left = result.top = result.right = result.bottom = 0.0f;
    if (text.empty()) return;
    // Another holder may still draw the old quads, so a shared array is replaced, not overwritten.
    if (!vertices || vertices.use_count() != 1 || vertices->uses_vbo() || vertices->is_mapped())
        vertices = std::make_shared<gl_vertex_array<vertex_t2f_v2f>>(false);
    vertices->resize(static_cast<int>(text.size()) * 4, GL_STREAM_DRAW);
    if (!f.quads_ready) make_glyph_quads(f);
    if (vertex_t2f_v2f* v = vertices->map_buffer(); v != nullptr) {
        if (f.key.distance_field)
            write_glyph_quads<true>(f, text, v, result);
        else
            write_glyph_quads<false>(f, text, v, result);
    }
    vertices->unmap_buffer();
    result.text.assign(text);
    // A plain pointer that does not keep the atlas alive; the texture has to outlast the drawing
    // of this record.
    result.atlas_texture = f.atlas_texture.get();
    result.vertices = std::move(vertices);
    result.scale = f.key.scale;
    result.distance_field = f.key.distance_field;
    result.atlas_texture_name = f.atlas_texture_name;
}

cached_text prepare_text_geometry(font& f, std::string_view text) {
    f.ensure_uploaded();
    return build_text_geometry(f, text);
}

void prepare_text_geometry(font& f, std::string_view text, cached_text& into) {
    f.ensure_uploaded();
    build_text_geometry(f, text, into);
}

void draw_text_geometry(const cached_text& text, float x, float y) {
    if (config_singleton::instance()->get_context_settings().no_text) return;
    if (text.text.empty() || !text.vertices) return;
    if (text.distance_field ? text.atlas_texture_name == 0
                            : (text.atlas_texture == nullptr || !text.atlas_texture->is_valid()))
        return;
    const std::size_t count = text.text.size() * 4;
    const vertex_t2f_v2f* source = text.vertices->client_vertices();
    if (source == nullptr || static_cast<std::size_t>(text.vertices->count()) < count) return;

    // Held drawing goes out before the program and texture are changed below, since it may set
    // state of its own.
    run_before_draw_hook();
    // The hooks are copied so that they run without the mutex held; a hook that called
    // set_text_program_hooks under it would deadlock. The restore also comes from the same set as
    // the enter.
    text_program_hooks h;
    {
        std::lock_guard lock(hooks_mutex());
        h = hooks();
    }

    // The quads are moved to (x, y) here, as a batch of texts moves them, so
    // that a text has the same pixels drawn alone or batched (moved by the
    // modelview matrix instead, a glyph's edge may round to another pixel).
    int saved_mode = 0;
    std::unique_ptr<texture> handle;
    if (text.distance_field) {
        if (h.enter_distance_field_program && h.restore_program) saved_mode = h.enter_distance_field_program();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, text.atlas_texture_name);
    } else {
        handle = text.atlas_texture->clone();
        handle->enable();
        handle->bind();
    }

    thread_local std::vector<vertex_t2f_v2f> placed;
    placed.resize(count);
    for (std::size_t i = 0; i < count; ++i) placed[i] = {source[i].s, source[i].t, source[i].x + x, source[i].y + y};
    draw_textured_quads(placed.data(), count);

    // Distance-field text leaves GL_TEXTURE_2D off with texture 0 bound, whatever was set before
    // the call.
    if (text.distance_field) {
        if (h.enter_distance_field_program && h.restore_program) h.restore_program(saved_mode);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    } else {
        handle->unbind();
    }
}

}  // namespace kesh::gl
