/*
 * Maps values to pixels and back so that one row of pixels can pan and zoom a window of values. A
 * press decides what is grabbed, drags turn pointer motion into value shifts, and the release ends
 * the gesture; these steps share the grab flags, the press anchor and the accumulated shift, so
 * they must arrive in that order. Wheel turns resize the window first and then centre it. Hit
 * testing and drawing rest on the same value-to-pixel mapping, so a change to it moves both.
 */
#include "kesh/gl/ui/kglui/pan_zoom_slider.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/log.h"
#include "kesh/system/system_tools.h"
#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {

namespace {

constexpr colour4d black{0.0, 0.0, 0.0, 1.0};
constexpr colour4d white{1.0, 1.0, 1.0, 1.0};

}  // namespace

vector2i pan_zoom_slider::press_anchor_{0, 0};
double pan_zoom_slider::accumulated_shift_ = 0.0;
drag_pointer pan_zoom_slider::pointer_;

pan_zoom_slider::pan_zoom_slider(int id, double low_value, double high_value, double min_value, double max_value)
    : item("", id), low_value_(low_value), high_value_(high_value), min_value_(min_value), max_value_(max_value) {
    wheel_enabled_ = true;
    set_size(120, 10);
}

pan_zoom_slider::~pan_zoom_slider() = default;

double pan_zoom_slider::value_to_pixel(double value) const {
    const double r = range();
    // Written as a negation so that a NaN range is refused too, not just zero or a negative one.
    if (!(r > 0.0)) return -1.0;
    // With a range of 0 to 100, width 120 and knob size 6 the track is 108 pixels: 0 maps to 6, 50
    // to 60 and 100 to 114.
    return (value - min_value_) * track_length() / r + knob_size_;
}

int pan_zoom_slider::part_at(int x) const {
    const int k = knob_size_;
    const int l = to_int_truncated(value_to_pixel(low_value_));
    const int u = to_int_truncated(value_to_pixel(high_value_));
    // In 64 bits: a knob at the int limit must not wrap.
    const long long lx = x;
    // The knobs lie outside the window's ends. In a 120 pixel slider over 0 to 100, the window 25
    // to 75 has its ends at 33 and 87: the low knob takes 28 to 33, the high knob 87 to 92, the
    // window 34 to 86. If both ends fall on one pixel, the low knob wins it.
    if (static_cast<long long>(l) - k + 1 <= lx && lx <= l) return pan_zoom_part_low_knob;
    if (u <= lx && lx <= static_cast<long long>(u) + k - 1) return pan_zoom_part_high_knob;
    if (l < x && x < u) return pan_zoom_part_window;
    return pan_zoom_part_track;
}

void pan_zoom_slider::on_mouse_over(const vector2i& local_point) {
    hovered_ = true;
    hover_part_ = part_at(local_point.x());
    const int wanted = (hover_part_ == pan_zoom_part_low_knob || hover_part_ == pan_zoom_part_high_knob)
                           ? cursor_size_we
                           : cursor_arrow;
    // The system cursor is set only on a change, not on every move of the pointer.
    if (wanted != cursor_) {
        cursor_ = wanted;
        system_tools::instance().set_cursor(cursor_);
    }
}

void pan_zoom_slider::on_mouse_out() {
    hovered_ = false;
    hover_part_ = pan_zoom_part_none;
    if (cursor_ != cursor_arrow) {
        cursor_ = cursor_arrow;
        system_tools::instance().set_cursor(cursor_);
    }
}

void pan_zoom_slider::send_value_event(bool final) {
    event e;
    e.type = item_type_pan_zoom_slider;
    e.id = id_;
    e.event_type = event_kind::value_changed;
    e.a_data = low_value_;
    e.b_data = high_value_;
    // Steps during a drag pass false here; the release and wheel turns pass true.
    e.need_remote_update = final;
    send_event(std::move(e));
}

void pan_zoom_slider::apply_event(const event& e) {
    if (e.id != id_) return;
    if (e.event_type != event_kind::value_changed) return;  // a double press and the others change nothing
    // Each end is limited on its own side only. In a range of 0 to 100, -5 to 40 becomes 0 to 40,
    // but 120 to 130 becomes 120 to 100 and fails the assertion. No event is sent from here.
    low_value_ = std::max(min_value_, e.a_data);
    high_value_ = std::min(max_value_, e.b_data);
    KESH_ASSERT(low_value_ < high_value_);
}

double pan_zoom_slider::limit_window_shift(double shift) const {
    // Limiting the shift rather than the ends keeps the window's width: 60 to 90 in a range of 0
    // to 100 moves by at most 10 up or 60 down.
    if (high_value_ + shift > max_value_) shift = max_value_ - high_value_;
    if (low_value_ + shift < min_value_) shift = min_value_ - low_value_;
    return shift;
}

void pan_zoom_slider::centre_on_pointer(int local_x) {
    const double r = range();
    // Held as a double so that the division below keeps its fraction.
    const double n = get_size().x() - 2 * knob_size_;
    if (r > 0.0 && n > 0.0) {
        const double pointer_value = (local_x - knob_size_) / n * r + min_value_;
        // At width 120 over 0 to 100, local x 60 is the value 50, so a window of 10 to 30 shifts
        // by 30 to 40 to 60. At local x 6 the wanted shift is -20, but only -10 fits, giving 0 to
        // 20.
        const double g = limit_window_shift(pointer_value - (low_value_ + (high_value_ - low_value_) / 2.0));
        low_value_ += g;
        high_value_ += g;
    }
    // Sent even when nothing could move.
    send_value_event(true);
}

bool pan_zoom_slider::on_mouse(const item_mouse_event& m) {
    kglui_interface* ui = kglui_interface::instance();
    const double r = range();
    const int n = track_length();
    // An empty range or track moves nothing (and divides by nothing).
    const bool movable = r > 0.0 && n > 0;

    switch (m.state) {
        case mouse_pressed: {
            const int part = part_at(m.local_position.x());
            low_grabbed_ = part == pan_zoom_part_low_knob;
            high_grabbed_ = part == pan_zoom_part_high_knob;
            // A press on the bare track grabs the whole window as well.
            window_grabbed_ = !low_grabbed_ && !high_grabbed_;
            // The release shows the cursor again, so the two calls have to stay paired.
            system_tools::instance().hide_cursor();
            press_anchor_ = m.position;
            pointer_.press(*ui, m.position, zoomable_);
            accumulated_shift_ = 0.0;
            pressed_ = true;
            return true;
        }
        case mouse_dragged: {
            // A drag that did not begin with a press here is left unhandled.
            if (!pressed_) return false;
            const int d = pointer_.follow(m.position).x();
            if (d == 0) return true;
            if (!movable) return true;
            // 27 pixels on a 108 pixel track over a range of 100 are 25 units, or 0.25 with shift
            // held. The checks above keep the track length from being zero.
            double f = r * d / n;
            if (m.shift) f *= 0.01;
            if (low_grabbed_) {
                // The low end stops at the minimum or just short of the high end: dragging 25 up
                // by 60 against a high end of 75 leaves it at 74.999995.
                if (low_value_ + f < min_value_) {
                    low_value_ = min_value_;
                } else if (low_value_ + f >= high_value_ - min_window_width) {
                    low_value_ = high_value_ - min_window_width;
                } else {
                    low_value_ += f;
                }
            } else if (high_grabbed_) {
                if (high_value_ + f > max_value_) {
                    high_value_ = max_value_;
                } else if (high_value_ + f <= low_value_ + min_window_width) {
                    high_value_ = low_value_ + min_window_width;
                } else {
                    high_value_ += f;
                }
            } else {
                // The limited shift replaces f, so the sum kept for the release counts only what
                // the window really moved.
                f = limit_window_shift(f);
                low_value_ += f;
                high_value_ += f;
            }
            send_value_event(false);
            pointer_.warp_if_far(*ui);
            accumulated_shift_ += f;
            return true;
        }
        case mouse_released: {
            // Without any shift the pointer stays where it was pressed. A shift of 25 in a range
            // of 100 on a 108 pixel track is a travel of 27 pixels, kept within the slider's left
            // and right edges.
            if (accumulated_shift_ != 0.0 && movable) {
                const int travel = to_int_truncated(accumulated_shift_ / r * n);
                const long long left = get_absolute_position().x();
                const long long moved = static_cast<long long>(press_anchor_.x()) + travel;
                const long long x = clamp_to_range(moved, left, left + size_.x());
                press_anchor_.x() = static_cast<int>(x);
                // Done before the cursor is shown, so that it reappears at its new place.
                ui->set_cursor_position(ui->ui_to_window(press_anchor_));
            }
            low_grabbed_ = high_grabbed_ = window_grabbed_ = false;
            system_tools::instance().show_cursor();
            accumulated_shift_ = 0.0;
            pressed_ = false;
            send_value_event(true);
            return true;
        }
        case mouse_double_clicked: {
            event e;
            e.type = item_type_pan_zoom_slider;
            e.id = id_;
            e.event_type = event_kind::pan_zoom_double_pressed;
            e.a_data = low_value_;
            e.b_data = high_value_;
            e.need_remote_update = true;
            send_event(std::move(e));
            return true;
        }
        case mouse_wheel_forward: {
            if (!wheel_enabled_) return false;
            // A fraction of the window, whatever the range.
            double e = (high_value_ - low_value_) * 0.125;
            // Both ends move in by an eighth, leaving three quarters of the width: 40 to 80
            // becomes 45 to 75, or 40.5 to 79.5 with shift.
            if (m.shift) e *= 0.1;
            // Near the limit the step shrinks to leave exactly the minimum width; for a window
            // already narrower it turns negative and widens it.
            if ((high_value_ - e) - (low_value_ + e) < min_window_width)
                e = ((high_value_ - low_value_) - min_window_width) / 2.0;
            if (movable) {
                low_value_ += e;
                high_value_ -= e;
            }
            centre_on_pointer(m.local_position.x());
            return true;
        }
        case mouse_wheel_backward: {
            if (!wheel_enabled_) return false;
            // A fifth on both sides makes the window 1.4 times as wide: 40 to 80 becomes 32 to 88.
            // This does not exactly undo a forward step, as 0.75 × 1.4 is 1.05.
            double g = (high_value_ - low_value_) * 0.2;
            if (m.shift) g *= 0.1;
            if (movable) {
                low_value_ -= g;
                high_value_ += g;
                // The ends are cut separately, so a window at the border grows on one side only: 0
                // to 40 becomes 0 to 48. Centring then starts from a window that fits the range.
                if (low_value_ < min_value_) low_value_ = min_value_;
                if (high_value_ > max_value_) high_value_ = max_value_;
            }
            centre_on_pointer(m.local_position.x());
            return true;
        }
        default:
            return false;
    }
}

void pan_zoom_slider::add_look(look_hasher& h) const {
    h.add(hovered_);
    h.add(hover_part_);
    h.add(low_value_);
    h.add(high_value_);
    h.add(min_value_);
    h.add(max_value_);
    h.add(knob_size_);
}

void pan_zoom_slider::draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("pan_zoom_slider::draw()");
    kglui_interface* ui = kglui_interface::instance();
    gl::engine& engine = gl::engine::instance();
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    const int w = size_.x();
    const int h = size_.y();
    const int k = knob_size_;
    ui->set_program_mode(program_mode::texture_2d);

    ui->set_colour(black, draw_mode::pure_colour, opacity, 1.0f, false);
    engine.draw_filled_rect_corners(x, y, x + static_cast<float>(w), y + static_cast<float>(h));

    // The empty case must stop here, because value_to_pixel would answer -1 instead of a position.
    if (range() > 0.0 && track_length() > 0) {
        // Added only to the part under the pointer: a hovered track goes from 0.2 to 0.4, and to
        // 0.5 while pressed.
        float lit = hovered_ ? 0.2f : 0.0f;
        if (pressed_) lit += 0.1f;
        const float top = y + 1.0f;
        const float bottom = y + static_cast<float>(h) - 1.0f;
        // Summed in 64 bits: a window far outside the range stays finite.
        const auto edge = [&](double value) {
            const long long offset = to_int_truncated(value_to_pixel(value) - k);
            return static_cast<float>(static_cast<long long>(position.x()) + k + offset);
        };
        const float L = edge(low_value_);
        const float H = edge(high_value_);
        const float kf = static_cast<float>(k);

        ui->set_colour(white, draw_mode::pure_colour, opacity, hover_part_ == pan_zoom_part_track ? lit + 0.2f : 0.2f,
                       false);
        engine.draw_filled_rect_corners(x + kf, top, x + static_cast<float>(w) - kf, bottom);

        ui->set_draw_colour(draw_mode::colour, opacity, hover_part_ == pan_zoom_part_window ? lit + 0.3f : 0.3f, false);
        engine.draw_filled_rect_corners(L - 1.0f, top, H + 1.0f, bottom);

        ui->set_colour(white, draw_mode::pure_colour, opacity,
                       hover_part_ == pan_zoom_part_low_knob ? 1.0f + lit : 1.0f, false);
        // The corners run right to left: with the low edge at 33 and a knob size of 6, the knob
        // spans 32 down to 28 and touches the band, which starts at 32.
        engine.draw_filled_rect_corners(L - 1.0f, top, L - kf + 1.0f, bottom);

        ui->set_colour(white, draw_mode::pure_colour, opacity,
                       hover_part_ == pan_zoom_part_high_knob ? 1.0f + lit : 1.0f, false);
        engine.draw_filled_rect_corners(H + 1.0f, top, H + kf - 1.0f, bottom);
    }

    // Set outside the range check, so a slider that shows only its background is stamped too.
    frame_stamp_ = ui->frame_number();
}

}  // namespace kesh::kglui
