#pragma once

// The time-code slider (type 5): a frame count between a minimum and a
// maximum, shown as a filled bar with the value as a time code.
//
// Mouse (left button only; no wheel): as the slider's, along the bar. A
// press hides the pointer; every drag step changes the value by the
// pointer's movement since its last report (a tenth with Shift), always
// inside the range; a pointer that came far from the press point is put back
// there (drag_pointer); the release shows it again at the position of the
// value. F2 and a double press open the value editor (a
// time code).

#include <memory>
#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/value_slider.h"
#include "kesh/timing/time.h"

namespace kesh::kglui {

class slider_ltc : public value_slider<slider_ltc, double> {
public:
    // A minimum that is not >= 0 becomes 0, a maximum that is not >= the
    // minimum the minimum. 120 by 20, skin type 15.
    slider_ltc(const std::string& name, int id, double value, double min_value, double max_value);
    // Copies every member but an open value editor; the copy gets its own
    // geometry.
    slider_ltc(const slider_ltc& other) = default;

    int get_type() const override { return item_type_slider_ltc; }
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    // value_changed with the slider's id sets the value when it differs.
    void apply_event(const event& e) override;
    // The texts it shows, after the value and range.
    void add_look(look_hasher& h) const override;

    // Rebuilds the value text (the value as a time code).
    void update_value_text() override;
    const std::string& get_value_text() const { return value_text_; }
    double get_value() const { return value_; }
    // Sends value_changed with the value; `final` ends a gesture, `first`
    // starts one.
    void send_value_event(bool final, bool first) override;
    // Pixels of an inner length n that the value fills (0..n); all of them
    // when the range has no width.
    int fill_pixels(int n) const;
    // The value as a whole frame count: truncated, NaN as 0, and kept inside
    // the 64-bit range.
    std::int64_t frame_count() const;

    kesh::time time_;  // frame rate 0: the global default
    std::string value_text_;
    gl::gl_vertex_array<gl::vertex_v2f> geometry_;

protected:
    // The state element holds the value and range and the two flags alone.
    const char* state_element() const override { return "slider_ltc"; }
    // No Ctrl+Alt reset: the press only begins the gesture.
    bool resets_on_ctrl_alt() const override { return false; }
    // Sets the press anchor (the bar's left edge on the pointer's line).
    void on_gesture_press(const item_mouse_event& m) override;
    // Along the bar (a tenth with Shift), always inside the range.
    bool on_gesture_step(const vector2i& moved, const item_mouse_event& m) override;
    // On the value, along the bar from the press anchor.
    std::optional<vector2i> pointer_after_drag() const override;
    // The time code of the value; a text that cannot be read keeps the value.
    value_editor_options editor_options() const override;
    void take_typed_text(const std::string& text) override;
};

}  // namespace kesh::kglui
