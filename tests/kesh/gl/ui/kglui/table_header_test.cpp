// The table's header interaction: separator drags resize a column or row and
// report it (resized), a double press on a separator fits the column or row
// to its texts, and presses on sortable headers cycle the sort state
// (sort_changed).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// events_of() matches on this id, so events sent under another item's id never count towards a
// test.
constexpr int table_id = 610;

// Drives one table through its real separators and headers and collects every event the toolkit
// delivers. Input goes straight to an item's on_mouse, then the event queues are run by hand, so a
// check made before process_event_queues() would miss the outcome.
class TableHeaderTest : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        // Events are copied as they arrive and stay in order, so index 0 is the first one
        // delivered and back() the last.
        ui()->set_event_callback([this](const event& e) { events.push_back(e); });
    }
    void TearDown() override {
        // The table is destroyed before the base fixture tears the toolkit down, not after it.
        t.reset();
        toolkit_test::TearDown();
    }

    // Builds the table under test and lays it out, so headers and separators can be used at once.
    // The reference is good until the next make() or TearDown, since t owns the table.
    table& make(int rows, int columns, int header_height = 20) {
        t = std::make_unique<table>("grid", table_id);
        t->set_string_id("devices");
        t->set_table_size(rows, columns);
        // This sets the height of the header row, not of the data rows, which keep
        // default_item_height.
        t->set_row_height(header_height);
        // Without this the separators are not manipulable_ and drag_separator() stops at its
        // assertion.
        t->set_resize_enabled(true);
        t->update_layout();
        return *t;
    }

    // The separator with a given index sits on the far edge of the column or row with that index,
    // so dragging it resizes that one. The result is null if the item is not a line.
    line* separator(int index, bool column) {
        container* c = column ? t->column_separators_ : t->row_separators_;
        return dynamic_cast<line*>(c->items_[static_cast<std::size_t>(index)]);
    }
    item* column_header(int k) { return t->column_headers_->items_[static_cast<std::size_t>(k)]; }
    item* row_header(int r) { return t->row_headers_->items_[static_cast<std::size_t>(r)]; }

    // A left-button drag of a separator through its own mouse handling, by
    // (dx, dy) window pixels in one step; the queued events then run.
    void drag_separator(int index, bool column, int dx, int dy) {
        line* s = separator(index, column);
        // A failed ASSERT leaves this helper but not the test that called it, so callers still
        // check the resulting size or events themselves.
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->manipulable_);
        item_mouse_event m;
        m.button = mouse_button_left;
        m.state = mouse_pressed;
        m.position = vector2i{100, 100};
        // The press position stays put for the whole drag, while position moves.
        m.press_position = m.position;
        s->on_mouse(m);
        m.state = mouse_dragged;
        m.position = vector2i{100 + dx, 100 + dy};
        s->on_mouse(m);
        // The release keeps the dragged position, so it adds no movement of its own.
        m.state = mouse_released;
        s->on_mouse(m);
        ui()->process_event_queues();
    }
    // One event in the double-clicked state is enough; no press or release goes before it. The
    // index must name an existing separator.
    void double_press_separator(int index, bool column) {
        item_mouse_event m;
        m.button = mouse_button_left;
        m.state = mouse_double_clicked;
        separator(index, column)->on_mouse(m);
        ui()->process_event_queues();
    }

    // Returns copies, so a result stays usable after events is cleared or grows.
    std::vector<event> events_of(event_kind::kind type) const {
        std::vector<event> out;
        for (const event& e : events)
            if (e.event_type == type && e.id == table_id) out.push_back(e);
        return out;
    }

    void set_text(int r, int c, const std::string& text) {
        auto h = t->get_cell(r, c);
        h->set_label(text);
    }

    std::unique_ptr<table> t;
    std::vector<event> events;
};

// ---- Separator drags ------------------------------------------------------------------

TEST_F(TableHeaderTest, ColumnSeparatorDragWidensTheColumnAndReportsIt) {
    table& g = make(3, 3);
    { g.get_column_header(1)->set_label("Label"); }
    g.update_layout();
    ASSERT_EQ(column_header(1)->get_width(), 120);
    // The header takes its new width as soon as the queue has run, 120 + 10 = 130; cells wait for
    // a layout.
    drag_separator(1, true, 10, 0);
    EXPECT_EQ(column_header(1)->get_width(), 130);
    // One event per drag step (the release is a step of 0).
    const std::vector<event> sized = events_of(event_kind::resized);
    ASSERT_FALSE(sized.empty());
    for (const event& e : sized) EXPECT_DOUBLE_EQ(e.d_value, 130.0);
    // A resized event names the table as its source. i_value is the column or row index, d_value
    // the new size, b_value true for a column and false for a row, and s_value the header's label.
    EXPECT_EQ(sized[0].type, item_type_table);
    EXPECT_EQ(sized[0].string_id, "devices");
    EXPECT_EQ(sized[0].i_value, 1);
    EXPECT_DOUBLE_EQ(sized[0].d_value, 130.0);
    EXPECT_TRUE(sized[0].b_value);
    EXPECT_EQ(sized[0].s_value, "Label");
    // The cells of that column and the next column follow at the next layout.
    EXPECT_TRUE(g.is_dirty());
    g.update_layout();
    EXPECT_EQ(t->get_cell(2, 1)->get_width(), 130);
    // Column 2 starts after column 0 at 120 and column 1 at 130, hence 250.
    EXPECT_EQ(t->get_cell(0, 2)->get_position().x(), 250);
    // The separator moved with the column's right edge.
    EXPECT_EQ(separator(1, true)->get_position().x(), 250 - 3);
}

TEST_F(TableHeaderTest, DragsNarrowAColumnBelowItsTitleAndReportThatWidth) {
    make(2, 3);
    { t->get_column_header(2)->set_label("A title far wider than its column"); }
    t->update_layout();
    // The width is read after the long title is laid out, so the test holds whether or not the
    // title affected it.
    const int start = column_header(2)->get_width();
    drag_separator(2, true, -10, 0);
    EXPECT_EQ(column_header(2)->get_width(), start - 10) << "narrowing narrows";
    drag_separator(2, true, -10, 0);
    EXPECT_EQ(column_header(2)->get_width(), start - 20) << "and again";
    // Dropping the events of the two earlier drags lets the loop below demand 0 of every event
    // left.
    events.clear();
    // With no least width set, a drag far past the left edge stops at 0 and never goes negative.
    drag_separator(2, true, -1000, 0);
    EXPECT_EQ(column_header(2)->get_width(), 0);
    const std::vector<event> sized = events_of(event_kind::resized);
    ASSERT_FALSE(sized.empty());
    for (const event& e : sized) EXPECT_DOUBLE_EQ(e.d_value, 0.0);  // the width the column has
    EXPECT_TRUE(sized[0].b_value);
}

TEST_F(TableHeaderTest, ALeastColumnWidthStopsTheDragThereAndIsReported) {
    table& g = make(2, 3);
    g.set_min_column_width(40);
    // 120 - 70 = 50, still above the least width of 40.
    drag_separator(1, true, -70, 0);
    EXPECT_EQ(column_header(1)->get_width(), 50) << "above the least width the drag is taken as it comes";
    events.clear();
    drag_separator(1, true, -1000, 0);
    EXPECT_EQ(column_header(1)->get_width(), 40);
    const std::vector<event> sized = events_of(event_kind::resized);
    ASSERT_FALSE(sized.empty());
    EXPECT_DOUBLE_EQ(sized.back().d_value, 40.0);
    // The separator stays where the pointer finds it, apart from the one before.
    g.update_layout();
    // The distance between neighbouring separators equals the width of the column between them.
    EXPECT_EQ(separator(1, true)->get_position().x() - separator(0, true)->get_position().x(), 40);
    // The next drag counts from the limited width, 40 + 25 = 65, and not from where the 1000 pixel
    // drag would have led.
    drag_separator(1, true, 25, 0);
    EXPECT_EQ(column_header(1)->get_width(), 65);
}

TEST_F(TableHeaderTest, RowSeparatorDragChangesTheRowHeight) {
    table& g = make(3, 2);
    // Row headers shown, so that their separators can be dragged.
    g.set_row_header_width(40);
    g.update_layout();
    ASSERT_EQ(row_header(1)->get_height(), default_item_height);
    drag_separator(1, false, 0, 10);
    EXPECT_EQ(row_header(1)->get_height(), default_item_height + 10);
    const std::vector<event> sized = events_of(event_kind::resized);
    ASSERT_FALSE(sized.empty());
    EXPECT_EQ(sized[0].i_value, 1);
    EXPECT_DOUBLE_EQ(sized[0].d_value, default_item_height + 10.0);
    EXPECT_FALSE(sized[0].b_value);
    g.update_layout();
    EXPECT_EQ(t->get_cell(1, 0)->get_height(), default_item_height + 10);
    // Row 2 lies below row 0 at its default height and row 1 at 10 more.
    EXPECT_EQ(t->cells_->items_[2]->get_position().y(), 2 * default_item_height + 10);
    // Upwards past the top: height 0.
    drag_separator(0, false, 0, -50);
    EXPECT_EQ(row_header(0)->get_height(), 0);
    EXPECT_DOUBLE_EQ(events_of(event_kind::resized).back().d_value, 0.0);
}

TEST_F(TableHeaderTest, SeparatorsWithoutResizingAndOtherEventsDoNothing) {
    table& g = make(2, 2);
    g.set_resize_enabled(false);
    g.update_layout();
    EXPECT_FALSE(separator(0, true)->manipulable_);
    event e;
    e.event_type = event_kind::pointer_moved;
    e.a_data = 30;
    // The handler is called directly because these separators take no drags. The event has an
    // amount of 30 but the wrong kind, so the column must stay at 120.
    g.on_separator_event(0, true, e);
    // A separator index past the headers.
    e.event_type = event_kind::line_dragged;
    // The table has two columns, so index 7 must be turned away before any header is looked up.
    g.on_separator_event(7, true, e);
    EXPECT_EQ(column_header(0)->get_width(), 120);
    EXPECT_TRUE(events_of(event_kind::resized).empty());
}

TEST_F(TableHeaderTest, SeparatorsFollowTallerHeaderRowsAndWiderRowHeaders) {
    table& g = make(2, 2, 20);
    // A separator is 5 thick and 2 shorter than the header it crosses: 20 gives 18, 40 gives 38,
    // 10 gives 8. Row separators follow the row header width likewise, 30 giving 28.
    EXPECT_EQ(separator(0, true)->get_size(), (vector2i{5, 18}));
    g.set_row_height(40);
    g.update_layout();
    EXPECT_EQ(separator(0, true)->get_size(), (vector2i{5, 38}));
    g.set_row_height(10);
    g.update_layout();
    EXPECT_EQ(separator(1, true)->get_size(), (vector2i{5, 8}));
    g.set_row_header_width(30);
    g.update_layout();
    EXPECT_EQ(separator(0, false)->get_size(), (vector2i{28, 5}));
    g.set_row_header_width(60);
    g.update_layout();
    EXPECT_EQ(separator(1, false)->get_size(), (vector2i{58, 5}));
}

TEST_F(TableHeaderTest, SeparatorsHeldByTheirLimitsStillWiden) {
    // A separator whose limits were once fixed at a smaller size.
    table& g = make(2, 2, 20);
    // The limit of 18 is below the 58 that a header row of 60 calls for, so the layout has to lift
    // the limit as well as set the size.
    separator(0, true)->set_max_size(5, 18);
    g.set_row_height(60);
    g.update_layout();
    EXPECT_EQ(separator(0, true)->get_size(), (vector2i{5, 58}));
}

// ---- Fit on double press ---------------------------------------------------------------

TEST_F(TableHeaderTest, FitWidensAColumnToItsWidestTextAndReportsIt) {
    table& g = make(3, 2);
    { g.get_column_header(0)->set_size(100, 20); }
    g.update_layout();
    const font_key font = t->get_cell(0, 0).as<table_header_cell>()->label_->get_font();
    // A text that needs more than 100 pixels in one cell.
    std::string wide = "W";
    while (font_manager::instance().text_width(wide, font) + 8 <= 110) wide += "W";
    set_text(1, 0, wide);
    set_text(2, 0, "i");
    g.update_layout();
    const int body_x = t->get_cell(1, 0).as<table_header_cell>()->body_->get_position().x();
    // The needed width is the text, the 8 pixel margin and the offset at which the cell's body
    // starts.
    const int need = font_manager::instance().text_width(wide, font) + 8 + body_x;
    ASSERT_GT(need, 100);
    // A drag leaves the table dirty, but a fit runs the layout itself, so the cell width is
    // checked below without update_layout().
    double_press_separator(0, true);
    EXPECT_EQ(column_header(0)->get_width(), need);
    EXPECT_FALSE(g.is_dirty());  // the layout ran
    EXPECT_EQ(t->get_cell(1, 0)->get_width(), need);
    const std::vector<event> sized = events_of(event_kind::resized);
    // A fit reports once, unlike a drag, which reports each step.
    ASSERT_EQ(sized.size(), 1u);
    EXPECT_EQ(sized[0].i_value, 0);
    EXPECT_DOUBLE_EQ(sized[0].d_value, need);
    EXPECT_TRUE(sized[0].b_value);
    // The a/b data stay unset.
    EXPECT_DOUBLE_EQ(sized[0].a_data, -1.0);
    EXPECT_DOUBLE_EQ(sized[0].b_data, -1.0);
}

TEST_F(TableHeaderTest, FitOfAColumnThatFitsChangesNothingAndSendsNothing) {
    table& g = make(3, 2);
    set_text(0, 1, "ok");
    set_text(2, 1, "id");
    g.update_layout();
    // Both texts need less than the default 120, so there is nothing to widen and no event to
    // send.
    double_press_separator(1, true);
    EXPECT_EQ(column_header(1)->get_width(), 120);
    EXPECT_TRUE(events_of(event_kind::resized).empty());
    // Never narrower either: a column wider than its texts stays.
    { g.get_column_header(1)->set_size(300, 20); }
    g.update_layout();
    double_press_separator(1, true);
    EXPECT_EQ(column_header(1)->get_width(), 300);
    EXPECT_TRUE(events_of(event_kind::resized).empty());
}

TEST_F(TableHeaderTest, FitOfARowTakesTheLineHeight) {
    table& g = make(2, 2);
    g.set_row_header_width(20);
    { g.get_row_header(1)->set_size(20, 4); }
    set_text(1, 0, "Text");
    g.update_layout();
    const table_header_cell* c = t->get_cell(1, 0).as<table_header_cell>();
    // A row's need is built like a column's, but from the font's line height, with a margin of 4
    // and the body's vertical offset. The row starts at height 4, so the fit has to enlarge it.
    const int need = font_manager::instance().line_height(c->label_->get_font()) + 4 + c->body_->get_position().y();
    ASSERT_GT(need, 4);
    double_press_separator(1, false);
    EXPECT_EQ(row_header(1)->get_height(), need);
    ASSERT_EQ(events_of(event_kind::resized).size(), 1u);
    EXPECT_FALSE(events_of(event_kind::resized)[0].b_value);
    EXPECT_DOUBLE_EQ(events_of(event_kind::resized)[0].d_value, need);
}

// ---- Sorting ------------------------------------------------------------------------------

TEST_F(TableHeaderTest, SortPressesCycleTheStateAndResetTheOthers) {
    table& g = make(2, 3);
    g.set_sortable(true);
    { g.get_column_header(0)->set_label("ID"); }
    { g.get_column_header(2)->set_label("Seen"); }
    g.update_layout();
    auto* h0 = dynamic_cast<table_header_button*>(column_header(0));
    auto* h2 = dynamic_cast<table_header_button*>(column_header(2));
    ASSERT_TRUE(h0->sort_enabled_);
    item_mouse_event press;
    press.state = mouse_pressed;
    press.button = mouse_button_left;
    // The press alone triggers the sort, with no release. The queue must run before the state is
    // read, and the layout brings the arrows up to date.
    auto click = [&](table_header_button* h) {
        EXPECT_TRUE(h->on_mouse(press));
        ui()->process_event_queues();
        g.update_layout();
    };
    click(h0);
    EXPECT_EQ(h0->sort_state_, 1);
    click(h0);
    EXPECT_EQ(h0->sort_state_, 2);
    // Pressing another header puts the first back to 0 and starts the new one at 1, whatever state
    // the first had reached.
    click(h2);
    EXPECT_EQ(h0->sort_state_, 0);
    EXPECT_EQ(h2->sort_state_, 1);
    const std::vector<event> sorted = events_of(event_kind::sort_changed);
    // Three presses give three events, so resetting h0 sends none of its own. State 1 is reported
    // with b_value true, state 2 with false.
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].i_value, 0);
    EXPECT_TRUE(sorted[0].b_value);
    EXPECT_EQ(sorted[0].s_value, "ID");
    EXPECT_FALSE(sorted[1].b_value);
    EXPECT_EQ(sorted[2].i_value, 2);
    EXPECT_TRUE(sorted[2].b_value);
    EXPECT_EQ(sorted[2].s_value, "Seen");
    // Only the pressed header shows its arrow.
    EXPECT_FALSE(h0->button_->visible_);
    EXPECT_TRUE(h2->button_->visible_);
    EXPECT_EQ(h2->button_->get_skin_type(), skin_type_up_arrow);
}

TEST_F(TableHeaderTest, UnsortableHeadersTakeThePressAsACellEvent) {
    table& g = make(2, 2);
    auto* h = dynamic_cast<table_header_button*>(column_header(0));
    item_mouse_event press;
    press.state = mouse_pressed;
    press.button = mouse_button_left;
    // Sorting was never enabled on this table, so the press must leave the sort state at 0.
    h->on_mouse(press);
    ui()->process_event_queues();
    EXPECT_EQ(h->sort_state_, 0);
    EXPECT_TRUE(events_of(event_kind::sort_changed).empty());
    (void)g;
}

TEST_F(TableHeaderTest, SortClickPastTheLastHeaderDoesNothing) {
    table& g = make(2, 2);
    g.set_sortable(true);
    g.update_layout();
    // Index 2 is the first past the end of two columns; the calls after it try a row index well
    // past the end and a negative one.
    g.on_sort_button_click(2, true);
    g.on_sort_button_click(5, false);
    g.on_sort_button_click(-1, true);
    ui()->process_event_queues();
    EXPECT_TRUE(events_of(event_kind::sort_changed).empty());
    // A header handle past the end hands out a stand-in: nothing reached it.
    EXPECT_EQ(g.get_column_header(2).as<table_header_button>()->sort_state_, 0);
    // A valid row index does sort, which shows that the silence above came from the indexes. The
    // false argument picks the row headers.
    g.on_sort_button_click(1, false);
    ui()->process_event_queues();
    ASSERT_EQ(events_of(event_kind::sort_changed).size(), 1u);
    EXPECT_EQ(dynamic_cast<table_header_button*>(row_header(1))->sort_state_, 1);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
