// A windowed table whose cell filler changes the table while it fills: the
// row or column count, the selection, the mode, the row height, the filler
// itself, the view, or the cells and row widgets it is handed. Whatever
// the table was doing (placing rows on a draw, refilling, filling a new
// column, measuring a column), it ends as asked, with every row in view
// showing its own values.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

std::string value_of(const std::string& prefix, int row, int column) {
    return prefix + std::to_string(row) + "c" + std::to_string(column);
}

// What the filler does once, on the first cell it fills after it is armed.
// It gets the table, the row and column it fills and the cell; it returns
// whether the cell is still there to be written.
struct filler_action {
    const char* name;
    std::function<bool(table&, int, int, item&)> act;
    // The end state: counts, mode, the prefix of the texts shown, the row
    // height and the selected rows (when the action picks them).
    std::optional<int> rows{};
    std::optional<int> columns{};
    bool windowed = true;
    std::string prefix = "r";
    int row_height = 16;
    bool selects_filled_row = false;
};

// What makes the table fill while the action is armed.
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
        rebuild();
    }
    void TearDown() override {
        t.reset();
        toolkit_test::TearDown();
    }

    void rebuild() {
        t.reset();
        armed = nullptr;
        selected_row = -1;
        t = std::make_unique<table>("grid", table_id);
        t->set_windowed(true);
        // The text is written from the filler's own state after the action,
        // which the filler must still have then.
        t->set_cell_filler([this, prefix = std::string("r")](int row, int column, item& cell) {
            if (!act(row, column, cell)) return;
            if (auto* c = dynamic_cast<table_header_cell*>(&cell)) c->set_label(value_of(prefix, row, column));
        });
        t->get_selection()->set_mode(table_select_rows);
        t->set_row_height(20);
        t->set_table_size(base_rows, base_columns);
        t->set_size(base_columns * 120, 20 + view_height);
        t->lay_out_for_draw();
    }

    // Whether the cell is still there to be written.
    bool act(int row, int column, item& cell) {
        if (armed == nullptr) return true;
        const filler_action* action = std::exchange(armed, nullptr);
        if (action->selects_filled_row) selected_row = row;
        return action->act(*t, row, column, cell);
    }

    // The table as it should stand: the counts, and every row widget placed
    // where its row lies, with one cell per column, each showing its row's
    // value, and its highlight following the selection.
    void expect_rows_show_their_values(const filler_action& a, const fill_trigger& how) {
        const int rows = a.rows.value_or(base_rows);
        const int columns = a.columns.value_or(how.columns_after);
        EXPECT_EQ(t->row_count(), rows);
        EXPECT_EQ(t->column_count(), columns);
        EXPECT_EQ(t->is_windowed(), a.windowed);
        if (!a.windowed) {
            // An ordinary table: a row widget per row, a cell per column.
            ASSERT_EQ(static_cast<int>(t->cells_->items_.size()), rows);
            for (item* u : t->cells_->items_) EXPECT_EQ(static_cast<int>(dynamic_cast<container*>(u)->items_.size()), columns);
            return;
        }
        EXPECT_EQ(t->windowed_row_height(), a.row_height);
        if (rows > 0) {
            EXPECT_GT(t->held_row_count(), 0);
        }
        EXPECT_LE(t->first_held_row() + t->held_row_count(), rows);
        std::set<int> shown;
        for (item* w : t->cells_->items_) {
            auto* u = dynamic_cast<highlight_widget*>(w);
            ASSERT_NE(u, nullptr);
            const int row = u->parity_index_;
            EXPECT_TRUE(shown.insert(row).second) << "row " << row << " shown twice";
            EXPECT_GE(row, t->first_held_row());
            EXPECT_LT(row, t->first_held_row() + t->held_row_count());
            EXPECT_EQ(u->position_.y(), row * a.row_height) << "row " << row;
            EXPECT_EQ(u->selected_, t->selection().has_row(row)) << "row " << row;
            ASSERT_EQ(static_cast<int>(u->items_.size()), columns) << "row " << row;
            for (int k = 0; k < columns; ++k) {
                auto* c = dynamic_cast<table_header_cell*>(u->items_[static_cast<std::size_t>(k)]);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->text(), value_of(a.prefix, row, k));
            }
        }
        EXPECT_EQ(static_cast<int>(shown.size()), t->held_row_count());
        if (a.selects_filled_row) {
            EXPECT_EQ(t->selection().int_set_to_vector(), std::vector<int>{selected_row});
        }
    }

    std::unique_ptr<table> t;
    const filler_action* armed = nullptr;
    int selected_row = -1;
};

const std::vector<filler_action>& actions() {
    static const std::vector<filler_action> all = {
        {"fewer rows", [](table& g, int, int, item&) { g.set_row_count(2); return true; }, 2},
        {"no rows", [](table& g, int, int, item&) { g.set_row_count(0); return true; }, 0},
        {"more rows", [](table& g, int, int, item&) { g.set_row_count(base_rows + 7); return true; }, base_rows + 7},
        {"fewer columns", [](table& g, int, int, item&) { g.set_column_count(1); return true; }, {}, 1},
        {"more columns", [](table& g, int, int, item&) { g.set_column_count(5); return true; }, {}, 5},
        {"both counts, one after the other",
         [](table& g, int, int, item&) {
             g.set_row_count(4);
             g.set_column_count(2);
             return true;
         },
         4, 2},
        {"the filled row selected alone",
         [](table& g, int row, int, item&) {
             g.select_on_event(vector2i{row, 0}, event_origin::row, event());
             return true;
         },
         {}, {}, true, "r", 16, true},
        {"a selection whose callback asks for fewer rows",
         [](table& g, int row, int, item&) {
             g.event_callback_ = [&g](const event& e) {
                 if (e.event_type == event_kind::selection_changed) g.set_row_count(3);
             };
             g.select_on_event(vector2i{row, 0}, event_origin::row, event());
             kglui_interface::instance()->process_event_queues();
             return true;
         },
         3},
        {"an edit whose callback asks for fewer columns",
         [](table& g, int, int, item&) {
             g.event_callback_ = [&g](const event& e) {
                 if (e.event_type == event_kind::text_edited) g.set_column_count(2);
             };
             auto held = g.get_cell(g.first_held_row(), 0);
             auto* c = held.as<table_header_cell>();
             if (c == nullptr) return true;
             // Confirmed unchanged, so that the cell keeps its row's value.
             c->label_->set_editing(true);
             c->label_->set_editing(false);
             kglui_interface::instance()->process_event_queues();
             return true;
         },
         {}, 2},
        {"not windowed any more", [](table& g, int, int, item&) { g.set_windowed(false); return true; }, {}, {}, false},
        {"taller rows", [](table& g, int, int, item&) { g.set_windowed_row_height(20); return true; }, {}, {}, true, "r", 20},
        {"another filler",
         [](table& g, int, int, item&) {
             g.set_cell_filler([](int row, int column, item& cell) {
                 if (auto* c = dynamic_cast<table_header_cell*>(&cell)) c->set_label(value_of("n", row, column));
             });
             return true;
         },
         {}, {}, true, "n"},
        {"the cell deleted",
         [](table&, int, int, item& cell) {
             delete &cell;
             return false;
         }},
        {"the row widget deleted",
         [](table&, int, int, item& cell) {
             if (cell.get_parent() == nullptr) return true;  // a stand-in for a row out of view
             delete cell.get_parent();
             return false;
         }},
        {"a lower table brought in line at once",
         [](table& g, int, int, item&) {
             g.set_size(base_columns * 120, 20 + 40);
             g.update_window();
             g.refill_rows();
             g.lay_out_for_draw();
             return true;
         }},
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
    };
    return all;
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
    std::string name = std::string(triggers()[std::get<0>(info.param)].name) + " then " +
                       actions()[std::get<1>(info.param)].name;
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

TEST_P(WindowedTableFillerCase, EndsAsTheFillerAskedWithEveryRowInViewShowingItsValues) {
    const fill_trigger& how = triggers()[std::get<0>(GetParam())];
    const filler_action& a = actions()[std::get<1>(GetParam())];
    armed = &a;
    how.run(*t);
    EXPECT_EQ(armed, nullptr) << "the filler did not run";
    t->lay_out_for_draw();
    // The new filler's values show once the rows are filled again.
    if (a.prefix != "r") t->refill_rows();
    expect_rows_show_their_values(a, how);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowedTableFillerCase,
                         ::testing::Combine(::testing::Range<std::size_t>(0, triggers().size()),
                                            ::testing::Range<std::size_t>(0, actions().size())),
                         case_name);

// The selection event of a cell mode reads every selected cell, those out
// of view through a stand-in that the filler fills: a filler that changes
// the selection or the grid meanwhile leaves the event whole.
TEST_F(WindowedTableFiller, ASelectionEventReadsCellsOutOfViewWhileTheFillerChangesTheTable) {
    t->get_selection()->set_mode(table_select_cells);
    t->get_selection()->replace({{150, 0}, {151, 1}, {152, 2}});
    const filler_action shrink{"fewer rows", [](table& g, int, int, item&) {
                                   g.get_selection()->clear();
                                   g.set_table_size(1, 1);
                                   return true;
                               }};
    armed = &shrink;
    const event e = t->make_selection_event(event_kind::selection_changed);
    EXPECT_EQ(armed, nullptr);
    // The event names the cells selected when it was made.
    EXPECT_EQ(e.l_value, (std::vector<int>{150, 0, 151, 1, 152, 2}));
    EXPECT_EQ(e.s_data, "r150c0|r151c1|r152c2");
    t->lay_out_for_draw();
    EXPECT_EQ(t->row_count(), 1);
    EXPECT_EQ(t->column_count(), 1);
    EXPECT_TRUE(t->selection().empty());
    ASSERT_EQ(t->held_row_count(), 1);
    auto cell = t->get_cell(0, 0);
    ASSERT_FALSE(cell.is_default());
    EXPECT_EQ(cell.as<table_header_cell>()->text(), "r0c0");
}

// A filler that reads another row out of view while it fills one (its own
// selection event, say) gets a stand-in of its own for it: the cell it is
// filling keeps the values of its row.
TEST_F(WindowedTableFiller, AReadingFromInsideTheFillerDoesNotOverwriteTheCellBeingFilled) {
    t->get_selection()->set_mode(table_select_cells);
    std::string read_inside;
    bool reading = false;
    t->set_cell_filler([&](int row, int column, item& cell) {
        auto* c = dynamic_cast<table_header_cell*>(&cell);
        if (c == nullptr) return;
        c->set_label(value_of("r", row, column));
        if (row == 150 && !reading) {
            reading = true;
            t->get_selection()->replace({{120, 1}});
            read_inside = t->make_selection_event(event_kind::selection_changed).s_data;
            t->get_selection()->replace({{150, 0}});
            reading = false;
        }
    });
    t->get_selection()->replace({{150, 0}});
    const event outer = t->make_selection_event(event_kind::selection_changed);
    EXPECT_EQ(outer.s_data, "r150c0");
    EXPECT_EQ(read_inside, "r120c1");
}

// A filler that asks for one more column on every fill never lets the table
// settle: the draw ends all the same, with the table in a shape it can show.
TEST_F(WindowedTableFiller, AFillerThatNeverStopsChangingTheTableDoesNotHoldTheDrawForever) {
    int fills = 0;
    t->set_cell_filler([&](int row, int column, item& cell) {
        ++fills;
        if (auto* c = dynamic_cast<table_header_cell*>(&cell)) c->set_label(value_of("r", row, column));
        t->set_column_count(t->column_count() + 1);
    });
    t->refill_rows();
    t->lay_out_for_draw();
    EXPECT_GT(fills, 0);
    EXPECT_GT(t->column_count(), base_columns);
    EXPECT_LT(t->column_count(), base_columns + 1000);
    // Once the filler is sane again the table settles and every cell shows its row.
    t->set_cell_filler([](int row, int column, item& cell) {
        if (auto* c = dynamic_cast<table_header_cell*>(&cell)) c->set_label(value_of("r", row, column));
    });
    t->set_column_count(2);
    t->refill_rows();
    t->lay_out_for_draw();
    EXPECT_EQ(t->column_count(), 2);
    ASSERT_GT(t->held_row_count(), 0);
    auto cell = t->get_cell(t->first_held_row(), 1);
    ASSERT_FALSE(cell.is_default());
    EXPECT_EQ(cell.as<table_header_cell>()->text(), value_of("r", t->first_held_row(), 1));
}

// A filler that deletes the cell it is handed on every fill: the draw ends,
// and once the filler is sane again every cell in view shows its row.
TEST_F(WindowedTableFiller, AFillerThatDeletesItsCellOnEveryFillDoesNotHoldTheDrawForever) {
    int fills = 0;
    t->set_cell_filler([&](int, int, item& cell) {
        ++fills;
        delete &cell;
    });
    t->refill_rows();
    t->lay_out_for_draw();
    EXPECT_GT(fills, 0);
    t->set_cell_filler([](int row, int column, item& cell) {
        if (auto* c = dynamic_cast<table_header_cell*>(&cell)) c->set_label(value_of("r", row, column));
    });
    t->refill_rows();
    t->lay_out_for_draw();
    ASSERT_GT(t->held_row_count(), 0);
    for (int column = 0; column < base_columns; ++column) {
        auto cell = t->get_cell(t->first_held_row(), column);
        ASSERT_FALSE(cell.is_default());
        EXPECT_EQ(cell.as<table_header_cell>()->text(), value_of("r", t->first_held_row(), column));
    }
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
