/*
 * Turns a pair of numbers into printed texts, events and a crosshair, and pointer movement or
 * typed text back into the pair. Typed text and value_changed events store the pair as given and
 * rebuild the texts, while a drag step clamps it to the range. Drawing shares one vertex buffer:
 * init_draw sizes it, update_geometry fills it with quads at absolute positions, and on_draw picks
 * the quads to show. The last two both use crosshair_point, so they need the same position, size
 * and value to agree.
 */
#include "kesh/gl/ui/kglui/slider_2d.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/slider_shared.h"
#include "kesh/log.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

// Six quads of four strip vertices: the box, its inset, then the crosshair arms above, below, left
// and right of the point. The offsets in on_draw rely on this order.
constexpr int geometry_vertices = 24;

constexpr colour4d black{0.0, 0.0, 0.0, 1.0};
constexpr colour4d white{1.0, 1.0, 1.0, 1.0};

// A number of the texts: fixed notation, a non-finite one written as 0.
void write_fixed(std::ostream& out, double value, int decimals) {
    out << std::fixed << std::setprecision(decimals) << (std::isfinite(value) ? value : 0.0);
}

// A number of the tooltip: general notation, 8 significant digits.
void write_general(std::ostream& out, double value, bool finite_only) {
    // With finite_only a nan or infinite number prints as 0; the tooltip sets it for the limits
    // but not for the value, so a non-finite value stays visible there.
    out << std::defaultfloat << std::setprecision(8) << (finite_only && !std::isfinite(value) ? 0.0 : value);
}

// Where a value lies in [low, high], 0..1; the middle when the range has no
// width (or is inverted) or the value is not a number.
double axis_fraction(double value, double low, double high, bool clamped) {
    const double range = high - low;
    // Written as a negated test because a NaN range fails every comparison and must land here too.
    // The isfinite check catches limits such as -1e308 and 1e308, whose difference overflows to
    // infinity.
    if (!(range > 0.0) || !std::isfinite(range) || std::isnan(value)) return 0.5;
    if (clamped) value = clamp_to_range(value, low, high);
    // For 12 in 0..10 this is 1.2 unclamped and 1 clamped.
    return (value - low) / range;
}

}  // namespace

slider_2d::slider_2d(const std::string& name, int id, const vector2d& value, const vector2d& min_value,
                     const vector2d& max_value)
    : value_slider(name, id, value, min_value, max_value) {
    update_value_text();
    skin_type_ = skin_type_clip_label;
    size_ = vector2i{120, 40};
}

void slider_2d::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != event_kind::value_changed) return;
    // Stored without clamping, so the point may lie outside the rectangle; no event is sent in
    // reply.
    value_ = vector2d{e.a_data, e.b_data};
    update_value_text();
}

void slider_2d::update_value_text() {
    label_text_ = display_label_.empty() ? std::string() : display_label_ + " : ";
    // A precision of -3 prints no decimals and one of 50 prints 20.
    const int decimals = clamp_to_range(slider_precision_, 0, max_printed_decimals);
    std::ostringstream text;
    // The classic locale keeps the decimal point a '.' whatever the global locale; a decimal comma
    // or digit grouping would change the text.
    text.imbue(std::locale::classic());
    write_fixed(text, value_.x(), decimals);
    text << ' ';
    write_fixed(text, value_.y(), decimals);
    value_text_ = text.str();
}

std::string slider_2d::get_tooltip() const {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << label_ << "\nvalue : ";
    write_general(text, value_.x(), false);
    text << ' ';
    write_general(text, value_.y(), false);
    text << "\nmin : ";
    write_general(text, min_value_.x(), true);
    text << ' ';
    write_general(text, min_value_.y(), true);
    text << "\nmax : ";
    write_general(text, max_value_.x(), true);
    text << ' ';
    write_general(text, max_value_.y(), true);
    if (!tooltip_.empty()) text << "\n" << tooltip_;
    return text.str();
}

void slider_2d::send_value_event(bool final, bool first) {
    event e = value_event(final, first);
    e.a_data = value_.x();
    e.b_data = value_.y();
    send_event(std::move(e));
}

// The texts can change while the value stays the same, for instance with another label or
// precision, so they are hashed as well.
void slider_2d::add_look(look_hasher& h) const {
    value_slider::add_look(h);
    h.add(label_text_);
    h.add(value_text_);
}

// ---- Keys and mouse -------------------------------------------------------------------

bool slider_2d::on_gesture_step(const vector2i& moved, const item_mouse_event& m) {
    const int dx = moved.x();
    const int dy = -moved.y();  // upwards is positive
    if (dx == 0 && dy == 0) return false;
    // A box without width or height takes no step on that axis.
    double step_x = size_.x() > 0 ? (max_value_.x() - min_value_.x()) / size_.x() * dx : 0.0;
    // With a range of 0..10 and a height of 40, moving up 4 pixels adds 1, or 0.1 with Shift.
    double step_y = size_.y() > 0 ? (max_value_.y() - min_value_.y()) / size_.y() * dy : 0.0;
    if (m.shift) {
        step_x *= 0.1;
        step_y *= 0.1;
    }
    if (m.ctrl) {
        // Diagonally by the larger step, stopping at the first bound reached.
        double d = std::max(step_x, step_y);
        if (value_.x() + d < min_value_.x()) d = min_value_.x() - value_.x();
        else if (value_.x() + d > max_value_.x()) d = max_value_.x() - value_.x();
        // Tests the step as the x axis left it, so one shared step satisfies both axes. From (8,
        // 2) in 0..10 with a step of 5, x cuts it to 2, y accepts that, and the point stops at
        // (10, 4).
        if (value_.y() + d < min_value_.y()) d = min_value_.y() - value_.y();
        else if (value_.y() + d > max_value_.y()) d = max_value_.y() - value_.y();
        step_x = step_y = d;
    }
    value_.x() = clamp_to_range(value_.x() + step_x, min_value_.x(), max_value_.x());
    value_.y() = clamp_to_range(value_.y() + step_y, min_value_.y(), max_value_.y());
    // True for any pointer movement, even when the clamp left the value where it was.
    return true;
}

// ---- Value editor ---------------------------------------------------------------------

value_editor_options slider_2d::editor_options() const {
    // A negative edit precision means 6 decimals; digits beyond the chosen count do not reach the
    // field.
    const int decimals = slider_edit_precision_ < 0 ? 6 : std::min(slider_edit_precision_, max_printed_decimals);
    std::ostringstream text;
    text.imbue(std::locale::classic());
    write_fixed(text, value_.x(), decimals);
    text << ' ';
    write_fixed(text, value_.y(), decimals);
    value_editor_options options;
    options.label_name = text.str();
    options.text = options.label_name;
    options.use_slider_font = false;
    options.resize_to_text = true;
    options.text_mode = 4;
    options.label_placement = -1;
    options.min_width_of_slider = false;
    return options;
}

vector2i slider_2d::editor_position(const vector2i& field_size) const {
    const vector2i absolute = get_absolute_position();
    const int w = size_.x();
    const int h = size_.y();
    // The max keeps a field wider than the box at its left edge. For a 120 by 40 box and a 60 by
    // 20 field the offsets are 30 and 20 + 8 - 10 = 18.
    return vector2i{absolute.x() + std::max(0, w / 2 - field_size.x() / 2),
                    absolute.y() + h / 2 + h / 5 - field_size.y() / 2};
}

void slider_2d::take_typed_text(const std::string& text) {
    // Split at the first blank; without one both are read from the whole text.
    const std::size_t blank = text.find(' ');
    // Preloaded with the current pair, so a part that cannot be read leaves its coordinate alone.
    double x = value_.x();
    double y = value_.y();
    read_editor_number(blank == std::string::npos ? text : text.substr(0, blank), x);
    read_editor_number(blank == std::string::npos ? text : text.substr(blank + 1), y);
    value_ = vector2d{x, y};
    update_value_text();
}

// ---- Drawing --------------------------------------------------------------------------

double slider_2d::fraction_x(bool clamped) const {
    return axis_fraction(value_.x(), min_value_.x(), max_value_.x(), clamped);
}

double slider_2d::fraction_y(bool clamped) const {
    return axis_fraction(value_.y(), min_value_.y(), max_value_.y(), clamped);
}

vector2d slider_2d::crosshair_point(const vector2i& position, bool clamped) const {
    // The 3 leaves room for the border on both sides and the line's own pixel: at width 120 the
    // line starts between 1 and 118 and ends by 119, the inset's edge.
    const double px = (position.x() + 1) + (size_.x() - 3) * fraction_x(clamped);
    const double py = (position.y() + 1) + (size_.y() - 3) * (1.0 - fraction_y(clamped));
    return vector2d{px, py};
}

void slider_2d::init_draw() {
    geometry_.resize(geometry_vertices, GL_STREAM_DRAW);
}

void slider_2d::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    // Before init_draw the buffer is too small for the writes below.
    if (geometry_.count() < geometry_vertices) return;
    const auto [x, y, w, h] = slider_shared::float_box(position, size_);
    // Clamped, so the arms stay on the box even when the value lies outside it.
    const vector2d point = crosshair_point(position, true);
    const float px = static_cast<float>(point.x());
    const float py = static_cast<float>(point.y());
    gl::vertex_v2f* v = geometry_.map_buffer();
    slider_shared::quad(v, x, y, x + w, y + h);
    slider_shared::quad(v + 4, x + 1, y + 1, x + w - 1, y + h - 1);
    // Arms end 4 pixels short of the point, leaving a gap at the centre. Near an edge an arm's
    // ends would cross; on_draw skips it then.
    slider_shared::quad(v + 8, px, y + 1, px + 1, py - 4);
    slider_shared::quad(v + 12, px, py + 4, px + 1, y + h - 1);
    slider_shared::quad(v + 16, x + 1, py, px - 4, py + 1);
    slider_shared::quad(v + 20, px + 4, py, x + w - 1, py + 1);
    geometry_.unmap_buffer();
}

void slider_2d::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("slider_2d::on_draw()");
    if (geometry_.count() < geometry_vertices) return;
    kglui_interface* ui = kglui_interface::instance();
    const int x = position.x();
    const int y = position.y();
    const int w = size_.x();
    const int h = size_.y();
    ui->set_program_mode(program_mode::texture_2d);
    ui->set_colour(black, draw_mode::pure_colour, opacity, 1.0f, false);
    geometry_.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
    // Hover and press add up: 0.2 idle, 0.3 with one of them, 0.4 with both.
    float b = hovered_ ? 0.3f : 0.2f;
    if (pressed_) b += 0.1f;
    ui->set_colour(white, draw_mode::pure_colour, opacity, b, false);
    // Drawn after the black box and one pixel smaller on each side, which leaves the black as a
    // border.
    geometry_.draw_arrays(GL_TRIANGLE_STRIP, 4, 4);

    // Each strip only where the point, unclamped, leaves room for it: a value
    // outside the rectangle hides the strips towards the outside.
    const vector2d p = crosshair_point(position, false);
    ui->set_colour(white, draw_mode::pure_colour, opacity * 0.4f, 0.6f, false);
    // With the point at the top, p.y() is y + 1 and the test y + 1 <= y - 3 fails, so the upper
    // arm is left out.
    if (y + 1 <= p.y() - 4) geometry_.draw_arrays(GL_TRIANGLE_STRIP, 8, 4);
    if (p.y() + 4 <= y + h - 1) geometry_.draw_arrays(GL_TRIANGLE_STRIP, 12, 4);
    if (x + 1 <= p.x() - 4) geometry_.draw_arrays(GL_TRIANGLE_STRIP, 16, 4);
    if (p.x() + 4 <= x + w - 1) geometry_.draw_arrays(GL_TRIANGLE_STRIP, 20, 4);

    if (!show_value_) return;
    font_manager& fonts = font_manager::instance();
    const int u = fonts.line_height(font_);
    const int label_room = label_text_.empty() ? 0 : u + 6;
    // The margin under the value line that centres the text block. With h 40 and u 12, a label
    // gives v = 5, the value at y + 35 and the label at y + 17; without one, v = 14 and the value
    // sits at y + 26.
    const int v = static_cast<int>(std::ceil((h - label_room - u) / 2.0));
    if (!label_text_.empty()) {
        const int tw = fonts.text_width(label_text_, font_);
        ui->draw_text(text_cache_, x + w / 2 - tw / 2, y + h - v - u - 6, label_text_, opacity, font_, false);
    }
    const int vw = fonts.text_width(value_text_, font_);
    ui->draw_text(value_text_cache_, x + w / 2 - vw / 2, y + h - v, value_text_, opacity, font_, false);
}

}  // namespace kesh::kglui
