// The application object with its window: the window's content, the quit
// and About boxes, the shortcuts, the title-bar buttons, the window
// following (and being limited by) the top container, dragging by the title
// bar, saving at the end, and the signals that quit.

#include "app/application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "support/blocked_folder.h"
#include "support/child_process.h"
#include "support/fifo_watch.h"
#include "kesh/gl/gl_window.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/mouse_data.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/platform/x11/x_display.h"
#include "kesh/system/system_tools.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/x_display.h"
#include "kesh/io/trk/merrow_monitoring_data.h"
#include "kesh/log_manager.h"

// Xlib last: its macros clash with the toolkit's names.
#include <X11/Xlib.h>

namespace kesh {
namespace {

namespace fs = std::filesystem;
using kglui::kglui_interface;

constexpr int vk_return = 13;
constexpr int vk_escape = 27;

class application_test : public ::testing::Test {
protected:
    // The configuration file the program finds at start (none when empty).
    virtual std::string stored_config() const { return {}; }
    // Anything else the folder holds at start.
    virtual void before_start() {}
    // The configuration file the program is given.
    virtual std::string config_file() { return (dir_ / "monitoring.config").string(); }

    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        gl::reset_quit_request();
        config_ = config_file();
        if (config_.empty()) GTEST_SKIP() << skip_reason_;
        if (!stored_config().empty()) {
            ASSERT_TRUE(test::write_file(config_, stored_config()));
        }
        before_start();
        app_ = std::make_unique<monitoring_app>(config_);
        ASSERT_TRUE(app_->init());
        frames(2);
    }
    void TearDown() override {
        end_app();
        kglui_interface::destroy_instance();
        window_.reset();
        gl::reset_quit_request();
    }
    void end_app() {
        if (!app_) return;
        window_ = app_->release_window();
        app_.reset();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) app_->update();
    }
    kglui::widget* top() {
        return static_cast<kglui::widget*>(
            kglui_interface::instance()->find_item(app_id_top_container, kglui::item_type_widget));
    }
    // The open message box in front, or null.
    kglui::message_box* open_box() {
        for (kglui::container* c : kglui_interface::instance()->get_window_stack())
            if (auto* box = dynamic_cast<kglui::message_box*>(c); box != nullptr && box->is_active()) return box;
        return nullptr;
    }
    void press(int key) {
        int action = kglui::key_action_pressed;
        kglui_interface::instance()->on_key_event(key, &action);
    }
    void release(int key) {
        int action = kglui::key_action_released;
        kglui_interface::instance()->on_key_event(key, &action);
    }

    test::temp_dir dir_;
    std::string config_;
    std::string skip_reason_;  // why config_file() gave none
    std::unique_ptr<monitoring_app> app_;
    std::unique_ptr<main_window> window_;
};

TEST_F(application_test, the_window_shows_the_top_container_and_follows_its_size) {
    main_window* w = app_->window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title(), "Zamo Merrow Monitoring");
    kglui::widget* t = top();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->label_, "Zamo Merrow Monitoring");
    EXPECT_EQ(t->get_bar_size().y(), application_bar_height);
    EXPECT_NE(kglui_interface::instance()->find_item(app_id_content, kglui::item_type_widget), nullptr);

    // The first frames size the 1 x 1 window to the container; a change of
    // the container is followed within a frame.
    int x = 0, y = 0, width = 0, height = 0;
    w->get_position(x, y, width, height);
    EXPECT_EQ(width, t->get_width());
    EXPECT_EQ(height, t->get_height());
    t->set_size(t->get_width() + 37, t->get_height() + 11);
    const int wanted_w = t->get_width(), wanted_h = t->get_height();
    frames(1);
    w->get_position(x, y, width, height);
    EXPECT_EQ(width, wanted_w);
    EXPECT_EQ(height, wanted_h);
    // The toolkit draws into the whole new size.
    EXPECT_EQ(kglui_interface::instance()->width(), wanted_w);
    EXPECT_EQ(kglui_interface::instance()->get_window_height(), wanted_h);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 120);
}

TEST_F(application_test, the_menu_bar_holds_file_view_and_help_with_their_entries) {
    auto bar = std::dynamic_pointer_cast<kglui::menu>(top()->get_menu());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->id_, app_id_menu_bar);
    struct entry {
        std::string name;
        int id;
    };
    struct drop_down {
        std::string name;
        int id;
        std::vector<entry> entries;  // separators left out
    };
    const std::vector<drop_down> expected = {
        {"File", app_id_file_menu, {{"Save", app_action_save}, {"Quit", app_action_quit}}},
        {"View", app_id_view_menu, {{"View Log", app_action_view_log}}},
        {"Help", app_id_help_menu, {{"About", app_action_about}}},
    };
    const auto& menus = bar->get_drop_downs();
    ASSERT_EQ(menus.size(), expected.size());
    for (std::size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(menus[i]->label_, expected[i].name);
        EXPECT_EQ(menus[i]->id_, expected[i].id);
        std::vector<std::string> got;
        for (kglui::item* child : menus[i]->get_items_widget()->items_)
            if (child->get_type() != kglui::item_type_line) got.push_back(child->label_ + "/" + std::to_string(child->id_));
        std::vector<std::string> want;
        for (const entry& e : expected[i].entries) want.push_back(e.name + "/" + std::to_string(e.id));
        EXPECT_EQ(got, want) << expected[i].name;
    }
}

TEST_F(application_test, a_container_larger_than_the_gl_limit_gives_a_window_at_the_limit) {
    main_window* w = app_->window();
    ASSERT_GT(w->max_width(), 0);
    ASSERT_GT(w->max_height(), 0);
    top()->set_size(w->max_width() + 5000, 300);
    frames(1);
    int x = 0, y = 0, width = 0, height = 0;
    w->get_position(x, y, width, height);
    // Within the GL limit, and within the work area (which is smaller here).
    const x11::screen_rect area = x11::work_area();
    EXPECT_EQ(width, area.width > 0 ? std::min(w->max_width(), area.width) : w->max_width());
    EXPECT_LE(height, w->max_height());

    struct row {
        int w, h, max_w, max_h, expected_w, expected_h;
    };
    for (const row& r : {row{500, 400, 16384, 16384, 500, 400}, row{20000, 400, 16384, 8192, 16384, 400},
                         row{300, 9000, 16384, 8192, 300, 8192}, row{0, -4, 100, 100, 1, 1},
                         row{70000, 5, 0, 0, 70000, 5}}) {
        int cw = r.w, ch = r.h;
        clamp_window_size(cw, ch, r.max_w, r.max_h);
        EXPECT_EQ(cw, r.expected_w);
        EXPECT_EQ(ch, r.expected_h);
    }
}

TEST_F(application_test, the_quit_box_quits_on_enter_and_stays_on_escape) {
    struct row {
        int key;
        bool quits;
    };
    for (const row& r : {row{vk_escape, false}, row{vk_return, true}}) {
        gl::reset_quit_request();
        // Ctrl+Q asks first.
        x11::modifier_state ctrl;
        ctrl.ctrl = true;
        x11::set_current_modifiers(ctrl);
        press('Q');
        release('Q');
        x11::set_current_modifiers(x11::modifier_state{});
        frames(2);
        kglui::message_box* box = open_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title_, "Confirmation Box");
        EXPECT_EQ(box->text_, "Quit Zamo Merrow Monitoring ?");
        EXPECT_EQ(box->get_button_spec(0).caption, "Yes");
        EXPECT_EQ(box->get_button_spec(1).caption, "Cancel");
        EXPECT_TRUE(box->modal_);
        EXPECT_FALSE(gl::quit_requested());
        press(r.key);
        release(r.key);
        frames(3);
        EXPECT_EQ(gl::quit_requested(), r.quits) << "key " << r.key;
        EXPECT_EQ(open_box(), nullptr);
    }
}

TEST_F(application_test, the_shortcuts_of_the_menus_and_quit_without_prompt) {
    kglui_interface* ui = kglui_interface::instance();
    struct row {
        int action;
        int key;
        bool ctrl, alt, shift;
    };
    for (const row& r : {row{app_action_save, 'S', true, false, false}, row{app_action_quit, 'Q', true, false, false},
                         row{app_action_quit, 0x73, false, true, false},
                         row{app_action_view_log, 'L', false, true, false},
                         row{app_action_about, 0x70, false, false, false},
                         row{app_action_quit_confirmed, 'Q', true, true, true}}) {
        bool found = false;
        for (const kglui::shortcut& s : ui->find_shortcuts(r.action))
            found = found || (s.key == r.key && s.ctrl == r.ctrl && s.alt == r.alt && s.shift == r.shift &&
                              s.kind == kglui::shortcut_on_press && s.context == "Global");
        EXPECT_TRUE(found) << "action " << r.action << " key " << r.key;
    }
    // The shortcut event carries its key code: not 0, so it quits at once.
    kglui::event e(0, app_action_quit_confirmed, static_cast<int>('Q'));
    app_->on_action(e);
    EXPECT_TRUE(gl::quit_requested());
    EXPECT_EQ(open_box(), nullptr);
    gl::reset_quit_request();
    app_->on_action(kglui::event(0, app_action_quit_confirmed, 0));
    EXPECT_FALSE(gl::quit_requested());
}

TEST_F(application_test, title_bar_buttons_ask_to_quit_and_minimise_the_window) {
    kglui::event close(0, app_id_top_container, 0);
    close.event_type = kglui::event_kind::closed;
    top()->hide();
    app_->on_action(close);
    frames(1);
    ASSERT_NE(open_box(), nullptr);
    EXPECT_EQ(open_box()->title_, "Confirmation Box");
    EXPECT_TRUE(top()->visible_);
    EXPECT_FALSE(gl::quit_requested());

    kglui::event minimise(0, app_id_top_container, 0);
    minimise.event_type = kglui::event_kind::minimized;
    top()->minimize();
    app_->on_action(minimise);
    EXPECT_TRUE(app_->window()->is_iconic());
    EXPECT_FALSE(top()->is_minimized());
}

TEST_F(application_test, the_about_box_shows_the_logo_name_and_version) {
    app_->on_action(kglui::event(0, app_action_about, 0));
    frames(1);
    kglui::message_box* box = open_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title_, "About Zamo Merrow Montitoring");
    EXPECT_EQ(box->get_button_spec(0).caption, "OK");
    EXPECT_EQ(box->get_button_spec(0).key, vk_return);
    ASSERT_NE(box->get_content(), nullptr);
    auto* content = dynamic_cast<kglui::container*>(box->get_content());
    ASSERT_NE(content, nullptr);
    std::vector<std::string> labels;
    int icons = 0, lines = 0;
    for (kglui::item* child : content->items_) {
        if (child->get_type() == kglui::item_type_label) labels.push_back(child->label_);
        if (child->get_type() == kglui::item_type_icon) {
            ++icons;
            EXPECT_EQ(child->get_width(), 100);
            EXPECT_EQ(child->get_height(), 44);
        }
        if (child->get_type() == kglui::item_type_line) ++lines;
    }
    EXPECT_EQ(icons, 1);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(labels, (std::vector<std::string>{"Zamo Merrow Monitoring", "Version " + application_version_text()}));
    // OK only closes the box.
    press(vk_return);
    release(vk_return);
    frames(2);
    EXPECT_EQ(open_box(), nullptr);
    EXPECT_FALSE(gl::quit_requested());
}

TEST_F(application_test, the_window_is_dragged_by_the_top_20_pixels_only) {
    main_window* w = app_->window();
    int x0 = 0, y0 = 0, width = 0, height = 0;
    w->get_position(x0, y0, width, height);
    kglui::mouse_data m;
    m.item_id = app_id_top_container;
    m.button = kglui::mouse_button_left;

    // The zone is the top 20 pixels: a press at 19 starts a drag, at 20 or
    // below nothing.
    m.kind = kglui::mouse_pressed;
    for (int y : {0, 19}) {
        m.y = y;
        app_->on_mouse(m);
        EXPECT_TRUE(app_->dragging()) << y;
    }
    for (int y : {20, 21, 60}) {
        m.y = y;
        app_->on_mouse(m);
        EXPECT_FALSE(app_->dragging()) << y;
    }

    // A press in the bar, then moves, follow the pointer's movement.
    m.y = 5;
    app_->on_mouse(m);
    ASSERT_TRUE(app_->dragging());
    int cx = 0, cy = 0;
    ASSERT_TRUE(gl::get_cursor_position(cx, cy));
    kesh::system_tools::instance().set_cursor_position(cx + 30 - x0, cy + 12 - y0, w->get_handle());
    int nx = 0, ny = 0;
    ASSERT_TRUE(gl::get_cursor_position(nx, ny));
    m.kind = kglui::mouse_dragged;
    app_->on_mouse(m);
    int x = 0, y = 0;
    w->get_position(x, y, width, height);
    EXPECT_EQ(x, x0 + (nx - cx));
    EXPECT_EQ(y, y0 + (ny - cy));
    EXPECT_NE(nx, cx);

    m.kind = kglui::mouse_released;
    app_->on_mouse(m);
    EXPECT_FALSE(app_->dragging());
    // A record of another item is ignored.
    m.kind = kglui::mouse_pressed;
    m.item_id = app_id_content;
    app_->on_mouse(m);
    EXPECT_FALSE(app_->dragging());
}

TEST_F(application_test, the_configuration_is_written_once_at_the_end_and_on_save) {
    EXPECT_FALSE(fs::exists(config_));
    app_->on_action(kglui::event(0, app_action_save, 0));
    EXPECT_TRUE(fs::exists(config_));
    EXPECT_EQ(app_->saves(), 1);
    fs::remove(config_);
    end_app();
    EXPECT_TRUE(fs::exists(config_));
}

// Handles the window's pending events until `done` holds (at most 10 s).
bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (gl::pump_one_window_message() == gl::pump_result::none)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Another client (as a window manager does for a maximise or a restore)
// resizes the window: the top container, the toolkit's size (and so the
// drawing and the pointer mapping) follow, and the window keeps that size.
TEST_F(application_test, a_resize_from_outside_is_followed_by_the_container_and_the_toolkit) {
    main_window* w = app_->window();
    const int old_w = top()->get_width(), old_h = top()->get_height();
    Display* other = test::open_x_display();
    ASSERT_NE(other, nullptr);
    struct size {
        int w, h;
    };
    for (const size& s : {size{1600, 1000}, size{old_w, old_h}, size{900, 500}}) {
        XResizeWindow(other, static_cast<Window>(w->get_handle()), static_cast<unsigned>(s.w),
                      static_cast<unsigned>(s.h));
        XFlush(other);
        ASSERT_TRUE(pump_until([&] { return w->width() == s.w && w->height() == s.h; })) << s.w << "x" << s.h;
        frames(3);
        EXPECT_EQ(top()->get_width(), s.w);
        EXPECT_EQ(top()->get_height(), s.h);
        EXPECT_EQ(kglui_interface::instance()->width(), s.w);
        EXPECT_EQ(kglui_interface::instance()->get_window_height(), s.h);
        // The window is not pulled back to the container's old size.
        XSync(other, False);
        pump_until([] { return gl::pump_one_window_message() == gl::pump_result::none; });
        frames(2);
        int x = 0, y = 0, width = 0, height = 0;
        w->get_position(x, y, width, height);
        EXPECT_EQ(width, s.w);
        EXPECT_EQ(height, s.h);
        XWindowAttributes attributes{};
        XGetWindowAttributes(other, static_cast<Window>(w->get_handle()), &attributes);
        EXPECT_EQ(attributes.width, s.w);
        EXPECT_EQ(attributes.height, s.h);
    }
    XCloseDisplay(other);
    // The program's own resizes are not taken for resizes from outside.
    top()->set_size(top()->get_width() + 40, top()->get_height() + 20);
    const int wanted_w = top()->get_width(), wanted_h = top()->get_height();
    frames(1);
    ASSERT_TRUE(pump_until([&] { return w->width() == wanted_w; }));
    frames(2);
    EXPECT_EQ(top()->get_width(), wanted_w);
    EXPECT_EQ(top()->get_height(), wanted_h);
}

// A window manager may tell the new size in a notice of its own before the
// server reports the real change (openbox does so on a restore), and a
// request the server never answered must not make a later resize to that
// size look like the program's own.
TEST_F(application_test, a_window_managers_notice_before_the_real_change_is_still_a_resize_from_outside) {
    main_window* w = app_->window();
    const auto configure = [&](int width, int height, bool synthetic) {
        XEvent e{};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.send_event = synthetic ? True : False;
        e.xconfigure.window = static_cast<Window>(w->get_handle());
        e.xconfigure.width = width;
        e.xconfigure.height = height;
        w->handle_x_event(e);
    };
    (void)w->take_outside_resize();
    configure(1500, 900, true);
    configure(1500, 900, false);
    frames(1);
    EXPECT_EQ(top()->get_width(), 1500);
    EXPECT_EQ(top()->get_height(), 900);
    // The program's own request, answered: not from outside.
    w->request_size(1400, 800);
    configure(1400, 800, false);
    EXPECT_FALSE(w->take_outside_resize());
    // A notice alone changes nothing; a move at the same size neither.
    configure(1300, 700, true);
    EXPECT_FALSE(w->take_outside_resize());
    configure(1400, 800, false);
    EXPECT_FALSE(w->take_outside_resize());
    // A request left unanswered for more than a second is forgotten.
    w->request_size(1200, 600);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    configure(1200, 600, false);
    EXPECT_TRUE(w->take_outside_resize());
}

// View Log without a program that can show the log: a box with its path.
TEST_F(application_test, view_log_without_a_viewer_shows_a_box_with_the_log_path) {
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path != nullptr ? old_path : "";
    struct viewer {
        const char* script;  // the opener on the PATH (null: none at all)
    };
    for (const viewer& v : {viewer{nullptr}, viewer{"#!/bin/sh\nexit 3\n"}}) {
        test::temp_dir bin;
        if (v.script != nullptr) {
            ASSERT_TRUE(test::write_file(bin / "xdg-open", v.script));
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        ::setenv("PATH", bin.str().c_str(), 1);
        app_->on_action(kglui::event(0, app_action_view_log, 0));
        ::setenv("PATH", saved.c_str(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (open_box() == nullptr && std::chrono::steady_clock::now() < deadline) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kglui::message_box* box = open_box();
        ASSERT_NE(box, nullptr) << (v.script ? "failing opener" : "no opener");
        EXPECT_EQ(box->title_, view_log_box_title);
        EXPECT_EQ(box->text_.rfind(no_log_viewer_text, 0), 0u) << box->text_;
        log_manager* logs = log_manager::instance();
        if (logs != nullptr && !logs->get_log_file_path().empty()) {
            // The full path, whatever folder the log was named from.
            const std::string full = fs::absolute(logs->get_log_file_path()).lexically_normal().string();
            EXPECT_EQ(box->text_.substr(std::string(no_log_viewer_text).size()), full) << box->text_;
            EXPECT_EQ(full.front(), '/');
        }
        press(vk_return);
        release(vk_return);
        frames(2);
        EXPECT_EQ(open_box(), nullptr);
    }
}

// A stored table far larger than the screen: the window fits the screen,
// and the quit saves the stored size as it was (a size cut to the screen is
// shown, not stored).
class application_huge_table_test : public application_test {
protected:
    std::string stored_config() const override {
        return "<mmi>\n<mmi_ts>\n100000 100000\n</mmi_ts>\n" +
               trk::write_tag(trk::TAG_MMI_COLUMNS, trk::table_column_info{"Strell ID", 0, 9000}) + "</mmi>\n";
    }
};

TEST_F(application_huge_table_test, the_window_fits_the_screen_and_the_stored_size_stays) {
    Display* dpy = x11::display();
    ASSERT_NE(dpy, nullptr);
    const int screen_w = DisplayWidth(dpy, DefaultScreen(dpy));
    const int screen_h = DisplayHeight(dpy, DefaultScreen(dpy));
    frames(3);
    int x = 0, y = 0, width = 0, height = 0;
    app_->window()->get_position(x, y, width, height);
    EXPECT_LE(width, screen_w);
    EXPECT_LE(height, screen_h);
    EXPECT_GT(width, screen_w / 2);  // still as large as the screen allows
    end_app();
    std::istringstream saved(test::read_file(config_));
    trk::monitoring_state st;
    ASSERT_EQ(trk::read_state(saved, st), trk::state_read_result::complete);
    EXPECT_EQ(st.table_width, 100000);
    EXPECT_EQ(st.table_height, 100000);
    EXPECT_EQ(st.columns.at(0).width, 9000);
}

// More filter groups than the reader keeps: a box says so at start and names
// the copy of the file kept beside it, which the saves leave alone.
class application_overflow_test : public application_test {
protected:
    std::string stored_config() const override {
        std::string text = "<mmi>\n";
        for (std::size_t i = 0; i < trk::max_state_filter_groups + 3; ++i)
            text += trk::write_tag(trk::TAG_MMI_FILTERS, trk::search_filter_data("G" + std::to_string(i), "1"));
        return text + "</mmi>\n";
    }
};

TEST_F(application_overflow_test, a_box_at_start_names_the_copy_kept_before_any_save) {
    kglui::message_box* box = open_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title_, configuration_box_title);
    EXPECT_NE(box->text_.find("3 filter groups"), std::string::npos) << box->text_;
    EXPECT_EQ(app_->kept_config_copy(), config_ + ".kept");
    EXPECT_NE(box->text_.find(config_ + ".kept"), std::string::npos) << box->text_;
    EXPECT_EQ(test::read_file(config_ + ".kept"), stored_config());
    app_->on_action(kglui::event(0, app_action_save, 0));
    end_app();
    EXPECT_EQ(test::read_file(config_ + ".kept"), stored_config());
    EXPECT_NE(test::read_file(config_), stored_config());
}

// A file that is not a stored state at all (here binary junk): the program
// starts with the defaults, keeps the file in a copy before anything can
// save over it, and says so in a box, in the log and in the table's text.
class application_junk_config_test : public application_test {
protected:
    void before_start() override { log_ = std::make_unique<test::log_capture>(); }
    std::unique_ptr<test::log_capture> log_;
    std::string stored_config() const override {
        std::string junk;
        for (int i = 0; i < 2000; ++i) junk += static_cast<char>((i * 37 + 11) & 0xff);
        return junk;
    }
};

TEST_F(application_junk_config_test, the_file_is_kept_in_a_copy_that_a_box_and_the_log_name) {
    const std::string copy = config_ + ".kept";
    kglui::message_box* box = open_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title_, configuration_box_title);
    EXPECT_NE(box->text_.find("\"" + config_ + "\" was not read whole"), std::string::npos) << box->text_;
    EXPECT_NE(box->text_.find("kept in \"" + copy + "\""), std::string::npos) << box->text_;
    EXPECT_EQ(app_->kept_config_copy(), copy);
    EXPECT_EQ(test::read_file(copy), stored_config());
    EXPECT_EQ(test::read_file(config_), stored_config()) << "nothing is written before a save";
    EXPECT_EQ(log_->count("kept in \"" + copy + "\"", log_level_warning), 1);

    // The table's text names the box too.
    ASSERT_TRUE(install_table_dump_signal());
    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    ::raise(SIGUSR1);
    frames(1);
    fs::current_path(before);
    ::signal(SIGUSR1, SIG_DFL);
    const std::string dump = test::read_file(dir_ / table_dump_file_name);
    EXPECT_NE(dump.find("\nbox\t" + std::string(configuration_box_title) + "\tThe configuration \"" + config_ + "\""),
              std::string::npos) << dump;

    // The quit saves the defaults over the file; the copy stays as it was.
    end_app();
    EXPECT_EQ(test::read_file(copy), stored_config());
    std::istringstream saved(test::read_file(config_));
    trk::monitoring_state st;
    EXPECT_EQ(trk::read_state(saved, st), trk::state_read_result::complete);
}

// With a UTF-8 byte-order mark before the state: read whole, nothing kept,
// no box.
class application_bom_config_test : public application_test {
protected:
    std::string stored_config() const override {
        trk::monitoring_state st;
        st.columns = trk::default_columns();
        st.filter_groups = {trk::search_filter_data("Stage", "1-4"), trk::search_filter_data("Crew", "5-8")};
        return "\xEF\xBB\xBF" + trk::state_text(st);
    }
};

TEST_F(application_bom_config_test, the_state_is_read_and_nothing_is_kept_or_told) {
    EXPECT_EQ(open_box(), nullptr);
    EXPECT_TRUE(app_->config_notice().empty());
    EXPECT_TRUE(app_->kept_config_copy().empty());
    app_->monitoring().read([&](const auto& s) {
        ASSERT_EQ(s.filter_groups_.size(), 2u);
        EXPECT_EQ(s.filter_groups_[1].name, "Crew");
    });
    end_app();
    EXPECT_FALSE(fs::exists(config_ + ".kept"));
    EXPECT_NE(test::read_file(config_).find("<sfdn>\nCrew\n</sfdn>"), std::string::npos);
}

// When no copy can be made (every name for one is taken by other files), a
// file that was not read whole is not saved over, and the box says so.
class application_no_copy_test : public application_test {
protected:
    std::string stored_config() const override { return "<!-- by hand -->\n<mmi>\n<mmi_tm>\n0\n</mmi_tm>\n</mmi>\n"; }
    void before_start() override {
        for (int n = 1; n < 100; ++n)
            ASSERT_TRUE(test::write_file(config_ + ".kept" + (n == 1 ? std::string() : "." + std::to_string(n)),
                                         "another file " + std::to_string(n)));
    }
};

TEST_F(application_no_copy_test, the_file_is_left_as_it_was) {
    kglui::message_box* box = open_box();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->text_.find("comments before the stored state"), std::string::npos) << box->text_;
    EXPECT_NE(box->text_.find("it is not saved over"), std::string::npos) << box->text_;
    EXPECT_TRUE(app_->kept_config_copy().empty());
    EXPECT_EQ(app_->monitoring().mode(), trk::monitoring_mode::transmitter) << "what could be read is read";
    app_->on_action(kglui::event(0, app_action_save, 0));
    EXPECT_EQ(app_->saves(), 0);
    end_app();
    EXPECT_EQ(test::read_file(config_), stored_config());
}

// The table's text (SIGUSR1) with the boxes open over the table.
std::string table_dump(monitoring_app& app, const fs::path& folder) {
    if (!install_table_dump_signal()) return {};
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    ::raise(SIGUSR1);
    app.update();
    fs::current_path(before);
    ::signal(SIGUSR1, SIG_DFL);
    return test::read_file(folder / table_dump_file_name);
}

// A save into a folder that cannot take it: File -> Save says why in a box,
// with the words of the log; a quit says so too before the program ends, and
// the user may quit without saving or go back.
class application_blocked_save_test : public application_test {
protected:
    virtual test::blocked_folder::kind how() const = 0;
    std::string stored_config() const override { return {}; }  // put by the blocked folder
    std::string config_file() override {
        fs::create_directory(dir_ / "blocked");
        folder_ = std::make_unique<test::blocked_folder>((dir_ / "blocked").string(), how(), "monitoring.config",
                                                         old_text_);
        if (!folder_->ready()) {
            skip_reason_ = folder_->why();
            return {};
        }
        return folder_->path() + "/monitoring.config";
    }
    void before_start() override { log_ = std::make_unique<test::log_capture>(); }
    void TearDown() override {
        application_test::TearDown();
        log_.reset();
        folder_.reset();
    }

    void check(const char* reason) {
        EXPECT_EQ(open_box(), nullptr) << "the file was read whole";
        EXPECT_EQ(app_->monitoring().read([](const auto& s) { return s.camera_min_count_; }), 7.0);

        // File -> Save.
        app_->on_action(kglui::event(0, app_action_save, 0));
        kglui::message_box* box = open_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title_, configuration_box_title);
        EXPECT_EQ(box->text_.rfind("\"" + config_ + "\" could not be written (", 0), 0u) << box->text_;
        EXPECT_NE(box->text_.find(reason), std::string::npos) << box->text_;
        EXPECT_NE(box->text_.find("the previous file is kept."), std::string::npos) << box->text_;
        const auto errors = log_->find(config_, log_level_error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, "Merrow Monitoring : " + box->text_) << "the same words as the log";
        const std::string dump = table_dump(*app_, dir_.path());
        EXPECT_NE(dump.find("\nbox\t" + std::string(configuration_box_title) + "\t\"" + config_ + "\" could not be written"),
                  std::string::npos)
            << dump;
        press(vk_return);
        release(vk_return);
        frames(2);
        EXPECT_EQ(open_box(), nullptr);

        // Quit: the box says why and asks; Escape goes back to the program.
        app_->on_action(kglui::event(0, app_action_quit_confirmed, 1));
        EXPECT_FALSE(gl::quit_requested());
        box = open_box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text_, app_->save_failure() + quit_unsaved_text);
        EXPECT_NE(box->text_.find(reason), std::string::npos) << box->text_;
        EXPECT_EQ(log_->find(config_, log_level_error).size(), 2u);
        press(vk_escape);
        release(vk_escape);
        frames(2);
        EXPECT_FALSE(gl::quit_requested());
        EXPECT_EQ(open_box(), nullptr);

        // Again, and "Quit" (Enter) ends the program without another try.
        app_->on_action(kglui::event(0, app_action_quit_confirmed, 1));
        ASSERT_NE(open_box(), nullptr);
        press(vk_return);
        release(vk_return);
        frames(2);
        EXPECT_TRUE(gl::quit_requested());
        end_app();
        EXPECT_EQ(log_->find(config_, log_level_error).size(), 3u) << "nothing tried at the end";
        EXPECT_EQ(test::read_file(config_), old_text_);
    }

    const std::string old_text_ = "<mmi>\n<mmi_cmc>\n7\n</mmi_cmc>\n</mmi>\n";
    std::unique_ptr<test::blocked_folder> folder_;
    std::unique_ptr<test::log_capture> log_;
};

class application_read_only_folder_test : public application_blocked_save_test {
    test::blocked_folder::kind how() const override { return test::blocked_folder::kind::read_only; }
};

TEST_F(application_read_only_folder_test, a_failed_save_says_why_in_a_box_and_the_quit_asks) {
    check(::geteuid() == 0 ? "Read-only file system" : "Permission denied");
}

class application_full_disk_test : public application_blocked_save_test {
    test::blocked_folder::kind how() const override { return test::blocked_folder::kind::full; }
};

TEST_F(application_full_disk_test, a_failed_save_says_why_in_a_box_and_the_quit_asks) {
    check("No space left on device");
}

// A quit whose save succeeds ends the program at once and saves once.
TEST_F(application_test, the_quit_saves_first_and_then_ends_without_saving_again) {
    EXPECT_FALSE(fs::exists(config_));
    app_->on_action(kglui::event(0, app_action_quit_confirmed, 1));
    EXPECT_TRUE(gl::quit_requested());
    EXPECT_EQ(open_box(), nullptr);
    EXPECT_EQ(app_->saves(), 1);
    fs::remove(config_);
    end_app();
    EXPECT_FALSE(fs::exists(config_)) << "saved once, at the quit";
}

// A FIFO in the configuration's place: the start neither waits on it nor
// reads it; a box says so, and nothing saves over it.
class application_fifo_config_test : public application_test {
protected:
    void before_start() override {
        ASSERT_EQ(::mkfifo(config_.c_str(), 0644), 0);
        watch_ = std::make_unique<test::fifo_watch>(std::vector<std::string>{config_});
    }
    void TearDown() override {
        application_test::TearDown();
        watch_.reset();
    }
    std::unique_ptr<test::fifo_watch> watch_;
};

TEST_F(application_fifo_config_test, is_refused_with_a_box_and_never_saved_over) {
    kglui::message_box* box = open_box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title_, configuration_box_title);
    EXPECT_NE(box->text_.find("it is a FIFO, not a regular file"), std::string::npos) << box->text_;
    EXPECT_NE(box->text_.find("it is not saved over"), std::string::npos) << box->text_;
    press(vk_return);
    release(vk_return);
    frames(2);
    app_->on_action(kglui::event(0, app_action_save, 0));
    box = open_box();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->text_.find("is not saved: it was not read whole"), std::string::npos) << box->text_;
    end_app();
    struct stat st {};
    ASSERT_EQ(::lstat(config_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(watch_->readers(), 0) << "the FIFO was opened for reading";
}

// SIGUSR1 asks for what the table shows, written by the next frame.
TEST_F(application_test, sigusr1_writes_the_table_as_text_in_the_working_folder) {
    ASSERT_TRUE(install_table_dump_signal());
    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    ::raise(SIGUSR1);
    frames(1);
    fs::current_path(before);
    const std::string text = test::read_file(dir_ / table_dump_file_name);
    EXPECT_EQ(text.rfind("columns\tStrell ID\t", 0), 0u) << text;
    EXPECT_NE(text.find("\nwidths\t"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir_ / (std::string(table_dump_file_name) + ".tmp")));
    ::signal(SIGUSR1, SIG_DFL);
}

TEST(application_signals, sigint_sigterm_and_sighup_post_a_quit) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        const test::child_result r = test::run_child([s] {
            gl::reset_quit_request();
            if (!install_quit_signals()) return 3;
            ::raise(s);
            return gl::quit_requested() ? 0 : 4;
        });
        EXPECT_TRUE(r.exited) << "signal " << s;
        EXPECT_EQ(r.exit_code, 0) << "signal " << s;
    }
}

}  // namespace
}  // namespace kesh
