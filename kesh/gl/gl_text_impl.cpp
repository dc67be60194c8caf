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

void build_text_geometry(font& f, std::string_view text, cached_text& result) {
    // The quads' array is written again in place when only this text holds
    // it (a text that changes every frame then allocates nothing).
    std::shared_ptr<gl_vertex_array<vertex_t2f_v2f>> vertices = std::move(result.vertices);
    result = cached_text{};
    if (text.empty()) return;
    const int count = static_cast<int>(text.size()) * 6;
    if (!vertices || vertices.use_count() != 1 || vertices->uses_vbo() || vertices->is_mapped())
        vertices = std::make_shared<gl_vertex_array<vertex_t2f_v2f>>(false);
    vertices->resize(count, GL_STREAM_DRAW);
    vertex_t2f_v2f* v = vertices->map_buffer();
    const bool distance_field = f.key.distance_field;
    const float scale = f.key.scale;
    const float atlas_width = f.atlas_width > 0 ? static_cast<float>(f.atlas_width) : 1.0f;
    const float atlas_height = f.atlas_height > 0 ? static_cast<float>(f.atlas_height) : 1.0f;
    float pen = 0.0f;
    bool first = true;
    const auto take = [&](float x0, float y0, float x1, float y1) {
        if (first) {
            result.left = x0;
            result.top = y0;
            result.right = x1;
            result.bottom = y1;
            first = false;
            return;
        }
        result.left = std::min(result.left, x0);
        result.top = std::min(result.top, y0);
        result.right = std::max(result.right, x1);
        result.bottom = std::max(result.bottom, y1);
    };
    if (v != nullptr) {
        for (unsigned char byte : text) {
            const glyph_info& g = f.glyphs[byte];
            float top = static_cast<float>(f.key.size) - g.bearing_y - static_cast<float>(f.line_height_pixels);
            float left = pen + g.bearing_x;
            float right = left + g.width;
            float bottom = top + g.height;
            float s0 = g.atlas_x;
            float t0 = g.atlas_y;
            float s1 = g.atlas_x + static_cast<float>(g.bitmap_width);
            float t1 = g.atlas_y + static_cast<float>(g.bitmap_rows);
            if (distance_field) {
                top = (top - 1.0f) * scale;
                left = (left - 1.0f) * scale;
                right = (right + 1.0f) * scale;
                bottom = (bottom + 1.0f) * scale;
                s0 = (s0 + distance_field_inset) / atlas_width;
                t0 = (t0 + distance_field_inset) / atlas_height;
                s1 = (s1 - distance_field_inset) / atlas_width;
                t1 = (t1 - distance_field_inset) / atlas_height;
            }
            // Two triangles of the corners top left, bottom left, top right
            // and bottom right: (0, 1, 2) and (1, 3, 2), the order a batch of
            // texts keeps them in (four vertices a glyph).
            *v++ = {s0, t0, left, top};
            *v++ = {s0, t1, left, bottom};
            *v++ = {s1, t0, right, top};
            *v++ = {s0, t1, left, bottom};
            *v++ = {s1, t1, right, bottom};
            *v++ = {s1, t0, right, top};
            take(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
            pen += g.advance;
        }
    }
    vertices->unmap_buffer();
    result.text.assign(text);
    result.atlas_texture = f.atlas_texture.get();
    result.vertices = std::move(vertices);
    result.scale = scale;
    result.distance_field = distance_field;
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

    run_before_draw_hook();
    text_program_hooks h;
    {
        std::lock_guard lock(hooks_mutex());
        h = hooks();
    }

    // Quads in client memory are moved to (x, y) here, as a batch of texts
    // moves them, so that a text has the same pixels drawn alone or batched
    // (moved by the modelview matrix instead, a glyph's edge may round to
    // another pixel).
    const int count = static_cast<int>(text.text.size()) * 6;
    const vertex_t2f_v2f* source = text.vertices->client_vertices();
    const bool moved_here = source != nullptr && text.vertices->count() >= count;
    if (!moved_here) glTranslatef(x, y, 0.0f);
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

    if (moved_here) {
        thread_local std::vector<vertex_t2f_v2f> placed;
        placed.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) placed[i] = {source[i].s, source[i].t, source[i].x + x, source[i].y + y};
        draw_textured_triangles(placed);
    } else if (text.vertices->count() >= count) {
        text.vertices->draw_arrays(GL_TRIANGLES, 0, count);
    }

    if (text.distance_field) {
        if (h.enter_distance_field_program && h.restore_program) h.restore_program(saved_mode);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    } else {
        handle->unbind();
    }
    if (!moved_here) glTranslatef(-x, -y, 0.0f);
}

}  // namespace kesh::gl
