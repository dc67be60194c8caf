// A windowed table keeps the key each held cell was filled from: a filler
// that finds the key it would write a cell from kept writes nothing. What a
// cell shows is still its row's values whatever wrote the cell since it was
// keyed (a setter called from outside, an edit in place, an applied event),
// whichever row widget or cell comes to show the row, and when the filler
// last wrote it without a key.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/table.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

constexpr int table_id = 620;
constexpr int rows = 1000;
constexpr int columns = 3;
constexpr int view_height = 160;  // ten rows of 16 pixels
const colour4d filled_colour{1.0, 1.0, 1.0, 1.0};

class KeptKeys : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        t = std::make_unique<table>("grid", table_id);
        t->set_windowed(true);
        t->set_cell_filler([this](int row, int column, table_cell_view& c) {
            const bool keyed = !unkeyed.contains(row);
            const table_cell_key key{static_cast<std::uint64_t>(column + 1), static_cast<std::uint64_t>(row),
                                     generation[row]};
            if (keyed && c.key() == key) {
                ++skipped;
                return;
            }
            ++filled;
            c.set_text(text_of(row, column));
            c.set_text_skin(skin_type_plain);
            c.set_icon_colour(filled_colour);
            if (column == 1) c.set_editable(true);
            // A row written without a key gives none.
            if (keyed) c.keep_key(key);
        });
        t->set_row_height(20);
        t->set_table_size(rows, columns);
        t->set_size(columns * 120, 20 + view_height);
        t->lay_out_for_draw();
    }
    void TearDown() override {
        t.reset();
        toolkit_test::TearDown();
    }

    std::string text_of(int row, int column) const {
        const auto v = values.find(row);
        return (v != values.end() ? v->second : "r" + std::to_string(row)) + "c" + std::to_string(column);
    }
    table_header_cell* cell(int r, int c) {
        auto h = t->get_cell(r, c);
        return h.is_default() ? nullptr : h.as<table_header_cell>();
    }
    // A refresh: the rows in view filled again, then laid out.
    void refill() {
        filled = 0;
        skipped = 0;
        t->refill_rows();
        t->lay_out_for_draw();
    }
    // Every held cell shows what its row's fill writes.
    void expect_rows_show_their_values() {
        ASSERT_GT(t->held_row_count(), 0);
        for (int r = t->first_held_row(); r < t->first_held_row() + t->held_row_count(); ++r) {
            for (int k = 0; k < columns; ++k) {
                table_header_cell* c = cell(r, k);
                ASSERT_NE(c, nullptr) << "row " << r;
                EXPECT_EQ(c->text(), text_of(r, k)) << "row " << r << " column " << k;
                EXPECT_EQ(c->label_->get_skin_type(), skin_type_plain) << "row " << r << " column " << k;
                EXPECT_TRUE(c->icon_coloured_) << "row " << r << " column " << k;
                EXPECT_EQ(c->icon_->colour_, filled_colour) << "row " << r << " column " << k;
            }
        }
    }

    std::unique_ptr<table> t;
    std::map<int, std::string> values;         // a row's value, when it is not "r<row>"
    std::map<int, std::uint64_t> generation;  // moves with a row's value
    std::set<int> unkeyed;                    // rows the filler writes without a key
    int filled = 0;
    int skipped = 0;
};

TEST_F(KeptKeys, AFillFromTheKeptKeyWritesNothingAndAChangedRowIsWrittenAlone) {
    const int held = t->held_row_count() * columns;
    refill();
    EXPECT_EQ(filled, 0);
    EXPECT_EQ(skipped, held);
    expect_rows_show_their_values();

    values[3] = "new";
    ++generation[3];
    refill();
    EXPECT_EQ(filled, columns);
    EXPECT_EQ(skipped, held - columns);
    expect_rows_show_their_values();
}

// Whatever writes a keyed cell other than a fill, the next fill writes the
// cell again: its text, skin and icon are its row's again.
TEST_F(KeptKeys, ACellWrittenByAnythingButAFillIsFilledAgain) {
    struct outside_write {
        const char* name;
        int column;
        std::function<void(table_header_cell&)> write;
    };
    const std::vector<outside_write> writes = {
        {"its text set", 0, [](table_header_cell& c) { c.set_label("typed elsewhere"); }},
        {"its skin set", 2, [](table_header_cell& c) { c.set_label_skin_type(skin_type_label_warning); }},
        {"its icon's colour set", 0, [](table_header_cell& c) { c.set_icon_colours(colour4d{1.0, 0.0, 0.0, 1.0}); }},
        {"its icon's picture taken away", 2, [](table_header_cell& c) { c.set_icon_texture(nullptr); }},
        {"its text edited in place", 1,
         [](table_header_cell& c) {
             c.label_->set_editing(true);
             c.label_->insert_text(" typed");
             c.label_->set_editing(false);
         }},
        {"an edit in place begun and left as it was", 1,
         [](table_header_cell& c) {
             c.label_->set_editing(true);
             c.label_->set_editing(false);
         }},
        {"an edited text applied by event", 1,
         [](table_header_cell& c) {
             event e;
             e.id = c.label_->id_;
             e.event_type = event_kind::text_edited;
             e.s_value = "applied";
             c.label_->apply_event(e);
         }},
    };
    for (const outside_write& w : writes) {
        SCOPED_TRACE(w.name);
        refill();
        ASSERT_EQ(filled, 0);
        table_header_cell* c = cell(4, w.column);
        ASSERT_NE(c, nullptr);
        w.write(*c);
        refill();
        expect_rows_show_their_values();
    }
}

// A key kept before names a state of the cell the filler wrote over without
// a key since: going back to it writes the cell.
TEST_F(KeptKeys, AWriteWithoutAKeyForgetsTheKeyKeptBefore) {
    unkeyed.insert(2);
    values[2] = "other";
    refill();
    EXPECT_EQ(cell(2, 0)->text(), "otherc0");
    unkeyed.erase(2);
    values.erase(2);  // the value the kept key stands for, with its generation unchanged
    refill();
    expect_rows_show_their_values();
}

// Row widgets that take other rows while scrolling, rows that go and come
// back (their row widgets kept aside meanwhile), and columns that go and come
// back (cells made anew) show their own rows' values.
TEST_F(KeptKeys, RowWidgetsAndCellsThatComeOrMoveShowTheirOwnRows) {
    const std::vector<std::pair<const char*, std::function<void()>>> moves = {
        {"down a row", [this] { t->cells_->set_vertical_scroll(1.0 / rows); }},
        {"down by a view", [this] { t->cells_->set_vertical_scroll(12.0 / rows); }},
        {"back to the top", [this] { t->cells_->set_vertical_scroll(0.0); }},
        {"every row gone and back", [this] {
             t->set_row_count(0);
             t->lay_out_for_draw();
             t->set_row_count(rows);
         }},
        {"a column gone and back", [this] {
             t->set_column_count(columns - 1);
             t->lay_out_for_draw();
             t->set_column_count(columns);
         }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        move();
        t->lay_out_for_draw();
        refill();
        expect_rows_show_their_values();
    }
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
