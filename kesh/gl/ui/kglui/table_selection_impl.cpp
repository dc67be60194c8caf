// The table's selection record, the mouse binding table that turns cell
// events into selection changes, the selection event and the keys.

#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_children.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

// on_key compares its key argument with the first three of these, and the value its key_action
// pointer leads to with the last one.
constexpr int key_up = 38;
constexpr int key_down = 40;
constexpr int key_a = 65;
constexpr int key_action_down = 1;

}  // namespace

// ---- table_selection ------------------------------------------------------------

namespace {

// Columns 0..63 of a row live in one 64-bit word, one bit each. Other column numbers, negative
// ones included, go to the sorted list others, so a column is held in exactly one of the two
// places.
constexpr int bit_columns = 64;

// Must be asked before bit_of: a shift by a negative count or by 64 and more is undefined in C++.
bool in_bits(int column) { return column >= 0 && column < bit_columns; }

// The constant is 64 bits wide before the shift; a plain int 1 could not reach columns past 31.
std::uint64_t bit_of(int column) { return std::uint64_t{1} << column; }

// The bits of columns first..last (both inside 0..63).
std::uint64_t bit_span(int first, int last) {
    // Column 63 is a case of its own because bit_of(64) would shift by the full width of the word.
    const std::uint64_t upto_last = last >= bit_columns - 1 ? ~std::uint64_t{0} : (bit_of(last + 1) - 1);
    // Removes the bits below first. For columns 2..4 upto_last is binary 11111, bit_of(2) - 1 is
    // 11, and 11100 is left.
    return upto_last & ~(bit_of(first) - 1);
}

}  // namespace

// The binary search relies on add and remove keeping others in ascending order.
bool table_selection::row_entry::has(int column) const {
    if (in_bits(column)) return (bits & bit_of(column)) != 0;
    return std::binary_search(others.begin(), others.end(), column);
}

// Returns true only when the column was not there before; adding it again changes nothing.
bool table_selection::row_entry::add(int column) {
    if (in_bits(column)) {
        const bool added = (bits & bit_of(column)) == 0;
        bits |= bit_of(column);
        return added;
    }
    // One search serves both ends: it finds an equal column, or the place where the new one keeps
    // the list sorted and free of duplicates.
    const auto at = std::lower_bound(others.begin(), others.end(), column);
    if (at != others.end() && *at == column) return false;
    others.insert(at, column);
    return true;
}

// Removing a column that is not held does nothing. The entry itself stays even when its last
// column goes; deselect decides whether to drop the row.
void table_selection::row_entry::remove(int column) {
    if (in_bits(column)) {
        bits &= ~bit_of(column);
        return;
    }
    const auto at = std::lower_bound(others.begin(), others.end(), column);
    if (at != others.end() && *at == column) others.erase(at);
}

// Visits the columns in ascending order although they are stored in two places: first the negative
// ones of others, then the bits, then the rest of others, which are 64 and up. selected_cells
// takes its column order from this.
template <typename F>
void table_selection::row_entry::for_each_column(F&& f) const {
    auto other = others.begin();
    for (; other != others.end() && *other < 0; ++other) f(*other);
    // Each turn reports the lowest set bit and then clears it with b & (b - 1), so the loop runs
    // once per selected column and not 64 times. Bits 1010 give columns 1 and 3.
    for (std::uint64_t b = bits; b != 0; b &= b - 1) f(std::countr_zero(b));
    for (; other != others.end(); ++other) f(*other);
}

// Binary search by row number, which needs rows_ sorted with one entry per row. A row that is not
// listed gives rows_.end(), not the next row, so callers compare with end() alone.
std::vector<table_selection::row_entry>::iterator table_selection::find_row(int row) {
    const auto at = std::lower_bound(rows_.begin(), rows_.end(), row,
                                     [](const row_entry& e, int r) { return e.row < r; });
    return at != rows_.end() && at->row == row ? at : rows_.end();
}

std::vector<table_selection::row_entry>::const_iterator table_selection::find_row(int row) const {
    const auto at = std::lower_bound(rows_.begin(), rows_.end(), row,
                                     [](const row_entry& e, int r) { return e.row < r; });
    return at != rows_.end() && at->row == row ? at : rows_.end();
}

// Finds the entry of a row or makes an empty one in its sorted place. The reference points into
// the rows_ vector, so it must be used before the next insertion or removal there, as add_cell
// does.
table_selection::row_entry& table_selection::row_of(int row) {
    // Rows selected in ascending order are appended.
    if (rows_.empty() || rows_.back().row < row) {
        rows_.push_back(row_entry{row, 0, {}});
        return rows_.back();
    }
    // Reached only when the row is not past the last one, so it is either listed already or
    // belongs somewhere before the end.
    const auto at = std::lower_bound(rows_.begin(), rows_.end(), row,
                                     [](const row_entry& e, int r) { return e.row < r; });
    if (at != rows_.end() && at->row == row) return *at;
    return *rows_.insert(at, row_entry{row, 0, {}});
}

// Adds a row to one column's list, keeping it ascending and without duplicates. Rows that arrive
// in ascending order take the short way and are appended without a search.
void table_selection::add_row_to(std::vector<int>& rows, int row) {
    if (rows.empty() || rows.back() < row) {
        rows.push_back(row);
        return;
    }
    const auto at = std::lower_bound(rows.begin(), rows.end(), row);
    if (at == rows.end() || *at != row) rows.insert(at, row);
}

// A cell is (row, column) in x and y. Each cell is recorded twice, by row in rows_ and by column
// in columns_, so that has_row and has_column each need one lookup; code that changes one side has
// to change the other too.
void table_selection::add_cell(const vector2i& cell) {
    row_of(cell.x()).add(cell.y());
    add_row_to(columns_[cell.y()], cell.x());
}

// Drops the picked cells but leaves current_ as it was, unlike clear. replace with an empty list
// therefore keeps the old current cell.
void table_selection::empty_maps() {
    rows_.clear();
    columns_.clear();
    touch();
}

// Adds a cell to what is selected, or replaces it when selects_one holds for the mode. The cell
// also becomes the current one, from which the next rectangle or arrow key starts.
void table_selection::select(const vector2i& cell) {
    if (selects_one(mode_)) clear();
    add_cell(cell);
    current_ = cell;
    touch();
}

// Each cell goes through select, so in a mode that holds one pick only the last cell of the list
// remains, and current_ ends at that last cell. An empty list leaves the cells and current_
// unchanged.
void table_selection::select_range(const std::vector<vector2i>& cells) {
    for (const vector2i& c : cells) select(c);
    touch();
}

// Adds the full rectangle of rows and columns, both ends included, to the existing selection; a
// reversed range adds nothing. It neither looks at the mode nor sets current_, so callers handle
// single selection and the current cell themselves. Merging whole runs avoids a search and a
// possible insertion for each cell.
void table_selection::add_block(int first_row, int last_row, int first_column, int last_column) {
    if (first_row > last_row || first_column > last_column) return;
    touch();
    // The rows: the block's rows merged into the listed ones in one pass.
    row_entry block;
    // When the columns all fit the word, one mask describes the row content. Otherwise add sorts
    // each column into bits or others.
    if (first_column >= 0 && last_column < bit_columns) {
        block.bits = bit_span(first_column, last_column);
    } else {
        for (int c = first_column; c <= last_column; ++c) block.add(c);
    }
    // The first listed row that is not above the block. Entries before it are untouched by the
    // merge.
    const auto first = std::lower_bound(rows_.begin(), rows_.end(), first_row,
                                        [](const row_entry& e, int r) { return e.row < r; });
    if (first == rows_.end()) {
        // Past every listed row (every row of an emptied record: Ctrl+A): appended in place, in
        // the storage the record kept.
        rows_.reserve(rows_.size() + static_cast<std::size_t>(last_row - first_row) + 1);
        // The end test stands after the work and before ++r, so r is never raised past last_row,
        // which would overflow if that were the largest int.
        for (int r = first_row;; ++r) {
            rows_.push_back(row_entry{r, block.bits, block.others});
            if (r == last_row) break;
        }
    } else {
        // Builds the new list from three parts: rows before the block, the block's rows, and rows
        // after it. Inserting in the middle of rows_ would shift the tail again for each new row.
        std::vector<row_entry> merged;
        merged.reserve(rows_.size() + static_cast<std::size_t>(last_row - first_row) + 1);
        std::move(rows_.begin(), first, std::back_inserter(merged));
        auto it = first;
        for (int r = first_row;; ++r) {
            // At this point the entry at it has a row of r or more, since smaller ones were
            // already moved out. Equality thus means the row is listed and its columns are united
            // with the block's, and anything else means a new row.
            if (it != rows_.end() && it->row == r) {
                it->bits |= block.bits;
                for (int c : block.others) it->add(c);
                merged.push_back(std::move(*it));
                ++it;
            } else {
                merged.push_back(row_entry{r, block.bits, block.others});
            }
            if (r == last_row) break;
        }
        std::move(it, rows_.end(), std::back_inserter(merged));
        rows_ = std::move(merged);
    }
    // The columns: each gets the block's rows, merged into its own.
    for (int c = first_column;; ++c) {
        // The index operator creates an empty list for a column that had no rows yet.
        std::vector<int>& rows = columns_[c];
        // All the listed rows lie above the block, so its rows can be appended and the list stays
        // sorted.
        if (rows.empty() || rows.back() < first_row) {
            rows.reserve(rows.size() + static_cast<std::size_t>(last_row - first_row) + 1);
            for (int r = first_row;; ++r) {
                rows.push_back(r);
                if (r == last_row) break;
            }
        } else {
            // Keeps the rows before the block, writes the block's run once, skips old rows inside
            // the run and appends the rest. With rows 1, 5, 9 and a block of 4..6 the result is 1,
            // 4, 5, 6, 9.
            std::vector<int> joined;
            joined.reserve(rows.size() + static_cast<std::size_t>(last_row - first_row) + 1);
            auto a = rows.begin();
            for (; a != rows.end() && *a < first_row; ++a) joined.push_back(*a);
            for (int r = first_row;; ++r) {
                joined.push_back(r);
                if (r == last_row) break;
            }
            while (a != rows.end() && *a <= last_row) ++a;
            joined.insert(joined.end(), a, rows.end());
            rows = std::move(joined);
        }
        if (c == last_column) break;
    }
}

// Unlike empty_maps this also puts the current cell back to (0, 0).
void table_selection::clear() {
    empty_maps();
    current_ = vector2i{0, 0};
}

// Leaves one cell selected in whatever mode is set. The touch inside empty_maps covers the whole
// change.
void table_selection::select_only(const vector2i& cell) {
    empty_maps();
    add_cell(cell);
    current_ = cell;
}

void table_selection::replace(const std::vector<vector2i>& cells) {
    empty_maps();
    select_range(cells);
}

// What is removed depends on the mode: the whole row, the whole column, or the one cell. The cell
// becomes the current one even though it is no longer selected, so a following Shift rectangle
// starts from it.
void table_selection::deselect(const vector2i& cell) {
    const int r = cell.x();
    const int c = cell.y();
    const auto drop_from = [](std::vector<int>& list, int value) {
        const auto at = std::lower_bound(list.begin(), list.end(), value);
        if (at != list.end() && *at == value) list.erase(at);
    };
    // The row's entry goes at once, but its number also has to be taken out of each column's list.
    if (mode_ == table_select_mode::row || mode_ == table_select_mode::rows) {
        if (auto it = find_row(r); it != rows_.end()) rows_.erase(it);
        for (auto& [column, rows] : columns_) drop_from(rows, r);
    } else if (mode_ == table_select_mode::column || mode_ == table_select_mode::columns) {
        // The mirror case: the column's list goes at once and the column is removed from each row
        // entry.
        columns_.erase(c);
        for (row_entry& e : rows_) e.remove(c);
    } else {
        if (auto it = find_row(r); it != rows_.end()) {
            it->remove(c);
            // In the remaining modes a row or column left without cells is dropped, so that
            // has_row, has_column and the lists of picks no longer report it.
            if (it->no_column()) rows_.erase(it);
        }
        if (auto it = columns_.find(c); it != columns_.end()) {
            drop_from(it->second, r);
            if (it->second.empty()) columns_.erase(it);
        }
    }
    current_ = cell;
    touch();
}

void table_selection::set_mode(table_select_mode mode) {
    mode_ = mode;
    touch();
}

// Looks only at the row side, which is enough because add_cell and add_block write both sides.
bool table_selection::is_cell_selected(const vector2i& cell) const {
    const auto it = find_row(cell.x());
    return it != rows_.end() && it->has(cell.y());
}

bool table_selection::has_row(int row) const { return find_row(row) != rows_.end(); }

bool table_selection::has_column(int column) const { return columns_.count(column) != 0; }

std::set<int> table_selection::columns_of_row(int row) const {
    std::set<int> out;
    if (const auto it = find_row(row); it != rows_.end()) it->for_each_column([&out](int c) { out.insert(c); });
    return out;
}

std::set<int> table_selection::rows_of_column(int column) const {
    const auto it = columns_.find(column);
    return it != columns_.end() ? std::set<int>(it->second.begin(), it->second.end()) : std::set<int>();
}

// The mode decides which part of the position counts. In the row modes the column is ignored and
// in the column modes the row is, so a header position with -1 in the other part still gives the
// right answer.
bool table_selection::is_selected(const vector2i& cell) const {
    switch (mode_) {
        case table_select_mode::row:
        case table_select_mode::rows:
            return has_row(cell.x());
        case table_select_mode::column:
        case table_select_mode::columns:
            return has_column(cell.y());
        case table_select_mode::cell:
        case table_select_mode::cells:
            return is_cell_selected(cell);
        default:
            return false;
    }
}

// Returns the listed rows in ascending order, the order of rows_.
std::vector<int> table_selection::int_set_to_vector() const {
    std::vector<int> out;
    out.reserve(rows_.size());
    for (const row_entry& e : rows_) out.push_back(e.row);
    return out;
}

std::vector<int> table_selection::selected_columns() const {
    std::vector<int> out;
    out.reserve(columns_.size());
    for (const auto& entry : columns_) out.push_back(entry.first);
    return out;
}

// Row by row from the top, and within a row by ascending column.
std::vector<vector2i> table_selection::selected_cells() const {
    std::vector<vector2i> out;
    for (const row_entry& e : rows_) e.for_each_column([&](int column) { out.push_back(vector2i{e.row, column}); });
    return out;
}

// Cuts the selection down to a grid of the given size. Negative sizes count as zero, and touch is
// called only if something really changed, so clipping to a size that already fits is not reported
// as a change.
void table_selection::clip(int rows, int columns) {
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    bool changed = false;
    // Rows outside 0..rows-1 go; columns at or past the limit leave the rows kept.
    const std::size_t before = rows_.size();
    std::erase_if(rows_, [rows](const row_entry& e) { return e.row < 0 || e.row >= rows; });
    if (rows_.size() != before) changed = true;
    // Mask of the columns that remain. A limit of 3 gives binary 111, a limit of 0 gives no bits,
    // and a limit of 64 or more is handled apart because the shift would be too wide.
    const std::uint64_t kept_bits = columns >= bit_columns ? ~std::uint64_t{0} : bit_of(columns) - 1;
    for (row_entry& e : rows_) {
        if ((e.bits & ~kept_bits) != 0) {
            e.bits &= kept_bits;
            changed = true;
        }
        // others is sorted, so the columns at or past the limit form its tail and go in one erase.
        const auto from = std::lower_bound(e.others.begin(), e.others.end(), columns);
        if (from != e.others.end()) {
            e.others.erase(from, e.others.end());
            changed = true;
        }
    }
    for (auto it = columns_.begin(); it != columns_.end();) {
        if (it->first >= columns || it->first < 0) {
            // erase returns the next element, so the loop must not advance the iterator again on
            // this path.
            it = columns_.erase(it);
            changed = true;
            continue;
        }
        auto& list = it->second;
        const auto from = std::lower_bound(list.begin(), list.end(), rows);
        if (from != list.end()) {
            list.erase(from, list.end());
            changed = true;
        }
        ++it;
    }
    // The inner max keeps the upper bound at 0 for an empty grid; std::clamp needs a lower bound
    // no greater than the upper. The current cell of an emptied table thus becomes (0, 0).
    const vector2i clamped{std::clamp(current_.x(), 0, std::max(rows - 1, 0)),
                           std::clamp(current_.y(), 0, std::max(columns - 1, 0))};
    if (clamped != current_) {
        current_ = clamped;
        changed = true;
    }
    if (changed) touch();
}

// Renumbers the selected rows through the given function; a negative result drops the row. The
// columns of each row travel with it, while current_ is not changed here.
void table_selection::move_rows(const std::function<int(int)>& to) {
    std::vector<row_entry> moved;
    moved.reserve(rows_.size());
    for (row_entry& e : rows_) {
        const int row = to(e.row);
        if (row < 0) continue;
        e.row = row;
        moved.push_back(std::move(e));
    }
    // The function may reorder rows, and the lookups need rows_ ascending. Sorting also puts rows
    // with the same new number side by side for the merge below.
    std::stable_sort(moved.begin(), moved.end(), [](const row_entry& a, const row_entry& b) { return a.row < b.row; });
    // Two rows that land on one keep the columns of both.
    rows_.clear();
    for (row_entry& e : moved) {
        if (!rows_.empty() && rows_.back().row == e.row) {
            row_entry& kept = rows_.back();
            kept.bits |= e.bits;
            for (int c : e.others) kept.add(c);
            continue;
        }
        rows_.push_back(std::move(e));
    }
    // Rebuilt from the row side instead of translated. rows_ is already sorted, so the appended
    // numbers leave each column's list ascending as well.
    columns_.clear();
    for (const row_entry& e : rows_) e.for_each_column([&](int column) { columns_[column].push_back(e.row); });
    touch();
}

// ---- Binding table ------------------------------------------------------------------

void table::fill_bindings() {
    // Wraps a member function in the common handler signature, so the table can hold these next to
    // the rectangle handlers, which carry an extra flag.
    auto plain = [](void (table::*handler)(const vector2i&, event_origin, const event&)) -> bound_handler {
        return [handler](table& t, const vector2i& p, event_origin o, const event& e) { (t.*handler)(p, o, e); };
    };
    auto rectangle = [](bool add) -> bound_handler {
        return [add](table& t, const vector2i& p, event_origin o, const event& e) {
            t.select_rectangle_on_event(p, o, e, add);
        };
    };
    const bound_handler select = plain(&table::select_on_event);
    const bound_handler add = plain(&table::add_to_selection_on_event);
    const bound_handler remove = plain(&table::remove_from_selection_on_event);
    // event type, modifiers (1 Ctrl, 2 Shift), on selected, selection empty, button
    bindings_[{event_kind::pressed, 0, 0, 1, 0}] = select;
    bindings_[{event_kind::pressed, 1, 0, 1, 0}] = select;
    bindings_[{event_kind::pressed, 2, 0, 1, 0}] = rectangle(false);
    bindings_[{event_kind::pressed, 3, 0, 1, 0}] = rectangle(false);
    bindings_[{event_kind::pressed, 0, 0, 0, 0}] = select;
    bindings_[{event_kind::pressed, 1, 0, 0, 0}] = add;
    bindings_[{event_kind::pressed, 2, 0, 0, 0}] = rectangle(false);
    bindings_[{event_kind::pressed, 3, 0, 0, 0}] = rectangle(true);
    // The release half of a press on a selected cell. Without Ctrl it narrows the selection to
    // that cell or line, with Ctrl it removes it. A Ctrl press that has just added a cell was
    // recorded as not on selected, so its release does not match and the cell stays.
    bindings_[{event_kind::released, 0, 1, 0, 0}] = select;
    bindings_[{event_kind::released, 1, 1, 0, 0}] = remove;
    bindings_[{event_kind::pressed, 2, 1, 0, 0}] = rectangle(false);
    bindings_[{event_kind::pressed, 3, 1, 0, 0}] = rectangle(true);
    // Button 2 selects only when pressed outside the selection. On a selected cell there is no
    // entry, so the selection is kept.
    bindings_[{event_kind::pressed, 0, 0, 1, 2}] = select;
    bindings_[{event_kind::pressed, 0, 0, 0, 2}] = select;
}

// Turns the target of an event into cells: a row header stands for the cells of its row, a column
// header for those of its column, and other origins for the position itself. A header of a table
// without cells on that line gives an empty list.
std::vector<vector2i> table::entry_list(const vector2i& position, event_origin origin) const {
    std::vector<vector2i> out;
    if (origin == event_origin::row) {
        const int n = column_count();
        out.reserve(static_cast<std::size_t>(n));
        for (int c = 0; c < n; ++c) out.push_back(vector2i{position.x(), c});
    } else if (origin == event_origin::column) {
        const int n = row_count();
        out.reserve(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) out.push_back(vector2i{r, position.y()});
    } else {
        out.push_back(position);
    }
    return out;
}

// Looks up and runs the handler for a cell or header event. The result is none when refused, 0 for
// an unmodified double press and for a drag start, which are dealt with here, and otherwise the
// event type.
int table::dispatch_cell_event(const vector2i& position, event_origin origin, const event& e) {
    if (refused_while_filling(__func__)) return event_kind::none;
    if (bindings_.empty()) fill_bindings();
    const key_modifiers_state& k = e.key_modifiers_state;
    // Packs Ctrl into bit 0 and Shift into bit 1, the numbers used in fill_bindings. Alt has no
    // influence on the choice.
    const int modifiers = k.ctrl && k.shift ? 3 : k.shift ? 2 : k.ctrl ? 1 : 0;
    // Both flags are taken at the press, before a handler changes the selection, and kept in
    // members. The release that follows is looked up with the state the press found, not with the
    // one the press produced.
    if (e.event_type == event_kind::pressed) {
        press_selection_empty_ = selection_.empty();
        bool was_selected = selection_.is_selected(position);
        const table_select_mode mode = selection_.mode_;
        if (mode == table_select_mode::cell || mode == table_select_mode::cells) {
            // A whole row or column counts as selected only when every one
            // of its cells is (the AND starts from true).
            if (origin == event_origin::row) {
                was_selected = true;
                for (int c = 0, n = column_count(); c < n && was_selected; ++c)
                    was_selected = selection_.is_selected(vector2i{position.x(), c});
            } else if (origin == event_origin::column) {
                was_selected = true;
                for (int r = 0, n = row_count(); r < n && was_selected; ++r)
                    was_selected = selection_.is_selected(vector2i{r, position.y()});
            }
        }
        press_was_selected_ = was_selected;
    }
    // The last part is the event's i_value, matched against the button column of the table.
    const cell_event_key key{e.event_type, modifiers, press_was_selected_ ? 1 : 0, press_selection_empty_ ? 1 : 0,
                             e.i_value};
    // Also tests the stored function, since calling an empty std::function throws.
    if (auto it = bindings_.find(key); it != bindings_.end() && it->second) it->second(*this, position, origin, e);
    // fill_bindings has no entry for double presses, so this only reports the selection that the
    // presses before it left.
    if (e.event_type == event_kind::double_pressed && modifiers == 0) {
        send_selection_event(event_kind::double_pressed);
        return 0;
    }
    if (e.event_type == event_kind::drag_started) {
        start_drag(position, e);
        return 0;
    }
    return e.event_type;
}

// ---- Selection handlers -------------------------------------------------------------

void table::select_on_event(const vector2i& position, event_origin origin, const event&) {
    if (refused_while_filling(__func__)) return;
    selection_.empty_maps();
    for (const vector2i& c : entry_list(position, origin)) selection_.select(c);
    send_selection_event(event_kind::selection_changed);
}

// Whether cells pile up is decided in select: in a single-pick mode each one still replaces the
// one before.
void table::add_to_selection_on_event(const vector2i& position, event_origin origin, const event&) {
    if (refused_while_filling(__func__)) return;
    for (const vector2i& c : entry_list(position, origin)) selection_.select(c);
    send_selection_event(event_kind::selection_changed);
}

void table::remove_from_selection_on_event(const vector2i& position, event_origin origin, const event&) {
    if (refused_while_filling(__func__)) return;
    for (const vector2i& c : entry_list(position, origin)) selection_.deselect(c);
    send_selection_event(event_kind::selection_changed);
}

// Selects the rectangle between the current cell and the position, on top of the old selection if
// add is set. From (2, 1) to (5, 3) it covers rows 2..5 and columns 1..3.
void table::select_rectangle_on_event(const vector2i& position, event_origin, const event&, bool add) {
    if (refused_while_filling(__func__)) return;
    // Rectangles stay inside the grid: a header position (-1) counts as the
    // first row or column.
    const int max_row = std::max(row_count() - 1, 0);
    const int max_column = std::max(column_count() - 1, 0);
    // Copied before the selection is emptied and refilled, because select moves current_ along.
    const vector2i from{std::clamp(selection_.current_.x(), 0, max_row),
                        std::clamp(selection_.current_.y(), 0, max_column)};
    const vector2i to{std::clamp(position.x(), 0, max_row), std::clamp(position.y(), 0, max_column)};
    if (!add) selection_.empty_maps();
    const int r0 = std::min(from.x(), to.x());
    const int r1 = std::max(from.x(), to.x());
    const int c0 = std::min(from.y(), to.y());
    const int c1 = std::max(from.y(), to.y());
    // add_block ignores the mode, so single-pick modes go through select, which keeps one cell.
    if (selects_one(selection_.mode_)) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) selection_.select(vector2i{r, c});
    } else {
        selection_.add_block(r0, r1, c0, c1);
    }
    // The cell is already part of the block; this call makes it the current one, so the next
    // rectangle starts from here and not from the first corner. In a single-pick mode it is also
    // the cell that remains.
    selection_.select(to);
    send_selection_event(event_kind::selection_changed);
}

// ---- Selection event ----------------------------------------------------------------

event table::make_selection_event(event_kind::kind kind) {
    if (refused_while_filling(__func__)) return event();
    const vector2i current = selection_.current_;
    const int r = current.x();
    const int c = current.y();
    const table_select_mode mode = selection_.mode_;
    const bool by_rows = selects_rows(mode);
    const bool by_columns = selects_columns(mode);
    const bool by_cells = selects_cells(mode);
    // Only the list that fits the mode is built; the other one stays empty.
    const std::vector<int> picked = by_rows      ? selection_.int_set_to_vector()
                                    : by_columns ? selection_.selected_columns()
                                                 : std::vector<int>();
    const std::vector<vector2i> picked_cells = by_cells ? selection_.selected_cells() : std::vector<vector2i>();
    event e;
    e.type = item_type_table;
    e.event_type = kind;
    e.id = id_;
    e.string_id = string_id_;
    if (auto* hc = dynamic_cast<table_header_cell*>(cell_for_reading(r, c))) e.event_name = hc->text();
    e.a_data = r;
    e.b_data = c;
    auto cell_id = [](item* i) {
        auto* b = dynamic_cast<table_header_cell_base*>(i);
        return b != nullptr ? b->cell_id_ : invalid_id;
    };
    // Headers are read where they are (a missing one, as every row header of
    // a windowed table, reads as no id and an empty string id), without a
    // stand-in made for each of many thousand selected rows.
    auto string_id = [](const item* i) { return i != nullptr ? i->get_string_id() : std::string(); };
    // One entry per pick in each list (two numbers per cell).
    const std::size_t picks = by_cells ? picked_cells.size() : picked.size();
    e.l_value.reserve(by_cells ? 2 * picks : picks);
    e.l_value_ids.reserve(picks);
    if (!by_cells) e.s_data.reserve(picks);
    // With rows 2 and 5 picked and headers whose string ids are a and b, l_value becomes 2, 5 and
    // s_data becomes a|b once the last separator is removed.
    if (by_rows) {
        for (int q : picked) {
            item* h = table_detail::child_at(row_headers_, q);
            e.l_value.push_back(q);
            e.l_value_ids.push_back(cell_id(h));
            e.s_data += string_id(h);
            e.s_data += '|';
        }
        item* h = table_detail::child_at(row_headers_, r);
        e.caller_id = cell_id(h);
        e.caller_string_id = string_id(h);
        e.i_value = r;
        e.s_value = string_id(h);
    } else if (by_columns) {
        for (int k : picked) {
            item* h = table_detail::child_at(column_headers_, k);
            e.l_value.push_back(k);
            e.l_value_ids.push_back(cell_id(h));
            e.s_data += string_id(h);
            e.s_data += '|';
        }
        item* h = table_detail::child_at(column_headers_, c);
        e.caller_id = cell_id(h);
        e.caller_string_id = string_id(h);
        e.i_value = c;
        // For columns s_value is the header's text, whereas for rows it is the header's string id.
        if (auto* hc = dynamic_cast<table_header_cell*>(h)) e.s_value = hc->text();
    } else if (by_cells) {
        for (const vector2i& q : picked_cells) {
            item* w = cell_for_reading(q.x(), q.y());
            // Cells take two numbers each, row then column, so l_value is twice as long as
            // l_value_ids.
            e.l_value.push_back(q.x());
            e.l_value.push_back(q.y());
            e.l_value_ids.push_back(cell_id(w));
            // Only cells of this type add text to s_data, so its parts need not match the cells
            // one to one.
            if (auto* hc = dynamic_cast<table_header_cell*>(w)) {
                e.s_data += hc->text();
                e.s_data += '|';
            }
        }
        item* w = cell_for_reading(r, c);
        e.caller_id = cell_id(w);
        e.caller_string_id = w != nullptr ? w->get_string_id() : std::string();
        e.i_value = -1;
        if (auto* hc = dynamic_cast<table_header_cell*>(w)) e.s_value = hc->text();
    }
    // Removes the separator after the last part only. An empty last string id still leaves the bar
    // before it, so the number of parts is kept.
    if (!e.s_data.empty()) e.s_data.pop_back();
    return e;
}

// The event goes out even when the record has not changed, as for a double press; only the redraw
// depends on the change.
void table::send_selection_event(event_kind::kind kind) {
    if (refused_while_filling(__func__)) return;
    // A selection changed by the handlers or the keys shows at the next draw.
    if (selection_.changed_) {
        mark_dirty();
        show_selection_in_rows();
    }
    send_event(make_selection_event(kind));
}

// A column header acts in the column and cell modes and is ignored in the others. Row -1 marks the
// header position, and the column origin makes the handlers expand it to the whole column.
void table::on_column_header_event(int column, const event& e) {
    const table_select_mode mode = selection_.mode_;
    if (selects_columns(mode) || selects_cells(mode)) {
        dispatch_cell_event(vector2i{-1, column}, event_origin::column, e);
    }
}

void table::on_row_header_event(int row, const event& e) {
    const table_select_mode mode = selection_.mode_;
    if (mode == table_select_mode::row || mode == table_select_mode::rows || mode == table_select_mode::cell ||
        mode == table_select_mode::cells) {
        dispatch_cell_event(vector2i{row, -1}, event_origin::row, e);
    }
}

// ---- Keys ---------------------------------------------------------------------------

bool table::on_key(int key, int* key_action) {
    if (refused_while_filling(__func__)) return false;
    const bool result = container::on_key(key, key_action);
    const key_modifiers_state modifiers = get_key_modifiers_state();
    if (key_action == nullptr || *key_action != key_action_down) return result;
    const table_select_mode mode = selection_.mode_;
    const int rows = row_count();

    if ((key == key_up || key == key_down) && mode == table_select_mode::rows) {
        // Nothing to move to in an empty table.
        if (rows <= 0) return result;
        // The current row may lie outside the present rows, so it is brought inside before the
        // step.
        const int current = std::clamp(selection_.current_.x(), 0, rows - 1);
        int target = current;
        // At the first or last row the target stays where it is, but the row is still selected,
        // reported and scrolled to.
        if (key == key_up && current > 0) target = current - 1;
        if (key == key_down && current + 1 < rows) target = current + 1;
        const vector2i cell{target, selection_.current_.y()};
        // Shift adds the row reached to the selection. Going back over rows already added does not
        // remove them.
        if (modifiers.shift) {
            selection_.select(cell);
        } else {
            selection_.select_only(cell);
        }
        send_selection_event(event_kind::selection_changed);
        scroll_to_row(target);
        return true;
    }

    if (key == key_a && modifiers.ctrl && !modifiers.shift && !modifiers.alt) {
        // Every row (q, 0), every column (0, k) or every cell, rows outer, as
        // one block: the same record and current cell (the last one) as
        // selecting them one by one.
        const int columns = column_count();
        // Stays empty for single-pick modes and for an empty table; the key then falls through to
        // the container's answer.
        std::optional<vector2i> last;
        if (mode == table_select_mode::rows && rows > 0) {
            last = vector2i{rows - 1, 0};
        } else if (mode == table_select_mode::columns && columns > 0) {
            last = vector2i{0, columns - 1};
        } else if (mode == table_select_mode::cells && rows > 0 && columns > 0) {
            last = vector2i{rows - 1, columns - 1};
        }
        if (last) {
            // With three rows in rows mode the block is rows 0..2 of column 0 and the current cell
            // becomes (2, 0). It has to be set by hand because add_block does not do it.
            selection_.empty_maps();
            selection_.add_block(0, last->x(), 0, last->y());
            selection_.current_ = *last;
            send_selection_event(event_kind::selection_changed);
            return true;
        }
    }
    return result;
}

}  // namespace kesh::kglui
