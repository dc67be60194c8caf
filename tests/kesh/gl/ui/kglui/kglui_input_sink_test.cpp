// X key events through the GL window reach the toolkit interface.

#include "kesh/gl/ui/kglui/kglui_input_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "input_test_items.h"
#include "kesh/gl/gl_window.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "support/gl_test_window.h"
#include "support/log_capture.h"
#include "support/x_display.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kesh::kglui::input_test {
namespace {

// Pairs a real window with sink_ so key events travel from the X server through the message pump
// into the interface. Tests connect key_signal_ to signalled_, and send_keys watches the size of
// that list to know when to stop pumping.
class input_sink : public interface_test {
protected:
    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        interface_test::SetUp();
        window_ = std::make_unique<kesh::test::gl_test_window>(160, 120);
        ASSERT_TRUE(window_->ok());
        gl::set_input_sink(&sink_);
        gl::set_input_locked(false);
    }
    void TearDown() override {
        // The sink is a member of the fixture, so it is unregistered before the window and the
        // fixture go. Otherwise the window code would keep a pointer to a dead object.
        gl::set_input_sink(nullptr);
        window_.reset();
        interface_test::TearDown();
    }

    // Sends key events to the window through the X server, as another
    // client would, then runs the message pump until the interface has
    // seen them.
    void send_keys(const std::vector<std::pair<int, unsigned long>>& keys, std::size_t expected_signals) {
        Display* other = kesh::test::open_x_display();
        ASSERT_NE(other, nullptr);
        const auto handle = static_cast<Window>(window_->window()->get_handle());
        // X reports the modifiers as they were just before an event. The state is therefore
        // updated after sending: the Control press carries 0, while the S events and the Control
        // release carry ControlMask.
        unsigned state = 0;
        unsigned long time = 1000;
        for (const auto& [type, sym] : keys) {
            XEvent ev{};
            ev.xkey.type = type;
            ev.xkey.window = handle;
            ev.xkey.root = DefaultRootWindow(other);
            ev.xkey.keycode = XKeysymToKeycode(other, sym);
            ev.xkey.state = state;
            ev.xkey.time = time;
            ev.xkey.same_screen = True;
            XSendEvent(other, handle, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
            time += 40;
            if (sym == XK_Control_L) state = type == KeyPress ? (state | ControlMask) : (state & ~ControlMask);
        }
        XSync(other, False);
        XCloseDisplay(other);
        // XSync with False brings waiting events into the queue without discarding them. The limit
        // of 400 rounds lets a lost event fail the test's expectations instead of hanging it.
        for (int i = 0; i < 400 && signalled_.size() < expected_signals; ++i) {
            XSync(kesh::x11::display(), False);
            gl::pump_window_messages();
        }
    }

    kesh::test::log_capture quiet_log_;  // the window's start-up lines stay out of log files
    std::unique_ptr<kesh::test::gl_test_window> window_;
    kglui_input_sink sink_;
    std::vector<std::pair<int, int>> signalled_;
};

TEST_F(input_sink, ctrl_s_from_the_x_server_reaches_the_application_as_a_shortcut_event) {
    ui->add_shortcut(shortcut(83, true, false, false, 1001, shortcut_on_press, {}, "Save"));
    auto connection = ui->key_signal_.connect([this](int key, int action) { signalled_.emplace_back(key, action); });
    offer_log log;
    auto* top = add_top("top", 100);
    auto* focus = new probe_item("focus", 5, item_type_label, &log);
    top->add_item(focus);
    ui->move_focus(focus);

    send_keys({{KeyPress, XK_Control_L}, {KeyPress, XK_s}, {KeyRelease, XK_s}, {KeyRelease, XK_Control_L}}, 4);

    // Signals carry the key code and raw action, 1 for a press and 3 for a release. The lower-case
    // keysym s arrives as 83, the code of the letter S.
    EXPECT_EQ(signalled_, (std::vector<std::pair<int, int>>{{17, 1}, {83, 1}, {83, 3}, {17, 3}}));
    const auto shortcuts = delivered_of_kind(event_kind::shortcut_fired);
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0].id, 1001);
    EXPECT_EQ(shortcuts[0].i_value, 83);
    EXPECT_EQ(shortcuts[0].a_data, 1.0);
    EXPECT_EQ(shortcuts[0].b_data, 0.0);
    EXPECT_EQ(shortcuts[0].c_data, 0.0);
    EXPECT_FALSE(ui->ctrl_);
    // The focused item saw the keys first.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "focus key 17 1");
}

TEST_F(input_sink, typed_characters_reach_the_focused_item) {
    auto connection = ui->key_signal_.connect([this](int key, int action) { signalled_.emplace_back(key, action); });
    offer_log log;
    auto* top = add_top("top", 100);
    auto* focus = new probe_item("focus", 5, item_type_label, &log);
    // Taking the character ends its path at this item.
    focus->take_char = [](unsigned char) { return true; };
    top->add_item(focus);
    ui->move_focus(focus);

    send_keys({{KeyPress, XK_a}, {KeyRelease, XK_a}}, 2);

    // The key code 65 stands for the letter key, while the character 97 is the typed lower-case a.
    // It comes between the press and the release.
    EXPECT_EQ(log, (offer_log{"focus key 65 1", "focus char 97", "focus key 65 3"}));
}

}  // namespace
}  // namespace kesh::kglui::input_test
