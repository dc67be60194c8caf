#pragma once

// Helpers of the widget tests: mouse records built by hand, the events the
// interface delivers to the application, drags and a counting slider.

#include <optional>
#include <vector>

#include "kesh/gl/ui/kglui/event.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/mouse_data.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {

struct modifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

// A record for an item whose top-left corner lies at `origin` (toolkit
// coordinates): the pointer at `at`, the last press at `press`, both local.
inline item_mouse_event mouse_at(int state, const vector2i& at, const vector2i& press = {0, 0},
                                 const vector2i& origin = {0, 0}, modifiers keys = {},
                                 int button = mouse_button_left) {
    item_mouse_event m;
    m.state = state;
    m.button = button;
    m.local_position = at;
    m.position = at + origin;
    m.press_local_position = press;
    m.press_position = press + origin;
    m.ctrl = keys.ctrl;
    m.alt = keys.alt;
    m.shift = keys.shift;
    return m;
}

// A toolkit test that keeps the events the application receives.
class widget_test : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        ui()->on_resize(800, 600);
        ui()->set_event_callback([this](const event& e) { events_.push_back(e); });
    }
    // Delivers the queued events and hands them over.
    std::vector<event> take_events() {
        ui()->process_event_queues();
        std::vector<event> taken;
        taken.swap(events_);
        return taken;
    }

    std::vector<event> events_;
};

// A slider that counts the requests to open its value editor instead of
// opening one.
template <typename Slider>
class counting_editor : public Slider {
public:
    using Slider::Slider;
    void open_value_editor() override { ++editor_opened; }
    int editor_opened = 0;
};

// A widget test that drags an item lying at `origin_` with hand-built records.
// The pointer is the test's own: warps are kept in `warps_` (window pixels)
// and the screen is not known, unless a test says otherwise.
class drag_test : public widget_test {
protected:
    void SetUp() override {
        widget_test::SetUp();
        ui()->cursor_position_hook_ = [this](const vector2i& at) { warps_.push_back(at); };
        ui()->screen_in_window_hook_ = []() -> std::optional<window_rect> { return std::nullopt; };
    }
    // Press at `from`, report the pointer at each of `to` in turn (local
    // points), release.
    void drag(item& target, const vector2i& from, const std::vector<vector2i>& to, modifiers keys = {}) {
        ASSERT_TRUE(target.on_mouse(mouse_at(mouse_pressed, from, from, origin_, keys)));
        for (const vector2i& p : to) EXPECT_TRUE(target.on_mouse(mouse_at(mouse_dragged, p, from, origin_, keys)));
        EXPECT_TRUE(target.on_mouse(mouse_at(mouse_released, from, from, origin_, keys)));
    }
    vector2i origin_{100, 200};
    std::vector<vector2i> warps_;
};

}  // namespace kesh::kglui::toolkit_tests
