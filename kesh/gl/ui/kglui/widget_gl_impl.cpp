/*
 * Shows an application-rendered texture inside a framed container and reports left presses on it.
 * arrange_items derives the client size from the widget's size, margin and title bar, and
 * draw_items stretches the texture over that area, so an arrangement has to follow a size change
 * before the drawing fits. Mouse input reaches the widget's own events only after the container
 * has declined it.
 */
#include "kesh/gl/ui/kglui/widget_gl.h"

#include <algorithm>

#include "kesh/gl/framebuffer.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/look_digest.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {
constexpr int cursor_arrow = 32512;
}

widget_gl::widget_gl(const std::string& name, int id, bool visible, bool bar_visible, bool fixed,
                     const vector2i& position)
    : container(name, id, visible, bar_visible, fixed, position),
      texture_(std::make_unique<gl::texture_rectangle>(true)),
      framebuffer_(std::make_unique<gl::framebuffer>(4)) {
    margin_ = 0;
    update_size();
    update_bar_size();
    // update_bar_size must have run, since bar_size_ is read here. With an icon height of 16 and a
    // bar of 100 x 20 the minimum is 100 x 36, or 0 x 16 without the bar.
    set_min_size(bar_visible_ ? bar_size_.x() : 0, icon_size_.y() + (bar_visible_ ? bar_size_.y() : 0));
    set_size(320, 240);
}

widget_gl::~widget_gl() {
    framebuffer_.reset();
    texture_.reset();
}

bool widget_gl::on_mouse(const item_mouse_event& record) {
    if (container::on_mouse(record)) return true;
    if (record.button != mouse_button_left) return false;
    if (record.state == mouse_pressed) {
        notify(event_kind::pressed);
        return true;
    }
    if (record.state == mouse_double_clicked) {
        notify(event_kind::double_pressed);
        return true;
    }
    // A left release, like any other button, is left unhandled for the caller.
    return false;
}

void widget_gl::on_mouse_out() {
    hovered_ = false;
    system_tools::instance().set_cursor(cursor_arrow);
}

void widget_gl::arrange_items() {
    update_bar_size();
    // With margin 0 and a bar 20 high, 320 x 240 leaves a client area of 320 x 220.
    const int bar_height = get_bar_size().y();
    // A widget smaller than its margins and title bar has no client area
    // (rather than one of negative extent, which would draw the texture
    // mirrored outside the widget).
    content_size_ = vector2i{std::max(0, size_.x() - 2 * margin_), std::max(0, size_.y() - 2 * margin_ - bar_height)};
}

void widget_gl::add_look(look_hasher& h) const {
    container::add_look(h);
    h.add(static_cast<const gl::texture*>(texture_.get()));
    h.add(ignore_global_brightness_);
}

void widget_gl::draw_items(const vector2i& position, float opacity) {
    if (!texture_ || !texture_->is_valid()) return;
    kglui_interface* ui = kglui_interface::instance();
    ui->select_program(texture_.get());
    ui->set_draw_colour(draw_mode::texture, opacity, 1.0f, ignore_global_brightness_);
    // The same bar height as in arrange_items: position (10, 30) with a bar of 20 and margin 0
    // puts the texture at (10, 50).
    const int bar_height = get_bar_size().y();
    texture_->draw(static_cast<float>(position.x() + margin_), static_cast<float>(position.y() + bar_height + margin_),
                   static_cast<float>(content_size_.x()), static_cast<float>(content_size_.y()));
}

}  // namespace kesh::kglui
