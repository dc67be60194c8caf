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

constexpr int geometry_vertices = 12;

}  // namespace

vector2i slider_ltc::press_anchor_{0, 0};
bool slider_ltc::dragged_ = false;
drag_pointer slider_ltc::pointer_;

slider_ltc::slider_ltc(const std::string& name, int id, double value, double min_value, double max_value)
    : item(name, id), value_(value), min_value_(min_value), max_value_(max_value) {
    if (!(min_value_ >= 0.0)) min_value_ = 0.0;
    if (!(max_value_ >= min_value_)) max_value_ = min_value_;
    update_value_text();
    skin_type_ = skin_type_clip_label;
    size_ = vector2i{120, 20};
}

slider_ltc::slider_ltc(const slider_ltc& other)
    : item(other),
      value_(other.value_),
      press_value_(other.press_value_),
      min_value_(other.min_value_),
      max_value_(other.max_value_),
      show_value_(other.show_value_),
      editable_(other.editable_),
      time_(other.time_),
      value_text_(other.value_text_),
      geometry_(other.geometry_) {}

slider_ltc::~slider_ltc() { close_value_editor_of(*this, value_editor_w_, false); }

void slider_ltc::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != 12) return;
    if (e.d_value == value_) return;
    value_ = e.d_value;
    update_value_text();
}

std::int64_t slider_ltc::frame_count() const {
    // Clamped in double first: a huge or NaN value would be undefined as an
    // integer.
    if (std::isnan(value_)) return 0;
    constexpr double top = 9.2233720368547748e18;  // 2^63
    if (value_ >= top) return std::numeric_limits<std::int64_t>::max();
    if (value_ <= -top) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value_);
}

void slider_ltc::update_value_text() {
    time_.set_time_frame(frame_count());
    value_text_ = time_.to_string();
}

void slider_ltc::send_value_event(bool final, bool first) {
    event e;
    e.type = item_type_slider_ltc;
    e.id = id_;
    e.string_id = string_id_;
    e.event_type = 12;
    e.value_type = event_value_double;
    e.d_value = value_;
    e.b_value = first;
    e.need_remote_update = final;
    send_event(std::move(e));
}

int slider_ltc::fill_pixels(int n) const {
    if (value_ >= max_value_ || max_value_ <= min_value_) return n;
    const int fill = to_int_truncated((value_ - min_value_) / (max_value_ - min_value_) * n);
    return clamp_to_range(fill, 0, std::max(n, 0));
}

// ---- Keys and mouse -------------------------------------------------------------------

bool slider_ltc::on_key(int key, int* key_action) {
    if (item::on_key(key, key_action)) return true;
    if (slider_shared::is_value_editor_key(key, key_action) && editable_ && !edit_enable_) open_value_editor();
    return false;
}

bool slider_ltc::on_mouse(const item_mouse_event& m) {
    if (m.button != mouse_button_left) return false;
    kglui_interface* ui = kglui_interface::instance();
    const double range = max_value_ - min_value_;
    switch (m.state) {
        case mouse_pressed:
            system_tools::instance().hide_cursor();
            press_anchor_ = vector2i{m.position.x() - m.local_position.x(), m.position.y()};
            pointer_.press(*ui, m.position, zoomable_);
            press_value_ = value_;
            dragged_ = false;
            pressed_ = true;
            break;
        case mouse_double_clicked:
            if (!editable_) return false;
            open_value_editor();
            dragged_ = false;
            pressed_ = false;
            break;
        case mouse_released: {
            if (dragged_) {
                const int offset = slider_shared::value_offset(value_, min_value_, range, size_.x());
                ui->set_cursor_position(ui->ui_to_window(press_anchor_ + vector2i{offset, 0}));
            }
            system_tools::instance().show_cursor();
            send_value_event(true, false);
            press_value_ = value_;
            dragged_ = false;
            pressed_ = false;
            break;
        }
        case mouse_dragged: {
            if (!pressed_) return false;
            const int d = pointer_.follow(m.position).x();
            if (d == 0) return true;
            // A bar without width takes no step.
            double step = size_.x() > 0 ? range * d / size_.x() : 0.0;
            if (m.shift) step *= 0.1;
            value_ = clamp_to_range(value_ + step, min_value_, max_value_);
            send_value_event(false, !dragged_);
            pointer_.warp_if_far(*ui);
            dragged_ = true;
            break;
        }
        default:
            return false;
    }
    update_value_text();
    return true;
}

// ---- Value editor ---------------------------------------------------------------------

void slider_ltc::open_value_editor() {
    if (!KESH_ASSERT(edit_enable_ == false && value_editor_w_ == 0)) return;
    edit_enable_ = true;
    time_.set_time_frame(frame_count());
    editor_text_ = time_.to_string();
    value_editor_options options;
    options.text = editor_text_;
    options.text_mode = 6;
    open_value_editor_of(*this, value_editor_w_, options,
                         guarded([this](const event& e) { on_value_editor_event(e); }),
                         [this](const vector2i& field_size) {
                             return value_editor_centred(*this, size_.y(), field_size);
                         });
    press_value_ = value_;
}

void slider_ltc::close_value_editor() {
    close_value_editor_of(*this, value_editor_w_, true);
    edit_enable_ = false;
}

void slider_ltc::on_value_editor_event(const event& e) {
    if (e.event_type == 7) {
        close_value_editor();
        // The time code as it was shown (Escape, or Enter on an untouched
        // text) keeps the value, also a value between two frames.
        kesh::time typed = time_;
        if (e.s_value != editor_text_ && parse_time_code(e.s_value, typed)) {
            const double frames = static_cast<double>(typed.get_time_frame());
            if (frames != value_) {
                value_ = frames;
                update_value_text();
            }
        }
        send_value_event(true, value_ != press_value_);
        press_value_ = value_;
    } else if (e.event_type == 23) {
        close_value_editor();
    }
}

// ---- Drawing --------------------------------------------------------------------------

void slider_ltc::init_draw() {
    geometry_.resize(geometry_vertices, GL_STREAM_DRAW);
}

void slider_ltc::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    if (geometry_.count() < geometry_vertices) return;
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    const float w = static_cast<float>(size_.x());
    const float h = static_cast<float>(size_.y());
    const float fill = static_cast<float>(fill_pixels(size_.x() - 2));
    gl::vertex_v2f* v = geometry_.map_buffer();
    slider_shared::bar_quads(v, x, y, w, h, fill);
    geometry_.unmap_buffer();
}

void slider_ltc::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("slider_ltc::on_draw()");
    if (geometry_.count() < geometry_vertices) return;
    kglui_interface* ui = kglui_interface::instance();
    ui->set_program_mode(program_mode_2d);
    slider_shared::draw_clip_bar(*ui, geometry_, hovered_, pressed_, opacity);
    if (edit_enable_) return;
    font_manager& fonts = font_manager::instance();
    const int tw = fonts.text_width(value_text_, font_);
    const int line_height = fonts.line_height(font_);
    ui->draw_text(text_cache_, position.x() + size_.x() / 2 - tw / 2,
                  position.y() + size_.y() / 2 + line_height / 2, value_text_, opacity, font_, false);
}

}  // namespace kesh::kglui
