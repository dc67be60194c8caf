// Dragging a table's selection: the drag record handed to the interface,
// row moves inside the table (the drop test, the move, the events), the
// scrolling while the pointer rests near an edge, and an empty or shrunk
// table in the middle of a drag.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/platform/x11/x_display.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Passed to the table's constructor and copied into own_drag(); events_of() uses it to tell the
// table's events from those of other items.
constexpr int table_id = 620;
constexpr int header = 20;
constexpr int row_h = default_item_height;

// The drag steps are called directly on the table, with no window or mouse. Tests build a table
// with make(), select rows, and then call accepts_drop(), on_drag_over() and on_drop() with
// own_drag() and a point local to the table. The interface's callback gathers what was sent in
// events.
class TableDragTest : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        // The tests that press a cell expect a plain click, so no modifier may count as held.
        kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
        // Events arrive here only once the interface's queues are processed, so tests call
        // process_event_queues() before they read the list.
        ui()->set_event_callback([this](const event& e) { events.push_back(e); });
    }
    void TearDown() override {
        // Members are destroyed in reverse order, which would take events away before the table.
        // Resetting t here ends the table while events is alive and before the base fixture tears
        // down.
        t.reset();
        toolkit_test::TearDown();
    }

    // Rows labelled "r<index>" in column 0, row headers with string ids
    // "id<index>".
    table& make(int rows, int columns, table_select_mode mode = table_select_mode::rows) {
        // A second make() in the same test replaces the table, so references from an earlier call
        // dangle. The new table is constructed before the old one is destroyed.
        t = std::make_unique<table>("grid", table_id);
        t->set_table_size(rows, columns);
        t->set_row_height(header);
        t->get_selection()->set_mode(mode);
        t->set_rows_draggable(true);
        for (int r = 0; r < rows; ++r) {
            { t->get_cell(r, 0)->set_label("r" + std::to_string(r)); }
            { t->get_row_header(r)->set_string_id("id" + std::to_string(r)); }
        }
        // Row positions exist only after a layout, and the drop tests compute their points from
        // them.
        t->update_layout();
        return *t;
    }

    // Replaces the selection and marks every cell of each row. A drag's kind depends on the number
    // of selected cells, so a row of three columns counts as three.
    void select_rows(const std::vector<int>& rows) {
        auto s = t->get_selection();
        s->empty_maps();
        for (int r : rows)
            for (int c = 0; c < t->column_count(); ++c) s->select({r, c});
    }

    // The labels of column 0, top to bottom.
    std::vector<std::string> order() {
        // Reads the cells by their present index, so after a move the list shows the new order.
        std::vector<std::string> out;
        for (int r = 0; r < t->row_count(); ++r) out.push_back(t->get_cell(r, 0).as<table_header_cell>()->text());
        return out;
    }
    highlight_widget* row_widget(int r) {
        // The row widgets are the items of cells_ in row order. The index is not checked, and the
        // cast gives null for an item of another type.
        return dynamic_cast<highlight_widget*>(t->cells_->items_[static_cast<std::size_t>(r)]);
    }

    // Leaves out indices, kind and text: the table recognises its own drag by the source pointer
    // and moves its current selection, not rows listed in the record.
    drag_record own_drag() {
        drag_record r;
        r.source_id = table_id;
        r.source = t.get();
        return r;
    }
    // A point local to the table at a row's middle, or between two rows.
    static vector2i row_middle(int r) { return {30, header + r * row_h + row_h / 2}; }

    std::vector<event> events_of(event_kind::kind type) const {
        std::vector<event> out;
        // The id check keeps out events of the same kind sent by cells or other items.
        for (const event& e : events)
            if (e.event_type == type && e.id == table_id) out.push_back(e);
        return out;
    }

    std::unique_ptr<table> t;
    std::vector<event> events;
};

// ---- Dragging out ------------------------------------------------------------------------

TEST_F(TableDragTest, DragRecordOfSelectedRows) {
    table& g = make(4, 3);
    select_rows({1, 3});
    g.start_drag();
    ASSERT_TRUE(ui()->dragging_);
    const drag_record& r = ui()->drag_payload_;
    EXPECT_EQ(r.source_id, table_id);
    EXPECT_EQ(r.source, &g);
    EXPECT_EQ(r.kind, drag_kind_multiple);
    // Six cells are selected, but in row mode each row is listed once.
    EXPECT_EQ(r.indices, (std::vector<int>{1, 3}));
    // make() gives the row headers string ids only, so there is one invalid_id per row, and the
    // text joins the string ids with a bar.
    EXPECT_EQ(r.ids, (std::vector<int>{invalid_id, invalid_id}));
    EXPECT_EQ(r.text, "id1|id3");
    EXPECT_EQ(r.entry_id, invalid_id);
}

TEST_F(TableDragTest, DragKindsByHowManyCellsAreSelected) {
    struct kind_case {
        table_select_mode mode;
        std::vector<vector2i> cells;
        int kind;
    };
    // The kind follows the number of selected cells, not of rows: one row of three cells is
    // multiple, a lone cell in row mode is single, and so is an empty selection.
    const std::vector<kind_case> cases{
        {table_select_mode::cell, {{1, 1}}, drag_kind_single},
        {table_select_mode::cells, {{0, 0}, {2, 1}}, drag_kind_multiple},
        {table_select_mode::rows, {{1, 0}, {1, 1}, {1, 2}}, drag_kind_multiple},  // one whole row of three
        {table_select_mode::row, {{2, 2}}, drag_kind_single},
        {table_select_mode::rows, {}, drag_kind_single},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        make(3, 3, c.mode);
        {
            auto s = t->get_selection();
            s->empty_maps();
            for (const vector2i& p : c.cells) s->select(p);
        }
        // A drag under way makes start_drag() do nothing, so the previous case's drag has to be
        // cleared or its record would be checked again.
        ui()->dragging_ = false;
        t->start_drag();
        ASSERT_TRUE(ui()->dragging_);
        EXPECT_EQ(ui()->drag_payload_.kind, c.kind);
    }
    // Cells: row and column of each, the cells' string ids.
    make(3, 3, table_select_mode::cells);
    { t->get_cell(2, 1)->set_string_id("b"); }
    { t->get_cell(0, 0)->set_string_id("a"); }
    {
        auto s = t->get_selection();
        s->select({0, 0});
        s->select({2, 1});
    }
    ui()->dragging_ = false;
    t->start_drag();
    // Cell mode lists two numbers for each cell, so two cells give four: 0, 0 and then 2, 1. The
    // text keeps the same order and takes its ids from the cells, not from the row headers.
    EXPECT_EQ(ui()->drag_payload_.indices, (std::vector<int>{0, 0, 2, 1}));
    EXPECT_EQ(ui()->drag_payload_.text, "a|b");
}

TEST_F(TableDragTest, SecondDragWhileOneIsUnderWayIsIgnored) {
    make(3, 1);
    select_rows({0});
    drag_record other;
    other.source_id = 1;
    ASSERT_TRUE(ui()->begin_drag(other));
    t->start_drag();
    // The payload still names the first source: start_drag() neither replaces nor merges a running
    // drag.
    EXPECT_EQ(ui()->drag_payload_.source_id, 1);
}

TEST_F(TableDragTest, DraggableCellsStartTheDragFromThePointer) {
    table& g = make(3, 2);
    g.set_cells_draggable(true);
    g.update_layout();
    auto* c = dynamic_cast<table_header_cell_base*>(g.get_cell(1, 1).get());
    // A cell reports a drag start only if its own flag is set, so the table's setting has to have
    // reached it.
    ASSERT_TRUE(c->draggable_);
    item_mouse_event m;
    m.button = mouse_button_left;
    m.state = mouse_pressed;
    c->on_mouse(m);
    // The press only queues an event. The table selects the row while the queue is processed,
    // which must happen before the drag, because the drag record is built from the selection.
    ui()->process_event_queues();
    EXPECT_EQ(g.selection().int_set_to_vector(), (std::vector<int>{1}));
    m.state = mouse_dragged;
    // A cell ignores movement of up to two pixels as far as starting a drag goes; three are
    // enough.
    m.position = vector2i{3, 0};
    c->on_mouse(m);
    ui()->process_event_queues();
    ASSERT_TRUE(ui()->dragging_);
    EXPECT_EQ(ui()->drag_payload_.indices, (std::vector<int>{1}));
    // One row is dragged, but its two selected cells make the kind multiple.
    EXPECT_EQ(ui()->drag_payload_.kind, drag_kind_multiple);
}

// ---- Row moves ------------------------------------------------------------------------------

TEST_F(TableDragTest, MovingRowsOneAndThreeToTheEndOfSixRows) {
    table& g = make(6, 2);
    select_rows({1, 3});
    g.update_layout();
    events.clear();
    // Taken before the move from a row with an odd index, as the reference for the stripe colour
    // that a row must take on when its index changes parity.
    const colour4d odd_colour = row_widget(5)->colour_;
    // The target is a boundary in the old numbering: the rows go in front of old row 5. Both
    // selected rows lie above it, so the block starts at 5 - 2 = 3 and fills rows 3 and 4, with
    // "r5" still last.
    g.move_selected_rows(5);
    ui()->process_event_queues();
    EXPECT_EQ(order(), (std::vector<std::string>{"r0", "r2", "r4", "r1", "r3", "r5"}));
    EXPECT_EQ(g.selection().int_set_to_vector(), (std::vector<int>{3, 4}));
    // The current cell becomes the last moved row, in column 0.
    EXPECT_EQ(g.selection().current_, (vector2i{4, 0}));
    // Every row carries its new index, and the row headers moved along.
    for (int r = 0; r < 6; ++r) EXPECT_EQ(row_widget(r)->parity_index_, r);
    EXPECT_EQ(g.get_row_header(3)->get_string_id(), "id1");
    EXPECT_EQ(g.get_row_header(1)->get_string_id(), "id2");
    // Row "r2" went from an even to an odd index and took the odd grey.
    EXPECT_EQ(row_widget(1)->colour_, odd_colour);
    EXPECT_NE(row_widget(2)->colour_, odd_colour);
    // Event 14 with the drop row, then the selection event.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event_type, event_kind::reordered);
    // The event carries both numberings: a_data is the boundary before the move, 5, while l_value
    // holds the rows where the block landed, 3 and 4.
    EXPECT_DOUBLE_EQ(events[0].a_data, 5.0);
    EXPECT_EQ(events[0].l_value, (std::vector<int>{3, 4}));
    EXPECT_EQ(events[0].s_data, "id1|id3");
    EXPECT_EQ(events[1].event_type, event_kind::selection_changed);
    EXPECT_EQ(events[1].l_value, (std::vector<int>{3, 4}));
    // The move leaves the table needing a layout; the row widgets' selected_ flags are checked
    // only after it has run.
    EXPECT_TRUE(g.is_dirty());
    // The moved rows show as selected after the layout; the cells answer
    // for their new place.
    g.update_layout();
    EXPECT_TRUE(row_widget(3)->selected_);
    EXPECT_TRUE(row_widget(4)->selected_);
    EXPECT_FALSE(row_widget(1)->selected_);
    events.clear();
    item_mouse_event m;
    m.button = mouse_button_left;
    m.state = mouse_pressed;
    g.get_cell(0, 1)->on_mouse(m);
    ui()->process_event_queues();
    EXPECT_EQ(g.selection().int_set_to_vector(), (std::vector<int>{0}));
    EXPECT_EQ(g.get_cell(0, 0).as<table_header_cell>()->text(), "r0");
}

TEST_F(TableDragTest, RowMovesAtTheEdges) {
    struct move_case {
        std::vector<int> selected;
        int target;
        std::vector<std::string> order;
        std::vector<int> after;
    };
    // Targets run from 0 to the row count, where 6 means behind the last row. The block starts at
    // the target less the selected rows above it: {0, 5} to 3 gives 3 - 1 = 2, so rows 2 and 3.
    // For {2, 3} to 3, a target inside the block, it gives 2 and nothing moves.
    const std::vector<move_case> cases{
        {{3, 4}, 0, {"r3", "r4", "r0", "r1", "r2", "r5"}, {0, 1}},
        {{0}, 6, {"r1", "r2", "r3", "r4", "r5", "r0"}, {5}},
        {{5}, 6, {"r0", "r1", "r2", "r3", "r4", "r5"}, {5}},
        {{2, 3}, 3, {"r0", "r1", "r2", "r3", "r4", "r5"}, {2, 3}},
        {{0, 5}, 3, {"r1", "r2", "r0", "r5", "r3", "r4"}, {2, 3}},
        {{}, 2, {"r0", "r1", "r2", "r3", "r4", "r5"}, {}},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target);
        make(6, 1);
        select_rows(c.selected);
        t->move_selected_rows(c.target);
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(t->selection().int_set_to_vector(), c.after);
    }
}

TEST_F(TableDragTest, StaleSelectedRowsAreSkipped) {
    table& g = make(4, 2);
    {
        auto s = g.get_selection();
        s->select({1, 0});
        // Rows that no longer exist.
        s->select({7, 0});
        s->select({-2, 0});
    }
    g.move_selected_rows(4);
    // Only row 1 is real, so the block starts at 4 - 1 = 3. Counting -2 as a row above the target
    // would give 2 instead. The stale entries are also gone from the selection afterwards.
    EXPECT_EQ(order(), (std::vector<std::string>{"r0", "r2", "r3", "r1"}));
    EXPECT_EQ(g.selection().int_set_to_vector(), (std::vector<int>{3}));
}

// ---- Drops ----------------------------------------------------------------------------------

TEST_F(TableDragTest, DropRowFollowsThePointer) {
    table& g = make(5, 2);
    const drag_record d = own_drag();
    // accepts_drop() is more than a question: it also stores the boundary nearest the pointer in
    // drop_row_.
    EXPECT_TRUE(g.accepts_drop(d, {30, header + 2}));
    EXPECT_EQ(g.drop_row_, 0);
    EXPECT_TRUE(g.accepts_drop(d, row_middle(2)));
    EXPECT_EQ(g.drop_row_, 2);
    EXPECT_TRUE(g.accepts_drop(d, {30, header + 2 * row_h + row_h / 2 + 1}));
    EXPECT_EQ(g.drop_row_, 3);
    // Below the last row the boundary is held at the row count, 5, so a drop in the empty space
    // appends.
    EXPECT_TRUE(g.accepts_drop(d, {30, header + 5 * row_h + 30}));
    EXPECT_EQ(g.drop_row_, 5);
    // The hover flag is set by on_drag_over(), apart from the drop row, and even over the header
    // band. on_drag_leave() clears both.
    g.on_drag_over(d, {30, 10});
    EXPECT_TRUE(g.drop_hover_);
    g.on_drag_leave();
    EXPECT_FALSE(g.drop_hover_);
    EXPECT_EQ(g.drop_row_, -1);
}

TEST_F(TableDragTest, DropMovesTheSelectedRowsAndEndsTheHover) {
    table& g = make(5, 2);
    select_rows({0});
    const drag_record d = own_drag();
    ASSERT_TRUE(g.accepts_drop(d, row_middle(3)));
    g.on_drag_over(d, row_middle(3));
    // Boundary 3 with one selected row above it puts "r0" at row 2. The drop also clears the
    // marker and the hover, as no on_drag_leave() follows it here.
    g.on_drop(d, row_middle(3));
    ui()->process_event_queues();
    EXPECT_EQ(order(), (std::vector<std::string>{"r1", "r2", "r0", "r3", "r4"}));
    EXPECT_EQ(g.drop_row_, -1);
    EXPECT_FALSE(g.drop_hover_);
    ASSERT_EQ(events_of(event_kind::reordered).size(), 1u);
    EXPECT_DOUBLE_EQ(events_of(event_kind::reordered)[0].a_data, 3.0);
}

TEST_F(TableDragTest, OtherDragsAreTheContainersBusiness) {
    struct refusal {
        const char* what;
        table_select_mode mode;
        bool rows_draggable;
        bool own;
    };
    const std::vector<refusal> cases{
        {"other source", table_select_mode::rows, true, false},
        {"row dragging off", table_select_mode::rows, false, true},
        {"cell mode", table_select_mode::cells, true, true},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        make(4, 2, c.mode);
        t->set_rows_draggable(c.rows_draggable);
        select_rows({0});
        drag_record d = own_drag();
        // source_id still matches the table, so this case shows that the pointer alone decides
        // whose drag it is.
        if (!c.own) d.source = nullptr;
        EXPECT_FALSE(t->accepts_drop(d, row_middle(2)));
        t->on_drag_over(d, row_middle(2));
        EXPECT_FALSE(t->drop_hover_);
        // Even with a drop row left in place, on_drop() has to check the source, the mode and the
        // row setting itself before it moves anything.
        t->drop_row_ = 2;
        t->on_drop(d, row_middle(2));
        EXPECT_EQ(order(), (std::vector<std::string>{"r0", "r1", "r2", "r3"}));
    }
}

TEST_F(TableDragTest, DropUsesTheScrollOffset) {
    table& g = make(20, 1);
    g.set_size(200, 100);
    g.update_layout();
    // Without a vertical bar there would be no offset to test; 20 rows do not fit into the 100
    // pixels.
    ASSERT_TRUE(g.cells_->v_bar_shown_);
    // The part of the content that does not fit, which is the offset in pixels when the scroll
    // value is 1.0.
    const int range = g.cells_->get_content_size().y() - g.cells_->get_size().y();
    g.cells_->set_vertical_scroll(1.0);
    // The top of the cell area shows the content at `range`.
    const drag_record d = own_drag();
    ASSERT_TRUE(g.accepts_drop(d, {30, header + 1}));
    // The pointer is one pixel into the view, so its content position is range + 1. Adding half a
    // row before the integer division rounds to the nearest boundary.
    EXPECT_EQ(g.drop_row_, (range + 1 + row_h / 2) / row_h);
    // Guards against a lost offset: without it, this point would give drop row 0.
    EXPECT_GT(g.drop_row_, 10);
}

// ---- Auto-scroll -----------------------------------------------------------------------------

TEST_F(TableDragTest, PointerNearAnEdgeScrollsOneStepPerFrame) {
    table& g = make(20, 1);
    g.set_size(200, 100);
    g.update_layout();
    ASSERT_TRUE(g.cells_->v_bar_shown_);
    slider* bar = g.cells_->get_vertical_scroll_bar();
    g.cells_->set_vertical_scroll(0.5);
    const drag_record d = own_drag();
    select_rows({0});
    // The interface must have a drag under way as well; the hover and the drop row that follow are
    // not set by begin_drag().
    ASSERT_TRUE(ui()->begin_drag(d));
    // Middle of the cell area: no scrolling.
    g.on_drag_over(d, {30, header + 40});
    ASSERT_TRUE(g.accepts_drop(d, {30, header + 40}));
    EXPECT_TRUE(g.row_drop_active());
    // Called by hand in place of a drawn frame. It works from the position given to the last
    // on_drag_over(), so a resting pointer goes on scrolling without new mouse input.
    g.auto_scroll_while_dragging();
    EXPECT_DOUBLE_EQ(bar->value_, 0.5);
    // Within header_height_ below the top edge: up by 0.1 / rows.
    g.on_drag_over(d, {30, header + 5});
    g.auto_scroll_while_dragging();
    // One step is 0.1 / 20 = 0.005, so the bar goes from 0.5 to 0.495. Dividing by the row count
    // makes long tables move by a smaller share of their range.
    EXPECT_NEAR(bar->value_, 0.5 - 0.1 / 20, 1e-12);
    // Near the bottom edge (the cell area is 80 high): down.
    g.on_drag_over(d, {30, header + 70});
    g.auto_scroll_while_dragging();
    g.auto_scroll_while_dragging();
    // Two steps down from 0.495 pass 0.5 and end at 0.505.
    EXPECT_NEAR(bar->value_, 0.5 + 0.1 / 20, 1e-12);
    // Clamped at the end of the range.
    bar->value_ = 0.999;
    // The pointer is still in the bottom band; 0.999 + 0.005 would be 1.004, beyond the end of the
    // bar.
    g.auto_scroll_while_dragging();
    EXPECT_DOUBLE_EQ(bar->value_, 1.0);
}

TEST_F(TableDragTest, EmptiedTableDuringADragNeitherScrollsNorMarks) {
    table& g = make(20, 1);
    g.set_size(200, 100);
    g.update_layout();
    g.cells_->set_vertical_scroll(0.5);
    const drag_record d = own_drag();
    select_rows({3});
    ASSERT_TRUE(ui()->begin_drag(d));
    g.on_drag_over(d, {30, header + 2});
    ASSERT_TRUE(g.accepts_drop(d, {30, header + 2}));
    // The rows go while the pointer rests in the top band.
    g.set_table_size(0, 1);
    EXPECT_FALSE(g.accepts_drop(d, {30, header + 2}));
    // Puts back a marker such as one left from before the rows went: with no rows, a valid-looking
    // drop row must not count as an active drop.
    g.drop_row_ = 0;
    EXPECT_FALSE(g.row_drop_active());
    // The old bar still shows, so it cannot be what stops the scrolling. The row count has to,
    // since the step is divided by it and there are now zero rows.
    ASSERT_TRUE(g.cells_->v_bar_shown_);  // not laid out yet
    g.auto_scroll_while_dragging();
    EXPECT_DOUBLE_EQ(g.cells_->get_vertical_scroll_bar()->value_, 0.5);
    g.on_drop(d, {30, header + 2});
    EXPECT_TRUE(events_of(event_kind::reordered).empty());
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
