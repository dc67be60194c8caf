#pragma once

// The hidden pointer of a value slider's drag (slider, slider_2d,
// slider_ltc): how far each report of the pointer moved it, and when to put
// it back where the drag began.
//
// The motion is measured between positions the X server reported, one
// report after the other. A mouse reports relative motion and stops at the
// screen's edge, so when the pointer comes near that edge, or far from where
// it was pressed, it is put back there and the drag goes on without bound.
// An absolute pointer (a tablet, a remote desktop, XTest's absolute moves)
// reports where it is whatever the program did with the pointer: after a
// warp its next report is near where it was before, which is taken as its
// motion, and the gesture warps it no more. Its value thus moves in
// proportion to the pointer.
//
// A warp counts only once a report shows it: the reports the server sent
// before it took the warp still follow the old position. X cannot tell
// these apart otherwise: a warped mouse and an absolute device both report
// plain positions. Which of the two places a report after a warp follows
// (home, or where the pointer was) is told by where the pointer would be had
// it gone on as it last moved, or stopped.
//
//   pointer.press(ui, m.position, zoomable_);          // on the press
//   const vector2i d = pointer.follow(m.position);     // on each drag report
//   ... change the value by d ...
//   pointer.warp_if_far(ui);                           // after the step

#include <array>
#include <cstdint>
#include <optional>

#include "kesh/math/vector.h"

namespace kesh::kglui {

class kglui_interface;

class drag_pointer {
public:
    using vector2i = math::vector2i;

    // A warp puts the pointer back when it is more than this many window
    // pixels from where it goes on either axis ...
    static constexpr int far_distance = 256;
    // ... or nearer to an edge of the screen than an eighth of the screen's
    // smaller side (at least min_edge_margin pixels).
    static constexpr int min_edge_margin = 16;

    // A gesture begins with the pointer at `at` (toolkit coordinates, zoomed
    // or not as the item's mouse records are). The screen is read once here.
    void press(kglui_interface& ui, const vector2i& at, bool zoomed);
    // The motion from the last report to this one, in toolkit pixels.
    vector2i follow(const vector2i& at);
    // Puts the pointer back where the gesture began (or, when that lies near
    // the screen's edge, nearer to the middle of the screen) when it came
    // far from it, unless a warp is still on its way or the pointer showed
    // that it does not follow warps.
    void warp_if_far(kglui_interface& ui);

    // False once the pointer came back after a warp: an absolute pointer.
    bool follows_warps() const { return follows_warps_; }
    // True from a warp until a report shows where the pointer went.
    bool warp_on_its_way() const { return phase_ == phase::warp_sent; }
    // Where a warp puts the pointer, window pixels.
    const vector2i& home() const { return home_window_; }

private:
    enum class phase {
        steady,     // no warp on its way
        warp_sent,  // warped; the reports may still show the old position
        warp_seen,  // a report showed the warp; the next tells whether it held
    };
    vector2i to_ui(const vector2i& window_point) const;
    // How far a report lies from where the pointer would be had it moved on
    // from `from` as it last moved, or stopped there (squared pixels).
    std::int64_t miss(const vector2i& at, const vector2i& from) const;

    kglui_interface* ui_ = nullptr;
    phase phase_ = phase::steady;
    vector2i last_{0, 0};         // the last report
    vector2i velocity_{0, 0};     // the motion of the last report (the warp's own aside)
    vector2i before_warp_{0, 0};  // where the pointer is, if the warp did not hold
    vector2i warp_ui_{0, 0};      // where the warp puts it, toolkit coordinates
    vector2i home_window_{0, 0};  // and in window pixels
    std::optional<std::array<int, 4>> screen_;  // left, top, right, bottom
    int edge_margin_ = 0;
    bool zoomed_ = true;
    bool follows_warps_ = true;
};

}  // namespace kesh::kglui
