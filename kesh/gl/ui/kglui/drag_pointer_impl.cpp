#include "kesh/gl/ui/kglui/drag_pointer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace kesh::kglui {

namespace {

std::int64_t squared_distance(const vector2i& a, const vector2i& b) {
    const std::int64_t dx = static_cast<std::int64_t>(a.x()) - b.x();
    const std::int64_t dy = static_cast<std::int64_t>(a.y()) - b.y();
    return dx * dx + dy * dy;
}

}  // namespace

vector2i drag_pointer::to_ui(const vector2i& window_point) const {
    return ui_ != nullptr ? ui_->window_to_ui(window_point, zoomed_) : window_point;
}

void drag_pointer::press(kglui_interface& ui, const vector2i& at, bool zoomed) {
    ui_ = &ui;
    zoomed_ = zoomed;
    phase_ = phase::steady;
    follows_warps_ = true;
    last_ = at;
    before_warp_ = at;
    velocity_ = vector2i{0, 0};
    screen_ = ui.screen_in_window();
    edge_margin_ = 0;
    home_window_ = ui.ui_to_window(at);
    if (screen_) {
        const window_rect& s = *screen_;
        const int smaller_side = std::min(s[2] - s[0], s[3] - s[1]);
        edge_margin_ = std::max(smaller_side / 8, min_edge_margin);
        if (4 * edge_margin_ < smaller_side) {
            // Home lies well inside the screen, so that the pointer can
            // travel from it before it comes near an edge, and a report from
            // near the edge is never mistaken for one from home.
            const int inset = 2 * edge_margin_;
            home_window_.x() = std::clamp(home_window_.x(), s[0] + inset, s[2] - inset);
            home_window_.y() = std::clamp(home_window_.y(), s[1] + inset, s[3] - inset);
        } else {
            edge_margin_ = 0;  // a screen too small to tell its edges from its middle
        }
    }
    warp_ui_ = to_ui(home_window_);
}

std::int64_t drag_pointer::miss(const vector2i& at, const vector2i& from) const {
    return std::min(squared_distance(at, from), squared_distance(at, from + velocity_));
}

vector2i drag_pointer::follow(const vector2i& at) {
    vector2i from = last_;
    bool moved_on = true;  // false for the report of the warp itself
    switch (phase_) {
        case phase::steady: break;
        case phase::warp_sent:
            if (miss(at, warp_ui_) < miss(at, before_warp_)) {
                // The warp took: the pointer moves on from home.
                from = warp_ui_;
                moved_on = at != warp_ui_;
                phase_ = phase::warp_seen;
            } else {
                // A report the server sent before it took the warp, or a
                // pointer that does not follow warps.
                from = before_warp_;
                before_warp_ = at;
            }
            break;
        case phase::warp_seen:
            if (miss(at, before_warp_) < miss(at, last_)) {
                // Back near where it was before the warp: an absolute pointer
                // that the server moved home and the device moved back.
                from = before_warp_;
                follows_warps_ = false;
            }
            phase_ = phase::steady;
            break;
    }
    last_ = at;
    if (moved_on) velocity_ = at - from;
    return at - from;
}

void drag_pointer::warp_if_far(kglui_interface& ui) {
    if (phase_ != phase::steady || !follows_warps_) return;
    const vector2i p = ui.ui_to_window(last_);
    bool far = std::abs(p.x() - home_window_.x()) > far_distance || std::abs(p.y() - home_window_.y()) > far_distance;
    if (screen_ && edge_margin_ > 0) {
        const window_rect& s = *screen_;
        far = far || p.x() < s[0] + edge_margin_ || p.x() >= s[2] - edge_margin_ || p.y() < s[1] + edge_margin_ ||
              p.y() >= s[3] - edge_margin_;
    }
    if (!far) return;
    before_warp_ = last_;
    phase_ = phase::warp_sent;
    ui.set_cursor_position(home_window_);
}

}  // namespace kesh::kglui
