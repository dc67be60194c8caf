// A slider dragged with X events through the GL window and the toolkit's
// input sink: the hidden pointer is put back on the press point after every
// step and placed at the value on release; at zoom 1.5 the motion the warp
// itself causes changes nothing.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kesh/gl/gl_input_sink.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/gl/ui/kglui/kglui_input_sink.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/platform/x11/x_display.h"
#include "support/gl_test_window.h"
#include "widget_test_support.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xlib.h>

namespace kesh::kglui::toolkit_tests {
namespace {

class slider_window : public widget_test {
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
        slider_ = new slider("", 7, 10.0, 0.0, 30.0);
        slider_->set_placement(placement_free);
        slider_->set_position(40, 50);
        box_->add_item(slider_);
        slider_->set_position(40, 50);
        ASSERT_EQ(slider_->size_, (vector2i{120, 14}));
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
    slider* slider_ = nullptr;
};

TEST_F(slider_window, drag_keeps_the_pointer_on_the_press_point_and_leaves_it_on_the_value) {
    const vector2i press = on_slider({20, 7});
    button(true, press);
    ASSERT_TRUE(slider_->pressed_);
    motion(press + vector2i{12, 3});
    EXPECT_NEAR(slider_->value_, 13.0, 1e-9);
    EXPECT_EQ(pointer(), press);
    motion(press + vector2i{8, 0});
    EXPECT_NEAR(slider_->value_, 15.0, 1e-9);
    EXPECT_EQ(pointer(), press);
    button(false, press);
    // 15 of 0..30 on a 120 long slider: 60 pixels from its start edge, on
    // the press point's row.
    EXPECT_EQ(pointer(), on_slider({60, 7}));
    std::vector<event> got = take_events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0].b_value);
    EXPECT_FALSE(got[1].b_value);
    EXPECT_TRUE(got[2].need_remote_update);
    EXPECT_FALSE(got[2].b_value);
}

TEST_F(slider_window, warp_motion_changes_nothing_at_zoom_one_and_a_half) {
    ui()->set_zoom(1.5f);
    ASSERT_FLOAT_EQ(ui()->get_zoom(), 1.5f);
    const vector2i press = on_slider({20, 7});
    button(true, press);
    ASSERT_TRUE(slider_->pressed_);
    const vector2i ui_press = ui()->press_position_;
    motion(press + vector2i{18, 0});
    const double after_step = slider_->value_;
    EXPECT_GT(after_step, 10.0);
    const vector2i warped = pointer();
    EXPECT_EQ(warped, ui()->ui_to_window(ui_press));
    take_events();
    // The motion the warp causes lands where the press was: no change.
    for (int i = 0; i < 3; ++i) motion(warped);
    EXPECT_EQ(slider_->value_, after_step);
    EXPECT_TRUE(take_events().empty());
    button(false, warped);
    EXPECT_EQ(slider_->value_, after_step);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
