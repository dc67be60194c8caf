// A pan-zoom slider dragged with X events through the GL window and the
// toolkit's input sink: the hidden pointer goes back to the press point
// after every step, and the release leaves it moved by the window's travel,
// inside the slider.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kesh/gl/gl_input_sink.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/gl/ui/kglui/kglui_input_sink.h"
#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "kesh/platform/x11/x_display.h"
#include "support/gl_test_window.h"
#include "widget_test_support.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xlib.h>

namespace kesh::kglui::toolkit_tests {
namespace {

class pan_zoom_window : public widget_test {
protected:
    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        widget_test::SetUp();
        window_ = std::make_unique<test::gl_test_window>(640, 480);
        ASSERT_TRUE(window_->ok());
        x11_ = dynamic_cast<gl::gl_window_x11*>(window_->window());
        ASSERT_NE(x11_, nullptr);
        gl::set_input_sink(&sink_);
        x11::set_active_window(x11_->get_handle());
        ui()->on_resize(640, 480);

        box_ = new probe_container("box", 100);
        ui()->add_top_container(box_);
        box_->set_scroll_policies(scroll_policy_never, scroll_policy_never);
        box_->set_size(400, 200);
        box_->set_position(100, 100);
        slider_ = new pan_zoom_slider(7, 0.25, 0.75, 0.0, 1.0);
        slider_->set_placement(placement_free);
        slider_->set_position(40, 50);
        box_->add_item(slider_);
        slider_->set_position(40, 50);
        ASSERT_EQ(slider_->size_, (vector2i{120, 10}));
    }
    void TearDown() override {
        gl::set_input_sink(nullptr);
        x11::set_active_window(0);
        kglui_interface::destroy_instance();
        window_.reset();
        widget_test::TearDown();
    }

    void button(bool press, const vector2i& at) {
        XEvent ev{};
        ev.xbutton.type = press ? ButtonPress : ButtonRelease;
        ev.xbutton.display = x11::display();
        ev.xbutton.window = x11_->get_handle();
        ev.xbutton.button = Button1;
        ev.xbutton.state = press ? 0 : Button1Mask;
        ev.xbutton.time = time_ += 50;
        ev.xbutton.x = at.x();
        ev.xbutton.y = at.y();
        x11_->handle_x_event(ev);
    }
    void motion(const vector2i& at) {
        XEvent ev{};
        ev.xmotion.type = MotionNotify;
        ev.xmotion.display = x11::display();
        ev.xmotion.window = x11_->get_handle();
        ev.xmotion.state = Button1Mask;
        ev.xmotion.time = time_ += 50;
        ev.xmotion.x = at.x();
        ev.xmotion.y = at.y();
        x11_->handle_x_event(ev);
    }
    vector2i pointer() {
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned mask = 0;
        XSync(x11::display(), False);
        XQueryPointer(x11::display(), x11_->get_handle(), &root, &child, &root_x, &root_y, &x, &y, &mask);
        return vector2i{x, y};
    }
    // A point of the slider (local) in window pixels.
    vector2i on_slider(const vector2i& local) {
        return ui()->ui_to_window(slider_->get_absolute_position() + local);
    }

    std::unique_ptr<test::gl_test_window> window_;
    gl::gl_window_x11* x11_ = nullptr;
    kglui_input_sink sink_;
    unsigned long time_ = 10000;
    probe_container* box_ = nullptr;
    pan_zoom_slider* slider_ = nullptr;
};

TEST_F(pan_zoom_window, a_window_drag_returns_the_pointer_and_ends_at_the_travel) {
    const vector2i press = on_slider({60, 5});
    button(true, press);
    ASSERT_TRUE(slider_->pressed_);
    ASSERT_TRUE(slider_->window_grabbed_);
    motion(press + vector2i{27, 2});
    EXPECT_NEAR(slider_->low_value_, 0.5, 1e-12);
    EXPECT_EQ(pointer(), press);
    motion(press + vector2i{-9, 0});
    EXPECT_NEAR(slider_->low_value_, 0.5 - 9.0 / 108.0, 1e-12);
    EXPECT_EQ(pointer(), press);
    button(false, press);
    EXPECT_FALSE(slider_->pressed_);
    // 18 pixels of travel in all.
    EXPECT_EQ(pointer(), on_slider({60 + 18, 5}));
    std::vector<event> got = take_events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[0].need_remote_update);
    EXPECT_FALSE(got[1].need_remote_update);
    EXPECT_TRUE(got[2].need_remote_update);
    EXPECT_NEAR(got[2].a_data, 0.5 - 9.0 / 108.0, 1e-12);
}

TEST_F(pan_zoom_window, a_knob_dragged_past_the_end_leaves_the_pointer_at_the_slider_edge) {
    const vector2i press = on_slider({90, 5});
    button(true, press);
    ASSERT_TRUE(slider_->high_grabbed_);
    motion(press + vector2i{40, 0});
    EXPECT_EQ(slider_->high_value_, 1.0);
    button(false, press);
    // A knob's travel counts as asked (40 pixels), not as taken: the pointer
    // stops at the slider's right edge.
    EXPECT_EQ(pointer(), on_slider({120, 5}));

    slider_->low_value_ = 0.25;
    slider_->high_value_ = 0.75;
    const vector2i left = on_slider({2, 5});
    button(true, left);
    motion(left + vector2i{-60, 0});
    EXPECT_EQ(slider_->low_value_, 0.0);
    button(false, left);
    // The window travelled 27 pixels left of the press at 2.
    EXPECT_EQ(pointer(), on_slider({0, 5}));
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
