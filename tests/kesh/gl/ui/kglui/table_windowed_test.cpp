// The table's windowed mode: cell widgets for the rows in view only, reused
// while scrolling and filled by the caller; the scroll bar, selection ranges
// reaching rows out of view, label edits, column fitting and the widget
// state work as in an ordinary table.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/platform/x11/x_display.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

constexpr int table_id = 600;
constexpr int rows = 10000;
constexpr int columns = 3;
constexpr int view_height = 160;  // ten rows of 16 pixels

class WindowedTable : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        set_keys(false, false);
        ui()->set_event_callback([this](const event& e) { events.push_back(e); });
        t = std::make_unique<table>("grid", table_id);
        t->set_windowed(true);
        t->set_cell_filler([this](int row, int column, table_cell_view& c) {
            ++fills;
            filled_rows.insert(row);
            const auto edited = texts.find(row);
            c.set_text(edited != texts.end() && column == 1 ? edited->second
                                                            : "r" + std::to_string(row) + "c" + std::to_string(column));
            if (column == 1) {
                c.set_editable(true);
                c.set_string_id("row " + std::to_string(row));
            }
        });
        t->get_selection()->set_mode(table_select_mode::rows);
        t->set_row_height(20);  // the column headers
        t->set_table_size(rows, columns);
        t->set_size(columns * 120, 20 + view_height);
        draw();
    }
    void TearDown() override {
        t.reset();
        set_keys(false, false);
        toolkit_test::TearDown();
    }
    static void set_keys(bool ctrl, bool shift) {
        kesh::x11::modifier_state m;
        m.ctrl = ctrl;
        m.shift = shift;
        kesh::x11::set_current_modifiers(m);
    }
    // What a drawn frame does first.
    void draw() { t->lay_out_for_draw(); }
    void scroll_to(double value) {
        t->cells_->set_vertical_scroll(value);
        draw();
    }
    table_header_cell* cell(int r, int c) {
        auto h = t->get_cell(r, c);
        return h.is_default() ? nullptr : h.as<table_header_cell>();
    }
    std::vector<item*> row_widgets() const { return t->cells_->items_; }
    void press(int r, int c, bool ctrl = false, bool shift = false) {
        set_keys(ctrl, shift);
        item_mouse_event m;
        m.state = mouse_pressed;
        m.button = mouse_button_left;
        m.ctrl = ctrl;
        m.shift = shift;
        table_header_cell* target = cell(r, c);
        ASSERT_NE(target, nullptr) << "row " << r << " has no cell widget";
        target->on_mouse(m);
        ui()->process_event_queues();
        set_keys(false, false);
    }
    std::vector<int> selected_rows() const { return t->selection().int_set_to_vector(); }

    std::unique_ptr<table> t;
    std::vector<event> events;
    std::map<int, std::string> texts;  // label texts the "caller" keeps per row
    int fills = 0;
    std::set<int> filled_rows;
};

TEST_F(WindowedTable, HoldsWidgetsForTheRowsInViewOnlyAndSizesTheScrollBarByAll) {
    EXPECT_EQ(t->row_count(), rows);
    EXPECT_LE(t->held_row_count(), view_height / 16 + 2);
    EXPECT_GE(t->held_row_count(), view_height / 16);
    EXPECT_EQ(static_cast<int>(row_widgets().size()), t->held_row_count());
    // All rows, and the horizontal scroll bar's strip when it shows.
    EXPECT_GE(t->cells_->get_content_size().y(), rows * 16);
    EXPECT_LE(t->cells_->get_content_size().y(), rows * 16 + 12);
    EXPECT_TRUE(t->cells_->v_bar_shown_);
    // Only the rows in view were filled, each with its own values.
    EXPECT_EQ(*filled_rows.rbegin(), t->held_row_count() - 1);
    EXPECT_EQ(cell(3, 2)->text(), "r3c2");
    EXPECT_EQ(cell(5000, 0), nullptr);
    // Each row widget lies where its row does, with the row's parity colour.
    auto* third = dynamic_cast<highlight_widget*>(t->cells_->items_[3]);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->position_.y(), 3 * 16);
    EXPECT_EQ(third->parity_index_, 3);
}

// The rows held are those of which some part shows inside the band of
// window pixels [top, bottom) (absolute toolkit points): every held row
// lies in it, with at most one row cut at each edge, and every row that
// reaches into it is held.
void expect_held_rows_are_the_visible_ones(table& t, int top, int bottom) {
    const int first = t.first_held_row();
    const int held = t.held_row_count();
    ASSERT_GT(held, 0);
    const container* u = t.cells_->items_.empty() ? nullptr : dynamic_cast<container*>(t.cells_->items_[0]);
    ASSERT_NE(u, nullptr);
    // Where row 0 would stand, from any held row widget.
    const int row_zero = u->get_absolute_position().y() - u->position_.y();
    int seen = 0;
    for (int r = 0; r < t.row_count(); ++r) {
        const int y = row_zero + r * 16;
        if (y < bottom && y + 16 > top) ++seen;
    }
    EXPECT_EQ(held, seen) << "rows held from " << first << "; row 0 at " << row_zero << ", band " << top << " to " << bottom;
    const int first_top = row_zero + first * 16;
    EXPECT_LT(first_top, top + 16) << "the first held row lies below the top edge";
    EXPECT_GT(first_top + 16, top) << "the first held row lies above the top edge";
    const int last_top = row_zero + (first + held - 1) * 16;
    EXPECT_LT(last_top, bottom);
    EXPECT_TRUE(last_top + 16 >= bottom || first + held == t.row_count()) << "a row that shows is not held";
    for (item* w : t.cells_->items_) {
        const int y = w->get_absolute_position().y();
        EXPECT_TRUE(y < bottom && y + w->get_height() > top) << "row widget at " << y << " does not show";
    }
}

TEST_F(WindowedTable, HoldsOnlyTheRowsThatTheContainersAroundAndTheWindowLetShow) {
    ui()->on_resize(1000, 1000);
    // A box 100 points high around the table: its client area (inside a
    // one-point frame) shows the cell area from 20 down to 99.
    auto box = std::make_unique<probe_container>("box", 700, false, true);
    box->margin_ = 2;
    box->h_scroll_policy_ = scroll_policy_never;
    box->v_scroll_policy_ = scroll_policy_never;
    box->set_size(400, 100);
    box->add_item(t.get());
    t->position_ = vector2i{0, 0};
    t->placement_ = placement_free;
    draw();
    ASSERT_EQ(t->cells_->get_absolute_position().y(), 20);
    EXPECT_EQ(t->held_row_count(), 5);  // rows 0 to 3 and the top 15 points of row 4
    expect_held_rows_are_the_visible_ones(*t, 20, 99);

    // Scrolled by part of a row: a row cut at each edge.
    const double per_point = 1.0 / (t->cells_->get_content_size().y() - t->cells_->size_.y());
    scroll_to(per_point * (5000 * 16 + 7));
    expect_held_rows_are_the_visible_ones(*t, 20, 99);
    EXPECT_EQ(t->held_row_count(), 6);
    for (int r = t->first_held_row(); r < t->first_held_row() + t->held_row_count(); ++r)
        EXPECT_EQ(cell(r, 0)->text(), "r" + std::to_string(r) + "c0");

    // A window lower than the box cuts the rows off at its bottom; growing
    // it brings them back.
    ui()->on_resize(1000, 60);
    draw();
    expect_held_rows_are_the_visible_ones(*t, 20, 60);
    EXPECT_EQ(t->held_row_count(), 3);
    ui()->on_resize(1000, 1000);
    draw();
    expect_held_rows_are_the_visible_ones(*t, 20, 99);

    // With the whole table in the box, the end of the scroll range shows
    // the last row, and it is held.
    box->set_size(400, 300);
    scroll_to(1.0);
    const int cells_bottom = 20 + t->cells_->size_.y() - (t->cells_->h_bar_shown_ ? 12 : 0);
    expect_held_rows_are_the_visible_ones(*t, 20, cells_bottom);
    ASSERT_NE(cell(rows - 1, 0), nullptr);
    EXPECT_EQ(cell(rows - 1, 0)->text(), "r" + std::to_string(rows - 1) + "c0");
    EXPECT_LE(cell(rows - 1, 0)->get_absolute_position().y() + 16, cells_bottom);
    box->set_size(400, 100);

    // Out of the window altogether: no rows held; back in: the rows again.
    box->position_ = vector2i{0, 2000};
    draw();
    EXPECT_EQ(t->held_row_count(), 0);
    box->position_ = vector2i{0, 0};
    draw();
    expect_held_rows_are_the_visible_ones(*t, 20, 99);
    box->remove_item(t.get(), false);
}

TEST_F(WindowedTable, ScrollingReusesTheRowWidgetsAndFillsOnlyRowsComingIntoView) {
    const std::vector<item*> before = row_widgets();
    scroll_to(0.5);
    EXPECT_EQ(row_widgets(), before);  // the same widgets, no new ones
    const int first = t->first_held_row();
    EXPECT_NEAR(first, rows / 2 - view_height / 16 / 2, 2);
    for (int r = first; r < first + t->held_row_count(); ++r) {
        ASSERT_NE(cell(r, 0), nullptr) << r;
        EXPECT_EQ(cell(r, 0)->text(), "r" + std::to_string(r) + "c0");
        EXPECT_EQ(cell(r, 0)->get_parent()->position_.y(), r * 16);
    }
    // One row further: one row widget changes its row, the others keep theirs.
    fills = 0;
    const double step = 16.0 / (t->cells_->get_content_size().y() - t->cells_->size_.y());
    scroll_to(t->cells_->get_vertical_scroll_bar()->value_ + step * 1.01);
    EXPECT_EQ(t->first_held_row(), first + 1);
    EXPECT_EQ(fills, columns);
}

TEST_F(WindowedTable, AHoveredCellScrolledToAnotherRowLeavesItsOwnRowAtOnce) {
    // The table hears a cell's leave for the row the cell showed, at the
    // scroll's layout (outside any input), and nothing is left queued for a
    // frame to drop.
    std::vector<vector2i> left;
    for (int on_selected : {0, 1}) {
        for (int empty : {0, 1}) {
            t->bindings_[table::cell_event_key{event_kind::pointer_left, 0, on_selected, empty, mouse_button_none}] =
                [&left](table&, const vector2i& position, event_origin, const event&) { left.push_back(position); };
        }
    }
    struct row {
        const char* what;
        double scroll;  // where the table scrolls to with the pointer over row 0's cell
    };
    const row cases[] = {{"a row down", -1.0}, {"far down", 0.5}, {"back to the top", 0.0}};
    for (const row& c : cases) {
        SCOPED_TRACE(c.what);
        left.clear();
        scroll_to(0.0);
        table_header_cell* hovered = cell(0, 1);
        ASSERT_NE(hovered, nullptr);
        ui()->hovered_item_ = hovered;
        hovered->on_mouse_over(vector2i{5, 5});
        ui()->process_event_queues();
        if (c.scroll < 0.0) {
            const double step = 16.0 / (t->cells_->get_content_size().y() - t->cells_->size_.y());
            scroll_to(step * 1.01);
        } else {
            scroll_to(c.scroll);
        }
        if (c.scroll == 0.0) {
            // Nothing moved: the cell still shows row 0 and stays hovered.
            EXPECT_EQ(ui()->hovered_item_, hovered);
            EXPECT_TRUE(left.empty());
            ui()->hovered_item_ = nullptr;
            continue;
        }
        EXPECT_EQ(ui()->hovered_item_, nullptr);
        EXPECT_TRUE(ui()->internal_events_.empty()) << "an event left for the next frame";
        EXPECT_EQ(left, (std::vector<vector2i>{{0, 1}}));
    }
}

TEST_F(WindowedTable, SelectionRangesReachRowsOutOfView) {
    press(2, 0);
    EXPECT_EQ(selected_rows(), (std::vector<int>{2}));
    scroll_to(0.9);
    const int far = t->first_held_row() + 3;
    press(far, 1, false, true);  // Shift: from row 2 to the far row
    const std::vector<int> selected = selected_rows();
    ASSERT_EQ(static_cast<int>(selected.size()), far - 2 + 1);
    EXPECT_EQ(selected.front(), 2);
    EXPECT_EQ(selected.back(), far);
    // The far row shows itself selected; Ctrl adds a row without dropping the range.
    draw();
    auto* shown = dynamic_cast<highlight_widget*>(cell(far, 0)->get_parent());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->selected_);
    press(far + 2, 0, true, false);
    EXPECT_EQ(static_cast<int>(selected_rows().size()), far - 2 + 2);
    // The selection event names every selected row, also those out of view.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().l_value.size(), selected_rows().size());
    // ... and carries the text of the current cell (the last of its row).
    EXPECT_EQ(events.back().event_name, "r" + std::to_string(far + 2) + "c2");
    // Back at the top, row 2 still shows selected and row 1 does not.
    scroll_to(0.0);
    EXPECT_TRUE(dynamic_cast<highlight_widget*>(cell(2, 0)->get_parent())->selected_);
    EXPECT_FALSE(dynamic_cast<highlight_widget*>(cell(1, 0)->get_parent())->selected_);
    // Ctrl+A in row mode takes every row.
    set_keys(true, false);
    int action = 1;
    EXPECT_TRUE(t->on_key(65, &action));
    set_keys(false, false);
    EXPECT_EQ(static_cast<int>(selected_rows().size()), rows);
    // Its event lists every row; the rows have no headers, so no ids.
    ui()->process_event_queues();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(static_cast<int>(events.back().l_value.size()), rows);
    EXPECT_EQ(events.back().s_data, std::string(rows - 1, '|'));
    EXPECT_EQ(events.back().l_value_ids.front(), invalid_id);
}

TEST_F(WindowedTable, AnEditEndsOnItsOwnRowWhenTheRowScrollsAway) {
    label* editor = cell(4, 1)->label_;
    editor->set_editing(true);
    editor->insert_text("Oak");
    scroll_to(0.5);
    ui()->process_event_queues();
    EXPECT_FALSE(editor->is_editing());
    // The table's edit event names the row the edit began on.
    std::vector<event> edits;
    for (const event& e : events)
        if (e.event_type == event_kind::text_edited) edits.push_back(e);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].id, table_id);
    EXPECT_EQ(edits[0].string_id, "row 4");
    EXPECT_EQ(edits[0].s_value, "Oak");
}

// Whatever takes the edited label's row widget away (rows that go, a view
// made shorter, columns that go, a scroll by whole rows during a frame),
// the typed text reaches the caller once, named by the row the edit began
// on. The frame's drawing discards events queued behind widgets while it
// draws, so none may wait there.
TEST_F(WindowedTable, AnEditKeepsItsTextWhateverHappensToItsRowWidget) {
    struct edit_case {
        const char* what;
        bool windowed;
        int row;
        std::function<void()> change;
    };
    const std::vector<edit_case> cases = {
        {"rows go (windowed)", true, 4, [this] { t->set_table_size(4, columns); }},
        {"rows go (plain)", false, 4, [this] { t->set_table_size(4, columns); }},
        {"the view gets shorter", true, 9,
         [this] { t->set_size(columns * 120, 20 + view_height / 2); }},
        {"the edited column goes (windowed)", true, 4, [this] { t->set_table_size(rows, 1); }},
        {"the edited column goes (plain)", false, 4, [this] { t->set_table_size(10, 1); }},
        {"a scroll by whole rows", true, 4, [this] { t->cells_->set_vertical_scroll(0.5); }},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (!c.windowed) {
            t->set_table_size(10, columns);
            t->set_windowed(false);
            for (int r = 0; r < 10; ++r) {
                table_header_cell* x = cell(r, 1);
                x->set_label_editable(true);
                x->set_str_id_recursive("row " + std::to_string(r), true, true);
            }
        }
        draw();
        events.clear();
        label* editor = cell(c.row, 1)->label_;
        editor->set_editing(true);
        editor->insert_text("Oak");
        c.change();
        draw();
        // What the next frame's drawing does first.
        ui()->internal_events_.clear();
        ui()->process_event_queues();
        std::vector<event> edits;
        for (const event& e : events)
            if (e.event_type == event_kind::text_edited) edits.push_back(e);
        ASSERT_EQ(edits.size(), 1u);
        EXPECT_EQ(edits[0].id, table_id);
        EXPECT_EQ(edits[0].string_id, "row " + std::to_string(c.row));
        EXPECT_EQ(edits[0].s_value, "Oak");
    }
}

TEST_F(WindowedTable, RowsThatComeAndGoChangeTheRowWidgetsAtOnce) {
    t->set_table_size(3, columns);
    EXPECT_EQ(t->held_row_count(), 3);
    EXPECT_EQ(cell(2, 0)->text(), "r2c0");
    EXPECT_EQ(cell(3, 0), nullptr);
    EXPECT_FALSE(t->cells_->v_bar_shown_);
    press(1, 0);
    t->set_table_size(1, columns);  // the selected row goes
    EXPECT_TRUE(selected_rows().empty());
    t->set_table_size(0, columns);
    EXPECT_EQ(t->held_row_count(), 0);
    t->set_table_size(rows, columns + 1);  // a new column is filled in the rows in view
    draw();
    EXPECT_EQ(cell(1, 3)->text(), "r1c3");
}

TEST_F(WindowedTable, AnEmptiedTableFilledAgainShowsEveryRowInTheRowWidgetsItHad) {
    const std::vector<item*> before = row_widgets();
    press(2, 0);
    t->set_table_size(0, columns);
    EXPECT_EQ(t->held_row_count(), 0);
    texts[1] = "Elm";
    t->set_table_size(rows, columns);
    draw();
    // No cell was made again; each row shows its own texts, the selection
    // (emptied with the rows) shows on none of them.
    std::vector<item*> after = row_widgets();
    EXPECT_EQ(std::set<item*>(after.begin(), after.end()), std::set<item*>(before.begin(), before.end()));
    EXPECT_EQ(cell(1, 1)->text(), "Elm");
    EXPECT_EQ(cell(2, 0)->text(), "r2c0");
    for (item* w : after) {
        auto* u = dynamic_cast<highlight_widget*>(w);
        ASSERT_NE(u, nullptr);
        EXPECT_FALSE(u->selected_);
        EXPECT_EQ(u->parent_, t->cells_);
        EXPECT_EQ(static_cast<int>(u->items_.size()), columns);
    }
    press(3, 1);
    EXPECT_EQ(selected_rows(), std::vector<int>{3});
    // With another column count the rows that come get cells for every column.
    t->set_table_size(0, columns);
    t->set_table_size(rows, columns + 2);
    draw();
    EXPECT_EQ(cell(0, columns + 1)->text(), "r0c" + std::to_string(columns + 1));
}

TEST_F(WindowedTable, EventsQueuedByTheCellsOfARowThatWentReachNoRow) {
    // A press a cell queued, then its row gone before the queue is handled:
    // the row widget is kept for rows that come, but the press names no row.
    item_mouse_event m;
    m.state = mouse_pressed;
    m.button = mouse_button_left;
    table_header_cell* target = cell(4, 0);
    ASSERT_NE(target, nullptr);
    target->on_mouse(m);
    t->set_table_size(3, columns);
    draw();
    ui()->process_event_queues();
    EXPECT_TRUE(selected_rows().empty());
    EXPECT_TRUE(t->selection().empty());
    // Rows heard again: a press on the row widget kept names its new row.
    t->set_table_size(rows, columns);
    draw();
    press(4, 0);
    EXPECT_EQ(selected_rows(), std::vector<int>{4});
}

// A refresh that writes some cells lays out (and marks for the frame's look
// comparison) only their rows; anything beyond cells' values lays out every
// row, in the same pass as the written cells, and marks only the rows whose
// looks that changes.
TEST_F(WindowedTable, ARefreshLaysOutOnlyTheRowsWhoseCellsItWrote) {
    // Reading a cell through get_cell marks its row too (the caller may
    // write to it): the marks of the rows and all below them are cleared
    // right before each refresh, as a frame's look comparison clears them.
    const std::function<void(item*)> clear_marks = [&](item* i) {
        i->look_marked_ = false;
        i->look_marked_own_ = false;
        i->look_text_marked_ = false;
        i->look_marked_below_ = false;
        if (auto* c = dynamic_cast<container*>(i)) {
            for (item* child : c->items_) {
                if (child != nullptr) clear_marks(child);
            }
        }
    };
    std::uint64_t layouts = 0;
    const auto refresh = [&] {
        for (item* u : row_widgets()) clear_marks(u);
        layouts = t->row_layouts_;
        t->refill_rows();
        draw();
        layouts = t->row_layouts_ - layouts;
    };
    const auto laid_out_rows = [&] {
        std::vector<int> out;
        for (item* u : row_widgets()) {
            if (u->look_marked_ || u->look_marked_own_ || u->look_marked_below_) out.push_back(static_cast<highlight_widget*>(u)->parity_index_);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    texts[3] = "written";
    refresh();
    EXPECT_EQ(laid_out_rows(), std::vector<int>{3});
    EXPECT_LE(layouts, 1u);
    EXPECT_EQ(cell(3, 1)->text(), "written");
    refresh();
    EXPECT_EQ(laid_out_rows(), std::vector<int>{}) << "nothing was written";
    EXPECT_EQ(layouts, 0u);

    const int held = t->held_row_count();
    const std::vector<std::pair<const char*, std::function<void()>>> wider = {
        {"a selected row", [&] { t->get_selection()->select(vector2i{6, 0}); }},
        {"a wider column", [&] { t->get_column_header(2)->set_width(t->get_column_header(2)->get_width() + 30); }},
        {"another mode", [&] { t->get_selection()->set_mode(table_select_mode::row); }},
    };
    for (const auto& [what, change] : wider) {
        texts[4] = what;
        change();
        refresh();
        EXPECT_EQ(layouts, static_cast<std::uint64_t>(held)) << what;
        EXPECT_EQ(cell(4, 1)->text(), what);
    }
    EXPECT_TRUE(static_cast<highlight_widget*>(cell(6, 0)->get_parent())->selected_);
    EXPECT_EQ(cell(5, 2)->get_width(), t->get_column_header(2)->get_width());
}

TEST_F(WindowedTable, FittingAColumnMeasuresRowsOutOfView) {
    texts[7000] = std::string(60, 'W');
    const int before = t->get_column_header(1)->get_width();
    t->fit_header_to_content(1, true);
    EXPECT_GT(t->get_column_header(1)->get_width(), before);
}

TEST_F(WindowedTable, TheWidgetStateIsWrittenAndReadBackWithTheRowsKept) {
    scroll_to(0.25);
    std::ostringstream out;
    t->write_state(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("<container>"), std::string::npos);
    std::istringstream in(text);
    t->read_state(in);
    draw();
    EXPECT_EQ(t->row_count(), rows);
    const int first = t->first_held_row();
    EXPECT_EQ(cell(first + 1, 0)->text(), "r" + std::to_string(first + 1) + "c0");
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
