/*
 * Lets the pointer choose a colour and draws the wheel, sliders and swatches that show it. A press
 * records in grab_ which control was hit; while it is held, apply_grab turns pointer positions
 * into a new colour, whereas the arrow and the presets act on release. The control that was moved
 * decides which of colour_ and hsv_ is written first, and the other is derived from it. Hit
 * testing, dragging and drawing each work out the layout from size_, so a change to one formula
 * must be made in all of them.
 */
#include "kesh/gl/ui/kglui/color_picker.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr colour4d black{0.0, 0.0, 0.0, 1.0};
constexpr colour4d white{1.0, 1.0, 1.0, 1.0};

// Rounds to the nearest step by adding a half before truncating: 0.5 gives 127.5 + 0.5 = 128, and
// 0.2 gives 51.
int channel_255(double value) {
    return to_int_truncated(value * 255.0 + 0.5);
}

bool inside(int value, int low, int high) {
    return low <= value && value <= high;
}

bool inside(double value, double low, double high) {
    return low <= value && value <= high;
}

// The alpha is passed separately because the rgb triple has none; callers hand in the drawing
// opacity.
gl::vertex_c4f_v2f coloured(const color_picker::rgb& c, float alpha, double x, double y) {
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), alpha,
            static_cast<float>(x), static_cast<float>(y)};
}

}  // namespace

color_picker::color_picker(const std::string& name, int id) : item(name, id) {
    // The item part is already built, so colour_ has its starting value; deriving hsv_ from it
    // makes the two agree from the start.
    rgb_to_hsv(colour_[0], colour_[1], colour_[2]);
    set_size(140, is_extended_ ? 320 : 200);
}

color_picker::~color_picker() = default;

void color_picker::add_look(look_hasher& h) const {
    // Different HSV triples can give the same RGB: at value 0 any hue is black, yet the wheel's
    // marker still moves. The colour alone would therefore miss such a change.
    for (double x : hsv_) h.add(x);
    h.add(is_extended_);
}

color_picker::hsv color_picker::hsv_of(double r, double g, double b) {
    const double v = std::max({r, g, b});
    double s = 0.0;
    // The hue stays at −1 degree when the colour is nearly black or has almost no saturation,
    // since neither has a usable hue. After the division by 360 this is picker_undefined_hue.
    double h = -1.0;
    if (v > 0.001) {
        const double delta = v - std::min({r, g, b});
        s = delta / v;
        if (s >= 0.001) {
            // The largest channel is found by comparing 8-bit steps, so channels that differ by
            // less than a step count as equal; red is then preferred over green, and green over
            // blue.
            const int top = channel_255(v);
            if (top == channel_255(r)) {
                // The result is in sixths of a turn, with offsets 0, 2 and 4 for red, green and
                // blue. Orange (1, 0.5, 0) gives 0.5, so 30 degrees, returned as about 0.083
                // turns.
                h = (g - b) / delta;
            } else if (top == channel_255(g)) {
                h = (b - r) / delta + 2.0;
            } else {
                h = (r - g) / delta + 4.0;
            }
            h *= 60.0;
            // Colours between magenta and red come out negative: (1, 0, 1) gives −1, so −60
            // degrees, which becomes 300.
            if (!(h >= 0.0)) h += 360.0;
            if (h > 360.0) h -= 360.0;
        }
    }
    return {h / 360.0, s, v};
}

color_picker::rgb color_picker::rgb_of(double hue, double saturation, double value) {
    // Without saturation the hue has no effect, so an undefined one is harmless here.
    if (saturation < 0.001) return {value, value, value};
    int d = to_int_truncated(hue * 360.0);
    // Hues from 359.5 degrees up to a full turn round to 360 and are taken as 0, so the end of the
    // hue slider gives pure red. Other hues are cut to whole degrees: 120.9 becomes 120.
    if (to_int_truncated(hue * 360.0 + 0.5) == 360) d = 0;
    d %= 360;
    const double sixth = d / 60.0;
    // The sector picks which channel is highest and which lowest, and f is the way through it. A
    // hue of 0.25 turns is 90 degrees: sixth is 1.5, sector 1 and f 0.5, so full saturation and
    // value give q = 0.5 and p = 0, the colour (0.5, 1, 0).
    const int sector = static_cast<int>(std::trunc(sixth));
    const double f = sixth - sector;
    const double p = (1.0 - saturation) * value;
    const double q = (1.0 - f * saturation) * value;
    const double t = (1.0 - (1.0 - f) * saturation) * value;
    rgb c;
    switch (sector) {
        case 0: c = {value, t, p}; break;
        case 1: c = {q, value, p}; break;
        case 2: c = {p, value, t}; break;
        case 3: c = {p, q, value}; break;
        case 4: c = {t, p, value}; break;
        default: c = {value, p, q}; break;
    }
    // An undefined hue (−1 degree) with a saturation gives a fraction below
    // 0 and so a channel outside [0, 1].
    for (double& channel : c) channel = clamp_to_range(channel, 0.0, 1.0);
    return c;
}

color_picker::rgb color_picker::preset_colour(int code) {
    switch (code) {
        case 9: return {1.0, 0.0, 0.0};
        case 10: return {1.0, 1.0, 0.0};
        case 11: return {0.0, 1.0, 0.0};
        case 12: return {0.0, 1.0, 1.0};
        case 13: return {0.0, 0.0, 1.0};
        case 14: return {1.0, 0.0, 1.0};
        case 15: return {0.0, 0.0, 0.0};
        case 16: return {0.2, 0.2, 0.2};
        case 17: return {0.4, 0.4, 0.4};
        case 18: return {0.6, 0.6, 0.6};
        case 19: return {0.8, 0.8, 0.8};
        // Also the answer for code 20, the last swatch.
        default: return {1.0, 1.0, 1.0};
    }
}

void color_picker::rgb_to_hsv(double r, double g, double b) {
    hsv_ = hsv_of(r, g, b);
}

// hsv_ is not touched; callers set it themselves. Deriving it back from the RGB would lose the hue
// of a grey or black and round the rest to whole degrees.
void color_picker::hsv_to_rgb(double hue, double saturation, double value) {
    const rgb c = rgb_of(hue, saturation, value);
    colour_[0] = c[0];
    colour_[1] = c[1];
    colour_[2] = c[2];
}

// The caller checks that c_id_ is valid; this method sends whatever id it holds.
void color_picker::send_colour_event(bool final) {
    event e;
    e.type = item_type_color_picker;
    e.event_type = event_kind::value_changed;
    e.id = c_id_;
    e.string_id = c_sid_;
    e.a_data = colour_[0];
    e.b_data = colour_[1];
    e.c_data = colour_[2];
    e.b_value = final;
    send_event(std::move(e));
}

// Works in whole pixels. At a width of 140, c is 60 and a is 11: the wheel's square covers x 10 to
// 130 and y 40 to 160, and the arrow x 62 to 78 and y 182 to 190.
int color_picker::grab_at(const vector2i& p) const {
    const int w = size_.x();
    const int c = (w - 20) / 2;
    const int a = (w - 70) / 6;
    const int half = w / 2;
    const int x = p.x();
    const int y = p.y();
    // The whole square around the wheel takes the press, corners included; apply_grab then limits
    // the saturation to 1.
    if (inside(x, 10, 2 * c + 10) && inside(y, 40, 2 * c + 40)) return picker_grab_wheel;
    // Tested before the extended-form check, so the same spot opens and closes the extended form.
    if (inside(x, half - 8, half + 8) && inside(y, 2 * c + 62, 2 * c + 70)) return picker_grab_arrow;
    if (!is_extended_) return picker_grab_none;
    for (int row = 0; row < 3; ++row) {
        // Rows are 30 pixels apart, and each takes 14 pixel lines: the 10-pixel gradient and the
        // marker tip below it.
        const int top = 2 * c + 70 + 30 * row;
        if (!inside(y, top, top + 13)) continue;
        if (inside(x, 10, half - 10)) return picker_grab_red + row;
        if (inside(x, half + 10, 2 * half - 10)) return picker_grab_hue + row;
    }
    for (int row = 0; row < 2; ++row) {
        const int top = row == 0 ? 2 * c + 130 + 3 * a : 2 * c + 140 + 4 * a;
        if (!inside(y, top, top + a)) continue;
        for (int i = 0; i < 6; ++i) {
            const int left = 10 + i * (a + 10);
            // Codes run left to right, then down: the third cell of the second row is 9 + 6 + 2 =
            // 17.
            if (inside(x, left, left + a)) return picker_grab_first_preset + 6 * row + i;
        }
    }
    return picker_grab_none;
}

bool color_picker::in_preset_cell(int code, const vector2i& p) const {
    if (code < picker_grab_first_preset || code > picker_grab_last_preset) return false;
    const int w = size_.x();
    const int c = (w - 20) / 2;
    // The same fractional cell size as in draw_sliders, so the release is tested against the
    // swatch as it is drawn.
    const double a = (w - 70) / 6.0;
    const int row = (code - picker_grab_first_preset) / 6;
    const int i = (code - picker_grab_first_preset) % 6;
    const double top = row == 0 ? 2.0 * c + 130.0 + 3.0 * a : 2.0 * c + 140.0 + 4.0 * a;
    const double left = 10.0 + i * (a + 10.0);
    return inside(static_cast<double>(p.y()), top, top + a) && inside(static_cast<double>(p.x()), left, left + a);
}

void color_picker::apply_grab(const vector2i& p) {
    const int w = size_.x();
    const int c = (w - 20) / 2;
    // The width draw_sliders uses for the gradients: 50 at a picker width of 140. It reaches 0 at
    // a width of 40, where the divisions below would fail.
    const double slider_width = w / 2.0 - 20.0;
    switch (grab_) {
        case picker_grab_wheel: {
            // No wheel to measure against in a picker narrower than 22.
            if (c <= 0) return;
            const double dx = p.x() - c - 10;
            const double dy = p.y() - c - 40;
            // The distance from the centre as a share of the radius: 30 across and 40 down on a
            // radius of 60 gives 50 / 60, about 0.83. Beyond the rim it stays at 1, so a drag may
            // leave the wheel and still set the hue.
            hsv_[1] = std::min(1.0, std::sqrt(dx * dx + dy * dy) / c);
            double angle = 0.0;
            if (dx != 0.0) {
                // The angle starts straight down and runs clockwise on screen, as the wheel is
                // drawn: left is a quarter turn, up a half and right three quarters. atan covers
                // only half a circle, so the sign of dx chooses which half to add.
                angle = std::atan(dy / dx) + (dx > 0.0 ? 4.712388981 : 1.570796327);
            } else {
                // Straight above or below the centre the division would be by zero, so the two
                // angles are given directly; the centre itself counts as hue 0.
                angle = dy >= 0.0 ? 0.0 : 3.141592654;
            }
            hsv_[0] = angle / two_pi;
            // The value is kept, so moving on the wheel does not change the brightness.
            hsv_to_rgb(hsv_[0], hsv_[1], hsv_[2]);
            break;
        }
        case picker_grab_red:
        case picker_grab_red + 1:
        case picker_grab_red + 2:
            if (slider_width <= 0.0) return;
            // The grab code less the first one is the channel index. At a width of 140, x = 35
            // gives 25 / 50 = 0.5; the clamp holds the end value when the pointer passes either
            // end.
            colour_[grab_ - picker_grab_red] = clamp_to_range((p.x() - 10.0) / slider_width, 0.0, 1.0);
            rgb_to_hsv(colour_[0], colour_[1], colour_[2]);
            break;
        case picker_grab_hue:
        case picker_grab_hue + 1:
        case picker_grab_hue + 2:
            if (slider_width <= 0.0) return;
            // The right column starts at half the width plus 10, which equals slider_width + 30: x
            // = 80 at a width of 140.
            hsv_[grab_ - picker_grab_hue] = clamp_to_range((p.x() - 30.0 - slider_width) / slider_width, 0.0, 1.0);
            hsv_to_rgb(hsv_[0], hsv_[1], hsv_[2]);
            break;
        default:
            break;
    }
}

bool color_picker::on_mouse(const item_mouse_event& m) {
    const vector2i& p = m.local_position;
    if (m.state == mouse_pressed) {
        grab_ = grab_at(p);
    } else if (m.state == mouse_released) {
        // The pointer must still be over the arrow, so a press can be called off by moving away
        // before release.
        if (grab_ == picker_grab_arrow && grab_at(p) == picker_grab_arrow) {
            is_extended_ = !is_extended_;
            size_ = vector2i{140, is_extended_ ? 360 : 200};
            // The height has just changed, so the parent is told to work out its own size again.
            if (parent_ != nullptr) parent_->update_size();
        } else if (grab_ >= picker_grab_first_preset && grab_ <= picker_grab_last_preset && in_preset_cell(grab_, p)) {
            const rgb c = preset_colour(grab_);
            colour_[0] = c[0];
            colour_[1] = c[1];
            colour_[2] = c[2];
            rgb_to_hsv(c[0], c[1], c[2]);
        }
        // Cleared before apply_grab runs, so a release does not move the wheel or a slider; their
        // last press or drag position stands.
        grab_ = picker_grab_none;
    }
    apply_grab(p);

    // Sent after the colour has settled, so a preset chosen by this release is already in the
    // event. It goes out even when no control is held.
    if (c_id_ != invalid_id) send_colour_event(m.state == mouse_released);
    if (lb_id_ != invalid_id) {
        if (item* button = kglui_interface::instance()->find_item_by_name(lb_id_, lb_sid_, item_type_button))
            button->set_colours(colour_, colour_);
    }
    return true;
}

void color_picker::draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("color_picker::draw()");
    kglui_interface* ui = kglui_interface::instance();
    gl::engine& engine = gl::engine::instance();
    const double x = position.x();
    const double y = position.y();
    const int w = size_.x();
    const int c = (w - 20) / 2;
    ui->set_program_mode(program_mode::texture_2d);

    ui->set_colour(colour_, draw_mode::pure_colour, opacity, 1.0f, false);
    engine.draw_filled_rect(static_cast<float>(x + 10), static_cast<float>(y + 10), static_cast<float>(w - 20), 20.0f);
    engine.enable_line_smooth(true);
    engine.set_line_width(1.0f);
    ui->set_colour(white, draw_mode::pure_colour, opacity, 1.0f, false);
    engine.draw_rect_outline(static_cast<float>(x + 10), static_cast<float>(y + 10), static_cast<float>(w - 20),
                             20.0f);

    if (c > 0) {
        const double cx = x + c + 10;
        const double cy = y + c + 40;
        const double value = hsv_[2];
        std::vector<gl::vertex_c4f_v2f> fan;
        // One centre vertex and 91 rim vertices, from 0 to 360 degrees in steps of 4.
        fan.reserve(92);
        // The centre is the grey of the current value and the rim is fully saturated; blending
        // across the triangles gives the saturations between. The last rim vertex repeats the
        // first position and closes the circle.
        fan.push_back(coloured(rgb_of(0.0, 0.0, value), opacity, cx, cy));
        for (int degrees = 0; degrees <= 360; degrees += 4) {
            const double theta = degrees * two_pi / 360.0;
            fan.push_back(coloured(rgb_of(degrees / 360.0, 1.0, value), opacity, cx - c * std::sin(theta),
                                   cy + c * std::cos(theta)));
        }
        gl::draw_colored_vertex_list(fan, GL_TRIANGLE_FAN);

        const double radius = c * hsv_[1];
        // The reverse of the wheel case in apply_grab, so the marker lies under the pointer that
        // set it. With a radius of 60, hue 0.25 and saturation 0.5 put it 30 pixels left of the
        // centre.
        const double mx = cx - radius * std::sin(two_pi * hsv_[0]);
        const double my = cy + radius * std::cos(two_pi * hsv_[0]);
        engine.set_line_width(2.0f);
        ui->set_colour(black, draw_mode::pure_colour, 0.8f * opacity, 1.0f, false);
        engine.draw_rect_outline(static_cast<float>(mx - 2), static_cast<float>(my - 2), 4.0f, 4.0f);
    }
    ui->set_draw_colour(draw_mode::tint_keeping_white, opacity, 1.0f, false);

    if (!is_extended_) {
        const double half = w / 2.0;
        engine.set_line_width(2.0f);
        ui->set_colour(white, draw_mode::pure_colour, opacity, 1.0f, false);
        engine.draw_line(static_cast<float>(x + half - 6), static_cast<float>(y + 2 * c + 64),
                         static_cast<float>(x + half), static_cast<float>(y + 2 * c + 70));
        engine.draw_line(static_cast<float>(x + half), static_cast<float>(y + 2 * c + 70),
                         static_cast<float>(x + half + 6), static_cast<float>(y + 2 * c + 64));
    } else {
        draw_sliders(static_cast<float>(x), static_cast<float>(y), opacity);
    }

    // Line width and smoothing are state of the shared engine, so they are not left at the values
    // used here.
    engine.set_line_width(1.0f);
    engine.enable_line_smooth(false);
    ui->set_program_mode(program_mode::rectangle);
    frame_stamp_ = ui->frame_number();
}

void color_picker::draw_sliders(float x, float y, float opacity) {
    kglui_interface* ui = kglui_interface::instance();
    gl::engine& engine = gl::engine::instance();
    const int w = size_.x();
    const int c = (w - 20) / 2;
    const double sw = w / 2.0 - 20.0;
    const double a = (w - 70) / 6.0;
    const double columns[2] = {x + 10.0, x + w / 2.0 + 10.0};
    const double r = colour_[0], g = colour_[1], b = colour_[2];
    const double h = hsv_[0], s = hsv_[1], v = hsv_[2];

    // The six gradients: colour stops spread evenly over the slider.
    const std::array<std::vector<rgb>, 6> stops = {{
        {{0.0, g, b}, {1.0, g, b}},
        {{r, 0.0, b}, {r, 1.0, b}},
        {{r, g, 0.0}, {r, g, 1.0}},
        {{1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 1.0, 1.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 1.0},
         {1.0, 0.0, 0.0}},
        {rgb_of(h, 0.0, v), rgb_of(h, 1.0, v)},
        {rgb_of(h, s, 0.0), rgb_of(h, s, 1.0)},
    }};
    const std::array<double, 6> quantities = {r, g, b, h, s, v};
    static constexpr const char* names[6] = {"R : ", "G : ", "B : ", "H : ", "S : ", "V : "};

    for (int k = 0; k < 6; ++k) {
        // The first three go in the left column and the rest in the right: k = 4, saturation,
        // lands in the second row on the right, matching grab code 3 + 4 = 7.
        const double left = columns[k / 3];
        const double top = y + 2 * c + 70 + 30 * (k % 3);
        // The text drawn for the previous slider may have switched the program.
        ui->set_program_mode(program_mode::texture_2d);
        ui->set_colour(white, draw_mode::pure_colour, opacity, 1.0f, false);
        const std::vector<rgb>& colours = stops[k];
        std::vector<gl::vertex_c4f_v2f> strip;
        strip.reserve(colours.size() * 2);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            // Stops are spread from end to end: with seven stops on 50 pixels, the fourth lies 25
            // pixels in. There are at least two stops, so the divisor is not 0.
            const double px = left + sw * static_cast<double>(i) / static_cast<double>(colours.size() - 1);
            strip.push_back(coloured(colours[i], opacity, px, top));
            strip.push_back(coloured(colours[i], opacity, px, top + 10.0));
        }
        gl::draw_colored_vertex_list(strip, GL_TRIANGLE_STRIP);

        // The marker's tip stands at the slider's value, the place where a press in apply_grab
        // would set that same value.
        const double tip_x = left + sw * quantities[k];
        const double tip_y = top + 13.0;
        engine.set_line_width(2.0f);
        ui->set_colour(white, draw_mode::pure_colour, opacity, 1.0f, false);
        engine.draw_line(static_cast<float>(tip_x - 3), static_cast<float>(tip_y), static_cast<float>(tip_x),
                         static_cast<float>(tip_y - 3));
        engine.draw_line(static_cast<float>(tip_x), static_cast<float>(tip_y - 3), static_cast<float>(tip_x + 3),
                         static_cast<float>(tip_y));

        std::ostringstream text;
        text << names[k] << std::fixed << std::setprecision(3) << quantities[k];
        ui->draw_text(slider_label_caches_[k], to_int_truncated(left), to_int_truncated(top - 1), text.str(),
                      opacity, font_, false);
    }

    ui->set_program_mode(program_mode::texture_2d);
    for (int code = picker_grab_first_preset; code <= picker_grab_last_preset; ++code) {
        const int row = (code - picker_grab_first_preset) / 6;
        const int i = (code - picker_grab_first_preset) % 6;
        const double top = y + (row == 0 ? 2.0 * c + 130.0 + 3.0 * a : 2.0 * c + 140.0 + 4.0 * a);
        const double left = x + 10.0 + i * (a + 10.0);
        // Drawing and picking share preset_colour and the grab codes, so the swatch shown is the
        // colour that a click sets.
        const rgb p = preset_colour(code);
        ui->set_colour(colour4d{p[0], p[1], p[2], 1.0}, draw_mode::pure_colour, opacity, 1.0f, false);
        engine.draw_filled_rect(static_cast<float>(left), static_cast<float>(top), static_cast<float>(a),
                                static_cast<float>(a));
    }
}

}  // namespace kesh::kglui
