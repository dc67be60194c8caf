#pragma once

// The two-axis slider (type 15): a point (x, y) inside a rectangle of values,
// shown as a crosshair in a box with an optional two-line text (the display
// label and the value pair). Larger y values lie higher on screen.
//
// Mouse (left button only; no wheel): a press hides the pointer; every drag
// step moves the point by the pointer's movement since its last report
// (upwards is positive y), clamped to the rectangle; a pointer that came far
// from the press point is put back there (drag_pointer); the release shows
// it again where it is. Shift makes the steps ten times
// finer; Ctrl moves the point diagonally by the larger of the two steps,
// stopping at the first bound reached; Ctrl+Alt on the press restores the
// value the slider was built with. F2 and a double press open the value
// editor (two numbers separated by a blank).

#include <memory>
#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/value_slider.h"

namespace kesh::kglui {

class slider_2d : public value_slider<slider_2d, vector2d> {
public:
    // 120 by 40, skin type 15.
    slider_2d(const std::string& name, int id, const vector2d& value, const vector2d& min_value,
              const vector2d& max_value);
    // Copies every member but an open value editor; the copy gets its own
    // geometry.
    slider_2d(const slider_2d& other) = default;

    int get_type() const override { return item_type_slider_2d; }
    // Label, value, minimum and maximum, each pair as "x y".
    std::string get_tooltip() const override;
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    // value_changed with the slider's id sets the value to (a_data, b_data).
    void apply_event(const event& e) override;
    // The texts it shows, after the value and range.
    void add_look(look_hasher& h) const override;

    // Rebuilds the label line and the value line from the value.
    void update_value_text() override;
    const std::string& get_value_text() const { return value_text_; }
    const std::string& get_label_text() const { return label_text_; }
    const vector2d& get_value() const { return value_; }
    // Sends value_changed with the pair as a_data and b_data; `final` ends a
    // gesture, `first` starts one.
    void send_value_event(bool final, bool first) override;

    // Where the point lies along each axis of the box, 0..1 from the left
    // and from the bottom; outside 0..1 when the value lies outside the
    // rectangle unless `clamped`. A range of zero width, an inverted range
    // or a value that is not a number put it in the middle of that axis.
    double fraction_x(bool clamped) const;
    double fraction_y(bool clamped) const;
    // The crosshair's centre in the box drawn at `position` (clamped point).
    vector2d crosshair_point(const vector2i& position, bool clamped) const;

    double mouse_precision_ = 1.0;
    int slider_size_ = 120;
    int slider_precision_ = 2;
    int slider_edit_precision_ = -1;
    std::string label_text_;  // the display label and " : ", or empty
    std::string value_text_;  // x and y, fixed notation
    cached_text value_text_cache_;  // draws the value line
    gl::gl_vertex_array<gl::vertex_v2f> geometry_;

    // The printed decimals never exceed this, whatever the precision.
    static constexpr int max_printed_decimals = 20;

protected:
    const char* state_element() const override { return "slider_2d"; }
    void write_own_state(std::ostream& out) const override;                          // slider_2d_state_impl.cpp
    bool read_own_state(state::element_reader& r, const std::string& token) override;  // slider_2d_state_impl.cpp
    // Moves the point by the pointer's motion (upwards is positive y).
    bool on_gesture_step(const vector2i& moved, const item_mouse_event& m) override;
    // Two numbers separated by a blank, centred across the pad a little
    // below its middle; a number that cannot be read keeps its coordinate.
    value_editor_options editor_options() const override;
    vector2i editor_position(const vector2i& field_size) const override;
    void take_typed_text(const std::string& text) override;
};

}  // namespace kesh::kglui
