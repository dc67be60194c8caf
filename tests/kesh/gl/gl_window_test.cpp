/*
 * Drives X11 windows with hand-made and server-sent events and checks what comes out: calls on an
 * input sink, modifier state, stored sizes, quit requests, log messages and window properties. The
 * fixture tests install a recording sink, then either hand an XEvent straight to the window or
 * send one over a second X connection and pump until it arrives. The first route is synchronous
 * and skips the event queue; the second also exercises event selection and the message pump. The
 * sink, the input lock, the quit request and the modifier state outlive a single window, so tests
 * reset or overwrite what they depend on. The remaining tests create their own windows for
 * listing, exception handling and icon publishing.
 */
#include "kesh/gl/gl_window.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kesh/gl/gl_input_sink.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/log_manager.h"
#include "kesh/platform/x11/x_display.h"
#include "support/temp_dir.h"
#include "support/recording_input_sink.h"
#include "support/x_display.h"

// Xlib last: its macros (None, Bool) clash with GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace kesh::gl {
namespace {

using recording_sink = kesh::test::recording_input_sink;

// A window that also records the messages its callback sees.
class recording_window : public gl_window_x11 {
public:
    // The last argument is the initial visibility, so the window starts hidden. The size of 200 by
    // 150 matters to the resize tests, which must use a different one to get a size message.
    recording_window() : gl_window_x11("input", 100, 50, 200, 150, ws_overlappedwindow, false) {}
    // Sizes are unpacked from lparam before the message goes on to the base class. The base
    // class's answer is returned unchanged, so recording does not alter whether a message counts
    // as handled.
    bool window_event_callback(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) override {
        if (message == wm_size) sizes.emplace_back(lparam_x(lparam), lparam_y(lparam));
        return gl_window_x11::window_event_callback(message, wparam, lparam);
    }
    std::vector<std::pair<int, int>> sizes;
};

// One synthesised X event.
struct x_input {
    enum kind_t { press, release, button_press, button_release, motion } kind;
    unsigned long detail;  // KeySym for keys, button number for buttons
    // X reports the modifiers and buttons as they were just before the event. A Shift press
    // therefore carries 0 and its release carries ShiftMask.
    unsigned state;
    // Server time in milliseconds. Double-press detection and the pairing of auto-repeat events
    // compare these values, not the wall clock.
    unsigned long time;
    // Default pointer position, which is why button cases without coordinates expect "10 20" at
    // the end of their calls.
    int x = 10;
    int y = 20;
};

// Gives each test a hidden recording window and a sink, with input unlocked and no quit pending.
// Tests may run without a window manager, since events are fed directly or sent from a second
// connection.
class GlWindowInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        dpy_ = kesh::x11::display();
        window_ = std::make_unique<recording_window>();
        ASSERT_TRUE(window_->is_created());
        set_input_sink(&sink_);
        set_input_locked(false);
        reset_quit_request();
    }
    // Runs even when SetUp skipped, so it must not touch window_. The sink pointer has to be
    // cleared here: members are destroyed in reverse order, so sink_ goes before window_, and a
    // message during window destruction would otherwise reach a dead object.
    void TearDown() override {
        set_input_sink(nullptr);
        set_input_locked(false);
        reset_quit_request();
    }

    // Turns one x_input into the matching XEvent and calls the window's handler directly. Nothing
    // passes through the server or the pump, so the sink calls can be checked as soon as this
    // returns.
    void feed(const x_input& in) {
        XEvent ev{};
        switch (in.kind) {
            case x_input::press:
            case x_input::release:
                ev.xkey.type = in.kind == x_input::press ? KeyPress : KeyRelease;
                ev.xkey.display = dpy_;
                ev.xkey.window = window_->get_handle();
                ev.xkey.root = DefaultRootWindow(dpy_);
                // The event carries a keycode, not the KeySym, so the window must translate it
                // back using the state. XK_a with ShiftMask thus becomes character 65, while the
                // key code stays 65 in both cases.
                ev.xkey.keycode = XKeysymToKeycode(dpy_, in.detail);
                ev.xkey.state = in.state;
                ev.xkey.time = in.time;
                ev.xkey.same_screen = True;
                break;
            case x_input::button_press:
            case x_input::button_release:
                ev.xbutton.type = in.kind == x_input::button_press ? ButtonPress : ButtonRelease;
                ev.xbutton.display = dpy_;
                ev.xbutton.window = window_->get_handle();
                ev.xbutton.button = static_cast<unsigned>(in.detail);
                ev.xbutton.state = in.state;
                ev.xbutton.time = in.time;
                ev.xbutton.x = in.x;
                ev.xbutton.y = in.y;
                break;
            // Motion has no key or button of its own, so detail is ignored. Whether it is a drag
            // or a plain move follows from the button masks in state.
            case x_input::motion:
                ev.xmotion.type = MotionNotify;
                ev.xmotion.display = dpy_;
                ev.xmotion.window = window_->get_handle();
                ev.xmotion.state = in.state;
                ev.xmotion.time = in.time;
                ev.xmotion.x = in.x;
                ev.xmotion.y = in.y;
                break;
        }
        window_->handle_x_event(ev);
    }

    Display* dpy_ = nullptr;
    std::unique_ptr<recording_window> window_;
    recording_sink sink_;
};

// One row of the table: events are fed in order, and expected must equal the complete list of sink
// calls, so an extra call fails the row as well as a missing one.
struct translation_case {
    const char* name;
    std::vector<x_input> events;
    std::vector<std::string> expected;
};

TEST_F(GlWindowInputTest, XEventsBecomeToolkitCalls) {
    using k = x_input;
    // Expected strings read as follows. "key" gives a code, then 1 for press or 3 for release.
    // "mouse" gives a button (0 left, 1 middle, 2 right), an action (0 press, 1 release, 4 double
    // press, 5 and 6 wheel) and the position; "-1 -1" marks a drag. Ctrl+C yields 3 because 99 &
    // 31 = 3. Left presses 150 ms apart pair up and 250 ms apart do not.
    const translation_case cases[] = {
        {"held key repeats as presses",
         {{k::press, XK_a, 0, 1}, {k::press, XK_a, 0, 40}, {k::release, XK_a, 0, 80}},
         {"key 65 1", "char 97", "key 65 1", "char 97", "key 65 3"}},
        {"shift+a is still key 65 and types A",
         {{k::press, XK_Shift_L, 0, 1}, {k::press, XK_a, ShiftMask, 2}, {k::release, XK_a, ShiftMask, 3},
          {k::release, XK_Shift_L, ShiftMask, 4}},
         {"key 16 1", "key 65 1", "char 65", "key 65 3", "key 16 3"}},
        {"ctrl+c types the control character",
         {{k::press, XK_c, ControlMask, 1}},
         {"key 67 1", "char 3"}},
        {"alt+a types nothing",
         {{k::press, XK_a, Mod1Mask, 1}},
         {"key 65 1"}},
        {"keys without text",
         {{k::press, XK_F5, 0, 1}, {k::press, XK_Left, 0, 2}, {k::press, XK_Return, 0, 3}, {k::press, XK_Escape, 0, 4},
          {k::press, XK_Delete, 0, 5}, {k::press, XK_BackSpace, 0, 6}, {k::press, XK_Tab, 0, 7}},
         {"key 116 1", "key 37 1", "key 13 1", "char 13", "key 27 1", "char 27", "key 46 1", "key 8 1", "char 8",
          "key 9 1", "char 9"}},
        {"two left presses 150 ms apart are a double press",
         {{k::button_press, Button1, 0, 1000}, {k::button_release, Button1, Button1Mask, 1050},
          {k::button_press, Button1, 0, 1150}, {k::button_release, Button1, Button1Mask, 1200}},
         {"mouse 0 0 10 20", "mouse 0 1 10 20", "mouse 0 4 10 20", "mouse 0 1 10 20"}},
        {"two left presses 250 ms apart are two presses",
         {{k::button_press, Button1, 0, 5000}, {k::button_release, Button1, Button1Mask, 5050},
          {k::button_press, Button1, 0, 5250}},
         {"mouse 0 0 10 20", "mouse 0 1 10 20", "mouse 0 0 10 20"}},
        {"a press far from the first is no double press",
         {{k::button_press, Button1, 0, 9000}, {k::button_press, Button1, 0, 9050, 30, 20}},
         {"mouse 0 0 10 20", "mouse 0 0 30 20"}},
        {"a third quick press starts over",
         {{k::button_press, Button1, 0, 12000}, {k::button_press, Button1, 0, 12100},
          {k::button_press, Button1, 0, 12200}},
         {"mouse 0 0 10 20", "mouse 0 4 10 20", "mouse 0 0 10 20"}},
        {"right and middle buttons",
         {{k::button_press, Button3, 0, 1}, {k::button_release, Button3, Button3Mask, 2},
          {k::button_press, Button2, 0, 3}, {k::button_release, Button2, Button2Mask, 4}},
         {"mouse 2 0 10 20", "mouse 2 1 10 20", "mouse 1 0 10 20", "mouse 1 1 10 20"}},
        {"wheel buttons",
         {{k::button_press, Button4, 0, 1, 7, 8}, {k::button_release, Button4, 0, 2, 7, 8},
          {k::button_press, Button5, 0, 3, 7, 8}},
         {"mouse 1 5 7 8", "mouse 1 6 7 8"}},
        {"drag against move",
         {{k::motion, 0, Button1Mask, 1, 40, 41}, {k::motion, 0, 0, 2, 42, 43}, {k::motion, 0, Button3Mask, 3, 1, 2}},
         {"mouse -1 -1 40 41", "move 42 43", "mouse -1 -1 1 2"}},
    };
    // The rows share one window, so its memory of the last press carries over. The left-button
    // rows start at 1000, 5000, 9000 and 12000 to keep a press from pairing with one in the row
    // before.
    for (const auto& c : cases) {
        sink_.calls.clear();
        for (const auto& e : c.events) feed(e);
        EXPECT_EQ(sink_.calls, c.expected) << c.name;
    }
}

TEST_F(GlWindowInputTest, ModifierStateFollowsKeyAndPointerEvents) {
    // The state is still 0 here, so ctrl can become true only if the pressed key itself is added
    // to the reported modifiers.
    feed({x_input::press, XK_Control_L, 0, 1});
    EXPECT_TRUE(kesh::x11::current_modifiers().ctrl);
    feed({x_input::press, XK_Shift_R, ControlMask, 2});
    auto m = kesh::x11::current_modifiers();
    EXPECT_TRUE(m.ctrl && m.shift && !m.alt);
    // The mirror case: the state still contains ControlMask on the release, and the released key
    // has to be taken out of it.
    feed({x_input::release, XK_Control_L, ControlMask | ShiftMask, 3});
    m = kesh::x11::current_modifiers();
    EXPECT_TRUE(!m.ctrl && m.shift);
    feed({x_input::release, XK_Shift_R, ShiftMask, 4});
    EXPECT_FALSE(kesh::x11::current_modifiers().shift);

    // Pointer events carry the modifiers too: Ctrl pressed while another
    // program had the focus is seen at the first click here, and its release
    // at the next move.
    feed({x_input::button_press, Button1, ControlMask | Mod1Mask, 5});
    m = kesh::x11::current_modifiers();
    EXPECT_TRUE(m.ctrl && m.alt && !m.shift);
    feed({x_input::button_release, Button1, Button1Mask | ControlMask, 6});
    m = kesh::x11::current_modifiers();
    EXPECT_TRUE(m.ctrl && !m.alt);
    feed({x_input::motion, 0, ShiftMask, 7});
    m = kesh::x11::current_modifiers();
    EXPECT_TRUE(!m.ctrl && !m.alt && m.shift);

    // Gaining the focus reads the keyboard anew (nothing is held on the test server).
    kesh::x11::set_current_modifiers({true, true, true});
    XEvent focus{};
    focus.xfocus.type = FocusIn;
    focus.xfocus.window = window_->get_handle();
    window_->handle_x_event(focus);
    m = kesh::x11::current_modifiers();
    EXPECT_TRUE(!m.ctrl && !m.alt && !m.shift);
}

// The chord toggles a lock that holds back key and mouse calls while typed characters still pass.
// The same chord has to work while locked, or input could not be released again.
TEST_F(GlWindowInputTest, CtrlShiftAltF11LocksKeyAndMouseInputButNotCharacters) {
    const unsigned all = ControlMask | ShiftMask | Mod1Mask;
    feed({x_input::press, XK_Control_L, 0, 1});
    feed({x_input::press, XK_Shift_L, ControlMask, 2});
    feed({x_input::press, XK_Alt_L, ControlMask | ShiftMask, 3});
    // The three modifier presses were reported as key calls before the lock took hold; dropping
    // them lets the next check show that F11 itself is not reported.
    sink_.calls.clear();
    feed({x_input::press, XK_F11, all, 4});
    EXPECT_TRUE(input_locked());
    EXPECT_TRUE(sink_.calls.empty());
    feed({x_input::release, XK_F11, all, 5});
    feed({x_input::release, XK_Alt_L, all, 6});
    feed({x_input::release, XK_Shift_L, ControlMask | ShiftMask, 7});
    feed({x_input::release, XK_Control_L, ControlMask, 8});
    // Typing b normally gives "key 66 1" and "char 98"; under the lock just the second remains.
    // The click and the move that follow, like the four releases before, leave no trace.
    feed({x_input::press, XK_b, 0, 9});
    feed({x_input::button_press, Button1, 0, 10});
    feed({x_input::motion, 0, 0, 11});
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"char 98"}));

    // The window message still counts as handled while locked.
    EXPECT_TRUE(window_->window_event_callback(wm_lbuttondown, mk_lbutton, make_position_lparam(1, 1)));

    feed({x_input::press, XK_Control_L, 0, 12});
    feed({x_input::press, XK_Shift_L, ControlMask, 13});
    feed({x_input::press, XK_Alt_L, ControlMask | ShiftMask, 14});
    feed({x_input::press, XK_F11, all, 15});
    EXPECT_FALSE(input_locked());
}

// The return value tells whether the window consumed the message. Size messages and right or
// middle double presses are declined, while focus and hover are accepted, and none of these five
// produces a sink call.
TEST_F(GlWindowInputTest, UnhandledMessagesAnswerFalse) {
    EXPECT_FALSE(window_->window_event_callback(wm_size, 0, make_position_lparam(10, 10)));
    EXPECT_FALSE(window_->window_event_callback(wm_rbuttondblclk, 0, 0));
    EXPECT_FALSE(window_->window_event_callback(wm_mbuttondblclk, 0, 0));
    EXPECT_TRUE(window_->window_event_callback(wm_setfocus, 0, 0));
    EXPECT_TRUE(window_->window_event_callback(wm_mousehover, 0, 0));
    EXPECT_TRUE(sink_.calls.empty());
}

TEST_F(GlWindowInputTest, StoredSizeFollowsConfigureNotify) {
    XEvent ev{};
    ev.xconfigure.type = ConfigureNotify;
    ev.xconfigure.window = window_->get_handle();
    ev.xconfigure.x = 100;
    ev.xconfigure.y = 50;
    // The server's own window keeps its 200 by 150; no resize is requested. The new numbers can
    // therefore reach get_position only through this event.
    ev.xconfigure.width = 321;
    ev.xconfigure.height = 123;
    window_->handle_x_event(ev);
    int x, y, w, h;
    window_->get_position(x, y, w, h);
    EXPECT_EQ(w, 321);
    EXPECT_EQ(h, 123);
    ASSERT_EQ(window_->sizes.size(), 1u);
    EXPECT_EQ(window_->sizes[0], std::make_pair(321, 123));
    // The same size again is no resize.
    window_->handle_x_event(ev);
    EXPECT_EQ(window_->sizes.size(), 1u);
}

TEST_F(GlWindowInputTest, StoredSizeFollowsAResizeByAnotherClient) {
    window_->show(sw_show);
    // A second connection resizes the window, as a window manager or the user would.
    Display* other = kesh::test::open_x_display();
    ASSERT_NE(other, nullptr);
    XResizeWindow(other, window_->get_handle(), 234, 111);
    XSync(other, False);
    XCloseDisplay(other);
    int x, y, w = 0, h = 0;
    // Events arrive asynchronously, so the wait is a bounded poll. XSync with False brings pending
    // events into the queue without discarding them, and the pump dispatches them; w starts at 0
    // so that the loop is entered.
    for (int i = 0; i < 200 && w != 234; ++i) {
        XSync(dpy_, False);
        pump_window_messages();
        window_->get_position(x, y, w, h);
    }
    EXPECT_EQ(w, 234);
    EXPECT_EQ(h, 111);
    ASSERT_FALSE(window_->sizes.empty());
    // The last entry is compared, because showing the window may have recorded other sizes
    // earlier.
    EXPECT_EQ(window_->sizes.back(), std::make_pair(234, 111));
}

TEST_F(GlWindowInputTest, CloseRequestThroughTheServerEndsTheMessageLoop) {
    // Only the WM_PROTOCOLS message naming WM_DELETE_WINDOW closes.
    XEvent other_message{};
    // The data names WM_DELETE_WINDOW but the message type is a different atom. A handler that
    // looked at the data alone would quit here.
    other_message.xclient.type = ClientMessage;
    other_message.xclient.window = window_->get_handle();
    other_message.xclient.message_type = XInternAtom(dpy_, "_NET_WM_STATE", False);
    other_message.xclient.format = 32;
    other_message.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    window_->handle_x_event(other_message);
    EXPECT_FALSE(quit_requested());

    // A second connection stands for the window manager.
    Display* other = kesh::test::open_x_display();
    ASSERT_NE(other, nullptr);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window_->get_handle();
    // Atoms belong to the server, not to a connection, so the values interned through the second
    // connection match those the window knows.
    ev.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events that client selected.
    XSendEvent(other, window_->get_handle(), False, NoEventMask, &ev);
    XSync(other, False);
    XCloseDisplay(other);

    bool running = true;
    // The pump returns false once a quit has been requested. The limit of 200 rounds turns a lost
    // message into a failed check instead of a hang.
    for (int i = 0; i < 200 && running; ++i) {
        XSync(dpy_, False);
        running = pump_window_messages();
    }
    EXPECT_FALSE(running);
    EXPECT_TRUE(quit_requested());
    EXPECT_EQ(quit_exit_code(), 0);
}

TEST_F(GlWindowInputTest, KeyPressSentThroughTheServerReachesTheSink) {
    Display* other = kesh::test::open_x_display();
    ASSERT_NE(other, nullptr);
    XEvent ev{};
    ev.xkey.type = KeyPress;
    ev.xkey.window = window_->get_handle();
    ev.xkey.root = DefaultRootWindow(other);
    ev.xkey.keycode = XKeysymToKeycode(other, XK_z);
    ev.xkey.same_screen = True;
    // KeyPressMask, unlike an empty mask, delivers to clients that selected key presses on this
    // window. The test thus also covers the window's event selection.
    XSendEvent(other, window_->get_handle(), False, KeyPressMask, &ev);
    XSync(other, False);
    XCloseDisplay(other);
    // One press of z makes two calls, the key code 90 and the character 122, so the loop waits for
    // both.
    for (int i = 0; i < 200 && sink_.calls.size() < 2; ++i) {
        XSync(dpy_, False);
        pump_window_messages();
    }
    EXPECT_EQ(sink_.calls, (std::vector<std::string>{"key 90 1", "char 122"}));
}

TEST_F(GlWindowInputTest, PumpDropsTheReleaseOfARepeatPairWithOneTimeStamp) {
    // Servers without detectable auto-repeat send a release and a press with
    // the same time stamp for a held key; a real release keeps its own time.
    Display* other = kesh::test::open_x_display();
    ASSERT_NE(other, nullptr);
    auto send = [&](int type, unsigned long time) {
        XEvent ev{};
        ev.xkey.type = type;
        ev.xkey.window = window_->get_handle();
        ev.xkey.root = DefaultRootWindow(other);
        ev.xkey.keycode = XKeysymToKeycode(other, XK_q);
        ev.xkey.time = time;
        ev.xkey.same_screen = True;
        XSendEvent(other, window_->get_handle(), False, NoEventMask, &ev);
    };
    // Four events give five calls. The press at 100 gives a key and a character; the release at
    // 130 is dropped because a press with the same time follows; that press gives the second key
    // and character; the release at 300 stands alone and is reported.
    send(KeyPress, 100);
    send(KeyRelease, 130);
    send(KeyPress, 130);
    send(KeyRelease, 300);
    // The server has handled all four sends before the first pump, so the release at 130 and its
    // matching press are queued together when the pump has to compare them.
    XSync(other, False);
    XCloseDisplay(other);
    const std::vector<std::string> expected = {"key 81 1", "char 113", "key 81 1", "char 113", "key 81 3"};
    for (int i = 0; i < 200 && sink_.calls.size() < expected.size(); ++i) {
        XSync(dpy_, False);
        pump_window_messages();
    }
    EXPECT_EQ(sink_.calls, expected);
}

TEST(GlWindowTest, WindowListShowHideAndPosition) {
    KESH_REQUIRE_X_DISPLAY();
    // Other windows may already be listed in this process, so counts and positions are taken
    // relative to this value.
    auto before = gl_window_list().size();
    {
        gl_window_x11 a("a", 0, 0, 50, 40, ws_popup, false);
        // A lone 0x80 byte is not valid UTF-8; the window must still be created and listed with
        // such a title.
        gl_window_x11 b("b \x80", 10, 20, 60, 30, ws_overlappedwindow, true);
        auto list = gl_window_list();
        ASSERT_EQ(list.size(), before + 2);
        // New windows are appended, so the list follows the order of creation.
        EXPECT_EQ(list[before], &a);
        EXPECT_EQ(list[before + 1], &b);
        EXPECT_FALSE(a.is_visible());
        EXPECT_TRUE(b.is_visible());
        // show() answers with the visibility before the call: false for the hidden window here,
        // then true when the now visible window is minimised.
        EXPECT_FALSE(a.show(sw_show));
        EXPECT_TRUE(a.is_visible());
        EXPECT_TRUE(a.show(sw_minimize));
        EXPECT_TRUE(a.is_iconic());
        // Making a minimised window visible also restores it.
        a.set_visible(true);
        EXPECT_FALSE(a.is_iconic());

        EXPECT_TRUE(b.set_position(5, 6, 70, 80));
        int x, y, w, h;
        b.get_position(x, y, w, h);
        EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({5, 6, 70, 80}));
        // With swp_nosize the zero width and height are ignored: the position changes to 1, 2 and
        // the size stays 70 by 80.
        b.set_position(1, 2, 0, 0, swp_nosize);
        b.get_position(x, y, w, h);
        EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({1, 2, 70, 80}));

        // The window moves from x 1 to 0 and keeps y 2. Its new size depends on the screen, so it
        // is merely required to be positive.
        b.fit_to_screen();
        b.get_position(x, y, w, h);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 2);
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);

        // Destroying takes the window off the list at once, while the object lives on. Further
        // calls on it answer false, and its destructor must not remove a second entry.
        EXPECT_TRUE(a.destroy());
        EXPECT_FALSE(a.is_created());
        EXPECT_FALSE(a.destroy());
        EXPECT_FALSE(a.bring_to_front());
        EXPECT_EQ(gl_window_list().size(), before + 1);
    }
    EXPECT_EQ(gl_window_list().size(), before);
}

TEST(GlWindowTest, ExceptionsOfTheCallbackStayInsideTheWindow) {
    KESH_REQUIRE_X_DISPLAY();
    // Throws a std::exception type for size messages and a plain int for others. The int has no
    // what() text and can be caught only by a handler that does not depend on std::exception.
    struct throwing_window : gl_window_x11 {
        throwing_window() : gl_window_x11("throws", 0, 0, 20, 20, ws_popup, false) {}
        bool window_event_callback(unsigned message, std::uintptr_t, std::intptr_t) override {
            if (message == wm_size) throw std::runtime_error("resize failed");
            throw 42;
        }
    } window;
    kesh::test::temp_dir folder;
    log_manager_options options;
    options.start_thread = false;
    options.write_files = false;
    options.echo_to_stdout = false;
    options.use_directory = true;
    options.directory = folder.str();
    options.computer_name = "test";
    log_manager log(options);
    // The global log now points at a local object. The previous instance must be put back before
    // this one goes out of scope, and since window was declared earlier, it is destroyed after
    // log.
    log_manager* previous = log_manager::replace_instance(&log);

    XEvent ev{};
    ev.xconfigure.type = ConfigureNotify;
    ev.xconfigure.window = window.get_handle();
    // The size must differ from the 20 by 20 the window was made with, since an unchanged size
    // sends no message and nothing would be thrown.
    ev.xconfigure.width = 33;
    ev.xconfigure.height = 44;
    EXPECT_NO_THROW(window.handle_x_event(ev));
    // XEvent is a union, so the configure fields share storage with the button fields and are
    // cleared before reuse.
    ev = XEvent{};
    ev.xbutton.type = ButtonPress;
    ev.xbutton.window = window.get_handle();
    ev.xbutton.button = Button3;
    EXPECT_NO_THROW(window.handle_x_event(ev));
    log_manager::replace_instance(previous);

    std::vector<std::string> errors;
    // Messages of other levels or modules are passed over, so unrelated logging cannot upset the
    // exact comparison. The first text ends with the exception's what(), the second has nothing to
    // add.
    for (const auto& m : log.get_messages())
        if (m.level == log_level_error && m.module == "global") errors.push_back(m.message);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Main Thread : exception during gl_window_manager::window_event_callback() - resize failed",
                          "Main Thread : exception during gl_window_manager::window_event_callback()"}));
}

TEST(GlWindowTest, IconIsPublishedForTheWindowManager) {
    KESH_REQUIRE_X_DISPLAY();
    gl_window_x11 window("icon", 0, 0, 20, 20, ws_popup, false);
    const std::uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x00000000};
    // An icon with a zero dimension is refused.
    EXPECT_FALSE(window.set_icon(0, 2, pixels));
    ASSERT_TRUE(window.set_icon(2, 2, pixels));
    Display* dpy = kesh::x11::display();
    // Reads the published icon back and returns its item count, or 0 if the request fails.
    // second_pixel is written only when at least four items arrive, so callers set it beforehand.
    auto icon_items = [&](unsigned long handle, unsigned long& second_pixel) {
        Atom type;
        int format;
        unsigned long items = 0, remaining;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, handle, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 100, False, XA_CARDINAL,
                               &type, &format, &items, &remaining, &data) != Success) {
            return 0ul;
        }
        if (data != nullptr && items >= 4) {
            auto* values = reinterpret_cast<unsigned long*>(data);
            EXPECT_EQ(values[0], 2u);
            EXPECT_EQ(values[1], 2u);
            // Items 0 and 1 hold width and height, so the second pixel is at index 3. The mask
            // keeps the low 32 bits where long is wider.
            second_pixel = values[3] & 0xFFFFFFFFu;  // Xlib hands 32-bit items back as longs
        }
        // Xlib allocates the property data and the caller has to free it.
        if (data) XFree(data);
        return items;
    };
    unsigned long second = 0;
    // Two items for the dimensions plus 2 * 2 pixels make 6.
    ASSERT_EQ(icon_items(window.get_handle(), second), 6u);
    EXPECT_EQ(second, 0xFF00FF00u);

    // A format whose visual differs from the window's remakes the window: the
    // icon goes with it.
    const unsigned long before = window.get_handle();
    // Passes if init succeeds, or if the format is not available on this display, which
    // check_format reports with a negative value.
    ASSERT_TRUE(window.init(false, context_type_multisample, false) ||
                gl_context_glx::check_format(dpy, context_type_multisample) < 0);
    // An unchanged handle means the window was not remade, so there is no transfer of the icon to
    // check.
    if (window.get_handle() == before) GTEST_SKIP() << "the multisample format shares the window's visual";
    // Cleared so that the value from the first read cannot satisfy the check on the new window.
    second = 0;
    EXPECT_EQ(icon_items(window.get_handle(), second), 6u);
    EXPECT_EQ(second, 0xFF00FF00u);
}

}  // namespace
}  // namespace kesh::gl
