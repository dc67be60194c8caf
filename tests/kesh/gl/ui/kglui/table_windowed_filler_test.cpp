// A windowed table's cell filler only fills: it writes what a cell shows
// through the view it is handed. A call of the table made from inside it
// (a count, the mode, the row height, the filler, the selection, the rows'
// placing, a fitting, a reading of other cells) is refused with an
// assertion and changes nothing, whatever the table was doing when it
// filled; the table ends with every row in view showing its own values.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../../assert_recorder.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/platform/x11/x_display.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

constexpr int table_id = 610;
constexpr int base_rows = 200;
constexpr int base_columns = 3;
constexpr int view_height = 160;  // ten rows of 16 pixels
const char* const refusal = "is refused while the table's cells are filled";

std::string value_of(int row, int column) {
    return "r" + std::to_string(row) + "c" + std::to_string(column);
}

// A call of the table that the filler tries once, on the first cell it
// fills after it is armed.
struct table_call {
    const char* name;
    std::function<void(table&, int row)> call;
};

// What makes the table fill while the call is armed.
struct fill_trigger {
    const char* name;
    std::function<void(table&)> run;
    int columns_after = base_columns;  // the column count the trigger itself leaves
};

class WindowedTableFiller : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
        t = std::make_unique<table>("grid", table_id);
        t->set_windowed(true);
        t->set_cell_filler([this](int row, int column, table_cell_view& cell) {
            if (const table_call* call = std::exchange(armed, nullptr)) {
                call->call(*t, row);
                tried = true;
            }
            cell.set_text(value_of(row, column));
        });
        t->get_selection()->set_mode(table_select_mode::rows);
        t->set_row_height(20);
        t->set_table_size(base_rows, base_columns);
        t->set_size(base_columns * 120, 20 + view_height);
        t->lay_out_for_draw();
    }
    void TearDown() override {
        t.reset();
        toolkit_test::TearDown();
    }

    // Every row widget placed where its row lies, one cell per column, each
    // showing its row's value; the mode, the row height and the selection
    // as the test left them.
    void expect_rows_show_their_values(int columns) {
        EXPECT_EQ(t->row_count(), base_rows);
        EXPECT_EQ(t->column_count(), columns);
        EXPECT_TRUE(t->is_windowed());
        EXPECT_EQ(t->windowed_row_height(), default_item_height);
        EXPECT_EQ(t->selection().mode(), table_select_mode::rows);
        EXPECT_TRUE(t->selection().empty());
        EXPECT_GT(t->held_row_count(), 0);
        std::set<int> shown;
        for (item* w : t->cells_->items_) {
            auto* u = dynamic_cast<highlight_widget*>(w);
            ASSERT_NE(u, nullptr);
            const int row = u->parity_index_;
            EXPECT_TRUE(shown.insert(row).second) << "row " << row << " shown twice";
            EXPECT_GE(row, t->first_held_row());
            EXPECT_LT(row, t->first_held_row() + t->held_row_count());
            EXPECT_EQ(u->position_.y(), row * default_item_height) << "row " << row;
            ASSERT_EQ(static_cast<int>(u->items_.size()), columns) << "row " << row;
            for (int k = 0; k < columns; ++k) {
                auto* c = dynamic_cast<table_header_cell*>(u->items_[static_cast<std::size_t>(k)]);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->text(), value_of(row, k));
            }
        }
        EXPECT_EQ(static_cast<int>(shown.size()), t->held_row_count());
    }

    std::unique_ptr<table> t;
    const table_call* armed = nullptr;
    bool tried = false;
};

const std::vector<table_call>& calls() {
    static const std::vector<table_call> all = {
        {"fewer rows", [](table& g, int) { g.set_row_count(2); }},
        {"more columns", [](table& g, int) { g.set_column_count(5); }},
        {"both counts", [](table& g, int) { g.set_table_size(4, 2); }},
        {"not windowed", [](table& g, int) { g.set_windowed(false); }},
        {"taller rows", [](table& g, int) { g.set_windowed_row_height(20); }},
        {"another filler", [](table& g, int) { g.set_cell_filler([](int, int, table_cell_view& c) { c.set_text("n"); }); }},
        {"the mode", [](table& g, int) { g.get_selection()->set_mode(table_select_mode::cells); }},
        {"the filled row selected", [](table& g, int row) { g.select_on_event(vector2i{row, 0}, event_origin::row, event()); }},
        {"a cell event", [](table& g, int row) {
             event e;
             e.event_type = event_kind::pressed;
             e.i_value = mouse_button_left;
             g.dispatch_cell_event(vector2i{row, 0}, event_origin::row, e);
         }},
        {"every row by key", [](table& g, int) {
             kesh::x11::modifier_state m;
             m.ctrl = true;
             kesh::x11::set_current_modifiers(m);
             int action = 1;
             g.on_key('A', &action);
             kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
         }},
        {"the rows in line with the view", [](table& g, int) { g.update_window(); }},
        {"a refill", [](table& g, int) { g.refill_rows(); }},
        {"a layout", [](table& g, int) { g.lay_out_for_draw(); }},
        {"a column fitted", [](table& g, int) { g.fit_header_to_content(0, true); }},
        {"a selection event", [](table& g, int) { g.make_selection_event(event_kind::selection_changed); }},
        {"a cell written", [](table& g, int row) { g.get_cell(row, 0)->set_label("written"); }},
    };
    return all;
}

const std::vector<fill_trigger>& triggers() {
    static const std::vector<fill_trigger> all = {
        {"a draw after scrolling", [](table& g) {
             g.cells_->set_vertical_scroll(0.5);
             g.lay_out_for_draw();
         }},
        {"a refill", [](table& g) { g.refill_rows(); }},
        {"a new column filled", [](table& g) { g.set_column_count(base_columns + 1); }, base_columns + 1},
        {"a column fitted to rows out of view", [](table& g) { g.fit_header_to_content(1, true); }},
        {"a selection event read through rows out of view", [](table& g) {
             g.get_selection()->set_mode(table_select_mode::cells);
             g.get_selection()->replace({{150, 0}});
             g.make_selection_event(event_kind::selection_changed);
             g.get_selection()->clear();
             g.get_selection()->set_mode(table_select_mode::rows);
         }},
    };
    return all;
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
    std::string name = std::string(triggers()[std::get<0>(info.param)].name) + " then " +
                       calls()[std::get<1>(info.param)].name;
    std::string out;
    bool upper = true;
    for (char ch : name) {
        if (ch == ' ' || ch == ',') {
            upper = true;
        } else {
            out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch);
            upper = false;
        }
    }
    return out;
}

class WindowedTableFillerCase : public WindowedTableFiller,
                                public ::testing::WithParamInterface<std::tuple<std::size_t, std::size_t>> {};

TEST_P(WindowedTableFillerCase, ACallFromInsideTheFillerIsRefusedAndChangesNothing) {
    const fill_trigger& how = triggers()[std::get<0>(GetParam())];
    const table_call& call = calls()[std::get<1>(GetParam())];
    kesh::test::assert_recorder asserts;
    armed = &call;
    how.run(*t);
    ASSERT_TRUE(tried) << "the filler did not run";
    EXPECT_EQ(asserts.count(refusal), 1) << asserts.last();
    EXPECT_EQ(asserts.count(), 1);
    t->lay_out_for_draw();
    expect_rows_show_their_values(how.columns_after);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowedTableFillerCase,
                         ::testing::Combine(::testing::Range<std::size_t>(0, triggers().size()),
                                            ::testing::Range<std::size_t>(0, calls().size())),
                         case_name);

// The same calls made by the caller between fills are made at once.
TEST_F(WindowedTableFiller, TheSameCallsOutsideAFillAreMade) {
    kesh::test::assert_recorder asserts;
    t->set_table_size(4, 2);
    t->set_windowed_row_height(20);
    t->get_selection()->set_mode(table_select_mode::cells);
    t->lay_out_for_draw();
    EXPECT_EQ(asserts.count(), 0);
    EXPECT_EQ(t->row_count(), 4);
    EXPECT_EQ(t->column_count(), 2);
    EXPECT_EQ(t->windowed_row_height(), 20);
    EXPECT_EQ(t->selection().mode(), table_select_mode::cells);
    ASSERT_EQ(t->held_row_count(), 4);
    EXPECT_EQ(t->get_cell(3, 1).as<table_header_cell>()->text(), value_of(3, 1));
}

// A view writes only what differs: a refill that writes what the cells show
// already leaves the table with nothing to lay out, and one that writes
// something else lays it out again.
TEST_F(WindowedTableFiller, ARefillOfTheSameValuesLeavesTheTableLaidOut) {
    ASSERT_FALSE(t->is_dirty());
    t->refill_rows();
    EXPECT_FALSE(t->is_dirty());
    t->set_cell_filler([](int row, int column, table_cell_view& cell) {
        cell.set_text(value_of(row, column));
        if (row == 3 && column == 2) cell.set_text_skin(skin_type_label_warning);
    });
    t->refill_rows();
    EXPECT_TRUE(t->is_dirty());
    t->lay_out_for_draw();
    t->refill_rows();
    EXPECT_FALSE(t->is_dirty());
}

// What a view writes reaches the cell: text, skin, icon colour, editing with
// its byte limit, the string id of the cell and of its text; a view of a
// cell of another kind writes nothing and reads as empty.
TEST_F(WindowedTableFiller, AViewWritesWhatTheCellShows) {
    table_header_cell cell(invalid_id);
    table_cell_view view(cell);
    EXPECT_TRUE(view.set_text("Oak"));
    EXPECT_FALSE(view.set_text("Oak"));
    EXPECT_TRUE(view.set_text_skin(skin_type_label_warning));
    EXPECT_FALSE(view.set_text_skin(skin_type_label_warning));
    EXPECT_TRUE(view.set_icon_colour(colour4d{1.0, 0.0, 0.0, 1.0}));
    EXPECT_FALSE(view.set_icon_colour(colour4d{1.0, 0.0, 0.0, 1.0}));
    EXPECT_TRUE(view.set_editable(true, 12));
    EXPECT_FALSE(view.set_editable(true, 12));
    EXPECT_TRUE(view.set_string_id("7 1"));
    EXPECT_FALSE(view.set_string_id("7 1"));
    EXPECT_TRUE(view.changed());
    EXPECT_EQ(cell.text(), "Oak");
    EXPECT_EQ(cell.label_->get_skin_type(), skin_type_label_warning);
    EXPECT_TRUE(cell.icon_coloured_);
    EXPECT_TRUE(cell.label_->editable_);
    EXPECT_EQ(cell.label_->max_text_bytes(), 12u);
    EXPECT_EQ(cell.get_string_id(), "7 1");
    EXPECT_EQ(cell.label_->get_string_id(), "7 1");
    EXPECT_EQ(view.string_id(), "7 1");
    EXPECT_FALSE(view.is_editing());
    cell.label_->set_editing(true);
    EXPECT_TRUE(view.is_editing());

    probe_item other;
    table_cell_view none(other);
    EXPECT_FALSE(none.set_text("Oak"));
    EXPECT_FALSE(none.set_string_id("x"));
    EXPECT_FALSE(none.changed());
    EXPECT_EQ(none.text(), "");
    EXPECT_EQ(other.get_string_id(), "");
}

// A text a view writes lays the cell's label out as the cell's own setter
// does: the text, its display form, the lines and their widths, the sizes,
// the tooltip that follows the label, the cell's changed flag, the marks and
// the count of writes; a label being edited keeps what is typed either way.
TEST_F(WindowedTableFiller, AViewLaysATextOutAsTheCellsSetterDoes) {
    const struct {
        const char* name;
        std::string before, after;
        bool tooltip;
        bool editing;
    } cases[] = {
        {"digits of one width", "12", "47", false, false},
        {"a digit more", "9", "10", false, false},
        {"a wider word", "Stage", "Floor", false, false},
        {"from empty", "", "0.45", false, false},
        {"to empty", "0.45", "", false, false},
        {"a line feed shown as a space", "a", "one\ntwo", false, false},
        {"past the short-string room", "x", "a text well past sixteen bytes, with \xe9 and \xc4", false, false},
        {"the tooltip follows", "old", "new text", true, false},
        {"being edited", "typed", "written", false, true},
    };
    for (const auto& c : cases) {
        table_header_cell by_view(invalid_id);
        table_header_cell by_setter(invalid_id);
        for (table_header_cell* cell : {&by_view, &by_setter}) {
            cell->label_->label_as_tooltip_ = c.tooltip;
            cell->set_label_text(c.before);
            cell->layout_cell(80, 16);
            cell->changed_ = false;
            cell->label_->look_text_marked_ = false;
            if (c.editing) {
                cell->set_label_editable(true);
                cell->label_->set_editing(true);
            }
        }
        const std::uint64_t writes_before = table_cell_writes();
        table_cell_view view(by_view);
        view.set_text(c.after);
        const std::uint64_t view_writes = table_cell_writes() - writes_before;
        by_setter.set_label_text(c.after);
        const std::uint64_t setter_writes = table_cell_writes() - writes_before - view_writes;
        const label& a = *by_view.label_;
        const label& b = *by_setter.label_;
        EXPECT_EQ(a.get_label(), b.get_label()) << c.name;
        EXPECT_EQ(a.get_label(), c.editing ? c.before : c.after) << c.name;
        EXPECT_EQ(a.get_display_label(), b.get_display_label()) << c.name;
        ASSERT_EQ(a.get_lines().size(), b.get_lines().size()) << c.name;
        for (std::size_t i = 0; i < a.get_lines().size(); ++i) {
            EXPECT_EQ(a.get_lines()[i].label_string_, b.get_lines()[i].label_string_) << c.name;
            EXPECT_EQ(a.get_lines()[i].width, b.get_lines()[i].width) << c.name;
        }
        EXPECT_EQ(a.label_size_, b.label_size_) << c.name;
        // What the font measures of the line (a line feed as a space).
        font* f = font_manager::instance().get_font(a.font_);
        ASSERT_NE(f, nullptr);
        std::string shown = a.get_label();
        for (char& ch : shown) ch = ch == '\n' ? ' ' : ch;
        ASSERT_EQ(a.get_lines().size(), 1u) << c.name;
        EXPECT_EQ(a.get_lines()[0].label_string_, shown) << c.name;
        EXPECT_EQ(a.get_lines()[0].width, f->text_width(shown)) << c.name;
        EXPECT_EQ(a.label_size_, (vector2i{f->text_width(shown), f->line_height() + 2 * a.vertical_margin_})) << c.name;
        if (c.tooltip) {
            EXPECT_EQ(a.get_tooltip(), a.get_label()) << c.name;
        }
        EXPECT_EQ(a.get_size(), b.get_size()) << c.name;
        EXPECT_EQ(a.get_tooltip(), b.get_tooltip()) << c.name;
        EXPECT_EQ(by_view.changed_, by_setter.changed_) << c.name;
        // The view writes nothing into a label being edited; the setter
        // counts its try and marks the text.
        EXPECT_EQ(a.look_text_marked_, !c.editing && b.look_text_marked_) << c.name;
        EXPECT_EQ(view_writes, c.editing ? 0u : setter_writes) << c.name;
        EXPECT_EQ(view.changed(), !c.editing && c.before != c.after) << c.name;
    }
}

// An edit that ends because its row widget goes reaches the table's
// callback once the rows are placed, not in the middle of that: a callback
// that changes the table then leaves it whole.
TEST_F(WindowedTableFiller, AnEditEndedByAScrollReachesTheCallbackOnceTheRowsArePlaced) {
    std::vector<std::string> edits;
    t->event_callback_ = [this, &edits](const event& e) {
        if (e.event_type != event_kind::text_edited) return;
        edits.push_back(e.s_value);
        EXPECT_EQ(t->placing_depth_, 0);
        t->set_column_count(2);
    };
    auto held = t->get_cell(t->first_held_row(), 0);
    label* editor = held.as<table_header_cell>()->label_;
    held.reset();
    editor->set_editable(true);
    editor->set_editing(true);
    editor->insert_text("Oak");
    t->cells_->set_vertical_scroll(0.5);
    t->lay_out_for_draw();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_NE(edits[0].find("Oak"), std::string::npos) << edits[0];
    EXPECT_FALSE(t->is_dirty());
    expect_rows_show_their_values(2);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
