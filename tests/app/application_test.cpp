// The application object with its window: the window's content, the quit
// and About boxes, the shortcuts, the title-bar buttons, the window
// following (and being limited by) the top container, dragging by the title
// bar, saving at the end, and the signals that quit.

#include "app/application.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "child_process.h"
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
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace kesh {
namespace {

namespace fs = std::filesystem;
using kglui::kglui_interface;

constexpr int vk_return = 13;
constexpr int vk_escape = 27;

class application_test : public ::testing::Test {
protected:
    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        gl::reset_quit_request();
        config_ = (dir_ / "monitoring.config").string();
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
    EXPECT_EQ(width, w->max_width());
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
    close.event_type = title_bar_close_event;
    top()->hide();
    app_->on_action(close);
    frames(1);
    ASSERT_NE(open_box(), nullptr);
    EXPECT_EQ(open_box()->title_, "Confirmation Box");
    EXPECT_TRUE(top()->visible_);
    EXPECT_FALSE(gl::quit_requested());

    kglui::event minimise(0, app_id_top_container, 0);
    minimise.event_type = title_bar_minimise_event;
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
