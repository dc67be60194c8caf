// Pointer input from the X server to the toolkit: X events fed through the
// GL window and the toolkit's input sink into the interface move, minimise,
// close and resize top containers by their title bars and grips.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kesh/gl/gl_input_sink.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/gl/ui/kglui/kglui_input_sink.h"
#include "kesh/platform/x11/x_display.h"
#include "mouse_test_support.h"
#include "support/gl_test_window.h"

// Xlib last: its macros clash with GoogleTest.
#include "x_input_test_support.h"
#include <X11/Xlib.h>
#include "support/private_x_server.h"

namespace kesh::kglui::mouse_test {
namespace {

// Reads and warps the pointer, which tests beside it on a shared server move too.
KESH_PRIVATE_X_SERVER_FOR_SUITE(MouseWindowTest);

class MouseWindowTest : public mouse_test {
protected:
    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        mouse_test::SetUp();
        window_ = std::make_unique<test::gl_test_window>(640, 480);
        ASSERT_TRUE(window_->ok());
        x11_ = dynamic_cast<gl::gl_window_x11*>(window_->window());
        ASSERT_NE(x11_, nullptr);
        gl::set_input_sink(&sink_);
        ui->on_resize(640, 480);
    }
    void TearDown() override {
        gl::set_input_sink(nullptr);
        window_.reset();
        mouse_test::TearDown();
    }

    void button(bool press, int x, int y, unsigned state = 0, unsigned number = Button1) {
        // The state holds the buttons held before the event.
        test::send_x_button(*x11_, press, x, y, time_, press ? state : state | Button1Mask, number);
    }
    void motion(int x, int y, unsigned state) { test::send_x_motion(*x11_, x, y, time_, state); }
    // A press, moves with the button held and a release, each 50 ms apart.
    void drag_path(const std::vector<vector2i>& points, unsigned state = 0) {
        button(true, points.front().x(), points.front().y(), state);
        for (std::size_t i = 1; i < points.size(); ++i) {
            time_ += 50;
            motion(points[i].x(), points[i].y(), state | Button1Mask);
        }
        time_ += 50;
        button(false, points.back().x(), points.back().y(), state);
        time_ += 1000;
    }
    void click(int x, int y) { drag_path({{x, y}}); }

    std::unique_ptr<test::gl_test_window> window_;
    gl::gl_window_x11* x11_ = nullptr;
    kglui_input_sink sink_;
    unsigned long time_ = 10000;
};

TEST_F(MouseWindowTest, DraggingATitleBarMovesAndSnaps) {
    add_top(1, {50, 50}, {200, 100}, true);  // right edge 250
    auto* moved = add_top(2, {400, 200}, {150, 100}, true);
    // Free movement: by the pointer's movement.
    drag_path({{450, 208}, {440, 230}, {420, 240}});
    EXPECT_EQ(moved->position_, (vector2i{370, 232}));
    // Dropped 7 pixels right of the other's right edge and 4 below its top:
    // both edges snap.
    drag_path({{420, 240}, {350, 120}, {307, 62}});
    EXPECT_EQ(moved->position_, (vector2i{250, 50}));
    EXPECT_FALSE(moved->dragging_);
    EXPECT_TRUE(events.empty());
}

TEST_F(MouseWindowTest, DoublePressOnAMinimisableBarMinimises) {
    auto* box = add_top(3, {100, 100}, {200, 100}, true);
    ASSERT_TRUE(box->minimizable_);
    button(true, 150, 108);
    time_ += 60;
    button(false, 150, 108);
    time_ += 60;
    button(true, 150, 108);  // within the double-press time and distance
    time_ += 60;
    button(false, 150, 108);
    EXPECT_TRUE(box->minimized_);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, event_kind::minimized);
    EXPECT_EQ(events[0].id, 3);
    EXPECT_EQ(box->position_, (vector2i{100, 100}));
}

TEST_F(MouseWindowTest, CloseButtonHidesTheContainer) {
    auto* box = add_top(4, {100, 100}, {200, 100}, true);
    ASSERT_TRUE(box->closable_);
    click(100 + 200 - 8, 108);
    EXPECT_FALSE(box->visible_);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, event_kind::closed);
    EXPECT_EQ(events[0].id, 4);
}

TEST_F(MouseWindowTest, ShiftGripResizesProportionally) {
    auto* box = add_top(5, {100, 100}, {200, 100}, true);
    box->set_resizable(true);
    drag_path({{295, 195}, {305, 197}, {315, 200}}, ShiftMask);
    EXPECT_EQ(box->size_, (vector2i{220, 110}));
    EXPECT_EQ(box->position_, (vector2i{100, 100}));
    ASSERT_FALSE(events.empty());
    for (const event& e : events) {
        EXPECT_EQ(e.event_type, event_kind::resized);
        EXPECT_EQ(e.id, 5);
    }
    EXPECT_EQ(events.back().a_data, 220.0);
    EXPECT_EQ(events.back().b_data, 110.0);
}

TEST_F(MouseWindowTest, PressOnAFixedBarReachesTheApplication) {
    auto* box = add_top(6, {100, 100}, {200, 100}, true, true);
    ASSERT_TRUE(box->fixed_);
    button(true, 130, 105);
    ASSERT_FALSE(records.empty());
    const mouse_data& m = records.front();
    EXPECT_EQ(m.item_id, 6);
    EXPECT_EQ(m.kind, mouse_pressed);
    EXPECT_EQ(m.button, mouse_button_left);
    EXPECT_EQ(m.x, 30);
    EXPECT_EQ(m.y, 5);
    // The drag that follows goes the same way; the container stays put.
    motion(160, 125, Button1Mask);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, mouse_dragged);
    EXPECT_EQ(records[1].x, 60);
    EXPECT_EQ(records[1].y, 25);
    EXPECT_EQ(box->position_, (vector2i{100, 100}));
    time_ += 50;
    button(false, 160, 125);
}

TEST_F(MouseWindowTest, CursorPositionIsSetInTheActiveWindow) {
    x11::set_active_window(x11_->get_handle());
    ui->set_cursor_position({30, 40});
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    ASSERT_TRUE(XQueryPointer(x11::display(), x11_->get_handle(), &root, &child, &root_x, &root_y, &x, &y, &mask));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    x11::set_active_window(0);
}

}  // namespace
}  // namespace kesh::kglui::mouse_test
