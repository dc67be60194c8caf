// Dragging a list's selected entries and dropping them back into the list.

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/log.h"

namespace kesh::kglui {

namespace {

// Handed to assert_handler together with __LINE__, so that a failed check can be traced back to
// this source.
constexpr const char* source_name = "list_drag_impl.cpp";
const hit_test_flags entry_pick{false, true, true};

}  // namespace

// Called for each drag movement that on_mouse sees. It needs press_on_entry_ from the preceding
// press, and drag_started_ stops a second start within the same gesture. That flag is set only
// once begin_drag accepts the record, so a refused drag is offered again on the next movement.
bool list::try_start_drag(const item_mouse_event& m) {
    if (!items_draggable_ || !press_on_entry_ || drag_started_) return false;
    const vector2i moved = m.position - m.press_position;
    // Small jitters during a click must not become drags. A move of (2, -2) since the press is
    // ignored, while (3, 0) passes.
    if (std::abs(moved.x()) <= 2 && std::abs(moved.y()) <= 2) return false;
    drag_record r;
    r.entry_id = -1;
    if (list_item* cur = current_item()) {
        r.entry_id = cur->custom_id_;
        r.text = cur->get_string_id();
    }
    // Without a string id on the current entry, the text falls back to the selected labels joined
    // by "|". An entry that isn't draggable keeps its separator but adds no label, so A, B, C with
    // B fixed gives "A||C".
    if (r.text.empty()) {
        for (std::size_t k = 0; k < multi_selection_.size(); ++k) {
            list_item* e = get_list_item(multi_selection_[k]);
            if (e == nullptr) continue;
            if (k > 0) r.text += "|";
            if (e->draggable_) r.text += e->get_label();
        }
    }
    // Indices and ids are pushed in pairs, so position k in one list belongs to position k in the
    // other. Entries that can't be dragged are left out of both, and if none remains there is no
    // drag.
    for (int i : multi_selection_) {
        list_item* e = get_list_item(i);
        if (e == nullptr || !e->draggable_) continue;
        r.indices.push_back(i);
        r.ids.push_back(e->custom_id_);
    }
    if (r.indices.empty()) return false;
    r.source_id = id_;
    r.source_string_id = string_id_;
    r.source = this;
    // The kind depends on the whole selection, not on the draggable part: two selected entries
    // with one draggable still count as multiple.
    r.kind = multi_selection_.size() <= 1 ? drag_kind_single : drag_kind_multiple;
    if (!kglui_interface::instance()->begin_drag(r)) return false;
    drag_started_ = true;
    return true;
}

// Finds the gap nearest to a point and gives it as a row index plus whether the gap lies after
// that row. Unlike index_of_item, it also answers for points between or beyond rows. The result is
// -1 with false when the list is empty or has no visible row.
std::pair<int, bool> list::index_at_position(const vector2i& point) {
    std::pair<int, bool> result{-1, false};
    if (items_.empty()) return result;
    const bool column = arrangement_ == arrangement_vertical;
    const int axis = column ? 1 : 0;
    int a = point[axis];
    slider* bar = column ? v_scroll_bar_.get() : h_scroll_bar_.get();
    const bool shown = column ? v_bar_shown_ : h_bar_shown_;
    if (shown && bar != nullptr) {
        // Row positions are relative to the content, so the scrolled distance is added to the
        // point. With content 500, view 200 and a bar value of 0.5, that adds 150.
        a += to_int_truncated(static_cast<double>(content_size_[axis] - size_[axis]) * bar->get_value());
    }
    const std::vector<list_item*> entries = get_list_items();
    // get_list_items leaves out rows without an entry. Equal sizes are what allows entries and
    // items_ to share one index further down.
    if (!assert_handler(entries.size() == items_.size(), "list_items.size() == items_.size()", source_name,
                        __LINE__, nullptr)) {
        return result;
    }
    int last = -1;
    for (int i = entry_count() - 1; i >= 0; --i) {
        if (items_[static_cast<std::size_t>(i)]->visible_) {
            last = i;
            break;
        }
    }
    if (last < 0) return result;
    // With rows 20 high starting at 0, 20 and 40 and equal indentation, 8 gives {0, false}, 25
    // gives {1, false}, 32 gives {2, false} and 50 gives {2, true}.
    auto start = [&](int i) { return items_[static_cast<std::size_t>(i)]->position_[axis]; };
    auto extent = [&](int i) { return items_[static_cast<std::size_t>(i)]->get_size()[axis]; };
    auto middle = [&](int i) { return start(i) + extent(i) / 2; };
    if (a <= middle(0)) return {0, false};
    if (a >= middle(last)) return {last, true};
    int prev = 0;
    for (int i = 1; i < entry_count(); ++i) {
        if (!items_[static_cast<std::size_t>(i)]->visible_) continue;
        // Where the next visible row is shallower, the gap could belong to either level. The part
        // still inside the deeper row counts as after that row, so the drop takes its level. Past
        // its edge the point belongs to the next row, and the drop takes the shallower one.
        if (entries[static_cast<std::size_t>(prev)]->indent_level_ > entries[static_cast<std::size_t>(i)]->indent_level_ &&
            a <= start(prev) + extent(prev)) {
            return {prev, true};
        }
        if (a <= middle(i)) return {i, false};
        prev = i;
    }
    return result;
}

// Strict hit test: -1 when the point touches nothing or touches something that isn't an entry of
// this list, because index_of_entry returns -1 for both.
int list::index_of_item(const vector2i& point) {
    if (items_.empty()) return -1;
    item* hit = get_item_at(point, entry_pick);
    return index_of_entry(hit);
}

// Mind the argument order: this is true when other lies somewhere below entry, not the reverse. An
// entry doesn't count as being below itself, and a null on either side gives false.
bool list::is_descendant_of(const list_item* entry, const list_item* other) const {
    if (entry == nullptr || other == nullptr) return false;
    for (list_item* s : get_sub_items(entry)) {
        if (s == other) return true;
    }
    return false;
}

// For drops that make the dragged entries children of the target. A target that is selected, or
// lies below a selected entry, is refused, because it would have to become its own descendant.
bool list::can_drop_on_item(int index) const {
    list_item* target = get_list_item(index);
    if (target == nullptr) return false;
    for (list_item* s : get_selected_items()) {
        if (s == target || is_descendant_of(s, target)) return false;
    }
    return true;
}

// For drops into the gap beside a row. A selected row is allowed as the reference here, since
// landing next to itself is harmless to the tree; only rows below a selected entry are refused. A
// missing target passes, and move_dragged_items then returns without moving anything.
bool list::can_drop_inside_item(int index) const {
    list_item* target = get_list_item(index);
    for (list_item* s : get_selected_items()) {
        if (is_descendant_of(s, target)) return false;
    }
    return true;
}

// The ctrl key is read at the moment of the call, here as well as in on_drop and draw_items.
// Pressing or releasing it during the drag therefore switches between dropping onto an entry and
// dropping between rows.
bool list::accepts_drop(const drag_record& payload, const vector2i& local_point) {
    if (payload.source == this && allow_internal_drops_) {
        if (drop_inside_enabled_ && get_key_modifiers_state().ctrl) return can_drop_on_item(index_of_item(local_point));
        return can_drop_inside_item(index_at_position(local_point).first);
    }
    return item::accepts_drop(payload, local_point);
}

void list::on_drag_over(const drag_record& payload, const vector2i& local_point) {
    internal_drag_over_ = false;
    if (payload.source == this && allow_internal_drops_) {
        const std::int64_t now = toolkit_time_ms();
        // The rest timer restarts when the pointer moves or when the drag has just entered.
        // on_drag_leave clears drag_over_, so coming back to the very same point also starts
        // counting from zero.
        if (local_point != drag_position_ || !drag_over_) drag_rest_time_ = now;
        drag_position_ = local_point;
        drop_position_ = local_point;
        drag_over_ = true;
        drop_highlight_ = true;
        internal_drag_over_ = true;
        const int under = index_of_item(local_point);
        // Resting for more than half a second on a collapsed entry opens it by one level. Later
        // calls are harmless, because expand_item returns at once for an entry that is already
        // open.
        if (under >= 0 && now - drag_rest_time_ > 500) expand_item(under, false);
        return;
    }
    item::on_drag_over(payload, local_point);
    drag_position_ = local_point;
    const int under = index_of_item(drag_position_);
    // For any other payload the list marks the entry under the pointer and unmarks the rest in the
    // same pass. With nothing hit, under is -1 and no numbered entry matches.
    for (list_item* e : get_list_items()) e->drop_highlight_ = e->index_ == under;
}

void list::on_drag_leave() {
    drag_over_ = false;
    drop_highlight_ = false;
    internal_drag_over_ = false;
    for (list_item* e : get_list_items()) e->drop_highlight_ = false;
}

void list::on_drop(const drag_record& payload, const vector2i& local_point) {
    if (payload.source == this && allow_internal_drops_) {
        if (!items_.empty()) {
            if (drop_inside_enabled_ && get_key_modifiers_state().ctrl) {
                const int target = index_of_item(local_point);
                if (can_drop_on_item(target)) {
                    // The event goes out before the move, so its indices and selection describe
                    // the old order. apply_event depends on this: it restores that selection and
                    // then repeats the move. The selection event afterwards carries the new
                    // indices.
                    send_drop_event(target, true, true);
                    move_dragged_items(target, true, true);
                    send_selection_event(event_kind::selection_changed);
                }
            } else {
                const auto [index, after] = index_at_position(local_point);
                if (can_drop_inside_item(index)) {
                    send_drop_event(index, after, false);
                    move_dragged_items(index, after, false);
                    send_selection_event(event_kind::selection_changed);
                }
            }
        }
    } else if (item::accepts_drop(payload, local_point)) {
        drop_position_ = local_point;
        const int under = index_of_item(local_point);
        // The list inserts nothing itself here. It only reports the drop, and only when an entry
        // lies under the point.
        if (list_item* e = get_list_item(under)) {
            event d;
            d.type = item_type_list;
            d.id = id_;
            d.event_type = event_kind::dropped;
            d.caller_id = payload.entry_id;
            d.caller_string_id = payload.text;
            d.i_value = payload.source_id;
            d.s_value = payload.source_string_id;
            d.s_data = e->get_label();
            d.a_data = local_point.x();
            d.b_data = local_point.y();
            d.c_data = under;
            // These indices count rows in the list where the drag began, whereas c_data is a row
            // of this list.
            d.l_value = payload.indices;
            d.l_value_ids = payload.ids;
            send_event(std::move(d));
        }
    }
    // Runs whether or not the drop was taken, so no highlight or drag flag outlives the gesture.
    on_drag_leave();
}

// The target row and both flags travel as doubles, 1.0 for true and 0.0 for false; apply_event
// reads them back with a 0.5 threshold.
void list::send_drop_event(int target, bool after, bool inside) {
    event e = make_selection_event(event_kind::reordered);
    e.a_data = target;
    list_item* t = get_list_item(target);
    e.b_data = t != nullptr ? t->custom_id_ : -1;
    e.c_data = after ? 1.0 : 0.0;
    e.d_data = inside ? 1.0 : 0.0;
    send_event(std::move(e));
}

// Splits the rows into moving and staying ones, both in their old order, then puts the moving
// block back at one place. With A, B, C, D at one level, dropping B after D leaves A, C, D
// staying, the insert index becomes 3, and the result is A, C, D, B.
void list::move_dragged_items(int target, bool after, bool inside) {
    list_item* t = get_list_item(target);
    if (t == nullptr) return;
    const int new_level = t->indent_level_ + (inside ? 1 : 0);
    const std::vector<list_item*> selected = get_selected_items();
    list_item* current = current_item();
    const int count = entry_count();
    std::vector<item*> moved_rows;
    std::vector<item*> staying;
    std::vector<bool> taken(static_cast<std::size_t>(count), false);
    int insert_index = -1;
    for (int i = 0; i < count; ++i) {
        // Counted before the taken check, so a target that moves itself still marks its place
        // among the staying rows.
        if (i == target) insert_index = static_cast<int>(staying.size());
        if (taken[static_cast<std::size_t>(i)]) continue;
        list_item* e = get_list_item(i);
        if (e != nullptr && std::find(selected.begin(), selected.end(), e) != selected.end()) {
            const int old_level = e->indent_level_;
            // The sub-entries must be collected before the level changes, because get_sub_items
            // compares against the entry's current level.
            const std::vector<list_item*> subs = get_sub_items(e);
            e->indent_level_ = new_level;
            moved_rows.push_back(items_[static_cast<std::size_t>(i)]);
            taken[static_cast<std::size_t>(i)] = true;
            for (list_item* s : subs) {
                const int si = s->index_;
                if (si < 0 || si >= count || taken[static_cast<std::size_t>(si)]) continue;
                // Sub-entries follow even if they aren't selected and keep their depth relative to
                // the parent. If the parent goes from level 1 to 0, a child at 2 ends at 1. The
                // taken mark keeps a selected child from being moved a second time.
                s->indent_level_ = s->indent_level_ + new_level - old_level;
                moved_rows.push_back(items_[static_cast<std::size_t>(si)]);
                taken[static_cast<std::size_t>(si)] = true;
            }
            continue;
        }
        staying.push_back(items_[static_cast<std::size_t>(i)]);
        if (i == target && after) {
            if (inside) {
                // Directly below the target, ahead of the children it already has.
                insert_index += 1;
            } else {
                // Only the sub-entries that stay with the target count: moved
                // ones are no longer below it.
                int staying_subs = 0;
                for (list_item* s : get_sub_items(e)) {
                    bool moves = std::find(selected.begin(), selected.end(), s) != selected.end();
                    for (list_item* sel : selected) {
                        if (is_descendant_of(sel, s)) moves = true;
                    }
                    if (!moves) ++staying_subs;
                }
                insert_index += 1 + staying_subs;
            }
        }
    }
    if (!assert_handler(insert_index <= static_cast<int>(staying.size()), "insert_index <= (int)moved_items.size()",
                        source_name, __LINE__, nullptr) ||
        insert_index < 0) {
        insert_index = static_cast<int>(staying.size());
    }
    std::vector<item*> rows = staying;
    // The same row objects are put in a new order; none is created or destroyed, so entry pointers
    // gathered earlier remain usable below.
    rows.insert(rows.begin() + insert_index, moved_rows.begin(), moved_rows.end());
    keep_children_walked();
    items_ = std::move(rows);
    renumber_items();
    update_max_depth();
    // The selection is stored as row indices, which the move has made stale, so it is rebuilt from
    // the saved entry pointers. It comes out in row order, whatever order it was made in, and the
    // anchor stays at -1 until the next choice.
    multi_selection_.clear();
    current_index_ = anchor_index_ = -1;
    for (int i = 0; i < entry_count(); ++i) {
        list_item* e = get_list_item(i);
        if (e == nullptr) continue;
        if (e == current) current_index_ = i;
        if (std::find(selected.begin(), selected.end(), e) != selected.end()) multi_selection_.push_back(i);
    }
    update_size();
}

vector2i list::drop_marker_position() {
    const auto [index, after] = index_at_position(drag_position_);
    container* row = get_row(index);
    list_item* e = get_list_item(index);
    if (row == nullptr || e == nullptr) return vector2i{0, 0};
    vector2i p = row->position_ + e->position_ + items_[0]->display_offset_;
    const int axis = arrangement_ == arrangement_vertical ? 1 : 0;
    if (after) {
        // The marker is 2 thick, so starting 2 before the far edge keeps it within the row. Before
        // a row it is moved back by half the spacing plus 2, except at row 0, which has no gap
        // ahead of it.
        p[axis] += row->get_size()[axis] - 2;
    } else if (index > 0) {
        p[axis] -= spacing_ / 2 + 2;
    }
    return p;
}

// Makes one step per call, and draw_items calls it, so the scrolling goes on while the pointer
// rests near an edge and the list is being redrawn.
void list::auto_scroll_while_dragging() {
    container* s = find_scrolling_container();
    if (s == nullptr || items_.empty()) return;
    int top = 0;
    // Offsets are summed up through all parents, because the container's own position is relative
    // to its parent while the pointer position isn't.
    for (const item* c = s; c != nullptr; c = c->get_parent()) top += c->position_.y() + c->display_offset_.y();
    const int bottom = top + s->get_height();
    const int y = kglui_interface::instance()->pointer_position_.y();
    const double rows = static_cast<double>(entry_count());
    double step;
    // The edge zones are one entry high. Dividing by the number of entries keeps the pace similar
    // in long lists: 50 entries give a step of 0.002 of the bar's value.
    if (y - top <= items_size_.y()) step = -0.1 / rows;
    else if (bottom - y <= items_size_.y()) step = 0.1 / rows;
    else return;
    slider* bar = s->v_scroll_bar_.get();
    if (bar == nullptr) return;
    // The bar's minimum may be the larger of the two numbers, so the limits are sorted before
    // clamping.
    const double low = std::min(bar->min_value_, bar->max_value_);
    const double high = std::max(bar->min_value_, bar->max_value_);
    double v = bar->value_ + step;
    if (v >= high) v = high;
    if (v <= low) v = low;
    s->set_vertical_scroll(v);
    s->apply_scroll_offsets();
}

void list::draw_items(const vector2i& position, float opacity) {
    container::draw_items(position, opacity);
    if (!drag_over_ || !internal_drag_over_ || items_.empty()) return;
    auto_scroll_while_dragging();
    const std::vector<list_item*> entries = get_list_items();
    assert_handler(entries.size() == items_.size(), "list_items.size() == items_.size()", source_name, __LINE__,
                   nullptr);
    // The highlight is rebuilt on each draw: first cleared everywhere, then set for one entry if
    // ctrl is held. Letting go of ctrl thus removes it without a pointer movement.
    for (list_item* e : entries) e->drop_highlight_ = false;
    if (drop_inside_enabled_ && get_key_modifiers_state().ctrl) {
        const int under = index_of_item(drag_position_);
        if (list_item* e = get_list_item(under)) e->drop_highlight_ = true;
        return;
    }
    if (!show_drop_marker_) return;
    const bool column = arrangement_ == arrangement_vertical;
    line marker(column ? items_size_.x() : 2, column ? 2 : items_size_.y(), 2.0f, !column, invalid_id);
    marker.colour_ = colour4d{1.0, 1.0, 1.0, 1.0};
    marker.second_colour_ = colour4d{1.0, 1.0, 1.0, 1.0};
    marker.auto_colours_ = false;
    marker.draw(position + drop_marker_position(), opacity);
}

}  // namespace kesh::kglui
