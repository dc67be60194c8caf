// Frames on demand: redraw requests, the due times of the time-driven looks
// and the look signature that tells whether application code changed what
// the window shows since the last frame.

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string_view>

#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"
#include "kesh/gl/ui/kglui/toggle.h"

namespace kesh::kglui {

namespace {

class look_hasher {
public:
    void add(std::uint64_t v) {
        // A 64-bit mix of each word into the running value (order matters).
        h_ ^= v + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2);
        h_ *= 0xff51afd7ed558ccdull;
        h_ ^= h_ >> 33;
    }
    void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v))); }
    void add(bool v) { add(std::uint64_t{v ? 0x51u : 0x17u}); }
    void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
    void add(float v) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v))); }
    void add(const std::string& s) {
        add(static_cast<std::uint64_t>(std::hash<std::string_view>{}(s)));
        add(static_cast<std::uint64_t>(s.size()));
    }
    void add(const void* p) { add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
    void add(const vector2i& v) {
        add(v.x());
        add(v.y());
    }
    void add(const colour4d& c) {
        for (double x : c) add(x);
    }
    void add(const gl::texture* t) {
        add(t != nullptr);
        if (t == nullptr) return;
        add(static_cast<const void*>(t->data().get()));
        add(t->is_valid());
        add(t->pixel_width());
        add(t->pixel_height());
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

void add_container(look_hasher& h, const container& c);

// The state of the classes that draw more than the item's own fields.
void add_class_look(look_hasher& h, const item& it) {
    switch (it.get_type()) {
        case item_type_slider: {
            const auto* s = dynamic_cast<const slider*>(&it);
            if (s == nullptr) break;
            h.add(s->value_);
            h.add(s->min_value_);
            h.add(s->max_value_);
            h.add(s->value_text_);
            h.add(s->show_value_);
            h.add(s->vertical_);
            h.add(s->pressed_zone_);
            h.add(s->hover_zone_);
            break;
        }
        case item_type_toggle:
        case item_type_list_item:
        case item_type_menu_toggle:
        case item_type_sub_menu_toggle: {
            const auto* t = dynamic_cast<const toggle*>(&it);
            if (t == nullptr) break;
            h.add(t->value_);
            h.add(t->label_editing_);
            h.add(t->side_button_shown_);
            h.add(t->side_button_hovered_);
            h.add(t->side_button_pressed_);
            break;
        }
        case item_type_combo: {
            const auto* c = dynamic_cast<const combo*>(&it);
            if (c == nullptr) break;
            h.add(c->selected_);
            h.add(c->highlighted_);
            h.add(static_cast<int>(c->entries_.size()));
            break;
        }
        case item_type_label: {
            const auto* l = dynamic_cast<const label*>(&it);
            if (l == nullptr) break;
            h.add(l->editable_);
            h.add(l->editing_);
            h.add(l->caret_);
            h.add(l->selection_anchor_);
            h.add(l->text_mode_);
            h.add(l->placeholder_);
            h.add(l->search_part_);
            break;
        }
        case item_type_menu_button: {
            const auto* m = dynamic_cast<const menu_button*>(&it);
            if (m == nullptr) break;
            h.add(m->highlighted_);
            h.add(m->shortcut_text_);
            break;
        }
        case item_type_table: {
            const auto* t = dynamic_cast<const table*>(&it);
            if (t == nullptr) break;
            const table_selection& s = t->selection();
            h.add(s.mode_);
            for (const auto& [row, columns] : s.rows_) {
                h.add(row);
                for (int column : columns) h.add(column);
            }
            break;
        }
        case item_type_table_header_cell: {
            const auto* cell = dynamic_cast<const table_header_cell*>(&it);
            if (cell == nullptr) break;
            h.add(cell->icon_coloured_);
            h.add(cell->highlight_);
            h.add(cell->base_colour_);
            if (const auto* b = dynamic_cast<const table_header_button*>(cell)) h.add(b->sort_state_);
            break;
        }
        case item_type_widget: {
            if (const auto* w = dynamic_cast<const highlight_widget*>(&it)) {
                h.add(w->parity_index_);
                h.add(w->base_colour_);
                h.add(w->hover_highlight_);
                h.add(w->selected_);
            }
            break;
        }
        default: break;
    }
}

void add_item(look_hasher& h, const item& it) {
    h.add(it.visible_);
    const bool is_container = it.get_kind() == item_kind_container;
    const auto* c = is_container ? static_cast<const container*>(&it) : nullptr;
    // A hidden item draws nothing, unless it is a container still fading out.
    if (!it.visible_ && (c == nullptr || c->opacity_ <= 0.0f)) return;
    h.add(it.get_type());
    h.add(it.label_);
    h.add(it.display_label_);
    h.add(it.show_label_);
    h.add(it.skin_type_);
    h.add(it.enabled_flag_);
    h.add(it.draw_layer_);
    h.add(it.position_);
    h.add(it.display_offset_);
    h.add(it.size_);
    h.add(it.label_size_);
    h.add(it.colour_);
    h.add(it.second_colour_);
    h.add(it.auto_colours_);
    h.add(it.default_text_colour_);
    h.add(it.text_colour_);
    h.add(it.picture_.get());
    h.add(it.hovered_);
    h.add(it.focused_);
    h.add(it.pressed_);
    h.add(it.drop_highlight_);
    h.add(it.zoomable_);
    h.add(it.font_.name);
    h.add(it.font_.size);
    h.add(it.text_alignment_[0]);
    h.add(it.text_alignment_[1]);
    add_class_look(h, it);
    if (c != nullptr) add_container(h, *c);
}

void add_container(look_hasher& h, const container& c) {
    h.add(c.opacity_);
    h.add(c.minimized_);
    h.add(c.maximized_);
    h.add(c.bar_visible_);
    h.add(c.content_size_);
    h.add(c.bar_size_);
    h.add(c.background_colour_);
    h.add(c.margin_);
    h.add(c.spacing_);
    h.add(c.h_bar_shown_);
    h.add(c.v_bar_shown_);
    for (bool b : c.button_pressed_) h.add(b);
    h.add(c.grip_hovered_);
    h.add(c.draw_frame_);
    h.add(c.title_editing_);
    h.add(c.bar_icon_.get());
    h.add(static_cast<int>(c.items_.size()));
    if (c.h_scroll_bar_) add_item(h, *c.h_scroll_bar_);
    if (c.v_scroll_bar_) add_item(h, *c.v_scroll_bar_);
    if (c.header_item_) add_item(h, *c.header_item_);
    if (c.label_editor_w_) add_item(h, *c.label_editor_w_);
    for (const item* child : c.items_) {
        if (child != nullptr) add_item(h, *child);
    }
}

}  // namespace

void kglui_interface::request_frame_at(std::int64_t at_ms) {
    frame_due_ms_ = std::min(frame_due_ms_, at_ms);
}

bool kglui_interface::frame_needed(std::int64_t now_ms) {
    if (redraw_requested_ || now_ms >= frame_due_ms_ || look_signature() != last_look_) return true;
    ++frames_skipped_;
    return false;
}

void kglui_interface::begin_frame() {
    redraw_requested_ = false;
    frame_due_ms_ = no_frame_due;
}

void kglui_interface::end_frame() {
    last_look_ = look_signature();
    // Events queued while drawing (a held button's repeat, a pop-up's close)
    // are handled by the next frame's drawing.
    if (!pending_events_.empty() || !internal_events_.empty() || !mouse_queue_.empty()) request_next_frame();
}

std::uint64_t kglui_interface::look_signature() const {
    look_hasher h;
    h.add(window_width_);
    h.add(window_height_);
    h.add(zoom_);
    h.add(ui_scale_);
    h.add(view_offset_);
    h.add(dim_);
    h.add(dim_level_);
    h.add(dragging_);
    h.add(drop_accepted_);
    if (dragging_) h.add(pointer_position_);
    h.add(static_cast<int>(top_containers_.size()));
    for (const container* top : top_containers_) {
        if (top != nullptr) add_item(h, *top);
    }
    h.add(static_cast<int>(window_stack_.size()));
    for (const container* window : window_stack_) {
        if (window != nullptr) add_item(h, *window);
    }
    h.add(static_cast<const void*>(popup_));
    if (popup_ != nullptr) add_item(h, *popup_);
    if (tooltip_) add_item(h, *tooltip_);
    return h.value();
}

}  // namespace kesh::kglui
