// The toolkit driven by real X input: xdotool moves the pointer, clicks and
// types through the X server (XTEST), and the events reach the interface
// through the GL window and the toolkit's input sink as they do in the
// program. A press elsewhere commits a value editor's typed text, Escape
// keeps the value, the search field's clear button empties the search, the
// search keeps the first character typed into the drop-down, Up
// and Down while typing in the search field move the drop-down's row, and a
// key mapped anew while the program runs types with its new meaning (a
// character outside Windows-1252 as "?").
//
// The pointer and the keyboard focus belong to a whole X server, and other
// tests move the pointer of theirs: the cases run in a child process of this
// test binary on an X server of their own (Xvfb), which the test
// real_x_input_server starts. Without Xvfb or xdotool they are skipped.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "draw_test_support.h"
#include "kesh/gl/gl_input_sink.h"
#include "kesh/gl/gl_window.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/combo_popup_list.h"
#include "kesh/gl/ui/kglui/kglui_input_sink.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/sub_menu_toggle.h"
#include "kesh/gl/ui/kglui/skin.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/platform/x11/x_display.h"
#include "support/child_process.h"
#include "support/private_x_server.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kesh::kglui::draw_tests {
namespace {

// The window's place on the private X server's screen.
constexpr int window_x = 100, window_y = 100;
constexpr int window_w = 400, window_h = 300;

// Set in the child process that runs the cases.
constexpr const char* child_flag = "KESH_REAL_X_INPUT_CHILD";

// xdotool runs with Xlib's keyboard extension even where this process runs
// without it (it needs it).
const char* const xdotool_command = "env -u XKB_DISABLE xdotool ";

// The exit code of a shell command, or -1 when it did not end within the
// limit (it is then killed) or ended otherwise.
int shell(const std::string& command, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const test::child_result result = test::run_command(command, limit);
    return result.exited ? result.exit_code : -1;
}

// Whether xdotool runs (it needs a display even to say its version): on
// the given display, or on the one DISPLAY names.
bool xdotool_available(const std::string& display = "") {
    const std::string on = display.empty() ? "" : "DISPLAY=" + display + " ";
    return shell(on + xdotool_command + "version >/dev/null 2>&1") == 0;
}

class real_x_input : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv(child_flag) == nullptr) GTEST_SKIP() << "runs on its own X server (real_x_input_server)";
        if (!test::x_display_available()) GTEST_SKIP() << "no X display";
        if (!xdotool_available()) GTEST_SKIP() << "no xdotool";
        kglui_interface::destroy_instance();
        window_ = std::make_unique<test::gl_test_window>(window_w, window_h, false, window_x, window_y);
        if (!window_->ok()) GTEST_SKIP() << "no GL window";
        ui()->on_resize(window_w, window_h);
        ui()->set_skin(skins_.str());
        for (int type : {skin_type_search_clear, skin_type_search_icon})
            ui()->get_skin()->set_texture(flat_texture(16, 16, {255, 255, 255, 255}), type, 1);
        ui()->set_event_callback([this](const event& e) { events_.push_back(e); });
        gl::set_input_sink(&sink_);

        box_ = new probe_container("box", 100);
        ui()->add_top_container(box_);
        box_->set_scroll_policies(scroll_policy_never, scroll_policy_never);
        box_->set_size(window_w, window_h);
        box_->set_position(0, 0);

        ASSERT_TRUE(pump_until([this] { return viewable(); })) << "the window was not mapped";
        // The server repeats a key held past its repeat delay, and a loaded
        // machine can hold xdotool between a key's press and its release for
        // that long: typed text would get a character twice. The server is
        // this test's own.
        XAutoRepeatOff(dpy());
        XSync(dpy(), False);
        focus();
    }
    void TearDown() override {
        gl::set_input_sink(nullptr);
        kglui_interface::destroy_instance();
        window_.reset();
    }

    kglui_interface* ui() { return kglui_interface::instance(); }
    Display* dpy() { return x11::display(); }
    Window handle() { return static_cast<Window>(window_->window()->get_handle()); }

    bool viewable() {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(dpy(), handle(), &attributes) && attributes.map_state == IsViewable;
    }
    // On top of every window, with the keyboard focus.
    void focus() {
        XRaiseWindow(dpy(), handle());
        XSetInputFocus(dpy(), handle(), RevertToParent, CurrentTime);
        XSync(dpy(), False);
        pump_for(50);
    }

    // Hands the X events that arrived to the window, until the condition
    // holds or a few seconds passed. What the window did with an event (a
    // pointer warp, a change of focus) brings events of its own after a
    // further round trip: a few passes are made however long each took, so
    // that a slow pass on a loaded machine does not end the wait early.
    bool pump_until(const std::function<bool()>& done, int timeout_ms = 4000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (int pass = 1;; ++pass) {
            XSync(dpy(), False);
            gl::pump_window_messages();
            if (done()) return true;
            if (pass >= 3 && std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void pump_for(int ms) {
        pump_until([] { return false; }, ms);
    }
    // Gives the input just sent the time to take effect, up to a few
    // seconds: the checks that follow read the state it brought about.
    void wait_for(const std::function<bool()>& done) { (void)pump_until(done, 2000); }

    // xdotool with the given arguments; then its events are handed over.
    void xdotool(const std::string& arguments) {
        focus();
        const std::string command = xdotool_command + arguments + " >/dev/null 2>&1";
        ASSERT_EQ(shell(command), 0) << command;
        pump_for(150);
    }
    // A click (or a double click) at a point of an item, in its own pixels.
    void click(const item* target, int x, int y, int count = 1) {
        const vector2i p = target->get_absolute_position() + vector2i{x, y};
        xdotool("mousemove --sync " + std::to_string(window_x + p.x()) + " " + std::to_string(window_y + p.y()) +
                " click --repeat " + std::to_string(count) + " --delay 80 1");
    }
    void type(const std::string& text) { xdotool("type --delay 40 -- '" + text + "'"); }
    void key(const std::string& name) { xdotool("key --delay 40 " + name); }

    // A slider with its value editor opened by a double click. The window
    // takes two presses for a double one when the X server stamped them
    // within the double-press time; on a loaded machine xdotool can lose
    // its core between them for longer, and they arrive as two presses of
    // their own (which leave the value as it was). The double click is
    // then sent again (the wait for the editor put the last press past the
    // double-press time) until the editor is open.
    slider* open_slider_editor(double value) {
        auto* s = new slider("", 7, value, 0.0, 30.0);
        s->set_placement(placement_free);
        box_->add_item(s);
        s->set_position(20, 40);
        s->set_size(150, 20);
        for (int attempt = 0; attempt < 10; ++attempt) {
            // A point of its own each time: xdotool waits for a move to where the pointer is.
            click(s, 75 + attempt, 10, 2);
            if (pump_until([s] { return static_cast<bool>(s->edit_enable_); }, 2000)) break;
        }
        return s;
    }

    std::vector<event> events_of(int id, event_kind::kind kind) {
        ui()->process_event_queues();
        std::vector<event> found;
        for (const event& e : events_)
            if (e.id == id && e.event_type == kind) found.push_back(e);
        return found;
    }

    test::temp_dir skins_;
    std::unique_ptr<test::gl_test_window> window_;
    kglui_input_sink sink_;
    probe_container* box_ = nullptr;
    std::vector<event> events_;
};

TEST_F(real_x_input, a_click_elsewhere_commits_the_typed_value_once) {
    auto* elsewhere = new probe_item("elsewhere", 15);
    elsewhere->set_placement(placement_free);
    box_->add_item(elsewhere);
    elsewhere->set_position(250, 200);
    elsewhere->set_size(60, 30);
    slider* s = open_slider_editor(10.0);
    ASSERT_TRUE(s->edit_enable_);
    events_.clear();
    type("12.5");
    click(elsewhere, 30, 15);
    ASSERT_TRUE(pump_until([s] { return !s->edit_enable_; }));
    EXPECT_EQ(s->value_, 12.5);
    EXPECT_EQ(s->value_editor_w_, nullptr);
    EXPECT_EQ(ui()->get_popup(), nullptr);
    EXPECT_EQ(ui()->get_focused_item(), elsewhere);
    const std::vector<event> got = events_of(7, event_kind::value_changed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].b_value);
}

TEST_F(real_x_input, escape_in_a_value_editor_keeps_the_value) {
    slider* s = open_slider_editor(1.0 / 3.0);
    ASSERT_TRUE(s->edit_enable_);
    events_.clear();
    type("25");
    key("Escape");
    ASSERT_TRUE(pump_until([s] { return !s->edit_enable_; }));
    EXPECT_EQ(s->value_, 1.0 / 3.0);
    const std::vector<event> got = events_of(7, event_kind::value_changed);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].d_value, 1.0 / 3.0);
    EXPECT_FALSE(got[0].b_value);
}

class real_x_combo : public real_x_input {
protected:
    void SetUp() override {
        real_x_input::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        combo_ = new combo("tip", 50);
        combo_->set_size(150, 20);
        combo_->set_placement(placement_free);
        box_->add_item(combo_);
        combo_->set_position(20, 20);
        int id = 10;
        for (const char* name : {"alpha", "beta", "bravo", "gamma"}) combo_->add_entry({name, id++});
    }
    std::vector<std::string> shown_names() {
        std::vector<std::string> out;
        for (list_item* e : combo_->get_popup_list()->get_list_items()) out.push_back(e->get_label());
        return out;
    }
    combo* combo_ = nullptr;
};

TEST_F(real_x_combo, the_clear_button_empties_the_search_and_ends_the_edit) {
    click(combo_, 20, 10);
    wait_for([this] { return combo_->get_popup_list() != nullptr; });
    ASSERT_NE(combo_->get_popup_list(), nullptr);
    type("g");
    label* field = combo_->get_search_label();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(pump_until([field] { return field->get_label() == "g"; }));
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"gamma"}));
    click(combo_, 120, 10);  // the clear button: 150 - 8 - 16 - 16 < x < 150 - 16
    ASSERT_TRUE(pump_until([field] { return field->get_label().empty(); }));
    EXPECT_FALSE(field->is_editing());
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"alpha", "beta", "bravo", "gamma"}));
    // A press on the search icon is not taken: the field stays as it is.
    click(combo_, 145, 10);
    EXPECT_FALSE(field->is_editing());
    EXPECT_NE(combo_->get_popup_list(), nullptr);
}

// The first character typed into the open drop-down starts the search, a
// capital (typed with Shift) and a sign as well as a small letter; and in
// the search field opened by a click.
TEST_F(real_x_combo, the_search_keeps_the_first_character_typed) {
    struct typing {
        const char* text;
        bool click_field;  // a click on the search field first
        std::vector<std::string> shown;
    };
    int x = 20;  // a new point each time: xdotool waits for a move to where the pointer is
    for (const typing& t : {typing{"Bra", false, {"bravo"}}, typing{"ga", false, {"gamma"}},
                            typing{"-x", false, {}}, typing{"Al", true, {"alpha"}}}) {
        SCOPED_TRACE(t.text);
        x += 3;
        click(combo_, x, 10);
        wait_for([this] { return combo_->get_popup_list() != nullptr; });
        ASSERT_NE(combo_->get_popup_list(), nullptr);
        label* field = combo_->get_search_label();
        ASSERT_NE(field, nullptr);
        if (t.click_field) {
            click(combo_, 40, 10);
            wait_for([field] { return field->is_editing(); });
            ASSERT_TRUE(field->is_editing());
        }
        type(t.text);
        EXPECT_TRUE(pump_until([&] { return field->get_label() == t.text; })) << field->get_label();
        EXPECT_EQ(shown_names(), t.shown);
        combo_->close_popup();
    }
}

TEST_F(real_x_combo, down_while_typing_in_the_search_moves_the_list_row) {
    click(combo_, 20, 10);
    wait_for([this] { return combo_->get_popup_list() != nullptr; });
    ASSERT_NE(combo_->get_popup_list(), nullptr);
    type("b");
    label* field = combo_->get_search_label();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(pump_until([field] { return field->get_label() == "b"; }));
    ASSERT_TRUE(field->is_editing());
    key("Down");
    ASSERT_TRUE(pump_until([this] { return combo_->get_selected_index() == 1; }));
    EXPECT_FALSE(field->is_editing());
    EXPECT_EQ(combo_->get_popup_list()->get_current_index(), 0);
    EXPECT_EQ(ui()->get_focused_item(), combo_->get_popup_list());
    key("Down");  // now in the list itself
    ASSERT_TRUE(pump_until([this] { return combo_->get_selected_index() == 2; }));
}

// ---- Keyboard mapping -------------------------------------------------------------------------

// A key code the server's keyboard leaves without any KeySym, or 0.
int unused_keycode(Display* dpy) {
    int low = 0, high = 0;
    XDisplayKeycodes(dpy, &low, &high);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(low), high - low + 1, &per_code);
    if (map == nullptr) return 0;
    int found = 0;
    for (int code = high; code >= low && found == 0; --code) {
        bool empty = true;
        for (int k = 0; k < per_code; ++k)
            if (map[(code - low) * per_code + k] != NoSymbol) empty = false;
        if (empty) found = code;
    }
    XFree(map);
    return found;
}

// A slider 150 long over 0..30: a fifth a pixel.
slider* add_slider(probe_container& box) {
    auto* s = new slider("", 7, 10.0, 0.0, 30.0);
    s->set_placement(placement_free);
    box.add_item(s);
    s->set_position(20, 40);
    s->set_size(150, 20);
    return s;
}

bool near(double value, double expected) { return std::abs(value - expected) <= 1e-9; }

std::string screen_point(const item* target, int x, int y) {
    const vector2i p = target->get_absolute_position() + vector2i{x, y};
    return std::to_string(window_x + p.x()) + " " + std::to_string(window_y + p.y());
}

TEST_F(real_x_input, a_slider_follows_absolute_moves_in_proportion) {
    slider* s = add_slider(*box_);
    xdotool("mousemove --sync " + screen_point(s, 30, 10) + " mousedown 1");
    wait_for([s] { return s->pressed_; });
    ASSERT_TRUE(s->pressed_);
    // 40 pixels in steps of 4: 8 more, not the runaway of every step taken
    // from the press point.
    for (int i = 1; i <= 10; ++i) {
        xdotool("mousemove " + screen_point(s, 30 + 4 * i, 10));
        wait_for([&] { return near(s->value_, 10.0 + 0.8 * i); });
        EXPECT_NEAR(s->value_, 10.0 + 0.8 * i, 1e-9) << "step " << i;
    }
    // With Shift (a tenth) out past the distance that warps the pointer and
    // back: XTest's next move puts the pointer where the device is, and the
    // value keeps standing where the pointer is.
    xdotool("keydown shift");
    const std::vector<int> path = {60, 120, 180, 240, 300, 360, 300, 200, 100, 40};
    for (int x : path) {
        xdotool("mousemove " + screen_point(s, 30 + 40 + x, 10));
        wait_for([&] { return near(s->value_, 18.0 + 0.02 * x); });
        EXPECT_NEAR(s->value_, 18.0 + 0.02 * x, 1e-9) << "at " << x;
    }
    xdotool("mouseup 1 keyup shift");
    wait_for([s] { return !s->pressed_; });
    EXPECT_FALSE(s->pressed_);
    EXPECT_FALSE(slider::pointer_.follows_warps());
    EXPECT_NEAR(s->value_, 18.8, 1e-9);
}

TEST_F(real_x_input, a_slider_dragged_by_relative_moves_goes_on_past_the_screen_edge) {
    slider* s = add_slider(*box_);
    // Ctrl lets the value leave the range. 1800 pixels right, from 150 on a
    // screen 1024 wide: without warps the pointer would stop at its edge.
    xdotool("keydown ctrl mousemove --sync " + screen_point(s, 30, 10) + " mousedown 1");
    wait_for([s] { return s->pressed_; });
    ASSERT_TRUE(s->pressed_);
    for (int i = 1; i <= 12; ++i) {
        xdotool("mousemove_relative -- 150 0");
        wait_for([&] { return near(s->value_, 10.0 + 30.0 * i); });
        EXPECT_NEAR(s->value_, 10.0 + 30.0 * i, 1e-9) << "step " << i;
    }
    xdotool("mouseup 1 keyup ctrl");
    wait_for([s] { return !s->pressed_; });
    EXPECT_TRUE(slider::pointer_.follows_warps());
    EXPECT_NEAR(s->value_, 370.0, 1e-9);
}

void map_key(Display* dpy, int code, KeySym sym) {
    XChangeKeyboardMapping(dpy, code, 1, &sym, 1);
    XSync(dpy, False);
}

// The menu bar's entries light up under the pointer that xdotool moves
// (each move a jump, as XTest makes it): the first entry reached, the next
// one in its place, and none once the pointer left the window.
TEST_F(real_x_input, the_menu_bar_lights_the_entry_under_the_pointer_and_none_after_it_left) {
    auto bar = std::make_shared<menu>("", 1);
    bar->add_sub_menu(new contextual_menu("File", 2));
    bar->add_sub_menu(new contextual_menu("View", 6));
    box_->set_header_item(bar);
    box_->update_size();
    ASSERT_EQ(bar->sub_menu_toggles_.size(), 2u);
    const auto move_to = [&](int x, int y) {
        xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
    };
    const auto over = [&](const item* e) {
        const vector2i p = e->get_absolute_position() + vector2i{e->get_width() / 2, e->get_height() / 2};
        move_to(window_x + p.x(), window_y + p.y());
    };
    const auto lit = [&] {
        std::vector<bool> out;
        for (const sub_menu_toggle* e : bar->sub_menu_toggles_) out.push_back(e->highlighted_);
        return out;
    };
    // The entries lit once the move has taken effect.
    const auto lit_after_move = [&](const std::vector<bool>& expected) {
        wait_for([&] { return lit() == expected; });
        return lit();
    };
    using lights = std::vector<bool>;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        move_to(window_x + window_w + 50, window_y + window_h + 50);  // outside the window
        EXPECT_EQ(lit_after_move(lights{false, false}), (lights{false, false}));
        over(bar->sub_menu_toggles_[0]);
        EXPECT_EQ(lit_after_move(lights{true, false}), (lights{true, false})) << "the first entry reached";
        over(bar->sub_menu_toggles_[1]);
        EXPECT_EQ(lit_after_move(lights{false, true}), (lights{false, true})) << "the next entry";
        move_to(window_x + window_w + 50, window_y / 2);
        EXPECT_EQ(lit_after_move(lights{false, false}), (lights{false, false})) << "the pointer left the window";
        EXPECT_EQ(ui()->hovered_item_, nullptr);
    }
}

TEST_F(real_x_input, a_key_mapped_anew_types_its_new_character_at_once) {
    const int code = unused_keycode(dpy());
    if (code == 0) GTEST_SKIP() << "no free key code";
    auto* field = new label("", 21);
    field->set_placement(placement_free);
    field->set_editable(true);
    box_->add_item(field);
    field->set_position(20, 100);
    field->set_size(200, 20);
    click(field, 20, 10);  // starts the edit
    wait_for([field] { return field->is_editing(); });
    ASSERT_TRUE(field->is_editing());
    key("x");  // the first key of an edit only ends its start (and types x)

    struct step {
        KeySym sym;
        const char* name;
        std::string typed;  // what the field holds afterwards
    };
    // The key is given a meaning, typed, given another and typed again, as
    // a layout switch does to every key; the second character has no
    // Windows-1252 byte.
    const step steps[] = {{XK_EuroSign, "EuroSign", "x\x80"}, {XK_Cyrillic_a, "Cyrillic_a", "x\x80?"}};
    for (const step& s : steps) {
        SCOPED_TRACE(s.name);
        map_key(dpy(), code, s.sym);
        pump_for(100);  // the mapping change reaches the window
        key(s.name);    // xdotool finds the key code that now holds the KeySym
        EXPECT_TRUE(pump_until([&] { return field->get_label() == s.typed; }, 2000)) << field->get_label();
    }
    map_key(dpy(), code, NoSymbol);
}

// Runs cases of this binary in a child process on the server; their output
// when they fail or when none of them ran, and how the child ended when it
// did not pass.
std::string run_child(const std::string& display, const std::string& filter, const std::string& extra_env,
                      std::chrono::seconds limit, bool& passed) {
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    passed = false;
    if (length <= 0) return "no path of the test binary";
    test::temp_dir folder;
    const std::string output = folder.str() + "/child.txt";
    const std::string command = std::string(child_flag) + "=1 DISPLAY=" + display + " " + extra_env + " '" + self +
                                "' --gtest_filter='" + filter + "' >'" + output + "' 2>&1";
    // A hung case is ended within the test's own time limit (the two runs together stay within
    // it), so that the output still shows what the others did.
    const test::child_result result = test::run_command(command, limit);
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    passed = result.exited && result.exit_code == 0 && text.find("[  PASSED  ]") != std::string::npos &&
             text.find("[  SKIPPED ]") == std::string::npos;
    if (passed) return text;
    std::string how = !result.finished ? "the cases were ended at their time limit of " +
                                             std::to_string(limit.count()) + " s"
                      : result.signalled ? "the cases ended by signal " + std::to_string(result.signal_number)
                                         : "the cases exited with " + std::to_string(result.exit_code);
    return how + "; their output:\n" + text;
}

TEST(real_x_input_server, the_cases_pass_with_real_x_input) {
    if (std::getenv(child_flag) != nullptr) GTEST_SKIP() << "in the child";
    test::private_x_server server("1024x768x24");
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb";
    // Asked on the server of the cases: without a display of its own the test
    // would skip where xdotool is there.
    if (!xdotool_available(server.display())) GTEST_SKIP() << "no xdotool";
    bool passed = false;
    std::string text = run_child(server.display(), "real_x_input.*:real_x_combo.*", "", std::chrono::seconds(75), passed);
    EXPECT_TRUE(passed) << text;
    // Xlib without its keyboard extension keeps its own copy of the key
    // mapping until the program asks for the new one: the mapping case
    // again, with Xlib run that way.
    text = run_child(server.display(), "real_x_input.a_key_mapped_anew_types_its_new_character_at_once",
                     "XKB_DISABLE=1", std::chrono::seconds(30), passed);
    EXPECT_TRUE(passed) << text;
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
