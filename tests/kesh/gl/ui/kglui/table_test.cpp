// The table: its grid of rows, columns, headers and separators, the handles
// through which callers reach them, the layout pass, the mouse binding
// table that turns cell events into selection changes, the selection event,
// the keys and the cell editor event.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/platform/x11/x_display.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// The tests expect this id on the events the table sends, also when a cell or a label started
// them.
constexpr int table_id = 500;

// Each test drives one table t and reads the outcome from its public state and from events, which
// the interface's callback fills. Input only takes full effect once the event queues are
// processed, which mouse() and key() do themselves; a test that calls on_mouse directly must do it
// on its own.
class TableTest : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        // The modifier keys are set through a free function and not in the table, so they are
        // reset before and after each test to keep one test's keys out of the next.
        set_keys(false, false, false);
        ui()->set_event_callback([this](const event& e) { events.push_back(e); });
    }
    void TearDown() override {
        // The table goes before the base class takes the toolkit down.
        t.reset();
        set_keys(false, false, false);
        toolkit_test::TearDown();
    }

    static void set_keys(bool ctrl, bool alt, bool shift) {
        kesh::x11::modifier_state m;
        m.ctrl = ctrl;
        m.alt = alt;
        m.shift = shift;
        kesh::x11::set_current_modifiers(m);
    }

    // Replaces the table of an earlier call, so references and cell pointers from before are no
    // longer valid. The closing layout leaves the table clean, so a dirty flag seen later comes
    // from the test's own action.
    table& make(int rows, int columns, table_select_mode mode = table_select_mode::rows) {
        t = std::make_unique<table>("grid", table_id);
        t->set_table_size(rows, columns);
        t->get_selection()->set_mode(mode);
        t->update_layout();
        return *t;
    }

    // The handle is released at the end of the expression and only the bare pointer is left. It is
    // good for comparing identity as long as the cell is not deleted.
    item* cell(int r, int c) { return t->get_cell(r, c).get(); }
    // The index is not checked, so r must be an existing row.
    item* row_widget(int r) { return t->cells_->items_[static_cast<std::size_t>(r)]; }

    // A mouse input on a cell as the interface hands it over, with the
    // modifier keys held; the queued events are then processed.
    void mouse(int r, int c, int state, int button = mouse_button_left, bool ctrl = false, bool shift = false) {
        // The keys go both into the modifier state and into the event, so the two agree whichever
        // is read.
        set_keys(ctrl, false, shift);
        item_mouse_event m;
        m.state = state;
        m.button = button;
        m.ctrl = ctrl;
        m.shift = shift;
        cell(r, c)->on_mouse(m);
        // Must run before the keys are let go, since the selection is changed by the queued
        // events.
        ui()->process_event_queues();
        set_keys(false, false, false);
    }
    void press(int r, int c, bool ctrl = false, bool shift = false, int button = mouse_button_left) {
        mouse(r, c, mouse_pressed, button, ctrl, shift);
    }
    void release(int r, int c, bool ctrl = false, bool shift = false) {
        mouse(r, c, mouse_released, mouse_button_left, ctrl, shift);
    }
    // Returns what on_key reports: whether the table took the key. An action of 1 is a key going
    // down.
    bool key(int code, bool ctrl = false, bool shift = false, int action = 1) {
        set_keys(ctrl, false, shift);
        int a = action;
        const bool handled = t->on_key(code, &a);
        ui()->process_event_queues();
        set_keys(false, false, false);
        return handled;
    }

    std::vector<int> selected_rows() const { return t->selection().int_set_to_vector(); }
    // Leaves out the other kinds, so a count is not upset by events that come along with a
    // selection change.
    std::vector<event> selection_events() const {
        std::vector<event> out;
        for (const event& e : events)
            if (e.event_type == event_kind::selection_changed) out.push_back(e);
        return out;
    }

    std::unique_ptr<table> t;
    std::vector<event> events;
};

// ---- Structure ------------------------------------------------------------------

TEST_F(TableTest, NewTableIsEmptyAndZeroByZeroChangesNothing) {
    table g("grid", table_id);
    EXPECT_EQ(g.get_type(), 41);
    EXPECT_EQ(g.row_count(), 0);
    EXPECT_EQ(g.column_count(), 0);
    // The child tree: row header frame, column header frame, cell area.
    ASSERT_EQ(g.items_.size(), 3u);
    EXPECT_EQ(g.items_[0], g.row_header_frame_);
    EXPECT_EQ(g.items_[1], g.column_header_frame_);
    EXPECT_EQ(g.items_[2], g.cells_);
    // Clears whatever building the table left, so the next check is about set_table_size alone.
    g.update_layout();
    EXPECT_FALSE(g.is_dirty());
    g.set_table_size(0, 0);
    EXPECT_FALSE(g.is_dirty());
}

TEST_F(TableTest, SameSizeTwiceBuildsOnce) {
    table& g = make(3, 2);
    // The addresses are kept because equal contents would not show a rebuild, while an unchanged
    // address does.
    const item* first = cell(2, 1);
    const item* header = g.get_column_header(1).get();
    g.set_table_size(3, 2);
    EXPECT_FALSE(g.is_dirty());
    EXPECT_EQ(cell(2, 1), first);
    EXPECT_EQ(g.get_column_header(1).get(), header);
    // One separator for each row and one for each column.
    EXPECT_EQ(g.row_separators_->items_.size(), 3u);
    EXPECT_EQ(g.column_separators_->items_.size(), 2u);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(static_cast<container*>(row_widget(r))->items_.size(), 2u);
}

TEST_F(TableTest, GrowingAndShrinkingKeepsTheFirstCellsAndDeletesTheLast) {
    table& g = make(4, 3);
    {
        // The handle is let go at the end of this block, before the resize.
        auto c = g.get_cell(1, 1);
        c->set_label("kept");
    }
    const item* kept = cell(1, 1);
    g.set_table_size(2, 2);
    EXPECT_EQ(g.row_count(), 2);
    EXPECT_EQ(g.column_count(), 2);
    EXPECT_EQ(g.cells_->items_.size(), 2u);
    EXPECT_EQ(g.row_separators_->items_.size(), 2u);
    EXPECT_EQ(g.column_separators_->items_.size(), 2u);
    for (int r = 0; r < 2; ++r) EXPECT_EQ(static_cast<container*>(row_widget(r))->items_.size(), 2u);
    // Cell (1, 1) is inside both sizes, so it must be the same object with its text, not a new
    // one.
    EXPECT_EQ(cell(1, 1), kept);
    EXPECT_EQ(t->get_cell(1, 1).as<table_header_cell>()->text(), "kept");
    // Growing again appends new rows with the parity of their index.
    g.set_table_size(5, 3);
    // The index continues from the rows already there: the table had 2 rows, and the last of the 3
    // new ones is number 4, not 2.
    EXPECT_EQ(static_cast<highlight_widget*>(row_widget(4))->parity_index_, 4);
    EXPECT_EQ(static_cast<container*>(row_widget(4))->items_.size(), 3u);
    // A row that was kept grows as well, from two cells to three.
    EXPECT_EQ(static_cast<container*>(row_widget(0))->items_.size(), 3u);
    // Row and column counts alone.
    g.set_row_count(1);
    EXPECT_EQ(g.row_count(), 1);
    EXPECT_EQ(g.column_count(), 3);
    g.set_column_count(6);
    // The one remaining row goes from three cells to six.
    EXPECT_EQ(static_cast<container*>(row_widget(0))->items_.size(), 6u);
}

TEST_F(TableTest, NegativeCountsAreTakenAsZero) {
    table& g = make(3, 3);
    // Only the negative count becomes 0; the column count given with it still takes effect.
    g.set_table_size(-4, 2);
    EXPECT_EQ(g.row_count(), 0);
    EXPECT_EQ(g.column_count(), 2);
    g.set_column_count(-1);
    EXPECT_EQ(g.column_count(), 0);
}

TEST_F(TableTest, HeadersCarryTheTableIdAndSeparatorsTheirLook) {
    table& g = make(2, 2);
    auto h = g.get_column_header(0);
    // The id goes to the header's label and icon; the cell itself has none.
    EXPECT_EQ(h.as<table_header_cell>()->label_->get_id(), table_id);
    EXPECT_EQ(h->get_id(), invalid_id);
    // The same header answers as a cell and as a button, so callers can use either type.
    EXPECT_NE(h.as<table_header_button>(), nullptr);
    EXPECT_TRUE(static_cast<container*>(h.get())->draw_frame_);
    auto* s = dynamic_cast<line*>(g.column_separators_->items_[0]);
    // dynamic_cast gives null for another type, so the test stops here before reading through it.
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->vertical_);
    EXPECT_FALSE(s->auto_colours_);
    EXPECT_DOUBLE_EQ(s->colour_[0], 0.2);
    auto* rs = dynamic_cast<line*>(g.row_separators_->items_[0]);
    ASSERT_NE(rs, nullptr);
    EXPECT_FALSE(rs->vertical_);
    // Default cells have no id unless the feature switch says so.
    EXPECT_EQ(t->get_cell(0, 0).as<table_header_cell>()->label_->get_id(), invalid_id);
    set_toolkit_config_reader([](int id) { return id == 48; });
    // The switch is read when a cell is made, so a new column is needed: cell (0, 2) gets the id.
    g.set_column_count(3);
    EXPECT_EQ(t->get_cell(0, 2).as<table_header_cell>()->label_->get_id(), table_id);
}

TEST_F(TableTest, CellFactoryMakesNewCells) {
    t = std::make_unique<table>("grid", table_id);
    std::vector<vector2i> asked;
    // Set before the size, since sizing is what makes the cells; make() would have filled the
    // table first.
    t->set_cell_factory([&](int r, int c) {
        asked.push_back({r, c});
        return new table_header_cell(1000 + r * 10 + c);
    });
    t->set_table_size(2, 2);
    // The factory is asked once for each cell, row by row.
    EXPECT_EQ(asked, (std::vector<vector2i>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    // 1000 + 1 * 10 + 0 for row 1 and column 0.
    EXPECT_EQ(t->get_cell(1, 0).as<table_header_cell>()->label_->get_id(), 1010);
}

// ---- Handles ----------------------------------------------------------------------

TEST_F(TableTest, HandlesReachHeadersAndCells) {
    table& g = make(2, 3);
    // An index of -1 stands for the headers: row -1 is the column header row, and column -1 is the
    // row header column.
    EXPECT_EQ(g.get_cell(-1, 1).get(), g.column_headers_->items_[1]);
    EXPECT_EQ(g.get_cell(1, -1).get(), g.row_headers_->items_[1]);
    EXPECT_EQ(g.get_cell(1, 2).get(), static_cast<container*>(row_widget(1))->items_[2]);
    EXPECT_FALSE(g.get_cell(1, 2).is_default());
}

TEST_F(TableTest, OutOfRangeHandlesReadDefaultsAndLeaveTheTableAlone) {
    table& g = make(2, 2);
    ASSERT_FALSE(g.is_dirty());
    // Past the last row, past the last column, a header past the end on each side, the corner
    // where both are -1, and a row below -1.
    const std::vector<vector2i> outside{{5, 0}, {0, 5}, {-1, 7}, {9, -1}, {-1, -1}, {-3, 0}};
    for (const vector2i& p : outside) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        {
            auto c = g.get_cell(p.x(), p.y());
            ASSERT_NE(c.get(), nullptr);
            EXPECT_TRUE(c.is_default());
            auto* hc = c.as<table_header_cell>();
            ASSERT_NE(hc, nullptr);
            EXPECT_EQ(hc->get_id(), invalid_id);
            // Nothing written earlier shows through.
            EXPECT_EQ(hc->text(), "");
            hc->set_label("lost");
        }
        // Checked after the handle is gone: releasing a changed default cell must not mark the
        // table, though a real cell would.
        EXPECT_FALSE(g.is_dirty());
    }
    {
        auto h = g.get_column_header(4);
        EXPECT_TRUE(h.is_default());
        // A missing column header still has the button type, so code that casts it gets no null.
        EXPECT_NE(h.as<table_header_button>(), nullptr);
        h->set_label("lost");
    }
    EXPECT_FALSE(g.is_dirty());
    EXPECT_TRUE(g.get_row_header(-1).is_default());
    // No visible cell took the text.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(g.get_cell(r, c).as<table_header_cell>()->text(), "");
}

TEST_F(TableTest, ReleasingAChangedCellMarksTheTableDirty) {
    table& g = make(2, 2);
    {
        auto c = g.get_cell(0, 1);
        c->set_label("a");
        EXPECT_FALSE(g.is_dirty());  // only when the handle lets go
    }
    EXPECT_TRUE(g.is_dirty());
    g.update_layout();
    // The layout takes the flag down again; without that, merely taking and releasing a handle
    // would mark the table dirty.
    EXPECT_FALSE(cell(0, 1)->changed_);
    // The same text again keeps the changed flag down.
    { g.get_cell(0, 1)->set_label("a"); }
    EXPECT_FALSE(g.is_dirty());
    // A moved handle releases once, from its new owner.
    {
        auto first = g.get_cell(0, 0);
        auto second = std::move(first);
        EXPECT_EQ(first.get(), nullptr);
        second->set_label("b");
        // The handle moved from is empty, so resetting it does nothing. If it still released the
        // cell, the table would already be dirty at the next check.
        first.reset();
        EXPECT_FALSE(g.is_dirty());
    }
    EXPECT_TRUE(g.is_dirty());
    g.update_layout();
    { auto s = g.get_selection(); }
    // Taking the selection handle without changing anything leaves the table clean; only the
    // select below marks it.
    EXPECT_FALSE(g.is_dirty());
    { g.get_selection()->select({1, 0}); }
    EXPECT_TRUE(g.is_dirty());
}

TEST_F(TableTest, PixelSizingLeavesTheGridAlone) {
    table& g = make(3, 4);
    const item* c = cell(2, 3);
    // These sizes are pixels. Taken as rows and columns they would rebuild the grid, so the cell's
    // address is compared afterwards.
    g.set_size(400, 200);
    g.set_size(vector2i{300, 100});
    g.set_width(250);
    g.set_height(90);
    EXPECT_EQ(g.row_count(), 3);
    EXPECT_EQ(g.column_count(), 4);
    EXPECT_EQ(cell(2, 3), c);
    // set_width and set_height each change one side, so the last two calls leave 250 by 90.
    EXPECT_EQ(g.get_size(), (vector2i{250, 90}));
    // The resize event of a container (type 9) sizes in pixels too.
    event e;
    e.id = table_id;
    e.event_type = event_kind::resized;
    // a_data carries the width and b_data the height.
    e.a_data = 320;
    e.b_data = 120;
    g.apply_event(e);
    EXPECT_EQ(g.get_size(), (vector2i{320, 120}));
    EXPECT_EQ(g.row_count(), 3);
}

// ---- Layout ----------------------------------------------------------------------

TEST_F(TableTest, LayoutPlacesCellsByHeaderSizes) {
    table& g = make(2, 3);
    // This is the height of the column header row. The body rows keep default_item_height, as the
    // cell sizes below show.
    g.set_row_height(32);
    {
        auto h = g.get_column_header(1);
        h->set_size(90, h->get_height());
        // Raised by hand so that releasing the handle marks the table for layout.
        h->changed_ = true;
    }
    g.update_layout();
    EXPECT_TRUE(g.column_header_frame_->visible_);
    EXPECT_FALSE(g.row_header_frame_->visible_);
    EXPECT_EQ(g.cells_->position_, (vector2i{0, 32}));
    // Cells take their column's width and their row header's height.
    EXPECT_EQ(cell(0, 1)->get_size(), (vector2i{90, default_item_height}));
    EXPECT_EQ(cell(1, 0)->get_size(), (vector2i{default_item_width, default_item_height}));
    // Column headers side by side; separators straddle the right borders.
    EXPECT_EQ(g.column_headers_->items_[1]->position_, (vector2i{default_item_width, 0}));
    EXPECT_EQ(g.column_headers_->items_[2]->position_, (vector2i{default_item_width + 90, 0}));
    // Five pixels wide from three before the border, so it covers the border between the columns.
    // It starts at 1 and is 30 high, which leaves one pixel free above and below in a header row
    // of 32.
    EXPECT_EQ(g.column_separators_->items_[0]->position_, (vector2i{default_item_width - 3, 1}));
    EXPECT_EQ(g.column_separators_->items_[0]->get_size(), (vector2i{5, 30}));
    // Rows stack under one another, cells side by side.
    EXPECT_EQ(row_widget(1)->position_.y(), default_item_height);
    // Measured inside the row: the default width of column 0 plus the 90 of column 1.
    EXPECT_EQ(cell(0, 2)->position_.x(), default_item_width + 90);
    // Height 0 hides the header row and moves the cells to the top.
    g.set_row_height(0);
    g.update_layout();
    EXPECT_FALSE(g.column_header_frame_->visible_);
    EXPECT_EQ(g.cells_->position_, (vector2i{0, 0}));
}

TEST_F(TableTest, TableSmallerThanItsHeaderRowGivesTheCellAreaNoNegativeSize) {
    table& g = make(2, 2);
    g.set_row_height(40);
    g.set_size(30, 20);
    g.update_layout();
    // 20 less the header's 40 would be -20; the height must stop at 0 while the width of 30 is
    // kept.
    EXPECT_EQ(g.cells_->get_max_size(), (vector2i{30, 0}));
    EXPECT_EQ(g.cells_->get_size().y(), 0);
    EXPECT_GE(g.cells_->get_size().x(), 0);
}

TEST_F(TableTest, ResizeSwitchReachesTheSeparators) {
    table& g = make(1, 2);
    g.set_row_height(20);
    g.set_resize_enabled(true);
    // The switch only reaches the separators through a layout, so one follows each change.
    g.update_layout();
    auto* s = static_cast<line*>(g.column_separators_->items_[0]);
    EXPECT_TRUE(s->manipulable_);
    EXPECT_EQ(s->cursor_, 32644);
    g.set_resize_enabled(false);
    g.update_layout();
    EXPECT_FALSE(s->manipulable_);
    // Switching off must restore the cursor too, not just stop the dragging.
    EXPECT_EQ(s->cursor_, 32512);
}

TEST_F(TableTest, SelectedRowTakesTheSelectedColourAtTheNextLayout) {
    table& g = make(4, 2);
    { g.get_selection()->select({3, 0}); }
    auto* row = static_cast<highlight_widget*>(row_widget(3));
    // The record has changed but the row widget has not been told yet; the layout carries the
    // state over.
    EXPECT_FALSE(row->selected_);
    g.update_layout();
    EXPECT_TRUE(row->selected_);
    // Compared with a tolerance because the colour is a computed floating point value.
    EXPECT_NEAR(row->colour_[0], 5.372, 1e-9);
    EXPECT_NEAR(row->colour_[1], 2.313, 1e-9);
    EXPECT_TRUE(row->hover_highlight_);
    // Unselected rows keep their parity grey.
    EXPECT_NEAR(static_cast<highlight_widget*>(row_widget(1))->colour_[0], 1.764, 1e-9);
}

TEST_F(TableTest, CellModeShowsSelectedCellsPressedAndRowsDrawNoBackground) {
    table& g = make(2, 2, table_select_mode::cells);
    { g.get_selection()->select({1, 0}); }
    g.update_layout();
    auto* c = static_cast<table_header_cell*>(cell(1, 0));
    EXPECT_TRUE(c->pressed_);
    EXPECT_TRUE(c->draw_frame_);
    // The cells show the selection here, so a frame drawn by the row would lie behind them.
    EXPECT_FALSE(static_cast<container*>(row_widget(1))->draw_frame_);
    // The selected colour is taken from the base colour, not from the shown one, so repeated
    // layouts do not make it brighter and brighter.
    EXPECT_DOUBLE_EQ(c->colour_[0], c->base_colour_[0] + 2.0);
    EXPECT_FALSE(static_cast<table_header_cell*>(cell(1, 1))->pressed_);
}

// ---- Binding table and selection ---------------------------------------------------

TEST_F(TableTest, PlainPressSelectsTheRowAloneAndSendsOneEvent) {
    make(10, 3);
    // Makes sure that the dirty flag found below was raised by the press.
    ASSERT_FALSE(t->is_dirty());
    press(4, 1);
    EXPECT_EQ(selected_rows(), (std::vector<int>{4}));
    EXPECT_TRUE(t->is_dirty());  // the row shows its new colour at the next draw
    ASSERT_TRUE(t->selection().has_row(4));
    // The press was on column 1 only, but a row mode records the row with all its columns.
    EXPECT_EQ(t->selection().columns_of_row(4), (std::set<int>{0, 1, 2}));
    const auto sent = selection_events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].l_value, (std::vector<int>{4}));
    EXPECT_EQ(sent[0].id, table_id);
    EXPECT_EQ(sent[0].type, 41);
}

// One line of the binding table: the selection before, one mouse input, then the selected rows and
// the number of selection events expected. By the case names, button 0 is left, 1 middle and 2
// right.
struct binding_case {
    const char* name;
    table_select_mode mode;
    std::vector<int> before;  // selected rows (the last one current)
    int row;
    int state;  // press or release
    bool ctrl, shift;
    int button;
    std::vector<int> after;
    int events;
};

class TableBindingTest : public TableTest, public testing::WithParamInterface<binding_case> {};

TEST_P(TableBindingTest, MouseChangesTheSelectionAsBound) {
    const binding_case& c = GetParam();
    make(10, 3, c.mode);
    if (!c.before.empty()) {
        auto s = t->get_selection();
        // One cell is enough to list a row in the row modes. The last one becomes current, and
        // shift ranges start from it.
        for (int r : c.before) s->select({r, 0});
    }
    // A release is judged by the state of the press before it.
    if (c.state == mouse_released) mouse(c.row, 1, mouse_pressed, c.button, c.ctrl, c.shift);
    // Drops the events of the preceding press, so only the input under test is counted.
    events.clear();
    mouse(c.row, 1, c.state, c.button, c.ctrl, c.shift);
    EXPECT_EQ(selected_rows(), c.after);
    EXPECT_EQ(static_cast<int>(selection_events().size()), c.events);
}

// A shift range runs from the current row to the pressed one, in either direction. With rows 0 and
// 7 selected, 7 is current, so Ctrl+Shift on 5 adds 5 to 7 and keeps 0; plain Shift would replace
// the selection. A press on a selected row waits for the release, so that a group of rows is not
// lost as soon as the button goes down.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableBindingTest,
    testing::Values(
        binding_case{"PressOnSelectedChangesNothing", table_select_mode::rows, {2, 4}, 4, mouse_pressed, false, false, 0, {2, 4}, 0},
        binding_case{"ReleaseOnSelectedSelectsItAlone", table_select_mode::rows, {2, 4}, 4, mouse_released, false, false, 0, {4}, 1},
        binding_case{"CtrlPressAdds", table_select_mode::rows, {2, 4}, 6, mouse_pressed, true, false, 0, {2, 4, 6}, 1},
        binding_case{"CtrlReleaseRemoves", table_select_mode::rows, {2, 4}, 4, mouse_released, true, false, 0, {2}, 1},
        binding_case{"ShiftPressSelectsTheRange", table_select_mode::rows, {2}, 5, mouse_pressed, false, true, 0, {2, 3, 4, 5}, 1},
        binding_case{"CtrlShiftPressAddsTheRange", table_select_mode::rows, {0, 7}, 5, mouse_pressed, true, true, 0, {0, 5, 6, 7}, 1},
        binding_case{"SingleModeCtrlPressLeavesOnlyThatRow", table_select_mode::row, {2}, 6, mouse_pressed, true, false, 0, {6}, 1},
        binding_case{"RightPressOnSelectedKeepsAll", table_select_mode::rows, {2, 4}, 4, mouse_pressed, false, false, 2, {2, 4}, 0},
        binding_case{"RightPressOnUnselectedSelectsIt", table_select_mode::rows, {2, 4}, 7, mouse_pressed, false, false, 2, {7}, 1},
        binding_case{"MiddlePressDoesNothing", table_select_mode::rows, {2}, 7, mouse_pressed, false, false, 1, {2}, 0},
        binding_case{"PressOnEmptySelection", table_select_mode::rows, {}, 3, mouse_pressed, false, false, 0, {3}, 1},
        binding_case{"CtrlPressOnEmptySelection", table_select_mode::rows, {}, 3, mouse_pressed, true, false, 0, {3}, 1}),
    [](const testing::TestParamInfo<binding_case>& info) { return std::string(info.param.name); });

TEST_F(TableTest, ShiftPressMakesThePressedRowCurrent) {
    make(10, 2);
    press(2, 0);
    press(5, 0, false, true);
    EXPECT_EQ(selected_rows(), (std::vector<int>{2, 3, 4, 5}));
    // The current cell follows the press and does not stay at the row where the range began.
    EXPECT_EQ(t->selection().current_, (vector2i{5, 0}));
}

TEST_F(TableTest, DoublePressSendsADoublePressOnlyWithoutModifiers) {
    make(5, 2);
    press(1, 0);
    events.clear();
    mouse(1, 0, mouse_double_clicked);
    // Exactly one event: the double press must not bring a selection event with it, since row 1
    // was selected before.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, event_kind::double_pressed);
    EXPECT_EQ(events[0].l_value, (std::vector<int>{1}));
    EXPECT_EQ(selected_rows(), (std::vector<int>{1}));
    events.clear();
    mouse(1, 0, mouse_double_clicked, mouse_button_left, true);
    // With Ctrl held, neither a double press nor a selection change is sent.
    EXPECT_TRUE(events.empty());
}

TEST_F(TableTest, HeaderEventsSelectWholeRowsOrColumnsByMode) {
    make(3, 3, table_select_mode::columns);
    {
        auto h = t->get_column_header(2);
        item_mouse_event m;
        m.state = mouse_pressed;
        m.button = mouse_button_left;
        h->on_mouse(m);
    }
    // The header only queues its event; the selection changes when the queue is processed.
    ui()->process_event_queues();
    EXPECT_EQ(t->selection().selected_columns(), (std::vector<int>{2}));
    ASSERT_TRUE(t->selection().has_column(2));
    // Pressing the header takes the column with all three rows.
    EXPECT_EQ(t->selection().rows_of_column(2), (std::set<int>{0, 1, 2}));
    // In a row mode a column header selects nothing.
    t->get_selection()->set_mode(table_select_mode::rows);
    t->update_layout();
    events.clear();
    {
        item_mouse_event m;
        m.state = mouse_pressed;
        m.button = mouse_button_left;
        t->get_column_header(0)->on_mouse(m);
    }
    ui()->process_event_queues();
    EXPECT_TRUE(selection_events().empty());
}

TEST_F(TableTest, CellModesCountAFullySelectedRowAsSelected) {
    make(3, 3, table_select_mode::cells);
    {
        auto s = t->get_selection();
        // All three columns of row 1, which makes the row fully selected without any press on its
        // header.
        s->select_range({{1, 0}, {1, 1}, {1, 2}});
    }
    // A press on the row header of a fully selected row is a press on a
    // selected entry: it changes nothing until the release.
    item_mouse_event m;
    m.state = mouse_pressed;
    m.button = mouse_button_left;
    t->get_row_header(1)->on_mouse(m);
    ui()->process_event_queues();
    // The press leaves this flag for the release, which uses it to tell a press on a selected
    // entry from a press that has just selected one.
    EXPECT_TRUE(t->press_was_selected_);
    EXPECT_TRUE(selection_events().empty());
    // A partly selected row is not.
    { t->get_selection()->deselect({1, 2}); }
    t->get_row_header(1)->on_mouse(m);
    ui()->process_event_queues();
    EXPECT_FALSE(t->press_was_selected_);
}

TEST_F(TableTest, RectanglesFromAHeaderStayInsideTheGrid) {
    // Sets the current cell, which is the fixed corner of the rectangle.
    make(4, 3, table_select_mode::cells);
    { t->get_selection()->select({2, 1}); }
    set_keys(false, false, true);
    event e(49, table_id, 0);
    e.event_type = event_kind::pressed;
    e.key_modifiers_state.shift = true;
    // The header's row is -1, so the rectangle from (2, 1) to (-1, 2) must be cut to rows 0 to 2
    // and columns 1 to 2.
    t->dispatch_cell_event({-1, 2}, event_origin::column, e);
    set_keys(false, false, false);
    for (const vector2i& c : t->selection().selected_cells()) {
        EXPECT_GE(c.x(), 0);
        EXPECT_GE(c.y(), 0);
    }
    // Both corners are checked, so an empty selection cannot pass the loop above unnoticed.
    EXPECT_TRUE(t->selection().is_cell_selected({0, 2}));
    EXPECT_TRUE(t->selection().is_cell_selected({2, 1}));
}

TEST_F(TableTest, SelectionRecordRules) {
    table_selection s;
    s.set_mode(table_select_mode::cells);
    s.select({1, 2});
    s.select({3, 0});
    EXPECT_EQ(s.current_, (vector2i{3, 0}));
    EXPECT_EQ(s.selected_cells(), (std::vector<vector2i>{{1, 2}, {3, 0}}));
    s.deselect({1, 2});
    // (1, 2) was the only cell of its row and of its column, so both entries go with it.
    EXPECT_FALSE(s.has_row(1));
    EXPECT_FALSE(s.has_column(2));
    s.set_mode(table_select_mode::column);
    s.select({0, 1});
    s.select({2, 4});
    // In the single mode the second select first clears what was there, including the cells left
    // from the cell mode.
    EXPECT_EQ(s.selected_columns(), (std::vector<int>{4}));
    s.clear();
    EXPECT_EQ(s.current_, (vector2i{0, 0}));
    EXPECT_TRUE(s.empty());
    // Mode 0 selects without the single rule but never reports a selection.
    s.set_mode(table_select_mode::none);
    s.select({1, 1});
    s.select({2, 2});
    // Both cells are recorded although is_selected denies them, so the record and the answer by
    // mode are separate things.
    EXPECT_EQ(s.selected_cells().size(), 2u);
    EXPECT_FALSE(s.is_selected({1, 1}));
}

// ---- Selection event ------------------------------------------------------------------

TEST_F(TableTest, RowSelectionEventCarriesEveryField) {
    make(6, 2);
    {
        auto h = t->get_row_header(2);
        h->set_string_id("dev-2");
        t->get_row_header(5)->set_string_id("dev-5");
        t->get_cell(5, 1)->set_label("five");
        t->set_string_id("tbl");
    }
    { t->get_selection()->select_range({{2, 0}, {5, 1}}); }
    const event e = t->make_selection_event(event_kind::selection_changed);
    EXPECT_EQ(e.type, 41);
    EXPECT_EQ(e.event_type, event_kind::selection_changed);
    EXPECT_EQ(e.id, table_id);
    EXPECT_EQ(e.string_id, "tbl");
    // The text of the current cell.
    EXPECT_EQ(e.event_name, "five");
    EXPECT_EQ(e.a_data, 5.0);
    EXPECT_EQ(e.b_data, 1.0);
    EXPECT_EQ(e.l_value, (std::vector<int>{2, 5}));
    // One id for each selected row, in the order of l_value; the row headers here were given none.
    EXPECT_EQ(e.l_value_ids, (std::vector<int>{invalid_id, invalid_id}));
    // The string ids of the selected rows' headers, joined with a bar in row order.
    EXPECT_EQ(e.s_data, "dev-2|dev-5");
    EXPECT_EQ(e.caller_id, invalid_id);
    EXPECT_EQ(e.caller_string_id, "dev-5");
    // The current row and, below, the string id of its header.
    EXPECT_EQ(e.i_value, 5);
    EXPECT_EQ(e.s_value, "dev-5");
}

TEST_F(TableTest, SelectionEventEdgeForms) {
    make(5, 3);
    // No current cell ever set: (0, 0).
    event e = t->make_selection_event(event_kind::selection_changed);
    EXPECT_EQ(e.a_data, 0.0);
    EXPECT_EQ(e.b_data, 0.0);
    EXPECT_TRUE(e.l_value.empty());
    // Three rows whose headers have empty string ids.
    { t->get_selection()->select_range({{0, 0}, {1, 0}, {3, 0}}); }
    e = t->make_selection_event(event_kind::selection_changed);
    // Three empty ids still have their two separators, so the number of parts matches the number
    // of rows.
    EXPECT_EQ(e.s_data, "||");
    // Column modes: the header labels.
    t->get_selection()->set_mode(table_select_mode::columns);
    // The mode change alone would leave the three earlier cells in the record.
    t->get_selection()->clear();
    { t->get_column_header(2)->set_label("Residual"); }
    { t->get_selection()->select({0, 2}); }
    e = t->make_selection_event(event_kind::selection_changed);
    EXPECT_EQ(e.l_value, (std::vector<int>{2}));
    EXPECT_EQ(e.i_value, 2);
    // In column modes the value is the label of the current column's header, not a string id.
    EXPECT_EQ(e.s_value, "Residual");
    // Cell modes: row and column pairs, the cells' texts.
    t->get_selection()->set_mode(table_select_mode::cells);
    t->get_selection()->clear();
    { t->get_cell(1, 2)->set_label("x"); }
    { t->get_cell(4, 0)->set_label("y"); }
    { t->get_selection()->select_range({{4, 0}, {1, 2}}); }
    e = t->make_selection_event(event_kind::selection_changed);
    // Row and column alternate, sorted by row: (1, 2) and then (4, 0), though (4, 0) was selected
    // first.
    EXPECT_EQ(e.l_value, (std::vector<int>{1, 2, 4, 0}));
    EXPECT_EQ(e.s_data, "x|y");
    // A single number cannot name a cell, so it is -1 here; a_data and b_data carry the position.
    EXPECT_EQ(e.i_value, -1);
    EXPECT_EQ(e.s_value, "x");  // the current cell (1, 2)
}

// ---- Keys -------------------------------------------------------------------------------

TEST_F(TableTest, UpAndDownMoveTheSelectedRowWithinTheTable) {
    make(5, 2);
    press(0, 0);
    events.clear();
    // Up on row 0 has nowhere to go, yet the key counts as handled and a selection event is sent.
    EXPECT_TRUE(key(38));
    EXPECT_EQ(selected_rows(), (std::vector<int>{0}));
    EXPECT_EQ(selection_events().size(), 1u);
    EXPECT_TRUE(key(40));
    // Shift keeps row 1 and adds row 2, which becomes current.
    EXPECT_TRUE(key(40, false, true));
    EXPECT_EQ(selected_rows(), (std::vector<int>{1, 2}));
    EXPECT_EQ(t->selection().current_.x(), 2);
    // Down on the last row keeps it.
    press(4, 0);
    EXPECT_TRUE(key(40));
    EXPECT_EQ(selected_rows(), (std::vector<int>{4}));
    // Key-down only: a repeat or a release does nothing.
    events.clear();
    EXPECT_FALSE(key(38, false, false, 2));
    EXPECT_FALSE(key(38, false, false, 3));
    EXPECT_TRUE(events.empty());
    // Other modes leave the arrows alone.
    t->get_selection()->set_mode(table_select_mode::row);
    // In the single row mode the key is reported as not handled, which leaves it to others.
    EXPECT_FALSE(key(38));
}

TEST_F(TableTest, ArrowKeysScrollTheCurrentRowIntoView) {
    make(20, 1);  // narrow enough for no horizontal bar
    t->set_size(200, 100);
    t->update_layout();
    ASSERT_TRUE(t->cells_->v_bar_shown_);
    const int range = t->cells_->get_content_size().y() - t->cells_->get_size().y();
    // The scroll range is the content height less the visible height. The bar's value is a
    // fraction of it, so offset = value * range.
    ASSERT_EQ(range, 20 * default_item_height - 100);
    press(5, 0);
    EXPECT_TRUE(key(40));  // row 6 ends at 112, past the 100 shown
    // Row 6 ends 12 pixels below the view, but the offset becomes 16, the next row top, so that no
    // row is cut at the upper edge.
    EXPECT_NEAR(t->cells_->get_vertical_scroll_bar()->value_, 16.0 / range, 1e-9);
    EXPECT_TRUE(key(38));  // row 5 is in view again: no move
    EXPECT_NEAR(t->cells_->get_vertical_scroll_bar()->value_, 16.0 / range, 1e-9);
    EXPECT_TRUE(key(38));
    EXPECT_TRUE(key(38));
    EXPECT_TRUE(key(38));  // row 2 starts at 32, below the offset 16: in view
    EXPECT_TRUE(key(38));  // row 1 starts at 16: still in view
    EXPECT_TRUE(key(38));  // row 0 starts at 0, above 16: one step back
    EXPECT_NEAR(t->cells_->get_vertical_scroll_bar()->value_, 0.0, 1e-9);
}

TEST_F(TableTest, WheelAndTrackScrollsStopOnARowTop) {
    // Run once with all rows laid out and once with the windowed table, since both must stop at
    // the same kind of place.
    for (bool windowed : {false, true}) {
        make(40, 1);
        if (windowed) {
            t->set_windowed(true);
            t->set_windowed_row_height(default_item_height);
        }
        t->set_size(200, 150);  // 150 tall: a wheel notch is not a whole number of rows
        t->update_layout();
        // The windowed table is brought up to date before the bar and the content size are read.
        if (windowed) t->update_window();
        container* cells = t->cells_;
        ASSERT_TRUE(cells->v_bar_shown_) << windowed;
        slider* bar = cells->get_vertical_scroll_bar();
        const int range = cells->get_content_size().y() - cells->get_size().y();
        // Turns the bar's fraction back into whole pixels, the form in which row tops can be
        // checked.
        const auto offset = [&] { return static_cast<int>(range * bar->value_); };
        item_mouse_event wheel;
        wheel.state = mouse_wheel_backward;
        for (int i = 0; i < 4; ++i) {
            cells->on_mouse(wheel);
            EXPECT_EQ(offset() % default_item_height, 0) << windowed << " notch " << i << " at " << offset();
            EXPECT_GT(offset(), 0);
        }
        // The track below the knob: the step lands on a row top as well.
        const int before = offset();
        item_mouse_event track;
        track.button = mouse_button_left;
        // Halfway across the bar and three pixels past the knob's end, so the press falls on the
        // track and not on the knob.
        track.local_position = vector2i{bar->get_size().x() / 2, bar->knob_end() + 3};
        track.position = track.local_position;
        // The same point as the position, so the input is a click and not a drag.
        track.press_position = track.position;
        track.state = mouse_pressed;
        bar->on_mouse(track);
        track.state = mouse_released;
        bar->on_mouse(track);
        EXPECT_GT(offset(), before) << windowed;
        EXPECT_EQ(offset() % default_item_height, 0) << windowed << " at " << offset();
        // The wheel back to the start, the end stays the end.
        wheel.state = mouse_wheel_forward;
        // There are 40 rows, so 40 notches are enough to reach the end as long as each moves by at
        // least one row.
        for (int i = 0; i < 40; ++i) cells->on_mouse(wheel);
        EXPECT_EQ(bar->value_, 0.0) << windowed;
        wheel.state = mouse_wheel_backward;
        for (int i = 0; i < 40; ++i) cells->on_mouse(wheel);
        // The end need not be a row top: with rows of 16 the range is 640 - 150 = 490, which is no
        // multiple of 16. Stopping at the last row top, 480, would leave the final pixels out of
        // reach.
        EXPECT_EQ(bar->value_, 1.0) << windowed;
    }
}

TEST_F(TableTest, ArrowsOnAnEmptyTableDoNothing) {
    // Columns without rows: there is no row for the arrows to move to, so the keys are not
    // handled.
    make(0, 3);
    EXPECT_FALSE(key(40));
    EXPECT_FALSE(key(38));
    EXPECT_TRUE(t->selection().empty());
    EXPECT_TRUE(selection_events().empty());
}

TEST_F(TableTest, ShrinkingDropsRowsPastTheEndAndClampsTheCurrentCell) {
    make(10, 4);
    { t->get_selection()->select_range({{2, 0}, {7, 3}, {9, 1}}); }
    t->set_table_size(5, 2);
    // Rows 7 and 9 are past the new end, and row 2 stays because its cell in column 0 does.
    EXPECT_EQ(selected_rows(), (std::vector<int>{2}));
    // (9, 1) was current: the row is clamped to 4, and column 1 still fits in two columns.
    EXPECT_EQ(t->selection().current_, (vector2i{4, 1}));
    for (const vector2i& c : t->selection().selected_cells()) {
        EXPECT_LT(c.x(), 5);
        EXPECT_LT(c.y(), 2);
    }
    // Up from the clamped current row lands inside the table.
    EXPECT_TRUE(key(38));
    EXPECT_EQ(selected_rows(), (std::vector<int>{3}));
    // Down from a stale row written through the handle stays inside too.
    { t->get_selection()->current_ = vector2i{30, 0}; }
    EXPECT_TRUE(key(40));
    EXPECT_EQ(selected_rows(), (std::vector<int>{4}));
}

TEST_F(TableTest, CtrlASelectsEverythingInTheMultipleModes) {
    make(5, 3);
    EXPECT_TRUE(key(65, true));
    EXPECT_EQ(selected_rows(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(selection_events().size(), 1u);
    t->get_selection()->set_mode(table_select_mode::columns);
    EXPECT_TRUE(key(65, true));
    EXPECT_EQ(t->selection().selected_columns(), (std::vector<int>{0, 1, 2}));
    t->get_selection()->set_mode(table_select_mode::cells);
    EXPECT_TRUE(key(65, true));
    // 5 rows by 3 columns.
    EXPECT_EQ(t->selection().selected_cells().size(), 15u);
    // Single modes and Ctrl+Shift+A select nothing.
    t->get_selection()->set_mode(table_select_mode::cell);
    // Empties the record first, so anything selected afterwards would have come from the key.
    t->get_selection()->clear();
    EXPECT_FALSE(key(65, true));
    EXPECT_TRUE(t->selection().empty());
    t->get_selection()->set_mode(table_select_mode::rows);
    EXPECT_FALSE(key(65, true, true));
    EXPECT_TRUE(t->selection().empty());
}

// ---- Cell editor event ----------------------------------------------------------------

TEST_F(TableTest, ALabelEditedInPlaceIsLaidOutWhole) {
    make(2, 1, table_select_mode::cells);
    // Makes the column wide enough that the empty label's width at the end can be told from a
    // default one.
    t->get_column_header(0)->set_width(300);
    auto* c = static_cast<table_header_cell*>(cell(1, 0));
    c->label_->set_editable(true);
    c->set_label("Stage");
    t->update_layout();
    for (const char* text : {"A much longer label", "Stage Left 2"}) {
        c->label_->set_editing(true);
        // Stands for typing: the text is written between the start and the end of editing, without
        // set_label, so the table must learn of it from the end of the edit.
        c->label_->label_ = text;
        c->label_->set_editing(false);
        ui()->process_event_queues();
        // The queued edit event has to mark the table; otherwise the layout would keep the sizes
        // of the old text.
        EXPECT_TRUE(t->is_dirty()) << text;
        t->update_layout();
        // The body, which clips the label, holds the whole new text.
        EXPECT_GE(c->body_->get_size().x(), c->label_->label_size_.x()) << text;
    }
    // Edited to empty: the label still spans its cell, to be pressed again.
    c->label_->set_editing(true);
    c->label_->label_.clear();
    c->label_->set_editing(false);
    ui()->process_event_queues();
    t->update_layout();
    EXPECT_TRUE(c->body_->is_visible());
    // The column's 300 less 4 on each side. A label sized to its empty text would leave almost
    // nothing to press.
    EXPECT_GE(c->label_->get_size().x(), 300 - 2 * 4) << "an empty editable label spans its cell";
}

TEST_F(TableTest, EditedCellLabelBecomesATableEvent) {
    make(4, 3, table_select_mode::cells);
    press(2, 1);
    events.clear();
    auto* c = static_cast<table_header_cell*>(cell(2, 1));
    // Sent with no id of its own, so the table's id found below must have been put in by the
    // table.
    event edit(item_type_label, invalid_id, 0);
    edit.event_type = event_kind::text_edited;
    edit.s_value = "new text";
    edit.s_data = "old text";
    edit.string_id = "cell-sid";
    c->label_->send_event(edit);
    ui()->process_event_queues();
    ASSERT_EQ(events.size(), 1u);
    const event& e = events[0];
    EXPECT_EQ(e.id, table_id);
    EXPECT_EQ(e.event_type, event_kind::text_edited);
    // The type still names the label although the id is the table's, so a receiver can tell an
    // edit from the table's own events.
    EXPECT_EQ(e.type, item_type_label);
    EXPECT_EQ(e.string_id, "cell-sid");
    // The table adds the row and the column of the cell; the texts and the string id pass through
    // unchanged.
    EXPECT_EQ(e.a_data, 2.0);
    EXPECT_EQ(e.b_data, 1.0);
    EXPECT_EQ(e.s_value, "new text");
    EXPECT_EQ(e.s_data, "old text");
    // Other event types of the label are not passed on.
    events.clear();
    edit.event_type = event_kind::popup_closed;
    c->label_->send_event(edit);
    ui()->process_event_queues();
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
