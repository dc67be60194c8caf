// The window's redraw rules, driven through the X server: pointer motion (a
// real pointer warped over the window) draws only what its looks change,
// nothing over an empty part of the window; a size change or an expose draws
// the whole window at its new size (what the X server shows is checked); a
// restore from maximised lets the window follow the table again; the window
// fits the screen; the quit box is centred on the window as it is.
//
// The pointer, the stacking of windows and what the screen shows belong to a
// whole X server: a process that runs these tests runs on an X server of its
// own, so that the windows and pointer moves of tests beside it do not get in
// the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/main_window.h"
#include "app/monitoring_panel.h"
#include "kesh/gl/gl_window.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/sub_menu_toggle.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "kesh/platform/x11/x_display.h"
#include "support/log_capture.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

// Xlib last: its macros clash with the toolkit's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

KESH_PRIVATE_X_SERVER_FOR_SUITE(window_redraw_test);

namespace kesh {
namespace {

using kglui::kglui_interface;

struct rgb {
    int r, g, b;
    int sum() const { return r + g + b; }
};

class window_redraw_test : public ::testing::Test {
protected:
    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        gl::reset_quit_request();
        kglui_interface::destroy_instance();
        kglui::set_toolkit_clock([this] { return now_; });
        app_ = std::make_unique<monitoring_app>((dir_ / "monitoring.config").string());
        ASSERT_TRUE(app_->init());
        // A client of its own, as a window manager or another program is.
        other_ = XOpenDisplay(nullptr);
        ASSERT_NE(other_, nullptr);
        settle();
    }
    void TearDown() override {
        if (app_) {
            window_ = app_->release_window();
            app_.reset();
        }
        kglui_interface::destroy_instance();
        window_.reset();
        if (other_ != nullptr) XCloseDisplay(other_);
        kglui::set_toolkit_clock({});
        gl::reset_quit_request();
    }

    main_window* win() { return app_->window(); }
    Window xid() { return static_cast<Window>(win()->get_handle()); }
    kglui::widget* top() {
        return static_cast<kglui::widget*>(
            kglui_interface::instance()->find_item(app_id_top_container, kglui::item_type_widget));
    }

    // Frame passes 16 ms apart, as the loop runs them, each after the window
    // events that came (handled one by one, as the loop does).
    void passes(int n) {
        for (int i = 0; i < n; ++i) {
            pump();
            now_ += 16;
            app_->update();
        }
    }
    // Handles every event the server has sent by now.
    void pump() {
        XSync(other_, False);
        XSync(x11::display(), False);
        while (gl::pump_one_window_message() == gl::pump_result::handled) app_->on_window_event();
    }
    // Passes until the window's size is what the server says and frames stop
    // (past the tooltip's delay, whose look-up draws a frame once the pointer
    // rests).
    void settle() {
        passes(40);
        for (int i = 0; i < 200; ++i) {
            passes(1);
            XWindowAttributes a{};
            XGetWindowAttributes(other_, xid(), &a);
            const int whole = app_->whole_frames(), partial = app_->partial_frames();
            passes(3);
            if (a.width == win()->width() && a.height == win()->height() && whole == app_->whole_frames() &&
                partial == app_->partial_frames())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void warp(int x, int y) {
        XWarpPointer(other_, None, xid(), 0, 0, 0, 0, x, y);
        XSync(other_, False);
    }
    // What the X server shows of the window at (x, y).
    rgb shown(int x, int y) {
        XImage* image = XGetImage(other_, xid(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return {-1, -1, -1};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
    }
    // The window's pixels in a rectangle, as the server shows them.
    std::vector<unsigned long> shown_area(int x, int y, int w, int h) {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(other_, xid(), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                                  ZPixmap);
        if (image == nullptr) return out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(XGetPixel(image, i, j));
        XDestroyImage(image);
        return out;
    }
    void resize_from_outside(int w, int h) {
        XResizeWindow(other_, xid(), static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(other_, False);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((win()->width() != w || win()->height() != h) && std::chrono::steady_clock::now() < deadline) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // _NET_WM_STATE as a window manager sets it.
    void set_maximized_state(bool on) {
        const Atom state = XInternAtom(other_, "_NET_WM_STATE", False);
        if (on) {
            Atom values[2] = {XInternAtom(other_, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                              XInternAtom(other_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
            XChangeProperty(other_, xid(), state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(values), 2);
        } else {
            XChangeProperty(other_, xid(), state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
        }
        XSync(other_, False);
        pump();
    }
    // Devices whose values change at every refresh: the frames that show them
    // draw only around the changed cells.
    void refresh_devices(int round) {
        auto& m = app_->monitoring();
        m.update([&](auto& s) {
            for (int id = 1; id <= 6; ++id) {
                trk::strell_monitoring_data& d = s.devices_[id];
                d.id.assign(id);
                d.user_data.assign("Unit " + std::to_string(id) + "." + std::to_string(round));
                d.moving_light_count.assign((id + round) % 7);
                d.camera_count.assign(2 + (id + round) % 5);
                d.residual.assign(0.001 * ((id * 3 + round) % 15));
                d.signal_strength.assign(0.1 * ((id + round) % 9));
                d.longevity.assign(100000.0);
                d.last_seen.assign(10);
            }
        });
        app_->panel()->make_refresh_due();
        passes(3);
    }

    test::log_capture quiet_log_;
    test::temp_dir dir_;
    std::int64_t now_ = 500000;
    Display* other_ = nullptr;
    std::unique_ptr<monitoring_app> app_;
    std::unique_ptr<main_window> window_;
};

// The pointer moving over a part of the window where nothing reacts to it
// draws nothing; over the "Active" switch, which lights up under it, it draws
// only around the switch, and what the server shows there changes.
TEST_F(window_redraw_test, pointer_motion_draws_only_what_its_looks_change) {
    const int w = win()->width(), h = win()->height();
    ASSERT_GT(w, 400);
    ASSERT_GT(h, 300);
    warp(w - 60, h - 40);
    passes(3);
    settle();
    const int whole = app_->whole_frames(), partial = app_->partial_frames();
    // Steps 16 ms apart: the pointer never rests long enough for a tooltip
    // (whose look-up, once the pointer rests, draws a frame).
    for (int i = 0; i < 20; ++i) {
        warp(w - 60 - 5 * i, h - 40 + (i % 3));  // below the table, right of the controls
        passes(1);
    }
    EXPECT_EQ(app_->whole_frames(), whole) << "motion over an empty part of the window drew whole frames";
    EXPECT_EQ(app_->partial_frames(), partial) << "motion over an empty part of the window drew frames";

    // Over the "Active" switch at the top left of the panel.
    const int active_x = 70, active_y = 60;
    const std::vector<unsigned long> before = shown_area(active_x - 40, active_y - 8, 80, 16);
    warp(active_x, active_y);
    passes(2);
    EXPECT_EQ(app_->whole_frames(), whole) << "a hover drew the whole window";
    EXPECT_GT(app_->partial_frames(), partial) << "the hover was not drawn";
    EXPECT_NE(shown_area(active_x - 40, active_y - 8, 80, 16), before) << "the switch does not show the hover";
    // And back out: the switch's old look returns.
    warp(w - 60, h - 40);
    passes(2);
    EXPECT_EQ(shown_area(active_x - 40, active_y - 8, 80, 16), before);
    EXPECT_EQ(app_->whole_frames(), whole);
}

// The menu bar's entries under a pointer that jumps (as XTest and remote
// desktops move it): the first entry reached lights up at once, the next one
// takes over, and when the pointer jumps out of the window none stays lit,
// on the screen as in the toolkit.
TEST_F(window_redraw_test, menu_bar_entries_light_under_a_jumping_pointer_and_not_after_it_left) {
    std::shared_ptr<kglui::container> bar = top()->get_menu();
    ASSERT_NE(bar, nullptr);
    auto* entries = dynamic_cast<kglui::menu*>(bar.get());
    ASSERT_NE(entries, nullptr);
    ASSERT_GE(entries->sub_menu_toggles_.size(), 2u);
    const auto lit = [&] {
        std::vector<bool> out;
        for (const kglui::sub_menu_toggle* e : entries->sub_menu_toggles_) out.push_back(e->highlighted_);
        return out;
    };
    const auto entry_area = [&](std::size_t k) {
        const kglui::item* e = entries->sub_menu_toggles_[k];
        const kglui::vector2i p = e->get_absolute_position();
        return shown_area(p.x(), p.y(), e->get_width(), e->get_height());
    };
    const auto centre = [&](std::size_t k) {
        const kglui::item* e = entries->sub_menu_toggles_[k];
        return e->get_absolute_position() + kglui::vector2i{e->get_width() / 2, e->get_height() / 2};
    };
    const auto jump_out = [&] {
        XWindowAttributes a{};
        XGetWindowAttributes(other_, DefaultRootWindow(other_), &a);
        XWarpPointer(other_, None, DefaultRootWindow(other_), 0, 0, 0, 0, a.width - 5, a.height - 5);
        XSync(other_, False);
    };
    jump_out();
    passes(3);
    settle();
    const std::vector<unsigned long> unlit[2] = {entry_area(0), entry_area(1)};
    const std::vector<bool> none(entries->sub_menu_toggles_.size(), false);
    ASSERT_EQ(lit(), none);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        warp(centre(0).x(), centre(0).y());
        passes(3);
        EXPECT_TRUE(lit()[0]) << "the first entry reached";
        EXPECT_NE(entry_area(0), unlit[0]) << "the first entry reached does not show it";
        warp(centre(1).x(), centre(1).y());
        passes(3);
        EXPECT_FALSE(lit()[0]);
        EXPECT_TRUE(lit()[1]);
        EXPECT_EQ(entry_area(0), unlit[0]) << "the entry left stays lit on the screen";
        EXPECT_NE(entry_area(1), unlit[1]);
        jump_out();
        passes(3);
        EXPECT_EQ(lit(), none) << "an entry stays lit after the pointer left the window";
        EXPECT_EQ(entry_area(1), unlit[1]) << "the last entry stays lit on the screen";
    }
}

// A mouse reports far more often than frames are drawn: motion is looked at
// once, not after each report: at the end of the frame period when the
// pointer came onto another item, within three while it moves over one.
TEST_F(window_redraw_test, motion_is_looked_at_once_a_frame_period) {
    const int w = win()->width(), h = win()->height();
    kglui_interface* ui = kglui_interface::instance();
    // Each look comparison ends in a frame drawn or in one found unchanged.
    const auto comparisons = [&] {
        return ui->frames_skipped() + static_cast<std::uint64_t>(app_->whole_frames() + app_->partial_frames());
    };
    warp(w - 60, h - 40);
    passes(3);
    const void* const resting_on = ui->get_hovered_item();
    std::uint64_t before = comparisons();
    for (int i = 1; i <= 12; ++i) {  // twelve reports within one millisecond of toolkit time
        warp(w - 60 - 3 * i, h - 40);
        pump();
        app_->update();
    }
    ASSERT_EQ(ui->get_hovered_item(), resting_on) << "the moves stay over one item";
    EXPECT_LE(comparisons() - before, 1u) << "every report compared the looks";
    // Over the same item: looked at within three frame periods.
    EXPECT_LE(app_->next_wake_ms(), now_ + 48) << "the motion waits too long";
    now_ += 48;
    app_->update();
    EXPECT_GE(comparisons() - before, 1u) << "the motion was never looked at";

    // Onto another item (the menu bar): within one frame period.
    passes(3);
    before = comparisons();
    warp(200, 28);
    pump();
    app_->update();
    ASSERT_NE(ui->get_hovered_item(), resting_on);
    EXPECT_LE(app_->next_wake_ms(), now_ + 16) << "the motion onto another item waits for more than a frame period";
    now_ += 16;
    app_->update();
    EXPECT_GE(comparisons() - before, 1u) << "the motion onto another item was never looked at";
}

// A window manager's maximise while the pointer rests and only cells change:
// the whole window is drawn at its new size, the menu bar and the container's
// far corner included, not only the cells inside the old size.
TEST_F(window_redraw_test, a_size_given_from_outside_is_drawn_whole_at_that_size) {
    refresh_devices(0);
    settle();
    const int old_w = win()->width(), old_h = win()->height();
    const rgb bar = shown(200, 28);
    ASSERT_GT(bar.sum(), 200) << "the menu bar is drawn before the resize";
    for (const auto& [w, h] : {std::pair{old_w + 400, old_h + 300}, std::pair{old_w, old_h}}) {
        set_maximized_state(w != old_w);
        resize_from_outside(w, h);
        ASSERT_EQ(win()->width(), w);
        for (int round = 1; round <= 6; ++round) refresh_devices(round);
        EXPECT_GT(app_->partial_frames(), 0);
        const rgb menu = shown(200, 28);
        EXPECT_EQ(menu.sum(), bar.sum()) << w << "x" << h << ": the menu bar is not drawn";
        // The container's body at the far corner: its grey, not the black of
        // an undrawn window.
        EXPECT_GT(shown(w - 40, h - 12).sum(), 20) << w << "x" << h << ": the far corner is not drawn";
        EXPECT_GT(shown(w / 2, h - 60).sum(), 20) << w << "x" << h;
    }
}

// Another window covering part of ours and going away: the server asks for
// the lost part (an expose), and a whole frame draws it.
TEST_F(window_redraw_test, an_expose_draws_the_whole_window) {
    const int whole = app_->whole_frames();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(other_, xid(), DefaultRootWindow(other_), 0, 0, &x, &y, &child);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(other_, DefaultScreen(other_));
    const Window cover = XCreateWindow(other_, DefaultRootWindow(other_), x + 10, y + 10, 300, 200, 0,
                                       CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(other_, cover);
    XSync(other_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XDestroyWindow(other_, cover);
    XSync(other_, False);
    passes(3);
    EXPECT_GT(app_->whole_frames(), whole);
    EXPECT_GT(shown(200, 28).sum(), 200) << "the menu bar under the gone window is not drawn again";
}

// Maximised and restored (as a window manager tells it: _NET_WM_STATE and the
// size), the window follows the table again when it is made smaller.
TEST_F(window_redraw_test, after_a_maximise_and_a_restore_the_window_follows_the_table) {
    const int old_w = win()->width(), old_h = win()->height();
    set_maximized_state(true);
    resize_from_outside(old_w + 500, old_h + 400);
    passes(3);
    EXPECT_EQ(top()->get_width(), old_w + 500) << "the container fills the maximised window";
    EXPECT_EQ(win()->width(), old_w + 500);
    set_maximized_state(false);
    resize_from_outside(old_w, old_h);
    settle();
    ASSERT_EQ(win()->width(), old_w);
    EXPECT_TRUE(top()->get_auto_resize()) << "the container does not follow its content after the restore";

    kglui::table* grid = app_->panel()->find_table();
    ASSERT_NE(grid, nullptr);
    // As the table's grip does: the table and the size the panel keeps for it.
    {
        trk::table_layout& layout = app_->panel()->layout();
        layout.size = {grid->get_width() - 200, grid->get_height() - 100};
        grid->set_size(layout.size.x(), layout.size.y());
    }
    settle();
    EXPECT_EQ(top()->get_width(), old_w - 200) << "the container does not follow the table";
    EXPECT_EQ(win()->width(), old_w - 200) << "the window does not follow the table";
    EXPECT_EQ(win()->height(), old_h - 100);
    XWindowAttributes a{};
    XGetWindowAttributes(other_, xid(), &a);
    EXPECT_EQ(a.width, old_w - 200);
}

// A size the window manager gives is taken by the table as from its grip:
// the table fills the window less what lies around it, and the window keeps
// the size. A maximise is shown only: the restore gives back the size from
// before, which a save stores; the size of the maximised window is not.
TEST_F(window_redraw_test, the_table_fills_a_window_the_window_manager_sized) {
    kglui::table* grid = app_->panel()->find_table();
    ASSERT_NE(grid, nullptr);
    settle();
    const int old_w = win()->width(), old_h = win()->height();
    const int around_w = old_w - grid->get_width(), around_h = old_h - grid->get_height();
    const auto stored = [&] {
        return app_->panel()->layout().size;
    };
    const kesh::math::vector<2, int> at_start = stored();
    struct step {
        const char* what;
        bool maximised;
        int w, h;      // the window's size from the window manager
        int table_w, table_h;
    };
    const step steps[] = {
        {"resized", false, old_w + 300, old_h + 200, old_w + 300 - around_w, old_h + 200 - around_h},
        {"maximised", true, old_w + 500, old_h + 400, old_w + 500 - around_w, old_h + 400 - around_h},
        {"restored", false, old_w + 300, old_h + 200, old_w + 300 - around_w, old_h + 200 - around_h},
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.what);
        set_maximized_state(st.maximised);
        resize_from_outside(st.w, st.h);
        settle();
        EXPECT_EQ(grid->get_width(), st.table_w);
        EXPECT_EQ(grid->get_height(), st.table_h);
        EXPECT_EQ(win()->width(), st.w) << "the window keeps the window manager's size";
        EXPECT_EQ(win()->height(), st.h);
        EXPECT_EQ(top()->get_width(), st.w);
        EXPECT_EQ(top()->get_height(), st.h);
        EXPECT_EQ(stored(), at_start) << "stored only by a save";
    }
    // Saved while maximised: the size from before the maximise.
    set_maximized_state(true);
    resize_from_outside(old_w + 500, old_h + 400);
    settle();
    app_->save();
    EXPECT_EQ(stored(), (kesh::math::vector<2, int>{old_w + 300 - around_w, old_h + 200 - around_h}));
    // Restored to the size of the stored table: nothing from the window
    // manager is left to store.
    set_maximized_state(false);
    resize_from_outside(old_w + 300, old_h + 200);
    settle();
    EXPECT_EQ(grid->get_width(), old_w + 300 - around_w);
}

// A container larger than the screen (a stored table size from a larger
// screen) gives a window that lies inside the screen, not one of the
// screen's size at (120, 120).
TEST_F(window_redraw_test, a_window_larger_than_the_screen_is_placed_and_cut_to_fit_it) {
    const x11::screen_rect area = x11::work_area();
    ASSERT_GT(area.width, 0);
    top()->set_size(area.width + 600, area.height + 400);
    settle();
    int x = 0, y = 0, w = 0, h = 0;
    win()->get_position(x, y, w, h);
    EXPECT_EQ(w, area.width);
    EXPECT_EQ(h, area.height);
    EXPECT_GE(x, area.x);
    EXPECT_GE(y, area.y);
    EXPECT_LE(x + w, area.x + area.width);
    EXPECT_LE(y + h, area.y + area.height);
}

// The quit box opens centred on the window as it is, whatever its shape (the
// window 1432 x 434 of a user's column drags is as wide as two screens).
TEST_F(window_redraw_test, the_quit_box_is_centred_on_the_window) {
    for (const auto& [w, h] : {std::pair{1432, 434}, std::pair{1132, 434}, std::pair{1352, 534}}) {
        resize_from_outside(w, h);
        passes(2);
        app_->show_quit_box();
        passes(2);
        kglui::container* box = kglui_interface::instance()->get_window_stack().back();
        const int centre_x = box->position_.x() + box->get_width() / 2;
        const int centre_y = box->position_.y() + box->get_height() / 2;
        EXPECT_NEAR(centre_x, w / 2, 1) << w << "x" << h;
        EXPECT_NEAR(centre_y, h / 2, 1) << w << "x" << h;
        box->set_visible(false);
        kglui_interface::instance()->set_focus(top(), false);
        passes(2);
    }
}

// An entry of an open menu lit by the pointer: only the entries whose look
// changed are drawn, their names included, and what the server shows there
// is the whole frame's picture of the same state.
TEST_F(window_redraw_test, a_hovered_menu_entry_is_drawn_alone_with_its_name) {
    kglui_interface* ui = kglui_interface::instance();
    refresh_devices(1);
    settle();
    struct opener {
        const char* name;
        int x, y, button;
    };
    // The bar's entries lit one after the other by the pointer, each drawn
    // alone: what shows is what a whole frame draws (a name drawn outside its
    // entry, over a neighbour, would be left out).
    {
        const auto bar_area = [&] { return shown_area(0, 20, 200, 20); };
        for (int x : {22, 80, 140, 300}) {
            warp(x, 29);
            passes(3);
        }
        const int whole_before = app_->whole_frames();
        warp(22, 29);
        passes(3);
        EXPECT_EQ(app_->whole_frames(), whole_before) << "a bar entry's hover drew the whole window";
        const std::vector<unsigned long> partly = bar_area();
        const int whole = app_->whole_frames();
        ui->request_redraw();
        passes(2);
        ASSERT_GT(app_->whole_frames(), whole);
        EXPECT_EQ(bar_area(), partly) << "the bar lit by the pointer differs from the whole frame";
    }
    // "File" in the menu bar, and a cell's menu over the table's rows.
    for (const opener& o : {opener{"File", 22, 29, kglui::mouse_button_left},
                            opener{"cell", 60, 184, kglui::mouse_button_right}}) {
        SCOPED_TRACE(o.name);
        warp(o.x, o.y);
        passes(2);
        ui->on_mouse(o.x, o.y, o.button, kglui::mouse_pressed);
        ui->on_mouse(o.x, o.y, o.button, kglui::mouse_released);
        auto* menu = dynamic_cast<kglui::contextual_menu*>(ui->get_popup());
        ASSERT_NE(menu, nullptr) << "the menu did not open";
        now_ += 1000;  // past its fade-in
        settle();
        ASSERT_GE(menu->items_w_->items_.size(), 3u);
        // An entry's rectangle in the window (the toolkit draws at zoom 1 here).
        const auto entry_rect = [&](std::size_t k) {
            const kglui::item* e = menu->items_w_->items_[k];
            const kglui::vector2i p = e->get_absolute_position();
            return std::array<int, 4>{p.x(), p.y(), e->get_width(), e->get_height()};
        };
        // The bright pixels of an entry's name (the left half of the entry).
        const auto name_pixels = [&](std::size_t k) {
            const auto r = entry_rect(k);
            int bright = 0;
            for (unsigned long p : shown_area(r[0], r[1], r[2] / 2, r[3]))
                if (((p >> 16) & 255) > 150 && ((p >> 8) & 255) > 150 && (p & 255) > 150) ++bright;
            return bright;
        };
        // Into the menu, on its separator (the bar's entry the pointer
        // leaves changes too, and draws the whole window).
        {
            const auto r = entry_rect(1);
            warp(r[0] + r[2] / 2, r[1] + r[3] / 2);
            passes(3);
        }
        const std::size_t first = 0, last = menu->items_w_->items_.size() - 1;
        const int names[2] = {name_pixels(first), name_pixels(last)};
        ASSERT_GT(names[0], 20);
        ASSERT_GT(names[1], 20);
        for (std::size_t k : {first, last, first}) {
            const int whole = app_->whole_frames(), partial = app_->partial_frames();
            const auto r = entry_rect(k);
            warp(r[0] + r[2] - 8, r[1] + r[3] / 2);
            passes(3);
            EXPECT_EQ(app_->whole_frames(), whole) << "entry " << k << ": its hover drew the whole window";
            EXPECT_GT(app_->partial_frames(), partial) << "entry " << k << ": its hover was not drawn";
            const std::size_t other = k == first ? last : first;
            EXPECT_GE(name_pixels(k), names[k == first ? 0 : 1]) << "entry " << k << ": its name is left out when lit";
            EXPECT_EQ(name_pixels(other), names[other == first ? 0 : 1]) << "entry " << other << ": its name changed";
        }
        // What the partial frames show is what a whole frame draws.
        const auto area = [&] {
            const auto top = entry_rect(first), bottom = entry_rect(last);
            return shown_area(top[0], top[1], top[2], bottom[1] + bottom[3] - top[1]);
        };
        const std::vector<unsigned long> partly = area();
        const int whole = app_->whole_frames();
        ui->request_redraw();
        passes(2);
        ASSERT_GT(app_->whole_frames(), whole);
        EXPECT_EQ(area(), partly) << "the menu drawn partly differs from the whole frame";
        ui->set_popup(nullptr);
        ui->end_menu_mode();
        passes(3);
    }
}

}  // namespace
}  // namespace kesh
