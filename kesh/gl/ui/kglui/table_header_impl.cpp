// The table's header interaction: dragging a separator resizes its column or
// row, a double press on it fits the column or row to the texts of its cells,
// and a press on a sortable header toggles that header's sort direction.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_cell_view.h"
#include "kesh/gl/ui/kglui/table_children.h"
#include "kesh/gl/ui/kglui/widget.h"

namespace kesh::kglui {

namespace {

// The horizontal and vertical text insets of a cell, in pixels.
constexpr int text_inset_x = 4;
constexpr int text_inset_y = 2;

using table_detail::child_at;
using table_detail::child_count;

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
    mark_dirty();
}

table::measured_texts& table::measure_column_texts(int column, const font_key& text_font, int fresh_skin,
                                                   bool fresh_editable) {
    if (measured_texts_.size() <= static_cast<std::size_t>(column)) measured_texts_.resize(static_cast<std::size_t>(column) + 1);
    measured_texts& m = measured_texts_[static_cast<std::size_t>(column)];
    const std::optional<std::uint64_t> version = texts_version_ ? texts_version_(column) : std::nullopt;
    if (version && m.version == version && m.rows == windowed_rows_ && m.font == text_font && m.fresh_skin == fresh_skin &&
        m.fresh_editable == fresh_editable) {
        return m;
    }
    m.version = version;
    m.rows = windowed_rows_;
    m.font = text_font;
    m.fresh_skin = fresh_skin;
    m.fresh_editable = fresh_editable;
    m.keys.clear();
    m.texts.clear();
    m.key_rows.clear();
    m.key_of_row.assign(static_cast<std::size_t>(windowed_rows_), 0);
    const kesh::font* f = font_manager::instance().get_font(text_font);
    const auto width_of = [f](std::string_view text) { return f != nullptr ? f->text_width(text) : 0; };
    struct key_hash {
        std::size_t operator()(const measured_key& k) const {
            std::uint64_t h = static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.width)) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.shown_width)) * 0xC2B2AE3D27D4EB4Full;
            h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.text_skin)) << 3;
            return static_cast<std::size_t>(h ^ (k.editable ? 1u : 0u) ^ (k.icon_shown ? 2u : 0u));
        }
    };
    std::unordered_map<measured_key, std::uint32_t, key_hash> found;
    table_cell_record record;
    std::string one_line;
    for (int r = 0; r < windowed_rows_; ++r) {
        record.text.clear();
        record.string_id.clear();
        record.text_skin = fresh_skin;
        record.editable = fresh_editable;
        record.icon_shown = record.icon_coloured = false;
        fill_record(r, column, record);
        measured_key key{record.text_skin, record.editable, record.icon_shown, width_of(record.text), 0};
        if (record.text.find('\n') == std::string::npos) {
            key.shown_width = key.width;
        } else {
            one_line = record.text;
            std::replace(one_line.begin(), one_line.end(), '\n', ' ');
            key.shown_width = width_of(one_line);
        }
        const auto [it, added] = found.try_emplace(key, static_cast<std::uint32_t>(m.keys.size()));
        if (added) {
            m.keys.push_back(key);
            m.texts.push_back(record.text);
            m.key_rows.push_back(0);
        }
        ++m.key_rows[it->second];
        m.key_of_row[static_cast<std::size_t>(r)] = it->second;
    }
    return m;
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
    int d = 0;
    // A cell whose text needs more than the cell has widens the column (heightens the row).
    const auto consider = [&](const table_header_cell& c) {
        const font_key& font = c.label_->get_font();
        const int need = column ? fonts.text_width(c.label_->get_label(), font) + 2 * text_inset_x + c.body_->position_.x()
                                : fonts.line_height(font) + 2 * text_inset_y + c.body_->position_.y();
        const int current = column ? c.get_width() : c.get_height();
        if (current < need) d = std::max(d, need);
    };
    // The rows of a windowed column out of view are read into one stand-in
    // of the column, made once: a cell made and dropped for each of 100,000
    // rows costs far more than measuring them. What a filler writes that
    // changes the width (the text, the icon, the label's skin and editing,
    // the alignment and inset) is put back as a fresh cell has it before
    // each row.
    std::unique_ptr<item> stand_in;
    struct fresh_state {
        int skin_type = 0;
        bool editable = false;
        int icon_inset = 0;
        std::array<int, 2> alignment{0, 0};
        vector2i min_size, max_size;  // the label's
    } fresh;
    const auto make_stand_in = [&](int r, int k) {
        stand_in.reset(create_cell(r, k));
        if (auto* c = dynamic_cast<table_header_cell*>(stand_in.get()); c != nullptr && c->label_ != nullptr) {
            fresh = {c->label_->get_skin_type(), c->label_->editable_, c->icon_inset_,
                     {c->text_alignment_[0], c->text_alignment_[1]}, c->label_->get_min_size(),
                     c->label_->get_max_size()};
        }
    };
    // The stand-in as a fresh cell, or null when the factory makes cells of another kind.
    const auto fresh_stand_in = [&]() -> table_header_cell* {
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
        return c;
    };
    const int rows = row_count();
    const int columns = column_count();
    const bool windowed_column = windowed_ && column && index < columns;
    // A windowed column: the rows in view through their cells, the others by
    // their texts. Rows whose texts measure the same with the same skin,
    // editing and icon lay out alike: one of each is laid out in the
    // stand-in. (Text that wraps lays out by more than its width: read row by row.)
    int first_out_of_view = -1;
    if (windowed_column) {
        for (int r = 0; r < rows && first_out_of_view < 0; ++r)
            if (!is_row_held(r)) first_out_of_view = r;
    }
    if (first_out_of_view >= 0) make_stand_in(first_out_of_view, index);
    auto* model = dynamic_cast<table_header_cell*>(stand_in.get());
    const bool by_texts = windowed_column && cell_filler_ && model != nullptr && model->label_ != nullptr &&
                          model->label_->text_mode_ != 2 && model->label_->text_mode_ != 8;
    if (by_texts) {
        std::vector<int> held_rows;
        for (int s = 0; s < child_count(cells_); ++s) {
            const int r = slot_rows_[static_cast<std::size_t>(s)];
            // A row counts as in view as is_row_held finds it.
            if (r < 0 || r >= rows || slot_of_row(r) != row_widget(s)) continue;
            held_rows.push_back(r);
            auto* c = dynamic_cast<table_header_cell*>(child_at(row_widget(s), index));
            if (c != nullptr && c->label_ != nullptr && c->body_ != nullptr) consider(*c);
        }
        const measured_texts& m = measure_column_texts(index, model->label_->get_font(), fresh.skin_type, fresh.editable);
        std::vector<int> key_rows = m.key_rows;
        for (int r : held_rows) --key_rows[m.key_of_row[static_cast<std::size_t>(r)]];
        for (std::size_t k = 0; k < m.keys.size(); ++k) {
            if (key_rows[k] <= 0) continue;
            table_header_cell* c = fresh_stand_in();
            if (c == nullptr) break;
            const measured_key& key = m.keys[k];
            c->set_label(m.texts[k]);
            if (key.text_skin != c->label_->get_skin_type()) c->set_label_skin_type(key.text_skin);
            if (key.editable != c->label_->editable_) c->set_label_editable(key.editable);
            if (key.icon_shown) c->set_icon_colours(colour4d{1.0, 1.0, 1.0, 1.0});
            c->layout_cell(header->get_width(), windowed_row_height_);
            consider(*c);
        }
    } else {
        const int count = column ? rows : columns;
        for (int n = 0; n < count; ++n) {
            const int r = column ? n : index;
            const int k = column ? index : n;
            const bool out_of_view = windowed_ && column && !is_row_held(r) && r >= 0 && r < windowed_rows_ &&
                                     k >= 0 && k < columns;
            table_header_cell* c = nullptr;
            if (out_of_view) {
                if (!stand_in) make_stand_in(r, k);
                c = fresh_stand_in();
                if (c != nullptr) fill_cell(r, k, *c);
            } else {
                c = dynamic_cast<table_header_cell*>(cell_for_reading(r, k));
            }
            if (c == nullptr || c->label_ == nullptr || c->body_ == nullptr) continue;
            // A stand-in filled for a row out of view is laid out as the cells in view are.
            if (windowed_ && !is_row_held(r)) c->layout_cell(header->get_width(), windowed_row_height_);
            consider(*c);
        }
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
    mark_dirty();
}

void table::set_row_header_width(int width) {
    width = std::max(width, 0);
    if (width == row_header_width_) return;
    row_header_width_ = width;
    // The row headers and their separators are laid out again.
    if (row_headers_ != nullptr) {
        for (item* h : row_headers_->items_) h->changed_ = true;
    }
    mark_dirty();
}

void table::set_sortable(bool sortable) {
    if (sortable_ == sortable) return;
    sortable_ = sortable;
    // Each header takes it at its next layout.
    for (container* headers : {static_cast<container*>(column_headers_), static_cast<container*>(row_headers_)}) {
        if (headers == nullptr) continue;
        for (item* h : headers->items_) h->changed_ = true;
    }
    mark_dirty();
}

}  // namespace kesh::kglui
