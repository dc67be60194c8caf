#pragma once

// A fixture for the sliders dragged with X events: a GL test window whose
// input goes through the toolkit's input sink, a 400 x 200 box at (100, 100)
// to hold the slider, and the X button, motion and pointer helpers.

#include <gtest/gtest.h>

#include <memory>

#include "kesh/gl/gl_input_sink.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/gl/ui/kglui/kglui_input_sink.h"
#include "kesh/platform/x11/x_display.h"
#include "support/gl_test_window.h"
#include "widget_test_support.h"

// Xlib last: its macros clash with GoogleTest.
#include "x_input_test_support.h"
#include <X11/Xlib.h>

namespace kesh::kglui::toolkit_tests {

class slider_window_test : public widget_test {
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
    }
    void TearDown() override {
        gl::set_input_sink(nullptr);
        x11::set_active_window(0);
        kglui_interface::destroy_instance();
        window_.reset();
        widget_test::TearDown();
    }
    // True once SetUp of this fixture went through.
    bool window_ready() const { return !IsSkipped() && !HasFatalFailure() && box_ != nullptr; }

    // Puts the slider, freely placed, at (40, 50) in the box.
    void place(item* slider_item) {
        slider_item->set_placement(placement_free);
        slider_item->set_position(40, 50);
        box_->add_item(slider_item);
        slider_item->set_position(40, 50);
        placed_ = slider_item;
    }

    void button(bool press, const vector2i& at) {
        test::send_x_button(*x11_, press, at.x(), at.y(), time_ += 50, press ? 0 : Button1Mask);
    }
    void motion(const vector2i& at) { test::send_x_motion(*x11_, at.x(), at.y(), time_ += 50, Button1Mask); }
    vector2i pointer() {
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned mask = 0;
        XSync(x11::display(), False);
        XQueryPointer(x11::display(), x11_->get_handle(), &root, &child, &root_x, &root_y, &x, &y, &mask);
        return vector2i{x, y};
    }
    // A point of the placed slider (local) in window pixels.
    vector2i on_slider(const vector2i& local) {
        return ui()->ui_to_window(placed_->get_absolute_position() + local);
    }

    std::unique_ptr<test::gl_test_window> window_;
    gl::gl_window_x11* x11_ = nullptr;
    kglui_input_sink sink_;
    unsigned long time_ = 10000;
    probe_container* box_ = nullptr;
    item* placed_ = nullptr;
};

}  // namespace kesh::kglui::toolkit_tests
