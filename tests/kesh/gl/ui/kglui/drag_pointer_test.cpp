// The value sliders and the pan-zoom slider dragged by pointers of three kinds: a mouse, whose
// reports are relative motion that stops at the screen's edge and follows
// the slider's warps (also one whose warp the server takes a report late);
// an absolute pointer that ignores warps (a remote desktop), and one whose
// server takes the warp and whose next report puts the pointer back where
// the device is (XTest, a tablet). The mouse drags without bound past the
// screen's edge; an absolute pointer moves the value in proportion to where
// it is, never running away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/drag_pointer.h"
#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/slider_ltc.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

enum class pointer_kind {
    mouse,              // relative motion; a warp moves it, with a report there
    mouse_late_warp,    // the same, the server sending one more old report first
    absolute_ignoring,  // reports where the device is; warps change nothing
    absolute_server,    // the server takes a warp (a report there), the device puts
                        // it back
};

const char* name_of(pointer_kind kind) {
    switch (kind) {
        case pointer_kind::mouse: return "mouse";
        case pointer_kind::mouse_late_warp: return "mouse, warp taken late";
        case pointer_kind::absolute_ignoring: return "absolute pointer ignoring warps";
        case pointer_kind::absolute_server: return "absolute pointer, warps taken by the server";
    }
    return "";
}

// The screen the fake pointers travel on, in window (and toolkit) pixels.
constexpr window_rect screen{0, 0, 400, 300};

// A pointer over a toolkit at zoom 1 (window pixels are toolkit pixels),
// reporting each position it takes to the item as the interface would.
class fake_pointer {
public:
    fake_pointer(kglui_interface& ui, pointer_kind kind, item& target, const vector2i& origin)
        : ui_(ui), kind_(kind), target_(target), origin_(origin) {
        ui.cursor_position_hook_ = [this](const vector2i& at) { warps_.push_back(at); };
        ui.screen_in_window_hook_ = [] { return std::optional<window_rect>(screen); };
    }

    void press(const vector2i& at) {
        at_ = device_ = press_ = at;
        ASSERT_TRUE(target_.on_mouse(record(mouse_pressed, at)));
    }
    void release() { target_.on_mouse(record(mouse_released, at_)); }
    // The device moves by d: a mouse by relative motion (stopped by the
    // screen's edge), an absolute pointer to where its device now is.
    void move(const vector2i& d) {
        device_ += d;
        switch (kind_) {
            case pointer_kind::mouse:
            case pointer_kind::mouse_late_warp:
                at_ = vector2i{std::clamp(at_.x() + d.x(), screen[0], screen[2] - 1),
                               std::clamp(at_.y() + d.y(), screen[1], screen[3] - 1)};
                break;
            case pointer_kind::absolute_ignoring:
            case pointer_kind::absolute_server: at_ = device_; break;
        }
        report(at_);
        // The server takes the warps asked meanwhile, each with a report of
        // its own; a late one after the next report.
        while (taken_ < warps_.size()) {
            if (kind_ == pointer_kind::mouse_late_warp && !late_) {
                late_ = true;
                return;
            }
            late_ = false;
            const vector2i to = warps_[taken_++];
            if (kind_ == pointer_kind::absolute_ignoring) continue;
            at_ = to;
            report(at_);
        }
    }
    // The device's motion since the press.
    vector2i travel() const { return device_ - press_; }
    std::size_t warps() const { return warps_.size(); }

private:
    item_mouse_event record(int state, const vector2i& at) const {
        return mouse_at(state, at - origin_, press_ - origin_, origin_);
    }
    void report(const vector2i& at) { EXPECT_TRUE(target_.on_mouse(record(mouse_dragged, at))); }

    kglui_interface& ui_;
    pointer_kind kind_;
    item& target_;
    vector2i origin_;
    vector2i at_{0, 0};      // where the server has the pointer
    vector2i device_{0, 0};  // where the device is (absolute pointers)
    vector2i press_{0, 0};
    std::vector<vector2i> warps_;
    std::size_t taken_ = 0;
    bool late_ = false;
};

const std::vector<pointer_kind> all_kinds = {pointer_kind::mouse, pointer_kind::mouse_late_warp,
                                             pointer_kind::absolute_ignoring, pointer_kind::absolute_server};

// A slider of each kind, 1000 pixels long, one unit a pixel, its value at
// 500 (500, 500 for the two-axis one) and what it moved by since, in pixels
// along x and up.
struct slider_case {
    std::string name;
    std::function<std::unique_ptr<item>()> make;
    std::function<vector2i(const item&)> moved;
};

const std::vector<slider_case> sliders = {
    {"slider",
     [] {
         auto s = std::make_unique<slider>("", 1, 500.0, 0.0, 1000.0);
         s->set_length(1000);
         return std::unique_ptr<item>(std::move(s));
     },
     [](const item& i) {
         return vector2i{static_cast<int>(std::lround(static_cast<const slider&>(i).value_ - 500.0)), 0};
     }},
    {"slider_ltc",
     [] {
         auto s = std::make_unique<slider_ltc>("", 2, 500.0, 0.0, 1000.0);
         s->size_.x() = 1000;
         return std::unique_ptr<item>(std::move(s));
     },
     [](const item& i) {
         return vector2i{static_cast<int>(std::lround(static_cast<const slider_ltc&>(i).value_ - 500.0)), 0};
     }},
    {"slider_2d",
     [] {
         auto s =
             std::make_unique<slider_2d>("", 3, vector2d{500.0, 500.0}, vector2d{0.0, 0.0}, vector2d{1000.0, 1000.0});
         s->size_ = vector2i{1000, 1000};
         return std::unique_ptr<item>(std::move(s));
     },
     [](const item& i) {
         const vector2d& v = static_cast<const slider_2d&>(i).value_;
         return vector2i{static_cast<int>(std::lround(v.x() - 500.0)), static_cast<int>(std::lround(v.y() - 500.0))};
     }},
    // Its window dragged: a track of 20000 pixels over a range of 20000, the
    // window [-100, 100] far from its knobs and from the range's ends.
    {"pan_zoom_slider",
     [] {
         auto s = std::make_unique<pan_zoom_slider>(4, -100.0, 100.0, -10000.0, 10000.0);
         s->size_.x() = 20000 + 2 * s->knob_size_;
         return std::unique_ptr<item>(std::move(s));
     },
     [](const item& i) {
         return vector2i{static_cast<int>(std::lround(static_cast<const pan_zoom_slider&>(i).low_value_ + 100.0)), 0};
     }},
};

class drag_pointer_test : public widget_test {
protected:
    // What the slider moved by, as the device's travel would give it.
    static vector2i expected(const slider_case& c, const vector2i& travel) {
        return c.name == "slider_2d" ? vector2i{travel.x(), -travel.y()} : vector2i{travel.x(), 0};
    }
    const vector2i origin_{20, 100};
    const vector2i press_at_{150, 150};
};

TEST_F(drag_pointer_test, a_short_drag_moves_the_value_by_the_pointer_s_travel) {
    // The 40-pixel drag that once ran a value away on an absolute pointer.
    for (const slider_case& c : sliders) {
        for (pointer_kind kind : all_kinds) {
            std::unique_ptr<item> s = c.make();
            fake_pointer p(*ui(), kind, *s, origin_);
            p.press(press_at_);
            for (int i = 0; i < 10; ++i) {
                p.move({4, -1});
                ASSERT_EQ(c.moved(*s), expected(c, p.travel())) << c.name << ", " << name_of(kind) << ", step " << i;
            }
            EXPECT_EQ(p.warps(), 0u) << c.name << ", " << name_of(kind);
            p.release();
        }
    }
}

TEST_F(drag_pointer_test, an_absolute_pointer_moves_the_value_in_proportion_to_the_edge_and_back) {
    // Out to the screen's right edge (the slider warps), back past the press
    // point and down: at every step the value stands where the pointer is.
    const std::vector<vector2i> path = {{24, 0}, {-2, 9}, {-24, 0}, {0, -12}};
    const std::vector<int> steps = {10, 10, 15, 10};
    for (const slider_case& c : sliders) {
        for (pointer_kind kind : {pointer_kind::absolute_ignoring, pointer_kind::absolute_server}) {
            std::unique_ptr<item> s = c.make();
            fake_pointer p(*ui(), kind, *s, origin_);
            p.press(press_at_);
            for (std::size_t leg = 0; leg < path.size(); ++leg) {
                for (int i = 0; i < steps[leg]; ++i) {
                    p.move(path[leg]);
                    ASSERT_EQ(c.moved(*s), expected(c, p.travel()))
                        << c.name << ", " << name_of(kind) << ", leg " << leg << " step " << i;
                }
            }
            // The edge asked for one warp; the pointer that showed it does
            // not follow warps is warped no more.
            EXPECT_GE(p.warps(), 1u) << c.name << ", " << name_of(kind);
            if (kind == pointer_kind::absolute_server) {
                EXPECT_EQ(p.warps(), 1u) << c.name;
            }
            p.release();
        }
    }
}

TEST_F(drag_pointer_test, a_mouse_drags_on_past_the_screen_s_edge) {
    // 450 pixels right on a screen 400 wide, from x 150: without warps the
    // pointer would stop 249 pixels on. Then 900 back left and 400 up. And a
    // fast mouse: steps of 120 pixels, nearly half the way from where a warp
    // is asked to where it goes (a warp taken late would leave such a step
    // against the screen's edge, as it would a real mouse).
    struct walk {
        std::vector<vector2i> path;
        std::vector<int> steps;
        std::vector<pointer_kind> kinds;
    };
    const std::vector<walk> walks = {
        {{{10, 0}, {-10, 0}, {0, -10}}, {45, 90, 40}, {pointer_kind::mouse, pointer_kind::mouse_late_warp}},
        {{{120, 0}, {-120, 0}}, {4, 8}, {pointer_kind::mouse}},
    };
    for (const slider_case& c : sliders) {
        for (const walk& w : walks) {
            for (pointer_kind kind : w.kinds) {
                std::unique_ptr<item> s = c.make();
                fake_pointer p(*ui(), kind, *s, origin_);
                p.press(press_at_);
                for (std::size_t leg = 0; leg < w.path.size(); ++leg) {
                    for (int i = 0; i < w.steps[leg]; ++i) {
                        p.move(w.path[leg]);
                        ASSERT_EQ(c.moved(*s), expected(c, p.travel()))
                            << c.name << ", " << name_of(kind) << ", leg " << leg << " step " << i;
                    }
                }
                EXPECT_GE(p.warps(), 3u) << c.name << ", " << name_of(kind);
                p.release();
            }
        }
    }
}

TEST_F(drag_pointer_test, warps_go_to_the_press_point_or_well_inside_the_screen) {
    struct row {
        vector2i press;
        vector2i home;
    };
    // Screen 400 x 300: an edge margin of 37, home at least 74 from an edge.
    const std::vector<row> rows = {
        {{150, 150}, {150, 150}},
        {{10, 290}, {74, 226}},
        {{399, 0}, {326, 74}},
    };
    for (const row& r : rows) {
        ui()->screen_in_window_hook_ = [] { return std::optional<window_rect>(screen); };
        drag_pointer d;
        d.press(*ui(), r.press, true);
        EXPECT_EQ(d.home(), r.home) << r.press.x() << "," << r.press.y();
    }
    // Without a screen: the press point, and a warp only past far_distance.
    ui()->screen_in_window_hook_ = [] { return std::optional<window_rect>(); };
    std::vector<vector2i> warps;
    ui()->cursor_position_hook_ = [&warps](const vector2i& at) { warps.push_back(at); };
    drag_pointer d;
    d.press(*ui(), {10, 10}, true);
    EXPECT_EQ(d.follow({10 + drag_pointer::far_distance, 10}), (vector2i{drag_pointer::far_distance, 0}));
    d.warp_if_far(*ui());
    EXPECT_TRUE(warps.empty());
    EXPECT_EQ(d.follow({11 + drag_pointer::far_distance, 10}), (vector2i{1, 0}));
    d.warp_if_far(*ui());
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(warps[0], (vector2i{10, 10}));
    EXPECT_TRUE(d.warp_on_its_way());
    // Until a report shows the warp, no other is asked.
    EXPECT_EQ(d.follow({20 + drag_pointer::far_distance, 10}), (vector2i{9, 0}));
    d.warp_if_far(*ui());
    EXPECT_EQ(warps.size(), 1u);
    EXPECT_EQ(d.follow({10, 10}), (vector2i{0, 0}));
    EXPECT_EQ(d.follow({13, 10}), (vector2i{3, 0}));
    EXPECT_TRUE(d.follows_warps());
    EXPECT_FALSE(d.warp_on_its_way());
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
