// The table's selection record against a plain model of it (a map of rows to
// sets of columns and a map of columns to sets of rows, as the record was
// first kept): every operation, in every mode, on columns below, across and
// above the 64 kept as bits (and negative ones), must leave the same rows,
// columns, cells and current cell, and every change must count up the
// record's generation, which is what the frame digest reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/table.h"

namespace kesh::kglui {
namespace {

// The record as plain ordered maps.
struct model {
    // Held as the plain number behind table_select_mode: 1 and 2 select by row, 3 and 4 by column,
    // 5 and 6 by cell, and 0 reports nothing as selected. The tests on mode below all rest on
    // these numbers.
    int mode = 0;
    vector2i current{0, 0};
    // Two listings of the same cells, so an addition goes into both. A key may stay with an empty
    // set after deselect or clip, so a listed row is not proof of a listed cell.
    std::map<int, std::set<int>> rows;
    std::map<int, std::set<int>> columns;

    // The odd modes hold one entry at a time; mode 0 does not, so its cells pile up.
    bool single() const { return mode == 1 || mode == 3 || mode == 5; }
    void empty_maps() {
        rows.clear();
        columns.clear();
    }
    void clear() {
        empty_maps();
        current = {0, 0};
    }
    void select(const vector2i& c) {
        // In mode 1, selecting (2, 0) and then (6, 1) leaves row 6 alone. The reset of the current
        // cell by clear() does not show, as it is set again below.
        if (single()) clear();
        rows[c.x()].insert(c.y());
        columns[c.y()].insert(c.x());
        current = c;
    }
    void select_only(const vector2i& c) {
        empty_maps();
        rows[c.x()].insert(c.y());
        columns[c.y()].insert(c.x());
        current = c;
    }
    // Both ends are inclusive: rows -1 to 1 by columns 65 to 66 make six cells. The single rule is
    // not applied, and the current cell stays where it was.
    void add_block(int r0, int r1, int c0, int c1) {
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                rows[r].insert(c);
                columns[c].insert(r);
            }
        }
    }
    void deselect(const vector2i& cell) {
        const int r = cell.x(), c = cell.y();
        if (mode == 1 || mode == 2) {
            rows.erase(r);
            // The row leaves each column's set, but an emptied column keeps its key. With only (3,
            // 5) selected in mode 2, deselecting it leaves no rows while column 5 is still listed.
            for (auto& [k, s] : columns) s.erase(r);
        } else if (mode == 3 || mode == 4) {
            columns.erase(c);
            for (auto& [k, s] : rows) s.erase(c);
        } else {
            // Modes 0, 5 and 6 take out one cell and drop a key once its set is empty. Looking up
            // with find rather than [] keeps a cell that was never selected from creating a key.
            if (auto it = rows.find(r); it != rows.end()) {
                it->second.erase(c);
                if (it->second.empty()) rows.erase(it);
            }
            if (auto it = columns.find(c); it != columns.end()) {
                it->second.erase(r);
                if (it->second.empty()) columns.erase(it);
            }
        }
        // The current cell moves here even when the cell was not selected.
        current = cell;
    }
    void clip(int row_limit, int column_limit) {
        row_limit = std::max(row_limit, 0);
        column_limit = std::max(column_limit, 0);
        auto clip_map = [](std::map<int, std::set<int>>& keyed, int key_limit, int value_limit) {
            for (auto it = keyed.begin(); it != keyed.end();) {
                // Keys are kept from 0 up to the limit, exclusive. Among the values only those at
                // or past the limit go, and a key whose set is emptied stays.
                if (it->first >= key_limit || it->first < 0) {
                    // erase returns the next entry, so the loop must not step again after it.
                    it = keyed.erase(it);
                    continue;
                }
                it->second.erase(it->second.lower_bound(value_limit), it->second.end());
                ++it;
            }
        };
        clip_map(rows, row_limit, column_limit);
        // The limits change places, since here the columns are the keys and the rows the values.
        clip_map(columns, column_limit, row_limit);
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow; a limit of 0 thus puts the current cell at 0.
        current = {std::clamp(current.x(), 0, std::max(row_limit - 1, 0)),
                   std::clamp(current.y(), 0, std::max(column_limit - 1, 0))};
    }
    // Rows moved with their columns; the columns listed again from them.
    void move_rows(const std::function<int(int)>& to) {
        // Filled apart from the old map, so a row already moved is not met and moved again. Rows
        // landing on the same target have their sets joined, and a negative target drops the row.
        std::map<int, std::set<int>> moved;
        for (const auto& [r, s] : rows) {
            const int t = to(r);
            if (t >= 0) moved[t].insert(s.begin(), s.end());
        }
        rows = moved;
        // Rebuilding from the rows also drops the column keys that had been left with empty sets.
        // The current cell is not moved.
        columns.clear();
        for (const auto& [r, s] : rows)
            for (int c : s) columns[c].insert(r);
    }
    bool is_selected(const vector2i& c) const {
        switch (mode) {
            case 1:
            case 2:
                // The key alone decides: in a row mode any column of a listed row counts as
                // selected, even one outside the row's set.
                return rows.count(c.x()) != 0;
            case 3:
            case 4:
                return columns.count(c.y()) != 0;
            case 5:
            case 6: {
                auto it = rows.find(c.x());
                return it != rows.end() && it->second.count(c.y()) != 0;
            }
            default:
                return false;
        }
    }
};

void expect_same(const table_selection& s, const model& m, const std::string& step) {
    SCOPED_TRACE(step);
    std::vector<int> rows, columns;
    std::vector<vector2i> cells;
    for (const auto& [r, set] : m.rows) {
        rows.push_back(r);
        // The ordered maps yield cells by row and then by column, so the record must return them
        // in that order too.
        for (int c : set) cells.push_back(vector2i{r, c});
    }
    for (const auto& [c, set] : m.columns) columns.push_back(c);
    ASSERT_EQ(s.int_set_to_vector(), rows);
    ASSERT_EQ(s.selected_columns(), columns);
    ASSERT_EQ(s.selected_cells(), cells);
    ASSERT_EQ(s.current_, m.current);
    ASSERT_EQ(s.empty(), m.rows.empty());
    // Goes by the model's keys, so a row kept with an empty set is compared as well.
    for (const auto& [r, set] : m.rows) ASSERT_EQ(s.columns_of_row(r), set) << "row " << r;
    for (const auto& [c, set] : m.columns) ASSERT_EQ(s.rows_of_column(c), set) << "column " << c;
    // Reaches past both ends of the rows that select picks (-2 to 20), so unselected rows are
    // asked about too.
    for (int r = -3; r < 24; ++r) {
        for (int c : {-2, -1, 0, 1, 5, 62, 63, 64, 65, 70}) {
            const vector2i cell{r, c};
            ASSERT_EQ(s.is_selected(cell), m.is_selected(cell)) << r << "," << c;
            const auto it = m.rows.find(r);
            // Unlike is_selected, this must answer for the single cell whatever the mode.
            ASSERT_EQ(s.is_cell_selected(cell), it != m.rows.end() && it->second.count(c) != 0) << r << "," << c;
        }
    }
}

TEST(TableSelectionRecord, EveryOperationKeepsWhatThePlainMapsKeep) {
    // The fixed seed makes a failing round and step come up again on the next run with the same
    // standard library.
    std::mt19937 random(20261217);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Columns around the ends of the bits, and a few outside them.
    const auto column = [&]() {
        static const int columns[] = {-2, -1, 0, 1, 2, 5, 62, 63, 64, 65, 70};
        // The bounds of pick are inclusive, so 0 to 10 covers the eleven entries; a column added
        // above needs the 10 raised.
        return columns[pick(0, 10)];
    };
    // Each round starts from a fresh pair, so the early steps also run on nearly empty records.
    for (int round = 0; round < 40; ++round) {
        table_selection s;
        model m;
        for (int step = 0; step < 120; ++step) {
            const std::uint64_t before = s.generation();
            const int op = pick(0, 10);
            std::string name;
            switch (op) {
                case 0: {
                    const int mode = pick(0, 6);
                    s.set_mode(static_cast<table_select_mode>(mode));
                    // Changing the mode keeps the cells, so later steps work on cells that another
                    // mode left behind.
                    m.mode = mode;
                    name = "set_mode " + std::to_string(mode);
                    break;
                }
                case 1:
                case 2: {
                    const vector2i c{pick(-2, 20), column()};
                    s.select(c);
                    m.select(c);
                    name = "select";
                    break;
                }
                case 3: {
                    std::vector<vector2i> cells;
                    // The count is drawn once and may be 0; an empty list must still raise the
                    // generation.
                    for (int k = pick(0, 6); k > 0; --k) cells.push_back(vector2i{pick(0, 20), column()});
                    s.select_range(cells);
                    for (const vector2i& c : cells) m.select(c);
                    name = "select_range";
                    break;
                }
                case 4: {
                    const int r0 = pick(-1, 18), c0 = pick(-1, 66);
                    // Columns can run from 62 to 66, for instance, so one block has cells on both
                    // sides of the limit of 64.
                    const int r1 = r0 + pick(0, 5), c1 = c0 + pick(0, 4);
                    s.add_block(r0, r1, c0, c1);
                    m.add_block(r0, r1, c0, c1);
                    name = "add_block";
                    break;
                }
                case 5: {
                    const vector2i c{pick(-1, 20), column()};
                    s.deselect(c);
                    m.deselect(c);
                    name = "deselect";
                    break;
                }
                case 6: {
                    const vector2i c{pick(0, 20), column()};
                    s.select_only(c);
                    m.select_only(c);
                    name = "select_only";
                    break;
                }
                case 7: {
                    std::vector<vector2i> cells;
                    for (int k = pick(0, 8); k > 0; --k) cells.push_back(vector2i{pick(0, 20), column()});
                    s.replace(cells);
                    // Not clear(): when the list is empty, the current cell must stay as it was.
                    m.empty_maps();
                    for (const vector2i& c : cells) m.select(c);
                    name = "replace";
                    break;
                }
                case 8: {
                    const int rows = pick(0, 22), columns = pick(0, 70);
                    s.clip(rows, columns);
                    m.clip(rows, columns);
                    name = "clip";
                    break;
                }
                case 9: {
                    // Rows shift by a few, some go, two may land on one.
                    const int shift = pick(-3, 3), gone = pick(0, 20);
                    // With a shift of -3, rows 0 to 3 all end on row 0, unless one of them is the
                    // row that goes.
                    const auto to = [shift, gone](int r) { return r == gone ? -1 : std::max(r + shift, 0); };
                    s.move_rows(to);
                    m.move_rows(to);
                    name = "move_rows";
                    break;
                }
                default: {
                    // Both empty the maps, but only clear() puts the current cell back to (0, 0).
                    if (pick(0, 1) == 0) {
                        s.clear();
                        m.clear();
                        name = "clear";
                    } else {
                        s.empty_maps();
                        m.empty_maps();
                        name = "empty_maps";
                    }
                    break;
                }
            }
            expect_same(s, m, "round " + std::to_string(round) + " step " + std::to_string(step) + " " + name);
            // An ASSERT inside expect_same leaves only that function, so the test has to stop
            // itself here; otherwise the later steps would report the same difference again.
            if (HasFatalFailure()) return;
            // clip counts only what it changed; every other operation counts.
            if (op != 8) {
                ASSERT_GT(s.generation(), before) << name;
            }
        }
    }
}

// Selecting every row of a large table one by one in ascending order (as
// Ctrl+A and a carried selection do) keeps every row, and a block merged
// into the middle of them leaves each row once.
TEST(TableSelectionRecord, ManyRowsInOrderAndABlockInTheirMiddle) {
    table_selection s;
    s.set_mode(table_select_mode::rows);
    constexpr int rows = 100000;
    for (int r = 0; r < rows; r += 2) s.select(vector2i{r, 0});
    // Half of these 1000 rows are selected already, so the block adds the 500 odd ones: 50000 +
    // 500 = 50500.
    s.add_block(1000, 1999, 0, 2);
    const std::vector<int> selected = s.int_set_to_vector();
    EXPECT_EQ(static_cast<int>(selected.size()), rows / 2 + 500);
    EXPECT_TRUE(std::is_sorted(selected.begin(), selected.end()));
    // In a sorted list equal rows stand side by side, so finding no equal neighbours proves there
    // are no duplicates.
    EXPECT_EQ(std::adjacent_find(selected.begin(), selected.end()), selected.end());
    // Row 1000 had column 0 and gains 1 and 2 from the block; row 2000 lies just past it and keeps
    // column 0 only.
    EXPECT_EQ(s.columns_of_row(1000), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(s.columns_of_row(2000), (std::set<int>{0}));
    EXPECT_EQ(s.rows_of_column(2).size(), 1000u);
    EXPECT_EQ(s.rows_of_column(0).size(), static_cast<std::size_t>(rows / 2 + 500));
    // Every row moves down by one: the last goes past none, all stay.
    s.move_rows([](int r) { return r + 1; });
    // The last selected row was 99998, which moves to 99999; row 0 moves to 1 and nothing takes
    // its place.
    EXPECT_TRUE(s.has_row(rows - 1));
    EXPECT_FALSE(s.has_row(0));
    EXPECT_EQ(s.columns_of_row(1001), (std::set<int>{0, 1, 2}));
}

}  // namespace
}  // namespace kesh::kglui
