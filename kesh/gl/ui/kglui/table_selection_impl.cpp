// The table's selection record, the mouse binding table that turns cell
// events into selection changes, the selection event and the keys.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_children.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

constexpr int key_up = 38;
constexpr int key_down = 40;
constexpr int key_a = 65;
constexpr int key_action_down = 1;

bool single_mode(int mode) {
    return mode == table_select_row || mode == table_select_column || mode == table_select_cell;
}

}  // namespace

// ---- table_selection ------------------------------------------------------------

void table_selection::empty_maps() {
    rows_.clear();
    columns_.clear();
    changed_ = true;
}

void table_selection::select(const vector2i& cell) {
    if (single_mode(mode_)) clear();
    rows_[cell.x()].insert(cell.y());
    columns_[cell.y()].insert(cell.x());
    current_ = cell;
    changed_ = true;
}

void table_selection::select_range(const std::vector<vector2i>& cells) {
    for (const vector2i& c : cells) select(c);
    changed_ = true;
}

void table_selection::clear() {
    empty_maps();
    current_ = vector2i{0, 0};
}

void table_selection::select_only(const vector2i& cell) {
    empty_maps();
    rows_[cell.x()].insert(cell.y());
    columns_[cell.y()].insert(cell.x());
    current_ = cell;
}

void table_selection::replace(const std::vector<vector2i>& cells) {
    empty_maps();
    select_range(cells);
}

void table_selection::deselect(const vector2i& cell) {
    const int r = cell.x();
    const int c = cell.y();
    if (mode_ == table_select_row || mode_ == table_select_rows) {
        rows_.erase(r);
        for (auto& [column, set] : columns_) set.erase(r);
    } else if (mode_ == table_select_column || mode_ == table_select_columns) {
        columns_.erase(c);
        for (auto& [row, set] : rows_) set.erase(c);
    } else {
        if (auto it = rows_.find(r); it != rows_.end()) {
            it->second.erase(c);
            if (it->second.empty()) rows_.erase(it);
        }
        if (auto it = columns_.find(c); it != columns_.end()) {
            it->second.erase(r);
            if (it->second.empty()) columns_.erase(it);
        }
    }
    current_ = cell;
    changed_ = true;
}

void table_selection::set_mode(int mode) {
    mode_ = mode;
    changed_ = true;
}

bool table_selection::is_cell_selected(const vector2i& cell) const {
    auto it = rows_.find(cell.x());
    return it != rows_.end() && it->second.count(cell.y()) != 0;
}

bool table_selection::is_selected(const vector2i& cell) const {
    switch (mode_) {
        case table_select_row:
        case table_select_rows:
            return rows_.count(cell.x()) != 0;
        case table_select_column:
        case table_select_columns:
            return columns_.count(cell.y()) != 0;
        case table_select_cell:
        case table_select_cells:
            return is_cell_selected(cell);
        default:
            return false;
    }
}

std::vector<int> table_selection::int_set_to_vector() const {
    std::vector<int> out;
    out.reserve(rows_.size());
    for (const auto& entry : rows_) out.push_back(entry.first);
    return out;
}

std::vector<int> table_selection::selected_columns() const {
    std::vector<int> out;
    out.reserve(columns_.size());
    for (const auto& entry : columns_) out.push_back(entry.first);
    return out;
}

std::vector<vector2i> table_selection::selected_cells() const {
    std::vector<vector2i> out;
    for (const auto& [row, set] : rows_)
        for (int column : set) out.push_back(vector2i{row, column});
    return out;
}

void table_selection::clip(int rows, int columns) {
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    bool changed = false;
    auto clip_map = [&changed](std::map<int, std::set<int>>& keyed, int key_limit, int value_limit) {
        for (auto it = keyed.begin(); it != keyed.end();) {
            if (it->first >= key_limit || it->first < 0) {
                it = keyed.erase(it);
                changed = true;
                continue;
            }
            auto& set = it->second;
            auto from = set.lower_bound(value_limit);
            if (from != set.end()) {
                set.erase(from, set.end());
                changed = true;
            }
            ++it;
        }
    };
    clip_map(rows_, rows, columns);
    clip_map(columns_, columns, rows);
    const vector2i clamped{std::clamp(current_.x(), 0, std::max(rows - 1, 0)),
                           std::clamp(current_.y(), 0, std::max(columns - 1, 0))};
    if (clamped != current_) {
        current_ = clamped;
        changed = true;
    }
    if (changed) changed_ = true;
}

// ---- Binding table ------------------------------------------------------------------

void table::fill_bindings() {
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
    bindings_[{1, 0, 0, 1, 0}] = select;
    bindings_[{1, 1, 0, 1, 0}] = select;
    bindings_[{1, 2, 0, 1, 0}] = rectangle(false);
    bindings_[{1, 3, 0, 1, 0}] = rectangle(false);
    bindings_[{1, 0, 0, 0, 0}] = select;
    bindings_[{1, 1, 0, 0, 0}] = add;
    bindings_[{1, 2, 0, 0, 0}] = rectangle(false);
    bindings_[{1, 3, 0, 0, 0}] = rectangle(true);
    bindings_[{2, 0, 1, 0, 0}] = select;
    bindings_[{2, 1, 1, 0, 0}] = remove;
    bindings_[{1, 2, 1, 0, 0}] = rectangle(false);
    bindings_[{1, 3, 1, 0, 0}] = rectangle(true);
    bindings_[{1, 0, 0, 1, 2}] = select;
    bindings_[{1, 0, 0, 0, 2}] = select;
}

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

int table::dispatch_cell_event(const vector2i& position, event_origin origin, const event& e) {
    if (bindings_.empty()) fill_bindings();
    const key_modifiers_state& k = e.key_modifiers_state;
    const int modifiers = k.ctrl && k.shift ? 3 : k.shift ? 2 : k.ctrl ? 1 : 0;
    if (e.event_type == cell_event_press) {
        press_selection_empty_ = selection_.rows_.empty();
        bool was_selected = selection_.is_selected(position);
        const int mode = selection_.mode_;
        if (mode == table_select_cell || mode == table_select_cells) {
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
    const cell_event_key key{e.event_type, modifiers, press_was_selected_ ? 1 : 0, press_selection_empty_ ? 1 : 0,
                             e.i_value};
    if (auto it = bindings_.find(key); it != bindings_.end() && it->second) it->second(*this, position, origin, e);
    if (e.event_type == cell_event_double_press && modifiers == 0) {
        send_selection_event(cell_event_double_press);
        return 0;
    }
    if (e.event_type == cell_event_drag_start) {
        start_drag(position, e);
        return 0;
    }
    return e.event_type;
}

// ---- Selection handlers -------------------------------------------------------------

void table::select_on_event(const vector2i& position, event_origin origin, const event&) {
    selection_.empty_maps();
    for (const vector2i& c : entry_list(position, origin)) selection_.select(c);
    send_selection_event(13);
}

void table::add_to_selection_on_event(const vector2i& position, event_origin origin, const event&) {
    for (const vector2i& c : entry_list(position, origin)) selection_.select(c);
    send_selection_event(13);
}

void table::remove_from_selection_on_event(const vector2i& position, event_origin origin, const event&) {
    for (const vector2i& c : entry_list(position, origin)) selection_.deselect(c);
    send_selection_event(13);
}

void table::select_rectangle_on_event(const vector2i& position, event_origin, const event&, bool add) {
    // Rectangles stay inside the grid: a header position (-1) counts as the
    // first row or column.
    const int max_row = std::max(row_count() - 1, 0);
    const int max_column = std::max(column_count() - 1, 0);
    const vector2i from{std::clamp(selection_.current_.x(), 0, max_row),
                        std::clamp(selection_.current_.y(), 0, max_column)};
    const vector2i to{std::clamp(position.x(), 0, max_row), std::clamp(position.y(), 0, max_column)};
    if (!add) selection_.empty_maps();
    const int r0 = std::min(from.x(), to.x());
    const int r1 = std::max(from.x(), to.x());
    const int c0 = std::min(from.y(), to.y());
    const int c1 = std::max(from.y(), to.y());
    if (single_mode(selection_.mode_)) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) selection_.select(vector2i{r, c});
    } else {
        // The same cells as one select each, in ascending order with hints,
        // so that a range of many thousand rows stays quick.
        std::vector<std::set<int>*> by_column;
        for (int c = c0; c <= c1; ++c) by_column.push_back(&selection_.columns_[c]);
        auto row_hint = selection_.rows_.lower_bound(r0);
        for (int r = r0; r <= r1; ++r) {
            row_hint = selection_.rows_.try_emplace(row_hint, r);
            std::set<int>& row_set = row_hint->second;
            ++row_hint;
            for (int c = c0; c <= c1; ++c) {
                row_set.insert(row_set.end(), c);
                std::set<int>& column_set = *by_column[static_cast<std::size_t>(c - c0)];
                column_set.insert(column_set.end(), r);
            }
        }
        selection_.changed_ = true;
    }
    selection_.select(to);
    send_selection_event(13);
}

// ---- Selection event ----------------------------------------------------------------

event table::make_selection_event(int event_type) {
    // Cells out of view are read through the filler: what it changes in the
    // table waits until the event is made.
    window_work work(*this);
    // The selection as it stands now: the filler may change it while cells
    // are read.
    const vector2i current = selection_.current_;
    const int r = current.x();
    const int c = current.y();
    const int mode = selection_.mode_;
    const bool by_rows = mode == table_select_row || mode == table_select_rows;
    const bool by_columns = mode == table_select_column || mode == table_select_columns;
    const bool by_cells = mode == table_select_cell || mode == table_select_cells;
    const std::vector<int> picked = by_rows      ? selection_.int_set_to_vector()
                                    : by_columns ? selection_.selected_columns()
                                                 : std::vector<int>();
    const std::vector<vector2i> picked_cells = by_cells ? selection_.selected_cells() : std::vector<vector2i>();
    event e;
    e.type = item_type_table;
    e.event_type = event_type;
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
        if (auto* hc = dynamic_cast<table_header_cell*>(h)) e.s_value = hc->text();
    } else if (by_cells) {
        for (const vector2i& q : picked_cells) {
            item* w = cell_for_reading(q.x(), q.y());
            e.l_value.push_back(q.x());
            e.l_value.push_back(q.y());
            e.l_value_ids.push_back(cell_id(w));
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
    if (!e.s_data.empty()) e.s_data.pop_back();
    return e;
}

void table::send_selection_event(int event_type) {
    // A selection changed by the handlers or the keys shows at the next draw.
    if (selection_.changed_) dirty_ = true;
    send_event(make_selection_event(event_type));
}

void table::on_column_header_event(int column, const event& e) {
    const int mode = selection_.mode_;
    if (mode >= table_select_column && mode <= table_select_cells) {
        dispatch_cell_event(vector2i{-1, column}, event_origin::column, e);
    }
}

void table::on_row_header_event(int row, const event& e) {
    const int mode = selection_.mode_;
    if (mode == table_select_row || mode == table_select_rows || mode == table_select_cell ||
        mode == table_select_cells) {
        dispatch_cell_event(vector2i{row, -1}, event_origin::row, e);
    }
}

// ---- Keys ---------------------------------------------------------------------------

bool table::on_key(int key, int* key_action) {
    const bool result = container::on_key(key, key_action);
    const key_modifiers_state modifiers = get_key_modifiers_state();
    if (key_action == nullptr || *key_action != key_action_down) return result;
    const int mode = selection_.mode_;
    const int rows = row_count();

    if ((key == key_up || key == key_down) && mode == table_select_rows) {
        // Nothing to move to in an empty table.
        if (rows <= 0) return result;
        const int current = std::clamp(selection_.current_.x(), 0, rows - 1);
        int target = current;
        if (key == key_up && current > 0) target = current - 1;
        if (key == key_down && current + 1 < rows) target = current + 1;
        const vector2i cell{target, selection_.current_.y()};
        if (modifiers.shift) {
            selection_.select(cell);
        } else {
            selection_.select_only(cell);
        }
        send_selection_event(13);
        scroll_to_row(target);
        return true;
    }

    if (key == key_a && modifiers.ctrl && !modifiers.shift && !modifiers.alt) {
        std::vector<vector2i> cells;
        const int columns = column_count();
        if (mode == table_select_rows) {
            for (int q = 0; q < rows; ++q) cells.push_back(vector2i{q, 0});
        } else if (mode == table_select_columns) {
            for (int k = 0; k < columns; ++k) cells.push_back(vector2i{0, k});
        } else if (mode == table_select_cells) {
            for (int q = 0; q < rows; ++q)
                for (int k = 0; k < columns; ++k) cells.push_back(vector2i{q, k});
        }
        if (!cells.empty()) {
            selection_.replace(cells);
            send_selection_event(13);
            return true;
        }
    }
    return result;
}

}  // namespace kesh::kglui
