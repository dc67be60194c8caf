// Frames on demand: the program draws a frame only when what its window
// shows changed. With the frame check on, every frame pass draws anyway and
// a pass judged unchanged compares its pixels with the last frame shown: a
// scripted session (hover, menus, a message box that dims the window,
// typing with the caret blinking, the panel with changing devices) must
// never find a difference, while most passes at rest draw nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/application.h"
#include "app/main_window.h"
#include "app/monitoring_panel.h"
#include "kesh/gl/gl_window.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/mouse_data.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "kesh/platform/x11/x_display.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xlib.h>

namespace kesh {
namespace {

using kglui::kglui_interface;

constexpr int vk_f1 = 0x70;
constexpr int vk_return = 13;
constexpr int vk_escape = 27;
constexpr int vk_end = 35;
constexpr int vk_a = 65;

class frames_on_demand_test : public ::testing::Test {
protected:
    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        gl::reset_quit_request();
        kglui_interface::destroy_instance();
        kglui::set_toolkit_clock([this] { return now_; });
        app_ = std::make_unique<monitoring_app>((dir_ / "monitoring.config").string());
        ASSERT_TRUE(app_->init());
        app_->set_frame_check(true);
        kglui_interface::set_look_tracking_check(true);
        passes(3);
    }
    void TearDown() override {
        if (app_) {
            window_ = app_->release_window();
            app_.reset();
        }
        kglui_interface::destroy_instance();
        window_.reset();
        kglui::set_toolkit_clock({});
        gl::reset_quit_request();
    }

    kglui_interface* ui() { return kglui_interface::instance(); }

    // Frame passes 16 ms apart, as the loop runs them while frames follow
    // each other. Window events that came meanwhile are handled first, as the
    // loop does (all that wait, each asking for a frame, then the pass). Other programs on the
    // same X server (tests running alongside) may cover and uncover the window:
    // frames drawn for such events are counted apart, in shown_for_events_.
    // Their input is not handled (drop_outside_input).
    void passes(int n) {
        for (int i = 0; i < n; ++i) {
            drop_outside_input();
            bool window_event = false;
            while (gl::pump_one_window_message() == gl::pump_result::handled) {
                app_->on_window_event();
                window_event = true;
            }
            now_ += 16;
            if (app_->update()) {
                ++shown_;
                if (window_event) ++shown_for_events_;
            }
        }
    }
    // The script hands the toolkit its input itself. On an X server other
    // programs use too, their pointer and focus reach this window now and
    // then (the more often the longer tests run side by side, as on a loaded
    // machine): a pointer moved across it hovers items and starts tooltips the
    // script knows nothing of. That input is dropped unhandled; what concerns
    // the window's contents (exposes, sizes, mapping) is handled as the loop
    // handles it.
    static void drop_outside_input() {
        Display* dpy = x11::display();
        if (dpy == nullptr) return;
        constexpr long input = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                               LeaveWindowMask | PointerMotionMask | PointerMotionHintMask | Button1MotionMask |
                               Button2MotionMask | Button3MotionMask | Button4MotionMask | Button5MotionMask |
                               ButtonMotionMask | KeymapStateMask | FocusChangeMask;
        XEvent event;
        while (XCheckMaskEvent(dpy, input, &event)) {
        }
    }
    // Frames drawn without a window event asking for them.
    int shown_by_looks() const { return shown_ - shown_for_events_; }
    // Input as the window layer hands it over: the toolkit call, and the
    // loop's redraw for the event.
    void move_to(int x, int y) {
        ui()->on_mouse_move(x, y);
        app_->on_window_event();
    }
    void click(int x, int y) {
        move_to(x, y);
        ui()->on_mouse(x, y, kglui::mouse_button_left, kglui::mouse_pressed);
        app_->on_window_event();
        passes(1);
        ui()->on_mouse(x, y, kglui::mouse_button_left, kglui::mouse_released);
        app_->on_window_event();
    }
    void key(int code) {
        int action = kglui::key_action_pressed;
        ui()->on_key_event(code, &action);
        app_->on_window_event();
        passes(1);
        action = kglui::key_action_released;
        ui()->on_key_event(code, &action);
        app_->on_window_event();
    }
    void type(char c) {
        ui()->on_char(static_cast<unsigned char>(c));
        app_->on_window_event();
    }
    // The centre of an item in window pixels (zoom 1).
    kglui::vector2i centre_of(const kglui::item& it) {
        const kglui::vector2i at = it.get_absolute_position();
        return ui()->ui_to_window(kglui::vector2i{at.x() + it.get_width() / 2, at.y() + it.get_height() / 2});
    }
    void add_device(int id, const std::string& label, int cameras) {
        auto& m = app_->monitoring();
        m.update([&](auto& s) {
            trk::strell_monitoring_data& d = s.devices_[id];
            d.id.assign(id);
            d.user_data.assign(label);
            d.moving_light_count.assign(2);
            d.camera_count.assign(cameras);
            d.residual.assign(0.004);
            d.signal_strength.assign(0.25 + 0.05 * id);
            d.longevity.assign(1000.0);
            d.last_seen.assign(10);
        });
    }
    // The panel refreshes at its next frame pass.
    void refresh_due() { app_->panel()->make_refresh_due(); }
    void expect_no_mismatch(const char* step) {
        EXPECT_EQ(app_->frame_check_mismatches(), 0) << "after " << step;
    }

    test::log_capture quiet_log_;
    test::temp_dir dir_;
    std::int64_t now_ = 500000;
    int shown_ = 0;
    int shown_for_events_ = 0;
    std::unique_ptr<monitoring_app> app_;
    std::unique_ptr<main_window> window_;
};

TEST_F(frames_on_demand_test, a_scripted_session_never_skips_a_frame_that_would_have_shown_something_new) {
    // At rest: nothing is drawn after the first frames.
    const int shown_before_rest = shown_by_looks();
    const int for_events_before_rest = shown_for_events_;
    const int compared_before_rest = app_->frame_check_comparisons();
    passes(60);
    EXPECT_LE(shown_by_looks() - shown_before_rest, 2) << "frames drawn at rest";
    EXPECT_GE(app_->frame_check_comparisons() - compared_before_rest + (shown_for_events_ - for_events_before_rest), 55);
    expect_no_mismatch("rest");

    // Hovering over the menu bar, then resting past the tooltip delay.
    auto* top = static_cast<kglui::container*>(ui()->find_item(app_id_top_container, kglui::item_type_widget));
    ASSERT_NE(top, nullptr);
    std::shared_ptr<kglui::container> bar = top->get_menu();
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->items_.empty());
    const kglui::vector2i over_file = centre_of(*bar->items_.front());
    move_to(over_file.x(), over_file.y());
    passes(50);
    expect_no_mismatch("hover and tooltip delay");

    // The File menu opens (and fades in), then closes with Escape.
    click(over_file.x(), over_file.y());
    passes(30);
    EXPECT_NE(ui()->get_popup(), nullptr) << "the File menu is open";
    expect_no_mismatch("menu open");
    key(vk_escape);
    passes(30);
    expect_no_mismatch("menu closed");

    // The About box dims the window step by step; closing it undims it.
    key(vk_f1);
    passes(40);
    EXPECT_FALSE(ui()->get_window_stack().empty());
    expect_no_mismatch("about box and dimming");
    key(vk_return);
    passes(40);
    expect_no_mismatch("about box closed");

    // Typing into the rate editor: the caret blinks for two seconds.
    auto* editor = dynamic_cast<kglui::label*>(ui()->find_item(1000 + panel_id_rate_editor, kglui::item_type_label));
    ASSERT_NE(editor, nullptr);
    const kglui::vector2i at_editor = centre_of(*editor);
    click(at_editor.x(), at_editor.y());
    passes(2);
    ASSERT_TRUE(editor->is_editing());
    // The text starts selected, and the selection pulses on every frame.
    const int shown_before_pulse = shown_;
    passes(20);
    EXPECT_GE(shown_ - shown_before_pulse, 19);
    expect_no_mismatch("selection pulse");
    key(vk_end);  // a caret without a selection
    passes(2);
    const int shown_before_blink = shown_;
    const int by_looks_before_blink = shown_by_looks();
    passes(125);
    // Four blinks of 30 frames in 2 s: a frame at each, not at every pass.
    EXPECT_GE(shown_ - shown_before_blink, 4);
    EXPECT_LE(shown_by_looks() - by_looks_before_blink, 12);
    expect_no_mismatch("caret blink");
    type('3');
    passes(3);
    key(vk_escape);
    passes(10);
    expect_no_mismatch("typing");

    // The panel with devices that come, change and go: frames that draw
    // only around the cells that changed.
    const int partial_before = app_->partial_frames();
    const int for_events_before_devices = shown_for_events_;
    for (int id = 1; id <= 12; ++id) add_device(id, "Unit " + std::to_string(id), 2 + id % 5);
    refresh_due();
    passes(5);
    for (int step = 0; step < 10; ++step) {
        add_device(3, "Unit 3", step % 7);
        add_device(7, "Renamed " + std::to_string(step), 4);
        refresh_due();
        passes(4);
    }
    {
        auto& m = app_->monitoring();
        m.update([&](auto& s) {
            s.devices_.erase(5);
        });
    }
    refresh_due();
    passes(5);
    expect_no_mismatch("changing devices");
    // A change drawn by a whole frame that an expose asked for meanwhile
    // (another program's window covered this one) is drawn all the same.
    EXPECT_GE(app_->partial_frames() - partial_before + (shown_for_events_ - for_events_before_devices), 10);

    // The pointer across rows, onto the table's and the panel window's
    // grips and bar buttons and off them: each draws only the parts it
    // lights, which show what a whole frame shows.
    {
        const kglui::table* grid = app_->panel()->find_table();
        const kglui::container* group = app_->panel()->find_group();
        ASSERT_NE(grid, nullptr);
        ASSERT_NE(group, nullptr);
        const auto corners = [&](const kglui::container& c) {
            const kglui::vector2i at = ui()->ui_to_window(c.get_absolute_position());
            const kglui::vector2i size = c.get_size();
            return std::vector<kglui::vector2i>{{at.x() + size.x() - 6, at.y() + size.y() - 6},
                                                {at.x() + size.x() - 8, at.y() + 6},
                                                {at.x() + size.x() / 2, at.y() + size.y() / 2}};
        };
        std::vector<kglui::vector2i> route;
        const kglui::vector2i rows = centre_of(*grid);
        for (int k = 0; k < 6; ++k) route.push_back({rows.x() - 40 + 9 * k, rows.y() - 40 + 7 * k});
        for (const auto* c : {static_cast<const kglui::container*>(grid), group}) {
            for (const kglui::vector2i& p : corners(*c)) route.push_back(p);
        }
        for (const kglui::vector2i& p : route) {
            move_to(p.x(), p.y());
            passes(2);
        }
        // Back where it rested before, past the tooltip's delay.
        move_to(at_editor.x(), at_editor.y());
        passes(50);
        expect_no_mismatch("the pointer over rows, grips and bar buttons");
    }

    // Unchanged devices refreshed again and again draw nothing.
    const int shown_before_same = shown_by_looks();
    for (int i = 0; i < 10; ++i) {
        refresh_due();
        passes(3);
    }
    EXPECT_EQ(shown_by_looks(), shown_before_same) << "frames drawn for refreshes that changed nothing";
    expect_no_mismatch("unchanged refreshes");
}

// A selection change draws the rows it changes, in view or brought into
// view later, and leaves none stale: a click, a row out of view selected by
// the application and then scrolled to, Ctrl+A over 300 rows, and the
// selection cleared as Remove Selection clears it. The frame check compares
// every pass judged unchanged with what was shown.
TEST_F(frames_on_demand_test, selection_changes_draw_the_rows_they_change_and_leave_none_stale) {
    constexpr int devices = 300;
    for (int id = 1; id <= devices; ++id) add_device(id, "Unit " + std::to_string(id), 2 + id % 5);
    refresh_due();
    passes(8);
    kglui::table* grid = app_->panel()->find_table();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->row_count(), devices);
    ASSERT_TRUE(grid->is_windowed());
    ASSERT_LT(grid->first_held_row() + grid->held_row_count(), devices / 3) << "the middle rows are out of view";
    // Every row widget in view shows whether its row is selected, and no
    // pass found a stale picture; the number of rows
    // in view that show it selected.
    const int mismatches_before = app_->frame_check_mismatches();
    const auto rows_in_view_agree = [&](const char* step) {
        int selected = 0;
        for (kglui::item* u : grid->cells_->items_) {
            auto* w = dynamic_cast<kglui::highlight_widget*>(u);
            if (w == nullptr || !grid->is_row_held(w->parity_index_)) continue;
            EXPECT_EQ(w->selected_, grid->selection().is_selected(kglui::vector2i{w->parity_index_, 0}))
                << "row " << w->parity_index_ << " after " << step;
            if (w->selected_) ++selected;
        }
        EXPECT_EQ(app_->frame_check_mismatches(), mismatches_before) << "after " << step;
        return selected;
    };

    // The wheel over the table, a notch a pass, until `done` (at most 100
    // notches); the frame check compares every pass meanwhile too.
    const auto wheel_until = [&](bool forward, const std::function<bool()>& done) {
        auto first = grid->get_cell(grid->first_held_row(), 0);
        const kglui::vector2i over = centre_of(*first);
        first.reset();
        for (int notch = 0; notch < 100 && !done(); ++notch) {
            ui()->on_mouse(over.x(), over.y(), kglui::mouse_button_middle,
                           forward ? kglui::mouse_wheel_forward : kglui::mouse_wheel_backward);
            app_->on_window_event();
            passes(1);
        }
        passes(3);
        return done();
    };
    const auto at_top = [&] { return grid->first_held_row() == 0; };

    // A click on the third row selects it alone.
    auto cell = grid->get_cell(2, 0);
    const kglui::vector2i at_row = centre_of(*cell);
    cell.reset();
    click(at_row.x(), at_row.y());
    passes(4);
    EXPECT_EQ(grid->selection().selected_rows(), (std::vector<int>{2}));
    EXPECT_EQ(rows_in_view_agree("a click on a row"), 1);

    // A row out of view joins the selection, then comes into view (in the
    // middle of the rows: the wheel stops on row tops there).
    const int far = devices / 2;
    { grid->get_selection()->select(kglui::vector2i{far, 0}); }
    passes(4);
    EXPECT_EQ(rows_in_view_agree("a row out of view selected"), 1);
    ASSERT_TRUE(wheel_until(false, [&] { return grid->is_row_held(far); }));
    EXPECT_EQ(rows_in_view_agree("scrolled to the row"), 1);
    ASSERT_TRUE(wheel_until(true, at_top));
    EXPECT_EQ(rows_in_view_agree("scrolled back"), 1);

    // Ctrl+A (the table has the focus since the click) takes every row.
    // Every row in view changes: a frame of its damage or, as that covers
    // most of the window, a whole one.
    const int frames_before = app_->partial_frames() + app_->whole_frames();
    x11::modifier_state ctrl;
    ctrl.ctrl = true;
    x11::set_current_modifiers(ctrl);
    key(vk_a);
    x11::set_current_modifiers(x11::modifier_state{});
    passes(4);
    ASSERT_EQ(static_cast<int>(grid->selection().selected_rows().size()), devices);
    const int held = rows_in_view_agree("Ctrl+A");
    EXPECT_GE(held, 5);
    EXPECT_GT(app_->partial_frames() + app_->whole_frames(), frames_before) << "the rows were drawn again";
    ASSERT_TRUE(wheel_until(false, [&] { return grid->first_held_row() >= devices / 3; }));
    EXPECT_EQ(rows_in_view_agree("scrolled with every row selected"), held);

    // Cleared as the panel's Remove Selection clears it.
    {
        auto selection = grid->get_selection();
        selection->clear();
        selection->changed_ = true;
    }
    passes(4);
    EXPECT_EQ(rows_in_view_agree("the selection cleared"), 0);
    ASSERT_TRUE(wheel_until(true, at_top));
    EXPECT_EQ(rows_in_view_agree("scrolled back with nothing selected"), 0);
}

// The wheel over the table re-binds its row widgets to other rows, takes
// rows away near the end of the range and brings them back: every pass after
// a notch shows what a whole frame draws, at both ends and in the middle,
// with devices that differ in every column.
TEST_F(frames_on_demand_test, wheel_scrolls_leave_what_a_whole_frame_draws) {
    constexpr int devices = 120;
    for (int id = 1; id <= devices; ++id) add_device(id, "Unit " + std::to_string(id), 1 + id % 9);
    refresh_due();
    passes(8);
    kglui::table* grid = app_->panel()->find_table();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->row_count(), devices);
    auto first = grid->get_cell(grid->first_held_row(), 0);
    const kglui::vector2i over = centre_of(*first);
    first.reset();
    const int mismatches_before = app_->frame_check_mismatches();
    const auto notch = [&](bool forward) {
        ui()->on_mouse(over.x(), over.y(), kglui::mouse_button_middle,
                       forward ? kglui::mouse_wheel_forward : kglui::mouse_wheel_backward);
        app_->on_window_event();
        passes(2);
    };
    int reached_end = 0, reached_top = 0;
    for (int round = 0; round < 4; ++round) {
        for (int n = 0; n < 60 && grid->first_held_row() + grid->held_row_count() < devices; ++n) notch(false);
        for (int n = 0; n < 3; ++n) notch(false);  // past the end
        if (grid->is_row_held(devices - 1)) ++reached_end;
        for (int n = 0; n < 60 && grid->first_held_row() > 0; ++n) notch(true);
        for (int n = 0; n < 3; ++n) notch(true);  // past the top
        if (grid->first_held_row() == 0) ++reached_top;
        // A refresh between the rounds, as the panel's own.
        refresh_due();
        passes(3);
    }
    EXPECT_EQ(reached_end, 4);
    EXPECT_EQ(reached_top, 4);
    EXPECT_EQ(app_->frame_check_mismatches(), mismatches_before) << "passes after a scroll that showed a stale picture";
}

TEST_F(frames_on_demand_test, the_frame_check_finds_a_look_that_changed_without_a_frame) {
    // A label's margins are not part of its look digest (nothing changes
    // them once it is built): changing one behind the toolkit's back moves the
    // text, which is what the check must catch.
    passes(5);
    ASSERT_EQ(app_->frame_check_mismatches(), 0);
    auto* rate = dynamic_cast<kglui::label*>(ui()->find_item(1000 + panel_id_send_rate, kglui::item_type_label));
    ASSERT_NE(rate, nullptr);
    rate->horizontal_margin_ = rate->get_width() / 2;
    passes(2);
    EXPECT_GE(app_->frame_check_mismatches(), 1);
}

TEST_F(frames_on_demand_test, the_next_wake_up_is_the_panels_refresh_or_a_due_look) {
    passes(40);
    auto& m = app_->monitoring();
    const std::int64_t last = app_->panel()->last_refresh();
    const double period = m.read([&](const auto& s) { return s.send_period_; });
    // Nothing moves: the panel's next refresh, once more than a period passed.
    EXPECT_EQ(app_->next_wake_ms(), last + static_cast<std::int64_t>(period) + 1);
    // A look due earlier comes first.
    ui()->request_frame_at(last + 3);
    EXPECT_EQ(app_->next_wake_ms(), last + 3);
}

}  // namespace
}  // namespace kesh
