#include "kesh/gl/ui/kglui/table.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table_children.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/gl/ui/kglui/look_digest.h"
#include "kesh/config_singleton.h"
#include "kesh/log.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

constexpr colour4d separator_colour{0.2, 0.2, 0.2, 1.0};
constexpr colour4d header_band_colour{0.0, 0.0, 0.0, 1.0};

widget* make_plain_widget() {
    auto* w = new widget("", invalid_id, true, false, true);
    w->margin_ = 0;
    w->spacing_ = 0;
    w->children_are_parts_ = true;
    return w;
}

// A header container: headers side by side on a black band.
widget* make_header_container() {
    widget* w = make_plain_widget();
    w->arrangement_ = arrangement_horizontal;
    w->h_scroll_policy_ = scroll_policy_never;
    w->v_scroll_policy_ = scroll_policy_never;
    w->draw_frame_ = true;
    w->set_colours(header_band_colour, header_band_colour);
    return w;
}

widget* make_separator_container() {
    widget* w = make_plain_widget();
    w->arrangement_ = arrangement_horizontal;
    w->h_scroll_policy_ = scroll_policy_never;
    w->v_scroll_policy_ = scroll_policy_never;
    w->af_ = false;
    return w;
}

using table_detail::child_at;
using table_detail::child_count;

void place(item* i, int x, int y) {
    i->position_ = vector2i{x, y};
    i->placement_ = placement_free;
}

// A separator takes exactly this size: its limits follow, so that a taller
// header row or a wider row-header column widens it as well.
void size_separator(item* s, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    s->set_max_size(std::max(width, s->max_size_.x()), std::max(height, s->max_size_.y()));
    s->set_min_size(width, height);
    s->set_max_size(width, height);
    s->set_size(width, height);
}

}  // namespace

// ---- Construction ---------------------------------------------------------------

table::table(const std::string& name, int id) : container(name, id, true, false, true) {
    children_are_parts_ = true;
    lock_size_update();
    margin_ = 0;
    spacing_ = 0;
    stack_alignment_ = 1;
    h_scroll_policy_ = scroll_policy_never;
    v_scroll_policy_ = scroll_policy_never;
    mark_dirty();

    row_header_frame_ = make_plain_widget();
    row_headers_ = make_header_container();
    row_separators_ = make_separator_container();
    row_header_frame_->add_item(row_headers_);
    row_header_frame_->add_item(row_separators_);
    add_item(row_header_frame_);

    column_header_frame_ = make_plain_widget();
    column_headers_ = make_header_container();
    column_separators_ = make_separator_container();
    column_header_frame_->add_item(column_headers_);
    column_header_frame_->add_item(column_separators_);
    // What the table writes to its column headers and separators it does
    // through a layout pass that lays out every row, which marks them; input
    // marks what it reaches. A frame compares them only then.
    column_header_frame_->tracks_child_looks_ = true;
    add_item(column_header_frame_);

    cells_ = new table_row_area();
    cells_->stack_alignment_ = 1;
    cells_->draw_frame_ = true;
    cells_->batch_children_drawing_ = true;
    // The headers are cells as well, with their separators.
    column_header_frame_->batch_children_drawing_ = true;
    row_header_frame_->batch_children_drawing_ = true;
    add_item(cells_);

    for (item* i : {static_cast<item*>(row_headers_), static_cast<item*>(row_separators_),
                    static_cast<item*>(column_headers_), static_cast<item*>(column_separators_)}) {
        place(i, 0, 0);
    }
    place(row_header_frame_, 0, 0);
    place(column_header_frame_, 0, 0);
    place(cells_, 0, 0);
    row_header_frame_->visible_ = false;
    column_header_frame_->visible_ = false;
    unlock_size_update(true);
}

table::~table() = default;

table_row_area::table_row_area() : widget("", invalid_id, true, false, true) {
    margin_ = 0;
    spacing_ = 0;
    children_are_parts_ = true;
    // The table marks the rows it writes to (and input marks the cells it
    // reaches, which compares their rows): a frame compares only those rows.
    tracks_child_looks_ = true;
}

highlight_widget* table_row_area::row_widget(int index) const {
    if (index < 0 || index >= row_widget_count()) return nullptr;
    return static_cast<highlight_widget*>(items_[static_cast<std::size_t>(index)]);
}

void table_row_area::add_row_widget(highlight_widget* row) {
    add_item(row);
}

// ---- Grid ---------------------------------------------------------------------------

int table::row_count() const {
    return windowed_ ? windowed_rows_ : child_count(row_headers_);
}

int table::column_count() const {
    return child_count(column_headers_);
}

bool table::refused_while_filling(const char* call) const {
    if (!filling_) return false;
    const std::string message = std::string("table::") + call + " is refused while the table's cells are filled";
    KESH_ASSERT_MSG(!filling_, message.c_str());
    return true;
}

item* table::create_cell(int row, int column) {
    if (cell_factory_) {
        const bool outer = std::exchange(filling_, true);
        item* made = cell_factory_(row, column);
        filling_ = outer;
        if (made != nullptr) return made;
    }
    return make_default_cell();
}

table_header_cell* table::make_default_cell() const {
    return new table_header_cell(toolkit_config_switch(cs_table_id_in_cells) ? id_ : invalid_id);
}

item* table::create_header(int index, bool row) {
    auto* h = new table_header_button(id_);
    h->draw_frame_ = true;
    install_header_callbacks(h, index, row);
    h->changed_ = true;
    return h;
}

void table::install_header_callbacks(item* header, int index, bool row) {
    if (auto* b = dynamic_cast<table_header_button*>(header)) {
        b->click_callback_ =
            connected([this, index, row](const item_mouse_event& record) { on_sort_click(index, !row, record); });
    }
    if (row) {
        header->event_callback_ = connected([this, index](const event& e) { on_row_header_event(index, e); });
    } else {
        header->event_callback_ = connected([this, index](const event& e) { on_column_header_event(index, e); });
    }
}

item* table::create_separator(int index, bool vertical) {
    auto* s = new line(0, 0, 1.0f, vertical, invalid_id);
    s->set_colours(separator_colour, separator_colour);
    s->event_callback_ =
        connected([this, index, vertical](const event& e) { on_separator_event(index, vertical, e); });
    return s;
}

// The column headers and separators go from `from` columns to `to`.
void table::resize_column_frames(int from, int to) {
    if (to < from) {
        column_headers_->remove_items_range(to, from - to);
        column_separators_->remove_items_range(to, child_count(column_separators_) - to);
    }
    for (int k = from; k < to; ++k) {
        column_headers_->add_item(create_header(k, false));
        column_separators_->add_item(create_separator(k, true));
    }
}

void table::set_table_size(int rows, int columns) {
    if (refused_while_filling(__func__)) return;
    place_rows([&] { resize_grid(std::max(rows, 0), std::max(columns, 0)); });
}

void table::resize_grid(int rows, int columns) {
    if (row_headers_ == nullptr || column_headers_ == nullptr || cells_ == nullptr) return;
    const int R = row_count();
    const int C = column_count();
    if (rows == R && columns == C) return;
    if (columns != C) {
        measured_texts_.clear();
        spare_row_widgets_.clear();
    }

    if (windowed_) {
        close_cell_menus(child_count(cells_), columns);
        for (int s = 0; s < child_count(cells_); ++s) end_cell_edits(row_widget(s), columns);
        lock_size_update();
        column_headers_->lock_size_update();
        column_separators_->lock_size_update();
        resize_column_frames(C, columns);
        windowed_rows_ = rows;
        sync_row_cells();
        selection_.clip(rows, columns);
        callbacks_stale_ = true;
        column_separators_->unlock_size_update(false);
        column_headers_->unlock_size_update(false);
        unlock_size_update(false);
        mark_dirty();
        // Rows that went or came change what the row widgets show at once.
        update_window_for(true);
        return;
    }

    // A contextual menu open for a cell that goes must not outlive it, and
    // an edit in one ends with its text kept.
    close_cell_menus(rows, columns);
    for (int i = 0; i < child_count(cells_); ++i) {
        end_cell_edits(row_widget(i), i >= rows ? 0 : columns);
        if (i >= rows) let_go_of_row_widget(row_widget(i), true);
    }

    lock_size_update();
    row_headers_->lock_size_update();
    row_separators_->lock_size_update();
    column_headers_->lock_size_update();
    column_separators_->lock_size_update();
    cells_->lock_size_update();

    if (rows < R) {
        row_headers_->remove_items_range(rows, R - rows);
        row_separators_->remove_items_range(rows, child_count(row_separators_) - rows);
    }
    for (int k = R; k < rows; ++k) {
        row_headers_->add_item(create_header(k, true));
        row_separators_->add_item(create_separator(k, false));
    }
    resize_column_frames(C, columns);
    const int existing_rows = child_count(cells_);
    if (rows < existing_rows) cells_->remove_items_range(rows, existing_rows - rows);
    for (int k = existing_rows; k < rows; ++k) cells_->add_row_widget(new highlight_widget(k));
    sync_row_cells();

    // Selected rows, columns and the current cell stay inside the grid.
    selection_.clip(rows, columns);
    callbacks_stale_ = true;

    cells_->unlock_size_update(false);
    column_separators_->unlock_size_update(false);
    column_headers_->unlock_size_update(false);
    row_separators_->unlock_size_update(false);
    row_headers_->unlock_size_update(false);
    unlock_size_update(false);
    mark_dirty();
}

void table::close_cell_menus(int first_row, int first_column, int last_row, bool let_go) {
    // The menus let go of are held here until the pop-up is closed, so that
    // none dies while the interface still shows it.
    std::vector<std::shared_ptr<contextual_menu>> held;
    auto take = [&held, let_go](item* i) {
        if (i == nullptr || !i->get_contextual_menu()) return;
        held.push_back(i->get_contextual_menu());
        if (let_go) i->reset_contextual_menu();
    };
    const int rows = std::min(child_count(cells_), last_row < 0 ? child_count(cells_) : last_row + 1);
    for (int i = 0; i < rows; ++i) {
        highlight_widget* u = row_widget(i);
        if (u == nullptr) continue;
        const int from = i >= first_row ? 0 : std::max(first_column, 0);
        for (int k = from; k < child_count(u); ++k) {
            item* cell = u->items_[static_cast<std::size_t>(k)];
            take(cell);
            if (auto* c = dynamic_cast<table_header_cell*>(cell)) take(c->body_);
        }
    }
    if (held.empty()) return;
    kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr || ui->get_popup() == nullptr) return;
    for (const std::shared_ptr<contextual_menu>& menu : held) {
        if (static_cast<container*>(menu.get()) != ui->get_popup()) continue;
        ui->set_popup(nullptr);
        if (ui->menu_mode() && ui->get_open_menu() == nullptr) ui->end_menu_mode();
        break;
    }
}

void table::sync_row_cells() {
    const int rows = windowed_ ? child_count(cells_) : row_count();
    const int columns = column_count();
    for (int i = 0; i < rows; ++i) {
        highlight_widget* u = row_widget(i);
        if (u == nullptr) continue;
        const int row = windowed_ ? slot_rows_[static_cast<std::size_t>(i)] : i;
        const int filled_from = child_count(u);
        u->lock_size_update();
        while (child_count(u) < columns) {
            item* cell = create_cell(row, child_count(u));
            cell->changed_ = true;
            u->add_item(cell);
        }
        if (child_count(u) > columns) u->remove_items_range(columns, child_count(u) - columns);
        u->unlock_size_update(false);
        // New columns of a windowed row show its values at once.
        if (windowed_) fill_row_widget(i, row, filled_from);
    }
    mark_dirty();
}

void table::set_row_count(int rows) {
    if (column_headers_ == nullptr) return;
    set_table_size(rows, column_count());
}

void table::set_column_count(int columns) {
    if (row_headers_ == nullptr) return;
    set_table_size(row_count(), columns);
}

void table::set_row_height(int height) {
    if (refused_while_filling(__func__)) return;
    header_height_ = std::max(height, 0);
    mark_dirty();
}

void table::set_resize_enabled(bool enabled) {
    resize_enabled_ = enabled;
    // Each separator takes it at the next layout of its header.
    for (container* headers : {static_cast<container*>(row_headers_), static_cast<container*>(column_headers_)}) {
        if (headers == nullptr) continue;
        for (item* h : headers->items_) h->changed_ = true;
    }
    mark_dirty();
}

// ---- Access ---------------------------------------------------------------------------

item* table::item_at(int row, int column) const {
    if (row == -1 && column >= 0) return child_at(column_headers_, column);
    if (row >= 0 && column == -1) return child_at(row_headers_, row);
    if (row < 0 || column < 0) return nullptr;
    if (windowed_) return child_at(slot_of_row(row), column);
    return child_at(row_widget(row), column);
}

void table::release_changed(item* object) {
    // Whatever the holder of the handle wrote shows.
    object->look_changed();
    if (object->changed_) mark_dirty();
}

table::cell_handle table::make_cell_handle(item* cell) {
    if (cell == nullptr) return cell_handle(std::unique_ptr<item>(new table_header_cell(invalid_id)));
    return cell_handle(cell, [this](item* o) { release_changed(o); });
}

table::header_handle table::make_header_handle(item* header) {
    if (header == nullptr) return header_handle(std::unique_ptr<item>(new table_header_button(invalid_id)));
    return header_handle(header, [this](item* o) { release_changed(o); });
}

table::selection_handle table::make_selection_handle(table_selection* selection) {
    if (selection == nullptr) return selection_handle(std::make_unique<table_selection>());
    return selection_handle(selection, [this](table_selection* s) {
        if (s->changed_) mark_dirty();
    });
}

table::cell_handle table::get_cell(int row, int column) {
    if (refused_while_filling(__func__)) return make_cell_handle(nullptr);
    return make_cell_handle(item_at(row, column));
}

table::header_handle table::get_column_header(int column) {
    if (refused_while_filling(__func__)) {
        return make_header_handle(nullptr);
    }
    return make_header_handle(child_at(column_headers_, column));
}

table::header_handle table::get_row_header(int row) {
    if (refused_while_filling(__func__)) {
        return make_header_handle(nullptr);
    }
    return make_header_handle(child_at(row_headers_, row));
}

table::selection_handle table::get_selection() {
    if (refused_while_filling(__func__)) {
        return make_selection_handle(nullptr);
    }
    return make_selection_handle(&selection_);
}

// ---- Layout ---------------------------------------------------------------------------

void table::arrange_items() {
    if (cells_ != nullptr) {
        const vector2i min_before = cells_->min_size_;
        const vector2i max_before = cells_->max_size_;
        const vector2i size_before = cells_->size_;
        cells_->lock_size_update();
        if (auto_resize_) {
            cells_->set_min_size(min_size_.x(), cells_->get_height());
        } else {
            cells_->set_min_size(std::max(0, size_.x()), std::max(0, size_.y() - header_height_));
        }
        cells_->set_max_size(std::max(0, size_.x() - row_header_width_), std::max(0, size_.y() - header_height_));
        const bool limits_changed =
            cells_->min_size_ != min_before || cells_->max_size_ != max_before || cells_->size_ != size_before;
        cells_->unlock_size_update(limits_changed);
    }
    container::arrange_items();
}

void table::update_layout() {
    if (cells_ == nullptr || row_headers_ == nullptr || column_headers_ == nullptr) return;
    container* const locked[] = {this,           cells_,          row_header_frame_, row_headers_,
                                 row_separators_, column_header_frame_, column_headers_, column_separators_};
    for (container* c : locked) c->lock_size_update();

    const table_select_mode mode = selection_.mode_;
    const bool callbacks_stale = callbacks_stale_ || mode != laid_out_mode_;

    place(cells_, row_header_width_, header_height_);
    // Wheel and track scrolls of the cells stop on a row's top.
    {
        const item* first_row = child_at(row_headers_, 0);
        cells_->vertical_scroll_pitch_ =
            windowed_ ? windowed_row_height_ : first_row != nullptr ? first_row->get_height() + cells_->spacing_ : 0;
    }
    place(row_headers_, 0, 0);
    place(row_separators_, 0, 0);
    place(column_headers_, 0, 0);
    place(column_separators_, 0, 0);
    place(row_header_frame_, 0, header_height_);
    row_header_frame_->visible_ = row_header_width_ != 0 && !windowed_;

    auto layout_header = [&](item* hi, item* si, int width, int height, bool highlight) {
        auto* h = dynamic_cast<table_header_cell_base*>(hi);
        if (h == nullptr) return;
        if (h->changed_) {
            if (auto* b = dynamic_cast<table_header_button*>(h)) {
                b->sort_enabled_ = sortable_;
                b->update_sort_arrow();
            }
            h->layout_cell(width, height);
            if (auto* s = dynamic_cast<line*>(si)) {
                s->visible_ = h->visible_;
                s->manipulable_ = resize_enabled_;
                s->cursor_ = resize_enabled_ ? (s->vertical_ ? cursor_size_we : cursor_size_ns) : cursor_arrow;
            }
        }
        if (h->highlight_ != highlight) {
            h->highlight_ = highlight;
            h->changed_ = true;
        }
    };

    if (row_header_frame_->visible_) {
        const bool highlight = selects_rows(mode) || selects_cells(mode);
        int y = 0;
        const int n = row_count();
        for (int i = 0; i < n; ++i) {
            item* h = child_at(row_headers_, i);
            item* s = child_at(row_separators_, i);
            if (h == nullptr || s == nullptr) continue;
            layout_header(h, s, row_header_width_, h->get_height(), highlight);
            place(h, 0, y);
            if (h->visible_) y += h->get_height();
            size_separator(s, row_header_width_ - 2, 5);
            place(s, 1, y - 3);
        }
    }

    place(column_header_frame_, row_header_width_, 0);
    column_header_frame_->visible_ = header_height_ != 0;
    if (column_header_frame_->visible_) {
        const bool highlight = selects_columns(mode) || selects_cells(mode);
        int x = 0;
        const int n = column_count();
        for (int k = 0; k < n; ++k) {
            item* h = child_at(column_headers_, k);
            item* s = child_at(column_separators_, k);
            if (h == nullptr || s == nullptr) continue;
            layout_header(h, s, h->get_width(), header_height_, highlight);
            place(h, x, 0);
            if (h->visible_) x += h->get_width();
            size_separator(s, 5, header_height_ - 2);
            place(s, x - 3, 1);
        }
    }

    // When only cells were written since the last pass (a refresh of the
    // rows' values), only their rows are laid out again: what the others
    // show and where they stand depends on nothing that changed.
    const bool every_row = whole_layout_ || callbacks_stale || selection_.changed_ || selects_cells(mode) ||
                           selects_columns(mode) || (windowed_ && windowed_height_changed_) ||
                           std::any_of(column_headers_->items_.begin(), column_headers_->items_.end(),
                                       [](const item* h) { return h != nullptr && h->changed_; });
    if (every_row) column_header_frame_->look_changed();
    const bool row_mode = selects_rows(mode);
    const auto row_needs_layout = [&](const highlight_widget* u, bool height_changed) {
        if (every_row || height_changed) return true;
        if (u == nullptr) return false;
        if (u->hover_highlight_ != row_mode) return true;
        return std::any_of(u->items_.begin(), u->items_.end(), [](const item* w) {
            return w != nullptr && w->visible_ && (w->changed_ || !w->event_callback_);
        });
    };
    if (windowed_) {
        const int h = windowed_row_height_;
        for (int s = 0; s < child_count(cells_); ++s) {
            const int row = slot_rows_[static_cast<std::size_t>(s)];
            if (row < 0 || !row_needs_layout(row_widget(s), false)) continue;
            layout_row(row_widget(s), row, s, h, windowed_height_changed_, mode, callbacks_stale, every_row);
        }
        windowed_height_changed_ = false;
    } else {
        const int rows = row_count();
        for (int i = 0; i < rows; ++i) {
            item* rh = child_at(row_headers_, i);
            if (rh == nullptr || !row_needs_layout(row_widget(i), rh->changed_)) continue;
            layout_row(row_widget(i), i, -1, rh->get_height(), rh->changed_, mode, callbacks_stale, every_row);
        }
    }
    whole_layout_ = false;

    for (item* h : column_headers_->items_) h->changed_ = false;
    for (item* h : row_headers_->items_) h->changed_ = false;
    dirty_ = false;
    selection_.changed_ = false;
    callbacks_stale_ = false;
    laid_out_mode_ = mode;

    column_separators_->unlock_size_update(true);
    column_headers_->unlock_size_update(true);
    column_header_frame_->unlock_size_update(true);
    row_separators_->unlock_size_update(true);
    row_headers_->unlock_size_update(true);
    row_header_frame_->unlock_size_update(true);
    cells_->unlock_size_update(true);
    unlock_size_update(true);
}

void table::show_selection_in_rows() {
    if (cells_ == nullptr) return;
    const table_select_mode mode = selection_.mode_;
    if (mode != table_select_mode::row && mode != table_select_mode::rows) return;
    for (int s = 0; s < child_count(cells_); ++s) {
        highlight_widget* u = row_widget(s);
        if (u == nullptr) continue;
        int row = s;
        if (windowed_) {
            row = s < static_cast<int>(slot_rows_.size()) ? slot_rows_[static_cast<std::size_t>(s)] : -1;
            if (row < 0) continue;
        }
        const bool selected = selection_.has_row(row);
        if (selected != u->selected_) {
            u->selected_ = selected;
            u->update_colours();
        }
    }
}

void table::layout_row(highlight_widget* u, int i, int slot, int height, bool height_changed, table_select_mode mode,
                       bool callbacks_stale, bool every_row) {
    if (u == nullptr) return;
    ++row_layouts_;
    // What the layout writes into the row's own look; its cells are marked
    // below as they change, and its place and size are found by the look
    // comparison itself.
    const auto row_look = [u] {
        return std::tuple(u->hover_highlight_, u->draw_frame_, u->content_size_, u->bar_size_, u->h_bar_shown_,
                          u->v_bar_shown_);
    };
    const auto row_before = row_look();
    const bool row_mode = selects_rows(mode);
    const bool cell_mode = selects_cells(mode);
    const bool column_mode = selects_columns(mode);
    const bool cell_highlight = column_mode || cell_mode;
    const event_origin origin = row_mode ? event_origin::row : column_mode ? event_origin::column : event_origin::cell;
    u->hover_highlight_ = row_mode;
    if (row_mode) {
        const bool selected = selection_.has_row(i);
        if (selected != u->selected_) {
            u->selected_ = selected;
            u->update_colours();
        }
    }
    // After cells alone were written (not every_row), the row arranges its
    // cells again only when one it lays out comes out of another size or
    // shows no more, or its column or the height changed: a cell laid out
    // again at its size (a value of another width) leaves every cell where
    // the last arrangement put it.
    bool row_changed = false;
    u->lock_size_update();
    const int n = std::min(column_count(), child_count(u));
    for (int k = 0; k < n; ++k) {
        item* w = u->items_[static_cast<std::size_t>(k)];
        item* ch = child_at(column_headers_, k);
        if (w == nullptr || ch == nullptr || !w->visible_) continue;
        const bool laid_out = w->changed_ || ch->changed_ || height_changed;
        // What kind of cell it is matters only to a cell laid out or
        // selected by cell or column.
        auto* cell = laid_out || cell_mode || column_mode ? dynamic_cast<table_header_cell_base*>(w) : nullptr;
        if (laid_out) {
            const vector2i size_before = w->get_size();
            const int placement_before = w->placement_;
            // The default cell marks the looks its setters and its layout
            // write; what it moves or sizes is found by its place.
            if (dynamic_cast<table_header_cell*>(w) == nullptr) w->look_changed();
            if (cell != nullptr) {
                cell->layout_cell(ch->get_width(), height);
                if (cell->draggable_ != cells_draggable_ || cell->highlight_ != cell_highlight) {
                    cell->draggable_ = cells_draggable_;
                    cell->highlight_ = cell_highlight;
                    cell->own_look_changed();
                    cell->update_cell_colors();
                }
            } else {
                w->set_size(ch->get_width(), height);
            }
            w->changed_ = false;
            if (every_row || ch->changed_ || height_changed || w->get_size() != size_before || !w->visible_ ||
                w->placement_ != placement_before) {
                row_changed = true;
            }
        }
        if (cell_mode || column_mode) {
            w->look_changed();
            u->draw_frame_ = false;
            if (auto* c = dynamic_cast<container*>(w)) c->draw_frame_ = true;
            const bool pressed =
                cell_mode ? selection_.is_cell_selected(vector2i{i, k}) : selection_.has_column(k);
            if (w->pressed_ != pressed) {
                w->pressed_ = pressed;
                if (cell != nullptr) cell->update_cell_colors();
            }
        }
        if (callbacks_stale || !w->event_callback_) {
            if (slot >= 0) {
                // A windowed row widget names the row it shows when the event comes.
                w->event_callback_ = connected([this, u, k, origin, w](const event& e) {
                    // A row widget kept aside (its row went) shows no row: an
                    // event its cells queued before that reaches nothing.
                    if (u->get_parent() != cells_) return;
                    int row = u->parity_index_;
                    if (e.event_type == event_kind::pressed) {
                        pressed_cell_ = w->handle();
                        pressed_row_ = row;
                    } else if (pressed_cell_.get() == w) {
                        row = pressed_row_;
                        if (e.event_type == event_kind::released) pressed_cell_ = item_handle();
                    }
                    dispatch_cell_event(vector2i{row, k}, origin, e);
                });
            } else {
                const vector2i position{i, k};
                w->event_callback_ = connected(
                    [this, position, origin](const event& e) { dispatch_cell_event(position, origin, e); });
            }
            if (auto* c = dynamic_cast<table_header_cell*>(w)) {
                // The edit belongs to the table: it arrives even when the
                // label went after sending it. A label edited in place has a
                // new text to lay out: its cell (while it is there) is laid
                // out again at the next pass, so the text shows whole (as far
                // as the column allows).
                c->label_->event_callback_ = guarded([this, cell = c->handle()](const event& e) {
                    if (e.event_type == event_kind::text_edited) {
                        if (item* w = cell.get()) w->changed_ = true;
                        mark_dirty();
                    }
                    on_cell_editor_event(e);
                });
            }
        }
    }
    u->unlock_size_update(row_changed);
    if (row_look() != row_before) u->own_look_changed();
}

// ---- Windowed rows --------------------------------------------------------------

void table::set_windowed(bool windowed) {
    if (refused_while_filling(__func__)) return;
    if (windowed == windowed_) return;
    place_rows([&] {
        const int rows = row_count();
        const int columns = column_count();
        resize_grid(0, columns);
        spare_row_widgets_.clear();
        windowed_ = windowed;
        windowed_rows_ = 0;
        slot_rows_.clear();
        first_held_row_ = 0;
        if (cells_ != nullptr) cells_->content_extent_ = vector2i{0, 0};
        resize_grid(rows, columns);
    });
}

void table::set_cell_filler(cell_filler filler) {
    if (refused_while_filling(__func__)) return;
    cell_filler_ = std::move(filler);
    measured_texts_.clear();
}

void table::set_column_texts_version(column_texts_version version) {
    if (refused_while_filling(__func__)) return;
    texts_version_ = std::move(version);
    measured_texts_.clear();
}

void table::set_windowed_row_height(int height) {
    if (refused_while_filling(__func__)) return;
    height = std::max(height, 1);
    if (height == windowed_row_height_) return;
    windowed_row_height_ = height;
    windowed_height_changed_ = true;
    // Every row widget is placed again.
    std::fill(slot_rows_.begin(), slot_rows_.end(), -1);
    mark_dirty();
}

int table::held_row_count() const {
    return windowed_ ? child_count(cells_) : row_count();
}

bool table::is_row_held(int row) const {
    if (!windowed_) return row >= 0 && row < row_count();
    return slot_of_row(row) != nullptr;
}

highlight_widget* table::slot_of_row(int row) const {
    if (row < first_held_row_ || row >= windowed_rows_) return nullptr;
    for (std::size_t s = 0; s < slot_rows_.size(); ++s) {
        if (slot_rows_[s] == row) return row_widget(static_cast<int>(s));
    }
    return nullptr;
}

void table::bind_slot(int slot, int row) {
    highlight_widget* u = row_widget(slot);
    if (u == nullptr) return;
    end_cell_edits(u);
    let_go_of_row_widget(u, false);
    slot_rows_[static_cast<std::size_t>(slot)] = row;
    u->parity_index_ = row;
    u->selected_ = (selection_.mode_ == table_select_mode::row || selection_.mode_ == table_select_mode::rows) &&
                   selection_.has_row(row);
    u->update_colours();
    place(u, 0, row * windowed_row_height_);
    mark_dirty();
    fill_row_widget(slot, row, 0);
}

bool table::fill_cell(int row, int column, item& cell, table_kept_key* kept) {
    if (!cell_filler_) return false;
    table_cell_view view(cell, kept);
    const bool outer = std::exchange(filling_, true);
    cell_filler_(row, column, view);
    filling_ = outer;
    // The cell's setters marked the looks they wrote.
    return view.changed();
}

void table::fill_record(int row, int column, table_cell_record& record) {
    if (!cell_filler_) return;
    table_cell_view view(record);
    const bool outer = std::exchange(filling_, true);
    cell_filler_(row, column, view);
    filling_ = outer;
}

void table::fill_row_widget(int slot, int row, int from) {
    container* u = row_widget(slot);
    if (!cell_filler_ || u == nullptr || row < 0) return;
    // A cell written by anything but these fills since the last one (or
    // made anew) may show what its kept key does not stand for: none is
    // kept. A key names its cell, so row widgets and cells that moved find
    // none of another's.
    const std::size_t columns = u->items_.size();
    const std::size_t needed = std::max(kept_keys_.size(), (static_cast<std::size_t>(slot) + 1) * columns);
    if (table_cell_writes() != kept_writes_) {
        kept_keys_.assign(needed, table_kept_key{});
    } else {
        kept_keys_.resize(needed);
    }
    table_kept_key* kept = kept_keys_.data() + static_cast<std::size_t>(slot) * columns;
    // What the fills of this row widget and the next two read is asked for
    // ahead, a step a row.
    const std::size_t held = columns > 0 ? kept_keys_.size() / columns : 0;
    for (int ahead = 2; ahead >= 0; --ahead) {
        if (static_cast<std::size_t>(slot + ahead) < held)
            table_cell_view::prefetch(kept + static_cast<std::size_t>(ahead) * columns, columns, ahead);
    }
    for (int k = from; k < child_count(u); ++k) {
        // A cell written anew is laid out again with its row alone.
        if (fill_cell(row, k, *u->items_[static_cast<std::size_t>(k)], kept + k)) dirty_ = true;
    }
    kept_writes_ = table_cell_writes();
}

namespace {

using band_rect = container::cover_rect;

// Where a container's children can show, in toolkit coordinates (nothing
// while it is minimised).
band_rect client_area(const container& c) {
    if (c.is_minimized()) return {0, 0, 0, 0};
    return c.client_rect(c.get_absolute_position());
}

void intersect(band_rect& r, const band_rect& with) {
    r = {std::max(r[0], with[0]), std::max(r[1], with[1]), std::min(r[2], with[2]), std::min(r[3], with[3])};
}

long long floor_div(long long a, long long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

std::pair<int, int> table::visible_rows_band(bool on_screen) const {
    band_rect r = client_area(*cells_);
    const int origin = cells_->get_absolute_position().y();
    if (on_screen) {
        // Each container clips its children to its client area; one that
        // lets its children reach past its ancestors ends the chain.
        for (const container* c = cells_->get_parent(); c != nullptr; c = c->get_parent()) {
            intersect(r, client_area(*c));
            if (c->unclipped_hits_) break;
        }
        const kglui_interface* ui = kglui_interface::instance_if_exists();
        if (ui != nullptr && ui->window_width_ > 0 && ui->window_height_ > 0) {
            const bool zoomed = cells_->zoomable_;
            const vector2i top_left = ui->window_to_ui(vector2i{0, 0}, zoomed);
            const vector2i bottom_right = ui->window_to_ui(vector2i{ui->window_width_, ui->window_height_}, zoomed);
            // A scaled mapping rounds window pixels: a point more each side.
            const double factor = zoomed ? static_cast<double>(ui->get_zoom()) * ui->ui_scale_
                                         : std::max(static_cast<double>(ui->ui_scale_), 1.0);
            const int pad = factor == 1.0 ? 0 : 1;
            intersect(r, {top_left.x() - pad, top_left.y() - pad, bottom_right.x() + pad, bottom_right.y() + pad});
        }
    }
    if (r[2] <= r[0] || r[3] <= r[1]) return {0, 0};
    return {r[1] - origin, r[3] - origin};
}

void table::update_window() {
    if (refused_while_filling(__func__)) return;
    place_rows([&] { update_window_for(true); });
}

void table::update_window_for(bool on_screen) {
    if (!windowed_ || cells_ == nullptr) return;
    const int rows = windowed_rows_;
    const int h = windowed_row_height_;
    const int extent = static_cast<int>(std::min<long long>(static_cast<long long>(rows) * h, 1LL << 30));
    if (cells_->content_extent_.y() != extent) {
        cells_->content_extent_ = vector2i{0, extent};
        cells_->update_size();
    }
    int offset = 0;
    if (cells_->v_bar_shown_ && cells_->v_scroll_bar_) {
        offset = -static_cast<int>(-(cells_->content_size_.y() - cells_->size_.y()) * cells_->v_scroll_bar_->value_);
    }
    // The rows that show some of themselves in the visible band: those cut
    // by its edges and those between them.
    const auto [top, bottom] = visible_rows_band(on_screen);
    int first = 0;
    int wanted = 0;
    if (rows > 0 && bottom > top) {
        first = static_cast<int>(std::clamp<long long>(floor_div(static_cast<long long>(top) + offset, h), 0, rows));
        const long long end = std::clamp<long long>(
            floor_div(static_cast<long long>(bottom) + offset + h - 1, h), first, rows);
        wanted = static_cast<int>(end) - first;
    }
    const auto in_window = [&](int row) { return row >= first && row < first + wanted; };

    bool moved = false;
    const int held = child_count(cells_);
    if (held != wanted) {
        cells_->lock_size_update();
        // Row widgets that go: first those showing no row of the new window.
        for (int s = held - 1; s >= 0 && child_count(cells_) > wanted; --s) {
            if (in_window(slot_rows_[static_cast<std::size_t>(s)])) continue;
            highlight_widget* u = row_widget(s);
            end_cell_edits(u);
            let_go_of_row_widget(u, true);
            // Kept for rows that come (a table emptied and filled again, as
            // after a removal of every row, makes no cells anew), as the cell
            // factory made them: a menu shown for its cells closes, and the
            // cells keep their menus. A press on one no longer names a row.
            close_cell_menus(s, column_count(), s, false);
            if (u->contains(pressed_cell_.get())) pressed_cell_ = item_handle();
            cells_->remove_item(u, false);
            spare_row_widgets_.emplace_back(u);
            slot_rows_.erase(slot_rows_.begin() + s);
        }
        while (child_count(cells_) < wanted) {
            highlight_widget* u = nullptr;
            if (!spare_row_widgets_.empty()) {
                u = spare_row_widgets_.back().release();
                spare_row_widgets_.pop_back();
                for (item* cell : u->items_) cell->changed_ = true;
            } else {
                u = new highlight_widget(child_count(cells_));
                for (int k = 0; k < column_count(); ++k) {
                    item* cell = create_cell(-1, k);
                    cell->changed_ = true;
                    u->add_item(cell);
                }
            }
            cells_->add_row_widget(u);
            slot_rows_.push_back(-1);
        }
        cells_->unlock_size_update(false);
        moved = true;
    }
    first_held_row_ = first;
    // Rows of the window without a row widget take those showing other rows.
    std::vector<char> shown(static_cast<std::size_t>(wanted), 0);
    std::vector<int> free_slots;
    for (std::size_t s = 0; s < slot_rows_.size(); ++s) {
        const int row = slot_rows_[s];
        if (in_window(row) && !shown[static_cast<std::size_t>(row - first)]) {
            shown[static_cast<std::size_t>(row - first)] = 1;
        } else {
            free_slots.push_back(static_cast<int>(s));
        }
    }
    std::size_t next_free = 0;
    for (int k = 0; k < wanted; ++k) {
        if (shown[static_cast<std::size_t>(k)]) continue;
        bind_slot(free_slots[next_free++], first + k);
        moved = true;
    }
    if (moved) {
        cells_->update_size();
        mark_dirty();
    }
}

void table::lay_out_for_draw(bool on_screen) {
    if (refused_while_filling(__func__)) return;
    const auto passes = [&] {
        update_window_for(on_screen);
        if (dirty_) update_layout();
        if (!windowed_) return;
        // Rows that came or went can show or hide a scroll bar of the cell
        // area, which moves the rows and the visible band: once more with those.
        update_window_for(on_screen);
        if (dirty_) update_layout();
    };
    // What the table's callback changed for the edits the passes ended.
    if (place_rows(passes)) place_rows(passes);
}

void table::refill_rows() {
    if (refused_while_filling(__func__)) return;
    if (!windowed_) return;
    place_rows([&] {
        update_window_for(true);
        for (int s = 0; s < child_count(cells_); ++s) {
            fill_row_widget(s, slot_rows_[static_cast<std::size_t>(s)], 0);
        }
    });
}

item* table::cell_for_reading(int row, int column) {
    if (item* held = item_at(row, column)) return held;
    if (!windowed_ || row < 0 || row >= windowed_rows_ || column < 0 || column >= column_count()) return nullptr;
    // A fresh one for each reading, as the cell of a plain table: nothing of
    // another cell read before (an icon, a string id) may stay in it.
    scratch_cell_.reset(create_cell(row, column));
    fill_cell(row, column, *scratch_cell_);
    return scratch_cell_.get();
}

// ---- Drawing and scrolling ------------------------------------------------------

// The selection by its count of changes, not its rows: what a frame costs
// stays the same however many rows are selected. The rows in view show
// theirs through their row widgets (highlight_widget::add_look), which the
// layout pass brings in line before they draw.
void table::add_look(look_hasher& h) const {
    h.add(static_cast<int>(selection_.mode_));
    h.add(static_cast<std::uint64_t>(selection_.generation()));
}

void table::on_draw(const vector2i& position, float opacity) {
    gl::push_debug_group_text("table::on_draw()");
    // Drawn somewhere else than where it stands (into a picture of a
    // container): all rows of the cell area, uncut by the window.
    lay_out_for_draw(position == get_absolute_position());
    int ox = 0;
    int oy = 0;
    if (cells_ != nullptr) {
        if (cells_->h_bar_shown_ && cells_->h_scroll_bar_) {
            ox = static_cast<int>(-(cells_->content_size_.x() - cells_->size_.x()) * cells_->h_scroll_bar_->value_);
        }
        if (cells_->v_bar_shown_ && cells_->v_scroll_bar_) {
            oy = static_cast<int>(-(cells_->content_size_.y() - cells_->size_.y()) * cells_->v_scroll_bar_->value_);
        }
    }
    if (column_headers_ != nullptr) column_headers_->position_ = vector2i{ox, 0};
    if (column_separators_ != nullptr) column_separators_->position_ = vector2i{ox, 0};
    if (row_headers_ != nullptr) row_headers_->position_ = vector2i{0, oy};
    if (row_separators_ != nullptr) row_separators_->position_ = vector2i{0, oy};
    container::on_draw(position, opacity);
    gl::pop_debug_group();
}

bool table::opaque_cover(const vector2i& position, float opacity, cover_rect& out) const {
    // The table itself draws no background: its cell area does, where the
    // layout pass puts it (unless the layout is about to move it).
    if (cells_ == nullptr || !cells_->visible_ || !visible_ || minimized_ || static_geometry_ || opacity_ < 1.0f) {
        return false;
    }
    if (cells_->position_ != vector2i{row_header_width_, header_height_}) return false;
    const kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr || ui->outside_draw_region(*this)) return false;
    const float cells_opacity = cells_->enabled_flag_ ? opacity : opacity * 0.5f;
    if (!cells_->background_covers(position + cells_->position_ + cells_->display_offset_, cells_opacity, out)) {
        return false;
    }
    const cover_rect clip = client_rect(position);
    out = {std::max(out[0], clip[0]), std::max(out[1], clip[1]), std::min(out[2], clip[2]), std::min(out[3], clip[3])};
    return out[2] > out[0] && out[3] > out[1];
}

void table::scroll_to_row(int row) {
    if (refused_while_filling(__func__)) return;
    if (cells_ == nullptr || !cells_->v_bar_shown_ || !cells_->v_scroll_bar_) return;
    item* header = child_at(row_headers_, row);
    const int h = windowed_ ? windowed_row_height_ : header != nullptr ? header->get_height() : default_item_height;
    const int s = spacing_;
    const int range = cells_->content_size_.y() - cells_->size_.y();
    if (range <= 0) return;
    const int offset = static_cast<int>(range * cells_->v_scroll_bar_->value_);
    int next = offset;
    if (h * (row + 1) + row * s > offset + cells_->size_.y()) {
        next = offset + h + s;
    } else if (row * (h + s) < offset) {
        next = offset - h - s;
    } else {
        return;
    }
    cells_->set_vertical_scroll(static_cast<double>(next) / range);
}

// ---- Cell editor and hooks ------------------------------------------------------

event table::make_cell_edit_event(const event& e) const {
    event out;
    out.id = id_;
    out.string_id = e.string_id;
    out.type = e.type;
    out.event_type = event_kind::text_edited;
    out.a_data = selection_.current_.x();
    out.b_data = selection_.current_.y();
    out.s_value = e.s_value;
    out.s_data = e.s_data;
    return out;
}

void table::on_cell_editor_event(const event& e) {
    if (e.event_type != event_kind::text_edited) return;
    send_event(make_cell_edit_event(e));
}

void table::let_go_of_row_widget(container* row_widget, bool going) {
    kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr || row_widget == nullptr) return;
    if (row_widget->contains(ui->hovered_item_)) {
        item* hovered = std::exchange(ui->hovered_item_, nullptr);
        const std::size_t queued = ui->internal_event_count();
        hovered->on_mouse_out();
        // This runs outside input handling (a scroll's layout, a refresh, a
        // frame): the cell's leave goes to the table now, for the row the
        // widget still shows; the frame would drop it. Nothing else is
        // delivered in the middle of the table's work.
        ui->deliver_internal_events_after(queued);
    }
    if (going && row_widget->contains(ui->focused_item_)) ui->move_focus(this);
}

void table::end_cell_edits(container* row_widget, int first_column) {
    if (row_widget == nullptr) return;
    row_widget->look_changed();
    for (std::size_t k = static_cast<std::size_t>(std::max(first_column, 0)); k < row_widget->items_.size(); ++k) {
        auto* c = dynamic_cast<table_header_cell*>(row_widget->items_[k]);
        if (c == nullptr || c->label_ == nullptr) continue;
        std::optional<event> edited = c->label_->finish_editing();
        if (!edited) continue;
        event out = make_cell_edit_event(*edited);
        out.event_name = label_;
        if (out.string_id.empty()) out.string_id = string_id_;
        out.key_modifiers_state = get_key_modifiers_state();
        ended_edits_.push_back(std::move(out));
    }
    if (placing_depth_ == 0) deliver_ended_edits();
}

bool table::deliver_ended_edits() {
    if (ended_edits_.empty()) return false;
    const std::vector<event> edits = std::exchange(ended_edits_, {});
    const item_handle alive = handle();
    for (event e : edits) {
        if (!alive) break;
        kglui_interface* ui = kglui_interface::instance_if_exists();
        if (ui != nullptr) e.mouse_state = ui->mouse_state_;
        if (event_callback_) {
            const event_callback callback = event_callback_;
            callback(e);
        } else if (ui != nullptr) {
            ui->post_event(e);
        }
    }
    return true;
}

}  // namespace kesh::kglui
