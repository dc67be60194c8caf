/*
 * Edits a frame count by dragging along a clip-label bar or by typing a time code. value_ is the
 * master and may hold a fraction of a frame; frame_count truncates it for time_, which formats the
 * text. Code that changes value_ must call update_value_text afterwards, since drawing and
 * add_look use the stored text. init_draw has to size the buffer before update_geometry fills it
 * and on_draw draws it.
 */
#include "kesh/gl/ui/kglui/slider_ltc.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

// Three strips of four vertices, as bar_quads writes them: frame, track and fill.
constexpr int geometry_vertices = 12;

}  // namespace

slider_ltc::slider_ltc(const std::string& name, int id, double value, double min_value, double max_value)
    : value_slider(name, id, value, min_value, max_value) {
    // The negated comparisons also catch NaN. The minimum is settled first because the maximum is
    // measured against it: a range of -5 to -2 becomes 0 to 0.
    if (!(min_value_ >= 0.0)) min_value_ = 0.0;
    if (!(max_value_ >= min_value_)) max_value_ = min_value_;
    update_value_text();
    skin_type_ = skin_type_clip_label;
    size_ = vector2i{120, 20};
}

void slider_ltc::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != event_kind::value_changed) return;
    if (e.d_value == value_) return;
    value_ = e.d_value;
    update_value_text();
}

std::int64_t slider_ltc::frame_count() const {
    // Clamped in double first: a huge or NaN value would be undefined as an
    // integer.
    if (std::isnan(value_)) return 0;
    // 2^63 is exact as a double while the largest 64-bit integer is not, so the test is >= and the
    // cast below stays in range.
    constexpr double top = 9.2233720368547748e18;  // 2^63
    if (value_ >= top) return std::numeric_limits<std::int64_t>::max();
    if (value_ <= -top) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value_);
}

void slider_ltc::update_value_text() {
    // Just time_ gets the truncated count: 99.9 shows as frame 99 while value_ keeps 99.9.
    time_.set_time_frame(frame_count());
    value_text_ = time_.to_string();
}

void slider_ltc::send_value_event(bool final, bool first) {
    event e = value_event(final, first);
    e.value_type = event_value_double;
    e.d_value = value_;
    send_event(std::move(e));
}

int slider_ltc::fill_pixels(int n) const {
    return slider_shared::fill_pixels(value_, min_value_, max_value_, n);
}

void slider_ltc::add_look(look_hasher& h) const {
    value_slider::add_look(h);
    h.add(value_text_);
}

// ---- Keys and mouse -------------------------------------------------------------------

void slider_ltc::on_gesture_press(const item_mouse_event& m) {
    // The bar's left edge on the pointer's line, from which pointer_after_drag measures.
    press_anchor_ = vector2i{m.position.x() - m.local_position.x(), m.position.y()};
}

bool slider_ltc::on_gesture_step(const vector2i& moved, const item_mouse_event& m) {
    const int d = moved.x();
    if (d == 0) return false;
    // A bar without width takes no step.
    double step = size_.x() > 0 ? (max_value_ - min_value_) * d / size_.x() : 0.0;
    if (m.shift) step *= 0.1;
    value_ = clamp_to_range(value_ + step, min_value_, max_value_);
    return true;
}

std::optional<vector2i> slider_ltc::pointer_after_drag() const {
    const int offset = slider_shared::value_offset(value_, min_value_, max_value_ - min_value_, size_.x());
    return press_anchor_ + vector2i{offset, 0};
}

// ---- Value editor ---------------------------------------------------------------------

value_editor_options slider_ltc::editor_options() const {
    // Works on a copy, which keeps the frame rate of time_ and leaves the member untouched.
    kesh::time shown = time_;
    shown.set_time_frame(frame_count());
    value_editor_options options;
    options.text = shown.to_string();
    options.text_mode = 6;
    return options;
}

void slider_ltc::take_typed_text(const std::string& text) {
    // A value between two frames shows as the frame below; the text as it
    // was shown keeps it (the base does not hand that text on).
    kesh::time typed = time_;
    if (!parse_time_code(text, typed)) return;
    const double frames = static_cast<double>(typed.get_time_frame());
    // The typed count is not clamped to the range.
    if (frames != value_) {
        value_ = frames;
        update_value_text();
    }
}

// ---- Drawing --------------------------------------------------------------------------

void slider_ltc::init_draw() {
    geometry_.resize(geometry_vertices, GL_STREAM_DRAW);
}

void slider_ltc::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    if (geometry_.count() < geometry_vertices) return;
    const auto [x, y, w, h] = slider_shared::float_box(position, size_);
    // The fill is measured inside the one-pixel frame: halfway through the range, a 120 pixel bar
    // fills 59.
    const float fill = static_cast<float>(fill_pixels(size_.x() - 2));
    gl::vertex_v2f* v = geometry_.map_buffer();
    slider_shared::bar_quads(v, x, y, w, h, fill);
    geometry_.unmap_buffer();
}

void slider_ltc::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("slider_ltc::on_draw()");
    if (geometry_.count() < geometry_vertices) return;
    kglui_interface* ui = kglui_interface::instance();
    ui->set_program_mode(program_mode::texture_2d);
    slider_shared::draw_clip_bar(*ui, geometry_, hovered_, pressed_, opacity);
    // An open editor replaces the text; the bar stays drawn beneath it.
    if (edit_enable_) return;
    font_manager& fonts = font_manager::instance();
    const int tw = fonts.text_width(value_text_, font_);
    const int line_height = fonts.line_height(font_);
    // Centred on the bar: a text 60 wide on a 120 pixel bar starts 30 pixels in.
    ui->draw_text(text_cache_, position.x() + size_.x() / 2 - tw / 2,
                  position.y() + size_.y() / 2 + line_height / 2, value_text_, opacity, font_, false);
}

}  // namespace kesh::kglui
