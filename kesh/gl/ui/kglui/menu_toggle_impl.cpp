/*
 * Draws a menu row as stacked quads and reports its check state when chosen. The constructor finds
 * the shortcut text first, because the row's size depends on it. After that, init_draw must size
 * the vertex buffer before update_geometry can fill it, and on_draw draws the resulting ranges
 * back to front with the texts last. The check and highlight states are read both when filling and
 * when drawing, so a change to either needs the geometry filled again.
 */
#include "kesh/gl/ui/kglui/menu_toggle.h"

#include <GL/glew.h>

#include <utility>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {

namespace {

// Three quads of four vertices: frame at 0 to 3, fill at 4 to 7, pointer highlight at 8 to 11.
constexpr int vertex_count = 12;
constexpr colour4d unchecked_frame_colour{0.1, 0.1, 0.1, 1.0};
constexpr colour4d white{1.0, 1.0, 1.0, 1.0};

// Alpha is left as it is, since put_menu_quad applies the opacity to it: 0.5 scaled by 0.4 gives
// 0.2 in a colour channel only.
colour4d scaled(const colour4d& c, double factor) {
    return {c[0] * factor, c[1] * factor, c[2] * factor, c[3]};
}

}  // namespace

void put_menu_quad(gl::vertex_c4f_v2f* v, float x1, float y1, float x2, float y2, const colour4d& c, float alpha) {
    const float r = static_cast<float>(c[0]);
    const float g = static_cast<float>(c[1]);
    const float b = static_cast<float>(c[2]);
    const float a = static_cast<float>(c[3]) * alpha;
    v[0] = {r, g, b, a, x1, y1};
    v[1] = {r, g, b, a, x1, y2};
    v[2] = {r, g, b, a, x2, y1};
    v[3] = {r, g, b, a, x2, y2};
}

menu_toggle::menu_toggle(const std::string& name, int id, bool checked) : item(name, id), checked_(checked) {
    af_ = false;
    if (id_ != invalid_id) {
        const menu_shortcut_text found = find_menu_shortcut_text(id_, font_);
        shortcut_text_ = found.text;
        shortcut_size_ = found.size;
    }
    update_size();
}

// The geometry and the shortcut cache are left out of the list and so start empty; a new setting
// has to be added here by hand or copies lose it.
menu_toggle::menu_toggle(const menu_toggle& other)
    : item(other),
      checked_(other.checked_),
      highlighted_(other.highlighted_),
      shortcut_text_(other.shortcut_text_),
      shortcut_size_(other.shortcut_size_) {
    forget_copied_drawing(*this);
}

menu_toggle::~menu_toggle() = default;

void menu_toggle::update_size() {
    update_menu_entry_size(*this, shortcut_size_, !shortcut_text_.empty(), 0);
}

void menu_toggle::init_draw() {
    geometry_.resize(vertex_count, GL_STREAM_DRAW);
}

void menu_toggle::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    // With a smaller buffer, the writes at v + 4 and v + 8 would run past its end.
    if (geometry_.count() < vertex_count) return;
    const kglui_interface* ui = kglui_interface::instance();
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    const float w = static_cast<float>(size_.x());
    const float h = static_cast<float>(size_.y());
    if (gl::vertex_c4f_v2f* v = geometry_.map_buffer()) {
        put_menu_quad(v, x, y, x + w, y + h, checked_ ? ui->highlight_colour_ : unchecked_frame_colour, opacity);
        // Inset by one pixel, so the first quad stays visible as a border: a 100 × 20 row at (10,
        // 5) is framed from 10 to 110 and filled from 11 to 109.
        put_menu_quad(v + 4, x + 1, y + 1, x + w - 1, y + h - 1,
                 checked_ ? scaled(ui->draw_state_.draw_colour, 0.4) : alternate_row_colour(*this), opacity);
        if (highlighted_) put_menu_quad(v + 8, x + 1, y + 1, x + w - 1, y + h - 1, white, menu_hover_overlay_alpha());
    }
    geometry_.unmap_buffer();
    set_draw_ranges(0, draw_range{0, 4, GL_TRIANGLE_STRIP});
    set_draw_ranges(1, draw_range{4, 4, GL_TRIANGLE_STRIP});
    if (highlighted_) set_draw_ranges(2, draw_range{8, 4, GL_TRIANGLE_STRIP});
}

// A menu's entries (not toggles): the one under the pointer is highlighted,
// an open drop-down's entry checked.
void menu_toggle::add_look(look_hasher& h) const {
    h.add(checked_);
    h.add(highlighted_);
    h.add(shortcut_text_);
}

void menu_toggle::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("menu_toggle::on_draw()");
    kglui_interface* ui = kglui_interface::instance();
    ui->set_program_mode(program_mode::texture_2d);
    ui->set_draw_colour(draw_mode::pure_colour, opacity, 1.0f, false);
    draw_item_vertex_ranges_c4f(*this, geometry_, 0);
    ui->set_draw_colour(checked_ ? draw_mode::colour : draw_mode::pure_colour, opacity, 1.0f, false);
    draw_item_vertex_ranges_c4f(*this, geometry_, 1);
    // Vertices 8 to 11 are written only while highlighted, so this range must not be drawn
    // otherwise.
    if (highlighted_) {
        ui->set_draw_colour(draw_mode::pure_colour, 1.0f, 1.0f, false);
        draw_item_vertex_ranges_c4f(*this, geometry_, 2);
    }
    draw_menu_entry_texts(*this, position, opacity, shortcut_text_, shortcut_size_, shortcut_cache_);
}

void menu_toggle::send_menu_event(int caller_id, const std::string& caller_text) {
    event e = menu_caller_event(*this, get_type(), event_kind::value_changed, caller_id, caller_text);
    e.b_value = checked_;
    send_event(std::move(e));
}

}  // namespace kesh::kglui
