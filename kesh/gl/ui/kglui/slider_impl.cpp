/*
 * Keeps a number that the user drags, scrolls or types, and draws it as a plain slider, a scroll
 * bar or a clip label, depending on the skin. Mouse handlers change value_, and update_value_text
 * turns it into the text that gets drawn. Layout and hit tests work along and across the bar, with
 * size_.x() as its length and size_.y() as its thickness; on_draw rotates the result for a
 * vertical bar. init_draw must run before update_geometry, and that before on_draw. A scroll bar
 * also reads its parent's content size, which sets the knob's length and the drag speed.
 */
#include "kesh/gl/ui/kglui/slider.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/drag_pointer.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/slider_shared.h"
#include "kesh/gl/ui/kglui/look_digest.h"
#include "kesh/log.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

constexpr colour4d black{0.0, 0.0, 0.0, 1.0};
constexpr colour4d slider_track{0.1176, 0.1176, 0.1176, 1.0};
constexpr colour4d slider_fill{0.32, 0.32, 0.32, 1.0};
// The bar_ colours and pressed_red belong to the scroll bar; slider_track and slider_fill to the
// plain slider.
constexpr colour4d bar_dark{0.1764, 0.1764, 0.1764, 1.0};
constexpr colour4d bar_light{0.55, 0.55, 0.55, 1.0};
constexpr colour4d bar_mid{0.4, 0.4, 0.4, 1.0};
constexpr colour4d pressed_red{0.5372, 0.2313, 0.2313, 1.0};

// The group numbers are those update_geometry assigns, and their meaning depends on the skin.
void draw_group(const slider& s, int group) {
    gl::draw_vertex_ranges(s.geometry_, s.get_draw_ranges(group));
}

}  // namespace

slider::slider(const std::string& name, int id, double value, double min_value, double max_value)
    : value_slider(name, id, value, min_value, max_value) {
    text_alignment_ = {1, 0};
    // Called from a constructor, this runs slider's own version even when a derived object is
    // being built.
    update_value_text();
    apply_skin_type(skin_type_slider);
}

// The value text starts with the display label, so it is rebuilt after the item has taken the new
// one.
void slider::set_label(const std::string& text) {
    if (text == label_) return;
    item::set_label(text);
    update_value_text();
}

// The box on screen: a vertical bar 200 long and 20 thick is stored as 200 by 20 and reported as
// 20 by 200.
vector2i slider::get_size() const {
    return vertical_ ? vector2i{size_.y(), size_.x()} : size_;
}

std::string slider::get_tooltip() const {
    if (skin_type_ == skin_type_scroll_bar) return {};
    std::ostringstream text;
    // Eight significant digits, not decimals: 1234.56789 shows as 1234.5679, whatever the slider's
    // precision.
    text << std::setprecision(8) << label_ << "\nvalue : " << value_ << "\nmin : " << min_value_
         << "\nmax : " << max_value_;
    if (!tooltip_.empty()) text << "\n" << tooltip_;
    return text.str();
}

// Takes the value as it comes, without clamping it to the range, and sends no event of its own, so
// an incoming change is not echoed.
void slider::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != event_kind::value_changed) return;
    if (e.d_value == value_) return;
    value_ = e.d_value;
    update_value_text();
}

value_editor_options slider::editor_options() const {
    std::ostringstream text;
    // The classic locale keeps the decimal point a dot and adds no digit grouping, whatever the
    // global locale is.
    text.imbue(std::locale::classic());
    // A negative edit precision means six decimals here, while update_value_text turns a negative
    // precision into none.
    const int decimals = slider_edit_precision_ < 0 ? 6 : std::min(slider_edit_precision_, max_printed_decimals);
    text << std::fixed << std::setprecision(decimals) << value_;
    value_editor_options options;
    options.text = text.str();
    options.text_mode = 3;
    return options;
}

void slider::take_typed_text(const std::string& text) {
    // Starts from the present value, so a read that leaves typed alone counts as no change. A
    // typed number is not clamped and may lie outside the range.
    double typed = value_;
    read_editor_number(text, typed);
    if (typed != value_) {
        value_ = typed;
        update_value_text();
    }
}

void slider::apply_skin_type(int skin_type) {
    skin_type_ = skin_type;
    gl::texture* picture = nullptr;
    // A slider may be built before the interface exists; picture then stays null and the height
    // rules below do without it.
    if (kglui_interface* ui = kglui_interface::instance_if_exists())
        ui->get_skin_texture(picture, skin_type, skin_state_free);
    const int picture_height = picture != nullptr ? picture->height() : 0;
    if (skin_type == skin_type_slider) {
        // The plain slider is at least 14 high even without a picture. The other skins keep their
        // present height unless the picture has a real size.
        size_.y() = std::max(picture_height, 14);
    } else if (picture != nullptr && picture->width() > 0 && picture_height > 0) {
        size_.y() = picture_height;
    }
}

void slider::set_slider_precision(int precision) {
    slider_precision_ = precision;
    update_value_text();
}

void slider::update_value_text() {
    // With a precision of 2 and the label Gain, 3.14159 becomes "Gain: 3.14".
    const int decimals = clamp_to_range(slider_precision_, 0, max_printed_decimals);
    double shown = value_;
    // A negative zero is never shown.
    if (decimals == 0 && shown > -0.5 && shown <= 0.0) shown = 0.0;
    std::ostringstream text;
    if (!display_label_.empty()) text << display_label_ << ": ";
    text << std::fixed << std::setprecision(decimals) << shown;
    value_text_ = text.str();
}

// Sets the size along the bar, also for a vertical one; zero and negative lengths are ignored.
void slider::set_length(int length) {
    if (length > 0) size_.x() = length;
}

void slider::send_value_event(bool final, bool first) {
    event e = value_event(final, first);
    e.d_value = value_;
    send_event(std::move(e));
}

void slider::clamp_value() {
    value_ = clamp_to_range(value_, min_value_, max_value_);
}

int slider::fill_pixels(int n) const { return slider_shared::fill_pixels(value_, min_value_, max_value_, n); }

// The share of the content that the parent shows: a parent 100 high with content 400 high gives
// 0.25. A bar that is not shown, or empty content, gives a knob over the whole track; without a
// parent the share is a fixed 0.2.
double slider::knob_fraction() const {
    if (parent_ == nullptr) return 0.2;
    const container& p = *parent_;
    const int axis = vertical_ ? 1 : 0;
    const bool shown = vertical_ ? p.v_bar_shown_ : p.h_bar_shown_;
    if (!shown) return 1.0;
    const int content = p.content_size_[axis];
    if (content <= 0) return 1.0;
    return static_cast<double>(p.size_[axis]) / content;
}

// The share of the content out of view, 0.75 for 100 of 400. on_gesture_step divides by it, so the
// 0 returned for a hidden bar or empty content stops dragging, and the 1 returned without a parent
// leaves the drag speed unchanged.
double slider::hidden_fraction() const {
    if (parent_ == nullptr) return 1.0;
    const container& p = *parent_;
    const int axis = vertical_ ? 1 : 0;
    const bool shown = vertical_ ? p.v_bar_shown_ : p.h_bar_shown_;
    const int content = p.content_size_[axis];
    if (!shown || content <= 0) return 0.0;
    return static_cast<double>(content - p.size_[axis]) / content;
}

namespace {

// Knob length on a track of r pixels covering the fraction q of it: the
// covered part, at least the minimum length, at most the track.
double knob_length(double q, double r) {
    double length = std::trunc(q * r);
    if (std::isnan(length)) length = 0.0;
    // The minimum gives way on a short track, and a negative track length counts as zero.
    const double least = std::min<double>(slider::scroll_knob_min_length, std::max(r, 0.0));
    return std::max(length, least);
}

}  // namespace

// Distance from the bar's start to the knob. The bar has a square box and a 5 pixel gap at both
// ends; value_ is used directly as the scroll position from 0 to 1. For L = 200 and T = 20 the
// track starts at 25 and is 150 long; with q = 0.5 the knob is 75 long and runs from 25 at value 0
// to 100 at value 1, where it ends at 175, the end of the track.
int slider::knob_start() const {
    const int L = size_.x();
    const int T = size_.y();
    const double b = T + 5;
    const double r = L - 2 * T - 10;
    const double q = knob_fraction();
    // A knob lengthened to its minimum runs over what is left of the track;
    // otherwise the knob covers its share and the rest is (1 - q) of it.
    const double covered = std::trunc(q * r);
    const double length = knob_length(q, r);
    // Summed in double: a value far outside [0, 1] gives the int limit, NaN
    // the start of the track.
    double offset = length > covered ? std::trunc(value_ * (r - length)) : std::trunc((1.0 - q) * value_ * r);
    if (std::isnan(offset)) offset = 0.0;
    return to_int_truncated(b + offset);
}

// Must use the same track length as knob_start, or the drawn knob and the zones would drift from
// the track.
int slider::knob_end() const {
    const double r = size_.x() - 2 * size_.y() - 10;
    return to_int_truncated(knob_start() + knob_length(knob_fraction(), r));
}

// With L = 200, T = 20, q = 0.5 and value 0.5 the knob covers 62 to 137, so 10 is the start box,
// 40 the track before, 150 the track after and 180 the end box.
int slider::zone_at(const vector2i& local_point) const {
    if (skin_type_ != skin_type_scroll_bar) return scroll_zone_none;
    const int L = size_.x();
    const int T = size_.y();
    const int b = T + 5;
    const int a = along(local_point);
    const int c = across(local_point);
    // Points outside the thickness count as the knob, as do points exactly on a boundary, because
    // the comparisons are strict. A press there makes no step.
    if (!(0 < c && c < T)) return scroll_zone_knob;
    if (0 < a && a < b) return scroll_zone_start_box;
    if (L - b < a && a < L) return scroll_zone_end_box;
    const int s = knob_start();
    const int e = knob_end();
    if (b < a && a < s) return scroll_zone_track_before;
    if (e < a && a < L - b) return scroll_zone_track_after;
    return scroll_zone_knob;
}

void slider::snap_scroll_step(double before) {
    // A step of a container's vertical scroll bar stops on a row's top (see
    // container::snap_vertical_scroll); drags of the knob are left alone.
    if (skin_type_ != skin_type_scroll_bar || !vertical_ || parent_ == nullptr) return;
    // Just the container's own vertical bar snaps, and not when clamping has left the value where
    // it was.
    if (parent_->get_vertical_scroll_bar() != this || value_ == before) return;
    parent_->snap_vertical_scroll(before);
}

bool slider::on_mouse(const item_mouse_event& m) {
    if (m.state == mouse_wheel_forward || m.state == mouse_wheel_backward) {
        if (!wheel_enabled_) return false;
        // One notch is 5% of the range, or 1% with Shift.
        const double step = (max_value_ - min_value_) * (m.shift ? 0.01 : 0.05);
        // Wheel forward raises a horizontal slider but lowers a vertical one, so it scrolls
        // content towards its top.
        const bool adds = (m.state == mouse_wheel_forward) != vertical_;
        const double before = value_;
        value_ += adds ? step : -step;
        // Clamp, then snap, then send: the event has to carry the value the bar finally rests on.
        // It is sent as neither the first nor the last of a gesture.
        clamp_value();
        snap_scroll_step(before);
        send_value_event(false, false);
        update_value_text();
        return true;
    }
    return value_slider::on_mouse(m);
}

// The anchor joins the bar's start edge with the pointer's own line across it: a press at (130,
// 50), 30 pixels into a horizontal bar, gives (100, 50). pointer_after_drag measures from there.
void slider::on_gesture_press(const item_mouse_event& m) {
    press_anchor_ = vertical_ ? vector2i{m.position.x(), m.position.y() - m.local_position.y()}
                              : vector2i{m.position.x() - m.local_position.x(), m.position.y()};
    if (skin_type_ != skin_type_scroll_bar) return;
    const double range = max_value_ - min_value_;
    pressed_zone_ = zone_at(m.local_position);
    // The end boxes step by 5% of the range and the track by 10%; a press on the knob leaves the
    // value for the drag to move.
    switch (pressed_zone_) {
        case scroll_zone_start_box: value_ -= 0.05 * range; break;
        case scroll_zone_track_before: value_ -= 0.10 * range; break;
        case scroll_zone_end_box: value_ += 0.05 * range; break;
        case scroll_zone_track_after: value_ += 0.10 * range; break;
        default: break;
    }
    clamp_value();
    snap_scroll_step(press_value_);
}

// Returns whether the pointer moved along the bar. Over a range of 0 to 10 and a length of 200, 20
// pixels add 1; Shift makes that 0.1, and Shift with Ctrl 0.001.
bool slider::on_gesture_step(const vector2i& moved, const item_mouse_event& m) {
    const int d = along(moved);
    if (d == 0) return false;
    double step = d;
    if (m.shift) step *= m.ctrl ? 0.001 : 0.1;
    double f = 1.0;
    // Dividing by the hidden share speeds the value up to suit the knob's shorter travel: with
    // 0.75 hidden on a 200 pixel bar, 15 pixels move a tenth of the range.
    if (skin_type_ == skin_type_scroll_bar && parent_ != nullptr) f = hidden_fraction();
    const double divisor = size_.x() * f;
    // No step while the length or the hidden part is not positive.
    if (divisor > 0.0) value_ += (max_value_ - min_value_) * step / divisor;
    // Holding Ctrl lets a slider leave its range; a scroll bar is kept inside regardless.
    if (!m.ctrl || skin_type_ == skin_type_scroll_bar) clamp_value();
    return true;
}

// For 2.5 in 0 to 10 on a 200 pixel bar the pointer lands 50 pixels from the anchor. The offset
// stays on the bar even when the value is outside the range.
std::optional<vector2i> slider::pointer_after_drag() const {
    const int offset = slider_shared::value_offset(value_, min_value_, max_value_ - min_value_, size_.x());
    return vertical_ ? press_anchor_ + vector2i{0, offset} : press_anchor_ + vector2i{offset, 0};
}

void slider::on_mouse_over(const vector2i& local_point) {
    item::on_mouse_over(local_point);
    if (skin_type_ == skin_type_scroll_bar) hover_zone_ = zone_at(local_point);
}

void slider::on_mouse_out() {
    item::on_mouse_out();
    hover_zone_ = 0;
}

void slider::init_draw() {
    // Room for the largest layout, the scroll bar's 20 vertices; the filled bar takes 12. Stream
    // usage suits a buffer that is rewritten as the value moves.
    geometry_.resize(24, GL_STREAM_DRAW);
}

void slider::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    if (geometry_.count() < 24) return;
    const auto [x, y, L, T] = slider_shared::float_box(position, size_);
    const draw_range strip0{0, 4, GL_TRIANGLE_STRIP};
    const draw_range strip1{4, 4, GL_TRIANGLE_STRIP};
    if (skin_type_ == skin_type_slider || skin_type_ == skin_type_clip_label) {
        gl::vertex_t2f_v2f* v = geometry_.map_buffer();
        // The frame takes one pixel at either end, so the fill is measured on L - 2.
        const float F = static_cast<float>(fill_pixels(size_.x() - 2));
        slider_shared::bar_quads(v, x, y, L, T, F);
        geometry_.unmap_buffer();
        // The clip label gets no draw ranges, because draw_clip_bar draws the three strips by
        // their fixed offsets.
        if (skin_type_ == skin_type_slider) {
            set_draw_ranges(0, strip0);
            set_draw_ranges(1, strip1);
            set_draw_ranges(2, draw_range{8, 4, GL_TRIANGLE_STRIP});
        }
    } else if (skin_type_ == skin_type_scroll_bar) {
        const float b = T + 5;
        const float s = static_cast<float>(knob_start());
        const float e = static_cast<float>(knob_end());
        gl::vertex_t2f_v2f* v = geometry_.map_buffer();
        // Vertices 0 to 3 are the background, 4 to 7 the start box, 8 and 9 its separator, 10 to
        // 13 the knob, 14 and 15 the other separator and 16 to 19 the end box. The ranges below
        // depend on these offsets.
        slider_shared::quad(v, x, y, x + L, y + T);
        slider_shared::quad(v + 4, x, y, x + b, y + T);
        v[8] = {0.0f, 0.0f, x + b, y};
        v[9] = {0.0f, 0.0f, x + b, y + T};
        slider_shared::quad(v + 10, x + s, y, x + e, y + T);
        v[14] = {0.0f, 0.0f, x + L - b, y};
        v[15] = {0.0f, 0.0f, x + L - b, y + T};
        slider_shared::quad(v + 16, x + L - b, y, x + L, y + T);
        geometry_.unmap_buffer();
        set_draw_ranges(0, strip0);
        set_draw_ranges(1, strip1);
        set_draw_ranges(2, draw_range{8, 2, GL_LINES});
        set_draw_ranges(2, draw_range{14, 2, GL_LINES});
        set_draw_ranges(3, draw_range{10, 4, GL_TRIANGLE_STRIP});
        set_draw_ranges(4, draw_range{16, 4, GL_TRIANGLE_STRIP});
    }
}

void slider::draw_value_text(const vector2i& position, int dx, float opacity) {
    // While the value editor is open the text is left out, so the two do not overlap.
    if (!show_value_ || edit_enable_) return;
    kglui_interface* ui = kglui_interface::instance();
    const int line_height = font_manager::instance().line_height(font_);
    ui->draw_text(text_cache_, position.x() + dx, position.y() + size_.y() / 2 + line_height / 2, value_text_,
                  opacity, font_, false);
}

// Adds what on_draw shows beyond the base's part: the text, the direction and the zones that pick
// the scroll bar's colours.
void slider::add_look(look_hasher& h) const {
    value_slider::add_look(h);
    h.add(value_text_);
    h.add(vertical_);
    h.add(pressed_zone_);
    h.add(hover_zone_);
}

void slider::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("slider::on_draw()");
    if (geometry_.count() < 24) return;
    kglui_interface* ui = kglui_interface::instance();
    const int x = position.x();
    const int y = position.y();
    const int T = size_.y();
    const int L = size_.x();
    if (vertical_) {
        glPushMatrix();
        // OpenGL applies these in reverse: the bar moves to the origin, turns by 90 degrees and
        // moves back T further right. A point a along and c across ends at (x + T - c, y + a), so
        // the start of the bar is at the top.
        glTranslatef(static_cast<float>(x + T), static_cast<float>(y), 0.0f);
        glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
        glTranslatef(static_cast<float>(-x), static_cast<float>(-y), 0.0f);
    }
    ui->set_program_mode(program_mode::texture_2d);
    if (skin_type_ == skin_type_slider) {
        // Hovering and pressing add 0.1 each to the track and the fill; the frame stays at 1.
        float e = hovered_ ? 1.1f : 1.0f;
        if (pressed_) e += 0.1f;
        ui->set_colour(black, draw_mode::pure_colour, opacity, 1.0f, false);
        draw_group(*this, 0);
        ui->set_colour(slider_track, draw_mode::pure_colour, opacity, e, false);
        draw_group(*this, 1);
        ui->set_colour(slider_fill, draw_mode::pure_colour, opacity, e, false);
        draw_group(*this, 2);
        const int tw = font_manager::instance().text_width(value_text_, font_);
        // Alignment 0 centres, 2 sets the text flush right, and other values start it 4 pixels in.
        // For L = 200 and a text 60 wide that gives 70, 140 and 4.
        int dx = 4;
        if (text_alignment_[0] == 0) dx = (L - tw) / 2;
        else if (text_alignment_[0] == 2) dx = L - tw;
        draw_value_text(position, dx, opacity);
    } else if (skin_type_ == skin_type_scroll_bar) {
        const float a = 4.0f * opacity;
        auto zone_colour = [this](int zone) {
            // Pressed wins over hovered, as it does for the knob below.
            if (pressed_zone_ == zone) return pressed_red;
            if (hover_zone_ == zone) return bar_light;
            return bar_dark;
        };
        ui->set_colour(bar_dark, draw_mode::pure_colour, a, 1.0f, false);
        draw_group(*this, 0);
        ui->set_colour(zone_colour(scroll_zone_start_box), draw_mode::pure_colour, a, 1.0f, false);
        draw_group(*this, 1);
        ui->set_colour(bar_mid, draw_mode::pure_colour, a, 1.0f, false);
        draw_group(*this, 2);
        colour4d knob = bar_mid;
        if (pressed_ && pressed_zone_ == scroll_zone_knob) knob = pressed_red;
        else if (hover_zone_ == scroll_zone_knob) knob = bar_light;
        ui->set_colour(knob, draw_mode::pure_colour, a, 1.0f, false);
        draw_group(*this, 3);
        ui->set_colour(zone_colour(scroll_zone_end_box), draw_mode::pure_colour, a, 1.0f, false);
        draw_group(*this, 4);
    } else if (skin_type_ == skin_type_clip_label) {
        slider_shared::draw_clip_bar(*ui, geometry_, hovered_, pressed_, opacity);
        draw_value_text(position, 4, opacity);
    }
    // Balances the push above; a return added between the two would leave the matrix rotated for
    // later drawing.
    if (vertical_) glPopMatrix();
}

}  // namespace kesh::kglui
