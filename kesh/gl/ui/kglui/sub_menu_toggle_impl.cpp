#include "kesh/gl/ui/kglui/sub_menu_toggle.h"

#include <GL/glew.h>

#include <algorithm>
#include <utility>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace kesh::kglui {

namespace {

constexpr int vertex_count = 8;

// The fill of an open entry: the draw colour at 40 %, opaque.
colour4d open_fill_colour(const colour4d& draw) {
    return colour4d{draw[0] * 0.4, draw[1] * 0.4, draw[2] * 0.4, 1.0};
}

// The arrow's picture size in the current skin (0 x 0 without one).
vector2i arrow_picture_size() {
    kglui_interface* ui = kglui_interface::instance_if_exists();
    gl::texture* picture = nullptr;
    if (ui == nullptr || !ui->get_skin_texture(picture, skin_type_down_arrow, skin_state_free) || picture == nullptr)
        return {0, 0};
    return {std::max(picture->width(), 0), std::max(picture->height(), 0)};
}

}  // namespace

sub_menu_toggle::sub_menu_toggle(const std::string& name)
    : menu_toggle(name, invalid_id, false), arrow_("", invalid_id) {}

sub_menu_toggle::~sub_menu_toggle() = default;

void sub_menu_toggle::update_size() {
    if (size_update_locked_) return;
    menu_toggle::update_size();
    // The label is centred in the part left of the arrow, which sits 5 pixels
    // from the right end: the label's width, its 8 pixels of room and 11
    // pixels more than the arrow keep 2 pixels between the label's end and
    // the arrow.
    const int arrow_width = arrow_picture_size().x();
    if (arrow_width <= 0) return;
    const int needed = font_manager::instance().text_width(label_, font_) + 8 + arrow_width + 11;
    if (size_.x() >= needed) return;
    size_.x() = std::min(needed, max_size_.x());
    menu_toggle::update_size();  // the label's elision at the new width
}

void sub_menu_toggle::init_draw() {
    geometry_.resize(vertex_count, GL_STREAM_DRAW);
}

void sub_menu_toggle::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    if (!checked_ && !highlighted_) return;
    if (geometry_.count() < vertex_count) return;
    const kglui_interface* ui = kglui_interface::instance();
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    const float w = static_cast<float>(size_.x());
    const float h = static_cast<float>(size_.y());
    if (gl::vertex_c4f_v2f* v = geometry_.map_buffer()) {
        // The open fill is the draw colour darkened as a checked entry's is:
        // the label, drawn in the text colour, stays readable on it.
        if (checked_) put_menu_quad(v, x, y, x + w, y + h, open_fill_colour(ui->draw_state_.draw_colour), 1.0f);
        if (highlighted_) {
            put_menu_quad(v + 4, x + 1, y + 1, x + w - 1, y + h - 1, {1.0, 1.0, 1.0, 1.0}, 0.25f * opacity);
        }
    }
    geometry_.unmap_buffer();
    if (checked_) set_draw_ranges(0, draw_range{0, 4, GL_TRIANGLE_STRIP});
    if (highlighted_) set_draw_ranges(1, draw_range{4, 4, GL_TRIANGLE_STRIP});
}

void sub_menu_toggle::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("sub_menu_toggle::on_draw()");
    kglui_interface* ui = kglui_interface::instance();
    ui->set_program_mode(program_mode::texture_2d);
    if (checked_) {
        ui->set_colour({1.0, 1.0, 1.0, 1.0}, draw_mode::pure_colour, opacity, 1.0f, false);
        draw_item_vertex_ranges_c4f(*this, geometry_, 0);
    }
    if (highlighted_) {
        ui->set_colour({1.0, 1.0, 1.0, 1.0}, draw_mode::pure_colour, 1.0f, 1.0f, false);
        draw_item_vertex_ranges_c4f(*this, geometry_, 1);
    }

    // The arrow takes the size of its picture when the skin has one; without
    // one there is no arrow, and the name is centred in the whole entry (an
    // arrow of the icon's default size would put the name far left of the
    // entry, over its neighbours).
    arrow_.skin_type_ = skin_type_down_arrow;
    const vector2i picture = arrow_picture_size();
    const bool has_arrow = picture.x() > 0 && picture.y() > 0;
    if (has_arrow) arrow_.size_ = picture;
    arrow_.show_label_ = false;
    const vector2i arrow_size = has_arrow ? arrow_.size_ : vector2i{0, 0};

    const int x = position.x();
    const int y = position.y();
    const int w = size_.x();
    const int h = size_.y();
    const int text_x = x + (w - arrow_size.x() + 5) / 2 - label_size_.x() / 2;
    const int text_y = y + (label_size_.y() + h) / 2;
    ui->draw_text(text_cache_, text_x, text_y, display_label_, opacity, font_, false);
    if (has_arrow) arrow_.draw(vector2i{x + w - arrow_size.x() - 5, y + h / 2 - arrow_size.y() / 2}, opacity);
}

void sub_menu_toggle::send_value_event() {
    event e;
    e.type = item_type_sub_menu_toggle;
    e.event_type = event_kind::value_changed;
    e.id = sub_menu_index_;
    e.string_id = string_id_;
    e.b_value = checked_;
    send_event(std::move(e));
}

}  // namespace kesh::kglui
