#pragma once

// The toolkit's one-value slider (type 4): a double value between a minimum
// and a maximum, shown as a bar with an optional value text. Containers use
// sliders of skin type 6 as their scroll bars.
//
// The width member always holds the slider's length and the height member
// its thickness; a vertical slider reports them swapped through get_size and
// is drawn rotated by 90 degrees.
//
// Mouse: a press hides the pointer; every drag step changes the value by the
// pointer's movement along the slider since its last report, and a pointer
// that came far from the press point is put back there, so that a mouse drags
// on past the screen's edge while an absolute pointer moves the value in
// proportion (drag_pointer); the release shows it again at the position of
// the value. Shift makes the steps ten times finer,
// Shift+Ctrl a thousand times; Ctrl lets a drag leave the range (not on a
// scroll bar); Ctrl+Alt on the press restores the value the slider was built
// with. The wheel (when the item's wheel flag is set) steps by 5 % of the
// range, 1 % with Shift. F2 and a double press open the value editor.

#include <optional>
#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/value_slider.h"

namespace kesh::kglui {

// Scroll-bar zones (skin type 6) answered by slider::zone_at.
inline constexpr int scroll_zone_none = 0;
inline constexpr int scroll_zone_start_box = 1;
inline constexpr int scroll_zone_knob = 2;
inline constexpr int scroll_zone_end_box = 3;
inline constexpr int scroll_zone_track_before = 4;
inline constexpr int scroll_zone_track_after = 5;

class slider : public value_slider<slider, double> {
public:
    slider(const std::string& name, int id, double value, double min_value, double max_value);
    // Copies every member but an open value editor; the copy gets its own
    // geometry.
    slider(const slider& other) = default;

    int get_type() const override { return item_type_slider; }
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;
    // A changed label is set through the item and the value text rebuilt.
    void set_label(const std::string& text) override;
    // (thickness, length) when vertical: the width member always holds the length.
    vector2i get_size() const override;
    // Label, value, minimum and maximum; empty for a scroll bar.
    std::string get_tooltip() const override;
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    // The wheel, then the gesture of the left button (value_slider_base).
    bool on_mouse(const item_mouse_event& record) override;
    void on_mouse_over(const vector2i& local_point) override;
    void on_mouse_out() override;
    // value_changed with the slider's id sets the value when it differs.
    void apply_event(const event& e) override;

    // The slider's skin-type setter: for type 4 the height becomes the larger
    // of the picture's height and 14; for other types the picture's height
    // (kept when there is none). The width never changes.
    void apply_skin_type(int skin_type);
    // Any value; the printed decimals are capped (max_printed_decimals).
    void set_slider_precision(int precision);
    // Rebuilds the value text from the value (fixed notation with
    // slider_precision_ decimals, after the display label and ": ").
    void update_value_text() override;
    const std::string& get_value_text() const { return value_text_; }
    // Sets the width member (the length) when positive.
    void set_length(int length);
    // Sends value_changed with the value; `final` ends a gesture, `first`
    // starts one.
    void send_value_event(bool final, bool first) override;

    // Pixels of an inner length n that the value fills (0..n).
    int fill_pixels(int n) const;
    // Scroll bars: the part of the track the knob covers, from the parent's
    // view and content (0.2 without a parent).
    double knob_fraction() const;
    // Scroll bars: knob start and end along the slider, local pixels. The
    // knob is never shorter than scroll_knob_min_length (or the whole track
    // when that is shorter), so a long content still leaves a knob to grab.
    int knob_start() const;
    int knob_end() const;
    static constexpr int scroll_knob_min_length = 16;
    // Scroll bars: after a wheel, box or track step from `before`, lets the
    // parent put its vertical scroll on a row boundary.
    void snap_scroll_step(double before);
    // Scroll bars: the zone under a local point (scroll_zone_*); 0 for other
    // skin types.
    int zone_at(const vector2i& local_point) const;

    double get_value() const { return value_; }
    double get_min_value() const { return min_value_; }
    double get_max_value() const { return max_value_; }

    // The printed decimals never exceed this, whatever the precision.
    static constexpr int max_printed_decimals = 20;

    int slider_precision_ = 2;
    int slider_edit_precision_ = -1;
    bool vertical_ = false;
    std::string value_text_;
    int pressed_zone_ = 0;
    int hover_zone_ = 0;
    gl::gl_vertex_array<gl::vertex_t2f_v2f> geometry_;

protected:
    const char* state_element() const override { return "slider"; }
    void write_own_state(std::ostream& out) const override;                          // slider_state_impl.cpp
    bool read_own_state(state::element_reader& r, const std::string& token) override;  // slider_state_impl.cpp
    // Sets the press anchor (the start edge on the pointer's line) and, on a
    // scroll bar, steps by the zone pressed.
    void on_gesture_press(const item_mouse_event& m) override;
    bool on_gesture_step(const vector2i& moved, const item_mouse_event& m) override;
    // On the value, along the slider from the press anchor.
    std::optional<vector2i> pointer_after_drag() const override;
    // A release that followed no drag starts and ends its gesture.
    bool release_is_first(bool dragged) const override { return !dragged; }
    void on_gesture_release() override { pressed_zone_ = 0; }
    value_editor_options editor_options() const override;
    void take_typed_text(const std::string& text) override;

private:
    // The along coordinate of a point (x, or y when vertical).
    int along(const vector2i& point) const { return vertical_ ? point.y() : point.x(); }
    int across(const vector2i& point) const { return vertical_ ? point.x() : point.y(); }
    // The parent's hidden fraction on the slider's axis (0 when the bar is
    // not shown or there is no content).
    double hidden_fraction() const;
    // Clamps the value to [min, max] with the non-asserting clamp.
    void clamp_value();
    void draw_value_text(const vector2i& position, int dx, float opacity);
};

}  // namespace kesh::kglui
