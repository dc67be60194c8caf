// The table's header interaction: dragging a separator resizes its column or
// row, a double press on it fits the column or row to the texts of its cells,
// and a press on a sortable header toggles that header's sort direction.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_children.h"
#include "kesh/gl/ui/kglui/widget.h"

namespace kesh::kglui {

namespace {

// The horizontal and vertical text insets of a cell, in pixels.
constexpr int text_inset_x = 4;
constexpr int text_inset_y = 2;

using table_detail::child_at;

std::string header_text(const item* header) {
    if (auto* h = dynamic_cast<const table_header_cell*>(header)) return h->text();
    return {};
}

// A new size from a size and a drag step, truncated toward zero, never
// negative.
int dragged_size(int size, double step) {
    const double sum = static_cast<double>(size) + step;
    if (!std::isfinite(sum) || sum <= 0.0) return 0;
    if (sum >= 2147483647.0) return 2147483647;
    return static_cast<int>(sum);
}

}  // namespace

void table::send_size_event(int index, bool column, double size) {
    event e(item_type_table, id_, index);
    e.event_type = event_kind::resized;
    e.d_value = size;
    e.b_value = column;
    e.s_value = header_text(child_at(column ? column_headers_ : row_headers_, index));
    send_event(std::move(e));
}

void table::on_separator_event(int index, bool vertical, const event& e) {
    if (e.event_type == event_kind::double_pressed) {
        fit_header_to_content(index, vertical);
        return;
    }
    if (e.event_type != event_kind::line_dragged) return;
    item* header = child_at(vertical ? column_headers_ : row_headers_, index);
    if (header == nullptr) return;
    // The event reports the size the header took.
    if (vertical) {
        header->set_width(std::max(dragged_size(header->get_width(), e.a_data), min_column_width_));
    } else {
        header->set_height(dragged_size(header->get_height(), e.b_data));
    }
    // The cells of that column or row follow at the next layout pass.
    header->changed_ = true;
    send_size_event(index, vertical, vertical ? header->get_width() : header->get_height());
    dirty_ = true;
}

void table::fit_header_to_content(int index, bool column) {
    if (refused_while_filling(__func__)) return;
    container* other = column ? row_headers_ : column_headers_;
    item* header = child_at(column ? column_headers_ : row_headers_, index);
    if (other == nullptr || header == nullptr) {
        update_layout();
        return;
    }
    font_manager& fonts = font_manager::instance();
    auto needed = [&](const table_header_cell& c) {
        const font_key& font = c.label_->get_font();
        if (column) return fonts.text_width(c.label_->get_label(), font) + 2 * text_inset_x + c.body_->position_.x();
        return fonts.line_height(font) + 2 * text_inset_y + c.body_->position_.y();
    };
    // The rows of a windowed column out of view are filled one after the
    // other into one stand-in of the column, made once: a cell made and
    // dropped for each of 100,000 rows costs far more than measuring them.
    // What a filler writes that changes the width (the text, the icon, the
    // label's skin and editing, the alignment and inset) is put back as a
    // fresh cell has it before each row.
    std::unique_ptr<item> stand_in;
    struct fresh_state {
        int skin_type = 0;
        bool editable = false;
        int icon_inset = 0;
        std::array<int, 2> alignment{0, 0};
        vector2i min_size, max_size;  // the label's
    } fresh;
    auto read_out_of_view = [&](int r, int k) -> table_header_cell* {
        if (!stand_in) {
            stand_in.reset(create_cell(r, k));
            if (auto* c = dynamic_cast<table_header_cell*>(stand_in.get()); c != nullptr && c->label_ != nullptr) {
                fresh = {c->label_->get_skin_type(), c->label_->editable_, c->icon_inset_,
                         {c->text_alignment_[0], c->text_alignment_[1]}, c->label_->get_min_size(),
                         c->label_->get_max_size()};
            }
        }
        auto* c = dynamic_cast<table_header_cell*>(stand_in.get());
        if (c == nullptr || c->label_ == nullptr || c->body_ == nullptr) return nullptr;
        c->label_->set_min_size(fresh.min_size.x(), fresh.min_size.y());
        c->label_->set_max_size(fresh.max_size.x(), fresh.max_size.y());
        c->set_label("");
        if (c->icon_coloured_ || c->icon_->has_valid_picture()) c->set_icon_texture(nullptr);
        if (c->label_->get_skin_type() != fresh.skin_type) c->set_label_skin_type(fresh.skin_type);
        if (c->label_->editable_ != fresh.editable) c->set_label_editable(fresh.editable);
        c->icon_inset_ = fresh.icon_inset;
        if (c->text_alignment_[0] != fresh.alignment[0] || c->text_alignment_[1] != fresh.alignment[1])
            c->set_text_alignment(fresh.alignment[0], fresh.alignment[1]);
        fill_cell(r, k, *c);
        return c;
    };
    int d = 0;
    const int rows = row_count();
    const int columns = column_count();
    const int count = column ? rows : columns;
    for (int n = 0; n < count; ++n) {
        const int r = column ? n : index;
        const int k = column ? index : n;
        const bool out_of_view = windowed_ && column && !is_row_held(r) && r >= 0 && r < windowed_rows_ &&
                                 k >= 0 && k < columns;
        auto* c = out_of_view ? read_out_of_view(r, k) : dynamic_cast<table_header_cell*>(cell_for_reading(r, k));
        if (c == nullptr || c->label_ == nullptr || c->body_ == nullptr) continue;
        // A stand-in filled for a row out of view is laid out as the cells in view are.
        if (windowed_ && !is_row_held(r)) c->layout_cell(header->get_width(), windowed_row_height_);
        const int need = needed(*c);
        const int current = column ? c->get_width() : c->get_height();
        if (current < need) d = std::max(d, need);
    }
    stand_in.reset();
    if (d > 0) {
        const vector2i before = header->get_size();
        if (column) {
            header->set_width(d);
        } else {
            header->set_height(d);
        }
        header->changed_ = true;
        // Reported as a drag reports it, so that whoever keeps the sizes
        // does not write the old one back.
        if (header->get_size() != before) {
            send_size_event(index, column, column ? header->get_width() : header->get_height());
        }
        update_layout();
    }
    // Else nothing changed: no layout pass (a press on a fitted column costs the measuring only).
}

void table::on_sort_click(int index, bool column, const item_mouse_event&) {
    on_sort_button_click(index, column);
}

void table::on_sort_button_click(int index, bool column) {
    container* headers = column ? column_headers_ : row_headers_;
    // Only a header that exists: the handle of a missing one is a stand-in.
    if (headers == nullptr || index < 0 || index >= static_cast<int>(headers->items_.size())) return;
    header_handle h = column ? get_column_header(index) : get_row_header(index);
    auto* b = h.as<table_header_button>();
    if (b == nullptr) return;
    const int old = b->sort_state_;
    reset_sort_states();
    b->sort_state_ = old == 1 ? 2 : 1;
    b->changed_ = true;
    event e(item_type_table, id_, index);
    e.event_type = event_kind::sort_changed;
    e.b_value = b->sort_state_ == 1;
    e.s_value = b->text();
    send_event(std::move(e));
}

void table::reset_sort_states() {
    for (container* headers : {static_cast<container*>(column_headers_), static_cast<container*>(row_headers_)}) {
        if (headers == nullptr) continue;
        for (item* i : headers->items_) {
            if (auto* b = dynamic_cast<table_header_button*>(i)) {
                b->sort_state_ = 0;
                b->changed_ = true;
            }
        }
    }
    dirty_ = true;
}

void table::set_row_header_width(int width) {
    width = std::max(width, 0);
    if (width == row_header_width_) return;
    row_header_width_ = width;
    // The row headers and their separators are laid out again.
    if (row_headers_ != nullptr) {
        for (item* h : row_headers_->items_) h->changed_ = true;
    }
    dirty_ = true;
}

void table::set_sortable(bool sortable) {
    if (sortable_ == sortable) return;
    sortable_ = sortable;
    // Each header takes it at its next layout.
    for (container* headers : {static_cast<container*>(column_headers_), static_cast<container*>(row_headers_)}) {
        if (headers == nullptr) continue;
        for (item* h : headers->items_) h->changed_ = true;
    }
    dirty_ = true;
}

}  // namespace kesh::kglui
