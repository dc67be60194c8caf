/*
 * Keeps a tree of entries as a flat run of rows, each row holding one arrow button and one entry;
 * an entry's descendants are simply the deeper-indented rows that directly follow it. Selection,
 * current entry and anchor are stored as row indices, so code that inserts, removes or reorders
 * rows must also shift or rebuild them and renumber the entries and arrows. Mouse and key input
 * changes the selection first and then sends an event describing the result, which apply_event can
 * replay on a list with the same id. Collapsing only sets a flag on the entry, and arrange_items
 * turns these flags into row visibility and positions.
 */
#include "kesh/gl/ui/kglui/list.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/look_digest.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/log.h"

namespace kesh::kglui {

namespace {

constexpr const char* source_name = "list_impl.cpp";
constexpr int vk_up = 38;
constexpr int vk_down = 40;
constexpr int vk_a = 65;

// An index carried in an event's double: NaN gives -1.
int to_int_index(double value) { return std::isnan(value) ? -1 : to_int_truncated(value); }

bool contains_index(const std::vector<int>& v, int index) {
    return std::find(v.begin(), v.end(), index) != v.end();
}

}  // namespace

// These three describe the mouse gesture in progress and are static, so all lists share them. A
// press sets them up, drag movements read them, and the release clears them.
bool list::press_on_entry_ = false;
bool list::drag_started_ = false;
bool list::selection_pending_ = false;

// ---- sub_list_button ------------------------------------------------------

sub_list_button::sub_list_button() : button("default button", invalid_id) { visible_ = false; }

sub_list_button::~sub_list_button() = default;

void sub_list_button::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
}

// The collapsed state changes the drawn triangle, so it has to be part of the digest as well.
void sub_list_button::add_look(look_hasher& h) const {
    button::add_look(h);
    h.add(collapsed_);
}

// The arrow doesn't change its own state. It reports its row and the state before the click,
// on_entry_event expands or collapses accordingly, and arrange_items later copies the entry's
// state back into the arrow.
void sub_list_button::on_click() {
    event e;
    e.type = item_type_button;
    e.event_type = event_kind::clicked;
    e.id = row_index_;
    e.b_value = collapsed_;
    send_event(std::move(e));
}

void sub_list_button::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("sub_list_button::on_draw()");
    kglui_interface* ui = kglui_interface::instance();
    const int w = size_.x();
    const int h = size_.y();
    gl::run_before_draw_hook();
    ui->select_program(nullptr);
    ui->set_colour(colour4d{0.0, 0.0, 0.0, 1.0}, draw_mode::pure_colour, opacity, 1.0f, false);
    glPushMatrix();
    // The origin moves to the middle of the button so that the rotation turns the triangle about
    // its own centre.
    glTranslatef(static_cast<float>(position.x()) + static_cast<float>(w) / 2.0f,
                 static_cast<float>(position.y()) + static_cast<float>(h) / 2.0f, 0.0f);
    // The triangle's right angle sits at (x, y), pointing diagonally. Turning it by -45 degrees
    // brings that corner onto the positive x axis, so a collapsed arrow points to the right.
    if (collapsed_) glRotatef(-45.0f, 0.0f, 0.0f, 1.0f);
    auto triangle = [&](int d) {
        const float x = static_cast<float>(w / d);
        const float y = static_cast<float>(h / d);
        glBegin(GL_TRIANGLES);
        glVertex2f(-x, y);
        glVertex2f(x, y);
        glVertex2f(x, -y);
        glEnd();
        gl::count_draw_call();
    };
    // A black triangle is drawn first and a coloured one over it. In a button of 20 they reach 5
    // and 4 from the centre, which leaves a thin dark rim. Below 16 both use the same divisor, so
    // the coloured one covers the black.
    triangle(4);
    const bool lit = hovered_ || drop_highlight_;
    if (auto_colours_) {
        const float brightness = (collapsed_ ? 0.9f : 0.7f) + (lit ? 0.2f : 0.0f);
        if (pressed_) ui->set_draw_colour(draw_mode::colour, opacity, brightness, false);
        else ui->set_colour(ui->highlight_colour_, draw_mode::colour, opacity, brightness, false);
    } else {
        ui->set_colour(pressed_ ? second_colour_ : colour_, draw_mode::colour, opacity, lit ? 1.2f : 1.0f, false);
    }
    triangle((w < 16 || h < 16) ? 4 : 5);
    glPopMatrix();
}

// ---- list: construction and contents ---------------------------------------

list::list(const std::string& name, int id, bool visible, bool bar_visible, bool fixed, const vector2i& position)
    : container(name, id, visible, bar_visible, fixed, position) {
    // Rows line up on the left edge, so that the tree's indentation shows.
    stack_alignment_ = 1;
}

list::~list() {
    entry_contextual_menu_.reset();
    multi_selection_.clear();
}

// Takes ownership of the entry in every case: a negative index deletes it at once, so the caller
// must not use the pointer afterwards. An index past the end appends, and a negative depth becomes
// 0.
void list::insert_entry(list_item* entry, int index, int depth) {
    if (entry == nullptr) return;
    if (index < 0) {
        // Nobody else owns it now.
        delete entry;
        return;
    }
    depth = std::max(depth, 0);
    const int old_count = entry_count();
    if (index > old_count) index = old_count;
    max_depth_ = std::max(max_depth_, depth);
    entry->index_ = index;
    entry->indent_level_ = depth;
    entry->placement_ = placement_arranged;
    entry->af_ = af_;
    entry->editable_ = editable_;
    entry->event_callback_ = guarded(&list::on_entry_event);
    entry->set_contextual_menu(entry_contextual_menu_);

    // In this mode all entries share the widest width. With 80 as the widest so far, an entry of
    // 60 is stretched to 80, while one of 100 raises the shared width and resizes the earlier
    // entries too.
    if (auto_size_mode_) {
        const vector2i s = entry->get_size();
        if (s.x() < widest_item_width_) {
            entry->set_size(widest_item_width_, s.y());
        } else if (s.x() > widest_item_width_) {
            widest_item_width_ = s.x();
            items_size_.x() = s.x();
            for (list_item* other : get_list_items()) {
                if (other != nullptr) other->set_size(widest_item_width_, other->get_size().y());
            }
        }
    } else {
        entry->set_size(items_size_);
    }

    auto* row = new widget(entry->get_label(), invalid_id, true, false, true, vector2i{0, 0});
    // The row adds no minimum size, margin or spacing of its own, because arrange_items places the
    // arrow and the entry inside it by explicit coordinates.
    row->set_min_size(0, 0);
    row->spacing_ = 0;
    row->margin_ = 0;
    row->set_arrangement(arrangement_horizontal);
    row->forward_mouse_ = true;
    row->set_scroll_policies(scroll_policy_never, scroll_policy_never);
    row->children_are_parts_ = true;  // the list finds its entries and arrows there

    auto* arrow = new sub_list_button();
    arrow->row_index_ = index;
    arrow->af_ = af_;
    arrow->event_callback_ = guarded(&list::on_entry_event);
    row->add_item(arrow);
    row->add_item(entry);
    row->af_ = af_;

    if (index >= old_count) container::insert_item(-1, row);
    else container::insert_item(index, row);

    // Rows at or behind the new one have moved down by one, and the stored indices must follow.
    // Inserting at 1 turns a selection of {0, 2} into {0, 3}. A current or anchor index of -1 is
    // below any valid index and stays as it is.
    for (int& i : multi_selection_) {
        if (i >= index) ++i;
    }
    if (current_index_ >= index) ++current_index_;
    if (anchor_index_ >= index) ++anchor_index_;
    // An appended row already got its numbers above and shifts no other row, so renumbering can be
    // skipped.
    if (index != old_count) renumber_items();
    update_size();
}

// Restores the rule that each entry's index_ and each arrow's row_index_ equal the row they sit
// in. Clicks on arrows, collapsing and moving all rely on these copies, so this must run after any
// change in row order.
void list::renumber_items() {
    const std::vector<list_item*> entries = get_list_items();
    assert_handler(entries.size() == items_.size(), "list_items.size() == items_.size()", source_name, __LINE__,
                   nullptr);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] != nullptr) entries[i]->index_ = static_cast<int>(i);
    }
    std::vector<sub_list_button*> buttons;
    // The numbering relies on the buttons being found in row order. The cast filters out buttons
    // of other kinds that may sit inside the rows.
    for (item* found : find_items_of_type(item_type_button)) {
        if (auto* b = dynamic_cast<sub_list_button*>(found)) buttons.push_back(b);
    }
    assert_handler(buttons.size() == items_.size(), "sub_list_buttons.size() == items_.size()", source_name,
                   __LINE__, nullptr);
    for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->row_index_ = static_cast<int>(i);
}

// Inserting only ever raises the maximum, so removing or moving entries needs this full recount. A
// result of 0 makes arrange_items treat the list as flat, without arrows or indentation.
void list::update_max_depth() {
    max_depth_ = 0;
    for (list_item* e : get_list_items()) {
        if (e != nullptr) max_depth_ = std::max(max_depth_, e->indent_level_);
    }
}

void list::remove_item(list_item* entry) {
    if (entry == nullptr) return;
    // An entry at the greatest depth can't have anything below it, so the search is skipped.
    // Otherwise the direct children go first, and each of them comes back through this method for
    // its own children.
    if (entry->indent_level_ < max_depth_) {
        const std::vector<list_item*> children = get_child_items(entry);
        if (!children.empty()) remove_items(children);
    }
    const int a = index_of_entry(entry);
    if (a < 0) return;
    // Must come before the row is removed, while the index still refers to this entry.
    deselect_index(a);
    if (!assert_handler(entry->get_parent() != nullptr, "it->get_parent() != 0", source_name, __LINE__, nullptr)) {
        return;
    }
    container::remove_item(items_[static_cast<std::size_t>(a)], true);
    // Rows behind the removed one move up. Removing row 2 turns a selection of {1, 4} into {1, 3}.
    // A current or anchor index on the removed row itself becomes -1.
    for (int& i : multi_selection_) {
        if (i > a) --i;
    }
    if (current_index_ == a) current_index_ = -1;
    else if (current_index_ > a) --current_index_;
    if (anchor_index_ == a) anchor_index_ = -1;
    else if (anchor_index_ > a) --anchor_index_;
    renumber_items();
    update_max_depth();
    update_size();
}

void list::remove_items(const std::vector<list_item*>& entries) {
    if (entries.empty()) return;
    // Removing an entry removes its sub-entries with it: an entry listed
    // after its parent (or twice) may be gone by its turn.
    std::vector<item_handle> listed;
    listed.reserve(entries.size());
    for (list_item* e : entries) listed.emplace_back(e);
    // The old value is restored instead of simply clearing the flag, because remove_item calls
    // this method again for sub-entries, and the inner run must not lift the lock of the outer
    // one.
    const bool was_locked = size_update_locked_;
    size_update_locked_ = true;
    for (const item_handle& e : listed) {
        if (item* entry = e.get()) remove_item(static_cast<list_item*>(entry));
    }
    size_update_locked_ = was_locked;
    update_size();
}

void list::clear() {
    multi_selection_.clear();
    current_index_ = anchor_index_ = -1;
    max_depth_ = 0;
    remove_all_items(true);
    // With no entries to measure, the width falls back to the space inside the margins: a list 200
    // wide with a margin of 5 gives 190. A size fixed through set_items_size is left alone.
    widest_item_width_ = size_.x() - 2 * margin_;
    if (auto_size_mode_) items_size_.x() = widest_item_width_;
}

// ---- Queries -------------------------------------------------------------------

container* list::get_row(int index) const {
    // Index lookups end up here, so -1 and numbers past the end are valid questions with a null
    // answer. Callers use this freely, for instance current_item with no current entry, or
    // has_sub_items asking for the row after the last one.
    if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
    return dynamic_cast<container*>(items_[static_cast<std::size_t>(index)]);
}

list_item* list::get_list_item(int index) const {
    container* row = get_row(index);
    if (row == nullptr) return nullptr;
    for (item* child : row->items_) {
        if (child != nullptr && child->get_type() == item_type_list_item) return dynamic_cast<list_item*>(child);
    }
    return nullptr;
}

sub_list_button* list::get_sub_list_button(int index) const {
    container* row = get_row(index);
    if (row == nullptr) return nullptr;
    for (item* child : row->items_) {
        if (auto* b = dynamic_cast<sub_list_button*>(child)) return b;
    }
    return nullptr;
}

// Rows without an entry are left out, not returned as null. Position k in the result is row k only
// while every row has an entry, which is why callers that mix both compare the sizes first.
std::vector<list_item*> list::get_list_items() const {
    std::vector<list_item*> out;
    out.reserve(items_.size());
    for (int i = 0; i < entry_count(); ++i) {
        if (list_item* e = get_list_item(i)) out.push_back(e);
    }
    return out;
}

// Compares pointers only, so it can be given any item, including one that is not in this list, and
// answers -1 for it.
int list::index_of_entry(const item* entry) const {
    if (entry == nullptr) return -1;
    for (int i = 0; i < entry_count(); ++i) {
        if (get_list_item(i) == entry) return i;
    }
    return -1;
}

list_item* list::current_item() const { return get_list_item(current_index_); }

// Custom ids aren't checked for duplicates; the entry in the earliest row wins.
list_item* list::find_list_item(int custom_id) const {
    for (list_item* e : get_list_items()) {
        if (e->get_custom_id() == custom_id) return e;
    }
    return nullptr;
}

// The result follows the order in which entries were selected, not the row order.
std::vector<list_item*> list::get_selected_items() const {
    std::vector<list_item*> out;
    for (int i : multi_selection_) {
        if (list_item* e = get_list_item(i)) out.push_back(e);
    }
    return out;
}

bool list::is_selected(int index) const { return contains_index(multi_selection_, index); }

// Gathers the whole subtree by walking down until a row is no deeper than the entry. With levels
// 0, 1, 2, 1, 0, the first entry gets rows 1 to 3. The answer depends on current levels and row
// order, so ask before changing either.
std::vector<list_item*> list::get_sub_items(const list_item* entry) const {
    std::vector<list_item*> out;
    const int at = index_of_entry(entry);
    if (at < 0) return out;
    for (int i = at + 1; i < entry_count(); ++i) {
        list_item* e = get_list_item(i);
        if (e == nullptr || e->indent_level_ <= entry->indent_level_) break;
        out.push_back(e);
    }
    return out;
}

std::vector<list_item*> list::get_child_items(const list_item* entry) const {
    std::vector<list_item*> out;
    for (list_item* e : get_sub_items(entry)) {
        if (e->indent_level_ == entry->indent_level_ + 1) out.push_back(e);
    }
    return out;
}

bool list::has_sub_items(const list_item* entry) const {
    if (entry == nullptr) return false;
    // The flag lets an entry count as a parent, and so show an arrow, even with no row beneath it.
    // Without the flag one look at the next row is enough, as descendants start right there.
    if (entry->has_sub_entries_) return true;
    const int at = index_of_entry(entry);
    if (at < 0) return false;
    const list_item* next = get_list_item(at + 1);
    return next != nullptr && next->indent_level_ > entry->indent_level_;
}

// ---- Selection ------------------------------------------------------------------

void list::select_index(int index) {
    list_item* e = get_list_item(index);
    if (e == nullptr) return;
    // The index list and the entry's value_ are kept in step here and in deselect_index. Checking
    // first keeps an index from being listed twice.
    if (!contains_index(multi_selection_, index)) multi_selection_.push_back(index);
    e->value_ = true;
}

void list::deselect_index(int index) {
    auto it = std::find(multi_selection_.begin(), multi_selection_.end(), index);
    if (it == multi_selection_.end()) return;
    multi_selection_.erase(it);
    if (list_item* e = get_list_item(index)) e->value_ = false;
}

void list::select_only(int index) {
    if (selection_mode_ == list_selection_none) return;
    // Works on a copy because deselect_index erases from multi_selection_ during the loop.
    const std::vector<int> selected = multi_selection_;
    for (int i : selected) deselect_index(i);
    if (get_list_item(index) != nullptr) {
        current_index_ = anchor_index_ = index;
        select_index(index);
    } else {
        // An index without an entry is a way to clear the whole selection.
        current_index_ = anchor_index_ = -1;
    }
}

void list::select_indices(const std::vector<int>& indices, int current) {
    if (selection_mode_ < list_selection_multiple) return;
    multi_selection_.clear();
    for (list_item* e : get_list_items()) e->value_ = false;
    // Passing -1 leaves the current entry and anchor as they were. Any other value resets both,
    // and they are set again only if that index appears in the list and has an entry.
    if (current != -1) current_index_ = anchor_index_ = -1;
    for (int i : indices) {
        list_item* e = get_list_item(i);
        if (e == nullptr || contains_index(multi_selection_, i)) continue;
        if (i == current) current_index_ = anchor_index_ = current;
        multi_selection_.push_back(i);
        e->value_ = true;
    }
}

void list::select_subtree(list_item* entry, bool include_self) {
    if (selection_mode_ != list_selection_multiple || entry == nullptr) return;
    const int at = index_of_entry(entry);
    if (at < 0) return;
    const std::vector<int> selected = multi_selection_;
    for (int i : selected) deselect_index(i);
    // Without the entry itself, the row directly below it becomes current entry and anchor. The
    // visible sub-entries are added afterwards, and select_index ignores those already in.
    select_only(include_self ? at : at + 1);
    for (list_item* sub : get_sub_items(entry)) {
        if (sub->visible_) select_index(sub->index_);
    }
}

void list::set_selection_mode(int mode) {
    selection_mode_ = mode;
    if (mode == list_selection_none) {
        current_index_ = anchor_index_ = -1;
        multi_selection_.clear();
        for (list_item* e : get_list_items()) e->value_ = false;
    } else if (mode == list_selection_single) {
        // Going to single selection keeps the current entry alone, or nothing if there is none.
        // Switching to multiple changes only the mode, since any existing selection is still valid
        // there.
        multi_selection_.clear();
        if (get_list_item(current_index_) != nullptr) multi_selection_.push_back(current_index_);
        for (list_item* e : get_list_items()) e->value_ = e->index_ == current_index_;
    }
}

// ---- Tree and settings --------------------------------------------------------------

void list::collapse_item(int index, bool recursive) {
    list_item* e = get_list_item(index);
    // An entry that is already collapsed causes neither a layout pass nor an event.
    if (e == nullptr || e->collapsed_) return;
    e->collapsed_ = true;
    const std::vector<list_item*> subs = get_sub_items(e);
    if (recursive) {
        for (list_item* s : subs) s->collapsed_ = true;
    }
    update_size();
    // Sub-entries that vanish from view must not stay selected or current. However many are
    // dropped, a single selection event follows, and it goes out before the collapse event.
    bool any = false;
    for (list_item* s : subs) {
        const int i = s->index_;
        if (is_selected(i)) {
            deselect_index(i);
            any = true;
        }
        if (i == current_index_) current_index_ = -1;
    }
    if (any) send_selection_event(event_kind::selection_changed);
    event c;
    c.type = item_type_list;
    c.id = id_;
    c.event_type = event_kind::list_entry_collapsed;
    c.event_name = e->get_label();
    c.caller_id = e->custom_id_;
    c.caller_string_id = e->get_string_id();
    send_event(std::move(c));
}

void list::expand_item(int index, bool recursive) {
    list_item* e = get_list_item(index);
    if (e == nullptr || !e->collapsed_) return;
    e->collapsed_ = false;
    // Without recursion, sub-entries keep their own collapsed flags, so a branch that was closed
    // inside this one is still closed when it reappears.
    if (recursive) {
        for (list_item* s : get_sub_items(e)) s->collapsed_ = false;
    }
    update_size();
    event c;
    c.type = item_type_list;
    c.id = id_;
    c.event_type = event_kind::list_entry_expanded;
    c.event_name = e->get_label();
    c.caller_id = e->custom_id_;
    c.caller_string_id = e->get_string_id();
    send_event(std::move(c));
}

void list::set_af(bool af) {
    af_ = af;
    // Each entry's row and arrow take the flag with it, as a new entry's do.
    for (list_item* e : get_list_items()) {
        e->set_af(af);
        container* row = e->parent_;
        if (row == nullptr || row == this) continue;
        row->af_ = af;
        for (item* part : row->items_)
            if (part != nullptr) part->af_ = af;
    }
}

void list::set_editable(bool editable) {
    editable_ = editable;
    for (list_item* e : get_list_items()) e->editable_ = editable;
}

void list::set_items_size(int width, int height) {
    auto_size_mode_ = false;
    items_size_ = vector2i{width, height};
    widest_item_width_ = width;
    // The lock spans the loop so that the size update comes once at the end and not for each
    // entry.
    const bool was_locked = size_update_locked_;
    size_update_locked_ = true;
    for (list_item* e : get_list_items()) e->set_size(items_size_);
    size_update_locked_ = was_locked;
    update_size();
}

void list::set_entry_contextual_menu(std::shared_ptr<contextual_menu> menu) {
    entry_contextual_menu_ = std::move(menu);
    for (list_item* e : get_list_items()) e->set_contextual_menu(entry_contextual_menu_);
}

// ---- Events --------------------------------------------------------------------------

event list::make_selection_event(event_kind::kind kind) const {
    event e;
    e.type = item_type_list;
    e.id = id_;
    e.string_id = string_id_;
    e.event_type = kind;
    // Stands for no current entry; replaced below when there is one.
    e.i_value = -1;
    if (const list_item* cur = current_item()) {
        e.event_name = cur->get_label();
        e.s_value = cur->get_label();
        e.caller_id = cur->custom_id_;
        e.caller_string_id = cur->get_string_id();
        e.i_value = current_index_;
    }
    // The indices, ids and labels stay aligned position by position. An index without an entry
    // yields -1, -1 and an empty label, and its "|" separator is still written.
    for (std::size_t k = 0; k < multi_selection_.size(); ++k) {
        const int i = multi_selection_[k];
        list_item* entry = get_list_item(i);
        e.l_value.push_back(entry != nullptr ? i : -1);
        e.l_value_ids.push_back(entry != nullptr ? entry->custom_id_ : -1);
        if (k > 0) e.s_data += "|";
        if (entry != nullptr) e.s_data += entry->get_label();
    }
    return e;
}

void list::send_selection_event(event_kind::kind kind) { send_event(make_selection_event(kind)); }

void list::on_entry_event(const event& e) {
    if (e.type == item_type_list_item) {
        // Of an entry's events only these three are passed on. They are re-addressed to come from
        // the list, with the entry's own id moved to i_value.
        if (e.event_type != event_kind::text_edited && e.event_type != event_kind::clicked &&
            e.event_type != event_kind::dropped) {
            return;
        }
        event out = e;
        out.i_value = e.id;
        out.id = id_;
        out.string_id = string_id_;
        out.type = item_type_list;
        send_event(std::move(out));
        return;
    }
    if (e.type == item_type_button && e.event_type == event_kind::clicked) {
        if (get_list_item(e.id) == nullptr) return;
        // Holding ctrl while clicking an arrow applies the change to the whole subtree.
        const bool recursive = e.key_modifiers_state.ctrl;
        if (e.b_value) expand_item(e.id, recursive);
        else collapse_item(e.id, recursive);
    }
}

// Replays an event on the list that carries the same id; other ids are ignored. Nothing is sent
// from here for a selection change or a reorder, so replaying those doesn't echo further events.
void list::apply_event(const event& e) {
    if (e.id != id_) return;
    auto restore = [&] {
        if (selection_mode_ == list_selection_single) select_only(e.i_value);
        else if (selection_mode_ == list_selection_multiple) select_indices(e.l_value, e.i_value);
    };
    switch (e.event_type) {
        case event_kind::selection_changed: restore(); break;
        case event_kind::reordered:
            // The order matters: move_dragged_items moves whatever is selected, so the selection
            // recorded before the move has to be in place first.
            restore();
            move_dragged_items(to_int_index(e.a_data), e.c_data > 0.5, e.d_data > 0.5);
            break;
        case event_kind::text_edited:
            select_only(e.i_value);
            if (list_item* cur = current_item()) cur->set_label(e.s_value);
            break;
        default: break;
    }
}

// ---- Keys ------------------------------------------------------------------------------

bool list::on_key(int key, int* key_action) {
    const bool result = item::on_key(key, key_action);
    // A null key_action counts as 0, and then only the base class's handling applies.
    const int action = key_action != nullptr ? *key_action : 0;
    if (action != 1 && action != 2) return result;
    const key_modifiers_state held = get_key_modifiers_state();
    const int count = entry_count();
    if (keyboard_navigation_ && !held.ctrl && !held.alt && !held.shift && count > 0) {
        if (key != vk_up && key != vk_down) return result;
        const int start = (current_index_ >= 0 && current_index_ < count) ? current_index_ : 0;
        // Hidden rows are stepped over in both directions, and the walk doesn't wrap around. At
        // either end row stays -1, and the key still counts as handled.
        int row = -1;
        if (key == vk_up) {
            for (int r = start - 1; r >= 0; --r) {
                if (items_[static_cast<std::size_t>(r)]->visible_) {
                    row = r;
                    break;
                }
            }
        } else {
            for (int r = start + 1; r < count; ++r) {
                if (items_[static_cast<std::size_t>(r)]->visible_) {
                    row = r;
                    break;
                }
            }
        }
        if (row < 0) return true;
        select_only(row);
        if (list_item* cur = current_item()) kglui_interface::instance()->move_focus(cur);
        send_selection_event(event_kind::selection_changed);
        // Hidden rows take up no height, so the scroll position counts only visible ones: row 7
        // with 3 hidden rows above it is scrolled to as row 4.
        int hidden = 0;
        for (int r = 0; r < row; ++r) {
            if (!items_[static_cast<std::size_t>(r)]->visible_) ++hidden;
        }
        scroll_to_row(find_scrolling_container(), row - hidden, items_size_.y(), spacing_);
        apply_scroll_offsets();
        return true;
    }
    // Adds every visible row to the selection, so entries inside collapsed branches aren't picked
    // up unseen. The current entry and the anchor stay as they were.
    if (key == vk_a && held.ctrl && !held.alt && !held.shift && selection_mode_ == list_selection_multiple) {
        for (int r = 0; r < count; ++r) {
            if (items_[static_cast<std::size_t>(r)]->visible_) select_index(r);
        }
        send_selection_event(event_kind::selection_changed);
        return true;
    }
    return result;
}

// ---- Scrolling ----------------------------------------------------------------------------

container* list::find_scrolling_container() {
    // The search starts at the list itself and climbs, because the list may be shown in full
    // inside a parent that does the scrolling.
    for (container* c = this; c != nullptr; c = c->get_parent()) {
        if (c->v_bar_shown_ && c->v_scroll_bar_) return c;
    }
    return nullptr;
}

// Scrolls by one row at most, which suits the step-by-step movement of the arrow keys, and expects
// row to count visible rows only. With rows of 20, no spacing, a view of 100, content of 300 and
// no scrolling yet, row 5 ends at 120, so the offset becomes 20 and the bar is set to 20 / 200 =
// 0.1.
void list::scroll_to_row(container* scroller, int row, int row_height, int spacing) {
    if (scroller == nullptr) return;
    const int range = scroller->content_size_.y() - scroller->get_height();
    // A view as tall as its content (or taller) has nothing to scroll.
    if (range <= 0) return;
    int offset = 0;
    if (scroller->v_bar_shown_ && scroller->v_scroll_bar_) {
        offset = to_int_truncated(static_cast<double>(range) * scroller->v_scroll_bar_->get_value());
    }
    const int height = scroller->get_height();
    int new_offset;
    if (row_height * (row + 1) + row * spacing > offset + height) {
        new_offset = offset + row_height + spacing;
    } else if (row * (row_height + spacing) < offset) {
        new_offset = offset - row_height - spacing;
    } else {
        return;
    }
    scroller->set_vertical_scroll(static_cast<double>(new_offset) / static_cast<double>(range));
}

// ---- Mouse ---------------------------------------------------------------------------------

list_item* list::focused_entry() const {
    item* f = kglui_interface::instance()->get_focused_item();
    // The focus may be on an entry of another list, so a type check alone isn't enough;
    // index_of_entry decides whether it belongs here.
    if (f == nullptr || f->get_type() != item_type_list_item) return nullptr;
    const int at = index_of_entry(f);
    return at >= 0 ? get_list_item(at) : nullptr;
}

// Applies one click: plain selects just the entry, ctrl toggles it, and shift selects the range
// from the anchor.
void list::settle_choice(int index, bool ctrl, bool shift) {
    if (!ctrl && !shift) {
        select_only(index);
    } else if (ctrl && !shift) {
        current_index_ = anchor_index_ = index;
        if (is_selected(index)) deselect_index(index);
        else select_index(index);
    } else {
        // The range works in both directions, and rows outside it are deselected. The anchor stays
        // put, so with anchor 2, shift-clicking 5 and then 0 gives rows 2 to 5 and then 0 to 2. An
        // anchor of -1 makes the range start at row 0.
        const int low = std::min(anchor_index_, index);
        const int high = std::max(anchor_index_, index);
        for (int i = 0; i < entry_count(); ++i) {
            if (i >= low && i <= high) select_index(i);
            else deselect_index(i);
        }
        current_index_ = index;
    }
}

bool list::on_mouse(const item_mouse_event& m) {
    if (container::on_mouse(m)) return true;
    list_item* entry = focused_entry();
    if (entry != nullptr && entry->side_button_armed_) return true;
    const int at = entry != nullptr ? index_of_entry(entry) : -1;
    switch (m.state) {
        case mouse_double_clicked:
            press_on_entry_ = drag_started_ = selection_pending_ = false;
            if (entry != nullptr) send_selection_event(event_kind::double_pressed);
            return true;
        case mouse_pressed: {
            // Cleared on each press so that nothing from an earlier gesture, perhaps in another
            // list, affects this one.
            press_on_entry_ = drag_started_ = selection_pending_ = false;
            if (entry == nullptr) return true;
            press_on_entry_ = true;
            if (selection_mode_ == list_selection_single) {
                select_only(at);
                send_selection_event(event_kind::selection_changed);
                return true;
            }
            if (selection_mode_ != list_selection_multiple) return true;
            const bool middle = m.button == mouse_button_middle;
            // A right press on a selected entry keeps the whole selection and only makes that
            // entry current. On an unselected entry it goes on like an ordinary press.
            if (m.button == mouse_button_right && is_selected(at)) {
                current_index_ = at;
                return true;
            }
            // Pressing an entry that is already selected may be the start of a drag. Changing the
            // selection now would reduce several dragged entries to one, so the choice waits for
            // the release. A middle press without ctrl is exempt, as it selects a subtree.
            if (items_draggable_ && entry->draggable_ && is_selected(at) && !(middle && !m.ctrl)) {
                current_index_ = at;
                selection_pending_ = true;
                return true;
            }
            if (!m.ctrl && !m.shift) {
                if (middle) select_subtree(entry, true);
                else select_only(at);
            } else if (m.ctrl && !m.shift) {
                settle_choice(at, true, false);
            } else if (m.ctrl && middle && has_sub_items(entry)) {
                select_subtree(entry, false);
            } else {
                settle_choice(at, m.ctrl, true);
            }
            send_selection_event(event_kind::selection_changed);
            return true;
        }
        case mouse_released:
            // Reached without a drag, the press was a plain click after all, so the postponed
            // choice is made now, using the modifier keys held at the release.
            if (entry != nullptr && selection_mode_ == list_selection_multiple && selection_pending_ &&
                !drag_started_) {
                settle_choice(at, m.ctrl, m.shift);
                send_selection_event(event_kind::selection_changed);
            }
            press_on_entry_ = drag_started_ = selection_pending_ = false;
            return true;
        case mouse_dragged:
            if (try_start_drag(m)) return true;
            return false;
        default:
            return false;
    }
}

// ---- Layout --------------------------------------------------------------------------------

void list::arrange_items() {
    const std::vector<list_item*> entries = get_list_items();
    if (auto_size_mode_ && !entries.empty()) {
        int widest = 0;
        for (list_item* e : entries) {
            // Every entry is first measured at its natural width and only then set to the common
            // one. Measuring the stretched entries instead would never let the width shrink again.
            e->auto_resize_ = true;
            e->update_size();
            widest = std::max(widest, e->get_size().x());
        }
        widest_item_width_ = widest;
        items_size_.x() = widest;
        for (list_item* e : entries) {
            // An entry's own limits take precedence, so one with a smaller maximum stays narrower
            // than the rest.
            e->size_.x() = clamp_to_range(widest, e->min_size_.x(), e->max_size_.x());
            e->update_display_label();
        }
    }
    const int h = items_size_.y();
    // Holds the level of the collapsed entry whose sub-entries are being hidden, or INT_MAX when
    // none is. With levels 0, 1, 2, 0 and the first entry collapsed, it becomes 0, rows 1 and 2
    // are hidden, and the last row, back at level 0, resets it.
    int cut_off = INT_MAX;
    for (int i = 0; i < entry_count(); ++i) {
        container* row = get_row(i);
        list_item* e = get_list_item(i);
        sub_list_button* arrow = get_sub_list_button(i);
        if (row == nullptr || e == nullptr) continue;
        bool shown;
        if (max_depth_ == 0) {
            if (arrow != nullptr) arrow->visible_ = false;
            e->position_ = vector2i{0, 0};
            e->placement_ = placement_free;
            shown = e->visible_;
        } else {
            const int level = e->indent_level_;
            if (level <= cut_off) cut_off = INT_MAX;
            shown = level <= cut_off;
            if (has_sub_items(e)) {
                if (arrow != nullptr) {
                    arrow->position_ = vector2i{level * indent_, 0};
                    arrow->placement_ = placement_free;
                    // The arrow is a square as high as a row, which is why the entry starts h
                    // further to the right. Entries without an arrow get the same offset so that
                    // labels of one level line up: level 2 with an indent of 16 and h of 20 starts
                    // at 52.
                    arrow->size_ = vector2i{h, h};
                    arrow->collapsed_ = e->collapsed_;
                    arrow->visible_ = true;
                }
                e->position_ = vector2i{level * indent_ + h, 0};
                // A collapsed entry inside a branch that is already hidden has a deeper level and
                // must not replace the limit, or its siblings would show up again.
                if (level < cut_off && e->collapsed_) cut_off = level;
            } else {
                if (arrow != nullptr) arrow->visible_ = false;
                e->position_ = vector2i{level * indent_ + h, 0};
                shown = shown && e->visible_;
            }
            e->placement_ = placement_free;
        }
        // The row's flag, not the entry's, is what key navigation and index_at_position look at.
        row->visible_ = shown;
        // Each row is arranged before the base class stacks them, so that the stacking works with
        // finished rows.
        row->arrange_items();
    }
    container::arrange_items();
}

}  // namespace kesh::kglui
