#pragma once

// The colour picker (type 18): an RGB colour chosen on a hue and saturation
// wheel and, in the extended form, with six sliders (red, green, blue, hue,
// saturation, value) and twelve preset swatches.
//
// The picker holds the colour both as RGB and as HSV and keeps the two in
// step; the alpha is never changed. It has no id of its own for its results:
// every mouse event it gets sends the colour (value_changed, red, green and
// blue in a_data, b_data, c_data, b_value set on the release) under the
// connected id c_id_ while that is valid, and hands the colour to the linked
// button lb_id_ / lb_sid_ when there is one.
//
// Layout (pixels from the top-left corner; W the width, c = (W − 20) / 2 the
// wheel radius, a = (W − 70) / 6 the preset cell): the swatch at (10, 10),
// W − 20 wide and 20 high; the wheel around (c + 10, c + 40); the expand
// arrow below it; in the extended form the slider rows at 2c + 70, 2c + 100
// and 2c + 130 (RGB on the left, HSV on the right) and the preset rows at
// 2c + 130 + 3a and 2c + 140 + 4a. A picker too narrow for a wheel or for the
// sliders leaves the colour as it is when they are pressed.

#include <array>
#include <string>

#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

// Controls the pointer holds (color_picker::grab_).
inline constexpr int picker_grab_none = 0;
inline constexpr int picker_grab_wheel = 1;
inline constexpr int picker_grab_arrow = 2;
inline constexpr int picker_grab_red = 3;    // then green 4, blue 5
inline constexpr int picker_grab_hue = 6;    // then saturation 7, value 8
inline constexpr int picker_grab_first_preset = 9;
inline constexpr int picker_grab_last_preset = 20;

// The hue (in turns) of a colour without one: −1 degree.
inline constexpr double picker_undefined_hue = -1.0 / 360.0;

class color_picker : public item {
public:
    using rgb = std::array<double, 3>;
    using hsv = std::array<double, 3>;  // hue in turns, saturation, value

    // White, extended: 140 × 320 (140 × 200 when not extended).
    color_picker(const std::string& name, int id);
    ~color_picker() override;

    int get_type() const override { return item_type_color_picker; }
    void read_state(std::istream& in) override;                     // color_picker_state_impl.cpp
    void write_state(std::ostream& out) const override;             // color_picker_state_impl.cpp
    // The whole drawing; the frame stamp as the item's draw sets it.
    void draw(const vector2i& position, float opacity) override;
    // Always handled.
    bool on_mouse(const item_mouse_event& record) override;
    // The wheel's marker and the sliders (the colour is the item's), and the
    // extended form.
    void add_look(look_hasher& h) const override;

    // hsv_ from an RGB triple.
    void rgb_to_hsv(double r, double g, double b);
    // r, g and b of colour_ from an HSV triple (the alpha stays).
    void hsv_to_rgb(double hue, double saturation, double value);
    // value_changed under c_id_ / c_sid_ with the colour; `final` on a release.
    void send_colour_event(bool final);

    // The conversions themselves. A hue is taken in whole degrees; every
    // channel of the RGB answer lies in [0, 1], also for an undefined or
    // out-of-range hue.
    static hsv hsv_of(double r, double g, double b);
    static rgb rgb_of(double hue, double saturation, double value);
    // The colour of a preset grab code (9..20); white for any other code.
    static rgb preset_colour(int grab_code);

    // The control a press at a local point takes (picker_grab_*).
    int grab_at(const vector2i& local_point) const;
    // Whether a local point lies in the preset cell of a grab code, measured
    // with the unrounded cell size.
    bool in_preset_cell(int grab_code, const vector2i& local_point) const;

    int c_id_ = invalid_id;
    std::string c_sid_;
    int lb_id_ = invalid_id;
    std::string lb_sid_;
    // The chosen colour is the item's first colour (colour_), white at
    // first; hsv_ follows it.
    hsv hsv_{picker_undefined_hue, 0.0, 1.0};
    bool is_extended_ = true;
    int grab_ = picker_grab_none;
    // The six slider labels' cached texts (R, G, B, H, S, V).
    std::array<cached_text, 6> slider_label_caches_;

private:
    // The held control acts on the pointer.
    void apply_grab(const vector2i& local_point);
    void draw_sliders(float x, float y, float opacity);
};

}  // namespace kesh::kglui
