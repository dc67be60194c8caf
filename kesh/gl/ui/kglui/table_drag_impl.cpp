// Dragging a table's selection out of the table, and dropping selected rows
// at another place of the same table: the drop test, the row move, the
// scrolling while the pointer rests near an edge and the drop marker.

#include <algorithm>
#include <cstddef>
#include <utility>

#include <GL/glew.h>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/state_keeper.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_children.h"
#include "kesh/gl/ui/kglui/widget.h"

namespace kesh::kglui {

namespace {

constexpr colour4d drop_marker_colour{1.0, 1.0, 1.0, 1.0};

using table_detail::child_at;
using table_detail::child_count;

int cell_id_of(const item* i) {
    auto* b = dynamic_cast<const table_header_cell_base*>(i);
    return b != nullptr ? b->cell_id_ : invalid_id;
}

// Moves the child at `from` to `to`, shifting the children in between.
void move_child(container* c, int from, int to) {
    if (c == nullptr || from == to || from < 0 || to < 0 || from >= child_count(c) || to >= child_count(c)) return;
    c->look_changed();
    auto first = c->items_.begin();
    if (from < to) {
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
        std::rotate(first + to, first + from, first + from + 1);
    }
}

// The vertical scroll offset of the cell area (0 or negative).
int vertical_offset(const container* cells) {
    if (cells == nullptr || !cells->v_bar_shown_ || !cells->v_scroll_bar_) return 0;
    return static_cast<int>(-(cells->content_size_.y() - cells->size_.y()) * cells->v_scroll_bar_->value_);
}

}  // namespace

// ---- Dragging out ---------------------------------------------------------------------

void table::start_drag(const vector2i&, const event&) {
    start_drag();
}

void table::set_cells_draggable(bool draggable) {
    if (cells_draggable_ == draggable) return;
    cells_draggable_ = draggable;
    // Each cell takes it at its next layout.
    if (cells_ != nullptr) {
        for (int i = 0; i < child_count(cells_); ++i) {
            for (item* cell : row_widget(i)->items_) cell->changed_ = true;
        }
    }
    mark_dirty();
}

void table::start_drag() {
    if (refused_while_filling(__func__)) return;
    drag_record r;
    r.source_id = id_;
    r.source_string_id = string_id_;
    r.entry_id = invalid_id;
    r.source = this;
    r.kind = selection_.selected_cells().size() <= 1 ? drag_kind_single : drag_kind_multiple;
    const table_select_mode mode = selection_.mode_;
    const vector2i current = selection_.current_;
    if (selects_rows(mode) || selects_columns(mode)) {
        const bool rows = selects_rows(mode);
        const std::vector<int> picked = rows ? selection_.int_set_to_vector() : selection_.selected_columns();
        container* headers = rows ? row_headers_ : column_headers_;
        for (int q : picked) {
            item* h = child_at(headers, q);
            r.indices.push_back(q);
            r.ids.push_back(cell_id_of(h));
            if (h != nullptr) r.text += h->get_string_id();
            r.text += '|';
        }
        r.entry_id = cell_id_of(child_at(headers, rows ? current.x() : current.y()));
    } else if (selects_cells(mode)) {
        for (const vector2i& q : selection_.selected_cells()) {
            item* w = cell_for_reading(q.x(), q.y());
            r.indices.push_back(q.x());
            r.indices.push_back(q.y());
            r.ids.push_back(cell_id_of(w));
            if (w != nullptr) r.text += w->get_string_id();
            r.text += '|';
        }
        r.entry_id = cell_id_of(cell_for_reading(current.x(), current.y()));
    }
    if (!r.text.empty()) r.text.pop_back();
    // Ignored by the interface while another drag is under way.
    kglui_interface::instance()->begin_drag(r);
}

// ---- Dropping rows ----------------------------------------------------------------------

bool table::row_drag_allowed(const drag_record& payload) const {
    // The rows of a windowed table are the caller's records: they are not moved here.
    return payload.source == this && rows_draggable_ && !windowed_ && selects_rows(selection_.mode_);
}

int table::row_at_drop_point(const vector2i& local_point) const {
    const int rows = row_count();
    if (cells_ == nullptr) return rows;
    // In the cell area's content, where the rows lie before scrolling.
    const int y = local_point.y() - cells_->position_.y() - vertical_offset(cells_);
    for (int i = 0; i < rows; ++i) {
        item* u = child_at(cells_, i);
        if (u == nullptr || !u->visible_) continue;
        if (u->position_.y() + u->get_height() / 2 >= y) return i;
    }
    return rows;
}

bool table::accepts_drop(const drag_record& payload, const vector2i& local_point) {
    if (!row_drag_allowed(payload)) return container::accepts_drop(payload, local_point);
    const int rows = row_count();
    // An empty table has no place to take rows to.
    if (rows <= 0) {
        drop_row_ = -1;
        return false;
    }
    drop_row_ = row_at_drop_point(local_point);
    return drop_row_ >= 0 && drop_row_ <= rows;
}

void table::on_drag_over(const drag_record& payload, const vector2i& local_point) {
    if (!row_drag_allowed(payload)) {
        container::on_drag_over(payload, local_point);
        return;
    }
    drop_hover_ = true;
    drag_point_ = local_point;
}

void table::on_drag_leave() {
    drop_hover_ = false;
    drop_row_ = -1;
    container::on_drag_leave();
}

void table::on_drop(const drag_record& payload, const vector2i& local_point) {
    if (row_drag_allowed(payload) && row_count() > 0 && drop_row_ >= 0 && drop_row_ <= row_count()) {
        move_selected_rows(drop_row_);
        on_drag_leave();
        return;
    }
    container::on_drop(payload, local_point);
}

void table::move_selected_rows(int target) {
    if (refused_while_filling(__func__)) return;
    const int rows = row_count();
    if (cells_ == nullptr || row_headers_ == nullptr || rows <= 0 || windowed_) return;
    target = std::clamp(target, 0, rows);

    // The selected rows that still exist, in ascending order.
    std::vector<highlight_widget*> moved;
    for (int q : selection_.int_set_to_vector()) {
        if (q < 0 || q >= rows) continue;
        if (highlight_widget* w = row_widget(q)) moved.push_back(w);
    }

    int t = target;
    for (highlight_widget* w : moved) {
        const auto at = std::find(cells_->items_.begin(), cells_->items_.end(), w);
        if (at == cells_->items_.end()) continue;
        const int k = static_cast<int>(at - cells_->items_.begin());
        if (w->parity_index_ < target) t -= 1;
        const int to = std::clamp(t, 0, rows - 1);
        move_child(cells_, k, to);
        move_child(row_headers_, k, to);
        t += 1;
    }

    selection_.empty_maps();
    selection_.current_ = vector2i{0, 0};
    selection_.changed_ = true;
    for (int i = 0; i < rows; ++i) {
        highlight_widget* u = row_widget(i);
        if (u == nullptr) continue;
        if (u->parity_index_ != i) {
            u->parity_index_ = i;
            u->update_colours();
        }
        if (std::find(moved.begin(), moved.end(), u) != moved.end()) selection_.select(vector2i{i, 0});
    }
    // The headers answer for their new index; the cells' callbacks are set
    // again at the next layout pass.
    for (int i = 0; i < rows; ++i) {
        if (item* h = child_at(row_headers_, i)) {
            install_header_callbacks(h, i, true);
            h->changed_ = true;
        }
    }
    callbacks_stale_ = true;

    event dropped = make_selection_event(event_kind::reordered);
    dropped.a_data = target;
    send_event(std::move(dropped));
    send_selection_event(event_kind::selection_changed);
    mark_dirty();
}

// ---- While dragging ----------------------------------------------------------------------

bool table::row_drop_active() const {
    const kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr || !ui->dragging_ || !drop_hover_) return false;
    if (!row_drag_allowed(ui->drag_payload_)) return false;
    const int rows = row_count();
    return rows > 0 && drop_row_ >= 0 && drop_row_ <= rows;
}

void table::auto_scroll_while_dragging() {
    const int rows = row_count();
    if (cells_ == nullptr || rows <= 0 || !cells_->v_bar_shown_ || !cells_->v_scroll_bar_) return;
    slider& bar = *cells_->v_scroll_bar_;
    const double step = 0.1 / rows;
    const int y = drag_point_.y() - cells_->position_.y();
    double value = bar.value_;
    if (y <= header_height_) {
        value -= step;
    } else if (y >= cells_->size_.y() - header_height_) {
        value += step;
    }
    if (value == bar.value_) return;
    cells_->set_vertical_scroll(value);
    cells_->update_size();
}

void table::draw_items(const vector2i& position, float opacity) {
    container::draw_items(position, opacity);
    if (!row_drop_active()) return;
    auto_scroll_while_dragging();
    // Just below the upper edge of the drop row, or just above the lower
    // edge of the last row when the rows go to the end.
    const int rows = row_count();
    item* u = child_at(cells_, std::clamp(drop_row_, 0, rows - 1));
    if (u == nullptr) return;
    int y = position.y() + cells_->position_.y() + u->position_.y() + u->display_offset_.y();
    y += drop_row_ == rows ? u->get_height() - 2 : 1;
    kglui_interface* ui = kglui_interface::instance();
    const gl::state_keeper keep_width(gl::gs_line_width);
    glLineWidth(2.0f * ui->get_zoom() * ui->get_ui_scale());
    ui->set_colour(drop_marker_colour, draw_mode::colour, opacity, 1.0f, false);
    const auto fy = static_cast<float>(y);
    const auto fx = static_cast<float>(position.x() + cells_->position_.x());
    gl::engine::instance().draw_line(fx, fy, fx + static_cast<float>(u->get_width()), fy);
}

}  // namespace kesh::kglui
