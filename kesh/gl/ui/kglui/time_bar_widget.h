#pragma once

// The time bar (type 34): a black bar over a span from zero to a maximum
// time, with divisions and time labels, a red cursor at the current time and
// an optional reference marker that fades in and out.
//
// Times are `time` values; the bar computes in whole frames. The division
// width adapts to the span and the bar's width: a rounded step of hours,
// minutes, seconds or frames, at least 4 frames, doubled once when it would
// be narrower than the minimum division width. Only the divisions near the
// visible part of the parent are drawn, and no division narrower than one
// pixel. A bar with an empty span or no width draws only its background.
//
// Mouse (every button alike): a drag moves the cursor by the pointer's
// travel since the press, scaled from the bar's width to the span and kept
// inside it; a double press jumps to the pointer. Each drag step sends a
// value event (value_changed, the frame count in d_value) without, a release
// or a double press one with the need-remote-update flag.

#include <cstdint>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/timing/time.h"

namespace kesh::kglui {

class time_bar_widget : public item {
public:
    // The division step of one draw: frames per division and its width in
    // pixels (0 and 0 when the bar has no span or no width).
    struct division_step {
        std::int64_t frames = 0;
        double pixels = 0.0;
    };

    // An empty name, 120 × 30.
    explicit time_bar_widget(int id);
    ~time_bar_widget() override;

    int get_type() const override { return item_type_time_bar; }
    void read_state(std::istream& in) override;                     // time_bar_widget_state_impl.cpp
    void write_state(std::ostream& out) const override;             // time_bar_widget_state_impl.cpp
    // The whole drawing: background, divisions with labels, cursor and
    // reference marker; the frame stamp as the item's draw sets it.
    void draw(const vector2i& position, float opacity) override;
    bool on_mouse(const item_mouse_event& record) override;
    // The span, the divisions, the cursor and the reference marker (its
    // fade is drawn frame by frame as it goes).
    void add_look(look_hasher& h) const override;
    // value_changed with the bar's id sets the current time from d_value
    // taken as a frame count; nothing is sent.
    void apply_event(const event& e) override;

    // value_changed with the current frame count.
    void send_value_event(bool need_remote_update);
    // The step for the bar's current width, span and division widths.
    division_step compute_division_step() const;
    // The rounding of a preferred span to a step of its largest unit.
    static time round_division_span(const time& span);

    std::int64_t current_frame() const { return current_time_.get_time_frame(); }
    std::int64_t max_frame() const { return max_time_frame_.get_time_frame(); }
    void set_current_frame(std::int64_t frames) { current_time_.set_time_frame(frames); }
    void set_max_frame(std::int64_t frames) { max_time_frame_.set_time_frame(frames); }

    // The frame count of the current time at the last press or double press
    // (one pointer drags one bar at a time).
    static std::int64_t drag_start_frame_;

    time current_time_;
    time reference_time_;
    time max_time_frame_;
    int division_interval_ = 160;
    int min_division_interval_ = 80;
    bool show_reference_time_ = false;
    float reference_time_alpha_ = 0.0f;
    // One cached text per label drawn in a frame, in drawing order; grows to
    // the most labels one frame has drawn.
    std::vector<cached_text> label_caches_;

private:
    void draw_divisions(const vector2i& position, float opacity, const division_step& step);
    void draw_reference_marker(const vector2i& position, float opacity, double max_frames);
};

}  // namespace kesh::kglui
