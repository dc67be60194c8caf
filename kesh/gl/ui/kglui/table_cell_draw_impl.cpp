// Drawing a table's plain cell straight from its parts: what item::draw,
// container::on_draw, container_draw and draw_items do for the cell and for
// its body, worked out once for the two, down to the icon's and the label's
// own drawing.

#include <algorithm>
#include <array>
#include <typeinfo>

#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/skin_types.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"

namespace kesh::kglui {

namespace {

using rect = std::array<int, 4>;  // left, top, right, bottom

// A container that draws nothing of its own and only its children, each
// clipped by nothing but the scissor in effect while it lies inside: no
// frame, bar, header, scroll bar, grip, fade, cached picture or batch of its
// own, and set up by its first drawing.
bool draws_children_alone(const container& c) {
    return c.initialised_ && !c.static_geometry_ && c.opacity_ >= 1.0f && !c.minimized_ && !c.bar_visible_ &&
           !c.draw_frame_ && !c.header_item_ && !c.h_bar_shown_ && !c.v_bar_shown_ && !c.resizable_ &&
           c.children_stay_inside_ && !c.unclipped_hits_ && !c.batch_children_drawing_ && !c.title_editing_;
}

// The client area of a container drawn as above, in its own coordinates.
rect client_of(const container& c) {
    const int d = std::min(c.margin_, 1);
    return {d, d, c.size_.x() - d, c.size_.y() - d};
}

bool lies_inside(const vector2i& at, const vector2i& size, const rect& r) {
    return at.x() >= r[0] && at.y() >= r[1] && at.x() + size.x() <= r[2] && at.y() + size.y() <= r[3];
}

// What draw_items passes over: nothing of it in the visible rectangle.
bool out_of_view(const vector2i& at, const vector2i& size, const rect& v) {
    return at.x() + size.x() <= v[0] || at.x() >= v[2] || at.y() + size.y() <= v[1] || at.y() >= v[3];
}

rect shifted(const rect& r, const vector2i& by) {
    return {r[0] - by.x(), r[1] - by.y(), r[2] - by.x(), r[3] - by.y()};
}

// Whether the client clip container_draw makes for the container (its
// client area cut by the scissor or the window) leaves anything: it draws
// its children only then.
bool client_clip_shows(const rect& client, const rect& outer) {
    return std::min(outer[2], client[2]) > std::max(outer[0], client[0]) &&
           std::min(outer[3], client[3]) > std::max(outer[1], client[1]);
}

vector2i shown_at(const item& i) {
    return i.position_ + i.display_offset_;
}

}  // namespace

bool table_header_cell::draw_plain(item& child, const vector2i& position, float opacity, const plain_cell_clip& clip) {
    if (typeid(child) != typeid(table_header_cell)) return false;
    kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr) return false;
    auto& cell = static_cast<table_header_cell&>(child);
    // A frame that redraws only a region of the window passes over a cell
    // that lies outside it.
    if (ui->outside_draw_region(cell)) return true;
    // The cell shows on screen as its row does (is_visible_on_screen).
    const container* row = cell.parent_;
    if (row == nullptr || !row->drawing_on_screen_ || !ui->is_visible()) return false;
    icon* picture = cell.icon_;
    header_cell_body* body = cell.body_;
    label* text = cell.label_;
    if (picture == nullptr || body == nullptr || text == nullptr || cell.items_.size() != 2 ||
        cell.items_[0] != picture || cell.items_[1] != body || body->items_.size() != 1 || body->items_[0] != text)
        return false;
    if (typeid(*body) != typeid(header_cell_body) || body->zoomable_ != cell.zoomable_ ||
        !draws_children_alone(cell) || !draws_children_alone(*body) || text->is_editing() ||
        text->get_skin_type() != skin_type_plain)
        return false;

    // Each part inside the one that holds it: no client clip of the cell or
    // the body cuts it.
    const rect cell_client = client_of(cell);
    const vector2i picture_at = shown_at(*picture);
    const vector2i picture_size = picture->visible_ ? picture->get_size() : vector2i{0, 0};
    if (picture->visible_ && !lies_inside(picture_at, picture_size, cell_client)) return false;
    const vector2i body_at = shown_at(*body);
    const vector2i body_size = body->size_;
    const vector2i text_at = shown_at(*text);
    const vector2i text_size = body->visible_ && text->visible_ ? text->get_size() : vector2i{0, 0};
    if (body->visible_) {
        if (!lies_inside(body_at, body_size, cell_client)) return false;
        if (text->visible_ && !lies_inside(text_at, text_size, client_of(*body))) return false;
    }

    const std::uint64_t frame = ui->frame_number();
    cell.bar_size_.x() = std::max(cell.bar_size_.x(), cell.size_.x());
    const vector2i cell_size = cell.size_;
    if (cell_size.x() >= 1 && cell_size.y() >= 1 && client_clip_shows(cell_client, clip.outer)) {
        const float a = std::min(opacity, cell.opacity_);
        const rect cell_visible = clip.scissored ? clip.visible : rect{0, 0, cell_size.x(), cell_size.y()};
        if (picture->visible_ && !out_of_view(picture_at, picture_size, cell_visible))
            picture->draw(position + picture_at, picture->enabled_flag_ ? a : a * 0.5f);
        if (body->visible_ && !out_of_view(body_at, body_size, cell_visible) && !ui->outside_draw_region(*body)) {
            body->bar_size_.x() = std::max(body->bar_size_.x(), body_size.x());
            if (body_size.x() >= 1 && body_size.y() >= 1 &&
                client_clip_shows(client_of(*body), shifted(clip.outer, body_at))) {
                const float b = std::min(body->enabled_flag_ ? a : a * 0.5f, body->opacity_);
                const rect body_visible =
                    clip.scissored ? shifted(cell_visible, body_at) : rect{0, 0, body_size.x(), body_size.y()};
                if (text->visible_ && !out_of_view(text_at, text_size, body_visible))
                    text->draw(position + body_at + text_at, text->enabled_flag_ ? b : b * 0.5f);
            }
            body->frame_stamp_ = frame;
        }
    }
    cell.frame_stamp_ = frame;
    ++plain_draws();
    return true;
}

}  // namespace kesh::kglui
