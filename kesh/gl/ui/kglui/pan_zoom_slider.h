#pragma once

// The pan-zoom slider (type 7): a window [low, high] inside a range
// [min, max], for panning and zooming a view along one axis.
//
// The window is drawn as a band on a track with a knob at each end. Dragging
// a knob moves that end, dragging anywhere else moves the whole window, and
// the wheel (when the item's wheel flag is set, as it is from the start)
// zooms in or out and centres the window on the value under the pointer.
// Every change is sent as a value_changed event with the window in a_data
// and b_data; a double press reports the window with a
// pan_zoom_double_pressed event and changes nothing. Like the slider, a drag hides the pointer; every step moves by the
// pointer's motion since its last report, and a pointer that came far from
// the press point is put back there (drag_pointer), so that a mouse drags on
// past the screen's edge while an absolute pointer moves the window in
// proportion; the release shows it again, moved by the window's travel.
//
// After every gesture min <= low < high <= max holds (the window is at least
// min_window_width wide). A slider whose range or track is empty (max <= min,
// width <= 2 × knob size) draws only its background and ignores drags and
// wheel turns.

#include "kesh/gl/ui/kglui/drag_pointer.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

// Hover parts answered by pan_zoom_slider::part_at.
inline constexpr int pan_zoom_part_none = -1;   // pointer not over the slider
inline constexpr int pan_zoom_part_track = 0;   // track outside the window
inline constexpr int pan_zoom_part_window = 1;
inline constexpr int pan_zoom_part_low_knob = 2;
inline constexpr int pan_zoom_part_high_knob = 3;

class pan_zoom_slider : public item {
public:
    // The smallest width a gesture leaves the window.
    static constexpr double min_window_width = 0.000005;

    // An empty name, the wheel on, 120 × 10.
    pan_zoom_slider(int id, double low_value, double high_value, double min_value, double max_value);
    ~pan_zoom_slider() override;

    int get_type() const override { return item_type_pan_zoom_slider; }
    void read_state(std::istream& in) override;                     // pan_zoom_slider_state_impl.cpp
    void write_state(std::ostream& out) const override;             // pan_zoom_slider_state_impl.cpp
    // The whole drawing (filled rectangles, no vertex array); the frame stamp
    // as the item's draw sets it.
    void draw(const vector2i& position, float opacity) override;
    // The window in the range, the knobs, and the part the pointer lights.
    void add_look(look_hasher& h) const override;
    bool on_mouse(const item_mouse_event& record) override;
    // Hover part and cursor: west-east resize over a knob, arrow elsewhere.
    void on_mouse_over(const vector2i& local_point) override;
    void on_mouse_out() override;
    // value_changed with the slider's id sets the window (kept inside the
    // range; a window with low >= high is reported); a double press's event
    // changes nothing.
    void apply_event(const event& e) override;

    // value_changed with low and high; `final` ends a gesture.
    void send_value_event(bool final);

    // Pixel position of a value from the slider's left edge:
    // (v − min) × (w − 2k) / (max − min) + k; −1 when the range is empty.
    double value_to_pixel(double value) const;
    // The part under a local x (pan_zoom_part_track .. _high_knob).
    int part_at(int local_x) const;

    double get_low_value() const { return low_value_; }
    double get_high_value() const { return high_value_; }

    // The press anchor and the accumulated shift all pan-zoom sliders share:
    // one pointer drags one slider at a time.
    static vector2i press_anchor_;
    static double accumulated_shift_;
    // The hidden pointer of the drag.
    static drag_pointer pointer_;

    double low_value_;
    double high_value_;
    double min_value_;
    double max_value_;
    int knob_size_ = 6;
    bool low_grabbed_ = false;
    bool high_grabbed_ = false;
    bool window_grabbed_ = false;
    int hover_part_ = pan_zoom_part_none;

private:
    double range() const { return max_value_ - min_value_; }
    // Track length in pixels: width − 2 × knob size.
    int track_length() const { return size_.x() - 2 * knob_size_; }
    // A shift of the whole window, limited so that it stays in the range.
    double limit_window_shift(double shift) const;
    // Wheel steps: the window centred on the pointer's value, then the final
    // value event.
    void centre_on_pointer(int local_x);
};

}  // namespace kesh::kglui
