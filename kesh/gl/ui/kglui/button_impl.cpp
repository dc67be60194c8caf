/*
 * Turns left-button pointer events into a pressed state and a click action, and draws the button
 * in the look of its skin. on_mouse keeps pressed_ up to date and calls on_click, while
 * update_geometry and on_draw read pressed_ to choose texture coordinates, pictures and colours.
 * init_draw has to size the vertex buffer before update_geometry can fill it, and on_draw relies
 * on the vertex layout written for the current skin_type_, so a new skin needs its geometry
 * written before the next draw.
 */
#include "kesh/gl/ui/kglui/button.h"

#include <GL/glew.h>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {

namespace {

constexpr colour4d black{0.0, 0.0, 0.0, 1.0};
constexpr colour4d white{1.0, 1.0, 1.0, 1.0};

// Both edges count as inside: with a width of 100, local x values 0 and 100 both pass.
bool inside(const vector2i& local, const vector2i& size) {
    return local.x() >= 0 && local.x() <= size.x() && local.y() >= 0 && local.y() <= size.y();
}

}  // namespace

button::button(const std::string& name, int id) : item(name, id) {
    skin_type_ = skin_type_button;
}

button::button(const button& other) = default;

button::~button() = default;

// The type is the fixed button type, not get_type(), so a derived button that uses this event
// still reports itself as a plain button.
event button::make_action_event() const {
    event e;
    e.type = item_type_button;
    e.id = id_;
    e.string_id = string_id_;
    e.event_type = event_kind::clicked;
    return e;
}

// With confirmation on, nothing is sent here: the finished event is handed to the box, which holds
// it as the action of its "OK" button.
void button::on_click() {
    if (!confirm_) {
        send_event(make_action_event());
        return;
    }
    open_confirmation_box(make_action_event());
}

bool button::on_mouse(const item_mouse_event& m) {
    // Stored before the button filter and before on_click can run, because the confirmation box
    // opens at this position.
    last_pointer_position_ = m.position;
    if (m.button != mouse_button_left) return false;
    switch (m.state) {
        case mouse_pressed:
        // A double click is handled as a press, so the second click of a quick pair also presses
        // the button.
        case mouse_double_clicked:
            pressed_ = true;
            if (action_on_mouse_down_) on_click();
            return true;
        case mouse_released:
            pressed_ = false;
            // The action already ran on the press; returning here keeps one click from acting
            // twice.
            if (action_on_mouse_down_) return true;
            // Letting go outside the button cancels the click: pressed_ is already cleared and no
            // action runs.
            if (inside(m.local_position, get_size())) on_click();
            return true;
        case mouse_dragged:
            // Dragging off the button releases it visually and pauses the repeat in on_draw;
            // dragging back on presses it again.
            pressed_ = inside(m.local_position, get_size());
            return true;
        default:
            return false;
    }
}

void button::init_draw() {
    // Eight vertices serve both layouts: one strip of four vertex pairs for the three slices, or
    // two separate four-vertex rectangles.
    geometry_.resize(8, GL_STREAM_DRAW);
}

void button::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    // Until init_draw has sized the buffer there is nothing to write into; on_draw makes the same
    // test before it draws the shape.
    if (geometry_.count() < 8) return;
    const vector2i size = get_size();
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    const float w = static_cast<float>(size.x());
    const float h = static_cast<float>(size.y());
    gl::vertex_t2f_v2f* v = geometry_.map_buffer();
    if (skin_type_ == skin_type_button) {
        gl::texture* picture = nullptr;
        kglui_interface::instance()->get_skin_texture(picture, skin_type_button, skin_state_free);
        const bool has_picture = picture != nullptr && picture->width() > 0;
        // The end slices are 10 pixels wide on screen and 10 texels wide in the picture. A picture
        // 40 texels wide gives k = 0.25 and the columns 0, 0.25, 0.75 and 1, so the middle half
        // stretches and the ends keep their width. Without a picture all coordinates are 0. The
        // width comes from the free-state picture, so the hover and pressed pictures need the same
        // width for their ends to match.
        const float k = has_picture ? 10.0f / static_cast<float>(picture->width()) : 0.0f;
        const float u = has_picture ? 1.0f : 0.0f;
        // Swapping top and bottom turns the picture over. The pressed state is written into the
        // vertices, so a change of pressed_ shows once this method has run again.
        const float top = pressed_ ? u : 0.0f;
        const float bottom = pressed_ ? 0.0f : u;
        const float xs[4] = {x, x + 10, x + w - 10, x + w};
        const float ss[4] = {0.0f, k, u - k, u};
        for (int c = 0; c < 4; ++c) {
            // Top and bottom vertices alternate from left to right, the order a triangle strip
            // needs to form the three joined rectangles.
            v[2 * c] = {ss[c], top, xs[c], y};
            v[2 * c + 1] = {ss[c], bottom, xs[c], y + h};
        }
    } else {
        v[0] = {0.0f, 0.0f, x, y};
        v[1] = {0.0f, 1.0f, x, y + h};
        v[2] = {1.0f, 0.0f, x + w, y};
        v[3] = {1.0f, 1.0f, x + w, y + h};
        if (skin_type_ != skin_type_plain) {
            // The second rectangle lies one pixel inside the first on all sides; drawn over it, it
            // leaves a one-pixel frame.
            v[4] = {0.0f, 0.0f, x + 1, y + 1};
            v[5] = {0.0f, 0.0f, x + 1, y + h - 1};
            v[6] = {0.0f, 0.0f, x + w - 1, y + 1};
            v[7] = {0.0f, 0.0f, x + w - 1, y + h - 1};
        }
    }
    geometry_.unmap_buffer();
}

void button::add_look(look_hasher& h) const { h.add(hovered_); }

void button::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("button::on_draw()");
    kglui_interface* ui = kglui_interface::instance();
    const vector2i size = get_size();
    // An item marked as a drop target lights up just as one under the pointer does.
    const bool lit = hovered_ || drop_highlight_;
    if (geometry_.count() >= 8) {
        if (skin_type_ == skin_type_button) {
            gl::texture* picture = nullptr;
            // Pressed wins over hover when both hold.
            ui->get_skin_texture(picture, skin_type_button,
                                 pressed_ ? skin_state_selected : (lit ? skin_state_hover : skin_state_free));
            if (picture != nullptr && picture->is_valid()) {
                ui->select_program(picture);
                const float factor = lit ? 1.2f : 1.0f;
                if (auto_colours_) {
                    if (pressed_) ui->set_colour(pressed_button_colour, draw_mode::texture_times_colour, opacity,
                                                 factor, false);
                    else ui->set_draw_colour(draw_mode::texture, opacity, factor, false);
                } else {
                    ui->set_colour(pressed_ ? second_colour_ : colour_, draw_mode::texture_times_colour, opacity,
                                   factor, false);
                }
                gl::run_before_draw_hook();  // before the texture matrix changes
                picture->bind();
                picture->enable();
                picture->apply_texture_matrix();
                geometry_.draw_arrays(GL_TRIANGLE_STRIP, 0, 8);
                // The texture matrix is put back before the texture is released, so that later
                // drawing does not inherit it.
                picture->reset_texture_matrix();
                picture->unbind();
            }
        } else if (skin_type_ == skin_type_clip_label) {
            ui->set_program_mode(program_mode::texture_2d);
            ui->set_colour(black, draw_mode::pure_colour, opacity, 1.0f, false);
            // The full rectangle goes first in black; the inset fill drawn after it covers all but
            // the frame.
            geometry_.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
            if (auto_colours_) {
                if (pressed_) ui->set_colour(pressed_button_colour, draw_mode::pure_colour, opacity, 1.0f, false);
                else ui->set_draw_colour(draw_mode::pure_colour, opacity, lit ? 0.6f : 0.4f, false);
            } else {
                if (pressed_) ui->set_colour(second_colour_, draw_mode::pure_colour, opacity, 1.0f, false);
                else ui->set_colour(colour_, draw_mode::pure_colour, opacity, lit ? 0.95f : 0.9f, false);
            }
            geometry_.draw_arrays(GL_TRIANGLE_STRIP, 4, 4);
        } else if (skin_type_ == skin_type_plain) {
            ui->set_program_mode(program_mode::texture_2d);
            if (auto_colours_) {
                if (pressed_) ui->set_draw_colour(draw_mode::colour, opacity, lit ? 0.6f : 0.4f, false);
                else ui->set_colour(white, draw_mode::pure_colour, opacity, lit ? 0.6f : 0.4f, false);
            } else {
                ui->set_colour(pressed_ ? second_colour_ : colour_, draw_mode::colour, opacity, lit ? 1.2f : 1.0f,
                               false);
            }
            geometry_.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
        } else {
            gl::texture* picture = nullptr;
            ui->get_skin_texture(picture, skin_type_, lit ? skin_state_selected : skin_state_free);
            if (picture != nullptr && picture->is_valid()) {
                ui->select_program(picture);
                if (auto_colours_) ui->set_draw_colour(pressed_ ? draw_mode::tint_keeping_white : draw_mode::texture,
                                                       opacity, 1.0f, false);
                else ui->set_colour(pressed_ ? second_colour_ : colour_, draw_mode::tint_keeping_white, opacity, 1.0f,
                                    false);
                const auto x = static_cast<float>(position.x());
                const auto y = static_cast<float>(position.y());
                const auto w = static_cast<float>(size.x());
                const auto h = static_cast<float>(size.y());
                // This skin takes its place from the position and size passed in, not from
                // geometry_. The picture is drawn directly when the batch does not take it.
                if (!ui->batch_picture(*picture, x, y, w, h)) picture->draw(x, y, w, h);
            }
        }
        ui->set_program_mode(program_mode::texture_2d);
    }

    // Outside the geometry test, so the label appears even when the vertex buffer is not ready;
    // drawn last, it lies on top of the shape.
    if (show_label_ && !display_label_.empty()) {
        const int w = size.x();
        const int h = size.y();
        const int lw = label_size_.x();
        const int lh = label_size_.y();
        // Centred unless the alignment says otherwise: for a width of 100 and a label of 40, dx is
        // 50 − 20 = 30; alignment 1 gives 4 and alignment 2 gives 100 − 40 − 4 = 56.
        int dx = w / 2 - lw / 2;
        if (text_alignment_[0] == 1) dx = 4;
        else if (text_alignment_[0] == 2) dx = w - lw - 4;
        int dy = font_manager::instance().line_height(font_) / 2 + h / 2;
        if (text_alignment_[1] == 1) dy = h - lh - 4;
        else if (text_alignment_[1] == 2) dy = 4;
        ui->draw_text(text_cache_, position.x() + dx, position.y() + dy, display_label_, opacity, font_, false);
    }

    // Sends directly and not through on_click, which with the confirmation flag set would open a
    // box on each frame. Asking for the next frame keeps the repeat going while the pointer rests.
    if (pressed_ && send_event_on_button_hold_) {
        // Held, the button acts on every frame.
        send_event(make_action_event());
        ui->request_next_frame();
    }
}

}  // namespace kesh::kglui
