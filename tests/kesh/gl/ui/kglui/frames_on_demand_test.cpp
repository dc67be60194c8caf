// Frames on demand in the toolkit: when a frame pass must draw (a request, a
// due time, a changed item look), which window rectangles changed, and how
// damage rectangles are joined.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"
#include "kesh/platform/x11/x_display.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

class frames_test : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        ui()->on_resize(800, 600);
        top_ = new probe_container("top", 100);
        top_->set_position(0, 0);
        top_->set_size(400, 300);
        ui()->add_top_container(top_);
        top_->position_ = vector2i{0, 0};
        text_ = new probe_item("text", 2);
        text_->set_position(50, 60);
        text_->placement_ = placement_free;
        text_->size_ = vector2i{100, 20};
        top_->add_item(text_);
        settle();
    }
    // A frame pass that draws whatever is pending, as the application runs
    // it (without GL).
    void settle() {
        (void)ui()->frame_needed(now_);
        ui()->begin_frame();
        ui()->end_frame();
    }

    probe_container* top_ = nullptr;
    probe_item* text_ = nullptr;
};

TEST_F(frames_test, nothing_changed_draws_nothing_and_each_reason_draws_once) {
    EXPECT_FALSE(ui()->frame_needed(now_));
    EXPECT_FALSE(ui()->frame_needed(now_ + 5000));
    const std::uint64_t skipped = ui()->frames_skipped();

    // A window event: the whole window.
    ui()->request_redraw();
    EXPECT_TRUE(ui()->frame_needed(now_));
    EXPECT_FALSE(ui()->frame_damage().has_value());
    settle();
    EXPECT_FALSE(ui()->frame_needed(now_));

    // A time-driven look: not before its time, then the whole window.
    ui()->request_frame_at(now_ + 40);
    EXPECT_EQ(ui()->next_frame_due(), now_ + 40);
    EXPECT_FALSE(ui()->frame_needed(now_ + 39));
    EXPECT_TRUE(ui()->frame_needed(now_ + 40));
    EXPECT_FALSE(ui()->frame_damage().has_value());
    ui()->begin_frame();
    EXPECT_EQ(ui()->next_frame_due(), kglui_interface::no_frame_due);
    ui()->end_frame();

    // Queued events left by the drawing ask for the next frame.
    ui()->begin_frame();
    ui()->post_event(event(0, 5, 1));
    ui()->end_frame();
    EXPECT_EQ(ui()->next_frame_due(), 0);
    ui()->pending_events_.clear();
    settle();

    EXPECT_GE(ui()->frames_skipped(), skipped + 1);
}

TEST_F(frames_test, a_changed_item_draws_only_around_its_old_and_new_place) {
    struct row {
        const char* what;
        void (*change)(probe_item&);
        window_rect expected;  // the item at (50, 60) 100 x 20, with a margin of 3
    };
    const row rows[] = {
        {"text", [](probe_item& i) { i.set_label("other"); }, {47, 57, 153, 83}},
        {"colour", [](probe_item& i) { i.colour_ = colour4d{1.0, 0.0, 0.0, 1.0}; }, {47, 57, 153, 83}},
        {"skin", [](probe_item& i) { i.skin_type_ = skin_type_plain; }, {47, 57, 153, 83}},
        {"hidden", [](probe_item& i) { i.visible_ = false; }, {47, 57, 153, 83}},
        {"grown", [](probe_item& i) { i.size_ = vector2i{120, 20}; }, {47, 57, 173, 83}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        r.change(*text_);
        ASSERT_TRUE(ui()->frame_needed(now_));
        const auto damage = ui()->frame_damage();
        ASSERT_TRUE(damage.has_value());
        ASSERT_EQ(damage->size(), 1u);
        EXPECT_EQ(damage->front(), r.expected);
        ui()->begin_frame();
        EXPECT_FALSE(ui()->end_frame());
        EXPECT_FALSE(ui()->frame_needed(now_)) << "the change was recorded";
        // Back as it was for the next row (that change is drawn too).
        text_->set_label("text");
        text_->colour_ = colour4d{1.0, 1.0, 1.0, 1.0};
        text_->skin_type_ = skin_type_button;
        text_->visible_ = true;
        text_->size_ = vector2i{100, 20};
        settle();
    }

    // A moved item: both places.
    text_->position_ = vector2i{300, 200};
    ASSERT_TRUE(ui()->frame_needed(now_));
    const auto moved = ui()->frame_damage();
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, (std::vector<window_rect>{{47, 57, 153, 83}, {297, 197, 403, 223}}));
}

// What an item or a container draws by includes flags and small numbers
// side by side: one flag set while another clears, or two numbers trading
// their values, is a change all the same.
TEST_F(frames_test, flags_and_numbers_that_trade_places_are_a_change) {
    struct flag {
        const char* what;
        bool& (*of)(probe_item&, probe_container&);
    };
    const flag flags[] = {
        {"shows its label", [](probe_item& i, probe_container&) -> bool& { return i.show_label_; }},
        {"enabled", [](probe_item& i, probe_container&) -> bool& { return i.enabled_flag_; }},
        {"automatic colours", [](probe_item& i, probe_container&) -> bool& { return i.auto_colours_; }},
        {"default text colour", [](probe_item& i, probe_container&) -> bool& { return i.default_text_colour_; }},
        {"focused", [](probe_item& i, probe_container&) -> bool& { return i.focused_; }},
        {"pressed", [](probe_item& i, probe_container&) -> bool& { return i.pressed_; }},
        {"drop highlight", [](probe_item& i, probe_container&) -> bool& { return i.drop_highlight_; }},
        {"zoomable", [](probe_item& i, probe_container&) -> bool& { return i.zoomable_; }},
        {"container maximised", [](probe_item&, probe_container& c) -> bool& { return c.maximized_; }},
        {"container bar", [](probe_item&, probe_container& c) -> bool& { return c.bar_visible_; }},
        {"horizontal scroll bar", [](probe_item&, probe_container& c) -> bool& { return c.h_bar_shown_; }},
        {"vertical scroll bar", [](probe_item&, probe_container& c) -> bool& { return c.v_bar_shown_; }},
        {"first button pressed", [](probe_item&, probe_container& c) -> bool& { return c.button_pressed_[0]; }},
        {"second button pressed", [](probe_item&, probe_container& c) -> bool& { return c.button_pressed_[1]; }},
        {"third button pressed", [](probe_item&, probe_container& c) -> bool& { return c.button_pressed_[2]; }},
        {"fourth button pressed", [](probe_item&, probe_container& c) -> bool& { return c.button_pressed_[3]; }},
        {"frame drawn", [](probe_item&, probe_container& c) -> bool& { return c.draw_frame_; }},
        {"title being edited", [](probe_item&, probe_container& c) -> bool& { return c.title_editing_; }},
    };
    for (const flag& on : flags) {
        for (const flag& off : flags) {
            if (&on == &off) continue;
            SCOPED_TRACE(std::string(on.what) + " set, " + off.what + " cleared");
            bool& set = on.of(*text_, *top_);
            bool& cleared = off.of(*text_, *top_);
            const bool set_was = set;
            const bool cleared_was = cleared;
            set = false;
            cleared = true;
            settle();
            set = true;
            cleared = false;
            EXPECT_TRUE(ui()->frame_needed(now_));
            set = set_was;
            cleared = cleared_was;
            settle();
        }
    }

    struct numbers {
        const char* what;
        int& (*first)(probe_item&, probe_container&);
        int& (*second)(probe_item&, probe_container&);
    };
    const numbers pairs[] = {
        {"skin and layer", [](probe_item& i, probe_container&) -> int& { return i.skin_type_; },
         [](probe_item& i, probe_container&) -> int& { return i.draw_layer_; }},
        {"layer and font size", [](probe_item& i, probe_container&) -> int& { return i.draw_layer_; },
         [](probe_item& i, probe_container&) -> int& { return i.font_.size; }},
        {"text alignments", [](probe_item& i, probe_container&) -> int& { return i.text_alignment_[0]; },
         [](probe_item& i, probe_container&) -> int& { return i.text_alignment_[1]; }},
        {"margin and spacing", [](probe_item&, probe_container& c) -> int& { return c.margin_; },
         [](probe_item&, probe_container& c) -> int& { return c.spacing_; }},
        {"content size", [](probe_item&, probe_container& c) -> int& { return c.content_size_.x(); },
         [](probe_item&, probe_container& c) -> int& { return c.content_size_.y(); }},
        {"bar size", [](probe_item&, probe_container& c) -> int& { return c.bar_size_.x(); },
         [](probe_item&, probe_container& c) -> int& { return c.bar_size_.y(); }},
    };
    // Values traded, and values that would meet if the two numbers shared
    // bits of one word.
    const std::pair<std::pair<int, int>, std::pair<int, int>> changes[] = {
        {{1, 2}, {2, 1}}, {{-1, 0}, {0, -1}}, {{1, 0}, {0, 256}}, {{1, 0}, {0, 65536}}, {{0, 1}, {-1, 0}},
    };
    for (const numbers& n : pairs) {
        for (const auto& [before, after] : changes) {
            SCOPED_TRACE(std::string(n.what) + " " + std::to_string(before.first) + ", " +
                         std::to_string(before.second) + " to " + std::to_string(after.first) + ", " +
                         std::to_string(after.second));
            int& first = n.first(*text_, *top_);
            int& second = n.second(*text_, *top_);
            const int first_was = first;
            const int second_was = second;
            first = before.first;
            second = before.second;
            settle();
            first = after.first;
            second = after.second;
            EXPECT_TRUE(ui()->frame_needed(now_));
            first = first_was;
            second = second_was;
            settle();
        }
    }
}

TEST_F(frames_test, a_slider_value_and_a_new_child_are_changes_of_their_own) {
    auto* s = new slider("s", 3, 0.25, 0.0, 1.0);
    top_->add_item(s);
    settle();
    s->value_ = 0.75;
    EXPECT_TRUE(ui()->frame_needed(now_));
    settle();
    top_->add_item(new probe_item("new", 4));
    EXPECT_TRUE(ui()->frame_needed(now_));
    settle();
    EXPECT_FALSE(ui()->frame_needed(now_));
}

// The pointer redraws only what shows where it is: an item that draws no
// hover look asks for no frame as the pointer comes and goes; a button lights
// (and goes dark again); a title-bar button under the pointer darkens, while
// the rest of the bar draws the same.
TEST_F(frames_test, the_pointer_redraws_only_what_shows_it) {
    auto* lit = new button("lit", 5);
    lit->placement_ = placement_free;
    lit->set_position(200, 60);
    lit->size_ = vector2i{80, 20};
    top_->add_item(lit);
    auto* win = new probe_container("win", 300, true);
    ui()->add_top_container(win);
    win->set_closable(true);
    win->set_position(450, 50);
    win->set_size(200, 100);
    win->bar_size_.x() = win->size_.x();  // as its drawing sets it
    settle();

    ui()->on_mouse_move(60, 70);
    ASSERT_EQ(ui()->get_hovered_item(), text_);
    EXPECT_FALSE(ui()->frame_needed(now_)) << "onto an item that draws no hover";
    ui()->on_mouse_move(90, 70);
    EXPECT_FALSE(ui()->frame_needed(now_)) << "along it";

    ui()->on_mouse_move(220, 70);
    ASSERT_EQ(ui()->get_hovered_item(), lit);
    ASSERT_TRUE(ui()->frame_needed(now_));
    EXPECT_EQ(ui()->frame_damage(), (std::vector<window_rect>{{197, 57, 283, 83}}));
    settle();
    ui()->on_mouse_move(60, 70);
    ASSERT_TRUE(ui()->frame_needed(now_)) << "off the button";
    EXPECT_EQ(ui()->frame_damage(), (std::vector<window_rect>{{197, 57, 283, 83}}));
    settle();

    const vector2i bar = win->get_absolute_position();
    ui()->on_mouse_move(bar.x() + 10, bar.y() + 5);
    ASSERT_EQ(ui()->get_hovered_item(), win);
    EXPECT_FALSE(ui()->frame_needed(now_)) << "onto the bar's title";
    ui()->on_mouse_move(bar.x() + 200 - 8, bar.y() + 5);
    EXPECT_TRUE(ui()->frame_needed(now_)) << "onto the close button";
    settle();
    ui()->on_mouse_move(bar.x() + 200 - 12, bar.y() + 6);
    EXPECT_FALSE(ui()->frame_needed(now_)) << "along it";
    ui()->on_mouse_move(bar.x() + 100, bar.y() + 5);
    EXPECT_TRUE(ui()->frame_needed(now_)) << "off it";
}

// What the pointer lights of a window itself (its bar's buttons, its resize
// grip) is drawn again alone, not the window with all inside it.
TEST_F(frames_test, a_window_draws_again_only_the_parts_the_pointer_lights) {
    auto* win = new probe_container("win", 300, true);
    ui()->add_top_container(win);
    win->set_closable(true);
    win->set_resizable(true);
    win->set_position(450, 50);
    win->set_size(200, 100);
    win->bar_size_.x() = win->size_.x();  // as its drawing sets it
    settle();
    const vector2i at = win->get_absolute_position();
    const vector2i size = win->size_;
    // The corners the parts lie in: the bar's buttons top right (at most
    // four), the grip bottom right (an icon's size, with the comparison's
    // margin of 3).
    const window_rect buttons{at.x() + size.x() - 4 * 16 - 3, at.y() - 3, at.x() + size.x() + 3, at.y() + 16 + 3};
    const window_rect grip{at.x() + size.x() - 16 - 3, at.y() + size.y() - 16 - 3, at.x() + size.x() + 3,
                           at.y() + size.y() + 3};
    const auto inside = [](const window_rect& r, const window_rect& in) {
        return r[0] >= in[0] && r[1] >= in[1] && r[2] <= in[2] && r[3] <= in[3];
    };
    struct step {
        const char* what;
        vector2i to;
    };
    for (const step& s : {step{"into the window", {at.x() + 50, at.y() + 50}},
                          step{"onto the close button", {at.x() + size.x() - 8, at.y() + 5}},
                          step{"onto the grip", {at.x() + size.x() - 6, at.y() + size.y() - 6}},
                          step{"off the grip", {at.x() + 60, at.y() + 60}},
                          step{"out of the window", {at.x() - 40, at.y() + 50}}}) {
        ui()->on_mouse_move(s.to.x(), s.to.y());
        ASSERT_TRUE(ui()->frame_needed(now_)) << s.what;
        const std::optional<std::vector<window_rect>> damage = ui()->frame_damage();
        ASSERT_TRUE(damage.has_value()) << s.what;
        ASSERT_FALSE(damage->empty()) << s.what;
        for (const window_rect& r : *damage) {
            EXPECT_TRUE(inside(r, buttons) || inside(r, grip))
                << s.what << ": " << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
        }
        settle();
        EXPECT_FALSE(ui()->frame_needed(now_)) << "after " << s.what;
    }
}

TEST_F(frames_test, a_vertical_slider_draws_around_the_whole_of_itself) {
    // It keeps its length as its width and is drawn turned: a change of its
    // value (a scroll bar's knob moving down) redraws all it covers, not a
    // strip as wide as it is long across its top.
    auto* s = new slider("s", 3, 0.25, 0.0, 1.0);
    s->vertical_ = true;
    s->set_length(200);
    s->placement_ = placement_free;
    top_->add_item(s);
    s->position_ = vector2i{300, 40};
    settle();
    const vector2i drawn = s->get_size();
    ASSERT_LT(drawn.x(), drawn.y());
    s->value_ = 0.75;
    ASSERT_TRUE(ui()->frame_needed(now_));
    const auto damage = ui()->frame_damage();
    ASSERT_TRUE(damage.has_value());
    ASSERT_EQ(damage->size(), 1u);
    const window_rect& r = damage->front();
    EXPECT_LE(r[0], 300);
    EXPECT_LE(r[1], 40);
    EXPECT_GE(r[2], 300 + drawn.x());
    EXPECT_GE(r[3], 40 + drawn.y());
}

TEST_F(frames_test, the_window_size_the_zoom_and_new_windows_draw_the_whole_window) {
    ui()->on_resize(640, 480);
    EXPECT_TRUE(ui()->frame_needed(now_));
    EXPECT_FALSE(ui()->frame_damage().has_value());
    settle();
    ui()->set_zoom(2.0f);
    EXPECT_TRUE(ui()->frame_needed(now_));
    EXPECT_FALSE(ui()->frame_damage().has_value());
    settle();
    ui()->set_zoom(1.0f);
    settle();
    ui()->add_top_container(new probe_container("second", 101));
    EXPECT_TRUE(ui()->frame_needed(now_));
    EXPECT_FALSE(ui()->frame_damage().has_value());
}

// A table's selection is looked at by its count of changes and through the
// rows in view, whatever its size: a row out of view selected asks for a
// frame, and Ctrl+A over many rows shows the rows in view selected before
// the pass compares the looks, so that the drawing (whose layout pass would
// otherwise change them) moves nothing more and draws them once.
TEST_F(frames_test, a_table_selection_is_drawn_once_whatever_its_size) {
    auto* grid = new table("grid", 7);
    grid->set_windowed(true);
    grid->set_cell_filler([](int, int, table_cell_view&) {});
    grid->set_table_size(100000, 3);
    grid->set_row_height(16);
    grid->get_selection()->set_mode(table_select_mode::rows);
    grid->placement_ = placement_free;
    grid->set_position(0, 0);
    grid->set_size(360, 200);
    top_->add_item(grid);
    // A frame pass whose drawing lays the table out, as its draw does first;
    // whether the drawing moved anything after the looks were compared.
    const auto pass = [&] {
        const bool needed = ui()->frame_needed(now_);
        ui()->begin_frame();
        grid->lay_out_for_draw();
        const bool moved = ui()->end_frame();
        return std::pair{needed, moved};
    };
    pass();
    pass();
    ASSERT_GT(grid->held_row_count(), 3);
    ASSERT_FALSE(grid->is_row_held(5000));
    EXPECT_FALSE(pass().first) << "at rest";

    // A row out of view: the count changed, the rows in view did not.
    { grid->get_selection()->select(vector2i{5000, 0}); }
    EXPECT_TRUE(pass().first);
    EXPECT_FALSE(pass().first);

    // Ctrl+A: every row, drawn in one pass.
    kesh::x11::modifier_state ctrl;
    ctrl.ctrl = true;
    kesh::x11::set_current_modifiers(ctrl);
    int action = 1;
    EXPECT_TRUE(grid->on_key(65, &action));
    kesh::x11::set_current_modifiers({});
    ui()->process_event_queues();
    const auto [needed, moved] = pass();
    EXPECT_TRUE(needed);
    EXPECT_FALSE(moved) << "the rows in view changed while they were drawn";
    EXPECT_EQ(grid->selection().selected_rows().size(), 100000u);
    int shown_selected = 0;
    for (item* u : grid->cells_->items_) {
        if (auto* w = dynamic_cast<highlight_widget*>(u); w != nullptr && w->selected_) ++shown_selected;
    }
    EXPECT_EQ(shown_selected, grid->held_row_count());
    EXPECT_FALSE(pass().first) << "a held selection asks for nothing";

    // Cleared through the handle, as the application clears it: the rows in
    // view change at the layout of the frame the count asks for.
    {
        auto selection = grid->get_selection();
        selection->clear();
    }
    EXPECT_TRUE(pass().first);
    for (item* u : grid->cells_->items_) {
        if (auto* w = dynamic_cast<highlight_widget*>(u)) {
            EXPECT_FALSE(w->selected_) << "row " << w->parity_index_;
        }
    }
    EXPECT_FALSE(pass().first);
}

// A table's rows track their cells' looks: a frame compares only the cells
// the table wrote to, the rows input reached and what moved. What the table
// changes through any of its ways shows (the look check, on in these tests,
// ends the test when something changed without being compared), and only
// around it; a write that bypasses them is caught by the check.
class tracked_rows_test : public frames_test {
protected:
    void SetUp() override {
        frames_test::SetUp();
        texts_.assign(200, std::vector<std::string>(3));
        for (std::size_t r = 0; r < texts_.size(); ++r) {
            for (std::size_t k = 0; k < 3; ++k) texts_[r][k] = std::to_string(r) + "/" + std::to_string(k);
        }
        grid_ = new table("grid", 7);
        grid_->set_windowed(true);
        grid_->set_cell_filler([this](int r, int k, table_cell_view& cell) {
            cell.set_text(texts_[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)]);
            if (r == 5 && k == 1 && fill_5_1_) fill_5_1_(cell);
        });
        grid_->set_table_size(static_cast<int>(texts_.size()), 3);
        grid_->set_row_height(16);
        grid_->get_selection()->set_mode(table_select_mode::rows);
        grid_->placement_ = placement_free;
        grid_->set_position(0, 0);
        grid_->set_size(360, 200);
        top_->add_item(grid_);
        pass();
        pass();
    }
    struct pass_result {
        bool needed = false;
        std::optional<std::vector<window_rect>> damage;
        bool moved = false;
    };
    // A frame pass whose drawing lays the table out, as its draw does first.
    pass_result pass() {
        pass_result out;
        out.needed = ui()->frame_needed(now_);
        out.damage = ui()->frame_damage();
        ui()->begin_frame();
        grid_->lay_out_for_draw();
        out.moved = ui()->end_frame();
        return out;
    }
    // The window rows (top, bottom) of a row of the table (none scrolled).
    std::pair<int, int> band_of(int row) const {
        const int top = grid_->cells_->get_absolute_position().y() + row * grid_->windowed_row_height();
        return {top, top + grid_->windowed_row_height()};
    }
    table_header_cell* cell_at(int row, int column) const {
        for (item* u : grid_->cells_->items_) {
            auto* w = static_cast<highlight_widget*>(u);
            if (w->parity_index_ == row) return static_cast<table_header_cell*>(w->items_[static_cast<std::size_t>(column)]);
        }
        return nullptr;
    }

    std::vector<std::vector<std::string>> texts_;
    // What the filler writes into the cell of row 5, column 1 after its text.
    std::function<void(table_cell_view&)> fill_5_1_;
    table* grid_ = nullptr;
};

TEST_F(tracked_rows_test, what_the_table_changes_shows_and_only_around_it) {
    ASSERT_TRUE(kglui_interface::look_tracking_check());
    ASSERT_GT(grid_->held_row_count(), 8);
    EXPECT_FALSE(pass().needed) << "at rest";

    // A filled text: around its cell.
    texts_[2][1] = "a longer text than before";
    grid_->refill_rows();
    {
        const pass_result p = pass();
        ASSERT_TRUE(p.needed);
        ASSERT_TRUE(p.damage.has_value());
        ASSERT_EQ(p.damage->size(), 1u);
        const window_rect r = p.damage->front();
        const auto [top, bottom] = band_of(2);
        EXPECT_GE(r[1], top - 3);
        EXPECT_LE(r[3], bottom + 3);
        const table_header_cell* cell = cell_at(2, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_GE(r[0], cell->get_absolute_position().x() - 3) << "the row's other cells are not drawn";
        EXPECT_EQ(cell->text(), "a longer text than before");
    }
    EXPECT_FALSE(pass().needed);

    // The pointer over a row lights it, and the row it leaves goes dark:
    // exactly their bands are drawn again (a row draws inside itself), the
    // rows beside them not at all.
    const auto row_rect = [&](int row) {
        const auto [top, bottom] = band_of(row);
        const int left = grid_->cells_->get_absolute_position().x();
        return window_rect{left, top, left + cell_at(row, 0)->parent_->get_width(), bottom};
    };
    const auto [top4, bottom4] = band_of(4);
    ui()->on_mouse_move(30, top4 + 8);
    {
        const pass_result p = pass();
        ASSERT_TRUE(p.needed);
        EXPECT_EQ(p.damage, std::vector<window_rect>{row_rect(4)});
        // The row's background, not the cell under the pointer alone.
        EXPECT_GE(row_rect(4)[2], cell_at(4, 2)->get_absolute_position().x() + cell_at(4, 2)->get_width());
    }
    ui()->on_mouse_move(30, band_of(5).first + 8);
    {
        const pass_result p = pass();
        ASSERT_TRUE(p.needed);
        const window_rect both{row_rect(4)[0], top4, row_rect(4)[2], band_of(5).second};
        EXPECT_EQ(p.damage, std::vector<window_rect>{both});
    }
    ui()->on_mouse_move(30, band_of(7).first + 8);
    EXPECT_TRUE(pass().needed);
    EXPECT_FALSE(pass().needed);

    // A wider column moves the cells right of it in every row, as the
    // layout places them.
    { grid_->get_column_header(0)->set_width(grid_->get_column_header(0)->get_width() + 30); }
    const pass_result widened = pass();
    EXPECT_TRUE(widened.needed || widened.moved);
    EXPECT_FALSE(pass().needed);

    // A click selects a row; the wheel scrolls others into the row widgets.
    ui()->on_mouse(30, band_of(3).first + 8, mouse_button_left, mouse_pressed);
    ui()->on_mouse(30, band_of(3).first + 8, mouse_button_left, mouse_released);
    EXPECT_TRUE(pass().needed);
    EXPECT_EQ(grid_->selection().selected_rows(), std::vector<int>{3});
    ui()->on_mouse(30, band_of(3).first + 8, mouse_button_none, mouse_wheel_backward);
    EXPECT_TRUE(pass().needed);
    pass();
    EXPECT_FALSE(pass().needed);
}

// A frame that draws only a region paints it without clearing it first
// where something shown there promises to paint all of it opaque: a band of
// rows does; what reaches past them, or is seen through, does not.
TEST_F(tracked_rows_test, rows_in_view_paint_their_band_opaque) {
    top_->draw_frame_ = false;  // no background of the window behind the table
    // Inside the window's client area, which cuts what its children draw.
    grid_->set_position(8, 8);
    pass();
    pass();
    const int left = grid_->cells_->get_absolute_position().x();
    const int right = left + cell_at(4, 0)->parent_->get_width();
    const window_rect two_rows{left, band_of(4).first, right, band_of(5).second};
    EXPECT_TRUE(ui()->paints_opaque(two_rows));
    EXPECT_TRUE(ui()->paints_opaque({left + 20, band_of(7).first + 2, left + 60, band_of(7).second - 2}));
    EXPECT_FALSE(ui()->paints_opaque({left, band_of(0).first - 4, right, band_of(0).second}))
        << "into the column headers";
    EXPECT_FALSE(ui()->paints_opaque({right - 10, band_of(4).first, 420, band_of(4).second}))
        << "past the table's right edge";
    {
        // Rows drawn see-through, or the window dimmed behind a box.
        ui()->background_opacity_ = 0.5f;
        EXPECT_FALSE(ui()->paints_opaque(two_rows));
        ui()->background_opacity_ = 1.0f;
        ui()->dim_level_ = 0.25f;
        EXPECT_FALSE(ui()->paints_opaque(two_rows));
        ui()->dim_level_ = 0.0f;
    }
    grid_->set_visible(false);
    EXPECT_FALSE(ui()->paints_opaque(two_rows)) << "a hidden table";
}

// The column headers and their separators are compared only when the table
// lays out every row or input reaches them: what the pointer and the
// table's own ways do to them shows (the look check ends the test on a
// change that was not compared), and a refresh of cells compares none of
// them.
TEST_F(tracked_rows_test, what_reaches_the_column_headers_shows) {
    ASSERT_TRUE(kglui_interface::look_tracking_check());
    grid_->set_sortable(true);
    grid_->set_resize_enabled(true);
    // A pass draws, or its drawing's layout changed what shows.
    const auto shows = [&] {
        const pass_result p = pass();
        return p.needed || p.moved;
    };
    pass();
    const auto header = [&](int k) { return grid_->column_headers_->items_[static_cast<std::size_t>(k)]; };
    const auto middle_of = [](const item* i) {
        const vector2i at = i->get_absolute_position();
        return vector2i{at.x() + i->get_width() / 2, at.y() + i->get_height() / 2};
    };
    const auto at_rest = [&](const char* after) {
        pass();
        EXPECT_FALSE(pass().needed) << "after " << after;
    };
    at_rest("sorting enabled");

    // The pointer over a header and away.
    const vector2i h1 = middle_of(header(1));
    ui()->on_mouse_move(h1.x(), h1.y());
    EXPECT_TRUE(shows());
    ui()->on_mouse_move(h1.x(), band_of(5).first + 8);
    EXPECT_TRUE(shows());
    at_rest("hover");

    // A click sorts by the header (its arrow shows), a second one the other way.
    for (int click = 0; click < 2; ++click) {
        ui()->on_mouse_move(h1.x(), h1.y());
        ui()->on_mouse(h1.x(), h1.y(), mouse_button_left, mouse_pressed);
        ui()->on_mouse(h1.x(), h1.y(), mouse_button_left, mouse_released);
        ui()->process_event_queues();
        EXPECT_TRUE(shows());
        at_rest("a sort click");
    }
    EXPECT_NE(static_cast<table_header_button*>(header(1))->sort_state_, 0);

    // A separator dragged wider, then a new title through the handle.
    const item* separator = grid_->column_separators_->items_[0];
    const vector2i s0 = middle_of(separator);
    const int width_before = header(0)->get_width();
    ui()->on_mouse_move(s0.x(), s0.y());
    ui()->on_mouse(s0.x(), s0.y(), mouse_button_left, mouse_pressed);
    ui()->on_mouse_move(s0.x() + 25, s0.y());
    ui()->on_mouse(s0.x() + 25, s0.y(), mouse_button_left, mouse_released);
    ui()->process_event_queues();
    EXPECT_TRUE(shows());
    at_rest("a separator drag");
    EXPECT_GT(header(0)->get_width(), width_before);
    { grid_->get_column_header(2)->set_label("another title"); }
    EXPECT_TRUE(shows());
    at_rest("a new title");

    // A refresh of cells: damage only within the rows.
    ui()->on_mouse_move(h1.x(), band_of(7).first + 8);
    at_rest("the pointer left");
    texts_[1][0] = "written";
    grid_->refill_rows();
    const pass_result refreshed = pass();
    ASSERT_TRUE(refreshed.needed);
    ASSERT_TRUE(refreshed.damage.has_value());
    for (const window_rect& r : *refreshed.damage) EXPECT_GE(r[1], band_of(1).first - 3);
}

// Each thing a filler writes into a cell marks the parts it changes: the
// look check (on here) ends the test on a part changed unmarked, and the
// frame draws around that one cell.
TEST_F(tracked_rows_test, each_write_of_a_filler_shows_around_its_cell_alone) {
    ASSERT_TRUE(kglui_interface::look_tracking_check());
    struct write {
        const char* what;
        std::function<void(table_cell_view&)> fill;
    };
    const std::vector<write> writes = {
        {"a text of the same width", [](table_cell_view& c) { c.set_text("6/2"); }},
        {"a wider text", [](table_cell_view& c) { c.set_text("a text wider than the others"); }},
        {"an empty text", [](table_cell_view& c) { c.set_text(""); }},
        {"a coloured icon", [](table_cell_view& c) { c.set_icon_colour(colour4d{1.0, 0.0, 0.0, 1.0}); }},
        {"another icon colour", [](table_cell_view& c) { c.set_icon_colour(colour4d{0.0, 1.0, 0.0, 1.0}); }},
        {"a warning skin", [](table_cell_view& c) { c.set_text_skin(skin_type_label_warning); }},
        {"editable", [](table_cell_view& c) { c.set_editable(true); }},
        {"a string id", [](table_cell_view& c) { c.set_string_id("5 1"); }},
    };
    const auto [top, bottom] = band_of(5);
    for (const write& w : writes) {
        SCOPED_TRACE(w.what);
        // Each write adds to what the cell showed before.
        const auto before = fill_5_1_;
        fill_5_1_ = [before, fill = w.fill](table_cell_view& c) {
            if (before) before(c);
            fill(c);
        };
        grid_->refill_rows();
        const pass_result p = pass();
        if (std::string(w.what) == "a string id") {
            EXPECT_FALSE(p.needed) << "a string id is not drawn";
            continue;
        }
        ASSERT_TRUE(p.needed);
        ASSERT_TRUE(p.damage.has_value());
        const table_header_cell* cell = cell_at(5, 1);
        ASSERT_NE(cell, nullptr);
        for (const window_rect& r : *p.damage) {
            EXPECT_GE(r[1], top - 3);
            EXPECT_LE(r[3], bottom + 3);
            EXPECT_GE(r[0], cell->get_absolute_position().x() - 3) << "the row's other cells are not drawn";
        }
        EXPECT_FALSE(pass().needed);
    }
}

// A plain cell's parts are compared through what the cell's layout left in
// them (item::flat_parts_): what changed is drawn around exactly that part,
// and the records hold (the look check, on here) as the cell turns to an
// edited one and back, is hovered or selected.
TEST_F(tracked_rows_test, a_plain_cells_parts_are_drawn_around_exactly_what_changed) {
    ASSERT_TRUE(kglui_interface::look_tracking_check());
    table_header_cell* cell = cell_at(5, 1);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->flat_parts_);
    ASSERT_TRUE(cell->body_->flat_parts_);
    const auto around = [](const item& part) {
        const vector2i at = part.get_absolute_position();
        const vector2i size = part.get_size();
        return window_rect{at.x() - 3, at.y() - 3, at.x() + size.x() + 3, at.y() + size.y() + 3};
    };
    const auto damage_is = [&](const char* what, const window_rect& expected) {
        SCOPED_TRACE(what);
        const pass_result p = pass();
        ASSERT_TRUE(p.needed);
        ASSERT_TRUE(p.damage.has_value());
        EXPECT_EQ(*p.damage, std::vector<window_rect>{expected});
        EXPECT_FALSE(pass().needed);
    };

    // A value of the same width: the label alone.
    texts_[5][1] = "5/7";
    ASSERT_EQ(font_manager::instance().text_width("5/7", cell->label_->get_font()),
              font_manager::instance().text_width("5/1", cell->label_->get_font()));
    grid_->refill_rows();
    damage_is("a value of the same width", around(*cell->label_));

    // A coloured icon shows (the label moves over), then another colour: the icon alone.
    fill_5_1_ = [](table_cell_view& c) { c.set_icon_colour(colour4d{1.0, 0.0, 0.0, 1.0}); };
    grid_->refill_rows();
    EXPECT_TRUE(pass().needed);
    EXPECT_FALSE(pass().needed);
    EXPECT_TRUE(cell->flat_parts_);
    fill_5_1_ = [](table_cell_view& c) { c.set_icon_colour(colour4d{0.0, 0.0, 1.0, 1.0}); };
    grid_->refill_rows();
    damage_is("another icon colour", around(*cell->icon_));

    // Edited in place (as keys typed into it do, marking what they reach),
    // and laid out again meanwhile: its parts are laid out by the containers.
    fill_5_1_ = [](table_cell_view& c) { c.set_editable(true); };
    grid_->refill_rows();
    pass();
    EXPECT_FALSE(pass().needed);
    cell->label_->set_editing(true);
    cell->label_->insert_text(" and a text typed into the cell, wider than its column");
    cell->label_->look_changed_around();
    cell->changed_ = true;
    grid_->mark_dirty();
    EXPECT_TRUE(pass().needed);
    EXPECT_FALSE(cell->flat_parts_);
    cell->label_->set_editing(false);
    cell->label_->look_changed_around();
    ui()->process_event_queues();
    pass();
    pass();
    EXPECT_FALSE(pass().needed);
    EXPECT_TRUE(cell->flat_parts_) << "plain again once the edit ended";

    // The pointer over the cell lights its row; a click selects it.
    const vector2i at = cell->get_absolute_position();
    ui()->on_mouse_move(at.x() + 4, at.y() + 4);
    EXPECT_TRUE(pass().needed);
    EXPECT_FALSE(pass().needed);
    ui()->on_mouse(at.x() + 4, at.y() + 4, mouse_button_left, mouse_pressed);
    ui()->on_mouse(at.x() + 4, at.y() + 4, mouse_button_left, mouse_released);
    ui()->process_event_queues();
    EXPECT_TRUE(pass().needed);
    EXPECT_EQ(grid_->selection().selected_rows(), std::vector<int>{5});
    pass();
    EXPECT_FALSE(pass().needed);
    EXPECT_TRUE(cell->flat_parts_);
}

// A cell of its own kind, narrow while it has no text, whatever its column.
class narrow_when_empty_cell : public table_header_cell {
public:
    using table_header_cell::table_header_cell;
    void layout_cell(int, int height) override { table_header_cell::layout_cell(text().empty() ? 24 : 64, height); }
};

// A refresh lays out the cells it wrote; their row arranges its cells again
// only when that changed a size, so after every kind of write, beside one
// another in the same pass, every cell stands where an arrangement of its
// row puts it, and what moved was drawn (the look check, on here).
TEST_F(tracked_rows_test, cells_written_stand_where_their_rows_arrangement_puts_them) {
    ASSERT_TRUE(kglui_interface::look_tracking_check());
    // The first column's cells narrow without a text: one laid out anew
    // comes out of another width, and the cells right of it move.
    grid_->set_cell_factory([this](int, int column) -> item* {
        if (column != 0) return nullptr;
        return new narrow_when_empty_cell(grid_->id_);
    });
    grid_->set_windowed(false);
    grid_->set_windowed(true);
    pass();
    pass();
    EXPECT_FALSE(pass().needed);
    ASSERT_NE(dynamic_cast<narrow_when_empty_cell*>(cell_at(6, 0)), nullptr);

    struct place {
        vector2i position;
        vector2i size;
        bool operator==(const place&) const = default;
    };
    const auto places = [&] {
        std::vector<std::vector<place>> out;
        for (item* u : grid_->cells_->items_) {
            out.emplace_back();
            for (const item* w : static_cast<container*>(u)->items_) out.back().push_back({w->position_, w->get_size()});
        }
        return out;
    };
    struct write {
        const char* what;
        std::function<void()> apply;
        bool first_cell_resized;
        std::vector<int> rows;  // the rows drawn again (none: not checked)
    };
    const std::vector<write> writes = {
        {"wider texts in two rows", [&] {
             texts_[2][1] = "a text wider than the column holds";
             texts_[4][2] = "wider";
         }, false, {2, 4}},
        {"a text of the same width beside a wider one", [&] {
             texts_[2][1] = "2/7";
             texts_[3][2] = "a wider text at the row's end";
         }, false, {2, 3}},
        {"the first cell narrows beside a plain cell's new text", [&] {
             texts_[6][0] = "";
             texts_[6][2] = "a wider text beside it";
         }, true, {6}},
        {"and widens", [&] { texts_[6][0] = "6"; }, true, {6}},
        {"a wider column", [&] { grid_->get_column_header(1)->set_width(grid_->get_column_header(1)->get_width() + 24); },
         false, {}},
    };
    for (const write& w : writes) {
        SCOPED_TRACE(w.what);
        const int first_width = cell_at(6, 0)->get_width();
        w.apply();
        grid_->refill_rows();
        const pass_result p = pass();
        EXPECT_TRUE(p.needed || p.moved);
        EXPECT_EQ(cell_at(6, 0)->get_width() != first_width, w.first_cell_resized);
        if (!w.rows.empty()) {
            // Each row written is drawn again, and nothing above or below them.
            ASSERT_TRUE(p.damage.has_value());
            const auto reaches = [&](int row) {
                const auto [top, bottom] = band_of(row);
                return std::any_of(p.damage->begin(), p.damage->end(),
                                   [&](const window_rect& r) { return r[1] < bottom && top < r[3]; });
            };
            for (int row : w.rows) EXPECT_TRUE(reaches(row)) << "row " << row;
            for (const window_rect& r : *p.damage) {
                EXPECT_GE(r[1], band_of(w.rows.front()).first - 3);
                EXPECT_LE(r[3], band_of(w.rows.back()).second + 3);
            }
        }
        pass();
        EXPECT_FALSE(pass().needed) << "what the refresh moved was drawn in its pass";
        // An arrangement of every row moves nothing.
        const auto laid_out = places();
        for (item* u : grid_->cells_->items_) static_cast<container*>(u)->update_size();
        EXPECT_EQ(places(), laid_out);
        EXPECT_EQ(cell_at(6, 1)->position_.x(), cell_at(6, 0)->get_width());
    }
}

TEST_F(tracked_rows_test, the_look_check_catches_a_write_that_bypasses_the_table) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    table_header_cell* cell = cell_at(1, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_DEATH(
        {
            cell->get_text_label()->label_ = "written behind the table's back";
            pass();
        },
        "changed without marking its look");
}

TEST(damage_rects, touching_rectangles_are_joined_and_at_most_four_are_kept) {
    struct row {
        const char* what;
        std::vector<window_rect> added;
        std::vector<window_rect> expected;
    };
    const row rows[] = {
        {"empty ones are ignored", {{10, 10, 10, 20}, {5, 5, 1, 9}}, {}},
        {"apart", {{0, 0, 10, 10}, {20, 0, 30, 10}}, {{0, 0, 10, 10}, {20, 0, 30, 10}}},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 15, 15}}},
        {"touching", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
        {"a join that reaches a third", {{0, 0, 10, 10}, {30, 0, 40, 10}, {8, 0, 32, 5}}, {{0, 0, 40, 10}}},
        // Five apart: the two nearest (least wasted area) are joined.
        {"five",
         {{0, 0, 10, 10}, {100, 0, 110, 10}, {200, 0, 210, 10}, {300, 0, 310, 10}, {312, 0, 322, 10}},
         {{0, 0, 10, 10}, {100, 0, 110, 10}, {200, 0, 210, 10}, {300, 0, 322, 10}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<window_rect> damage;
        for (const window_rect& a : r.added) add_damage_rect(damage, a);
        EXPECT_EQ(damage, r.expected);
    }
}

// A pass that draws only its damage walks the items once per rectangle: it
// never draws more than a whole frame would.
TEST(damage_rects, what_a_frame_draws_never_costs_more_than_the_whole_window) {
    struct row {
        const char* what;
        std::vector<window_rect> damage;
        std::optional<std::vector<window_rect>> drawn;  // none: the whole window
    };
    const std::vector<window_rect> two_apart{{47, 57, 153, 83}, {297, 197, 403, 223}};
    const row rows[] = {
        {"nothing changed", {}, std::vector<window_rect>{}},
        {"one small rectangle", {{10, 10, 50, 30}}, std::vector<window_rect>{{10, 10, 50, 30}}},
        {"two far apart stay apart", two_apart, two_apart},
        // Columns of a table whose every value changed: one walk over their bounds.
        {"columns close together",
         {{292, 127, 312, 1080}, {411, 127, 921, 1080}, {1003, 127, 1302, 1080}},
         std::vector<window_rect>{{292, 127, 1302, 1080}}},
        {"half the window", {{0, 0, 1920, 540}}, std::nullopt},
        {"most of it in pieces", {{0, 0, 900, 1080}, {1000, 0, 1920, 1080}}, std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(damage_to_draw(r.damage, 1920, 1080), r.drawn);
    }
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
